/*
 * connection_panel.cpp - connecting to the sensor and showing who it is.
 *
 * The connect button runs the search inside its callback; the search waits
 * with event processing, so the window stays live and the tick blinks the
 * link LED meanwhile. On success the page shows the identity, asks the
 * sensor for its reading mode, hands the unit and firmware version to the
 * rest of the program and releases the other pages. A sensor that already
 * streams keeps the operator on this page until polling is chosen.
 */
#include "maintab/connection_panel.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_tab.h"
#include "devlink/device_commands.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "graph/graph_tab.h"
#include "maintab/port_access_help.h"
#include "maintab/baud_rate_dialog.h"
#include "maintab/reading_modes.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

enum { MODE_QUERY_EXTRA_WAITS = 5 };

/* The connect button's two labels: the search, and the end of the
 * looking for a lost sensor. */
#define CONNECT_BUTTON_LABEL "Connect to sensor"
#define STOP_LOOKING_BUTTON_LABEL "Stop looking"
#define STOP_SEARCHING_BUTTON_LABEL "Stop searching"
#define DISCONNECT_BUTTON_LABEL "Disconnect"

#define SEARCHING_TEXT "Communicating with a SONDRIX, please wait"

/* A search under way (the connect button then stops it), and whether the
 * operator stopped it. */
static bool gSearching = false;
static bool gSearchStopped = false;

static const int kModeControls[] = {
    MAIN_SET_NEW_BAUD_RATE_BUTTON,
    MAIN_MODE_STREAMING_CHECKBOX,
    MAIN_MODE_POLLING_CHECKBOX,
    MAIN_STREAM_RATE_RING,
};

void Sondrix_MainTabSetModeControlsUsable(int usable)
{
    for (int control : kModeControls)
        SetInputMode(gMainTabPanel, control, usable);
}

/* The item's text, or null when the sensor did not supply it. */
static const char *IdentityItem(int item)
{
    char *text = nullptr;
    return Sondrix_Comm_GetConnectedDeviceInfo(item, &text) == 1 ? text : nullptr;
}

void Sondrix_MainTabDisplayConnected(const char *text)
{
    RunState_SayLink(RUN_LINK_CONNECTED, text, true);
    char notSaved[256];
    if (Sondrix_Info_TakeSaveFailure(notSaved, sizeof notSaved) == 1)
        Sondrix_MainTabDisplayMessage(notSaved, COLOR_DARK_RED);
}

void Sondrix_SetDeviceUnitStr(const char *text)
{
    if (text != nullptr)
        Sondrix_CopyText(gDeviceUnitStr, sizeof gDeviceUnitStr, text);
}

void Sondrix_MainTabInit(void)
{
    Sondrix_MainTabSetModeControlsUsable(0);
    SetCtrlVal(gMainTabPanel, MAIN_SERIAL_NUMBER, "");
    SetCtrlVal(gMainTabPanel, MAIN_PRODUCT_ID, "");
    SetCtrlVal(gMainTabPanel, MAIN_BAUD_RATE, IDENTITY_NOT_AVAILABLE);
    SetCtrlVal(gMainTabPanel, MAIN_PORT, "");
}

/* Disconnect usable (button and menu item) while a sensor is connected. */
static void OfferDisconnect(int offered)
{
    if (offered)
        SetCtrlAttributeText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, ATTR_LABEL_TEXT,
                             DISCONNECT_BUTTON_LABEL);
    SetMenuBarAttribute(gMenuBar, MENUBAR_FILE_DISCONNECT, ATTR_DIMMED, offered ? 0 : 1);
}

/* No sensor on the link: nothing shown as a reading, nothing that needs
 * the sensor usable. */
static void ShowLinkDown(void)
{
    gDeviceMode = 0; /* no sensor has reported a mode */
    Sondrix_HoldDeviceWorkUntilConnected();

    Sondrix_ClearLatestReading();
    OfferDisconnect(0);
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 0);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 0);
}

void Sondrix_MainTabShowNotConnected(const char *message)
{
    RunState_LinkLost(message);
    ShowLinkDown();
    Sondrix_MainTabInit(); /* identity emptied, mode controls dimmed */
    Sondrix_MainTabShowConnectButton();
    SetInputMode(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, 1);
}

void Sondrix_MainTabShowLooking(const char *message)
{
    /* The page shown stays usable (a running log can be stopped there);
     * no new log starts without a sensor. */
    RunState_LinkLooking(message);
    ShowLinkDown();
    Sondrix_CalibrationTabDeviceIsGone();
    Sondrix_MainTabSetModeControlsUsable(0);
    SetCtrlAttributeText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, ATTR_LABEL_TEXT,
                         STOP_LOOKING_BUTTON_LABEL);
    SetInputMode(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, 1);
}

void Sondrix_MainTabShowConnectButton(void)
{
    SetCtrlAttributeText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, ATTR_LABEL_TEXT,
                         CONNECT_BUTTON_LABEL);
}

int Sondrix_MainTabSensorIsStillThere(void)
{
    return Sondrix_Comm_IsLinkLost() != 1 && Sondrix_Comm_IsDeviceConnected() == 1 ? 1 : 0;
}

/* Asks for the reading mode once; replies that are not a mode statement
 * are followed by a few more waits for one. */
static void AskForReadingMode(void)
{
    char *reply = nullptr;
    if (Sondrix_Comm_SendToDeviceAndWaitForRespond(SONDRIX_CMD_MODE, nullptr, 0, &reply, nullptr,
                                                   COMM_REPLY_TIMEOUT) != 1 ||
        reply == nullptr)
        return;
    if (Sondrix_MainTabDisplayDeviceMode(gMainTabPanel, reply) == 1)
        return;
    for (int wait = 0; wait < MODE_QUERY_EXTRA_WAITS; wait++) {
        if (Sondrix_Comm_WaitForDeviceRespond(&reply, nullptr, COMM_REPLY_TIMEOUT) != 1)
            return;
        if (Sondrix_MainTabDisplayDeviceMode(gMainTabPanel, reply) == 1)
            return;
    }
}

void Sondrix_MainTabDeviceIsConnected(void)
{
    /* A connection is not made twice: the button frees the port instead. */
    OfferDisconnect(1);
    SetInputMode(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, 1);
    Sondrix_MainTabSetModeControlsUsable(1);

    const char *productId = IdentityItem(IDENTITY_PRODUCT_ID);
    SetCtrlVal(gMainTabPanel, MAIN_PRODUCT_ID, productId != nullptr ? productId : "");

    const char *serialNumber = IdentityItem(IDENTITY_SERIAL_NUMBER);
    SetCtrlVal(gMainTabPanel, MAIN_SERIAL_NUMBER, serialNumber != nullptr ? serialNumber : "");
    Sondrix_CopyText(gSerialNumber, sizeof gSerialNumber,
                     serialNumber != nullptr ? serialNumber : " ");

    const char *baudRate = IdentityItem(IDENTITY_BAUD_RATE);
    SetCtrlVal(gMainTabPanel, MAIN_BAUD_RATE, baudRate != nullptr ? baudRate : "");

    /* Which adapter it is, when a lab has several. */
    char port[300] = "";
    RT_DescribeComPort(gCommPortNumber, port, sizeof port);
    SetCtrlVal(gMainTabPanel, MAIN_PORT, port);

    const char *unit = IdentityItem(IDENTITY_UNIT);
    if (unit != nullptr) {
        Sondrix_SetDeviceUnitStr(unit);
        Sondrix_CalibrationTabShowUnit();
    }

    AskForReadingMode();
}

/* "SONDRIX is connected." in green, and beside it, when the sensor is not
 * the one connected last time, both serial numbers. The settings file keeps the serial
 * number for the next connection. */
static void ShowWhichSensorIsConnected(void)
{
    const char *serialNumber = IdentityItem(IDENTITY_SERIAL_NUMBER);
    char *last = nullptr;
    const bool lastKnown =
        Sondrix_Info_GetItemValue(INFO_LAST_SERIAL_NUMBER, nullptr, &last) == 1 && last[0] != '\0';
    const bool another = serialNumber != nullptr && lastKnown && strcmp(last, serialNumber) != 0;
    char text[2 * COMM_REPLY_SIZE + 96] = "SONDRIX is connected.";
    if (another)
        snprintf(text, sizeof text,
                 "SONDRIX is connected. Another sensor than last time: %s (last time %s).",
                 serialNumber, last);
    if (serialNumber != nullptr && (another || !lastKnown))
        Sondrix_Info_SaveItemValue(INFO_LAST_SERIAL_NUMBER, 0, serialNumber);
    Sondrix_MainTabDisplayConnected(text);
}

/* message: the text for the status line, or null for the one that says
 * which sensor is connected. */
static void ShowConnected(const char *message)
{
    RunState_Connected();
    Sondrix_CalibrationTabLeaveInterruptedCalibration();
    Sondrix_MainTabDeviceIsConnected();
    Sondrix_CalibrationTabDeviceIsConnected();
    Sondrix_RealTimeDataTabDeviceIsConnected();
    Sondrix_GraphTabDeviceIsConnected();
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 1);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 1);

    /* The firmware version is cut to what gFirmwareVersion holds. */
    const char *firmware = IdentityItem(IDENTITY_FIRMWARE_VERSION);
    if (firmware != nullptr)
        Sondrix_CopyText(gFirmwareVersion, sizeof gFirmwareVersion, firmware);

    if (message != nullptr)
        Sondrix_MainTabDisplayConnected(message);
    else
        ShowWhichSensorIsConnected();
    Sondrix_ReleaseDeviceWorkHold();

    if (gDeviceMode == DEVICE_MODE_STREAMING) {
        RunState_StreamingSensorFound();
        SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 0);
    }
    /* Found while the baud-rate dialog is open: its choice is for the
     * sensor that was lost, and the dialog gives the button back. */
    if (Sondrix_BaudRateDialogIsOpen())
        SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 0);
    Sondrix_Comm_ExitVantrelAppMode();
}

void Sondrix_MainTabShowConnectedAgain(const char *message)
{
    Sondrix_MainTabShowConnectButton();
    ShowConnected(message);
}

/* The specified failure, then what the search tried and found. */
static void ShowConnectionFailed(void)
{
    char text[STATUS_SIZE] = "Failed to connect to a SONDRIX.";
    if (!gSearchStopped)
        Sondrix_MainTabDescribeFailedSearch(text, sizeof text);
    else
        snprintf(text, sizeof text, "The search was stopped: no SONDRIX was found.");
    RunState_SearchFailed(text);
    SetInputMode(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, 1);
}

static int gAnnouncedSearchPort = 0; /* the port a screen reader last heard of; 0: none */

/* The port and rate being tried, and how far the search has come. The line
 * changes at every try; a screen reader hears it once a port. */
static void ShowSearchProgress(int port, int rate, int tryNumber, int tries)
{
    char text[160];
    snprintf(text, sizeof text, SEARCHING_TEXT " (COM%d at %d: %d of %d tries)", port, rate,
             tryNumber, tries);
    const bool announce = port != gAnnouncedSearchPort;
    gAnnouncedSearchPort = port;
    RunState_SayLink(RUN_LINK_SEARCHING, text, announce);
}

/* The search, with the connect button as its stop; 1 when found. */
static int Search(void)
{
    gSearching = true;
    gSearchStopped = false;
    gAnnouncedSearchPort = 0;
    SetCtrlAttributeText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, ATTR_LABEL_TEXT,
                         STOP_SEARCHING_BUTTON_LABEL);
    Sondrix_Comm_SetSearchProgressHook(ShowSearchProgress);
    const int found = Sondrix_Comm_CommunicateWith_SondrixDevice();
    Sondrix_Comm_SetSearchProgressHook(nullptr);
    Sondrix_MainTabShowConnectButton();
    gSearching = false;
    return found;
}

int CommunicateWithSensorButtonCallBack(int panel, int control, int event, void *callbackData,
                                        int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;

    if (gSearching) { /* Stop searching, clicked while the search runs */
        gSearchStopped = true;
        Sondrix_Comm_StopSearch();
        return 0;
    }

    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    RunState_SearchBegins(SEARCHING_TEXT);

    if (Search() == 1)
        ShowConnected(nullptr);
    else {
        ShowConnectionFailed();
        if (!gSearchStopped)
            Sondrix_MainTabExplainUnopenedPorts();
    }
    Sondrix_EndDeviceWork(); /* a failed search leaves the hold on */
    return 0;
}

int SetNewBaudRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || Sondrix_BaudRateDialogIsOpen())
        return 0;

    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_RESULT_BUTTONS);
    RunState_BaudChangeBegins();
    Sondrix_MainTabSetNewBaudRateButtonHandler();
    RunState_BaudChangeEnded();
    Sondrix_EndDeviceWork(); /* the two buttons come back only if connected */
    return 0;
}
