/*
 * calibration_tab.cpp - the calibration page's start state, the reading of
 * the sensor's calibration after a connection, and the unit it shows.
 * The two-point procedure and the factory restore come with their
 * buttons' work.
 */
#include "calibration/calibration_tab.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

float gCalibOffset = 0.0f;
float gCalibCoefficient = 0.0f;
static int gCalibCancelRequested = 0;
static char gCalibDeviceUnitStr[DEVICE_UNIT_SIZE] = "Not Available";

static bool gCalibValuesKnown = false;

bool Sondrix_CalibrationTabValuesKnown(void)
{
    return gCalibValuesKnown;
}

void Sondrix_CalibrationTabInit(void)
{
    gCalibValuesKnown = false;
    gCalibCancelRequested = 0;
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, 0);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, 0);
    Sondrix_CopyText(gCalibDeviceUnitStr, sizeof gCalibDeviceUnitStr, "Not Available");
    SetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, 0);
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, "");
    gCalibOffset = 0.0f;
    gCalibCoefficient = 0.0f;
}

/* Reads "offset, coefficient" from a 'C' reply; values the reply does
 * not hold stay as they are. */
static void ReadCalibrationReply(const char *reply)
{
    float offset = gCalibOffset;
    float coefficient = gCalibCoefficient;
    int got = sscanf(reply, "%f, %f", &offset, &coefficient);
    if (got >= 1)
        gCalibOffset = offset;
    if (got >= 2)
        gCalibCoefficient = coefficient;
    gCalibValuesKnown = got >= 2;
}

void Sondrix_CalibrationTabDeviceIsConnected(void)
{
    SetInputMode(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON, 1);
    SetInputMode(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON, 1);
    char *reply = nullptr;
    if (Sondrix_Comm_ExchangeWithRetries(SONDRIX_CMD_CALIBRATION, nullptr, 0, &reply, nullptr, COMM_REPLY_TIMEOUT,
                                         nullptr) == 1 &&
        reply != nullptr)
        ReadCalibrationReply(reply);
}

void Sondrix_CalibrationTabSetDeviceUnitStr(const char *text)
{
    if (text == nullptr)
        return;
    Sondrix_CopyText(gCalibDeviceUnitStr, sizeof gCalibDeviceUnitStr, text);
    SetCtrlVal(gCalibrationTabPanel, CALIB_UNITS, gCalibDeviceUnitStr);
}

const char *Sondrix_CalibrationTabDeviceUnitStr(void)
{
    return gCalibDeviceUnitStr;
}

int CalibrateSensorButtonClickedCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int CancelSensorCalibrationButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int RestoreFactoryCalibButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}
