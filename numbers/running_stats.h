/*
 * running_stats.h - statistics of a series of timed values, updated one
 * value at a time: count, mean, sample standard deviation, extremes, and
 * the least-squares line through them (slope and R squared). Welford's
 * update, extended to the covariance of time and value, keeps nearly
 * equal values from cancelling out. Pure: no window, no clock.
 *
 * The calibration's phase statistics and the statistics of a stretch of
 * readings on the data pages are both these.
 */
#pragma once

typedef struct {
    int n;           /* values taken */
    double meanT;    /* mean time of the values, in seconds */
    double meanV;    /* mean value */
    double sumVV;    /* sum of squared value deviations from meanV */
    double sumTT;    /* sum of squared time deviations from meanT */
    double sumTV;    /* sum of the products of both deviations */
    double minV;     /* smallest and largest value; 0 before the first */
    double maxV;
    double firstT;   /* time of the first and the last value taken */
    double lastT;
} RunningStats;

void Sondrix_RunningStatsReset(RunningStats *stats);
/* Adds `value` taken at `seconds` (any origin, the same for every value). */
void Sondrix_RunningStatsAdd(RunningStats *stats, double seconds, double value);

/* Mean value; 0 before the first. */
double Sondrix_RunningStatsMean(const RunningStats *stats);
/* Sample standard deviation (n - 1); 0 with fewer than two values. */
double Sondrix_RunningStatsDeviation(const RunningStats *stats);
/* Least-squares slope in value units per minute; 0 with fewer than two
 * values or when they were all taken at the same time. */
double Sondrix_RunningStatsSlopePerMinute(const RunningStats *stats);
/* R squared of that line, from 0 to 1; -1 when it has no meaning (fewer
 * than two values, one time for all, or one value for all). */
double Sondrix_RunningStatsRSquared(const RunningStats *stats);
