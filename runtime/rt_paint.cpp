/*
 * rt_paint.cpp - repaints of the windows, at most one per pass of the
 * event loop.
 *
 * Qt paints a window as soon as it is asked to. A stream of readings
 * reaches the program in bursts, one per timer tick, and the tick asks for
 * a repaint of the reading (ProcessDrawEvents), then the LED's blink asks
 * again: two repaints within a millisecond, of which the screen shows only
 * the last. Here every repaint that a window asks for is held until the
 * event loop is about to sleep, so that a tick is painted once, with the
 * state it leaves, and nothing wakes the program to paint. Nothing that
 * reaches the screen changes.
 *
 * The pacer sees the windows' update requests (posted by Qt, and sent by
 * ProcessDrawEvents). A request made 16 ms (one frame) or more after the
 * first one held, as when a callback keeps the loop busy without sleeping,
 * is painted at once with the rest; event processing paints what has
 * waited that long as well.
 */
#include "runtime/rt_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFrameMs = 16; /* one frame of a 60 Hz screen */

class FramePacer : public QObject {
public:
    explicit FramePacer(QObject *parent) : QObject(parent)
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                this, &FramePacer::releaseFrame);
    }

    /* Paints what has waited a frame or more. */
    void releaseIfOverdue()
    {
        if (!m_pending.empty() && m_started.elapsed() >= kFrameMs)
            releaseFrame();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || m_releasing)
            return false;
        auto *window = qobject_cast<QWidget *>(object);
        if (!window || !window->isWindow())
            return false;
        if (m_pending.empty()) {
            m_started.start();
        } else if (m_started.elapsed() >= kFrameMs) {
            releaseFrame(); // overdue: this request is painted with the rest
            return false;
        }
        if (std::find(m_pending.begin(), m_pending.end(), window) == m_pending.end())
            m_pending.emplace_back(window);
        return true;
    }

private:
    /* Paints every window that asked since the last release. */
    void releaseFrame()
    {
        if (m_pending.empty() || m_releasing)
            return;
        std::vector<QPointer<QWidget>> windows;
        windows.swap(m_pending);
        m_releasing = true;
        for (const QPointer<QWidget> &window : windows) {
            if (!window)
                continue;
            // Straight to the window, past the filters: none has a use
            // for the request, and the menu bar's, which watches the
            // window for its shortcut keys, asks the style sheet for a
            // hint at every event it sees, at the cost of painting a lamp.
            QEvent request(QEvent::UpdateRequest);
            static_cast<QObject *>(window.data())->event(&request);
        }
        m_releasing = false;
    }

    QElapsedTimer m_started;
    std::vector<QPointer<QWidget>> m_pending;
    bool m_releasing = false;
};

QPointer<FramePacer> g_pacer;

} // namespace

namespace rt {

void installFramePacer(QApplication *app)
{
    g_pacer = new FramePacer(app);
    app->installEventFilter(g_pacer);
}

void paintOverdueFrames()
{
    if (g_pacer)
        g_pacer->releaseIfOverdue();
}

} // namespace rt
