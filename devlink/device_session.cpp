/*
 * device_session.cpp - the request-and-reply session with the sensor: the
 * exchange, the ordinary and the initial wait, reply matching, the retry
 * pattern every sender uses, draining of streamed lines, the quit and
 * cancel requests, and the system tick counter that measures time-outs.
 *
 * A wait runs in passes. Each pass checks the time-out and the requests,
 * processes pending events (that is where received bytes reach the ring and
 * ticks advance the counter), hands queued bytes to the port and tries to
 * complete one line. A pass that finds no complete line sleeps until the
 * next event, so a wait for a silent sensor costs no CPU; everything a wait
 * watches changes only through events.
 */
#include "devlink/device_session.h"

#include <stdint.h>

#include <stdio.h>
#include <string.h>

#include "devlink/device_commands.h"
#include "devlink/link_layer.h"
#include "devlink/reading_reply.h"
#include "devlink/serial_channel.h"
#include "runtime/runtime.h"

const int kCommBaudRates[COMM_BAUD_RATE_COUNT] = {9600, 14400, 19200, 38400, 57600};

int gCommDeviceConnected = 0;
int gCommPortNumber = 1;
int gCommBaudRate = COMM_DEFAULT_BAUD_RATE;
static bool gCommQuitRequested = false;
static bool gCommCancelRequested = false;
static uint32_t gSystemTickCount = 0;
/* The connected sensor's port went away; reported until the next search. */
static bool gCommLinkLost = false;
/* A wait of the connected link timed out: its reply may still be on its
 * way. Set by the wait, cleared by the next exchange once it has dropped
 * what came. */
static bool gCommReplyOverdue = false;

/* The most complete lines the receive ring can hold: the shortest line is
 * one character and two line ends. */
enum { DRAIN_LINES_PER_PASS = SERIAL_RING_SIZE / 3 };

enum {
    RETRY_EXCHANGES = 3,
    RETRY_FURTHER_WAITS = 5,
};

/* A late reply has ended, or is not coming, once the line has been quiet
 * this long. */
enum { LATE_REPLY_QUIET_MS = 100 };

/* A reply whose bytes are still arriving when the time-out runs out is
 * waited for up to this long from the start of the wait: a sensor that
 * sends 20 ms a byte needs 1.06 s for its 52-character identity. */
enum { ARRIVING_REPLY_LIMIT_MS = 3000 };

/* After a mode command, a line that is exactly its reply is the command's
 * reply (late, or sent twice), not a reading, for COMM_REPLY_TIMEOUT ticks.
 * The last few commands are remembered: an operator who switches rates
 * quickly sends the next before the sensor's late reply to the one before
 * has come. Written by the retry pattern, read by
 * Sondrix_Comm_NextReceivedLine. */
enum { REMEMBERED_MODE_REPLIES = 4 };
typedef struct {
    char text[COMM_PARAMETER_LIMIT + 1];
    unsigned stamp;
} ModeReply;
static ModeReply gCommModeReplies[REMEMBERED_MODE_REPLIES];
static int gCommModeReplyNext = 0;

/* Upper bound of one idle sleep. Ticks and received bytes wake a wait long
 * before it; the bound only keeps a wait without any timer from sleeping
 * for ever. */
enum { IDLE_SLEEP_LIMIT_MS = 250 };

void Sondrix_Comm_Init(void)
{
    gCommQuitRequested = false;
    gCommCancelRequested = false;
    gCommLinkLost = false;
    gCommReplyOverdue = false;
    memset(gCommModeReplies, 0, sizeof gCommModeReplies);
    gCommDeviceConnected = 0;
    gCommPortNumber = 1;
    gCommBaudRate = COMM_DEFAULT_BAUD_RATE;
    HOST_DEV_COMM_Init();
}

void Sondrix_Comm_Shutdown(void)
{
    if (gCommDeviceConnected == 1)
        Sondrix_Comm_ExitVantrelAppMode();
    HOST_DEV_COMM_Shutdown();
}

static void SetReply(char **reply, char *text)
{
    if (reply)
        *reply = text;
}

/* A reply matches when nothing particular is expected, or when it begins
 * with the expected text's first character and contains that text. */
static bool ReplyMatches(const char *reply, const char *expected)
{
    if (!expected)
        return true;
    return reply[0] == expected[0] && strstr(reply, expected) != nullptr;
}

/* The time-out has run out; a reply still arriving gets its line end,
 * within ARRIVING_REPLY_LIMIT_MS. A line that falls silent is dropped as
 * noise by the link layer, which ends this too. */
static bool ReplyStillArriving(double waitStart)
{
    return HOST_DEV_COMM_IsLineArriving() == 1 &&
           (RT_MonotonicSeconds() - waitStart) * 1000.0 < (double)ARRIVING_REPLY_LIMIT_MS;
}

static int WaitForReply(char **reply, const char *expected, int timeout, bool initial)
{
    if (!reply && !expected)
        return 1;
    const bool timed = timeout > 0;
    unsigned start = 0;
    const double startedAt = RT_MonotonicSeconds();
    if (timed) {
        start = TakeSystemTimeStamp();
        HOST_DEV_COMM_SendDataInTXQueue();
    }
    for (;;) {
        if (timed && IsSystemTimerExpired(start, (unsigned)timeout) &&
            !ReplyStillArriving(startedAt)) {
            SetReply(reply, nullptr);
            if (Sondrix_Comm_IsAllCommCancelled())
                return 1;
            if (gCommDeviceConnected == 1)
                gCommReplyOverdue = true;
            return -1;
        }
        if (Sondrix_Comm_IsAllCommCancelled()) {
            SetReply(reply, nullptr);
            return 1;
        }
        if (SerialCom_IsPortLost()) {  /* nothing will come: end as a time-out, at once */
            SetReply(reply, nullptr);
            return -1;
        }
        ProcessSystemEvents();
        HOST_DEV_COMM_SendDataInTXQueue();
        int built = initial ? HOST_DEV_COMM_BuildInitialRXPacket() : HOST_DEV_COMM_BuildRXPacket();
        if (built < 0)
            return -1;  /* too many high-bit bytes: the wrong speed */
        if (built == 0) {
            RT_WaitForNextEvent(IDLE_SLEEP_LIMIT_MS);
            continue;
        }
        char *packet = HOST_DEV_COMM_ProcessRXPacket();
        if (!packet)
            continue;
        if (HOST_DEV_COMM_IsEchoOfLastCommand(packet))
            continue;  /* an echoing adapter: the reply follows within the same time-out */
        if (ReplyMatches(packet, expected)) {
            SetReply(reply, packet);
            return 1;
        }
        if (initial) {  /* the device answered, but not as expected */
            SetReply(reply, packet);
            return 2;
        }
    }
}

int Sondrix_Comm_WaitForDeviceRespond(char **reply, const char *expected, int timeout)
{
    return WaitForReply(reply, expected, timeout, false);
}

int Sondrix_Comm_WaitForDeviceInitialRespond(char **reply, const char *expected, int timeout)
{
    return WaitForReply(reply, expected, timeout, true);
}

/* After a time-out the sensor may still be answering the command that
 * timed out: whatever the line brings is dropped until it has been quiet
 * for LATE_REPLY_QUIET_MS, for at most one time-out period, so that the
 * late reply is not taken for the next command's. */
static void DropLateReply(int timeout)
{
    gCommReplyOverdue = false;
    const unsigned start = TakeSystemTimeStamp();
    double lastByte = RT_MonotonicSeconds();
    for (;;) {
        if (Sondrix_Comm_IsAllCommCancelled() || SerialCom_IsPortLost())
            break;
        if (timeout > 0 && IsSystemTimerExpired(start, (unsigned)timeout))
            break;
        HOST_DEV_COMM_DiscardReceivedInput();
        ProcessSystemEvents();
        if (SerialCom_GetRxCount() > 0) {
            lastByte = RT_MonotonicSeconds();
            continue;
        }
        const int quiet = (int)((RT_MonotonicSeconds() - lastByte) * 1000.0);
        if (quiet >= LATE_REPLY_QUIET_MS)
            break;
        RT_WaitForNextEvent(LATE_REPLY_QUIET_MS - quiet);
    }
}

int Sondrix_Comm_SendToDeviceAndWaitForRespond(unsigned char command, const char *parameters,
                                               unsigned char length, char **reply,
                                               const char *expected, int timeout)
{
    if (gCommReplyOverdue && gCommDeviceConnected == 1)
        DropLateReply(timeout);
    /* A reply is made only of bytes that arrive after its command: a noise
     * digit kept in assembly would otherwise turn 12.365 into 712.365. */
    HOST_DEV_COMM_DiscardReceivedInput();
    HOST_DEV_COMM_BuildAndSendReqCommand(command, parameters, length);
    HOST_DEV_COMM_SendDataInTXQueue();
    if (gCommDeviceConnected == 1)
        return Sondrix_Comm_WaitForDeviceRespond(reply, expected, timeout);
    return Sondrix_Comm_WaitForDeviceInitialRespond(reply, expected, timeout);
}

/* The reply into the caller's buffer: the packet text it points to is
 * reused by the next exchange. */
static int CopyReply(char *reply, int replySize, const char *text)
{
    if (reply && replySize > 0)
        snprintf(reply, (size_t)replySize, "%s", text ? text : "");
    return text ? 1 : -1;
}

static bool IsModeCommand(unsigned char command)
{
    return command == SONDRIX_CMD_STREAMING || command == SONDRIX_CMD_POLLING;
}

/* From the end of a mode command's exchange, whatever its outcome. */
static void ExpectModeReplyAgain(unsigned char command, const char *expected)
{
    if (!IsModeCommand(command) || !expected)
        return;
    ModeReply &remembered = gCommModeReplies[gCommModeReplyNext];
    gCommModeReplyNext = (gCommModeReplyNext + 1) % REMEMBERED_MODE_REPLIES;
    snprintf(remembered.text, sizeof remembered.text, "%s", expected);
    remembered.stamp = TakeSystemTimeStamp();
}

static bool IsLateModeReply(const char *line)
{
    for (ModeReply &remembered : gCommModeReplies) {
        if (remembered.text[0] == '\0')
            continue;
        if (IsSystemTimerExpired(remembered.stamp, COMM_REPLY_TIMEOUT))
            remembered.text[0] = '\0';
        else if (strcmp(line, remembered.text) == 0)
            return true;
    }
    return false;
}

static int TryExchanges(unsigned char command, const char *parameters, unsigned char length,
                        char *reply, int replySize, const char *expected, int timeout,
                        int (*stopCheck)(void));

int Sondrix_Comm_ExchangeWithRetries(unsigned char command, const char *parameters,
                                     unsigned char length, char *reply, int replySize,
                                     const char *expected, int timeout, int (*stopCheck)(void))
{
    const int result =
        TryExchanges(command, parameters, length, reply, replySize, expected, timeout, stopCheck);
    ExpectModeReplyAgain(command, expected);
    return result;
}

/* The retry pattern's exchanges and further waits. */
static int TryExchanges(unsigned char command, const char *parameters, unsigned char length,
                        char *reply, int replySize, const char *expected, int timeout,
                        int (*stopCheck)(void))
{
    char *text = nullptr;
    for (int exchange = 0; exchange < RETRY_EXCHANGES; ++exchange) {
        if (stopCheck && stopCheck())
            break;
        int result = Sondrix_Comm_SendToDeviceAndWaitForRespond(command, parameters, length,
                                                                &text, expected, timeout);
        if (result != 1)
            continue;
        if (text)
            return CopyReply(reply, replySize, text);
        /* Ended on a request: the reply may still come. While the request
         * stands these waits end at once. */
        for (int wait = 0; wait < RETRY_FURTHER_WAITS; ++wait) {
            if (stopCheck && stopCheck())
                break;
            if (Sondrix_Comm_WaitForDeviceRespond(&text, expected, timeout) != 1)
                break;
            if (text)
                return CopyReply(reply, replySize, text);
        }
    }
    return CopyReply(reply, replySize, nullptr);
}

char *Sondrix_Comm_NextReceivedLine(void)
{
    for (int lines = 0; Sondrix_Comm_DrainMayContinue(lines); ++lines) {
        char *line = HOST_DEV_COMM_BuildRXPacket() == 1 ? HOST_DEV_COMM_ProcessRXPacket() : nullptr;
        if (!line || !IsLateModeReply(line))
            return line;
    }
    return nullptr;
}

int Sondrix_Comm_LineWaits(void)
{
    return SerialCom_RxHoldsLineEnd();
}

int Sondrix_Comm_TakenLineIsReading(const char *line, float *value)
{
    if (!line || HOST_DEV_COMM_RxPacketIsMarked() == 1)
        return 0;
    return Sondrix_Comm_ParseReading(line, value) ? 1 : 0;
}

int Sondrix_Comm_LineNoiseText(char *text, int size)
{
    const unsigned long dropped = HOST_DEV_COMM_DroppedByteCount();
    if (text && size > 0)
        text[0] = '\0';
    if (dropped == 0)
        return 0;
    if (text && size > 0)
        snprintf(text, (size_t)size, SONDRIX_LINE_NOISE_PREFIX " %lu bytes dropped.", dropped);
    return 1;
}

int Sondrix_Comm_TakeNewLineNoise(unsigned long *said)
{
    const unsigned long dropped = HOST_DEV_COMM_DroppedByteCount();
    const bool fresh = dropped > *said;
    *said = dropped;
    return fresh ? 1 : 0;
}

int Sondrix_Comm_IsLineNoiseText(const char *text)
{
    return text && strncmp(text, SONDRIX_LINE_NOISE_PREFIX, strlen(SONDRIX_LINE_NOISE_PREFIX)) == 0
               ? 1
               : 0;
}

int Sondrix_Comm_DrainMayContinue(int lines)
{
    return lines < DRAIN_LINES_PER_PASS && !gCommQuitRequested ? 1 : 0;
}

void Sondrix_Comm_EmptyRXBuffer(void)
{
    for (int lines = 0; Sondrix_Comm_DrainMayContinue(lines) && HOST_DEV_COMM_BuildRXPacket() == 1;
         ++lines) {
        ProcessSystemEvents();
        HOST_DEV_COMM_ProcessRXPacket();
    }
}

static void TakeLinkDown(void)
{
    gCommDeviceConnected = 0;
    gCommAppMode = false;   /* whatever the sensor is in, it is no longer ours */
    HOST_DEV_COMM_Shutdown(); /* our side of the port, and both rings */
    gCommLinkLost = true;
}

int Sondrix_Comm_IsLinkLost(void)
{
    if (gCommDeviceConnected == 1 && SerialCom_IsPortLost())
        TakeLinkDown();
    return gCommLinkLost ? 1 : 0;
}

void Sondrix_Comm_DeclareLinkLost(void)
{
    if (gCommDeviceConnected == 1)
        TakeLinkDown();
}

void Sondrix_Comm_ClearLinkLost(void)
{
    gCommLinkLost = false;
}

int Sondrix_Comm_IsDeviceConnected(void)
{
    return gCommDeviceConnected;
}

void Sondrix_Comm_ReqToQuit(void)
{
    gCommQuitRequested = true;
}

void Sondrix_Comm_ReqToCancelCurCommSession(void)
{
    gCommCancelRequested = true;
}

void Sondrix_Comm_ReqToClearCommCancelation(void)
{
    gCommCancelRequested = false;
}

int Sondrix_Comm_IsAllCommCancelled(void)
{
    return (gCommQuitRequested || gCommCancelRequested) ? 1 : 0;
}

int Sondrix_Comm_IsQuitRequested(void)
{
    return gCommQuitRequested ? 1 : 0;
}

void SystemTimerInit(void)
{
    gSystemTickCount = 0;
}

void SystemTimerTick(void)
{
    ++gSystemTickCount;
}

void SystemTimerSetCount(unsigned count)
{
    gSystemTickCount = count;
}

unsigned TakeSystemTimeStamp(void)
{
    return gSystemTickCount;
}

int IsSystemTimerExpired(unsigned start, unsigned duration)
{
    const uint32_t now = gSystemTickCount;
    if (now == start)
        return 0;
    if (now > start)
        return now - start > duration ? 1 : 0;
    if (start - now <= 0x80000000u)  /* the stamp lies ahead of the counter */
        return 0;
    /* The counter has wrapped since the stamp. */
    const uint32_t beforeWrap = 0xFFFFFFFFu - start;
    if (beforeWrap > duration)
        return 1;
    return now > duration - beforeWrap ? 1 : 0;
}
