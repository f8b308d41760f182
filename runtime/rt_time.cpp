/*
 * rt_time.cpp - the two clocks, the two delays and the mouse cursor.
 *
 * The monotonic clock measures every duration; it never steps when the
 * PC clock is set. The PC clock (the wall clock) only stamps and shows
 * times. Tests move both by hand (rt_test.h): faster than real time, a
 * jump with or without the ticks on the way, or a step of the PC clock
 * alone.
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

using Steady = std::chrono::steady_clock;

/* The monotonic clock: real steady time since the run time first read
 * it, times the test speed, plus the time tests moved it by hand. Kept as
 * the reading at the last change of speed and the real moment of it. */
double gSpeed = 1.0;
bool gHeld = false; /* RT_TestHoldClock: real time does not move it */
bool gLockstep = false; /* RT_TestLockstepClock: held, and nothing paced by real time */
double gMonotonicAtChange = 0.0;
Steady::time_point gRealAtChange;

Steady::time_point realStart()
{
    static const Steady::time_point start = Steady::now();
    return start;
}

double realSecondsSince(Steady::time_point t)
{
    return std::chrono::duration<double>(Steady::now() - t).count();
}

double monotonicNow()
{
    if (gRealAtChange == Steady::time_point())
        gRealAtChange = realStart();
    if (gHeld)
        return gMonotonicAtChange;
    return gMonotonicAtChange + gSpeed * realSecondsSince(gRealAtChange);
}

/* The PC clock under test: the real one, stopped at a time, or running
 * with the monotonic clock from a time set at one of its readings. Steps
 * of the PC clock alone add up in gWallSteps; time passed by hand or by
 * speed moves the real one too. */
enum class TestClock { Off, Fixed, Running };
TestClock gTestClock = TestClock::Off;
double gTestClockSeconds = 0.0;
double gTestClockSetAt = 0.0; /* monotonic */
double gWallSteps = 0.0;
double gMovedByHand = 0.0;    /* seconds the monotonic clock was moved, for Fixed */
double gGainForgotten = 0.0;  /* what the monotonic clock gained on real time before a reset */

/* RT_TestDelaysAdvanceClock: the program's delays move the clocks
 * instead of waiting. */
bool gDelaysAdvanceClock = false;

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
        *secondsSince1900 = gTestClockSeconds + gMovedByHand;
        break;
    case TestClock::Running:
        *secondsSince1900 =
            gTestClockSeconds + (monotonicNow() - gTestClockSetAt);
        break;
    case TestClock::Off:
        // Real time runs on in localSecondsNow; what the monotonic clock
        // gained beyond it (speed, moves by hand) is added.
        *secondsSince1900 = localSecondsNow() +
                            (monotonicNow() - realSecondsSince(realStart()) - gGainForgotten);
        break;
    }
    *secondsSince1900 += gWallSteps;
    return 0;
}

double RT_MonotonicSeconds(void)
{
    return monotonicNow();
}

namespace rt {

double clockSpeed()
{
    return gSpeed;
}

bool clockHeld()
{
    return gHeld;
}

bool clockLockstep()
{
    return gLockstep;
}

void moveClocks(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    gMonotonicAtChange += seconds;
    gMovedByHand += seconds;
}

void resetTestClock()
{
    gLockstep = false;
    RT_TestHoldClock(0);
    RT_TestSetClockSpeed(1.0);
    gDelaysAdvanceClock = false;
    gTestClock = TestClock::Off;
    gWallSteps = 0.0;
    gGainForgotten = monotonicNow() - realSecondsSince(realStart());
}

} // namespace rt

void RT_TestSetClockSpeed(double speed)
{
    if (!(speed >= 1.0 && speed <= double(RT_TEST_MAX_CLOCK_SPEED)))
        speed = 1.0;
    gMonotonicAtChange = monotonicNow();
    gRealAtChange = Steady::now();
    gSpeed = speed;
    rt::rearmTickSources();
}

void RT_TestHoldClock(int held)
{
    gMonotonicAtChange = monotonicNow();
    gRealAtChange = Steady::now();
    gHeld = held != 0;
    rt::rearmTickSources();
}

void RT_TestLockstepClock(int on)
{
    gLockstep = on != 0;
    RT_TestHoldClock(on);
}

void RT_TestDelaysAdvanceClock(int on)
{
    gDelaysAdvanceClock = on != 0;
}

void RT_TestStepWallClock(double seconds)
{
    if (std::isfinite(seconds))
        gWallSteps += seconds;
}

void RT_TestSetClock(double secondsSince1900, int running)
{
    gTestClock = running > 0 ? TestClock::Running : TestClock::Fixed;
    gTestClockSeconds = secondsSince1900 - gWallSteps - (running > 0 ? 0.0 : gMovedByHand);
    gTestClockSetAt = monotonicNow();
}

void RT_TestClearClock(void)
{
    gTestClock = TestClock::Off;
}

void Delay(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    if (gDelaysAdvanceClock || gHeld) {
        RT_TestStallProgram(seconds);
        return;
    }
    // The thread sleeps (nanosleep here), through signals, for the whole
    // time; nothing else of the program runs meanwhile. A test clock that
    // runs faster makes the sleep shorter in real time.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / gSpeed));
}

void DelayWithEventProcessing(double seconds)
{
    ProcessSystemEvents();
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    if (gDelaysAdvanceClock || gHeld) {
        RT_TestAdvanceClock(seconds);
        return;
    }
    // On the monotonic clock, so that time a test moves by hand counts.
    const double deadline = monotonicNow() + seconds;
    for (;;) {
        const double left = deadline - monotonicNow();
        if (left <= 0)
            return;
        // Round up: a wait of 0 ms would mean "no limit".
        const double ms = std::ceil(left * 1000.0 / gSpeed);
        RT_WaitForNextEvent(int(std::max(1.0, std::min(ms, double(1 << 30)))));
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
