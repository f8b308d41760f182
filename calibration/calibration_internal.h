/*
 * calibration_internal.h - what the calibration page's three files share:
 * the cancel request and its stop check, the reading of the
 * sensor's values and the page's resting state.
 */
#pragma once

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
