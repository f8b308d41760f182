/*
 * calibration_tab.cpp - the calibration page's start state, the sensor's
 * calibration values (read with 'C' after a connection, a saved
 * calibration and a factory restore) and how the page shows them, the
 * unit it shows, the cancel check the page's stoppable exchanges use, the
 * end of calibration mode, and the page's side of the calibration record:
 * its rows, its path and folder, and whether (and why not) it lets the
 * previous calibration be put back.
 */
#include "calibration/calibration_tab.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "devlink/device_commands.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "runtime/runtime.h"

float gCalibOffset = 0.0f;
float gCalibCoefficient = 0.0f;
int gCalibCancelRequested = 0;

static bool gCalibValuesKnown = false;

enum { RECORD_NOTE_SIZE = 1400 };
static const char kNoSerialNumberNote[] =
    "This sensor reports no serial number: the calibration record cannot tell its calibrations from "
    "another sensor's, so none is put back.";

static void ShowRecordPath(void);

/* Serial number of the sensor whose calibration a lost link cut off, or
 * empty. Written by the procedure's end and by the next connection to that
 * sensor, which clears it. */
static char gCalibInterruptedSerial[SERIAL_NUMBER_SIZE] = "";

/* The connected sensor's product id for the record, kept from the
 * connection (the identity is gone once a link is lost). Written on each
 * connection. */
static char gCalibProductId[SERIAL_NUMBER_SIZE] = "";

bool Sondrix_CalibrationTabValuesKnown(void)
{
    return gCalibValuesKnown;
}

/* The sensor's values as the data log's header writes them, or "unknown"
 * while the program does not know what the sensor holds. */
static void ShowSensorValues(void)
{
    char text[160];
    if (gCalibValuesKnown)
        snprintf(text, sizeof text, "Offset = %1.2f Volts; Calibration Coefficient = %1.2f %s per Volt",
                 (double)gCalibOffset, (double)gCalibCoefficient, gDeviceUnitStr);
    else
        snprintf(text, sizeof text, "unknown");
    SetCtrlVal(gCalibrationTabPanel, CALIB_SENSOR_VALUES, text);
}

void Sondrix_CalibrationTabInit(void)
{
    gCalibValuesKnown = false;
    gCalibCancelRequested = 0;
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, 0);
    SetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, 0);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "");
    gCalibOffset = 0.0f;
    gCalibCoefficient = 0.0f;
    ShowSensorValues();
    ShowRecordPath();
}

int Sondrix_CalibrationCancelRequested(void)
{
    return gCalibCancelRequested || Sondrix_Comm_IsQuitRequested();
}

int Sondrix_CalibrationReadReplyValues(const char *reply, float *offset, float *coefficient)
{
    int got = sscanf(reply, "%f, %f", offset, coefficient);
    return got < 0 ? 0 : got;
}

/* Reads "offset, coefficient" from a 'C' reply; values the reply does
 * not hold stay as they are. */
static void ReadCalibrationReply(const char *reply)
{
    float offset = gCalibOffset;
    float coefficient = gCalibCoefficient;
    int got = Sondrix_CalibrationReadReplyValues(reply, &offset, &coefficient);
    if (got >= 1)
        gCalibOffset = offset;
    if (got >= 2)
        gCalibCoefficient = coefficient;
    gCalibValuesKnown = got >= 2;
}

bool Sondrix_CalibrationTabReadSensorValues(void)
{
    char reply[COMM_REPLY_SIZE];
    /* A reply the link layer cut may have lost digits ("50.000" cut at
     * a NUL reads 5): values the sensor did not send are not shown. */
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION, nullptr, reply, sizeof reply, nullptr,
                              nullptr) == 1 &&
        HOST_DEV_COMM_RxPacketIsMarked() != 1)
        ReadCalibrationReply(reply);
    else
        gCalibValuesKnown = false;
    ShowSensorValues();
    return gCalibValuesKnown;
}

void Sondrix_CalibrationTabForgetSensorValues(void)
{
    gCalibValuesKnown = false;
    ShowSensorValues();
}

void Sondrix_CalibrationTabDeviceIsConnected(void)
{
    char *productId = nullptr;
    Sondrix_CopyText(gCalibProductId, sizeof gCalibProductId,
                     Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_PRODUCT_ID, &productId) == 1 && productId
                         ? productId
                         : "");
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, 1);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, 1);
    Sondrix_CalibrationTabUpdatePreviousButton();
    Sondrix_CalibrationTabReadSensorValues();
}

const char *Sondrix_CalibrationTabProductId(void)
{
    return gCalibProductId;
}

bool Sondrix_CalibrationTabSensorHasSerialNumber(void)
{
    return gSerialNumber[strspn(gSerialNumber, " ")] != '\0';
}

void Sondrix_CalibrationTabFindPrevious(CalibPrevious *previous)
{
    Sondrix_CalibRecordFindPrevious(gSerialNumber, gCalibProductId, previous, nullptr, 0);
}

/* Why the previous calibration is or is not offered, on the page. */
static void ShowRecordNote(const char *text)
{
    SetCtrlVal(gCalibrationTabPanel, CALIB_RECORD_NOTE, text);
}

void Sondrix_CalibrationTabUpdatePreviousButton(void)
{
    CalibPrevious previous{};
    char problem[RECORD_NOTE_SIZE] = "";
    bool serial = Sondrix_CalibrationTabSensorHasSerialNumber();
    if (gDeviceConnected && serial)
        Sondrix_CalibRecordFindPrevious(gSerialNumber, gCalibProductId, &previous, problem, sizeof problem);
    bool usable = gDeviceConnected && previous.kind != CALIB_PREVIOUS_NONE;
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, usable ? 1 : 0);

    char note[RECORD_NOTE_SIZE * 2] = "";
    if (gDeviceConnected && !serial)
        snprintf(note, sizeof note, "%s", kNoSerialNumberNote);
    else if (usable && previous.outcomeUnknown)
        snprintf(note, sizeof note,
                 "The outcome of the last write to this sensor (%s) is unknown: it may hold either calibration.",
                 previous.when);
    if (problem[0] != '\0')
        snprintf(note + strlen(note), sizeof note - strlen(note), "%s%s", note[0] != '\0' ? " " : "", problem);
    ShowRecordNote(note);
    SetCtrlAttributeText(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, ATTR_DESCRIPTION,
                     gDeviceConnected && !serial ? kNoSerialNumberNote : "");
}

void Sondrix_CalibrationTabDeviceIsGone(void)
{
    Sondrix_CalibrationTabSetCommandsUsable(0);
    /* Shown while a calibration waits at a prompt or its question: the
     * sensor is in calibration mode, and the next connection to it takes
     * it out, also when it is found again before the procedure ends. */
    if (RunState_Task() == RUN_TASK_CALIBRATING)
        Sondrix_CalibrationTabRememberInterrupted();
}

void Sondrix_CalibrationTabSetCommandsUsable(int usable)
{
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, usable);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, usable);
    if (usable)
        Sondrix_CalibrationTabUpdatePreviousButton();
    else
        SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, 0);
}

/* The restore's question is read with the device free, so that a link
 * lost meanwhile is shown when it happens; the device is held from the
 * operator's yes (Sondrix_CalibrationTabRestoreMayWrite) to the end. */
static bool gRestoreHoldsDevice = false;
static unsigned gRestoreLinkLossesAsked = 0;

void Sondrix_CalibrationTabRunRestore(void (*handler)(void))
{
    RunState_RestoreBegins();
    gRestoreLinkLossesAsked = RunState_LinkLosses();
    Sondrix_CalibrationTabSetCommandsUsable(0);
    handler();
    Sondrix_CalibrationTabSetCommandsUsable(1);
    RunState_RestoreEnded();
    if (gRestoreHoldsDevice) {
        gRestoreHoldsDevice = false;
        Sondrix_EndDeviceWork();
    }
}

bool Sondrix_CalibrationTabRestoreMayWrite(CalibRecordRow *row)
{
    if (Sondrix_LinkLostSince(gRestoreLinkLossesAsked)) {
        Sondrix_CalibrationTabShowError("The link to the sensor was lost. Nothing was written.");
        row->outcome = CALIB_OUTCOME_LINK_LOST;
        Sondrix_CalibrationTabRecord(row);
        return false;
    }
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_WINDOW);
    gRestoreHoldsDevice = true;
    return true;
}

void Sondrix_CalibrationTabRowBefore(CalibRecordRow *row)
{
    row->beforeKnown = gCalibValuesKnown;
    row->beforeOffset = gCalibOffset;
    row->beforeCoefficient = gCalibCoefficient;
}

/* Appends the row with the time and the connected sensor filled in. */
static bool AppendRow(CalibRecordRow *row, char *reason, int size)
{
    GetCurrentDateTime(&row->secondsSince1900);
    row->serialNumber = gSerialNumber;
    row->productId = gCalibProductId;
    row->unit = gDeviceUnitStr;
    return Sondrix_CalibRecordAppend(row, reason, size) == 1;
}

void Sondrix_CalibrationTabRecord(CalibRecordRow *row)
{
    char reason[160] = "";
    if (!AppendRow(row, reason, sizeof reason)) {
        char status[320] = "", text[640];
        GetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, status, sizeof status);
        snprintf(text, sizeof text, "%s%sThe calibration record could not be written (%s).", status,
                 status[0] != '\0' ? " " : "", reason);
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, text);
    }
    Sondrix_CalibrationTabUpdatePreviousButton();
}

bool Sondrix_CalibrationTabRecordWriting(CalibRecordRow *row)
{
    CalibOutcome outcome = row->outcome;
    row->outcome = CALIB_OUTCOME_WRITING;
    char reason[160] = "";
    bool written = AppendRow(row, reason, sizeof reason);
    row->outcome = outcome;
    if (written)
        return true;
    char message[400];
    snprintf(message, sizeof message,
             "The calibration record could not be written (%s): nothing was written to the sensor.", reason);
    Sondrix_CalibrationTabShowError(message);
    return false;
}

const char *Sondrix_CalibrationTabUnit(void)
{
    return gDeviceUnitStr;
}

void Sondrix_CalibrationTabRememberInterrupted(void)
{
    Sondrix_CopyText(gCalibInterruptedSerial, sizeof gCalibInterruptedSerial, gSerialNumber);
}

void Sondrix_CalibrationTabLeaveInterruptedCalibration(void)
{
    char *serial = nullptr;
    if (gCalibInterruptedSerial[0] == '\0' ||
        Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_SERIAL_NUMBER, &serial) != 1 || serial == nullptr ||
        strcmp(serial, gCalibInterruptedSerial) != 0)
        return;
    gCalibInterruptedSerial[0] = '\0';
    if (!gCommAppMode)
        Sondrix_Comm_GoIntoVantrelAppMode();
    /* Unanswered, the sensor is remembered again for the next connection. */
    Sondrix_CalibrationTabEndCalibrationMode();
    Sondrix_Comm_ExitVantrelAppMode();
}

void Sondrix_CalibrationTabRestorePage(void)
{
    /* A sensor lost meanwhile (looked for while its popup was read) gets
     * no new command from here. */
    Sondrix_CalibrationTabSetCommandsUsable(gDeviceConnected ? 1 : 0);
    SetInputMode(gCalibrationTabPanel, CALIB_CONCENTRATION, 1);
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    SetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, 0);
}

void Sondrix_CalibrationTabShowUnit(void)
{
    SetCtrlVal(gCalibrationTabPanel, CALIB_UNITS, gDeviceUnitStr);
    ShowSensorValues();
}

bool Sondrix_CalibrationTabEndCalibrationMode(void)
{
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION_END, nullptr, nullptr, 0, COMM_REPLY_CALIBRATION_END,
                              nullptr) == 1)
        return true;
    Sondrix_CalibrationTabRememberInterrupted();
    return false;
}

/* The record's path on the page, for finding it with a file manager. */
static void ShowRecordPath(void)
{
    char path[RT_PATH_SIZE] = "", text[RT_PATH_SIZE + 32];
    if (!Sondrix_CalibRecordPath(path, sizeof path))
        snprintf(path, sizeof path, "%s", CALIB_RECORD_FILE_NAME);
    snprintf(text, sizeof text, "Calibration record: %s", path);
    SetCtrlVal(gCalibrationTabPanel, CALIB_RECORD_PATH, text);
}

void Sondrix_CalibrationTabOpenRecordFolder(void)
{
    char path[RT_PATH_SIZE] = "", folder[RT_PATH_SIZE] = "";
    if (!Sondrix_CalibRecordPath(path, sizeof path) ||
        SplitPath(path, nullptr, 0, folder, sizeof folder, nullptr, 0) != 0 || RT_OpenFolder(folder) != 0) {
        char text[RT_PATH_SIZE + 64];
        snprintf(text, sizeof text, "The folder %s could not be opened.", folder[0] != '\0' ? folder : path);
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, text);
    }
}

int OpenCalibrationRecordFolderCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                                        int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_CalibrationTabOpenRecordFolder();
    return 0;
}
