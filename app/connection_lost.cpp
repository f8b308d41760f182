/*
 * connection_lost.cpp - the window's answer to a sensor that went away.
 *
 * The run time closes a port whose device vanished; the device link takes
 * the link down the first time it is asked (Sondrix_Comm_IsLinkLost) and
 * the tick then calls this, between commands, so that no command's own
 * clean-up re-enables what this dims. A dead link is never shown as alive:
 * the window returns to its state before a connection and Connect runs
 * the ordinary search again.
 */
#include "app/connection_lost.h"

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/tab_switching.h"
#include "maintab/connection_panel.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"

/* Work of the data pages that must end with the link, before the pages are
 * left: a running log writes its pending rows and stops, the collection
 * frees its records; nothing is sent to a port that is gone. */
static void StopDataPagesWorkBecauseLinkLost(void)
{
    Sondrix_DatalogStopBecauseLinkLost();
    Sondrix_RealTimeDataTabLinkLost();
}

static void ReturnToTheMainPage(void)
{
    gRealTimeCollecting = false;
    gLockedTab = -1;
    gShownPage = MAIN_TAB_PAGE_INDEX;
    gCurrentTask = TASK_MAIN_TAB;
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    Sondrix_ShowResultArea(1);
    Sondrix_DoneWithTheTask(); /* not connected: the main page only, menus usable */
}

void Sondrix_MainTabConnectionLost(void)
{
    StopDataPagesWorkBecauseLinkLost();

    gDeviceConnected = false;
    gDeviceMode = 0;   /* no sensor has reported a mode */
    Sondrix_HoldDeviceWorkUntilConnected(); /* as before a connection */
    ReturnToTheMainPage();

    SetCtrlVal(gMainPanel, PANEL_RESULT, "");
    SetCtrlVal(gMainPanel, PANEL_UNITS, "");
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 0);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 0);
    gStreamLedState = STREAM_LED_STOPPED;
    Sondrix_StreamingData_LED_State();

    Sondrix_MainTabInit(); /* identity emptied, mode controls dimmed */
    SetInputMode(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, 1);
    gCommLedState = COMM_LED_FAILED;
    Sondrix_MainTabSetComm_LED_State();
    Sondrix_MainTabDisplayMessage("The connection to the SONDRIX was lost.", COLOR_DARK_RED);
}
