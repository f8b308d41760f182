/*
 * datalog_cadence.h - which readings the data log takes: the first of a
 * time base, then every Nth (N the interval in seconds, one reading a
 * second), and when the pending rows go to the file: once the oldest has
 * waited 60 seconds of reading time, so a crash loses at most a minute
 * even at long intervals.
 *
 * A logged row: 03/03/2021,08:15:42,12.30,N/A (date, time, the reading
 * with two decimals, its unit).
 */
#pragma once

#include <stdint.h>

enum {
    CSV_PENDING_MAX_AGE = 60, /* seconds a pending row may wait */
};

/* A log starts: nothing logged yet, no pending row waiting. */
void Sondrix_DatalogBeginCadence(void);
/* A new time base starts: the cadence takes the interval afresh and has
 * logged no reading yet. The real-time collection calls it. */
void Sondrix_DatalogRestartCadence(void);
/* One reading while logging runs (readingNumber counts from 1 within the
 * time base, stamp is its time in seconds since 2000): the cadence may
 * add one row for it. The stamp is also the log's clock for the
 * 60-second write. */
void Sondrix_DatalogApplyCadence(int readingNumber, uint32_t stamp, float value,
                                 const char *units);
