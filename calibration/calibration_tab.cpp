/*
 * calibration_tab.cpp - the calibration page's start state, the sensor's
 * calibration values (read with 'C' after a connection, a saved
 * calibration and a factory restore) and how the page shows them, the
 * unit it shows, and the cancel check the page's stoppable exchanges use.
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
#include "runtime/runtime.h"

float gCalibOffset = 0.0f;
float gCalibCoefficient = 0.0f;
int gCalibCancelRequested = 0;
static char gCalibDeviceUnitStr[DEVICE_UNIT_SIZE] = "Not Available";

static bool gCalibValuesKnown = false;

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
                 (double)gCalibOffset, (double)gCalibCoefficient, gCalibDeviceUnitStr);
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
    Sondrix_CopyText(gCalibDeviceUnitStr, sizeof gCalibDeviceUnitStr, "Not Available");
    SetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, 0);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "");
    gCalibOffset = 0.0f;
    gCalibCoefficient = 0.0f;
    ShowSensorValues();
}

int Sondrix_CalibrationCancelRequested(void)
{
    return gCalibCancelRequested;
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
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION, nullptr, reply, sizeof reply, nullptr,
                              nullptr) == 1)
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

void Sondrix_CalibrationTabUpdatePreviousButton(void)
{
    bool usable = gDeviceConnected &&
                  Sondrix_CalibRecordFindPrevious(gSerialNumber, nullptr, 0, nullptr, 0, nullptr, 0) == 1;
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON, usable ? 1 : 0);
}

void Sondrix_CalibrationTabDeviceIsGone(void)
{
    Sondrix_CalibrationTabSetCommandsUsable(0);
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

void Sondrix_CalibrationTabRunRestore(void (*handler)(void))
{
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_WINDOW);
    Sondrix_CalibrationTabSetCommandsUsable(0);
    handler();
    Sondrix_CalibrationTabSetCommandsUsable(1);
    Sondrix_EndDeviceWork();
}

void Sondrix_CalibrationTabRowBefore(CalibRecordRow *row)
{
    row->beforeKnown = gCalibValuesKnown;
    row->beforeOffset = gCalibOffset;
    row->beforeCoefficient = gCalibCoefficient;
}

void Sondrix_CalibrationTabRecord(CalibRecordRow *row)
{
    GetCurrentDateTime(&row->secondsSince1900);
    row->serialNumber = gSerialNumber;
    row->productId = gCalibProductId;
    row->unit = gCalibDeviceUnitStr;
    char reason[160] = "";
    if (Sondrix_CalibRecordAppend(row, reason, sizeof reason) != 1) {
        char status[320] = "", text[640];
        GetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, status, sizeof status);
        snprintf(text, sizeof text, "%s%sThe calibration record could not be written (%s).", status,
                 status[0] != '\0' ? " " : "", reason);
        SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, text);
    }
    Sondrix_CalibrationTabUpdatePreviousButton();
}

const char *Sondrix_CalibrationTabUnit(void)
{
    return gCalibDeviceUnitStr;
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
    Sondrix_Comm_Exchange(SONDRIX_CMD_CALIBRATION_END, nullptr, nullptr, 0, COMM_REPLY_CALIBRATION_END,
                          nullptr);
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

void Sondrix_CalibrationTabSetDeviceUnitStr(const char *text)
{
    if (text == nullptr)
        return;
    Sondrix_CopyText(gCalibDeviceUnitStr, sizeof gCalibDeviceUnitStr, text);
    SetCtrlVal(gCalibrationTabPanel, CALIB_UNITS, gCalibDeviceUnitStr);
    ShowSensorValues();
}
