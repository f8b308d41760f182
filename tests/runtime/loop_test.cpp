/*
 * loop_test.cpp - the event loop: nested loops and the innermost quit,
 * event processing, repainting without callbacks, timer ticks that keep
 * coming inside a tick's own waits, and waiting without spinning.
 */
#include "runtime/rt_internal.h"
#include "tests/runtime/panel_test.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

void trace(void *text)
{
    g_trace.push_back(static_cast<const char *>(text));
}

void quitWith7(void *)
{
    g_trace.push_back("quit inner");
    QuitUserInterface(7);
}

void quitWith3(void *)
{
    g_trace.push_back("quit outer");
    QuitUserInterface(3);
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class LoopTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        g_trace.clear();
    }
};

TEST_F(LoopTest, QuitEndsTheInnermostLoopOnceBackInIt)
{
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    DisplayPanel(dialog);
    int innerResult = -1;
    onControlEvent = [&](const LoggedEvent &e) {
        if (e.control != DLG_OK_BUTTON)
            return;
        // A dialog's loop inside the outer one.
        RT_PostCall(quitWith7, nullptr);
        innerResult = RunUserInterface();
        g_trace.push_back("inner returned");
        // Back in the outer loop's callback: the next quit is the outer's.
        RT_PostCall(quitWith3, nullptr);
    };
    RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("RtDialog.uir"), DLG_OK_BUTTON); },
                nullptr);
    const int outerResult = RunUserInterface();
    EXPECT_EQ(7, innerResult);
    EXPECT_EQ(3, outerResult);
    const std::vector<std::string> expected = {"quit inner", "inner returned", "quit outer"};
    EXPECT_EQ(expected, g_trace);
}

TEST_F(LoopTest, TheLoopReturnsOnlyAfterTheQuittingCallbackHasReturned)
{
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    DisplayPanel(dialog);
    onControlEvent = [](const LoggedEvent &) {
        QuitUserInterface(0);
        // Still inside the callback: event processing goes on, the loop
        // does not end under our feet.
        RT_PostCall(trace, const_cast<char *>("processed after quit"));
        ProcessSystemEvents();
        RT_WaitForNextEvent(100);
        g_trace.push_back("callback done");
    };
    RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("RtDialog.uir"), DLG_OK_BUTTON); },
                nullptr);
    EXPECT_EQ(0, RunUserInterface());
    ASSERT_EQ(2u, g_trace.size());
    EXPECT_EQ("processed after quit", g_trace[0]);
    EXPECT_EQ("callback done", g_trace[1]);
}

TEST_F(LoopTest, QuitWithNoLoopRunningEndsTheNextLoopAtOnce)
{
    QTimer guard; // should the quit be lost, end the loop all the same
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QuitUserInterface(-1); });
    guard.start(5000);
    QuitUserInterface(5);
    EXPECT_EQ(5, RunUserInterface());
    guard.stop();
    // Used once: the next loop runs until asked again.
    RT_PostCall(quitWith3, nullptr);
    EXPECT_EQ(3, RunUserInterface());
}

TEST_F(LoopTest, ProcessSystemEventsRunsWhatIsPendingAndReturns)
{
    RT_PostCall(trace, const_cast<char *>("one"));
    RT_PostCall(trace, const_cast<char *>("two"));
    ProcessSystemEvents();
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), g_trace);
    // Nothing pending: it returns all the same.
    ProcessSystemEvents();
    EXPECT_EQ(2u, g_trace.size());
}

TEST_F(LoopTest, ProcessDrawEventsRepaintsAndRunsNothingElse)
{
    loadMain();
    DisplayPanel(main);
    ProcessSystemEvents(); // first show done
    QWidget *led = rt::controlWidget(main, TEST_LED);
    PaintCounter counter;
    led->installEventFilter(&counter);

    RT_PostCall(trace, const_cast<char *>("posted"));
    SetCtrlVal(main, TEST_LED, 1);
    ProcessDrawEvents();
    EXPECT_TRUE(g_trace.empty());
    // The repaint comes at the end of the screen frame it was asked in.
    EXPECT_TRUE(waitUntil([&] { return counter.paints > 0; }, 1000));
    ProcessSystemEvents();
    EXPECT_EQ(1u, g_trace.size());
    led->removeEventFilter(&counter);
}

TEST_F(LoopTest, ChangesWithinOneFrameArePaintedOnceAsTheyEnd)
{
    loadMain();
    DisplayPanel(main);
    ProcessSystemEvents(); // first show done
    QWidget *led = rt::controlWidget(main, TEST_LED);
    waitUntil([] { return false; }, 50); // any frame under way has ended
    PaintCounter counter;
    led->installEventFilter(&counter);
    // A burst of readings and a blink, as one tick brings them.
    QElapsedTimer burst;
    burst.start();
    for (int lit : {1, 0, 1, 0, 1}) {
        SetCtrlVal(main, TEST_LED, lit);
        ProcessDrawEvents();
        ProcessSystemEvents();
    }
    const qint64 burstMs = burst.elapsed();
    ASSERT_TRUE(waitUntil([&] { return counter.paints > 0; }, 1000));
    waitUntil([] { return false; }, 100); // no further paint follows
    // One paint per 16 ms frame the burst took (one, unless the machine
    // was very busy).
    EXPECT_LE(counter.paints, 1 + int(burstMs / 16));
    led->removeEventFilter(&counter);
}

TEST_F(LoopTest, TicksReachTheTimersCallback)
{
    loadMain();
    const unsigned before = RT_TestTickCount();
    ASSERT_TRUE(waitUntil([] { return countEvents(EVENT_TIMER_TICK) >= 3; }, 5000));
    for (const LoggedEvent &e : eventLog()) {
        EXPECT_EQ(main, e.panel);
        EXPECT_EQ(TEST_TIMER, e.control);
        EXPECT_EQ(EVENT_TIMER_TICK, e.event);
    }
    EXPECT_GE(RT_TestTickCount() - before, 3u);
}

/* A tick's callback that waits inside event processing, the way the
 * device session waits for a reply, must keep receiving ticks: its
 * time-outs are counted in them. */
enum class WaitStyle { SleepUntilNextEvent, DeviceStylePasses, NestedLoop };

const char *styleName(WaitStyle style)
{
    switch (style) {
    case WaitStyle::SleepUntilNextEvent:
        return "SleepUntilNextEvent";
    case WaitStyle::DeviceStylePasses:
        return "DeviceStylePasses";
    case WaitStyle::NestedLoop:
        break;
    }
    return "NestedLoop";
}
void PrintTo(WaitStyle style, std::ostream *out)
{
    *out << styleName(style);
}

class TicksInsideATick : public LoopTest, public testing::WithParamInterface<WaitStyle> {};

TEST_P(TicksInsideATick, KeepArrivingUntilTheWaitTimesOut)
{
    loadMain();
    const int kTimeoutTicks = 5;
    int depth = 0;
    int ticks = 0;
    int ticksSeenInsideWait = 0;
    bool waitTimedOut = false;
    const WaitStyle style = GetParam();
    onTick = [&](const LoggedEvent &) {
        ++ticks;
        if (depth > 0) {
            ++ticksSeenInsideWait;
            if (style == WaitStyle::NestedLoop && ticksSeenInsideWait == kTimeoutTicks)
                QuitUserInterface(0);
            return;
        }
        if (waitTimedOut)
            return;
        ++depth;
        const int start = ticks;
        // Should the ticks stop coming, give up rather than hang the test.
        QDeadlineTimer giveUp(10000);
        switch (style) {
        case WaitStyle::SleepUntilNextEvent:
            while (ticks - start < kTimeoutTicks && !giveUp.hasExpired())
                RT_WaitForNextEvent(int(giveUp.remainingTime()) + 1);
            break;
        case WaitStyle::DeviceStylePasses:
            while (ticks - start < kTimeoutTicks && !giveUp.hasExpired()) {
                ProcessSystemEvents();
                RT_WaitForNextEvent(100);
            }
            break;
        case WaitStyle::NestedLoop: {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QuitUserInterface(-1); });
            guard.start(10000);
            RunUserInterface();
            break;
        }
        }
        --depth;
        waitTimedOut = true;
    };
    ASSERT_TRUE(waitUntil([&] { return waitTimedOut; }, 10000));
    EXPECT_GE(ticksSeenInsideWait, kTimeoutTicks);
}

INSTANTIATE_TEST_SUITE_P(Waits, TicksInsideATick,
                         testing::Values(WaitStyle::SleepUntilNextEvent,
                                         WaitStyle::DeviceStylePasses, WaitStyle::NestedLoop),
                         [](const testing::TestParamInfo<WaitStyle> &info) {
                             return std::string(styleName(info.param));
                         });

TEST_F(LoopTest, WaitingForEventsCostsAlmostNoCpu)
{
    // The real panel ticks every 100 ms; nothing else happens.
    ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 100, "TEST_TIMER"));
    loadMain();
    DisplayPanel(main);
    ProcessSystemEvents();
    const unsigned ticksBefore = RT_TestTickCount();
    const double cpuBefore = cpuSeconds();
    const double span = 0.5;
    waitUntil([] { return false; }, int(span * 1000)); // only the deadline ends it
    const double cpu = cpuSeconds() - cpuBefore;
    EXPECT_GE(RT_TestTickCount() - ticksBefore, 3u); // the ticks were served meanwhile
    // A tenth of a core: a loop that sleeps until its next event uses
    // about a twentieth of that, one that spins the whole core (ten times
    // the bound, so it fails even where a loaded machine gives it less).
    EXPECT_LT(cpu, span / 10) << "waited " << span << " s and used " << cpu << " s of CPU";
}

TEST_F(LoopTest, WaitWithATimeLimitReturnsWhenNothingHappens)
{
    // No panel, no timer: only the limit can end this wait.
    RT_WaitForNextEvent(30);
    RT_PostCall(trace, const_cast<char *>("after"));
    RT_WaitForNextEvent(0); // the posted call is an event: it returns at once
    EXPECT_EQ(1u, g_trace.size());
}

TEST_F(LoopTest, AFastClockSpeedsUpTicksAndDelaysAlike)
{
    // A 100 ms tick and a one-second delay on a clock ten times as fast:
    // the delay still spans about ten ticks. Speeding only one of them
    // up would give about one tick, or about a hundred.
    ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 100, "TEST_TIMER"));
    RT_TestSetClockSpeed(10);
    loadMain();
    ProcessSystemEvents();
    const unsigned before = RT_TestTickCount();
    DelayWithEventProcessing(1.0);
    const unsigned ticks = RT_TestTickCount() - before;
    EXPECT_GE(ticks, 4u);
    EXPECT_LE(ticks, 15u);
}

// ---- the test clock ----

namespace {

double wallNow()
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    return now;
}

} // namespace

TEST_F(LoopTest, AdvancingTheClockDeliversEveryTickOnTheWayWithItsEvents)
{
    ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 100, "TEST_TIMER"));
    loadMain();
    ProcessSystemEvents();
    // A posted call after every tick shows that each got event processing.
    int postedRuns = 0;
    static int *runs = nullptr;
    runs = &postedRuns;
    onTick = [](const LoggedEvent &) { RT_PostCall([](void *) { ++*runs; }, nullptr); };
    const double monotonicBefore = RT_MonotonicSeconds();
    const double wallBefore = wallNow();
    const unsigned ticksBefore = RT_TestTickCount();
    QElapsedTimer real;
    real.start();
    RT_TestAdvanceClock(40.0);
    const unsigned ticks = RT_TestTickCount() - ticksBefore;
    EXPECT_GE(ticks, 400u);
    EXPECT_LE(ticks, 401u + unsigned(real.elapsed() / 100));
    EXPECT_EQ(postedRuns, int(ticks));
    EXPECT_GE(RT_MonotonicSeconds() - monotonicBefore, 40.0);
    EXPECT_NEAR(wallNow() - wallBefore, RT_MonotonicSeconds() - monotonicBefore, 0.05);
    EXPECT_LT(real.elapsed(), 5000) << "40 s of ticks must not take real time";

    // A reset gives the real PC clock back; the monotonic one never goes back.
    const double monotonicAfter = RT_MonotonicSeconds();
    RT_TestReset();
    EXPECT_NEAR(wallNow(), rt::secondsSince1900(QDateTime::currentDateTime()), 0.5);
    EXPECT_GE(RT_MonotonicSeconds(), monotonicAfter);
}

TEST_F(LoopTest, ADelayEndsWhenTheClockIsAdvancedPastIt)
{
    loadMain();
    bool advanced = false;
    onTick = [&](const LoggedEvent &) {
        if (!advanced) { // inside the delay's wait
            advanced = true;
            RT_TestAdvanceClock(600.0);
        }
    };
    QElapsedTimer real;
    real.start();
    DelayWithEventProcessing(300.0);
    EXPECT_LT(real.elapsed(), 5000);
}

TEST_F(LoopTest, AStalledProgramGetsOneOverdueTickAndNothingMeanwhile)
{
    ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 100, "TEST_TIMER"));
    loadMain();
    ProcessSystemEvents();
    bool posted = false;
    static bool *ran = nullptr;
    ran = &posted;
    RT_PostCall([](void *) { *ran = true; }, nullptr);
    const unsigned before = RT_TestTickCount();
    const double monotonicBefore = RT_MonotonicSeconds();
    RT_TestStallProgram(8.0);
    EXPECT_EQ(RT_TestTickCount(), before) << "nothing runs while the program stands still";
    EXPECT_FALSE(posted);
    EXPECT_GE(RT_MonotonicSeconds() - monotonicBefore, 8.0);
    ASSERT_TRUE(waitUntil([&] { return RT_TestTickCount() > before; }, 2000));
    EXPECT_TRUE(posted);
    // The missed ticks are skipped: the next comes an interval later.
    EXPECT_LE(RT_TestTickCount() - before, 2u);
}

TEST_F(LoopTest, SteppingThePcClockLeavesTheMonotonicClockAndTheTicksAlone)
{
    loadMain();
    ProcessSystemEvents();
    for (double step : {3600.0, -7200.0}) {
        const double wallBefore = wallNow();
        const double monotonicBefore = RT_MonotonicSeconds();
        const unsigned ticksBefore = RT_TestTickCount();
        RT_TestStepWallClock(step);
        EXPECT_NEAR(wallNow() - wallBefore, step, 0.5);
        EXPECT_LT(RT_MonotonicSeconds() - monotonicBefore, 0.5);
        EXPECT_EQ(RT_TestTickCount(), ticksBefore);
    }
    // A stopped PC clock is moved by a step and by passing time alike.
    RT_TestSetClock(1000.0, 0);
    RT_TestAdvanceClock(17.0);
    RT_TestStepWallClock(-3600.0);
    EXPECT_DOUBLE_EQ(wallNow(), 1000.0 + 17.0 - 3600.0);
}

TEST_F(LoopTest, DelaysThatAdvanceTheClockPassAtOnceTheEventfulOneWithItsTicks)
{
    ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 100, "TEST_TIMER"));
    loadMain();
    ProcessSystemEvents();
    RT_TestDelaysAdvanceClock(1);
    QElapsedTimer real;
    real.start();
    unsigned before = RT_TestTickCount();
    double monotonicBefore = RT_MonotonicSeconds();
    DelayWithEventProcessing(30.0);
    EXPECT_GE(RT_TestTickCount() - before, 300u);
    EXPECT_GE(RT_MonotonicSeconds() - monotonicBefore, 30.0);

    before = RT_TestTickCount();
    monotonicBefore = RT_MonotonicSeconds();
    Delay(30.0);
    EXPECT_EQ(RT_TestTickCount(), before) << "a blocking delay runs nothing";
    EXPECT_GE(RT_MonotonicSeconds() - monotonicBefore, 30.0);
    EXPECT_LT(real.elapsed(), 5000);
}
