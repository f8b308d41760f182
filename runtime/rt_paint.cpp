/*
 * rt_paint.cpp - repaints of the windows, at most one per screen frame.
 *
 * Qt paints a window as soon as it is asked to. A stream of 32 readings a
 * second reaches the program in bursts, one per timer tick, and each
 * reading of a burst asks for its own repaint, then the LED's blink asks
 * again: four repaints within a millisecond, of which the screen shows
 * only the last. Here every repaint that a window asks for is held until
 * the end of the frame (16 ms) in which it asked first, so that a burst
 * and the blink after it are painted once, with the state they leave.
 * Nothing that reaches the screen changes; a repaint comes at most one
 * frame later than it would have.
 *
 * The pacer sees the windows' update requests (posted by Qt, and sent by
 * ProcessDrawEvents); a request whose frame has already ended, as when a
 * callback kept the loop busy, is painted at once.
 */
#include "runtime/rt_internal.h"

#include <QApplication>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFrameMs = 16; /* one frame of a 60 Hz screen */

class FramePacer : public QObject {
public:
    explicit FramePacer(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || m_releasing)
            return false;
        auto *window = qobject_cast<QWidget *>(object);
        if (!window || !window->isWindow())
            return false;
        if (!m_frame.isActive()) {
            m_frame.start(kFrameMs, Qt::PreciseTimer, this);
            m_started.start();
        } else if (m_started.elapsed() >= kFrameMs) {
            releaseFrame(); // overdue: this request is painted with the rest
            return false;
        }
        if (std::find(m_pending.begin(), m_pending.end(), window) == m_pending.end())
            m_pending.emplace_back(window);
        return true;
    }

    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_frame.timerId())
            releaseFrame();
        else
            QObject::timerEvent(event);
    }

private:
    /* Paints every window that asked during the frame. */
    void releaseFrame()
    {
        m_frame.stop();
        std::vector<QPointer<QWidget>> windows;
        windows.swap(m_pending);
        m_releasing = true;
        for (const QPointer<QWidget> &window : windows) {
            if (!window)
                continue;
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &request);
        }
        m_releasing = false;
    }

    QBasicTimer m_frame;
    QElapsedTimer m_started;
    std::vector<QPointer<QWidget>> m_pending;
    bool m_releasing = false;
};

} // namespace

namespace rt {

void installFramePacer(QApplication *app)
{
    app->installEventFilter(new FramePacer(app));
}

} // namespace rt
