/*
 * calibration_tab.h - the calibration page and the sensor's calibration
 * values (offset in volts, coefficient in reading units per volt).
 */
#pragma once

/* The connected sensor's calibration values as it last reported them
 * (0 before its first answer to 'C'). Written only by the calibration
 * page's reading of a 'C' reply and its init (calibration/calibration_tab);
 * read by the page, the procedures, the record and the data log's
 * header. */
extern float gCalibOffset;
extern float gCalibCoefficient;

/* True while gCalibOffset and gCalibCoefficient hold what the sensor last
 * reported; false before its first answer to 'C', when a read-back got no
 * answer, and after a factory restore it did not confirm. The data log's
 * header relies on it. */
bool Sondrix_CalibrationTabValuesKnown(void);

/* Reads "offset, coefficient" from a reply to 'C' as "%f, %f" does: the
 * count of values read (0, 1 or 2); values not read stay as they are. */
int Sondrix_CalibrationReadReplyValues(const char *reply, float *offset, float *coefficient);
/* The standard's concentration as typed: a whole number above 0, digits
 * only (no sign, point or blank), finite in single precision. */
bool Sondrix_CalibrationConcentrationOfText(const char *text, float *concentration);

void Sondrix_CalibrationTabInit(void);
void Sondrix_CalibrationTabDeviceIsConnected(void);
/* The sensor went away while its page stays shown: nothing there can be
 * sent until a sensor is connected again. */
void Sondrix_CalibrationTabDeviceIsGone(void);
/* Shows the connected sensor's unit, gDeviceUnitStr. */
void Sondrix_CalibrationTabShowUnit(void);
/* Opens the folder that holds the calibration record in the desktop's
 * file manager; a failure is said on the page's status line. */
void Sondrix_CalibrationTabOpenRecordFolder(void);
int OpenCalibrationRecordFolderCallBack(int panel, int control, int event, void *callbackData,
                                        int eventData1, int eventData2);
/* First thing after a connection: a sensor whose calibration was cut off
 * by a lost link is taken out of calibration mode ('X') and out of app
 * mode before anything else is asked of it. Nothing is sent otherwise. */
void Sondrix_CalibrationTabLeaveInterruptedCalibration(void);

/* The two-point calibration; returns when it has ended in any way. */
void Sondrix_CalibrationTabSensorCalibrationButtonHandler(void);
/* Asks the running calibration to stop at its next check; the exchange
 * under way ends at once. */
void Sondrix_CalibrationTabSensorCancelCalibrationButtonHandler(void);
/* The factory restore, after the operator's confirmation. */
void Sondrix_CalibrationTabRestoreFactoryCalibButtonHandler(void);

int CalibrateSensorButtonClickedCallBack(int panel, int control, int event, void *callbackData,
                                         int eventData1, int eventData2);
int CancelSensorCalibrationButtonCallBack(int panel, int control, int event, void *callbackData,
                                          int eventData1, int eventData2);
/* Puts back the calibration the record says was on this sensor before its
 * last write, after the operator's confirmation. */
void Sondrix_CalibrationTabRestorePreviousCalibButtonHandler(void);
int RestorePreviousCalibButtonCallBack(int panel, int control, int event, void *callbackData,
                                       int eventData1, int eventData2);
int RestoreFactoryCalibButtonCallBack(int panel, int control, int event, void *callbackData,
                                      int eventData1, int eventData2);
