/*
 * rt_test.h - the run time's seam for tests.
 *
 * Tests drive the program as an operator would: every call here goes
 * through the widget's real signal and the run time's normal callback
 * dispatch, exactly as a click or a key press would. Popups never open a
 * real window while a responder is installed. Results follow runtime.h's
 * convention: negative RT_ERR_* on failure.
 */
#pragma once

#include "runtime/runtime.h"

enum { RT_POPUP_MESSAGE = 1, RT_POPUP_CONFIRM = 2, RT_POPUP_FILE_SELECT = 3 };

typedef struct {
    int kind;                       /* RT_POPUP_* */
    const char *title;
    const char *message;            /* message and confirm popups */
    const char *defaultDirectory;   /* file select: the directory it would start in */
    const char *defaultFileSpec;
    int allowNewFile;
    int defaultAnswer;              /* confirm: what Enter would answer, 1 yes / 0 no */
} RT_PopupRequest;

typedef struct {
    int result;       /* confirm: 1 yes / 0 no; file select: VAL_*_FILE_SELECTED */
    char path[RT_PATH_SIZE]; /* file select: the chosen path */
} RT_PopupAnswer;

/* Called for every popup instead of showing it; answer is preset to
 * result 0 and an empty path. A null responder shows real dialogs. */
typedef void (*RT_PopupResponder)(const RT_PopupRequest *request, RT_PopupAnswer *answer,
                                  void *data);
void RT_SetPopupResponder(RT_PopupResponder responder, void *data);

/* Runs fn(data) once during the next event processing (inside whatever
 * loop or wait runs then). Lets a test act inside a dialog's nested loop. */
void RT_PostCall(void (*fn)(void *data), void *data);

/* The operator clicks a command button or checkbox (a checkbox toggles),
 * or presses Enter in an entry: the control's callback gets EVENT_COMMIT.
 * Returns RT_ERR_BAD_CONTROL for an unknown control and RT_ERR_GENERAL for
 * a dimmed or hidden one (an operator cannot use it). */
int RT_TestCommit(int panel, int control);
/* The operator types text into an entry (no commit). */
int RT_TestTypeText(int panel, int control, const char *text);
/* The operator picks ring entry `index` (commit follows). */
int RT_TestSelectRingIndex(int panel, int control, int index);
/* The operator clicks tab page `index` (EVENT_ACTIVE_TAB_CHANGE follows
 * unless the page is dimmed). */
int RT_TestSelectTab(int panel, int tabControl, int index);
/* The operator picks a menu item. */
int RT_TestSelectMenuItem(int menuBar, int menuItem);
/* The operator uses the window's close item. */
int RT_TestClosePanel(int panel);
/* The operator scrolls a table so that `firstRow` is the top row. */
int RT_TestScrollTable(int panel, int control, int firstRow);
/* The times of a strip chart's points on screen, oldest first, in
 * seconds since 1900 (local time); returns how many were copied. */
int RT_TestStripChartTimes(int panel, int control, double *since1900, int max);
/* The text of a strip chart's label-th time-axis label, left to right,
 * its lines joined by "\n"; returns the number of labels. */
int RT_TestStripChartTimeLabel(int panel, int control, int label, char *text, int size);

/* Handle of the most recently loaded panel still loaded from that
 * resource file, or 0. */
int RT_TestFindPanel(const char *fileName);
/* Number of timer ticks delivered so far to any timer control. */
unsigned RT_TestTickCount(void);
/* Called after every tick's callback has returned (null: none;
 * RT_TestReset removes it). Lets a test act at every tick, also while the
 * clock is advanced by hand and ticks come faster than real time. */
void RT_SetTickObserver(void (*observer)(void *data), void *data);
/* While gate(data) returns nonzero, no timer tick is delivered: each one
 * comes once the gate opens (null: none; RT_TestReset removes it). Lets a
 * simulated device take its time to react to a command on a loaded
 * machine without a reply time-out counted in ticks running out while the
 * command still waits to be read; the delays it means to make still count. */
void RT_TestSetTickGate(int (*gate)(void *data), void *data);
/* The icon applied last to the panel came from a file (1) or is the
 * default (0). */
int RT_TestPanelHasFileIcon(int panel);
/* The panel's window shows an icon of the program's, from a file or the
 * installed one (1), or none (0). */
int RT_TestPanelShowsIcon(int panel);

/* What assistive technology reads of a control (control 0: of the panel
 * itself), through Qt's accessibility interface. 0, or a negative error. */
enum { RT_ACCESSIBLE_NAME = 0, RT_ACCESSIBLE_DESCRIPTION = 1, RT_ACCESSIBLE_VALUE = 2 };
int RT_TestAccessibleText(int panel, int control, int which, char *buffer, int size);
/* 1 when assistive technology sees the panel's window as a dialog. */
int RT_TestAccessibleIsDialog(int panel);
/* The test clock. The program has two clocks: the monotonic one
 * (RT_MonotonicSeconds), which every duration is measured on and timer
 * ticks fall due on, and the PC clock (GetCurrentDateTime), which only
 * stamps and shows times. Both run with real time until a test moves
 * them; RT_TestReset gives real time back (the monotonic clock keeps
 * what it gained: it never goes back).
 *
 * RT_TestSetClockSpeed: from now on the monotonic clock, and the PC
 *   clock with it, runs `speed` times as fast as real time
 *   (1 <= speed <= RT_TEST_MAX_CLOCK_SPEED; anything else means 1). Ticks
 *   come, delays end and time-outs pass that much sooner in real time;
 *   everything measured on the clocks behaves as in a real run. Serial
 *   bytes still take real time: a sensor that streams in real time looks
 *   that much slower.
 * RT_TestAdvanceClock: `seconds` pass at once, the program idle all
 *   along: both clocks move, and every tick that falls due on the way is
 *   delivered in turn, with the event processing after it (its callbacks,
 *   serial bytes that have come). A wait that a tick's callback starts
 *   runs in real time. As lwIP's tests move sys_now(): a 15 s reconnect
 *   or a 40 s calibration phase passes in milliseconds.
 * RT_TestStallProgram: the program stood still for `seconds` (a long
 *   callback, a machine that was suspended): both clocks jump and nothing
 *   runs, so serial bytes that arrive wait in the driver until the next
 *   event processing, which finds one tick overdue (the missed ones are
 *   skipped, as after a real stall).
 * RT_TestDelaysAdvanceClock: while on (1), the program's own waits for
 *   time do not wait: DelayWithEventProcessing(s) advances the clock by s
 *   (RT_TestAdvanceClock) and Delay(s), which runs nothing, stalls the
 *   program for s (RT_TestStallProgram). Waits for the sensor (time-outs
 *   counted in ticks) still take the real time the sensor takes. So a
 *   calibration's 40 one-second steps pass as fast as the sensor answers.
 *   0, and RT_TestReset: delays wait.
 * RT_TestHoldClock: while held (1), real time does not move the
 *   monotonic clock, nor the PC clock with it: only the moves above do.
 *   Ticks still come at their interval's real pace, each one at the same
 *   instant of the clocks; the program's own delays move the
 *   clocks as with RT_TestDelaysAdvanceClock. Input that arrives meanwhile
 *   is handled all at one instant, however long the machine takes to
 *   read it. 0, and RT_TestReset: real time moves them again.
 * RT_TestLockstepClock: while on (1), the clocks are held as with
 *   RT_TestHoldClock and nothing the program does is paced by real time:
 *   ticks come only as the clock is moved (a tick that a stall or a
 *   move makes due comes with the next event processing, and keeps its
 *   place should the clock move again first), serial input is taken as
 *   it arrives, and a line's silences are measured on the held clock,
 *   all the time since its last byte counting as silence (the test moves
 *   the clock only while the line is read empty). So a test that moves
 *   the clock only once the program has read what a simulated sensor
 *   sent, and lets the sensor send on the same time base
 *   (SimSensor::setTestClock), makes every gap on the line exactly the
 *   time it moved, however long a loaded machine takes meanwhile.
 *   RT_TestNextTickDue gives the moment the next tick falls due
 *   (monotonic seconds; -1 when no timer control runs). 0, and
 *   RT_TestReset: as before.
 * RT_TestStepWallClock: the PC clock is set `seconds` forward (negative:
 *   back), as a wrong manual setting or an NTP correction does. The
 *   monotonic clock does not move; nothing is delivered.
 * RT_TestSetClock: the PC clock reads secondsSince1900 now and stands
 *   still (running 0: only the moves and steps above move it) or runs on
 *   with the monotonic clock (running 1), until RT_TestClearClock gives
 *   the real PC clock back. Lets a test put the clock anywhere, before or
 *   after 2036. To make time pass faster, run both clocks faster. */
enum { RT_TEST_MAX_CLOCK_SPEED = 1000 };
void RT_TestSetClockSpeed(double speed);
void RT_TestAdvanceClock(double seconds);
void RT_TestStallProgram(double seconds);
void RT_TestDelaysAdvanceClock(int on);
void RT_TestHoldClock(int held);
void RT_TestLockstepClock(int on);
double RT_TestNextTickDue(void);
void RT_TestStepWallClock(double seconds);
void RT_TestSetClock(double secondsSince1900, int running);
void RT_TestClearClock(void);
/* Called with the widget and its new text (Latin-1) whenever the run time
 * itself announces a text to screen readers (a text message's new text),
 * also while none listens and Qt drops the event. Null: none. */
typedef void (*RT_AnnouncementObserver)(const void *widget, const char *text, void *data);
void RT_SetAnnouncementObserver(RT_AnnouncementObserver observer, void *data);

/* Gives the program a dark palette (dark 1), as a desktop's dark theme
 * does, or the style's standard light one (dark 0). Set it before the
 * panels are loaded; RT_TestReset gives the light one back. */
void RT_TestUseDarkPalette(int dark);

/* Saves a PNG picture of the window that holds the panel, as drawn now. */
int RT_SavePanelImage(int panel, const char *pngPath);

/* Back to a fresh run time between tests: every panel is discarded (its
 * timers stop), pending posted calls and a pending quit are dropped, the
 * single-instance lock is released and the popup responder and the
 * announcement observer removed. The
 * callback table stays. */
void RT_TestReset(void);

/* What the desktop's logout does: the session manager's request to save
 * data, which ends the program through the termination handler. */
void RT_TestSessionLogout(void);
/* What the desktop's destroying a top-level panel's window does (the X
 * server's DestroyNotify): the program ends through the termination
 * handler. RT_ERR_BAD_PANEL for a panel that is no window. */
int RT_TestDestroyWindow(int panel);

/* Stands in for the system's check whether this user may read and write a
 * serial device: returns 0 or an errno value (EACCES: not allowed). Lets a
 * test run by the superuser, who opens any device, see what an ordinary
 * user sees. Null (and RT_TestReset) restores the system's check. */
typedef int (*RT_DeviceAccessCheck)(const char *devicePath);
void RT_TestSetDeviceAccessCheck(RT_DeviceAccessCheck check);
/* Stands in for the desktop's file manager in RT_OpenFolder: called with
 * the folder, returns what RT_OpenFolder returns. Null (and RT_TestReset)
 * gives the desktop back. */
typedef int (*RT_FolderOpener)(const char *folder, void *data);
void RT_TestSetFolderOpener(RT_FolderOpener opener, void *data);
/* Number of requests this copy has served to bring its window to the
 * front (sent by a second copy's CheckForDuplicateAppInstance). */
unsigned RT_TestRaiseRequests(void);

/* Fault seam. Every file call of the run time, and every serial call that
 * opens a port or moves its bytes, passes here, so
 * a test can make a chosen call fail as a real port or disk would: the
 * device hangs up during the call, a write lands only its first `bytes`
 * bytes and then fails for want of space, the disk is full (a call that
 * stores nothing, as a read or a look-up, fails with EIO), the file may
 * not be opened or
 * changed, or the file was removed (by someone else) just before the call.
 * RT_CreateNewFile and RT_OpenToAppend count as opens. Calls are counted per kind from the
 * last clear. */
enum {
    RT_CALL_COM_OPEN = 0,    /* OpenComConfig */
    RT_CALL_COM_WRITE = 1,   /* ComWrt */
    RT_CALL_COM_FLUSH = 2,   /* FlushOutQ */
    RT_CALL_COM_CLEAR = 3,   /* FlushInQ */
    RT_CALL_COM_READ = 4,    /* ComRd */
    RT_CALL_COM_WAITING = 5, /* GetInQLen */
    RT_CALL_FILE_OPEN = 6,   /* CVI_OpenFile */
    RT_CALL_FILE_WRITE = 7,  /* CVI_WriteFile, RT_SyncFile */
    RT_CALL_FILE_READ = 8,   /* CVI_ReadFile */
    RT_CALL_FILE_REPLACE = 9, /* RT_ReplaceFile */
    RT_CALL_FILE_CLOSE = 10,    /* CVI_CloseFile */
    RT_CALL_FILE_LENGTH = 11,   /* RT_SetFileLength */
    RT_CALL_FILE_IDENTITY = 12, /* RT_GetFileIdentity, RT_GetHandleIdentity */
    RT_CALL_FILE_REMOVE = 13,   /* RT_RemoveFile */
    RT_CALL_FILE_EXISTS = 14,   /* FileExists */
    RT_CALL_DIR = 15,           /* GetDir */
    RT_CALL_FILE_LINKS = 16,    /* RT_ResolveLinks */
    RT_CALL_FILE_MODE = 17,     /* RT_CopyFileMode */
    RT_CALL_KINDS = 18,
};
enum {
    RT_FAULT_NONE = 0,
    RT_FAULT_HANGUP = 1,        /* serial calls: the device goes away during the call */
    RT_FAULT_SHORT_WRITE = 2,   /* writes: `bytes` bytes land, then the call fails (ENOSPC) */
    RT_FAULT_NO_SPACE = 3,      /* file calls: ENOSPC, nothing written */
    RT_FAULT_NO_PERMISSION = 4, /* file calls: EACCES */
    RT_FAULT_VANISHED = 5,      /* file calls: the file's path is removed before the call */
    RT_FAULT_READ_ONLY = 6,     /* file opens: files are write-protected: an open to write
                                 * fails (EACCES), an open to read goes ahead */
    RT_FAULT_KILLED = 7,        /* any call: the program is killed at it. From this call
                                 * on nothing the process does reaches a device or a disk
                                 * (every serial and file call of every kind fails, a
                                 * serial one as a hang-up does, a file one with EIO), so
                                 * what the sensor and the files hold is what a kill
                                 * there would leave */
};
/* From the nth call of kind `call` after this one on (n from 1: the very
 * next call), `times` calls fail with `fault` (times 0: every call from then
 * on). `bytes` is what a short write lets through. One fault is armed per
 * kind; arming again replaces it. 0, or RT_ERR_BAD_ARGUMENT. */
int RT_TestArmFault(int call, int nth, int fault, long bytes, int times);
/* Disarms every fault and sets every count to 0 (RT_TestReset does too). */
void RT_TestClearFaults(void);
/* Calls of kind `call` since the last clear, failed ones included. */
unsigned RT_TestCallCount(int call);

/* Notes on the seam's view of the run time:
 * - QuitUserInterface called while no RunUserInterface loop runs (a test
 *   committing the quit button directly) makes the next RunUserInterface
 *   return at once with that code.
 * - A responder's file-select answer goes through the dialog's own rules:
 *   a bare name lies in the start directory, restrictExtension adds the
 *   default extension, and the result is worked out again from the file
 *   system (1 existing, 2 new; a new name without allowNewFile, or a
 *   directory, gives 0). */
