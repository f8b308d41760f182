/*
 * calibration_write.cpp - writing a calibration into the sensor: the
 * rule checked first, the record's "writing" row made durable before the
 * first value goes out, then 'O', 'L', the end of calibration mode ('X')
 * and the read-back ('C') of what the sensor holds. The calibration, the
 * restore of a previous calibration and the factory restore all write
 * through here, so none can put into the sensor what no calibration
 * could produce, or change it without the record knowing.
 */
#include <stdio.h>
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "calibration/calibration_internal.h"
#include "calibration/calibration_tab.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

enum { MESSAGE_SIZE = 400 };

static void SetStatus(const char *text)
{
    SetCtrlVal(gCalibrationTabPanel, CALIB_STATUS, text);
}

/* "SONDRIX Calibration Error: the ..." on the status line, the message
 * as it is in a popup. */
void Sondrix_CalibrationTabShowError(const char *message)
{
    char status[MESSAGE_SIZE];
    int n = snprintf(status, sizeof status, "SONDRIX Calibration Error: %s", message);
    int first = n - (int)strlen(message);
    if (first > 0 && first < (int)sizeof status)
        status[first] = (char)tolower((unsigned char)status[first]);
    SetStatus(status);
    MessagePopup("Calibration Error", message);
}

/* True when the sensor echoed the value's text. */
static bool WriteValue(unsigned char command, const char *text)
{
    return Sondrix_Comm_Exchange(command, text, nullptr, 0, text, nullptr) == 1;
}

/* The sensor keeps a written value in single precision and reports that:
 * above 16384 its three decimals are no longer those of the text sent
 * (153847.832 is held as 153847.828125), so the report is compared with
 * the text sent as the sensor holds it, not as this program computed it. */
static bool SensorHoldsText(float reported, const char *sent)
{
    return reported == strtof(sent, nullptr);
}

CalibWriteEnd Sondrix_CalibrationTabWriteValues(CalibRecordRow *row, const char *offsetText,
                                                const char *coefficientText)
{
    SetInputMode(gCalibrationTabPanel, CALIB_CANCEL_BUTTON, 0);
    row->newOffset = offsetText;
    row->newCoefficient = coefficientText;
    CalibWriteEnd refused = CALIB_WRITE_CONFIRMED;
    if (!Sondrix_CalibValueTextsFollowTheRule(offsetText, coefficientText))
        refused = CALIB_WRITE_REFUSED;
    else if (Sondrix_Comm_IsLinkLost())
        refused = CALIB_WRITE_LINK_LOST;
    else if (!Sondrix_CalibrationTabRecordWriting(row))
        refused = CALIB_WRITE_NOT_RECORDED;
    if (refused != CALIB_WRITE_CONFIRMED) {
        /* Without a link this only remembers the sensor for its next
         * connection. */
        Sondrix_CalibrationTabEndCalibrationMode();
        return refused;
    }
    bool offsetTaken = WriteValue(SONDRIX_CMD_OFFSET, offsetText);
    bool coefficientTaken = WriteValue(SONDRIX_CMD_COEFFICIENT, coefficientText);
    Sondrix_CalibrationTabEndCalibrationMode();
    if (!Sondrix_CalibrationTabReadSensorValues())
        return CALIB_WRITE_UNCONFIRMED;
    return offsetTaken && coefficientTaken && SensorHoldsText(gCalibOffset, offsetText) &&
                   SensorHoldsText(gCalibCoefficient, coefficientText)
               ? CALIB_WRITE_CONFIRMED
               : CALIB_WRITE_UNCONFIRMED;
}


CalibOutcome Sondrix_CalibrationTabReportWriteEnd(CalibWriteEnd end, CalibOutcome confirmed,
                                                  CalibOutcome unconfirmed)
{
    switch (end) {
    case CALIB_WRITE_CONFIRMED:
        return confirmed;
    case CALIB_WRITE_UNCONFIRMED:
        Sondrix_CalibrationTabShowError("The sensor did not confirm the new calibration.");
        return unconfirmed;
    case CALIB_WRITE_REFUSED:
        Sondrix_CalibrationTabShowError("The calibration's values are outside what a calibration can produce: nothing was written.");
        return CALIB_OUTCOME_RECORD_DAMAGED;
    case CALIB_WRITE_NOT_RECORDED: /* said already */
        return CALIB_OUTCOME_CANCELLED;
    case CALIB_WRITE_LINK_LOST:
        Sondrix_CalibrationTabShowError("The link to the sensor was lost. Nothing was written.");
        return CALIB_OUTCOME_LINK_LOST;
    }
    return unconfirmed;
}
