/*
 * calibration_internal.h - what the calibration page's three files share:
 * the cancel request and its stop check, the reading of the
 * sensor's values and the page's resting state.
 */
#pragma once

#include "calibration/calibration_record.h"
#include "calibration/calibration_stats.h"

/* The operator asked to cancel the running procedure. */
extern int gCalibCancelRequested;

/* The stop check of the page's stoppable exchanges: non-zero once the
 * operator asked to cancel. */
int Sondrix_CalibrationCancelRequested(void);

/* Reads the sensor's calibration with 'C' into gCalibOffset and
 * gCalibCoefficient and shows it. True when the sensor answered with both
 * values; otherwise the values are marked unknown (they keep their
 * numbers) and false is returned. */
bool Sondrix_CalibrationTabReadSensorValues(void);
/* The values no longer say what the sensor holds (a write or a restore it
 * did not confirm): shown as unknown, and the data log is told so. */
void Sondrix_CalibrationTabForgetSensorValues(void);

/* Get Data, Clear and Quit of the main window, dimmed while the page
 * talks to the sensor and usable again afterwards. */

/* Commands usable again after a procedure, Cancel dimmed, progress 0. */
void Sondrix_CalibrationTabRestorePage(void);

/* The link went away while the sensor may still be in calibration mode,
 * where 'R' answers raw counts: remembered for the connected sensor's
 * serial number until that sensor is connected again. */
void Sondrix_CalibrationTabRememberInterrupted(void);

/* The unit the page shows ("Not Available" before a sensor gave one). */
const char *Sondrix_CalibrationTabUnit(void);

/* The phase under way: mean, deviation, drift and "Stable" or "Settling"
 * against the limits. */
void Sondrix_CalibrationTabShowPhase(const CalibPhaseStats *stats, double rsdPercent,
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

/* Room for a value as it is sent ("%1.3f" of a single-precision number). */
enum { CALIB_VALUE_TEXT_SIZE = 64 };

/* Writes the offset ('O') and the coefficient ('L') as given, then reads
 * back with 'C' what the sensor holds, which is what the program keeps.
 * True when the sensor echoed both and now reports them (at its single
 * precision). The sensor must be in app mode. */
bool Sondrix_CalibrationTabWriteAndConfirm(const char *offsetText, const char *coefficientText);
/* Says on the status line and in a popup that the sensor did not confirm
 * a written calibration. */
void Sondrix_CalibrationTabReportUnconfirmed(void);

/* Appends the row to the calibration record with the time, the sensor's
 * serial number, product id and unit filled in; a row that could not be
 * written is said after the page's status text. The restore of a
 * previous calibration follows the record. */
void Sondrix_CalibrationTabRecord(CalibRecordRow *row);
/* Fills in what a row says of the calibration on the sensor now. */
void Sondrix_CalibrationTabRowBefore(CalibRecordRow *row);
/* Usable while a sensor is connected whose earlier calibration the record
 * holds; dimmed otherwise. */
void Sondrix_CalibrationTabUpdatePreviousButton(void);
/* The page's commands (calibrate, the two restores) usable or dimmed
 * around a restore: dimmed, a second click cannot start one inside the
 * waits of another. The previous-calibration restore is usable only when
 * the record allows it. */
void Sondrix_CalibrationTabSetCommandsUsable(int usable);
/* A restore's button: the handler runs as device work that dims the
 * window, with the page's commands dimmed around it. */
void Sondrix_CalibrationTabRunRestore(void (*handler)(void));
