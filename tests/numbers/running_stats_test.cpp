// The running statistics of timed values against figures worked by hand
// and against Python's statistics module (mean, stdev, linear_regression,
// correlation squared) on the same data.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <ostream>
#include <vector>

#include "numbers/running_stats.h"

namespace {

struct StatsCase {
    const char *name;
    std::vector<double> seconds;
    std::vector<double> values;
    double mean, deviation, min, max, slopePerMinute, rSquared;
};

void PrintTo(const StatsCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunningStatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(RunningStatsTest, GivesTheReferenceFigures)
{
    const StatsCase &c = GetParam();
    RunningStats stats;
    Sondrix_RunningStatsReset(&stats);
    for (size_t i = 0; i < c.values.size(); i++)
        Sondrix_RunningStatsAdd(&stats, c.seconds[i], c.values[i]);
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(c.mean));
    EXPECT_EQ(stats.n, int(c.values.size()));
    EXPECT_NEAR(Sondrix_RunningStatsMean(&stats), c.mean, tolerance);
    EXPECT_NEAR(Sondrix_RunningStatsDeviation(&stats), c.deviation, 1e-9);
    EXPECT_EQ(stats.minV, c.min);
    EXPECT_EQ(stats.maxV, c.max);
    EXPECT_EQ(stats.firstT, c.seconds.front());
    EXPECT_EQ(stats.lastT, c.seconds.back());
    EXPECT_NEAR(Sondrix_RunningStatsSlopePerMinute(&stats), c.slopePerMinute, 1e-9);
    EXPECT_NEAR(Sondrix_RunningStatsRSquared(&stats), c.rSquared, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunningStatsTest,
    ::testing::Values(
        // By hand: a rise of one unit a minute is a perfect line.
        StatsCase{"perfect line", {0, 60, 120, 180}, {1, 2, 3, 4},
                  2.5, 1.2909944487358056 /* sqrt(5/3) */, 1, 4, 1.0, 1.0},
        // By hand: about the means 3.5 s and 5, the sums of squares are 42
        // (time) and 32 (value) and of products 34: the sample deviation is
        // sqrt(32 / 7), the slope 34 / 42 a second, R squared 34^2 / (42 * 32).
        StatsCase{"textbook", {0, 1, 2, 3, 4, 5, 6, 7}, {2, 4, 4, 4, 5, 5, 7, 9},
                  5.0, 2.1380899352993952, 2, 9, 34.0 / 42.0 * 60, 1156.0 / 1344.0},
        // Python: a slow drift in a noisy reading.
        StatsCase{"drifting reading",
                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                  {12.301, 12.298, 12.305, 12.310, 12.307, 12.312, 12.318, 12.315, 12.321,
                   12.324},
                  12.3111, 0.008543353491977617, 12.298, 12.324, 0.16254545454545102,
                  0.9217260133685716},
        // Python: values far from zero and close together, where summing
        // squares would cancel out every digit of the spread.
        StatsCase{"large offset", {0, 1, 2, 3}, {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16},
                  1000000010.0, 5.477225575051661, 1e9 + 4, 1e9 + 16, 252.0,
                  0.9799999999999999}));

TEST(RunningStatsEdges, FiguresWithoutMeaningAreZeroOrMarked)
{
    RunningStats stats;
    Sondrix_RunningStatsReset(&stats);
    EXPECT_EQ(Sondrix_RunningStatsMean(&stats), 0.0);
    EXPECT_EQ(Sondrix_RunningStatsRSquared(&stats), -1.0);

    Sondrix_RunningStatsAdd(&stats, 5, 3.0);
    EXPECT_EQ(Sondrix_RunningStatsDeviation(&stats), 0.0);
    EXPECT_EQ(Sondrix_RunningStatsSlopePerMinute(&stats), 0.0);

    // A flat run: no spread, no slope, and no R squared to speak of.
    Sondrix_RunningStatsAdd(&stats, 6, 3.0);
    Sondrix_RunningStatsAdd(&stats, 7, 3.0);
    EXPECT_EQ(Sondrix_RunningStatsDeviation(&stats), 0.0);
    EXPECT_EQ(Sondrix_RunningStatsSlopePerMinute(&stats), 0.0);
    EXPECT_EQ(Sondrix_RunningStatsRSquared(&stats), -1.0);

    // All at one time: no slope.
    RunningStats sameTime;
    Sondrix_RunningStatsReset(&sameTime);
    Sondrix_RunningStatsAdd(&sameTime, 1, 1.0);
    Sondrix_RunningStatsAdd(&sameTime, 1, 2.0);
    EXPECT_EQ(Sondrix_RunningStatsSlopePerMinute(&sameTime), 0.0);
    EXPECT_EQ(Sondrix_RunningStatsRSquared(&sameTime), -1.0);
}

} // namespace
