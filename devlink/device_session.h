/*
 * device_session.h - request and reply with the sensor: one exchange sends
 * a command and waits for a matching reply line, with a time-out counted in
 * timer ticks, while events keep being processed. Holds the link-wide
 * state (connected, port, baud rate, quit and cancel requests) and the
 * system tick counter.
 *
 * The waits hand over the link layer's packet text: NUL-terminated, at
 * most 297 characters, valid only until the next wait or exchange starts.
 * The retry pattern, the one call the features use, copies its reply into
 * the caller's buffer instead, so no feature holds that pointer.
 */
#pragma once

#include "devlink/link_layer.h"

/* 1 once a sensor is identified, 0 from the moment the link knows it is
 * gone: whether a sensor is there. The window's gDeviceConnected follows
 * it. The port and rate of the sensor, or the ones being probed. All
 * three are written only by the device link (devlink/device_session: init
 * and the link-loss check; devlink/device_search: the search and the
 * baud-rate change); every feature reads them. */
extern int gCommDeviceConnected;
extern int gCommPortNumber;
extern int gCommBaudRate;

/* The rates the sensor can run at, in the order the search tries them;
 * the first is the rate of a sensor that was never told another. */
enum { COMM_BAUD_RATE_COUNT = 5 };
extern const int kCommBaudRates[COMM_BAUD_RATE_COUNT];
#define COMM_DEFAULT_BAUD_RATE (kCommBaudRates[0])

/* Room for any reply line and its NUL. */
enum { COMM_REPLY_SIZE = HOST_RX_PACKET_LIMIT };

void Sondrix_Comm_Init(void);
void Sondrix_Comm_Shutdown(void);

/* One exchange: drops whatever was received before (complete lines, a
 * partly received line and bytes still in the port's queue), sends the
 * frame, then waits with the ordinary wait when connected, the initial
 * wait otherwise. */
int Sondrix_Comm_SendToDeviceAndWaitForRespond(unsigned char command, const char *parameters,
                                               unsigned char length, char **reply,
                                               const char *expected, int timeout);
/* 1 with *reply the matching line; 1 with *reply null when a quit or
 * cancel request ended the wait; -1 with *reply null on time-out. A line
 * that is exactly the command just sent is an adapter's echo and is
 * passed over; a reply still arriving when the time-out runs out is
 * waited for, up to 3 s from the start of the wait. */
int Sondrix_Comm_WaitForDeviceRespond(char **reply, const char *expected, int timeout);
/* As above while not connected, and also: 2 with *reply set to a line that
 * did not match; -1 with *reply untouched when too many bytes with the
 * high bit set arrived. */
int Sondrix_Comm_WaitForDeviceInitialRespond(char **reply, const char *expected, int timeout);

/* The retry pattern, the one way every feature exchanges a command: up to
 * 3 exchanges; after an exchange that ended without a reply on a quit or
 * cancel request, up to 5 further waits for the same reply. stopCheck
 * (optional) is asked before each exchange and each further wait; when it
 * returns non-zero the pattern ends without a reply. Returns 1 with the
 * reply copied into reply (replySize bytes, cut to fit), or -1 with reply
 * empty. reply may be null when only the outcome matters. */
int Sondrix_Comm_ExchangeWithRetries(unsigned char command, const char *parameters,
                                     unsigned char length, char *reply, int replySize,
                                     const char *expected, int timeout, int (*stopCheck)(void));
/* The next complete line among the bytes already received, or null; no
 * event processing, nothing sent. For the drains on the timer tick: a line
 * still arriving is taken by the next tick, instead of each tick passing
 * through event processing ten more times to wait for one. For a reply
 * time-out after a mode command ('S', 'P'), a line that is exactly the
 * reply it expected is that command's reply, late or sent twice, and is
 * passed over. */
char *Sondrix_Comm_NextReceivedLine(void);
/* 1 when another line (a line end) waits among the received bytes: the
 * line just taken is not the newest. */
int Sondrix_Comm_LineWaits(void);
/* 1 with *value (optional) set when line, the reply or line just taken
 * from the link (before anything is assembled again), is a reading: a
 * line the link layer did not cut (HOST_DEV_COMM_RxPacketIsMarked) whose
 * text is one (Sondrix_Comm_ParseReading). 0 otherwise. */
int Sondrix_Comm_TakenLineIsReading(const char *line, float *value);
#define SONDRIX_LINE_NOISE_PREFIX "The SONDRIX line carried noise:"
/* 1 with the status text for the bytes the link layer dropped,
 * "The SONDRIX line carried noise: N bytes dropped.", in text (size
 * bytes); 0 with text empty while none was dropped. */
int Sondrix_Comm_LineNoiseText(char *text, int size);
/* 1 when text (a status line as shown) says the line's noise. */
int Sondrix_Comm_IsLineNoiseText(const char *text);
/* 1 when the link layer dropped bytes since *said, the count a caller
 * said last; 0 otherwise (nothing new, or the count started afresh with a
 * new connection). Either way *said takes the count now. */
int Sondrix_Comm_TakeNewLineNoise(unsigned long *said);
/* Discards the complete replies already received: at most a receive
 * ring's worth per call, and none once a quit request stands. */
void Sondrix_Comm_EmptyRXBuffer(void);
/* The bound of every loop that drains received lines while it processes
 * events (the streamed-result display, the real-time collection, the
 * drop above): 1 while a drain that has taken `lines` lines in this pass
 * may take another, 0 once it has taken as many lines as the receive ring
 * can hold or a quit request stands. A sensor that sends faster than the
 * host reads would otherwise keep such a loop, and the tick or command
 * around it, from ever returning: Quit and every other control would wait
 * for the flood to end. */
int Sondrix_Comm_DrainMayContinue(int lines);

int Sondrix_Comm_IsDeviceConnected(void);
/* 1 when the connected sensor's port went away (a hang-up or a pulled
 * adapter, not a sensor that is merely silent). On the first call that
 * sees it the link is taken down: not connected, app mode forgotten, port
 * closed. It then stays 1 until the next search or Sondrix_Comm_Init, so
 * the application can show it when no command is running. Waits end at
 * once with -1 while the port is lost. */
int Sondrix_Comm_IsLinkLost(void);
/* The connected sensor stopped answering: the link is taken down and
 * counts as lost, as when its port went away. */
void Sondrix_Comm_DeclareLinkLost(void);
/* Forgets a lost link (the start of every search does this). */
void Sondrix_Comm_ClearLinkLost(void);
void Sondrix_Comm_ReqToQuit(void);
void Sondrix_Comm_ReqToCancelCurCommSession(void);
void Sondrix_Comm_ReqToClearCommCancelation(void);
/* 1 when a quit or a cancel request stands. */
int Sondrix_Comm_IsAllCommCancelled(void);
/* 1 when the quit request stands (the scans and handshakes stop on it). */
int Sondrix_Comm_IsQuitRequested(void);

/* System tick counter: the time base of every reply time-out. */
void SystemTimerInit(void);
/* Advances the counter by one; the main window's timer tick calls it on
 * every tick (tests call it from a timer of their own). */
void SystemTimerTick(void);
unsigned TakeSystemTimeStamp(void);
/* 1 when more than duration ticks have passed since start; the counter may
 * have wrapped in between. */
int IsSystemTimerExpired(unsigned start, unsigned duration);
/* Sets the counter (tests of the wrap). */
void SystemTimerSetCount(unsigned count);
