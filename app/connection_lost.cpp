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
#include "app/reconnect.h"
#include "app/tab_switching.h"
#include "devlink/device_session.h"
#include "maintab/connection_panel.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "readings/result_file.h"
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
    RunState_ReturnToMainPage();
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    Sondrix_ResultFileViewTabChanged(); /* a shown file is left with its page */
    Sondrix_ShowResultArea(1);
    Sondrix_DoneWithTheTask(); /* not connected: the main page only, menus usable */
}

void Sondrix_MainTabConnectionLost(void)
{
    if (Sondrix_ReconnectIsWanted() == 1) {
        Sondrix_ReconnectStartLooking();
        return;
    }
    Sondrix_MainTabConnectionLostForGood();
}

void Sondrix_MainTabConnectionLostForGood(void)
{
    /* The data pages are dimmed from now on: a log the loss ended is said
     * on the main page too. */
    const bool wasLogging = Sondrix_DatalogIsActive();
    StopDataPagesWorkBecauseLinkLost();
    Sondrix_MainTabShowNotConnected(
        wasLogging ? "The connection to the SONDRIX was lost. "
                     "Datalogging stopped: the link to the sensor was lost."
                   : "The connection to the SONDRIX was lost.");
    ReturnToTheMainPage();
}

void Sondrix_Disconnect(void)
{
    if (!gDeviceConnected || Sondrix_IsDeviceBusy())
        return;
    if (Sondrix_DatalogIsActive()) {
        MessagePopup("Datalogging Is Running",
                     "Datalogging is running: stop logging before disconnecting.");
        return;
    }
    if (Sondrix_IsDataPage(gShownPage))
        Sondrix_LeaveDataPages();
    Sondrix_Comm_Shutdown(); /* out of app mode, the port closed */
    Sondrix_Comm_Init();     /* not connected, the link reset for the next search */
    Sondrix_MainTabShowNotConnected("Disconnected from the SONDRIX.");
    RunState_Disconnected("Disconnected from the SONDRIX.");
    ReturnToTheMainPage();
}

void MenuBarFileDisconnectCallBack(int menuBar, int menuItem, void *callbackData, int panel)
{
    (void)menuBar, (void)menuItem, (void)callbackData, (void)panel;
    Sondrix_Disconnect();
}
