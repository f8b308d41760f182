/*
 * input_events.h - what an operator's hand sends a widget: clicks with
 * modifiers, drags, wheel turns and key presses, delivered through the
 * application's event path as the window system would deliver them.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace input {

// Builds Qt input events on the stack and passes them to QApplication::sendEvent, so the widget
// has handled each one by the time a call returns. Clicks and drags are sequences of mouse()
// calls, while wheel turns and keys build their own events. Positions are in the widget's own
// coordinates.
inline void mouse(QWidget *widget, QEvent::Type type, QPoint at,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButtons held = Qt::NoButton)
{
    // A press counts its own button among those held; a release reports what is still down after
    // it, by default nothing.
    const bool pressing = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // No button causes a move, so one held during it shows only in the held set.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      pressing ? Qt::LeftButton : held, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void click(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseButtonPress, at, modifiers);
    // The widget must survive its press handler, since the release goes to the same pointer.
    mouse(widget, QEvent::MouseButtonRelease, at, modifiers);
}

inline void click(QWidget *widget)
{
    click(widget, widget->rect().center());
}

inline void drag(QWidget *widget, QPoint from, QPoint to,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseButtonPress, from, modifiers);
    // One jump to the end point, with the left button held so that it isn't a hover.
    mouse(widget, QEvent::MouseMove, to, modifiers, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, modifiers);
}

inline void wheel(QWidget *widget, QPoint at, int notches,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt counts eighths of a degree, 120 to a usual 15-degree notch: 3 notches give 360, and
    // negative counts turn the wheel back.
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

inline void key(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // No text is given, so handlers that insert event.text() receive an empty string.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

} // namespace input
