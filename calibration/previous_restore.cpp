/*
 * previous_restore.cpp - puts back the calibration that was on the sensor
 * before its latest write, as the calibration record holds it: after the
 * operator's confirmation, written as a calibration is written (app mode,
 * 'U', 'O', 'L', 'X', then the read-back with 'C') and reported as a
 * calibration save is. Values the record holds that no calibration could
 * have produced are refused, and nothing is sent.
 */
#include "calibration/calibration_tab.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

enum { QUESTION_SIZE = 600, MESSAGE_SIZE = 400 };

/* Asks with the values and the date of the write they were replaced by. */
static bool OperatorAgrees(const CalibPrevious &previous)
{
    char question[QUESTION_SIZE];
    int n = snprintf(question, sizeof question,
                     "Put back the calibration this sensor held before %s: offset %s V, coefficient %s %s per Volt?",
                     previous.when, previous.offset, previous.coefficient, Sondrix_CalibrationTabUnit());
    if (previous.outcomeUnknown && n > 0 && n < (int)sizeof question)
        snprintf(question + n, sizeof question - (size_t)n,
                 " The outcome of that write is unknown: the sensor may still hold these values.");
    return ConfirmPopupWithDefault("Restoring Previous Calibration", question, 0) == 1;
}

/* The record's values break the rule: said, and recorded, and nothing is
 * sent. */
static void RefuseDamaged(const CalibPrevious &previous, CalibRecordRow *row)
{
    char message[MESSAGE_SIZE];
    snprintf(message, sizeof message,
             "The calibration record's values for this sensor are damaged (offset %.20s, coefficient %.20s): "
             "nothing was written.",
             previous.offset, previous.coefficient);
    Sondrix_CalibrationTabShowError(message);
    row->newOffset = previous.offset;
    row->newCoefficient = previous.coefficient;
    row->outcome = CALIB_OUTCOME_RECORD_DAMAGED;
    Sondrix_CalibrationTabRecord(row);
}

/* 'U' then the values; false when the sensor did not enter calibration
 * mode, which is said and recorded. */
static bool EnterCalibrationMode(CalibRecordRow *row)
{
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION_BEGIN, nullptr, nullptr, 0, COMM_REPLY_CALIBRATION_BEGIN,
                              nullptr) == 1)
        return true;
    /* It may have entered it all the same. */
    Sondrix_CalibrationTabEndCalibrationMode();
    bool lost = Sondrix_Comm_IsLinkLost();
    Sondrix_CalibrationTabShowError(lost ? "The link to the sensor was lost. Nothing was written."
                                         : "The sensor did not enter calibration mode. Nothing was written.");
    row->outcome = lost ? CALIB_OUTCOME_LINK_LOST : CALIB_OUTCOME_NO_CALIBRATION_MODE;
    Sondrix_CalibrationTabRecord(row);
    return false;
}

void Sondrix_CalibrationTabRestorePreviousCalibButtonHandler(void)
{
    CalibPrevious previous{};
    Sondrix_CalibrationTabFindPrevious(&previous);
    if (previous.kind == CALIB_PREVIOUS_NONE)
        return;
    CalibRecordRow row{};
    Sondrix_CalibrationTabRowBefore(&row);
    if (previous.kind == CALIB_PREVIOUS_DAMAGED) {
        RefuseDamaged(previous, &row);
        return;
    }
    if (!OperatorAgrees(previous) || !Sondrix_CalibrationTabRestoreMayWrite(&row))
        return;

    /* As during a calibration, nothing else may talk to the sensor while
     * it is in app mode. */
    Sondrix_BusyWithSomeTask(TASK_CALIBRATION);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "Restoring the previous calibration, please wait...");
    Sondrix_Comm_GoIntoVantrelAppMode();
    if (EnterCalibrationMode(&row)) {
        CalibWriteEnd end = Sondrix_CalibrationTabWriteValues(&row, previous.offset, previous.coefficient);
        if (end == CALIB_WRITE_CONFIRMED)
            SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "The previous calibration was restored.");
        row.outcome = Sondrix_CalibrationTabReportWriteEnd(end, CALIB_OUTCOME_PREVIOUS_RESTORED,
                                                           CALIB_OUTCOME_PREVIOUS_UNCONFIRMED);
        if (end != CALIB_WRITE_NOT_RECORDED)
            Sondrix_CalibrationTabRecord(&row);
    }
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
