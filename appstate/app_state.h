/*
 * app_state.h - the application-wide state shared by the main window's
 * pages and commands, the task guard that dims what must not be used
 * while one kind of work runs, and the two status LEDs.
 *
 * Everything here lives for the whole run and is touched only on the
 * user-interface thread; callbacks nest inside device waits, and these
 * flags are what keeps nested work apart.
 *
 * Results, throughout the application: an operation returns 1 for success
 * and -1 for failure or refusal; a predicate (a name that asks, such as
 * Sondrix_Comm_IsDeviceConnected) returns 1 or 0, or true or false. The
 * exceptions say so where they are declared: the wait before a sensor is
 * identified also returns 2 for a reply that does not match; the dialogs'
 * Main functions return 0 when shown and -1 when their panel cannot be
 * loaded; control callbacks always return 0.
 */
#pragma once

#include <stdbool.h>

#include "appstate/run_state.h"

/* Tab pages of MAIN_PANEL_TAB. */
enum {
    MAIN_TAB_PAGE_INDEX = 0,
    CALIBRATION_TAB_PAGE_INDEX = 1,
    REALTIME_TAB_PAGE_INDEX = 2,
    GRAPH_TAB_PAGE_INDEX = 3,
    TAB_PAGE_COUNT = 4,
};

/* Kinds of work passed to the task guard. */
enum {
    TASK_MAIN_TAB = 0,
    TASK_CALIBRATION_TAB = 1,
    TASK_REALTIME_TAB = 2,
    TASK_GRAPH_TAB = 3,
    TASK_MODAL_DIALOG = 4,
    TASK_CALIBRATION = 7,
};

/* States of the two status LEDs, PANEL_COMM_LED (gCommLedState) and
 * PANEL_STREAMING_LED (gStreamLedState). Both machines share the states 1
 * to 4 and one update rule for them, so they are one type; each LED has
 * its own names, and its own end states from 5 on. */
typedef enum {
    LED_INIT = 1,        /* colours set, shows red; next: idle */
    LED_IDLE = 2,        /* nothing to do */
    LED_START_BLINK = 3, /* blink colours set; next: blinking */
    LED_BLINKING = 4,    /* one phase further per update */

    COMM_LED_INIT = LED_INIT,
    COMM_LED_IDLE = LED_IDLE,
    COMM_LED_START_BLINK = LED_START_BLINK,
    COMM_LED_BLINKING = LED_BLINKING,
    COMM_LED_CONNECTED = 5, /* steady green */
    COMM_LED_FAILED = 6,    /* red */
    COMM_LED_LOOKING = 7,   /* looking for a lost sensor: one phase further per update, the
                             * caller updates it slowly */

    STREAM_LED_INIT = LED_INIT,
    STREAM_LED_IDLE = LED_IDLE,
    STREAM_LED_START_BLINK = LED_START_BLINK,
    STREAM_LED_BLINKING = LED_BLINKING,
    STREAM_LED_STOPPED = 5, /* red */
} LedState;

enum {
    COLOR_GREEN = 0x00FF00,
    COLOR_RED = 0xFF0000,
    COLOR_WHITE = 0xFFFFFF,
    COLOR_DARK_BLUE = 0x000080,
    COLOR_DARK_GREEN = 0x008000,
    COLOR_DARK_RED = 0x800000,
    COLOR_AMBER = 0x9A5B00, /* a warning that may pass by itself */
};

enum { DEVICE_MODE_POLLING = '1', DEVICE_MODE_STREAMING = '2' };

#define DEVICE_UNIT_SIZE 64
#define FIRMWARE_VERSION_SIZE 10
#define SERIAL_NUMBER_SIZE 64

/* Panel handles of the main window, its four tab pages and its menu bar.
 * Written once, by the start-up (app/sondrix_main). */
extern int gMainPanel;
extern int gMenuBar;
extern int gMainTabPanel;
extern int gCalibrationTabPanel;
extern int gRealTimeTabPanel;
extern int gGraphTabPanel;

/* The variables of the run (gCurrentTask, gShownPage, gLockedTab,
 * gDeviceConnected, gRealTimeCollecting, gDataLogging, gDataViewsShowFile,
 * gCommLedState, gStreamLedState) are written only by the run state
 * (appstate/run_state), through its transitions, and given their start-up
 * values here; the LED update functions (appstate/status_leds) hand the
 * step they made of a machine to the run state. Everyone else reads
 * them. */

/* The kind of work last given to the task guard (a TASK_* value; showing
 * a tab page is the work of that page's TASK_*_TAB kind). */
extern int gCurrentTask;
/* The tab page the operator has in front of him (a *_TAB_PAGE_INDEX),
 * whatever dialog ran since: the page whose enter steps ran last, or the
 * page a result file was opened on. */
extern int gShownPage;
/* The page every tab change is turned back to, or NO_LOCKED_TAB: held
 * while connecting, during the baud-rate change, after a streaming sensor
 * was found and while a log runs. */
extern int gLockedTab;
/* The window shows a connected sensor: the link is RUN_LINK_CONNECTED.
 * The device link's own gCommDeviceConnected rules whether a sensor is
 * there; this one follows it into the window, and lags behind it on
 * purpose when the link goes down: it stays true until the tick has shown
 * the loss, once, between commands. */
extern bool gDeviceConnected;
/* Open device-work brackets (Sondrix_BeginDeviceWork), counting as one
 * the hold from start-up or a lost connection until a connection
 * succeeds. While it is above 0 the tick and the streamed-result loop
 * leave the received readings alone. Written only by the bracket and hold
 * functions below. */
extern int gDeviceBusy;
/* The tick is showing streamed readings; it does not start a second pass.
 * Written only by that pass (maintab/reading_modes) and start-up. */
extern bool gResultProcessing;
/* The sensor's reading mode as last set: DEVICE_MODE_POLLING or
 * DEVICE_MODE_STREAMING (0 before a connection). Written by the reading
 * modes (a mode chosen or reported) and the connection panel (none once
 * nothing is connected). */
extern int gDeviceMode;
/* The tick drains received lines into the reading records: the data
 * pages collect (RUN_TASK_DATA_PAGES or RUN_TASK_LOGGING) from a
 * connected sensor and nothing pauses the collection. */
extern bool gRealTimeCollecting;
/* The data pages hold the operator for a data log (RUN_TASK_LOGGING):
 * from Start logging (its dialogs then run) until they are cancelled or
 * the log ends. The window's rules (the tab kept, the view switch moving
 * the lock) follow this; whether rows are being written is the data log's
 * own Sondrix_DatalogIsActive(), true only between a started and an ended
 * log. */
extern bool gDataLogging;
/* The table and the chart show a saved result file. Live records are
 * still collected (and logged) meanwhile when a log runs, but the views
 * leave them out, so a file's rows and points never mix with live ones. */
extern bool gDataViewsShowFile;
/* The data pages show the graph instead of the table. Written by the view
 * switch (app/tab_switching) and start-up. */
extern bool gGraphViewShown;
/* States of the two LED machines (COMM_LED_*, STREAM_LED_*), set by the
 * run state when what they show changes (the link; the sensor streaming
 * to the Sensor page, readings overdue there, polling chosen); the update
 * functions below advance both. */
extern LedState gCommLedState;
extern LedState gStreamLedState;
/* Readings taken from the sensor since start-up (streamed ones shown on
 * the main page, and every reading of the data pages' collection);
 * counted by those two, read by the overdue-reading watch. */
extern unsigned long gReadingsTaken;
/* The connected sensor's unit text, firmware version and serial number.
 * Written by the connection panel (and the unit and firmware by start-up);
 * read by the pages, the About box and the data log's header. */
extern char gDeviceUnitStr[DEVICE_UNIT_SIZE];
extern char gFirmwareVersion[FIRMWARE_VERSION_SIZE];
extern char gSerialNumber[SERIAL_NUMBER_SIZE];
/* This program's version, as the About box shows it. */
extern const char gSoftwareVersion[];

/* Device work: every command that exchanges with the sensor runs between
 * Sondrix_BeginDeviceWork and Sondrix_EndDeviceWork. Brackets nest (a
 * callback run inside a command's wait opens its own), and the device is
 * busy until the outermost one ends. A bracket dims the main panel's
 * controls it names (DEVICE_WORK_DIMS_*) for its length; each comes back
 * when the last open bracket naming it ends, Get Data and Clear only while
 * a sensor is connected (a connection lost meanwhile keeps them dimmed). */
enum {
    DEVICE_WORK_DIMS_NOTHING = 0,
    DEVICE_WORK_DIMS_GET_DATA = 1 << 0,   /* PANEL_GET_DATA_BUTTON */
    DEVICE_WORK_DIMS_CLEAR = 1 << 1,      /* PANEL_CLEAR_BUTTON */
    DEVICE_WORK_DIMS_QUIT = 1 << 2,       /* PANEL_QUIT_BUTTON */
    DEVICE_WORK_DIMS_CLOSE_ITEM = 1 << 3, /* MAIN_PANEL's title-bar close item */
    DEVICE_WORK_DIMS_RESULT_BUTTONS = DEVICE_WORK_DIMS_GET_DATA | DEVICE_WORK_DIMS_CLEAR,
    DEVICE_WORK_DIMS_WINDOW = DEVICE_WORK_DIMS_RESULT_BUTTONS | DEVICE_WORK_DIMS_QUIT |
                              DEVICE_WORK_DIMS_CLOSE_ITEM,
};
void Sondrix_BeginDeviceWork(int dims);
void Sondrix_EndDeviceWork(void);
/* At start-up: no bracket open, the hold on. */
void Sondrix_InitDeviceWork(void);
/* The hold: busy from start-up, and again from a lost connection, until a
 * connection succeeds. Both calls are idempotent. */
void Sondrix_HoldDeviceWorkUntilConnected(void);
void Sondrix_ReleaseDeviceWorkHold(void);
/* 1 while a bracket is open or the hold is on. */
int Sondrix_IsDeviceBusy(void);
/* True while an open bracket dims PANEL_QUIT_BUTTON. */
bool Sondrix_DeviceWorkHoldsQuit(void);
/* Device work that keeps the device across a dialog (a calibration's
 * prompts and question) waits on the operator between these two: no
 * exchange is under way, so a link lost meanwhile may be shown at once.
 * They do not nest. */
void Sondrix_BeginOperatorWait(void);
void Sondrix_EndOperatorWait(void);
/* True while the work that holds the device waits on the operator and no
 * other work has begun since. */
bool Sondrix_DeviceWorkAwaitsOperator(void);
/* The link went down since RunState_LinkLosses() said `losses`, or is down
 * now: an answer the operator gave about the sensor then connected must not
 * reach a sensor found again meanwhile, which may be another one. */
bool Sondrix_LinkLostSince(unsigned losses);

/* Task guard. */
void Sondrix_BusyWithSomeTask(int kind);
/* The TASK_*_TAB kind of showing a tab page; -1 for no such page. */
int Sondrix_TaskKindOfPage(int page);
void Sondrix_DoneWithTheTask(void);

/* Title-bar close item of MAIN_PANEL; showing it applies the icon again. */
void SondrixDisablePanelAttribute(void);
void SondrixEnablePanelAttribute(void);

/* Applies the icon file of the working directory to a panel's window. */
void Sondrix_LoadPanelIcon(int panel);

/* The PC clock's time of day now, "hh:mm:ss" (bounded), as the operator's
 * clock shows it. */
void Sondrix_ClockTextNow(char *text, int size);
/* The latest reading on the main window: its value and unit, and below
 * them when it came ("at 14:02:31"), which the display's accessible
 * description says too; Clear empties all three. */
void Sondrix_ShowLatestReading(const char *value, const char *unit);
void Sondrix_ClearLatestReading(void);

/* LED updates: act on gStreamLedState / gCommLedState. Each also gives its
 * LED's state in words to screen readers: the link LED "not connected",
 * "searching", "connected", "failed" or "looking for the lost sensor"; the streaming LED "idle",
 * "streaming" or "stopped". */
void Sondrix_StreamingData_LED_State(void);
void Sondrix_MainTabSetComm_LED_State(void);
/* The step an update made of an LED's machine (INIT to IDLE, START_BLINK
 * to BLINKING), which the run state, the variables' one writer, takes. */
void RunState_CommLedStepped(LedState next);
void RunState_StreamLedStepped(LedState next);

/* Bounded copy of a text into a fixed buffer: at most size - 1 bytes and
 * always NUL-terminated; a null source gives an empty text. */
void Sondrix_CopyText(char *dst, int size, const char *src);
