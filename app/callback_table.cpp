/*
 * callback_table.cpp - every callback a resource file may name, by name.
 *
 * A resource file that names a function missing here does not load, so
 * this table and the resource files must agree; the resource tests load
 * every file to prove it.
 */
#include "app/callback_table.h"

#include "app/about_box.h"
#include "app/connection_lost.h"
#include "app/idle_callbacks.h"
#include "app/reconnect.h"
#include "msgbox/message_box.h"
#include "app/sondrix_main.h"
#include "app/tab_switching.h"
#include "app/timer_tick.h"
#include "calibration/calibration_tab.h"
#include "maintab/baud_rate_dialog.h"
#include "maintab/connection_panel.h"
#include "maintab/reading_modes.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/result_file.h"
#include "readings/stretch_panel.h"
#include "graph/graph_explore.h"
#include "runtime/runtime.h"

#define CONTROL(fn) {#fn, fn, nullptr}
#define MENU(fn) {#fn, nullptr, fn}

static const RT_CallbackEntry kCallbacks[] = {
    /* main window */
    CONTROL(QuitCallback),
    CONTROL(SondrixTimerCallBack),
    CONTROL(ApplicationTabClickedCallBack),
    CONTROL(GetDataButtonClickCallBack),
    CONTROL(ClearTableDataButtonCallBack),
    MENU(MenuBarFileDisconnectCallBack),
    MENU(MenuBarFileExitCallBack),
    MENU(MenuBarFileOpenCallBack),
    MENU(MenuBarHelpAboutCallBack),
    /* connection and reading modes */
    /* While a lost sensor is looked for, the connect button stops that. */
    {"CommunicateWithSensorButtonCallBack", ConnectOrStopLookingButtonCallBack, nullptr},
    CONTROL(SetNewBaudRateButtonCallBack),
    CONTROL(ModeStreamingCheckBoxCallBack),
    CONTROL(ModePollingCheckBoxCallBack),
    CONTROL(StreamRateRingCallBack),
    /* calibration */
    CONTROL(CalibrateSensorButtonClickedCallBack),
    CONTROL(CancelSensorCalibrationButtonCallBack),
    CONTROL(RestoreFactoryCalibButtonCallBack),
    CONTROL(RestorePreviousCalibButtonCallBack),
    CONTROL(OpenCalibrationRecordFolderCallBack),
    /* data pages */
    CONTROL(DisplaySelectionCheckboxCallBack),
    CONTROL(StartDataLoggingButtonCallBack),
    CONTROL(StopDataLoggingButtonCallBack),
    CONTROL(RealTimeDataTableCallBack),
    CONTROL(DataViewDataTableCallBack),
    CONTROL(GraphStripChartCallBack),
    CONTROL(GraphFitButtonCallBack),
    CONTROL(SaveGraphButtonCallBack),
    CONTROL(SaveRowsButtonCallBack),
    CONTROL(CopyStretchStatsButtonCallBack),
    /* dialogs */
    CONTROL(About_QuitCallback),
    CONTROL(MessageOkCallback),
    CONTROL(MessageCancelCallback),
    CONTROL(OkButtonCallBack),
    CONTROL(CancelButtonCallBack),
    CONTROL(SetNewRateButtonCallBack),
    CONTROL(CancelSetNewRateButtonCallBack),
    CONTROL(BaudRate9600CheckboxCallBack),
    CONTROL(BaudRate14400CheckboxCallBack),
    CONTROL(BaudRate19200CheckboxCallBack),
    CONTROL(BaudRate38400CheckboxCallBack),
    CONTROL(BaudRate57600CheckboxCallBack),
    /* attached but idle */
    CONTROL(DataTableCallBack),
};

void Sondrix_RegisterCallbacks(void)
{
    RT_RegisterCallbacks(kCallbacks, (int)(sizeof kCallbacks / sizeof kCallbacks[0]));
}
