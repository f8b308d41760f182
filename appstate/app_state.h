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

/* Tab pages of MAIN_PANEL_TAB. */
enum {
    MAIN_TAB_PAGE_INDEX = 0,
    CALIBRATION_TAB_PAGE_INDEX = 1,
    REALTIME_TAB_PAGE_INDEX = 2,
    GRAPH_TAB_PAGE_INDEX = 3,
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
};

enum { DEVICE_MODE_POLLING = '1', DEVICE_MODE_STREAMING = '2' };

#define DEVICE_UNIT_SIZE 64
#define FIRMWARE_VERSION_SIZE 10
#define SERIAL_NUMBER_SIZE 64

/* Panel handles of the main window, its four tab pages and its menu bar. */
extern int gMainPanel;
extern int gMenuBar;
extern int gMainTabPanel;
extern int gCalibrationTabPanel;
extern int gRealTimeTabPanel;
extern int gGraphTabPanel;

/* The tab page now in use (a TASK_*_TAB value), as the tab switching and
 * the task guard record it. */
extern int gCurrentTask;
/* The page the operator is held on while datalogging runs, or -1. */
extern int gLockedTab;
/* A sensor is connected: the data and calibration pages may be entered. */
extern bool gDeviceConnected;
/* 1 while a callback exchanges with the sensor; the tick then leaves
 * streamed readings alone. 1 at start-up until the window is ready. */
extern int gDeviceBusy;
/* The tick is showing streamed readings; it does not start a second pass. */
extern bool gResultProcessing;
/* The sensor's reading mode as last set: DEVICE_MODE_POLLING or
 * DEVICE_MODE_STREAMING (0 before a connection). */
extern int gDeviceMode;
/* The tick drains received lines into the reading records. */
extern bool gRealTimeCollecting;
/* Rows are being logged to a data log. */
extern bool gDataLogging;
/* The data pages show the graph instead of the table. */
extern bool gGraphViewShown;
/* States of the two LED machines (COMM_LED_*, STREAM_LED_*). */
extern LedState gCommLedState;
extern LedState gStreamLedState;
/* The connected sensor's unit text, firmware version and serial number. */
extern char gDeviceUnitStr[DEVICE_UNIT_SIZE];
extern char gFirmwareVersion[FIRMWARE_VERSION_SIZE];
extern char gSerialNumber[SERIAL_NUMBER_SIZE];
/* This program's version, as the About box shows it. */
extern const char gSoftwareVersion[];

/* Task guard. */
void Sondrix_BusyWithSomeTask(int kind);
void Sondrix_DoneWithTheTask(void);

/* Title-bar close item of MAIN_PANEL; showing it applies the icon again. */
void SondrixDisablePanelAttribute(void);
void SondrixEnablePanelAttribute(void);

/* Applies the icon file of the working directory to a panel's window. */
void Sondrix_LoadPanelIcon(int panel);

/* LED updates: act on gStreamLedState / gCommLedState. Each also gives its
 * LED's state in words to screen readers: the link LED "not connected",
 * "searching", "connected" or "failed"; the streaming LED "idle",
 * "streaming" or "stopped". */
void Sondrix_StreamingData_LED_State(void);
void Sondrix_MainTabSetComm_LED_State(void);

/* Bounded copy of a text into a fixed buffer: at most size - 1 bytes and
 * always NUL-terminated; a null source gives an empty text. */
void Sondrix_CopyText(char *dst, int size, const char *src);
