/*
 * run_state.h - the one owner of the run's state: the link to the sensor,
 * the task the window runs, the dialogs open, and what of them the window
 * shows.
 *
 * The variables of app_state.h that say what runs (gCurrentTask,
 * gShownPage, gLockedTab, gDeviceConnected, gRealTimeCollecting,
 * gDataLogging, gCommLedState, gStreamLedState, gDataViewsShowFile) are
 * what the rest of
 * the program reads; only this module writes them, through the named
 * transitions below. After every transition one function derives what the
 * window shows of the run (run_state.cpp, RunShow): those variables, the
 * Quit button, both LEDs, the tab pages' dimming while no task guard
 * holds them, the Start logging button, the data pages' status lines and
 * the main page's (MAIN_MESSAGE).
 *
 * The link:
 *
 *   NOT_CONNECTED  start-up, and after Quit.
 *   SEARCHING      the connect button's search runs.
 *   CONNECTED      a sensor answers; the data pages may be entered.
 *   LOOKING        the link was lost and the sensor is looked for; the
 *                  run (page, log) waits for it.
 *   LOST           no sensor: a search failed, a lost link was given up,
 *                  a baud-rate change did not find the sensor again.
 *
 *   NOT_CONNECTED, LOST -> SEARCHING -> CONNECTED | LOST
 *   CONNECTED -> LOOKING | LOST | NOT_CONNECTED (Quit, Disconnect)
 *   LOOKING -> CONNECTED (found) | LOST (Stop looking)
 *
 * The task:
 *
 *   IDLE         polling on the Sensor or Calibration page.
 *   STREAMING    the sensor streams to the Sensor page.
 *   DATA_PAGES   the data pages collect a reading a second.
 *   LOGGING      as DATA_PAGES, and a log holds the operator there: from
 *                Start logging (its dialogs included) to the log's end.
 *   FILE_VIEW    a data page shows a result file, nothing is collected.
 *   CALIBRATING  a calibration runs.
 *   RESTORING    the factory or the previous calibration is restored.
 *   BAUD_CHANGE  the baud-rate change runs.
 *
 *   IDLE <-> STREAMING, DATA_PAGES, FILE_VIEW, CALIBRATING, RESTORING,
 *            BAUD_CHANGE
 *   STREAMING -> DATA_PAGES (entering them switches to polling)
 *   DATA_PAGES <-> LOGGING;  LOGGING -> IDLE only with the link given up
 *   FILE_VIEW -> DATA_PAGES (a data page entered by its tab)
 *   BAUD_CHANGE -> STREAMING (a streaming sensor found again)
 *
 * Invariants, checked at every transition in test builds
 * (RunState_BrokenInvariants):
 *   - gDeviceConnected exactly while the link is CONNECTED;
 *   - the data pages collect only while connected, on a data page, in
 *     DATA_PAGES or LOGGING, with no pause;
 *   - a log runs only while the link is CONNECTED or LOOKING, holds the
 *     tab on the data page shown, and dims Quit;
 *   - a file view collects nothing;
 *   - a task other than IDLE needs a sensor (or one looked for).
 */
#pragma once

#include <stdbool.h>

typedef enum {
    RUN_LINK_NOT_CONNECTED,
    RUN_LINK_SEARCHING,
    RUN_LINK_CONNECTED,
    RUN_LINK_LOOKING,
    RUN_LINK_LOST,
} RunLink;

typedef enum {
    RUN_TASK_IDLE,
    RUN_TASK_STREAMING,
    RUN_TASK_DATA_PAGES,
    RUN_TASK_LOGGING,
    RUN_TASK_FILE_VIEW,
    RUN_TASK_CALIBRATING,
    RUN_TASK_RESTORING,
    RUN_TASK_BAUD_CHANGE,
} RunTask;

/* The dialogs the run knows of; they nest (a question inside a dialog). */
typedef enum {
    RUN_DIALOG_NONE,
    RUN_DIALOG_INTERVAL,
    RUN_DIALOG_FILE,
    RUN_DIALOG_BAUD,
    RUN_DIALOG_ABOUT,
    RUN_DIALOG_PROMPT,   /* a calibration's "Setting ..." message box */
    RUN_DIALOG_QUESTION, /* a yes/no popup */
    RUN_DIALOG_MESSAGE,  /* a message popup */
} RunDialog;

/* gLockedTab when no page holds the operator. */
enum { NO_LOCKED_TAB = -1 };

/* Status texts of the window are at most this long. */
enum { STATUS_SIZE = 1400 };

/* Pages 2 and 3, the two views of the data pages' collection. */
bool Sondrix_IsDataPage(int page);

RunLink RunState_Link(void);
RunTask RunState_Task(void);
/* The innermost open dialog, RUN_DIALOG_NONE for none. */
RunDialog RunState_Dialog(void);
/* The run's words for its states, for messages and tests. */
const char *RunState_LinkName(RunLink link);
const char *RunState_TaskName(RunTask task);

/* ---- Transitions ------------------------------------------------- */

/* Start-up: not connected, idle, the Sensor page, nothing open. */
void RunState_Init(void);

/* The link. A transition that enters a link state gives the words the
 * main page's status line says of it (see RunState_SayLink). */
void RunState_SearchBegins(const char *words); /* holds the tab on the Sensor page */
void RunState_SearchFailed(const char *words); /* -> LOST */
/* A sensor answers (a search, a baud-rate change or the looking found
 * it). A run carried across a gap (data pages, log) goes on with its
 * hold; otherwise the hold ends. Its words follow once the sensor has
 * told who it is (RunState_SayLink); till then the line says what it
 * said. */
void RunState_Connected(void);
/* The sensor found streams: it holds the operator on the Sensor page and
 * keeps the data pages dimmed until the task guard is next done. */
void RunState_StreamingSensorFound(void);
void RunState_LinkLooking(const char *words); /* -> LOOKING; the run waits */
void RunState_LinkLost(const char *words);    /* -> LOST */
/* How often the link went down (LOOKING or LOST) since start-up: work that
 * waits on the operator (a question) compares it to know that the sensor
 * it asked about may no longer be the one connected. */
unsigned RunState_LinkLosses(void);
/* The operator let the sensor go (Disconnect): as LOST, but nothing
 * failed: -> NOT_CONNECTED. */
void RunState_Disconnected(const char *words);
void RunState_Quitting(void);         /* -> NOT_CONNECTED */

/* The pages. */
void RunState_ShowPage(int page);             /* a page made current */
void RunState_EnterDataPages(int page);       /* -> DATA_PAGES */
void RunState_LeaveDataPages(int page);       /* -> IDLE, on page */
/* "Show as graph" switched the data view to page: a data page shown
 * becomes it, and a log's hold moves with it. */
void RunState_DataViewSwitched(int page);
/* A lost link given up: the Sensor page, idle, no hold, no file. */
void RunState_ReturnToMainPage(void);

/* The reading modes. */
void RunState_StreamingChosen(void);          /* IDLE -> STREAMING */
void RunState_PollingChosen(void);            /* STREAMING -> IDLE, hold released */
/* The overdue-reading watch says readings are overdue on the Sensor page
 * (the streaming LED goes off, the main page's line says text), or no
 * longer (null). */
void RunState_ReadingsOverdue(const char *text);

/* A restore of the factory or the previous calibration, its question
 * included. */
void RunState_RestoreBegins(void);
void RunState_RestoreEnded(void);

/* The baud-rate change: the main page's line says "Setting new baud rate,
 * please wait..." until the sensor answers again (RunState_Connected),
 * the link is lost or the change ends. */
void RunState_BaudChangeBegins(void);
void RunState_BaudChangeEnded(void);

/* The data log. Start logging pressed: the dialogs run with the
 * collection paused and the operator held on the data page. Then started
 * (1) or not (0). The log ended (Stop, a lost link). */
void RunState_LogStartPressed(void);
void RunState_LogStartEnded(bool started);
void RunState_LogEnded(void);
/* Logging may start: the data pages collect from a sensor that answers. */
bool RunState_LogMayStart(void);

/* The collection's pause for an exchange it must not take replies of. */
void RunState_PauseCollection(void);
void RunState_ResumeCollection(void);

/* File > Open: from its start the views keep live readings out; a file
 * shown takes the data page (page) as its view, usable without a sensor;
 * a file that was not shown in the end leaves the view page empty; the
 * view ends when the operator leaves the data pages. */
void RunState_FileOpening(void);
void RunState_FileShown(int page);
void RunState_FileGone(void);
void RunState_FileViewEnds(void);
/* The data page a file view holds, -1 for none. */
int RunState_FileViewPage(void);

/* The task guard (Sondrix_BusyWithSomeTask / Sondrix_DoneWithTheTask):
 * kind is the TASK_* given to it; false for a kind it does not know. */
bool RunState_GuardBegins(int kind);
void RunState_GuardDone(void);

/* A dialog opens and closes. */
void RunState_DialogOpens(RunDialog dialog);
void RunState_DialogCloses(void);

/* Derives the window's facts again (a device-work bracket that holds
 * Quit opened or ended). */
void RunState_Refresh(void);

/* ---- Texts ------------------------------------------------------- */

/* The main page's status line (MAIN_MESSAGE) says, of what stands:
 * - the overdue text (amber) while readings are overdue on the Sensor
 *   page of a connected sensor, or an exchange's own outcome said since
 *   the link last changed, whichever was said later;
 * - else the baud-rate change's words while it waits for the sensor;
 * - else the words of the link's state: dark blue not connected or
 *   searching, dark green connected, dark red looking or lost.
 * A link that changes takes its words with it: no text of one link state
 * outlives it. */
/* New words for the link's state (what the search tries, which sensor is
 * connected, what the looking found), for the state `link` only: said
 * once the link has moved on, they change nothing. announce: false for a
 * line that changes faster than a screen reader speaks. */
void RunState_SayLink(RunLink link, const char *words, bool announce);
/* The text the line says now; "" while a link entered without words
 * waits for them. */
const char *RunState_MainLine(void);
/* An exchange's own outcome, in colour (RGB), over the link's words until
 * the link changes, new words are said, or it is withdrawn. */
void Sondrix_MainTabDisplayMessage(const char *text, int colour);
/* The outcome said last no longer stands (a later exchange of its kind
 * worked): the line says the link's words again. */
void Sondrix_MainTabWithdrawMessage(void);

/* Both data pages' status lines say what lasts first (the log's line
 * while a log runs, then "Result file: ..." while a file is shown), then
 * the latest message. A lasting line set anew clears the message. */
void Sondrix_DataPagesShowLogLine(const char *text);
void Sondrix_DataPagesShowFileLine(const char *text);
/* The latest message of the data pages ("" for none). */
void Sondrix_DataPagesShowStatus(const char *text);
/* The message shown now, without the lasting lines. */
const char *Sondrix_DataPagesStatus(void);

/* ---- Checks ------------------------------------------------------ */

/* Transitions that left a broken invariant since start-up (test builds;
 * 0 otherwise), and the first of them in words ("" for none). */
int RunState_BrokenInvariants(void);
const char *RunState_FirstBrokenInvariant(void);
/* Checks the invariants now; 1 when they hold. */
int RunState_CheckInvariants(void);
