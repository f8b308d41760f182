/*
 * calibration_stats.cpp - running mean, deviation and drift of a measuring
 * phase, updated one reading at a time (Welford's update, extended to the
 * covariance of time and voltage for the slope).
 */
#include "calibration/calibration_stats.h"

#include <math.h>

static const double kSecondsPerMinute = 60.0;

void Sondrix_CalibStatsReset(CalibPhaseStats *stats)
{
    *stats = CalibPhaseStats{};
}

void Sondrix_CalibStatsAdd(CalibPhaseStats *stats, double seconds, double volts)
{
    stats->n++;
    double dt = seconds - stats->meanT;
    double dv = volts - stats->meanV;
    stats->meanT += dt / stats->n;
    stats->meanV += dv / stats->n;
    /* One deviation taken before the means moved and one after: the exact
     * update of each sum. */
    stats->sumTT += dt * (seconds - stats->meanT);
    stats->sumVV += dv * (volts - stats->meanV);
    stats->sumTV += dt * (volts - stats->meanV);
}

double Sondrix_CalibStatsMean(const CalibPhaseStats *stats)
{
    return stats->meanV;
}

double Sondrix_CalibStatsDeviation(const CalibPhaseStats *stats)
{
    if (stats->n < 2 || stats->sumVV <= 0.0)
        return 0.0;
    return sqrt(stats->sumVV / (stats->n - 1));
}

double Sondrix_CalibStatsDriftPerMinute(const CalibPhaseStats *stats)
{
    if (stats->n < 2 || stats->sumTT <= 0.0)
        return 0.0;
    return stats->sumTV / stats->sumTT * kSecondsPerMinute;
}

int Sondrix_CalibStatsIsStable(const CalibPhaseStats *stats, double rsdPercent,
                               double driftPercentPerMinute)
{
    double mean = Sondrix_CalibStatsMean(stats);
    if (stats->n < CALIB_STABLE_MIN_READINGS || !(mean > 0.0))
        return 0;
    double rsd = Sondrix_CalibStatsDeviation(stats) / mean * 100.0;
    double drift = fabs(Sondrix_CalibStatsDriftPerMinute(stats)) / mean * 100.0;
    return rsd < rsdPercent && drift < driftPercentPerMinute;
}
