/*
 * record_appender_main.cpp - calibration_record_appender: appends rows to
 * the calibration record in the working directory until it is killed; the
 * record test kills it at random moments.
 */
#include <stdio.h>

#include "calibration/calibration_record.h"

int main()
{
    CalibRecordRow row{};
    row.secondsSince1900 = 3981848767.0;
    row.serialNumber = "SN1";
    row.productId = "SDX-200";
    row.unit = "mg/L";
    row.concentration = "25";
    row.beforeKnown = true;
    row.beforeOffset = 0.076f;
    row.beforeCoefficient = 50.0f;
    row.newOffset = "0.153";
    row.newCoefficient = "25.000";
    row.outcome = CALIB_OUTCOME_SAVED_CONFIRMED;
    char reason[128];
    for (;;)
        if (Sondrix_CalibRecordAppend(&row, reason, sizeof reason) != 1) {
            fprintf(stderr, "calibration_record_appender: %s\n", reason);
            return 1;
        }
}
