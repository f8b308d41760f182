/*
 * rt_focus.cpp - a focus ring the operator can always see.
 *
 * Qt's styles draw the focus of a button, a box or a ring only after the
 * focus moved by keyboard, and some not at all: after a click, Space still
 * presses a button that shows no focus. The run time keeps one frame
 * around whatever control holds the focus, drawn in the palette's
 * highlight colour, so it reads in light and dark palettes alike.
 */
#include "runtime/rt_internal.h"

#include <QApplication>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int RING_WIDTH = 2;

class FocusRing : public QFocusFrame {
public:
    FocusRing() = default;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!widget())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), RING_WIDTH);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = RING_WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
    }
};

QPointer<FocusRing> g_ring;

/* A control the keyboard can act on; a window or a page is none. */
bool wantsRing(const QWidget *w)
{
    return w && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

} // namespace

namespace rt {

void installFocusRing(QApplication *app)
{
    if (g_ring)
        return;
    g_ring = new FocusRing;
    QObject::connect(app, &QApplication::focusChanged, g_ring.data(), [](QWidget *, QWidget *now) {
        if (g_ring)
            g_ring->setWidget(wantsRing(now) ? now : nullptr);
    });
}

} // namespace rt
