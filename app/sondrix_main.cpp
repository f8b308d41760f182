/*
 * sondrix_main.cpp - start-up, main loop, quitting and shutdown of the
 * SONDRIX host.
 *
 * Start-up refuses a second instance, loads the main window, puts every
 * subsystem into its start state in a fixed order and runs the event loop;
 * everything else happens in callbacks. Quitting raises the device link's
 * quit request first, so a command waiting for the sensor returns before
 * the loop ends and the shutdown steps run.
 */
#include "app/reconnect.h"
#include "app/sondrix_main.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/callback_table.h"
#include "calibration/calibration_tab.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "graph/graph_tab.h"
#include "maintab/connection_panel.h"
#include "maintab/stream_rates.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"

static void FetchPanelHandles(void)
{
    GetPanelHandleFromTabPage(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX, &gMainTabPanel);
    GetPanelHandleFromTabPage(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX,
                              &gCalibrationTabPanel);
    GetPanelHandleFromTabPage(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX,
                              &gRealTimeTabPanel);
    GetPanelHandleFromTabPage(gMainPanel, MAIN_PANEL_TAB, GRAPH_TAB_PAGE_INDEX, &gGraphTabPanel);
    gMenuBar = GetPanelMenuBar(gMainPanel);
}

/* A resource edited out of step with the rates the program sends and
 * reads back would stream at a rate other than the one shown. */
static bool StreamRatesMatchTheResource(void)
{
    char problem[200] = "";
    if (Sondrix_StreamRateRingCheck(gMainTabPanel, MAIN_STREAM_RATE_RING, problem,
                                    sizeof problem) == 1)
        return true;
    fprintf(stderr, "sondrix: Sondrix.uir: %s\n", problem);
    return false;
}

static void InitialiseSubsystems(void)
{
    Sondrix_CalibrationTabInit();
    Sondrix_RealTimeDataTabInit();
    Sondrix_CurrentDataTabInit();
    Sondrix_GraphTabInit();
    SystemTimerInit();
    HOST_DEV_COMM_Init();
    Sondrix_Comm_Init();
    Sondrix_ReconnectInit();
    Sondrix_Comm_ClearDeviceInfo();
}

static void RequestQuit(void);

/* SIGTERM, SIGINT and SIGHUP: the Quit button's path, then the shutdown. */
static void QuitOnTerminationSignal(void)
{
    if (gMainPanel > 0)
        RequestQuit();
    else
        QuitUserInterface(0);
}

int Sondrix_StartUp(int argc, char **argv)
{
    if (!InitCVIRTDll(argc, argv))
        return -1;
    RT_SetTerminationHandler(QuitOnTerminationSignal);

    int otherInstance = 0;
    if (CheckForDuplicateAppInstance(1, &otherInstance) < 0)
        return -1;
    if (otherInstance)
        return 0;

    Sondrix_RegisterCallbacks();
    gMainPanel = LoadPanel(0, "Sondrix.uir", MAIN_PANEL);
    if (gMainPanel < 0)
        return -1;
    Sondrix_LoadPanelIcon(gMainPanel);

    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    FetchPanelHandles();
    if (!StreamRatesMatchTheResource()) {
        DiscardPanel(gMainPanel);
        gMainPanel = 0;
        return -1;
    }
    RunState_Init(); /* not connected: the Sensor page only */

    gGraphViewShown = false;
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX, ATTR_VISIBLE, 1);
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, GRAPH_TAB_PAGE_INDEX, ATTR_VISIBLE, 0);

    InitialiseSubsystems();
    DisplayPanel(gMainPanel);
    RunState_Refresh(); /* the status line, now that the window shows */

    gResultProcessing = false;
    Sondrix_InitDeviceWork(); /* busy until a connection succeeds */
    Sondrix_MainTabInit();
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 0);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 0);

    Sondrix_CopyText(gDeviceUnitStr, sizeof gDeviceUnitStr, IDENTITY_NOT_AVAILABLE);
    Sondrix_CopyText(gFirmwareVersion, sizeof gFirmwareVersion, IDENTITY_NOT_AVAILABLE);
    return 1;
}

void Sondrix_RunMainLoop(void)
{
    RunUserInterface();
}

int Sondrix_ShutDown(void)
{
    Sondrix_DatalogAppClosing();
    Sondrix_Comm_Shutdown();
    Sondrix_RealTimeDataTabAppClosing();
    DiscardPanel(gMainPanel);
    gMainPanel = 0;
    RT_SetTerminationHandler(nullptr);
    return 0;
}

int Sondrix_Main(int argc, char **argv)
{
    int started = Sondrix_StartUp(argc, argv);
    if (started != 1)
        return started;
    Sondrix_RunMainLoop();
    return Sondrix_ShutDown();
}

static void RequestQuit(void)
{
    RunState_Quitting();
    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 0);
    Sondrix_Comm_ReqToQuit();
    QuitUserInterface(0);
}

int QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                 int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        RequestQuit();
    else if (event == EVENT_CLOSE) /* the close item, while Quit is dimmed */
        Sondrix_DatalogRefuseClosing();
    return 0;
}

void MenuBarFileExitCallBack(int menuBar, int menuItem, void *callbackData, int panel)
{
    (void)menuBar, (void)menuItem, (void)callbackData, (void)panel;
    RequestQuit();
}
