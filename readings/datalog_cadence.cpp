/*
 * datalog_cadence.cpp - turns every Nth reading of a time base into a log
 * row and sends the pending rows to the file once the oldest has waited a
 * minute of reading time.
 */
#include "readings/datalog_cadence.h"

#include <stdio.h>
#include <string.h>

#include "datetime/rtc_util.h"
#include "readings/csv_writer.h"
#include "readings/datalog.h"

/* The interval of the running time base, and its last logged reading
 * (0: none yet). Written by the cadence alone. */
static int gLogInterval = 0;
static int gLastLoggedReading = 0;

/* The 60-second write: reading time (seconds since 2000) when the oldest
 * pending row was first seen by the cadence. */
static uint32_t gPendingSince = 0;
static bool gPendingSinceKnown = false;

void Sondrix_DatalogBeginCadence(void)
{
    Sondrix_DatalogRestartCadence();
    gPendingSinceKnown = false;
}

void Sondrix_DatalogRestartCadence(void)
{
    gLogInterval = GetCurrentDataloggingInterval();
    gLastLoggedReading = 0;
}

static void LogReading(uint32_t stamp, float value, const char *units)
{
    const char *path = Sondrix_DatalogFilePath();
    char dateAndTime[32] = "";
    RTC_UTIL_FormatShortDateTimeFormatSince2000(stamp, dateAndTime);
    char *time = strchr(dateAndTime, ' ');
    if (time != nullptr)
        *time++ = '\0';
    CSV_AddDataToRowInfo(path, dateAndTime, 0);
    CSV_AddDataToRowInfo(path, time != nullptr ? time : "", 0);
    char field[64];
    snprintf(field, sizeof field, "%1.2f", value);
    CSV_AddDataToRowInfo(path, field, 0);
    CSV_AddDataToRowInfo(path, units != nullptr ? units : "", 0);
    CSV_AddDataToRowInfo(path, nullptr, 1);
}

/* Writes the pending rows once the oldest has waited a minute of reading
 * time. A clock set back starts the wait afresh; a failed write waits
 * another minute before the next try (an overflow tries sooner). */
static void WriteWhenOldestRowHasWaited(uint32_t now)
{
    if (!CSV_HasPendingText()) {
        gPendingSinceKnown = false;
        return;
    }
    if (!gPendingSinceKnown || now < gPendingSince) {
        gPendingSince = now;
        gPendingSinceKnown = true;
        return;
    }
    if (now - gPendingSince < CSV_PENDING_MAX_AGE)
        return;
    if (CSV_LogAllDataToLogFile(Sondrix_DatalogFilePath()) == 1)
        gPendingSinceKnown = false;
    else
        gPendingSince = now;
}

void Sondrix_DatalogApplyCadence(int readingNumber, uint32_t stamp, float value,
                                 const char *units)
{
    if (!Sondrix_DatalogIsActive())
        return;
    if (gLastLoggedReading == 0) {
        gLastLoggedReading = readingNumber;
        gLogInterval = GetCurrentDataloggingInterval();
        LogReading(stamp, value, units);
    } else if (readingNumber >= gLastLoggedReading + gLogInterval) {
        gLastLoggedReading += gLogInterval;
        LogReading(stamp, value, units);
    }
    WriteWhenOldestRowHasWaited(stamp);
}
