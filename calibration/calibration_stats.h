/*
 * calibration_stats.h - the running statistics of one measuring phase of a
 * calibration: mean, standard deviation and drift (the least-squares slope
 * over the readings taken, per minute) of the raw voltage, and whether
 * the phase reads stable. Pure: no window, no sensor, no clock.
 */
#pragma once

#include "numbers/running_stats.h"

/* Defaults of the settings-file limits of a stable phase. */
#define CALIB_STABLE_RSD_PERCENT_DEFAULT 0.5
#define CALIB_STABLE_DRIFT_PERCENT_PER_MINUTE_DEFAULT 1.0

/* Fewer readings than this say nothing about stability. */
enum { CALIB_STABLE_MIN_READINGS = 3 };

/* One phase so far, its times in seconds from the phase's start and its
 * values in volts. Start it with Sondrix_CalibStatsReset. */
typedef RunningStats CalibPhaseStats;

void Sondrix_CalibStatsReset(CalibPhaseStats *stats);
/* Adds the reading of `volts` taken `seconds` after the phase started. */
void Sondrix_CalibStatsAdd(CalibPhaseStats *stats, double seconds, double volts);

/* Mean voltage; 0 before the first reading. */
double Sondrix_CalibStatsMean(const CalibPhaseStats *stats);
/* Sample standard deviation (n - 1); 0 with fewer than two readings. */
double Sondrix_CalibStatsDeviation(const CalibPhaseStats *stats);
/* Least-squares slope in volts per minute; 0 with fewer than two
 * readings or when they were all taken at the same time. */
double Sondrix_CalibStatsDriftPerMinute(const CalibPhaseStats *stats);

/* 1 when at least CALIB_STABLE_MIN_READINGS were taken, the mean is above
 * 0, the relative standard deviation is under rsdPercent and the drift's
 * size is under driftPercentPerMinute of the mean per minute; else 0. */
int Sondrix_CalibStatsIsStable(const CalibPhaseStats *stats, double rsdPercent,
                               double driftPercentPerMinute);
