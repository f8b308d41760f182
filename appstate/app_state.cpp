/*
 * app_state.cpp - application-wide state, the task guard and the two
 * status LEDs of the main window.
 *
 * The task guard dims every tab page but the one a kind of work may use,
 * and the menus that would start conflicting work. The LEDs are small
 * state machines advanced by their update functions; the blinking states
 * move one phase per call, which the timer tick makes once per tick.
 */
#include "appstate/app_state.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

int gMainPanel = 0;
int gMenuBar = 0;
int gMainTabPanel = 0;
int gCalibrationTabPanel = 0;
int gRealTimeTabPanel = 0;
int gGraphTabPanel = 0;

int gCurrentTask = TASK_MAIN_TAB;
int gShownPage = MAIN_TAB_PAGE_INDEX;
int gLockedTab = NO_LOCKED_TAB;
bool gDeviceConnected = false;
int gDeviceBusy = 1;
bool gResultProcessing = false;
int gDeviceMode = 0;
bool gRealTimeCollecting = false;
bool gDataLogging = false;
bool gDataViewsShowFile = false;
unsigned long gReadingsTaken = 0;
bool gGraphViewShown = false;
LedState gCommLedState = COMM_LED_INIT;
LedState gStreamLedState = STREAM_LED_INIT;
char gDeviceUnitStr[DEVICE_UNIT_SIZE] = IDENTITY_NOT_AVAILABLE;
char gFirmwareVersion[FIRMWARE_VERSION_SIZE] = IDENTITY_NOT_AVAILABLE;
char gSerialNumber[SERIAL_NUMBER_SIZE] = "";
const char gSoftwareVersion[] = SONDRIX_VERSION;

/* The start-up or lost-connection hold is on; it is one of gDeviceBusy's
 * counts. */
static bool gDeviceWorkHeld = true;

/* Whether each LED was last lit. */
static bool gCommLedLit = false;
static bool gStreamLedLit = false;


/* The kinds 0 to 3 are the work of showing a page. */
int Sondrix_TaskKindOfPage(int page)
{
    switch (page) {
    case MAIN_TAB_PAGE_INDEX: return TASK_MAIN_TAB;
    case CALIBRATION_TAB_PAGE_INDEX: return TASK_CALIBRATION_TAB;
    case REALTIME_TAB_PAGE_INDEX: return TASK_REALTIME_TAB;
    case GRAPH_TAB_PAGE_INDEX: return TASK_GRAPH_TAB;
    default: return -1;
    }
}

void Sondrix_BusyWithSomeTask(int kind)
{
    if (kind != gCurrentTask && RunState_GuardBegins(kind))
        ProcessDrawEvents();
}

void Sondrix_DoneWithTheTask(void)
{
    RunState_GuardDone();
    ProcessDrawEvents();
}

/* The dims of each open bracket, innermost last. Brackets nest only as
 * deep as callbacks run inside one another's waits, and each callback
 * dims its own control, so a handful is the most ever seen. */
enum { DEVICE_WORK_MAX_DEPTH = 16 };
static int gDeviceWorkDims[DEVICE_WORK_MAX_DEPTH];
static int gDeviceWorkDepth = 0;

/* How many open brackets dim each DEVICE_WORK_DIMS_* control. */
typedef struct {
    int dim;
    int openBrackets;
} DeviceWorkDimCount;
static DeviceWorkDimCount gDeviceWorkDimCounts[] = {
    {DEVICE_WORK_DIMS_GET_DATA, 0},
    {DEVICE_WORK_DIMS_CLEAR, 0},
    {DEVICE_WORK_DIMS_QUIT, 0},
    {DEVICE_WORK_DIMS_CLOSE_ITEM, 0},
};

static bool ResultButtonsMayBeUsed(void)
{
    return Sondrix_Comm_IsDeviceConnected() == 1;
}

static void SetDimmed(int dim, bool dimmed)
{
    switch (dim) {
    case DEVICE_WORK_DIMS_GET_DATA:
        if (dimmed || ResultButtonsMayBeUsed())
            SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, dimmed ? 0 : 1);
        break;
    case DEVICE_WORK_DIMS_CLEAR:
        if (dimmed || ResultButtonsMayBeUsed())
            SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, dimmed ? 0 : 1);
        break;
    case DEVICE_WORK_DIMS_QUIT:
        RunState_Refresh(); /* Quit is also held by a log and some dialogs */
        break;
    case DEVICE_WORK_DIMS_CLOSE_ITEM:
        if (dimmed)
            SondrixDisablePanelAttribute();
        else
            SondrixEnablePanelAttribute();
        break;
    default:
        break;
    }
}

void Sondrix_BeginDeviceWork(int dims)
{
    if (gDeviceWorkDepth == DEVICE_WORK_MAX_DEPTH)
        dims = DEVICE_WORK_DIMS_NOTHING; /* counted, but dims what it cannot record */
    else
        gDeviceWorkDims[gDeviceWorkDepth] = dims;
    gDeviceWorkDepth++;
    gDeviceBusy++;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if ((dims & count.dim) != 0 && count.openBrackets++ == 0)
            SetDimmed(count.dim, true);
}

void Sondrix_EndDeviceWork(void)
{
    if (gDeviceWorkDepth == 0)
        return;
    gDeviceWorkDepth--;
    gDeviceBusy--;
    int dims = gDeviceWorkDepth < DEVICE_WORK_MAX_DEPTH ? gDeviceWorkDims[gDeviceWorkDepth]
                                                        : DEVICE_WORK_DIMS_NOTHING;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if ((dims & count.dim) != 0 && --count.openBrackets == 0)
            SetDimmed(count.dim, false);
}

void Sondrix_InitDeviceWork(void)
{
    gDeviceWorkDepth = 0;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        count.openBrackets = 0;
    gDeviceWorkHeld = true;
    gDeviceBusy = 1;
}

void Sondrix_HoldDeviceWorkUntilConnected(void)
{
    if (gDeviceWorkHeld)
        return;
    gDeviceWorkHeld = true;
    gDeviceBusy++;
}

void Sondrix_ReleaseDeviceWorkHold(void)
{
    if (!gDeviceWorkHeld)
        return;
    gDeviceWorkHeld = false;
    gDeviceBusy--;
}

int Sondrix_IsDeviceBusy(void)
{
    return gDeviceBusy > 0 ? 1 : 0;
}

bool Sondrix_DeviceWorkHoldsQuit(void)
{
    for (const DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if (count.dim == DEVICE_WORK_DIMS_QUIT)
            return count.openBrackets > 0;
    return false;
}

#define PATH_BUFFER_SIZE 260
static const char kIconFileName[] = "Sondrix_Icon.ico";

void Sondrix_LoadPanelIcon(int panel)
{
    char dir[PATH_BUFFER_SIZE];
    char path[PATH_BUFFER_SIZE];
    if (GetDir(dir, sizeof dir) < 0)
        return;
    int n = snprintf(path, sizeof path, "%s%c%s", dir, RT_PathSeparator(), kIconFileName);
    if (n < 0 || n >= (int)sizeof path)
        return; /* a path that does not fit keeps the default icon */
    RT_SetPanelIconFromFile(panel, path);
}

void SondrixDisablePanelAttribute(void)
{
    SetPanelAttribute(gMainPanel, ATTR_CLOSE_ITEM_VISIBLE, 0);
}

void SondrixEnablePanelAttribute(void)
{
    SetPanelAttribute(gMainPanel, ATTR_CLOSE_ITEM_VISIBLE, 1);
    Sondrix_LoadPanelIcon(gMainPanel);
}

/* The states 1 to 4 follow one table for both LEDs. */
static void LedShow(int control, bool lit, bool *phase)
{
    SetCtrlVal(gMainPanel, control, lit ? 1 : 0);
    *phase = lit;
}

static void SetBlinkColours(int control)
{
    SetCtrlAttribute(gMainPanel, control, ATTR_ON_COLOR, COLOR_GREEN);
    SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_WHITE);
}

/* One phase further in the blink colours. */
static void LedBlinkPhase(int control, bool *phase)
{
    SetBlinkColours(control);
    LedShow(control, !*phase, phase);
}

static void LedUpdate(int control, LedState *state, bool *phase)
{
    switch (*state) {
    case LED_INIT:
        SetCtrlAttribute(gMainPanel, control, ATTR_ON_COLOR, COLOR_GREEN);
        SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_RED);
        LedShow(control, false, phase);
        *state = LED_IDLE;
        break;
    case LED_START_BLINK:
        SetBlinkColours(control);
        LedShow(control, false, phase);
        *state = LED_BLINKING;
        break;
    case LED_BLINKING:
        LedShow(control, !*phase, phase);
        break;
    default:
        break;
    }
}

static void LedShowFailed(int control, bool *phase)
{
    SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_RED);
    LedShow(control, false, phase);
}

/* What a screen reader says of an LED; null for a state the LED does not
 * have (its description then stays as it was). */
static const char *CommLedWords(LedState state)
{
    switch (state) {
    case COMM_LED_INIT:
    case COMM_LED_IDLE:
        return "not connected";
    case COMM_LED_START_BLINK:
    case COMM_LED_BLINKING:
        return "searching";
    case COMM_LED_CONNECTED:
        return "connected";
    case COMM_LED_FAILED:
        return "failed";
    case COMM_LED_LOOKING:
        return "looking for the lost sensor";
    default:
        return nullptr;
    }
}

static const char *StreamLedWords(LedState state)
{
    switch (state) {
    case STREAM_LED_INIT:
    case STREAM_LED_IDLE:
        return "idle";
    case STREAM_LED_START_BLINK:
    case STREAM_LED_BLINKING:
        return "streaming";
    case STREAM_LED_STOPPED:
        return "stopped";
    default:
        return nullptr;
    }
}

static void LedDescribe(int control, const char *words)
{
    if (words != nullptr)
        SetCtrlAttributeText(gMainPanel, control, ATTR_DESCRIPTION, words);
}

void Sondrix_StreamingData_LED_State(void)
{
    if (gStreamLedState == STREAM_LED_STOPPED)
        LedShowFailed(PANEL_STREAMING_LED, &gStreamLedLit);
    else
        LedUpdate(PANEL_STREAMING_LED, &gStreamLedState, &gStreamLedLit);
    LedDescribe(PANEL_STREAMING_LED, StreamLedWords(gStreamLedState));
}

void Sondrix_MainTabSetComm_LED_State(void)
{
    if (gCommLedState == COMM_LED_CONNECTED)
        LedShow(PANEL_COMM_LED, true, &gCommLedLit);
    else if (gCommLedState == COMM_LED_FAILED)
        LedShowFailed(PANEL_COMM_LED, &gCommLedLit);
    else if (gCommLedState == COMM_LED_LOOKING)
        LedBlinkPhase(PANEL_COMM_LED, &gCommLedLit);
    else
        LedUpdate(PANEL_COMM_LED, &gCommLedState, &gCommLedLit);
    LedDescribe(PANEL_COMM_LED, CommLedWords(gCommLedState));
}

void Sondrix_CopyText(char *dst, int size, const char *src)
{
    if (dst == nullptr || size <= 0)
        return;
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t n = strnlen(src, (size_t)size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}
