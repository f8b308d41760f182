/*
 * calibration_stats.cpp - mean, deviation, drift and stability of a
 * measuring phase, over the running statistics of its readings.
 */
#include "calibration/calibration_stats.h"

#include <math.h>

// Passes each call on to the shared running statistics, of which CalibPhaseStats is another name,
// so no state is kept here. Only the stability check adds a rule, combining the mean, deviation
// and drift.
void Sondrix_CalibStatsReset(CalibPhaseStats *stats)
{
    Sondrix_RunningStatsReset(stats);
}

void Sondrix_CalibStatsAdd(CalibPhaseStats *stats, double seconds, double volts)
{
    Sondrix_RunningStatsAdd(stats, seconds, volts);
}

double Sondrix_CalibStatsMean(const CalibPhaseStats *stats)
{
    return Sondrix_RunningStatsMean(stats);
}

double Sondrix_CalibStatsDeviation(const CalibPhaseStats *stats)
{
    return Sondrix_RunningStatsDeviation(stats);
}

double Sondrix_CalibStatsDriftPerMinute(const CalibPhaseStats *stats)
{
    return Sondrix_RunningStatsSlopePerMinute(stats);
}

int Sondrix_CalibStatsIsStable(const CalibPhaseStats *stats, double rsdPercent,
                               double driftPercentPerMinute)
{
    double mean = Sondrix_CalibStatsMean(stats);
    // Written as a negated comparison so that a NaN mean is refused too; it must precede the
    // divisions by the mean.
    if (stats->n < CALIB_STABLE_MIN_READINGS || !(mean > 0.0))
        return 0;
    double rsd = Sondrix_CalibStatsDeviation(stats) / mean * 100.0;
    // A mean of 2.0 V falling 0.01 V per minute gives 0.5 percent.
    double drift = fabs(Sondrix_CalibStatsDriftPerMinute(stats)) / mean * 100.0;
    return rsd < rsdPercent && drift < driftPercentPerMinute;
}
