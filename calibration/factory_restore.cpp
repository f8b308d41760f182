/*
 * factory_restore.cpp - returns the sensor to the calibration it left the
 * factory with ('F' in app mode) and reads the restored values back ('C').
 *
 * No cancel: only quitting the program ends its waits early. The status
 * line always ends on what happened, never on "please wait...".
 */
#include "calibration/calibration_tab.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "devlink/device_commands.h"
#include "runtime/runtime.h"

void Sondrix_CalibrationTabRestoreFactoryCalibButtonHandler(void)
{
    /* Enter answers no: a yes erases the customer's calibration. */
    if (ConfirmPopupWithDefault("Restoring Factory Calibration",
                                "Caution: Restoring Factory Calibration will erase customer "
                                "calibration values.  Do you wish to continue?",
                                0) != 1)
        return;
    /* The other pages and the menus rest while the sensor is in app mode,
     * as during a calibration: a page switched to meanwhile would send its
     * own commands inside this operation's waits. */
    CalibRecordRow row{};
    Sondrix_CalibrationTabRowBefore(&row);
    if (!Sondrix_CalibrationTabRestoreMayWrite(&row))
        return;
    Sondrix_BusyWithSomeTask(TASK_CALIBRATION);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "Restoring Factory Calibration, please wait...");
    /* The record knows of the restore before the sensor does. */
    if (!Sondrix_CalibrationTabRecordWriting(&row)) {
        Sondrix_DoneWithTheTask();
        return;
    }
    Sondrix_Comm_GoIntoVantrelAppMode();

    if (Sondrix_Comm_Exchange(SONDRIX_CMD_FACTORY_RESTORE, nullptr, nullptr, 0, nullptr, nullptr) !=
        1) {
        /* The sensor may or may not have restored: what it holds is unknown. */
        Sondrix_CalibrationTabForgetSensorValues();
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS,
                   "Factory Calibration could not be restored: the sensor did not answer.");
        row.outcome = CALIB_OUTCOME_FACTORY_UNCONFIRMED;
        Sondrix_CalibrationTabRecord(&row);
        Sondrix_Comm_ExitVantrelAppMode();
        Sondrix_DoneWithTheTask();
        return;
    }

    char offsetText[CALIB_VALUE_TEXT_SIZE] = "", coefficientText[CALIB_VALUE_TEXT_SIZE] = "";
    if (Sondrix_CalibrationTabReadSensorValues()) {
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "Factory Calibration was restored.");
        snprintf(offsetText, sizeof offsetText, "%1.3f", (double)gCalibOffset);
        snprintf(coefficientText, sizeof coefficientText, "%1.3f", (double)gCalibCoefficient);
    } else {
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS,
                   "Factory Calibration was restored, but its values could not be read back.");
    }
    row.newOffset = offsetText;
    row.newCoefficient = coefficientText;
    row.outcome = CALIB_OUTCOME_FACTORY_RESTORED;
    Sondrix_CalibrationTabRecord(&row);
    Sondrix_Comm_ExitVantrelAppMode();
    Sondrix_DoneWithTheTask();
}

int RestoreFactoryCalibButtonCallBack(int panel, int control, int event, void *callbackData,
                                      int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_CalibrationTabRunRestore(Sondrix_CalibrationTabRestoreFactoryCalibButtonHandler);
    return 0;
}
