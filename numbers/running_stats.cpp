/*
 * running_stats.cpp - running statistics of timed values (running_stats.h).
 */
#include "numbers/running_stats.h"

#include <math.h>

static const double kSecondsPerMinute = 60.0;

void Sondrix_RunningStatsReset(RunningStats *stats)
{
    *stats = RunningStats{};
}

void Sondrix_RunningStatsAdd(RunningStats *stats, double seconds, double value)
{
    if (stats->n == 0) {
        stats->minV = stats->maxV = value;
        stats->firstT = seconds;
    }
    stats->minV = fmin(stats->minV, value);
    stats->maxV = fmax(stats->maxV, value);
    stats->lastT = seconds;
    stats->n++;
    double dt = seconds - stats->meanT;
    double dv = value - stats->meanV;
    stats->meanT += dt / stats->n;
    stats->meanV += dv / stats->n;
    /* One deviation taken before the means moved and one after: the exact
     * update of each sum. */
    stats->sumTT += dt * (seconds - stats->meanT);
    stats->sumVV += dv * (value - stats->meanV);
    stats->sumTV += dt * (value - stats->meanV);
}

double Sondrix_RunningStatsMean(const RunningStats *stats)
{
    return stats->meanV;
}

double Sondrix_RunningStatsDeviation(const RunningStats *stats)
{
    if (stats->n < 2 || stats->sumVV <= 0.0)
        return 0.0;
    return sqrt(stats->sumVV / (stats->n - 1));
}

double Sondrix_RunningStatsSlopePerMinute(const RunningStats *stats)
{
    if (stats->n < 2 || stats->sumTT <= 0.0)
        return 0.0;
    return stats->sumTV / stats->sumTT * kSecondsPerMinute;
}

double Sondrix_RunningStatsRSquared(const RunningStats *stats)
{
    if (stats->n < 2 || stats->sumTT <= 0.0 || stats->sumVV <= 0.0)
        return -1.0;
    double r2 = stats->sumTV * stats->sumTV / (stats->sumTT * stats->sumVV);
    return fmin(r2, 1.0); /* rounding may take a perfect line a hair above 1 */
}
