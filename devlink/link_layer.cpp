/*
 * link_layer.cpp - framing of commands into the 400-byte transmit queue and
 * the two assemblers that turn received bytes into reply lines: the
 * ordinary one for a connected sensor and the initial one, which counts
 * bytes with the high bit set while a port is probed at a speed that may be
 * wrong.
 */
#include "devlink/link_layer.h"

#include <string.h>

#include "devlink/serial_channel.h"

/* RX_RESYNC: bytes were lost to a receive overflow; what follows up to the
 * next line end is the tail of a line whose head is gone, so it is skipped
 * rather than shown as a reading (99.999 would arrive as 9.999). */
enum { RX_WAIT_START = 0, RX_IN_LINE = 1, RX_LINE_END = 2, RX_RESYNC = 3 };
enum {
    PACKET_NONE = 0,
    PACKET_COLLECTING = 1,
    PACKET_LINE_END = 2,
    PACKET_COMPLETE = 3,
    PACKET_HANDED_OVER = 5,
};
enum { HIGH_BIT_LIMIT = 11 };

static unsigned char gHostTxQueue[HOST_TX_QUEUE_SIZE];
static int gHostTxCount = 0;
static int gHostTxReadIndex = 0;
static int gHostTxWriteIndex = 0;
static char gHostCommandFrame[HOST_COMMAND_FRAME_SIZE];

/* One byte more than the limit needs: the last byte stays NUL, so a reply
 * pointer held across the start of a new packet still ends in the buffer. */
static char gHostRxPacket[HOST_RX_PACKET_LIMIT + 1];
static int gHostRxPacketLength = 0;
static unsigned char gHostRxState = RX_WAIT_START;
static unsigned char gHostRxPacketStatus = PACKET_NONE;
static int gHostRxBadByteCount = 0;

char *GEN_UTIL_StrnCpy(char *dst, const char *src, int n)
{
    if (n < 0)
        n = 0;
    if (n > 0)
        memcpy(dst, src, (size_t)n);
    dst[n] = '\0';
    return dst + n;
}

static void ResetReceive(void)
{
    gHostRxPacketStatus = PACKET_NONE;
    gHostRxPacketLength = 0;
    gHostRxState = RX_WAIT_START;
}

static void ResetTransmit(void)
{
    gHostTxCount = 0;
    gHostTxReadIndex = 0;
    gHostTxWriteIndex = 0;
}

void HOST_DEV_COMM_Init(void)
{
    SerialCom_Init();
    ResetReceive();
    ResetTransmit();
    gHostRxBadByteCount = 0;
}

void HOST_DEV_COMM_Shutdown(void)
{
    SerialCom_Close();
    ResetReceive();
    ResetTransmit();
}

/* The queue holds one frame at a time (at most 259 bytes); a byte that
 * would overrun it is dropped rather than overwriting bytes not yet sent. */
static void QueueByte(unsigned char byte)
{
    if (gHostTxCount >= HOST_TX_QUEUE_SIZE)
        return;
    gHostTxQueue[gHostTxWriteIndex] = byte;
    gHostTxWriteIndex = (gHostTxWriteIndex + 1) % HOST_TX_QUEUE_SIZE;
    ++gHostTxCount;
}

void HOST_DEV_COMM_BuildAndSendReqCommand(unsigned char command, const char *parameters,
                                          unsigned char length)
{
    if (!parameters)
        length = 0;
    char *end = gHostCommandFrame;
    bool raw = command >= HOST_RAW_TEXT_COMMAND && command <= HOST_RAW_TEXT_COMMAND_LAST;
    if (!raw)
        *end++ = (char)command;
    end = GEN_UTIL_StrnCpy(end, parameters, length);
    if (!raw)
        *end++ = '!';
    *end++ = '\r';
    *end++ = '\n';
    *end = '\0';
    /* The frame's length is its text's: a NUL in the parameters ends it. */
    size_t frameLength = strlen(gHostCommandFrame);
    for (size_t i = 0; i < frameLength; ++i)
        QueueByte((unsigned char)gHostCommandFrame[i]);
}

void HOST_DEV_COMM_SendDataInTXQueue(void)
{
    while (gHostTxCount != 0) {
        if (SerialCom_PutChar(gHostTxQueue[gHostTxReadIndex]) != 1)
            return;
        --gHostTxCount;
        gHostTxReadIndex = (gHostTxReadIndex + 1) % HOST_TX_QUEUE_SIZE;
    }
    SerialCom_TransmitBuffer();
}

static bool IsLineEnd(unsigned char byte)
{
    return byte == '\r' || byte == '\n';
}

static bool IsLetterOrDigit(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9');
}

/* A reading may start with its sign; the search's identity line and the
 * wrong-speed noise it must tell apart start otherwise. */
static bool StartsPacket(unsigned char byte, bool initial)
{
    if (IsLetterOrDigit(byte))
        return true;
    return !initial && (byte == '.' || byte == '-' || byte == '+');
}

static void StartPacket(unsigned char byte)
{
    gHostRxPacket[0] = (char)byte;
    gHostRxPacketLength = 1;
    gHostRxPacketStatus = PACKET_COLLECTING;
    gHostRxState = RX_IN_LINE;
}

static void AppendToPacket(unsigned char byte)
{
    gHostRxPacket[gHostRxPacketLength++] = (char)byte;
    if (gHostRxPacketLength >= HOST_RX_PACKET_LIMIT)  /* over-long line: drop it */
        ResetReceive();
}

static void EndLine(void)
{
    gHostRxPacket[gHostRxPacketLength] = '\0';
    gHostRxPacketStatus = PACKET_LINE_END;
    gHostRxState = RX_LINE_END;
}

/* One byte through the assembler's state table; true when it completed a
 * packet. */
static bool AssembleByte(unsigned char byte, bool initial)
{
    switch (gHostRxState) {
    case RX_WAIT_START:
        if (StartsPacket(byte, initial))
            StartPacket(byte);
        return false;
    case RX_IN_LINE:
        if (IsLineEnd(byte))
            EndLine();
        else
            AppendToPacket(byte);
        return false;
    case RX_RESYNC:
        if (IsLineEnd(byte))
            gHostRxState = RX_WAIT_START;
        return false;
    case RX_LINE_END:
        if (!IsLineEnd(byte))
            return false;
        gHostRxPacketStatus = PACKET_COMPLETE;
        gHostRxState = RX_WAIT_START;
        return true;
    default:
        gHostRxState = RX_WAIT_START;
        return false;
    }
}

/* Overflows happen only in the receive callback, never while an assembler
 * runs, so the gap lies just before the next byte taken. */
static void ResyncAfterOverflow(void)
{
    if (SerialCom_TakeRxOverflow() != 1)
        return;
    ResetReceive();
    gHostRxState = RX_RESYNC;
}

int HOST_DEV_COMM_BuildRXPacket(void)
{
    ResyncAfterOverflow();
    unsigned char byte;
    while (SerialCom_GetChar(&byte) == 1)
        if (AssembleByte(byte, false))
            return 1;
    return 0;
}

int HOST_DEV_COMM_BuildInitialRXPacket(void)
{
    ResyncAfterOverflow();
    unsigned char byte;
    while (SerialCom_GetChar(&byte) == 1) {
        if ((byte & 0x80) && gHostRxState != RX_LINE_END) {
            /* A wrong line speed shows as bytes with the high bit set. The
             * count stops at the limit so that a flood cannot wrap it. */
            if (gHostRxBadByteCount < HIGH_BIT_LIMIT)
                ++gHostRxBadByteCount;
            if (gHostRxBadByteCount >= HIGH_BIT_LIMIT) {
                gHostRxState = RX_WAIT_START;
                return -1;
            }
            continue;
        }
        if (AssembleByte(byte, true))
            return 1;
    }
    return 0;
}

char *HOST_DEV_COMM_ProcessRXPacket(void)
{
    if (gHostRxPacketStatus < PACKET_COMPLETE)
        return nullptr;
    gHostRxPacketStatus = PACKET_HANDED_OVER;
    return gHostRxPacket;
}

void HOST_DEV_COMM_EmptyRXBuffer(void)
{
    unsigned char byte;
    while (SerialCom_GetChar(&byte) == 1) {
    }
}

void HOST_DEV_COMM_DiscardReceivedInput(void)
{
    SerialCom_DiscardReceived();
    ResetReceive();
}

void HOST_DEV_COMM_InitialRxBufInit(void)
{
    gHostRxBadByteCount = 0;
}
