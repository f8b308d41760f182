/*
 * time_test.cpp - local seconds since 1900, the two delays and the mouse
 * cursor.
 *
 * This test program runs in a time zone with daylight saving (Central
 * European rules, set below before anything reads the clock), so local
 * time is never UTC by accident and a summer date differs from a winter
 * one by an hour of offset.
 */
#include "tests/support/rt_fixture.h"

#include "runtime/rt_internal.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

const bool gZoneSet = [] {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return true;
}();

/* Days from 1970-01-01 to a civil date (proleptic Gregorian). */
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

double calendarSeconds(int year, int month, int day, int hour, int minute, double second)
{
    const long long days = daysFromCivil(year, unsigned(month), unsigned(day)) -
                           daysFromCivil(1900, 1, 1);
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

/* The local wall clock now, by the C library's calendar. */
double calendarNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    return calendarSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec + now.tv_nsec / 1e9);
}

using ViewsTimeTest = RtTest;

TEST_F(ViewsTimeTest, CurrentDateTimeIsTheLocalCalendarTime)
{
    ASSERT_TRUE(gZoneSet);
    const double before = calendarNow();
    double now = 0;
    ASSERT_EQ(GetCurrentDateTime(&now), 0);
    const double after = calendarNow();
    // The clock's own resolution is a millisecond.
    EXPECT_GE(now, before - 0.002);
    EXPECT_LE(now, after + 0.002);
    EXPECT_LT(GetCurrentDateTime(nullptr), 0);
}

TEST_F(ViewsTimeTest, LocalSecondsFollowTheCalendarInWinterAndSummer)
{
    // Preconditions: the zone really has two offsets.
    const QDateTime winter(QDate(2021, 1, 15), QTime(8, 15, 42, 700), Qt::LocalTime);
    const QDateTime summer(QDate(2021, 7, 15), QTime(8, 15, 42, 700), Qt::LocalTime);
    ASSERT_EQ(winter.offsetFromUtc(), 3600);
    ASSERT_EQ(summer.offsetFromUtc(), 7200);

    struct Case {
        QDateTime local;
        double seconds;
    };
    const Case cases[] = {
        {winter, calendarSeconds(2021, 1, 15, 8, 15, 42.7)},
        {summer, calendarSeconds(2021, 7, 15, 8, 15, 42.7)},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime), 0.0},
        {QDateTime(QDate(2036, 2, 7), QTime(6, 28, 15), Qt::LocalTime), 4294967295.0},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(rt::secondsSince1900(c.local), c.seconds, 1e-6) << c.local.toString().toStdString();
        EXPECT_EQ(rt::localMsecsFrom1900(c.seconds), c.local.toMSecsSinceEpoch())
            << c.local.toString().toStdString();
    }
}

TEST_F(ViewsTimeTest, DelayWithEventProcessingRunsPostedCallsWhileWaiting)
{
    // A call that posts itself again runs on each pass of the wait.
    struct Chain {
        int runs = 0;
    } chain;
    static void (*again)(void *) = [](void *data) {
        auto *c = static_cast<Chain *>(data);
        if (++c->runs < 5)
            RT_PostCall(again, c);
    };
    RT_PostCall(again, &chain);
    DelayWithEventProcessing(0.05);
    EXPECT_EQ(chain.runs, 5);

    // A plain delay runs nothing; the call waits for event processing.
    bool ran = false;
    RT_PostCall([](void *data) { *static_cast<bool *>(data) = true; }, &ran);
    Delay(0.01);
    EXPECT_FALSE(ran);
    DelayWithEventProcessing(0);
    EXPECT_TRUE(ran);
}

TEST_F(ViewsTimeTest, BusyCursorIsSetOnceAndTheDefaultRestoresIt)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    SetMouseCursor(VAL_DEFAULT_CURSOR); // nothing left to restore
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
