/*
 * about_box.cpp - the About box.
 *
 * Loaded from its resource file when asked for and discarded when closed.
 * Its nested event loop keeps the main window alive behind it: the timer
 * ticks on and streamed readings are still shown.
 */
#include "app/about_box.h"

#include <stdio.h>

#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "runtime/runtime.h"

static const char kSoftwareVersionPrefix[] = "SONDRIX Software Version: ";
static const char kFirmwareVersionPrefix[] = "SONDRIX Firmware Version: ";
static const char kContactText[] =
    "Vantrel Instruments\r\n"
    "Sensor Systems Division\r\n"
    "Technical support: support@vantrel.example\r\n"
    "Please quote the sensor's serial number when you contact us.";

static void ShowVersionLine(int panel, int control, const char *prefix, const char *value)
{
    char line[128];
    snprintf(line, sizeof line, "%s%s", prefix, value);
    SetCtrlVal(panel, control, line);
}

int Sondrix_AboutMain(void)
{
    int panel = LoadPanel(0, "Sondrix_About.uir", ABOUT_PANEL);
    if (panel < 0)
        return -1;
    Sondrix_LoadPanelIcon(panel);
    DisplayPanel(panel);
    SetPanelAttribute(panel, ATTR_CLOSE_CTRL, ABOUT_QUIT_BUTTON);

    ShowVersionLine(panel, ABOUT_SOFTWARE_VERSION, kSoftwareVersionPrefix, gSoftwareVersion);
    ShowVersionLine(panel, ABOUT_FIRMWARE_VERSION, kFirmwareVersionPrefix, gFirmwareVersion);
    SetCtrlVal(panel, ABOUT_CONTACT, kContactText);

    RunUserInterface();
    DiscardPanel(panel);
    return 0;
}

int About_QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        QuitUserInterface(0);
    return 0;
}

/* The buttons the box dims while it is open. Each comes back as it was:
 * Get Data and Clear stay dimmed while the sensor streams. Quit is held by
 * the run state while the box is open (and while a log runs); the tab
 * pages come back as the run state has them once the task guard is done,
 * which releases data pages a streaming sensor kept dimmed. */
static const int kDimmedWhileOpen[] = {PANEL_CLEAR_BUTTON, PANEL_GET_DATA_BUTTON};
enum { DIMMED_WHILE_OPEN_COUNT = sizeof kDimmedWhileOpen / sizeof kDimmedWhileOpen[0] };

void MenuBarHelpAboutCallBack(int menuBar, int menuItem, void *callbackData, int panel)
{
    (void)menuBar, (void)menuItem, (void)callbackData, (void)panel;
    Sondrix_BusyWithSomeTask(TASK_MODAL_DIALOG);
    SondrixDisablePanelAttribute();
    int wasDimmed[DIMMED_WHILE_OPEN_COUNT];
    for (int i = 0; i < DIMMED_WHILE_OPEN_COUNT; i++) {
        wasDimmed[i] = 1;
        GetCtrlAttribute(gMainPanel, kDimmedWhileOpen[i], ATTR_DIMMED, &wasDimmed[i]);
        SetInputMode(gMainPanel, kDimmedWhileOpen[i], 0);
    }

    RunState_DialogOpens(RUN_DIALOG_ABOUT);
    Sondrix_AboutMain();
    RunState_DialogCloses();

    for (int i = 0; i < DIMMED_WHILE_OPEN_COUNT; i++)
        SetInputMode(gMainPanel, kDimmedWhileOpen[i], wasDimmed[i] ? 0 : 1);
    SondrixEnablePanelAttribute();
    Sondrix_DoneWithTheTask();
}
