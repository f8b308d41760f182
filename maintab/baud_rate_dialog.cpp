/*
 * baud_rate_dialog.cpp - the baud-rate change.
 *
 * The dialog's five checkboxes act as one choice. A different rate takes
 * the sensor out of streaming and app mode, tells it the rate with 'B' at
 * the old speed, waits a second for it to switch, and lets the device
 * link find it again (the new rate first on the saved port); streaming
 * resumes at the ring's rate when it was on. Nothing is sent when the
 * rate stays the same or the dialog cannot be shown. A link lost while the
 * dialog is open is shown at once, and a rate chosen after it is sent to
 * no sensor.
 */
#include "maintab/baud_rate_dialog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SetNewBaudRate_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_commands.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "maintab/connection_panel.h"
#include "maintab/reading_modes.h"
#include "runtime/runtime.h"

/* The checkbox of each rate, in the order of kCommBaudRates. */
static const int kRateBoxes[] = {
    SETBAUD_9600_CHECKBOX,  SETBAUD_14400_CHECKBOX, SETBAUD_19200_CHECKBOX,
    SETBAUD_38400_CHECKBOX, SETBAUD_57600_CHECKBOX,
};
static_assert(sizeof kRateBoxes / sizeof kRateBoxes[0] == COMM_BAUD_RATE_COUNT,
              "one checkbox per rate");

static int gSetBaudPanel = 0;
static int gSetBaudSelectedRate = 0;
static int gSetBaudRateOnEntry = 0;

/* ------------------------------------------------------------------ */
/* The dialog                                                          */
/* ------------------------------------------------------------------ */

static void TickOnly(int rate)
{
    for (int i = 0; i < COMM_BAUD_RATE_COUNT; ++i)
        SetCtrlVal(gSetBaudPanel, kRateBoxes[i], kCommBaudRates[i] == rate ? 1 : 0);
}

bool Sondrix_BaudRateDialogIsOpen(void)
{
    return gSetBaudPanel != 0;
}

int SetNewBaudRateMain(int currentRate)
{
    int panel = LoadPanel(0, "SetNewBaudRate.uir", SETBAUD_PANEL);
    if (panel < 0)
        return -1;
    gSetBaudPanel = panel;
    DisplayPanel(panel);
    gSetBaudSelectedRate = currentRate;
    gSetBaudRateOnEntry = currentRate;
    TickOnly(currentRate);
    RunUserInterface();
    DiscardPanel(panel);
    gSetBaudPanel = 0;
    return 0;
}

int NewBaudRateSelctedByUser(void)
{
    return gSetBaudSelectedRate;
}

static int ChooseRate(int event, int rate)
{
    if (event == EVENT_COMMIT) {
        gSetBaudSelectedRate = rate;
        TickOnly(rate); /* clicking the ticked box leaves it ticked */
    }
    return 0;
}

#define RATE_CHECKBOX_CALLBACK(rate)                                                         \
    int BaudRate##rate##CheckboxCallBack(int panel, int control, int event, void *data,     \
                                         int eventData1, int eventData2)                    \
    {                                                                                        \
        (void)panel, (void)control, (void)data, (void)eventData1, (void)eventData2;          \
        return ChooseRate(event, rate);                                                      \
    }
RATE_CHECKBOX_CALLBACK(9600)
RATE_CHECKBOX_CALLBACK(14400)
RATE_CHECKBOX_CALLBACK(19200)
RATE_CHECKBOX_CALLBACK(38400)
RATE_CHECKBOX_CALLBACK(57600)

int SetNewRateButtonCallBack(int panel, int control, int event, void *callbackData,
                             int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        QuitUserInterface(0);
    return 0;
}

int CancelSetNewRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) {
        gSetBaudSelectedRate = gSetBaudRateOnEntry;
        QuitUserInterface(0);
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* The change                                                          */
/* ------------------------------------------------------------------ */

/* The sensor answers at the rate it has after the change, or kept. */
#define CONNECTED_AT_RATE_TEXT "SONDRIX device is connected."

/* Identity item 8 as a number, 0 when the sensor gave none. */
static int ConnectedRate(void)
{
    char *text = nullptr;
    if (Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_BAUD_RATE, &text) != 1 || text == nullptr)
        return 0;
    return atoi(text);
}

static void ShowFoundAgain(void)
{
    RunState_Connected();
    Sondrix_MainTabDisplayConnected(CONNECTED_AT_RATE_TEXT);
    char *rate = nullptr;
    SetCtrlVal(gMainTabPanel, MAIN_BAUD_RATE,
               Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_BAUD_RATE, &rate) == 1 && rate
                   ? rate
                   : "");
    /* Streaming resumes at the ring's rate as choosing it does, and the
     * status line says when the sensor did not confirm it. */
    if (gDeviceMode == DEVICE_MODE_STREAMING)
        Sondrix_MainTabStreamingCheckBoxHandler();
}

/* The link is down and the port closed: the window is as after any failed
 * connection, and Connect runs the ordinary search. */
static void ShowNotFound(void)
{
    Sondrix_MainTabShowNotConnected("Failed to connect to a SONDRIX device.");
    SetCtrlVal(gMainTabPanel, MAIN_BAUD_RATE, "Error");
}

/* Nothing was changed; the connected text and LED only for a sensor that
 * is still there (the link may have gone in an exchange), and why
 * nothing changed when something failed (null: the operator chose so). */
static void ShowUnchanged(const char *failure)
{
    if (Sondrix_MainTabSensorIsStillThere() != 1) {
        ShowNotFound();
        return;
    }
    RunState_Connected();
    RunState_SayLink(RUN_LINK_CONNECTED, CONNECTED_AT_RATE_TEXT, true);
    if (failure != nullptr)
        Sondrix_MainTabDisplayMessage(failure, COLOR_DARK_RED);
    Sondrix_MainTabSetModeControlsUsable(1);
}

/* The link went down while the dialog was open, and the window said so
 * then: the run goes on as after any loss. A rate chosen for the sensor
 * that was there reaches no sensor found again meanwhile, which may be
 * another one. */
static void EndAfterLoss(bool rateChosen)
{
    if (rateChosen)
        Sondrix_MainTabDisplayMessage("The baud rate was not changed: the link to the sensor was lost.",
                                      COLOR_DARK_RED);
    /* A sensor found again while the dialog was open got the button
     * dimmed until now. */
    if (Sondrix_MainTabSensorIsStillThere() == 1 && gDeviceMode != DEVICE_MODE_STREAMING)
        SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 1);
}

static void ChangeTo(int newRate)
{
    char text[16];
    snprintf(text, sizeof text, "%d", newRate);
    /* A sensor that goes on streaming would bury the answer to 'B' among
     * its readings: without its 'P' nothing more is sent. */
    if (gDeviceMode == DEVICE_MODE_STREAMING &&
        Sondrix_Comm_Exchange(SONDRIX_CMD_POLLING, nullptr, nullptr, 0, COMM_REPLY_POLLING,
                              nullptr) != 1) {
        ShowUnchanged("The SONDRIX did not stop streaming; its baud rate stays.");
        return;
    }
    Sondrix_Comm_ExitVantrelAppMode();
    /* Unconfirmed, the sensor may have switched all the same (its answer
     * lost in the switch): the search tries the new rate, then the old. */
    (void)Sondrix_Comm_Exchange(SONDRIX_CMD_BAUD_RATE, text, nullptr, 0, text, nullptr);
    Delay(1.0); /* the sensor switches its line */
    if (Sondrix_Comm_ChangeBaudRate(gMainTabPanel, newRate) == 1) {
        /* Usable first: streaming again dims what it does not allow. */
        Sondrix_MainTabSetModeControlsUsable(1);
        ShowFoundAgain();
    } else {
        ShowNotFound();
    }
}

void Sondrix_MainTabSetNewBaudRateButtonHandler(void)
{
    Sondrix_MainTabSetModeControlsUsable(0);

    int currentRate = ConnectedRate();
    const unsigned lossesAtOpen = RunState_LinkLosses();
    RunState_DialogOpens(RUN_DIALOG_BAUD);
    /* Nothing is exchanged while the operator chooses: a cable pulled
     * meanwhile is shown at once, the dialog still open. */
    Sondrix_BeginOperatorWait();
    int shown = SetNewBaudRateMain(currentRate);
    Sondrix_EndOperatorWait();
    int newRate = NewBaudRateSelctedByUser();
    RunState_DialogCloses();

    if (shown < 0) /* without the dialog there is no choice: nothing is sent */
        ShowUnchanged("The baud-rate dialog could not be opened; the sensor stays connected.");
    else if (Sondrix_LinkLostSince(lossesAtOpen))
        EndAfterLoss(newRate != currentRate);
    else if (newRate == currentRate)
        ShowUnchanged(nullptr);
    else
        ChangeTo(newRate);
}
