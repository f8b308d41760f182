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
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>
#include <QWidget>

#include <deque>
#include <vector>

namespace {

std::vector<QEventLoop *> g_loops;
bool g_quitPending = false;
int g_quitCode = 0;
unsigned g_ticks = 0;
int g_runningTickSources = 0;
double g_timeScale = 1.0;

QElapsedTimer &tickClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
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

double timeScale()
{
    return g_timeScale;
}

class TickSource : public QObject {
public:
    TickSource(int panel, int control, int intervalMs, QObject *parent)
        : QObject(parent), m_panel(panel), m_control(control),
          m_interval(qMax<qint64>(1, qRound64(intervalMs * g_timeScale)))
    {
        m_due = tickClock().elapsed() + m_interval;
        ++g_runningTickSources;
        arm();
    }

    ~TickSource() override { stop(); }

    void stop()
    {
        if (!m_stopped)
            --g_runningTickSources;
        m_stopped = true;
        if (m_timer)
            killTimer(m_timer);
        m_timer = 0;
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        killTimer(event->timerId());
        if (event->timerId() != m_timer || m_stopped)
            return;
        m_timer = 0;
        // A steady schedule: the next tick is due one interval after this
        // one was. Far behind (a long callback), skip the missed ticks
        // rather than deliver them in a burst.
        const qint64 now = tickClock().elapsed();
        m_due += m_interval;
        if (m_due <= now)
            m_due += ((now - m_due) / m_interval + 1) * m_interval;
        // Armed before the callback, under a new timer id, so the next tick
        // can arrive while this one's callback processes events.
        arm();
        ++g_ticks;
        takeWaitingComInput();
        dispatchControlEvent(m_panel, m_control, EVENT_TIMER_TICK, 0, 0);
        // This object may be stopped or retired by now: touch nothing.
    }

private:
    void arm()
    {
        const qint64 delay = qMax<qint64>(0, m_due - tickClock().elapsed());
        m_timer = startTimer(int(delay), Qt::PreciseTimer);
    }

    int m_panel;
    int m_control;
    qint64 m_interval;
    qint64 m_due = 0;
    int m_timer = 0;
    bool m_stopped = false;
};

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
    return g_runningTickSources;
}

void resetLoopState()
{
    g_timeScale = 1.0;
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

void RT_TestSetTimeScale(double scale)
{
    g_timeScale = scale > 0 && scale <= 1.0 ? scale : 1.0;
}

unsigned RT_TestTickCount(void)
{
    return g_ticks;
}
