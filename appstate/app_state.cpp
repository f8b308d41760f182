/*
 * app_state.cpp - the application-wide variables, the task guard and the
 * bounded text copy every page uses.
 *
 * The task guard dims every tab page but the one a kind of work may use,
 * and the menus that would start conflicting work; what it holds is the
 * run state's (run_state.cpp), which derives the window from it.
 */
#include "appstate/app_state.h"

#include <string.h>

#include "devlink/device_search.h"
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
