/*
 * calibration_internal.h - what the calibration page's files share: the
 * cancel request and its stop check, the reading of the sensor's values,
 * the page's resting state and readout, the one way a calibration is
 * written into the sensor, and the record's rows.
 */
#pragma once

#include "calibration/calibration_record.h"
#include "calibration/calibration_stats.h"

/* The operator asked to cancel the running procedure. Set by the Cancel
 * button and by a prompt not answered OK, cleared when a procedure
 * starts and at init: the calibration procedure and the page
 * (calibration/calibration_procedure, calibration_tab) only. */
extern int gCalibCancelRequested;

/* The stop check of the page's stoppable exchanges: non-zero once the
 * operator asked to cancel or the program is quitting (a termination
 * signal among the ways), which ends a calibration as Cancel does. */
int Sondrix_CalibrationCancelRequested(void);

/* Reads the sensor's calibration with 'C' into gCalibOffset and
 * gCalibCoefficient and shows it. True when the sensor answered with both
 * values; otherwise the values are marked unknown (they keep their
 * numbers) and false is returned. */
bool Sondrix_CalibrationTabReadSensorValues(void);
/* The values no longer say what the sensor holds (a write or a restore it
 * did not confirm): shown as unknown, and the data log is told so. */
void Sondrix_CalibrationTabForgetSensorValues(void);

/* Commands usable again after a procedure, Cancel dimmed, progress 0. */
void Sondrix_CalibrationTabRestorePage(void);

/* The link went away while the sensor may still be in calibration mode,
 * where 'R' answers raw counts: remembered for the connected sensor's
 * serial number until that sensor is connected again. */
void Sondrix_CalibrationTabRememberInterrupted(void);

/* The connected sensor's unit (gDeviceUnitStr). */
const char *Sondrix_CalibrationTabUnit(void);

/* The phase under way: mean, deviation, drift and "Stable" (in the green
 * of "connected") or "Settling" (in the amber of a warning that may pass)
 * against the limits; returns which. */
CalibVerdict Sondrix_CalibrationTabShowPhase(const CalibPhaseStats *stats, double rsdPercent,
                                             double driftPercentPerMinute);
/* Empties the phase's figures and the measured summary. */
void Sondrix_CalibrationTabClearReadout(void);
/* "Blank: mean 0.07630 V, SD 0.00000 V, drift +0.00000 V per minute"
 * (bounded); returns what snprintf returns. */
int Sondrix_CalibrationTabFormatPhase(char *text, int size, const char *name, const CalibPhaseStats *stats);
/* Before the save question: the values it would write, as they would be
 * sent, and both phases' figures. */
void Sondrix_CalibrationTabShowMeasured(const CalibPhaseStats *blank, const CalibPhaseStats *standard,
                                        const char *offsetText, const char *coefficientText);

/* Ends the sensor's calibration mode ('X'). When it did not answer, the
 * sensor is remembered as one to take out of calibration mode at its
 * next connection; false then. */
bool Sondrix_CalibrationTabEndCalibrationMode(void);

/* How writing a calibration into the sensor ended. */
typedef enum {
    CALIB_WRITE_CONFIRMED,    /* echoed, and 'C' reports the values written */
    CALIB_WRITE_UNCONFIRMED,  /* sent, but not confirmed: the sensor may hold either */
    CALIB_WRITE_REFUSED,      /* the values break the rule: nothing was sent */
    CALIB_WRITE_NOT_RECORDED, /* the record's "writing" row did not reach the disk: nothing was sent */
    CALIB_WRITE_LINK_LOST,    /* no link before the first value: nothing was sent */
} CalibWriteEnd;

/* Writes a calibration into the sensor, which is in app mode and in
 * calibration mode: the record's "writing" row (the row given, with the
 * new values) first, then the offset ('O'), the coefficient ('L'), the
 * end of calibration mode ('X'), and the read-back ('C') of what the
 * sensor holds, which is what the program keeps. Nothing is sent when the
 * values break the rule, the link is gone, or the row could not be
 * written. The caller records the outcome. */
CalibWriteEnd Sondrix_CalibrationTabWriteValues(CalibRecordRow *row, const char *offsetText,
                                                const char *coefficientText);
/* Says on the status line and in a popup how a write that did not end
 * confirmed ended; the record's outcome for it. */
CalibOutcome Sondrix_CalibrationTabReportWriteEnd(CalibWriteEnd end, CalibOutcome confirmed,
                                                  CalibOutcome unconfirmed);

/* An error on the status line ("SONDRIX Calibration Error: the ...") and
 * in a popup ("The ..."). */
void Sondrix_CalibrationTabShowError(const char *message);

/* Before anything changes the sensor's calibration: the row as "writing",
 * made durable. False, said on the status line and in a popup, when it
 * could not be: then nothing may be written. */
bool Sondrix_CalibrationTabRecordWriting(CalibRecordRow *row);

/* Appends the row to the calibration record with the time, the sensor's
 * serial number, product id and unit filled in; a row that could not be
 * written is said after the page's status text. The restore of a
 * previous calibration follows the record. */
void Sondrix_CalibrationTabRecord(CalibRecordRow *row);
/* Fills in what a row says of the calibration on the sensor now. */
void Sondrix_CalibrationTabRowBefore(CalibRecordRow *row);
/* Usable while a sensor is connected whose earlier calibration the record
 * holds; dimmed otherwise, with the reason on the page. */
void Sondrix_CalibrationTabUpdatePreviousButton(void);
/* What the record offers to put back on the connected sensor. */
void Sondrix_CalibrationTabFindPrevious(CalibPrevious *previous);
/* The connected sensor's product id, kept from its connection. */
const char *Sondrix_CalibrationTabProductId(void);
/* The connected sensor has a serial number the record can know it by. */
bool Sondrix_CalibrationTabSensorHasSerialNumber(void);
/* The page's commands (calibrate, the two restores) usable or dimmed
 * around a restore: dimmed, a second click cannot start one inside the
 * waits of another. The previous-calibration restore is usable only when
 * the record allows it. */
void Sondrix_CalibrationTabSetCommandsUsable(int usable);
/* A restore's button: the handler runs with the page's commands dimmed
 * around it, as the run's restoring task; its work after the operator's
 * yes is device work that dims the window. */
void Sondrix_CalibrationTabRunRestore(void (*handler)(void));
/* Called by a restore's handler once the operator said yes: true, with the
 * device held to the restore's end, while the sensor asked about is still
 * connected; false when the link was lost since the question, which is
 * said and recorded (nothing was written). */
bool Sondrix_CalibrationTabRestoreMayWrite(CalibRecordRow *row);
