/*
 * rt_loop.cpp - the event loop: nested RunUserInterface loops, event
 * processing and repainting, the wait for the next event, calls posted by
 * tests, and the ticks of timer controls.
 *
 * Ticks are delivered by the run time itself rather than by a repeating
 * QTimer: Qt never re-enters a timer's handler while it runs, but a tick's
 * callback waits for the device inside event processing and the next
 * ticks must still arrive there (the device's time-outs count them). So
 * every tick is a fresh single-shot timer, armed before the callback runs.
 * Each tick first takes the serial input that waited in the driver since
 * the last one, so that its callback sees every byte that has arrived.
 * Ticks fall due on the monotonic clock, so they follow a test clock that
 * runs fast or is moved by hand.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

std::vector<QEventLoop *> g_loops;
bool g_quitPending = false;
int g_quitCode = 0;
unsigned g_ticks = 0;

double monotonicMs()
{
    return RT_MonotonicSeconds() * 1000.0;
}

/* Wakes a wait that has a time limit; doing nothing is its whole job. */
class Waker : public QObject {
protected:
    void timerEvent(QTimerEvent *) override {}
};

Waker *waker()
{
    static QPointer<Waker> w;
    if (!w)
        w = new Waker;
    return w;
}

/* Calls posted with RT_PostCall, one per posted event. */
struct PostedCall {
    void (*fn)(void *);
    void *data;
};
std::deque<PostedCall> g_calls;

/* RT_TestSetTickGate's: ticks wait while it holds. */
int (*g_tickGate)(void *) = nullptr;
void *g_tickGateData = nullptr;

bool tickGated()
{
    return g_tickGate && g_tickGate(g_tickGateData) != 0;
}

/* RT_SetTickObserver's, called after every tick. */
void (*g_tickObserver)(void *) = nullptr;
void *g_tickObserverData = nullptr;

class CallRunner : public QObject {
public:
    static QEvent::Type type()
    {
        static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
        return t;
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != type())
            return QObject::event(e);
        if (g_calls.empty())
            return true; // dropped by a reset
        const PostedCall call = g_calls.front();
        g_calls.pop_front();
        rt::CallbackScope scope;
        call.fn(call.data);
        return true;
    }
};

CallRunner *callRunner()
{
    static QPointer<CallRunner> r;
    if (!r)
        r = new CallRunner;
    return r;
}

} // namespace

namespace rt {

class TickSource;
std::vector<TickSource *> g_tickSources; /* every running one, oldest first */

class TickSource : public QObject {
public:
    TickSource(int panel, int control, int intervalMs, QObject *parent)
        : QObject(parent), m_panel(panel), m_control(control),
          m_interval(qMax(1, intervalMs))
    {
        m_due = monotonicMs() + m_interval;
        g_tickSources.push_back(this);
        arm();
    }

    ~TickSource() override { stop(); }

    void stop()
    {
        if (!m_stopped)
            std::erase(g_tickSources, this);
        m_stopped = true;
        if (m_timer)
            killTimer(m_timer);
        m_timer = 0;
    }

    /* Monotonic milliseconds at which the next tick is due. */
    double due() const { return m_due; }

    /* After the clock changed speed or jumped: the timer waits for the
     * tick's new real distance. */
    void rearm()
    {
        if (m_stopped)
            return;
        // In lockstep an overdue tick keeps its place: moving the clock
        // again must not put it off.
        if (clockLockstep() && m_timer && m_due <= monotonicMs() + 1e-3)
            return;
        if (m_timer)
            killTimer(m_timer);
        arm();
    }

    /* The tick that is due now (or, the clock held, its pace's next),
     * delivered at once. */
    void tick()
    {
        if (m_timer)
            killTimer(m_timer);
        m_timer = 0;
        // A steady schedule: the next tick is due one interval after this
        // one was. Far behind (a long callback, a stalled program), skip
        // the missed ticks rather than deliver them in a burst.
        const double now = monotonicMs();
        m_due += m_interval;
        if (m_due <= now)
            m_due += (std::floor((now - m_due) / m_interval) + 1) * m_interval;
        // Armed before the callback, under a new timer id, so the next tick
        // can arrive while this one's callback processes events.
        arm();
        ++g_ticks;
        takeWaitingComInput();
        dispatchControlEvent(m_panel, m_control, EVENT_TIMER_TICK, 0, 0);
        // This object may be stopped or retired by now: touch nothing.
        if (g_tickObserver)
            g_tickObserver(g_tickObserverData);
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        killTimer(event->timerId());
        if (event->timerId() != m_timer || m_stopped)
            return;
        if (tickGated()) { // looked at again a millisecond on
            m_timer = startTimer(1, Qt::PreciseTimer);
            return;
        }
        m_timer = 0;
        tick();
    }

private:
    void arm()
    {
        // A held clock does not reach the due time, yet the program still
        // ticks at its pace; after the hold the tick is due an interval on.
        const double now = monotonicMs();
        m_due = std::min(m_due, now + m_interval);
        if (clockLockstep()) {
            // Only moving the clock brings the tick; one overdue after a
            // stall comes with the next event processing.
            // (A microsecond's rounding between clocks is no distance.)
            m_timer = m_due <= now + 1e-3 ? startTimer(0, Qt::PreciseTimer) : 0;
            return;
        }
        const double delay =
            clockHeld() ? m_interval : std::max(0.0, (m_due - now) / clockSpeed());
        m_timer = startTimer(int(std::ceil(delay)), Qt::PreciseTimer);
    }

    int m_panel;
    int m_control;
    int m_interval; /* ms of the monotonic clock */
    double m_due = 0;
    int m_timer = 0;
    bool m_stopped = false;
};

void rearmTickSources()
{
    for (TickSource *source : std::vector<TickSource *>(g_tickSources))
        source->rearm();
}

QObject *startTickSource(int panel, int control, int intervalMs, QObject *parent)
{
    return new TickSource(panel, control, intervalMs, parent);
}

void stopTickSource(QObject *source)
{
    if (source)
        static_cast<TickSource *>(source)->stop();
}

int runningTickSources()
{
    return int(g_tickSources.size());
}

void resetLoopState()
{
    resetTestClock();
    g_tickObserver = nullptr;
    g_tickGate = nullptr;
    g_calls.clear();
    g_quitPending = false;
    g_quitCode = 0;
}

} // namespace rt

int RunUserInterface(void)
{
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    // A quit asked for while no loop ran ends this one at once.
    if (g_quitPending) {
        g_quitPending = false;
        return g_quitCode;
    }
    rt::collectRetired();
    QEventLoop loop;
    g_loops.push_back(&loop);
    const int code = loop.exec();
    g_loops.pop_back();
    rt::afterLoopReturned(!g_loops.empty());
    return code;
}

void QuitUserInterface(int returnCode)
{
    if (g_loops.empty()) {
        g_quitPending = true;
        g_quitCode = returnCode;
        return;
    }
    // The loop returns once control is back in it, after the callback
    // that asked (and any event processing it is inside) has returned.
    g_loops.back()->exit(returnCode);
}

void ProcessSystemEvents(void)
{
    if (!rt::initialised())
        return;
    rt::collectRetired();
    rt::takeWaitingComInput();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    rt::paintOverdueFrames();
}

void ProcessDrawEvents(void)
{
    if (!rt::initialised())
        return;
    // Only layout and paint requests; and should one of them cause a
    // widget signal, no callback runs while drawing.
    rt::DrawingScope drawing;
    rt::ProgrammaticChange programmatic;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

void RT_WaitForNextEvent(int timeoutMs)
{
    if (!rt::initialised())
        return;
    rt::collectRetired();
    int timer = 0;
    if (timeoutMs > 0)
        timer = waker()->startTimer(timeoutMs, Qt::PreciseTimer);
    // Sleeps in the event dispatcher until something arrives, runs it,
    // returns; a reply the caller waits for wakes it at once.
    rt::ComInputWaitScope input;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (timer)
        waker()->killTimer(timer);
}

void RT_PostCall(void (*fn)(void *data), void *data)
{
    if (!fn || !rt::initialised())
        return;
    g_calls.push_back({fn, data});
    QCoreApplication::postEvent(callRunner(), new QEvent(CallRunner::type()));
}

void RT_TestAdvanceClock(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds) || !rt::initialised())
        return;
    // Tick by tick: each due tick is delivered with the event processing
    // after it, as if the program had been idle all along.
    double left = seconds;
    for (;;) {
        const double now = monotonicMs();
        rt::TickSource *next = nullptr;
        for (rt::TickSource *source : rt::g_tickSources)
            if (!next || source->due() < next->due())
                next = source;
        const double step = next ? std::max(0.0, next->due() - now) / 1000.0 : left;
        if (step >= left) {
            rt::moveClocks(left);
            rt::rearmTickSources();
            ProcessSystemEvents();
            return;
        }
        rt::moveClocks(step);
        left -= step;
        rt::rearmTickSources();
        if (next->due() <= monotonicMs())
            next->tick();
        ProcessSystemEvents();
    }
}

double RT_TestNextTickDue(void)
{
    double due = -1;
    for (const rt::TickSource *source : rt::g_tickSources)
        if (due < 0 || source->due() < due)
            due = source->due();
    return due < 0 ? -1 : due / 1000.0;
}

void RT_TestStallProgram(double seconds)
{
    // Nothing runs: the ticks' timers only learn that their ticks are
    // overdue, and the next event processing delivers one of them.
    rt::moveClocks(seconds);
    rt::rearmTickSources();
}

void RT_TestSetTickGate(int (*gate)(void *data), void *data)
{
    g_tickGate = gate;
    g_tickGateData = data;
}

void RT_SetTickObserver(void (*observer)(void *data), void *data)
{
    g_tickObserver = observer;
    g_tickObserverData = data;
}

unsigned RT_TestTickCount(void)
{
    return g_ticks;
}
