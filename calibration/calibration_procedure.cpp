/*
 * calibration_procedure.cpp - the two-point calibration: the sensor is put
 * into its calibration mode, measured for twenty seconds in a blank and
 * twenty in a standard of the concentration the operator typed, and the
 * resulting offset (the blank's voltage) and coefficient (concentration per
 * volt above the blank) are written into it when the operator agrees.
 *
 * The whole procedure runs inside the calibrate button's callback. Every
 * wait processes events, so the window stays alive and the Cancel button's
 * callback runs meanwhile; it only raises flags, which the procedure reads
 * at its checks. Whatever way it ends after 'U', the sensor is taken out of
 * calibration mode ('X') and out of app mode.
 *
 * After a save the values are read back with 'C': the page shows, and the
 * data log writes, only what the sensor reports, and a write the sensor did
 * not confirm is said so.
 */
#include "calibration/calibration_tab.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "msgbox/message_box.h"
#include "calibration/calibration_internal.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

enum {
    MEASURING_STEPS = 20,
    MEASURING_MIN_REPLIES = 11,
    MAX_CONVERTER_COUNT = 65535,
    CONCENTRATION_TEXT_SIZE = 100,
    QUESTION_SIZE = 600,
};
static const double kConverterFullScaleVolts = 5.0;
static const double kConverterFullScaleCount = 65535.0;
static const double kMinimumSpanAboveBlankVolts = 0.25;

static void SetStatus(const char *text)
{
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, text);
}

static void SetProgress(int step)
{
    SetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, step);
}

static void ShowConcentrationError(void)
{
    MessagePopup("Concentration Error", "Please enter valid Solution Concentration Value to continue.");
}

static float CountToVolts(unsigned count)
{
    return (float)(count * kConverterFullScaleVolts / kConverterFullScaleCount);
}

bool Sondrix_CalibrationConcentrationOfText(const char *text, float *concentration)
{
    if (text[0] == '\0')
        return false;
    for (const char *p = text; *p != '\0'; p++)
        if (*p < '0' || *p > '9')
            return false;
    float value = strtof(text, nullptr);
    if (!(value > 0.0f) || !isfinite(value))
        return false;
    *concentration = value;
    return true;
}

static bool ReadConcentration(float *concentration, char *text, int size)
{
    text[0] = '\0';
    GetCtrlVal(gCalibrationTabPanel, CALIB_CONCENTRATION, text, size);
    return Sondrix_CalibrationConcentrationOfText(text, concentration);
}

/* The record's row of the calibration under way: started once the
 * concentration is valid, given each phase's figures as it ends and the
 * values once they are known, and appended by the ending. Written by the
 * procedure only. */
static CalibRecordRow gCalibRow;
static char gCalibRowConcentration[CONCENTRATION_TEXT_SIZE];
static CalibPhaseStats gCalibRowBlank, gCalibRowStandard;
static char gCalibRowOffset[CALIB_VALUE_TEXT_SIZE], gCalibRowCoefficient[CALIB_VALUE_TEXT_SIZE];

static void StartRow(const char *concentration)
{
    gCalibRow = CalibRecordRow{};
    Sondrix_CopyText(gCalibRowConcentration, sizeof gCalibRowConcentration, concentration);
    gCalibRow.concentration = gCalibRowConcentration;
    Sondrix_CalibrationTabRowBefore(&gCalibRow);
}

static void RowValues(const char *offsetText, const char *coefficientText)
{
    Sondrix_CopyText(gCalibRowOffset, sizeof gCalibRowOffset, offsetText);
    Sondrix_CopyText(gCalibRowCoefficient, sizeof gCalibRowCoefficient, coefficientText);
    gCalibRow.newOffset = gCalibRowOffset;
    gCalibRow.newCoefficient = gCalibRowCoefficient;
}

static void RecordEnding(CalibOutcome outcome)
{
    gCalibRow.outcome = outcome;
    Sondrix_CalibrationTabRecord(&gCalibRow);
}

/* A reading in calibration mode is a converter count: the whole reply,
 * blanks around it aside, is decimal digits of a value up to 65535.
 * Anything else is not a reading. */
static bool ReadCount(const char *reply, unsigned *count)
{
    while (*reply == ' ')
        reply++;
    if (*reply < '0' || *reply > '9')
        return false;
    unsigned long value = 0;
    for (; *reply >= '0' && *reply <= '9'; reply++) {
        value = value * 10 + (unsigned long)(*reply - '0');
        if (value > MAX_CONVERTER_COUNT)
            return false;
    }
    while (*reply == ' ')
        reply++;
    if (*reply != '\0')
        return false;
    *count = (unsigned)value;
    return true;
}

/* How a measuring phase ended. */
enum PhaseEnd { PHASE_MEASURED, PHASE_CANCELLED, PHASE_TOO_FEW_READINGS, PHASE_LINK_LOST };

struct PhaseResult {
    PhaseEnd end;
    unsigned answered;     /* readings that were converter counts */
    unsigned cut;          /* replies the link layer cut, which are no counts */
    unsigned count;        /* their rounded mean */
    CalibPhaseStats stats; /* of their voltages */
    CalibVerdict verdict;  /* stable or settling at its last reading */
};

/* The limits of a stable phase: the settings file's lines, else the
 * defaults. */
static void ReadStableLimits(double *rsdPercent, double *driftPercentPerMinute)
{
    *rsdPercent = CALIB_STABLE_RSD_PERCENT_DEFAULT;
    *driftPercentPerMinute = CALIB_STABLE_DRIFT_PERCENT_PER_MINUTE_DEFAULT;
    Sondrix_Info_GetCalibrationLimit(INFO_STABLE_RSD_PERCENT, rsdPercent);
    Sondrix_Info_GetCalibrationLimit(INFO_STABLE_DRIFT_PERCENT_PER_MINUTE, driftPercentPerMinute);
}

/* Twenty one-second steps of one 'R' each; the phase's count is the
 * rounded mean of the counts. A lost link ends the phase at once, and so
 * does a phase that can no longer reach eleven counts: going on against a
 * sensor that does not answer only delays the error. */
static PhaseResult MeasurePhase(void)
{
    PhaseResult result = {PHASE_MEASURED, 0, 0, 0, {}, CALIB_VERDICT_NONE};
    Sondrix_CalibStatsReset(&result.stats);
    double rsdPercent = 0.0, driftPercentPerMinute = 0.0;
    ReadStableLimits(&rsdPercent, &driftPercentPerMinute);
    Sondrix_CalibrationTabClearReadout();
    unsigned sum = 0;
    for (int step = 0; step < MEASURING_STEPS; step++) {
        char reply[COMM_REPLY_SIZE];
        unsigned count = 0;
        const bool replied = Sondrix_Comm_Exchange(SONDRIX_CMD_READING, nullptr, reply,
                                                   sizeof reply, nullptr,
                                                   Sondrix_CalibrationCancelRequested) == 1;
        /* What is left of "\x10" "2500", or of a reply cut at a NUL,
         * looks whole but is not the count the sensor sent. */
        if (replied && HOST_DEV_COMM_RxPacketIsMarked() == 1) {
            result.cut++;
        } else if (replied && ReadCount(reply, &count)) {
            result.answered++;
            sum += count;
            /* A step is one second: the drift is over the steps' times,
             * so a missed reading leaves its gap. */
            Sondrix_CalibStatsAdd(&result.stats, (double)step, CountToVolts(count));
            result.verdict = Sondrix_CalibrationTabShowPhase(&result.stats, rsdPercent, driftPercentPerMinute);
        }
        if (Sondrix_Comm_IsLinkLost()) {
            result.end = PHASE_LINK_LOST;
            return result;
        }
        SetProgress(step);
        DelayWithEventProcessing(1.0);
        if (Sondrix_CalibrationCancelRequested()) {
            result.end = PHASE_CANCELLED;
            return result;
        }
        unsigned stepsLeft = (unsigned)(MEASURING_STEPS - 1 - step);
        if (result.answered + stepsLeft < MEASURING_MIN_REPLIES) {
            result.end = PHASE_TOO_FEW_READINGS;
            return result;
        }
    }
    result.count = (sum + result.answered / 2) / result.answered;
    return result;
}

/* RunState_LinkLosses() when the procedure began: an answer given after a
 * loss (shown while its dialog was open) must not reach a sensor found
 * again meanwhile, which may be another one. */
static unsigned gLinkLossesAtStart = 0;

static bool LinkLostSinceStart(void)
{
    return Sondrix_LinkLostSince(gLinkLossesAtStart);
}

/* How the operator answered a prompt. */
enum PromptAnswer { PROMPT_OK, PROMPT_CANCELLED, PROMPT_LINK_LOST };

/* Shows the prompt with Cancel dimmed. Anything but OK counts as a
 * cancel, and any answer after a lost link as the loss. */
static PromptAnswer AskToPlaceSensor(const char *title, const char *message)
{
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    RunState_DialogOpens(RUN_DIALOG_PROMPT);
    Sondrix_BeginOperatorWait();
    int shown = MessageBoxMain(title, message);
    Sondrix_EndOperatorWait();
    RunState_DialogCloses();
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 1);
    /* A quit ends the box's loop as if it had been answered. */
    const bool ok = shown == 0 && DidUserClickOkToCloseMsgBox() == 1;
    if (!Sondrix_CalibrationCancelRequested() && LinkLostSinceStart())
        return PROMPT_LINK_LOST;
    if (ok && !Sondrix_CalibrationCancelRequested())
        return PROMPT_OK;
    gCalibCancelRequested = 1;
    return PROMPT_CANCELLED;
}

static void CommonEnd(void)
{
    if (Sondrix_Comm_IsLinkLost())
        Sondrix_CalibrationTabRememberInterrupted();
    Sondrix_CalibrationTabRestorePage();
    Sondrix_Comm_ReqToClearCommCancelation();
    Sondrix_Comm_ExitVantrelAppMode();
    Sondrix_DoneWithTheTask();
}

/* Cancelled by the operator or by a quit; once 'U' was sent the sensor
 * may be in calibration mode, which it is taken out of. */
static void EndCancelled(bool calibrationModeAsked)
{
    SetStatus("SONDRIX Calibration was cancelled...");
    if (calibrationModeAsked)
        Sondrix_CalibrationTabEndCalibrationMode();
    RecordEnding(CALIB_OUTCOME_CANCELLED);
    CommonEnd();
}

static void EndWithLinkLost(void);

/* 'P' or 'U' got no answer: a sensor that may still stream, or that
 * answers 'R' with readings instead of counts, cannot be calibrated. */
static void EndWithoutCalibrationMode(bool calibrationModeAsked)
{
    if (Sondrix_Comm_IsLinkLost()) {
        EndWithLinkLost();
        return;
    }
    if (calibrationModeAsked)
        Sondrix_CalibrationTabEndCalibrationMode();
    Sondrix_CalibrationTabShowError("The sensor did not enter calibration mode. Nothing was written.");
    RecordEnding(CALIB_OUTCOME_NO_CALIBRATION_MODE);
    CommonEnd();
}

/* The save question. When a phase did not settle it says so first, with
 * its figures, names the values to be written, and answers no to Enter:
 * such a calibration is rarely wanted. */
static bool OperatorSaves(const PhaseResult &blank, const PhaseResult &standard, const char *offsetText,
                          const char *coefficientText)
{
    char question[QUESTION_SIZE] = "";
    size_t used = 0;
    for (const PhaseResult *phase : {&blank, &standard}) {
        if (phase->verdict != CALIB_VERDICT_SETTLING)
            continue;
        double mean = Sondrix_CalibStatsMean(&phase->stats);
        snprintf(question + used, sizeof question - used,
                 "The %s was still settling (drift %+.0f %%/min, RSD %.2f %%). ",
                 phase == &blank ? "blank" : "standard",
                 mean > 0.0 ? Sondrix_CalibStatsDriftPerMinute(&phase->stats) / mean * 100.0 : 0.0,
                 mean > 0.0 ? Sondrix_CalibStatsDeviation(&phase->stats) / mean * 100.0 : 0.0);
        used = strlen(question);
    }
    if (used > 0)
        snprintf(question + used, sizeof question - used,
                 "Save the new calibration anyway?\nOffset %s V, coefficient %s %s per Volt.",
                 offsetText, coefficientText, Sondrix_CalibrationTabUnit());
    Sondrix_BeginOperatorWait();
    const bool yes =
        used == 0 ? ConfirmPopup("Save New Calibrated Results",
                                 "Do you want to save the new Calibrated Offset and Coefficient?") == 1
                  : ConfirmPopupWithDefault("Save New Calibrated Results", question, 0) == 1;
    Sondrix_EndOperatorWait();
    return yes;
}

/* A link lost while the question was read (shown when it happened) ends
 * as a lost link whatever the answer: nothing reaches the sensor, nor one
 * found again meanwhile. */
static void EndSuccessfully(const PhaseResult &blank, const PhaseResult &standard, const char *offsetText,
                            const char *coefficientText)
{
    SetStatus("SONDRIX Calibration Done...");
    SetProgress(0);
    Sondrix_CalibrationTabShowMeasured(&blank.stats, &standard.stats, offsetText, coefficientText);
    RowValues(offsetText, coefficientText);
    const bool saves = OperatorSaves(blank, standard, offsetText, coefficientText);
    /* A quit closes the question unanswered: no one declined. */
    if (!saves && Sondrix_CalibrationCancelRequested()) {
        EndCancelled(true);
        return;
    }
    if (LinkLostSinceStart()) {
        EndWithLinkLost();
        return;
    }
    if (!saves) {
        Sondrix_CalibrationTabEndCalibrationMode();
        RecordEnding(CALIB_OUTCOME_DECLINED);
        CommonEnd();
        return;
    }
    CalibWriteEnd end = Sondrix_CalibrationTabWriteValues(&gCalibRow, offsetText, coefficientText);
    CalibOutcome outcome =
        Sondrix_CalibrationTabReportWriteEnd(end, CALIB_OUTCOME_SAVED_CONFIRMED, CALIB_OUTCOME_SAVED_UNCONFIRMED);
    if (end != CALIB_WRITE_NOT_RECORDED)
        RecordEnding(outcome);
    CommonEnd();
}

static void EndTooLow(void)
{
    Sondrix_CalibrationTabEndCalibrationMode();
    SetStatus("SONDRIX Calibration Error: Recalibrate Sensor, Calibration Solution too low.");
    MessagePopup("Calibration Error", "Recalibrate Sensor, Calibration Solution too low.");
    RecordEnding(CALIB_OUTCOME_TOO_LOW);
    CommonEnd();
}

/* The concentration is so large that the coefficient is not a number the
 * sensor could hold (the rule of what may be written refuses it):
 * refused like an invalid entry, nothing written. */
static void EndWithConcentrationError(void)
{
    Sondrix_CalibrationTabEndCalibrationMode();
    SetStatus("SONDRIX Calibration Error: Solution Concentration too large.");
    ShowConcentrationError();
    RecordEnding(CALIB_OUTCOME_CONCENTRATION_TOO_LARGE);
    CommonEnd();
}

/* Offset and coefficient from the two counts; false when the standard is
 * not clearly above the blank. */
static bool Evaluate(unsigned blank, unsigned standard, float concentration, float *offset,
                     double *coefficient)
{
    float blankVolts = CountToVolts(blank);
    float spanVolts = standard > blank ? CountToVolts(standard - blank) : 0.0f;
    if (blankVolts >= spanVolts || spanVolts - blankVolts <= kMinimumSpanAboveBlankVolts)
        return false;
    *offset = blankVolts;
    *coefficient = (double)concentration / (double)spanVolts;
    return true;
}

static PhaseResult MeasureInSolution(const char *calibratingText, const char *title, const char *prompt,
                                     const char *measuringText)
{
    SetStatus(calibratingText);
    switch (AskToPlaceSensor(title, prompt)) {
    case PROMPT_OK: break;
    case PROMPT_CANCELLED: return {PHASE_CANCELLED, 0, 0, 0, {}, CALIB_VERDICT_NONE};
    case PROMPT_LINK_LOST: return {PHASE_LINK_LOST, 0, 0, 0, {}, CALIB_VERDICT_NONE};
    }
    SetStatus(measuringText);
    SetProgress(0);
    return MeasurePhase();
}

/* Too few readings to average: no calibration is computed from them.
 * Replies the line cut were answers all the same: the words name the
 * line, not the sensor, when it took some. */
static void EndWithTooFewReadings(unsigned answered, unsigned cut)
{
    Sondrix_CalibrationTabEndCalibrationMode();
    char message[160];
    if (cut == 0)
        snprintf(message, sizeof message, "The sensor answered only %u of %d readings.", answered,
                 (int)MEASURING_STEPS);
    else
        snprintf(message, sizeof message,
                 "Only %u of %d readings came through whole: line noise cut %u of the sensor's "
                 "replies.",
                 answered, (int)MEASURING_STEPS, cut);
    Sondrix_CalibrationTabShowError(message);
    RecordEnding(CALIB_OUTCOME_TOO_FEW_READINGS);
    CommonEnd();
}

/* Nothing can be sent any more, 'X' included: the next connection to
 * this sensor takes it out of calibration mode (see CommonEnd). */
static void EndWithLinkLost(void)
{
    SetStatus("SONDRIX Calibration Error: the link to the sensor was lost. Nothing was written.");
    MessagePopup("Calibration Error", "The link to the sensor was lost. Nothing was written.");
    RecordEnding(CALIB_OUTCOME_LINK_LOST);
    CommonEnd();
}

/* A phase that did not measure ends the procedure; true when it did.
 * Its figures go into the record's row either way. */
static bool PhaseMeasured(const PhaseResult &phase, CalibPhaseStats *rowPhase, const CalibPhaseStats **rowField,
                          CalibVerdict *rowVerdict)
{
    *rowPhase = phase.stats;
    *rowField = rowPhase;
    *rowVerdict = phase.verdict;
    switch (phase.end) {
    case PHASE_MEASURED:
        return true;
    case PHASE_CANCELLED:
        EndCancelled(true);
        return false;
    case PHASE_TOO_FEW_READINGS:
        EndWithTooFewReadings(phase.answered, phase.cut);
        return false;
    case PHASE_LINK_LOST:
        EndWithLinkLost();
        return false;
    }
    return false;
}

void Sondrix_CalibrationTabSensorCalibrationButtonHandler(void)
{
    gCalibCancelRequested = 0;
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_CONCENTRATION, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 1);
    SetProgress(0);
    Sondrix_Comm_ReqToClearCommCancelation();

    float concentration = 0.0f;
    char concentrationText[CONCENTRATION_TEXT_SIZE];
    if (!ReadConcentration(&concentration, concentrationText, sizeof concentrationText)) {
        ShowConcentrationError();
        Sondrix_CalibrationTabRestorePage();
        Sondrix_Comm_ReqToClearCommCancelation();
        return;
    }

    StartRow(concentrationText);
    gLinkLossesAtStart = RunState_LinkLosses();
    Sondrix_BusyWithSomeTask(TASK_CALIBRATION);
    SetStatus("SONDRIX Calibration initializing. Please wait...");
    bool polling = gDeviceMode == DEVICE_MODE_POLLING ||
                   Sondrix_Comm_Exchange(SONDRIX_CMD_POLLING, nullptr, nullptr, 0, COMM_REPLY_POLLING,
                                         Sondrix_CalibrationCancelRequested) == 1;
    if (Sondrix_CalibrationCancelRequested()) {
        EndCancelled(false);
        return;
    }
    if (!polling) {
        EndWithoutCalibrationMode(false);
        return;
    }

    Sondrix_Comm_GoIntoVantrelAppMode();
    bool calibrating = Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION_BEGIN, nullptr, nullptr, 0,
                                             COMM_REPLY_CALIBRATION_BEGIN, Sondrix_CalibrationCancelRequested) == 1;
    if (Sondrix_CalibrationCancelRequested()) {
        EndCancelled(true);
        return;
    }
    if (!calibrating) {
        EndWithoutCalibrationMode(true);
        return;
    }

    PhaseResult blank = MeasureInSolution("SONDRIX Calibration: Calibrating with Blank Solution.", "Setting Blank",
                                          "Please insert SONDRIX into Blank Solution and click OK.",
                                          "SONDRIX Calibration: Setting SONDRIX Blank: Please wait...");
    if (!PhaseMeasured(blank, &gCalibRowBlank, &gCalibRow.blank, &gCalibRow.blankVerdict))
        return;
    PhaseResult standard =
        MeasureInSolution("SONDRIX Calibration: Calibrating with Standard Solution.", "Setting Standard",
                          "Please insert SONDRIX into Calibration Solution and click OK.",
                          "SONDRIX Calibration: Setting SONDRIX Standard: Please wait...");
    if (!PhaseMeasured(standard, &gCalibRowStandard, &gCalibRow.standard, &gCalibRow.standardVerdict))
        return;

    float offset = 0.0f;
    double coefficient = 0.0;
    char offsetText[CALIB_VALUE_TEXT_SIZE], coefficientText[CALIB_VALUE_TEXT_SIZE];
    if (!Evaluate(blank.count, standard.count, concentration, &offset, &coefficient))
        EndTooLow();
    else if (!Sondrix_CalibFormatValues((double)offset, coefficient, offsetText, coefficientText,
                                        sizeof offsetText))
        EndWithConcentrationError();
    else
        EndSuccessfully(blank, standard, offsetText, coefficientText);
}

void Sondrix_CalibrationTabSensorCancelCalibrationButtonHandler(void)
{
    gCalibCancelRequested = 1;
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    Sondrix_Comm_ReqToCancelCurCommSession();
}

int CalibrateSensorButtonClickedCallBack(int panel, int control, int event, void *callbackData,
                                         int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_WINDOW);
    Sondrix_ClearLatestReading();
    Sondrix_CalibrationTabSensorCalibrationButtonHandler();
    Sondrix_EndDeviceWork();
    return 0;
}

int CancelSensorCalibrationButtonCallBack(int panel, int control, int event, void *callbackData,
                                          int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_CalibrationTabSensorCancelCalibrationButtonHandler();
    return 0;
}
