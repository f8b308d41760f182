/*
 * previous_restore.cpp - puts back the calibration that was on the sensor
 * before its last write, as the calibration record holds it: after the
 * operator's confirmation, 'O' and 'L' in app mode and the read-back with
 * 'C', reported as a calibration save is.
 */
#include "calibration/calibration_tab.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "devlink/device_commands.h"
#include "runtime/runtime.h"

enum { RECORD_TIME_SIZE = 32, QUESTION_SIZE = 400 };

/* Asks with the values and the date of the write they were replaced by. */
static bool OperatorAgrees(const char *offset, const char *coefficient, const char *when)
{
    char question[QUESTION_SIZE];
    snprintf(question, sizeof question,
             "Put back the calibration this sensor held before %s: offset %s V, coefficient %s %s per Volt?",
             when, offset, coefficient, Sondrix_CalibrationTabUnit());
    return ConfirmPopupWithDefault("Restoring Previous Calibration", question, 0) == 1;
}

void Sondrix_CalibrationTabRestorePreviousCalibButtonHandler(void)
{
    char offset[CALIB_VALUE_TEXT_SIZE], coefficient[CALIB_VALUE_TEXT_SIZE], when[RECORD_TIME_SIZE];
    if (Sondrix_CalibRecordFindPrevious(gSerialNumber, offset, sizeof offset, coefficient, sizeof coefficient,
                                        when, sizeof when) != 1 ||
        !OperatorAgrees(offset, coefficient, when))
        return;

    CalibRecordRow row{};
    Sondrix_CalibrationTabRowBefore(&row);
    row.newOffset = offset;
    row.newCoefficient = coefficient;
    /* As during a calibration, nothing else may talk to the sensor while
     * it is in app mode. */
    Sondrix_BusyWithSomeTask(TASK_CALIBRATION);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "Restoring the previous calibration, please wait...");
    Sondrix_Comm_GoIntoVantrelAppMode();
    bool confirmed = Sondrix_CalibrationTabWriteAndConfirm(offset, coefficient);
    if (confirmed)
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "The previous calibration was restored.");
    else
        Sondrix_CalibrationTabReportUnconfirmed();
    row.outcome = confirmed ? CALIB_OUTCOME_PREVIOUS_RESTORED : CALIB_OUTCOME_PREVIOUS_UNCONFIRMED;
    Sondrix_CalibrationTabRecord(&row);
    Sondrix_Comm_ExitVantrelAppMode();
    Sondrix_DoneWithTheTask();
}

int RestorePreviousCalibButtonCallBack(int panel, int control, int event, void *callbackData,
                                       int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_CalibrationTabRunRestore(Sondrix_CalibrationTabRestorePreviousCalibButtonHandler);
    return 0;
}
