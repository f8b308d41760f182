// The statistics of a measuring phase against cases worked by hand: the
// mean, the sample standard deviation, the least-squares drift per minute
// and the stability word's limits on either side.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "calibration/calibration_stats.h"

namespace {

struct StatsCase {
    const char *name;
    std::vector<double> volts;  // one a second from t = 0
    double mean, deviation, driftPerMinute;
    bool stable;                // with the default limits
};

void PrintTo(const StatsCase &c, std::ostream *os)
{
    *os << c.name;
}

class CalibStatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(CalibStatsTest, MatchesTheHandComputedFigures)
{
    const StatsCase &c = GetParam();
    CalibPhaseStats stats;
    Sondrix_CalibStatsReset(&stats);
    for (size_t i = 0; i < c.volts.size(); i++)
        Sondrix_CalibStatsAdd(&stats, (double)i, c.volts[i]);
    EXPECT_NEAR(Sondrix_CalibStatsMean(&stats), c.mean, 1e-9);
    EXPECT_NEAR(Sondrix_CalibStatsDeviation(&stats), c.deviation, 1e-7);
    EXPECT_NEAR(Sondrix_CalibStatsDriftPerMinute(&stats), c.driftPerMinute, 1e-6);
    EXPECT_EQ(Sondrix_CalibStatsIsStable(&stats, CALIB_STABLE_RSD_PERCENT_DEFAULT,
                                         CALIB_STABLE_DRIFT_PERCENT_PER_MINUTE_DEFAULT),
              c.stable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CalibStatsTest,
    ::testing::Values(
        StatsCase{"NoReadingYet", {}, 0, 0, 0, false},
        StatsCase{"OneReadingSaysNothing", {1.0}, 1.0, 0, 0, false},
        StatsCase{"TwoEqualReadingsAreTooFew", {1.0, 1.0}, 1.0, 0, 0, false},
        StatsCase{"ThreeEqualReadingsAreStable", {1.0, 1.0, 1.0}, 1.0, 0, 0, true},
        // Rising 0.1 V a second: SD 0.1, slope 6 V per minute.
        StatsCase{"SteadyRise", {1.0, 1.1, 1.2}, 1.1, 0.1, 6.0, false},
        // Sum of squares 32 over 7; slope 34/42 V a second.
        StatsCase{"Scattered", {2, 4, 4, 4, 5, 5, 7, 9}, 5.0, 2.1380899353, 48.5714285714, false},
        // a, b, b, a has no slope. Deviations of 0.004 V: RSD 0.46 %.
        StatsCase{"NoiseJustUnderTheRsdLimit", {1.004, 0.996, 0.996, 1.004}, 1.0, 0.0046188022, 0, true},
        // Deviations of 0.005 V: RSD 0.58 %.
        StatsCase{"NoiseJustOverTheRsdLimit", {1.005, 0.995, 0.995, 1.005}, 1.0, 0.0057735027, 0, false},
        // 0.00015 V a second is 0.9 % of 1 V a minute; 0.0002 is 1.2 %.
        StatsCase{"DriftJustUnderTheLimit", {0.999775, 0.999925, 1.000075, 1.000225}, 1.0, 0.0001936492, 0.009,
                  true},
        StatsCase{"DriftJustOverTheLimit", {0.9997, 0.9999, 1.0001, 1.0003}, 1.0, 0.0002581989, 0.012, false},
        // Tiny deviations on a large value: the running sums keep them.
        StatsCase{"NearlyEqualReadingsKeepTheirSpread", {4.000001, 3.999999, 3.999999, 4.000001}, 4.0,
                  1.1547005e-6, 0, true},
        StatsCase{"ZeroVoltsHasNoRelativeMeasure", {0, 0, 0}, 0, 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Readings need not be one a second apart: a missed step leaves a gap in
// time, and the slope is over the times the readings were taken.
TEST(CalibStatsGapTest, DriftIsOverTheTimesTaken)
{
    CalibPhaseStats stats;
    Sondrix_CalibStatsReset(&stats);
    Sondrix_CalibStatsAdd(&stats, 0, 1.0);
    Sondrix_CalibStatsAdd(&stats, 1, 1.1);
    Sondrix_CalibStatsAdd(&stats, 4, 1.4);
    EXPECT_NEAR(Sondrix_CalibStatsDriftPerMinute(&stats), 6.0, 1e-9);
}

// A limit from the settings file replaces the default.
TEST(CalibStatsLimitTest, LimitsAreTheCallers)
{
    CalibPhaseStats stats;
    Sondrix_CalibStatsReset(&stats);
    for (double v : {1.005, 0.995, 0.995, 1.005})
        Sondrix_CalibStatsAdd(&stats, 0 + stats.n, v);
    EXPECT_EQ(Sondrix_CalibStatsIsStable(&stats, 0.6, 1.0), 1);
    EXPECT_EQ(Sondrix_CalibStatsIsStable(&stats, 0.5, 1.0), 0);
}

} // namespace
