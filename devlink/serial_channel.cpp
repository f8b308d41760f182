/*
 * serial_channel.cpp - the serial port channel: the open COM port, the
 * 2000-byte receive ring filled by the receive callback, and the 2000-byte
 * transmit ring written to the port in blocks of at most 100 bytes.
 */
#include "devlink/serial_channel.h"

#include <stdio.h>

#include "runtime/runtime.h"

static int gSerialPortNumber = 1;
static bool gSerialPortOpen = false;
static unsigned char gSerialRxRing[SERIAL_RING_SIZE];
static int gSerialRxWriteIndex = 0;
static int gSerialRxReadIndex = 0;
static unsigned char gSerialTxRing[SERIAL_RING_SIZE];
static int gSerialTxWriteIndex = 0;
static int gSerialTxSentIndex = 0;
/* Unread bytes were lost to an overflow since the reader last asked. */
static bool gSerialRxOverflowed = false;
static int gSerialBaudRate = 0;

/* Deliveries that followed a silence, oldest first: the ring index of the
 * first byte of each and the silence before it. Only the link layer's
 * framing reads them; when more deliveries wait unread than this holds,
 * the oldest silences are forgotten (their bytes then run on as one
 * stream, as without silences). */
enum { SILENCE_MARKS = 64 };
typedef struct {
    int index;
    int quietMs;
} SilenceMark;
static SilenceMark gSilenceMarks[SILENCE_MARKS];
static int gSilenceFirst = 0;
static int gSilenceCount = 0;

/* One fixed block for reads and writes: no allocation on the byte path. */
static char gSerialChunk[SERIAL_CHUNK_SIZE];

static const SerialComPortOps kRunTimePortOps = {
    OpenComConfig, InstallComCallback, GetInQLen, ComRd, ComWrt,
    FlushInQ,      FlushOutQ,          CloseCom,  RT_ComPortLost, RT_ComQuietMs,
};
static const SerialComPortOps *gPortOps = &kRunTimePortOps;

void SerialCom_SetPortOps(const SerialComPortOps *ops)
{
    gPortOps = ops ? ops : &kRunTimePortOps;
}

static int NextIndex(int index)
{
    return (index + 1) % SERIAL_RING_SIZE;
}

static void ForgetSilences(void)
{
    gSilenceFirst = 0;
    gSilenceCount = 0;
}

static void EmptyReceiveRing(void)
{
    gSerialRxWriteIndex = 0;
    gSerialRxReadIndex = 0;
    gSerialRxOverflowed = false;
    ForgetSilences();
}

void SerialCom_Init(void)
{
    EmptyReceiveRing();
    gSerialBaudRate = 0;
    gSerialTxWriteIndex = 0;
    gSerialTxSentIndex = 0;
    gSerialPortOpen = false;
    gSerialPortNumber = 1;
}

int SerialCom_Open(int port, int baud)
{
    char deviceName[16];
    snprintf(deviceName, sizeof deviceName, "COM%d", port);
    if (gPortOps->openComConfig(port, deviceName, baud, 0, 8, 1, SERIAL_RING_SIZE,
                                SERIAL_RING_SIZE) < 0)
        return -1;
    /* 0x8000: bytes waiting reached the notify count; 0x0002: line feed seen. */
    gPortOps->installComCallback(port, LWRS_RECEIVE | LWRS_RXFLAG, 1, 10, SerialCom_Callback,
                                 nullptr);
    gSerialPortOpen = true;
    gSerialPortNumber = port;
    gSerialBaudRate = baud;
    gPortOps->flushOutQ(port);
    gPortOps->flushInQ(port);
    return 1;
}

void SerialCom_Close(void)
{
    if (!gSerialPortOpen)
        return;
    gPortOps->closeCom(gSerialPortNumber);
    gSerialPortOpen = false;
    gSerialPortNumber = 0;
    gSerialBaudRate = 0;
    EmptyReceiveRing();
    gSerialTxWriteIndex = 0;
    gSerialTxSentIndex = 0;
}

int SerialCom_IsPortOpen(void)
{
    return gSerialPortOpen ? 1 : 0;
}

int SerialCom_IsPortLost(void)
{
    if (!gSerialPortOpen || !gPortOps->comPortLost)
        return 0;
    return gPortOps->comPortLost(gSerialPortNumber) == 1 ? 1 : 0;
}

static void AppendReceived(unsigned char byte)
{
    gSerialRxRing[gSerialRxWriteIndex] = byte;
    gSerialRxWriteIndex = NextIndex(gSerialRxWriteIndex);
    if (gSerialRxWriteIndex == gSerialRxReadIndex) {  /* overflow: the oldest unread byte goes */
        gSerialRxReadIndex = NextIndex(gSerialRxReadIndex);
        gSerialRxOverflowed = true;
        ForgetSilences();  /* the framing resynchronises on the next line end */
    }
}

static int PortQuietMs(void)
{
    return gPortOps->comQuietMs ? gPortOps->comQuietMs(gSerialPortNumber) : 0;
}

/* Called before a delivery's bytes go into the ring. */
static void MarkSilenceBeforeDelivery(void)
{
    const int quiet = PortQuietMs();
    if (quiet <= 0)
        return;
    if (gSilenceCount > 0) {  /* a delivery that brought nothing left a mark here */
        SilenceMark &last = gSilenceMarks[(gSilenceFirst + gSilenceCount - 1) % SILENCE_MARKS];
        if (last.index == gSerialRxWriteIndex) {
            last.quietMs = quiet > last.quietMs ? quiet : last.quietMs;
            return;
        }
    }
    if (gSilenceCount == SILENCE_MARKS) {
        gSilenceFirst = (gSilenceFirst + 1) % SILENCE_MARKS;
        --gSilenceCount;
    }
    gSilenceMarks[(gSilenceFirst + gSilenceCount) % SILENCE_MARKS] = {gSerialRxWriteIndex, quiet};
    ++gSilenceCount;
}

int SerialCom_QuietBeforeNextMs(void)
{
    if (gSerialRxReadIndex == gSerialRxWriteIndex)
        return gSerialPortOpen ? PortQuietMs() : 0;
    if (gSilenceCount > 0 && gSilenceMarks[gSilenceFirst].index == gSerialRxReadIndex)
        return gSilenceMarks[gSilenceFirst].quietMs;
    return 0;
}

int SerialCom_RxHoldsLineEnd(void)
{
    for (int i = gSerialRxReadIndex; i != gSerialRxWriteIndex; i = NextIndex(i))
        if (gSerialRxRing[i] == '\r' || gSerialRxRing[i] == '\n')
            return 1;
    return 0;
}

int SerialCom_GetBaudRate(void)
{
    return gSerialPortOpen ? gSerialBaudRate : 0;
}

void SerialCom_Callback(int port, int eventMask, void *callbackData)
{
    (void)callbackData;
    if (!(eventMask & (LWRS_RECEIVE | LWRS_RXFLAG)))
        return;
    int remaining = gPortOps->getInQLen(port);
    if (remaining > 0)
        MarkSilenceBeforeDelivery();
    while (remaining > 0) {
        int wanted = remaining > SERIAL_CHUNK_SIZE ? SERIAL_CHUNK_SIZE : remaining;
        int got = gPortOps->comRd(port, gSerialChunk, wanted);
        if (got <= 0)  /* the queue went away under us (port closed or hung up) */
            break;
        if (got > wanted)
            got = wanted;
        for (int i = 0; i < got; ++i)
            AppendReceived((unsigned char)gSerialChunk[i]);
        remaining -= got;
    }
}

void SerialCom_DiscardReceived(void)
{
    if (!gSerialPortOpen)
        return;
    gPortOps->flushInQ(gSerialPortNumber);
    gSerialRxReadIndex = gSerialRxWriteIndex;
    gSerialRxOverflowed = false;
    ForgetSilences();
}

int SerialCom_TakeRxOverflow(void)
{
    const bool overflowed = gSerialRxOverflowed;
    gSerialRxOverflowed = false;
    return overflowed ? 1 : 0;
}

int SerialCom_GetRxCount(void)
{
    return (gSerialRxWriteIndex - gSerialRxReadIndex + SERIAL_RING_SIZE) % SERIAL_RING_SIZE;
}

int SerialCom_GetChar(unsigned char *out)
{
    if (gSerialRxReadIndex == gSerialRxWriteIndex)
        return -1;
    if (out)
        *out = gSerialRxRing[gSerialRxReadIndex];
    if (gSilenceCount > 0 && gSilenceMarks[gSilenceFirst].index == gSerialRxReadIndex) {
        gSilenceFirst = (gSilenceFirst + 1) % SILENCE_MARKS;
        --gSilenceCount;
    }
    gSerialRxReadIndex = NextIndex(gSerialRxReadIndex);
    return 1;
}

int SerialCom_PutChar(int ch)
{
    gSerialTxRing[gSerialTxWriteIndex] = (unsigned char)(ch & 0xFF);
    gSerialTxWriteIndex = NextIndex(gSerialTxWriteIndex);
    return 1;
}

/* Moves up to one block of pending transmit bytes into the chunk; the sent
 * index passes them whether or not the write then succeeds. */
static int TakePendingChunk(void)
{
    int n = 0;
    while (gSerialTxSentIndex != gSerialTxWriteIndex && n < SERIAL_CHUNK_SIZE) {
        gSerialChunk[n++] = (char)gSerialTxRing[gSerialTxSentIndex];
        gSerialTxSentIndex = NextIndex(gSerialTxSentIndex);
    }
    return n;
}

void SerialCom_TransmitBuffer(void)
{
    if (!gSerialPortOpen)
        return;
    while (gSerialTxSentIndex != gSerialTxWriteIndex) {
        int n = TakePendingChunk();
        /* A short or failed write loses this block; the reply time-out reports it. */
        if (gPortOps->comWrt(gSerialPortNumber, gSerialChunk, n) != n)
            return;
    }
}
