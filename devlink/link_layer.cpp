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

/* RX_SKIP_LINE and RX_RESYNC: what follows up to the next line end is not
 * a line of its own and is skipped rather than shown as a reading: the tail
 * of an over-long line (298 x "Z" then 211.50 would give 211.50), dropped
 * as the line's noise, or the tail of a line whose head a receive overflow
 * lost (99.999 would arrive as 9.999), which the host lost, not the line. */
enum { RX_WAIT_START = 0, RX_IN_LINE = 1, RX_LINE_END = 2, RX_SKIP_LINE = 3, RX_RESYNC = 4 };
enum {
    PACKET_NONE = 0,
    PACKET_COLLECTING = 1,
    PACKET_LINE_END = 2,
    PACKET_COMPLETE = 3,
    PACKET_HANDED_OVER = 5,
};
enum { HIGH_BIT_LIMIT = 11 };

/* A sensor sends a line in one burst. A line that stood silent longer than
 * this before its next byte is noise, as Modbus RTU frames by silence: a
 * few character times, but never less than the floor, which lies well
 * above what a USB adapter holds bytes back (16 ms for most) and what the
 * run time's pacing of input between timer ticks adds. */
enum {
    SILENCE_CHARACTERS = 4,
    SILENCE_FLOOR_MS = 100,
    BITS_PER_CHARACTER = 10, /* 8N1: start, eight data bits, stop */
};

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
/* The packet lost something on its way: junk before its first character
 * on the same line, bytes not stored, or a NUL that ends its text early. */
static bool gHostRxPacketMarked = false;
/* Junk (neither a start character, a blank nor a line end) skipped since
 * the last line end while waiting for a start character. */
static int gHostRxJunkCount = 0;
/* Received bytes the assemblers dropped since HOST_DEV_COMM_Init or the
 * last HOST_DEV_COMM_ClearDroppedByteCount. */
static unsigned long gHostRxDroppedBytes = 0;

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
    gHostRxJunkCount = 0;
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
    gHostRxDroppedBytes = 0;
    gHostCommandFrame[0] = '\0';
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

/* Padding before a line is no loss: "  12.5" is the reading 12.5. */
static bool IsBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t';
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

static void Drop(int bytes)
{
    if (bytes > 0)
        gHostRxDroppedBytes += (unsigned long)bytes;
}

/* Junk waiting before a start character goes, and marks no line. */
static void DropJunk(void)
{
    Drop(gHostRxJunkCount);
    gHostRxJunkCount = 0;
}

static void StartPacket(unsigned char byte)
{
    gHostRxPacketMarked = gHostRxJunkCount > 0;
    DropJunk();
    gHostRxPacket[0] = (char)byte;
    gHostRxPacketLength = 1;
    gHostRxPacketStatus = PACKET_COLLECTING;
    gHostRxState = RX_IN_LINE;
}

/* The line being assembled goes whole, and so does the rest of it up to
 * its line end. */
static void SkipRestOfLine(void)
{
    Drop(gHostRxPacketLength);
    ResetReceive();
    gHostRxState = RX_SKIP_LINE;
}

static void AppendToPacket(unsigned char byte)
{
    gHostRxPacket[gHostRxPacketLength++] = (char)byte;
    if (gHostRxPacketLength >= HOST_RX_PACKET_LIMIT)  /* over-long line: drop it whole */
        SkipRestOfLine();
}

static void EndLine(void)
{
    gHostRxPacket[gHostRxPacketLength] = '\0';
    const int textLength = (int)strlen(gHostRxPacket);
    if (textLength < gHostRxPacketLength) {  /* a NUL cut the text */
        gHostRxPacketMarked = true;
        Drop(gHostRxPacketLength - textLength);
    }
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
        else if (IsLineEnd(byte))
            DropJunk();  /* junk on a line of its own */
        else if (!IsBlank(byte))
            ++gHostRxJunkCount;
        return false;
    case RX_IN_LINE:
        if (IsLineEnd(byte))
            EndLine();
        else
            AppendToPacket(byte);
        return false;
    case RX_SKIP_LINE:
    case RX_RESYNC:
        if (IsLineEnd(byte))
            gHostRxState = RX_WAIT_START;
        else if (gHostRxState == RX_SKIP_LINE)
            Drop(1);
        return false;
    case RX_LINE_END:
        if (!IsLineEnd(byte)) {
            Drop(1);  /* after a lone line end the text up to the next is lost */
            return false;
        }
        gHostRxPacketStatus = PACKET_COMPLETE;
        gHostRxState = RX_WAIT_START;
        return true;
    default:
        gHostRxState = RX_WAIT_START;
        return false;
    }
}

int HOST_DEV_COMM_SilenceBoundMs(void)
{
    const int baud = SerialCom_GetBaudRate();
    if (baud <= 0)
        return SILENCE_FLOOR_MS;
    const int characters =
        (SILENCE_CHARACTERS * BITS_PER_CHARACTER * 1000 + baud - 1) / baud;
    return characters > SILENCE_FLOOR_MS ? characters : SILENCE_FLOOR_MS;
}

/* A silence longer than the bound before the next byte: a line begun
 * before it is noise, and so is junk waiting for a start character. A line
 * that has seen its first line end is whole and waits for its second. */
static void FrameBySilence(void)
{
    if (gHostRxState == RX_LINE_END)
        return;
    if (gHostRxState == RX_WAIT_START && gHostRxJunkCount == 0)
        return;
    if (SerialCom_QuietBeforeNextMs() <= HOST_DEV_COMM_SilenceBoundMs())
        return;
    if (gHostRxState == RX_IN_LINE) {
        Drop(gHostRxPacketLength);
        ResetReceive();
    }
    DropJunk();
    gHostRxState = RX_WAIT_START;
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
    for (;;) {
        FrameBySilence();
        if (SerialCom_GetChar(&byte) != 1)
            return 0;
        if (AssembleByte(byte, false))
            return 1;
    }
}

/* A byte with the high bit set is not stored: junk before a line, a loss
 * inside one. */
static void SkipHighBitByte(void)
{
    if (gHostRxState == RX_IN_LINE) {
        gHostRxPacketMarked = true;
        Drop(1);
    } else {
        ++gHostRxJunkCount;
    }
}

int HOST_DEV_COMM_BuildInitialRXPacket(void)
{
    ResyncAfterOverflow();
    unsigned char byte;
    for (;;) {
        FrameBySilence();
        if (SerialCom_GetChar(&byte) != 1)
            return 0;
        if ((byte & 0x80) && (gHostRxState == RX_WAIT_START || gHostRxState == RX_IN_LINE)) {
            /* A wrong line speed shows as bytes with the high bit set. The
             * count stops at the limit so that a flood cannot wrap it. */
            if (gHostRxBadByteCount < HIGH_BIT_LIMIT)
                ++gHostRxBadByteCount;
            SkipHighBitByte();
            if (gHostRxBadByteCount >= HIGH_BIT_LIMIT) {
                gHostRxState = RX_WAIT_START;
                return -1;
            }
            continue;
        }
        if (AssembleByte(byte, true))
            return 1;
    }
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

int HOST_DEV_COMM_RxPacketIsMarked(void)
{
    return gHostRxPacketMarked ? 1 : 0;
}

unsigned long HOST_DEV_COMM_DroppedByteCount(void)
{
    return gHostRxDroppedBytes;
}

void HOST_DEV_COMM_ClearDroppedByteCount(void)
{
    gHostRxDroppedBytes = 0;
}

int HOST_DEV_COMM_IsLineArriving(void)
{
    return gHostRxState == RX_IN_LINE || gHostRxState == RX_LINE_END ? 1 : 0;
}

int HOST_DEV_COMM_IsEchoOfLastCommand(const char *packet)
{
    if (!packet)
        return 0;
    size_t frameLength = strlen(gHostCommandFrame);
    while (frameLength > 0 && IsLineEnd((unsigned char)gHostCommandFrame[frameLength - 1]))
        --frameLength;
    return frameLength > 0 && strlen(packet) == frameLength &&
                   memcmp(packet, gHostCommandFrame, frameLength) == 0
               ? 1
               : 0;
}
