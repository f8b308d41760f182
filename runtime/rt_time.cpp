/*
 * rt_time.cpp - the clock, the two delays and the mouse cursor.
 *
 * The program counts local wall-clock seconds from 1 January 1900,
 * 00:00:00. They are computed from the local calendar date and time of
 * day (days since 1900 times 86400 plus the seconds of the day), or from
 * the UTC epoch plus the local offset of that moment, never plus a fixed
 * constant, so a local 08:15:42 is exactly that day's 08:15:42 whatever
 * the time zone or daylight-saving offset.
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

#include <QDateTime>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

const qint64 kMsecsPerDay = 86400LL * 1000LL;

qint64 julianDay1900()
{
    return QDate(1900, 1, 1).toJulianDay();
}

/* Override cursors this file has set and not yet restored (0 or 1). */
int gCursorOverrides = 0;

/* The test clock (rt_test.h): off, stopped at a time, or running from a
 * time set at a moment of the steady clock, at a multiple of its speed. */
enum class TestClock { Off, Fixed, Running };
TestClock gTestClock = TestClock::Off;
double gTestClockSeconds = 0.0;
double gTestClockSpeed = 1.0;
std::chrono::steady_clock::time_point gTestClockSetAt;

/* Local seconds since 1900 now. The local offset from UTC is asked once
 * per UTC minute: asking reads the time zone again (Qt does so at every
 * local conversion, so that a changed zone is followed), the timer tick
 * asks for the time ten times a second, and offsets change only at the
 * start of a minute. */
double localSecondsNow()
{
    static qint64 offsetMinute = std::numeric_limits<qint64>::min();
    static int offsetSeconds = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = ms / 60000;
    if (minute != offsetMinute) {
        offsetSeconds = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
        offsetMinute = minute;
    }
    static const qint64 epochSince1900 = (QDate(1970, 1, 1).toJulianDay() - julianDay1900()) * 86400;
    return double(ms) / 1000.0 + double(offsetSeconds + epochSince1900);
}

} // namespace

namespace rt {

double secondsSince1900(const QDateTime &local)
{
    const QDateTime t = local.toLocalTime();
    const qint64 days = t.date().toJulianDay() - julianDay1900();
    return double(days) * 86400.0 + double(t.time().msecsSinceStartOfDay()) / 1000.0;
}

qint64 localMsecsFrom1900(double seconds)
{
    const qint64 total = qint64(std::llround(seconds * 1000.0));
    qint64 days = total / kMsecsPerDay;
    qint64 msOfDay = total % kMsecsPerDay;
    if (msOfDay < 0) { // before 1900: floor, not truncation
        msOfDay += kMsecsPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(julianDay1900() + days);
    const QDateTime local(date, QTime::fromMSecsSinceStartOfDay(int(msOfDay)), Qt::LocalTime);
    return local.toMSecsSinceEpoch();
}

} // namespace rt

int GetCurrentDateTime(double *secondsSince1900)
{
    if (!secondsSince1900)
        return RT_ERR_BAD_ARGUMENT;
    switch (gTestClock) {
    case TestClock::Fixed:
        *secondsSince1900 = gTestClockSeconds;
        break;
    case TestClock::Running:
        *secondsSince1900 =
            gTestClockSeconds + gTestClockSpeed * std::chrono::duration<double>(
                                                      std::chrono::steady_clock::now() -
                                                      gTestClockSetAt)
                                                      .count();
        break;
    case TestClock::Off:
        *secondsSince1900 = localSecondsNow();
        break;
    }
    return 0;
}

void RT_TestSetClock(double secondsSince1900, int running)
{
    gTestClock = running > 0 ? TestClock::Running : TestClock::Fixed;
    gTestClockSeconds = secondsSince1900;
    gTestClockSpeed = running > 0 ? double(running) : 1.0;
    gTestClockSetAt = std::chrono::steady_clock::now();
}

void RT_TestClearClock(void)
{
    gTestClock = TestClock::Off;
}

void Delay(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    // The thread sleeps (nanosleep here), through signals, for the whole
    // time; nothing else of the program runs meanwhile.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void DelayWithEventProcessing(double seconds)
{
    using Clock = std::chrono::steady_clock;
    ProcessSystemEvents();
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    seconds *= rt::timeScale();
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(seconds));
    for (;;) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        // Round up: a wait of 0 ms would mean "no limit".
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        RT_WaitForNextEvent(int(std::max<long long>(1, std::min<long long>(ms, 1 << 30))));
    }
}

void SetMouseCursor(int cursor)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (cursor == VAL_HOUR_GLASS_CURSOR) {
        // Setting the busy cursor twice is still one setting: one default
        // undoes it.
        if (gCursorOverrides == 0) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            gCursorOverrides = 1;
        }
    } else if (cursor == VAL_DEFAULT_CURSOR) {
        while (gCursorOverrides > 0) {
            QGuiApplication::restoreOverrideCursor();
            --gCursorOverrides;
        }
    }
}
