/*
 * tab_switching.cpp - tab page changes and the data-page views.
 *
 * Pages stay closed while no sensor is connected, and a tab lock turns
 * every change back to the locked page. Entering the data pages (table or
 * graph) switches the sensor to polling and starts the real-time
 * collection; leaving them stops it, unless datalogging runs. Pages 2 and
 * 3 are two views of one collection; only one is visible at a time.
 */
#include "app/tab_switching.h"

#include "app/reconnect.h"

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/reading_modes.h"
#include "readings/realtime_records.h"
#include "readings/result_file.h"
#include "runtime/runtime.h"

static const int kResultAreaControls[] = {
    PANEL_GET_DATA_BUTTON, PANEL_CLEAR_BUTTON,  PANEL_RESULT,           PANEL_UNITS,
    PANEL_RESULT_TIME,     PANEL_STREAMING_LED, PANEL_RESULT_AREA_ITEM,
};

static void ShowResultArea(int visible)
{
    for (int control : kResultAreaControls)
        SetCtrlAttribute(gMainPanel, control, ATTR_VISIBLE, visible);
}

static void MakeCurrent(int page)
{
    RunState_ShowPage(page);
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, page);
}

static void LeaveDataPagesFor(int page)
{
    if (gDataLogging) {
        /* Datalogging keeps the operator on the data pages: the tab goes
         * back to the page that stays current, so what shows is what runs. */
        SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, gShownPage);
        return;
    }
    RunState_LeaveDataPages(page);
    /* A sensor still streaming would send readings the page left behind
     * does not show: polling is asked for once more, and the main page
     * says when the sensor did not confirm it either. */
    if (Sondrix_RealTimeDataTabIsInactiveHandler() != 1)
        Sondrix_MainTabChoosePolling();
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, page);
    ShowResultArea(1);
    Sondrix_RealTimeDataTabFreeMemDataResultRec();
}

void Sondrix_LeaveDataPages(void)
{
    if (Sondrix_IsDataPage(gShownPage))
        LeaveDataPagesFor(MAIN_TAB_PAGE_INDEX);
}

static void EnterDataPage(int page)
{
    /* The window behind the data pages is as choosing Polling leaves it,
     * so that leaving them finds it so. */
    Sondrix_MainTabChoosePolling();
    ShowResultArea(0);
    Sondrix_RealTimeDataTabIsActiveHandler();
    RunState_EnterDataPages(page);
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, page);
}

int ApplicationTabClickedCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_ACTIVE_TAB_CHANGE)
        return 0;

    Sondrix_ResultFileViewTabChanged();
    if (Sondrix_ReconnectIsLooking()) {
        int page = 0;
        GetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, &page);
        Sondrix_ReconnectTabChanged(page);
        return 0;
    }
    if (Sondrix_Comm_IsDeviceConnected() != 1) {
        SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
        return 0;
    }
    if (gLockedTab != NO_LOCKED_TAB) {
        SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, gLockedTab);
        return 0;
    }

    int page = 0;
    GetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, &page);
    if (page == gShownPage || page > GRAPH_TAB_PAGE_INDEX)
        return 0;

    if (!Sondrix_IsDataPage(page)) {
        if (Sondrix_IsDataPage(gShownPage))
            LeaveDataPagesFor(page);
        else
            MakeCurrent(page);
    } else if (Sondrix_IsDataPage(gShownPage) && RunState_Task() != RUN_TASK_FILE_VIEW) {
        MakeCurrent(page); /* the other view of the same collection */
    } else {
        EnterDataPage(page);
    }
    return 0;
}

static void SetBothSelectionBoxes(int ticked)
{
    SetCtrlVal(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX, ticked);
    SetCtrlVal(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX, ticked);
}

int DisplaySelectionCheckboxCallBack(int panel, int control, int event, void *callbackData,
                                     int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    Sondrix_BusyWithSomeTask(TASK_REALTIME_TAB);
    gGraphViewShown = !gGraphViewShown;
    SetBothSelectionBoxes(gGraphViewShown ? 1 : 0);
    int shownPage = gGraphViewShown ? GRAPH_TAB_PAGE_INDEX : REALTIME_TAB_PAGE_INDEX;
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX, ATTR_VISIBLE,
                        gGraphViewShown ? 0 : 1);
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, GRAPH_TAB_PAGE_INDEX, ATTR_VISIBLE,
                        gGraphViewShown ? 1 : 0);
    if (!gDataLogging)
        Sondrix_DoneWithTheTask();
    /* Setting the tab from here calls no tab callback: the page in sight
     * is made the shown page here (a log's hold moves with it), or a lost
     * link would keep the other view's hidden page usable and dim this
     * one. */
    RunState_DataViewSwitched(shownPage);
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, shownPage);
    return 0;
}

void Sondrix_ShowResultArea(int visible)
{
    ShowResultArea(visible);
}
