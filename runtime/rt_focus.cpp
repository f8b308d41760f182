/*
 * rt_focus.cpp - a focus ring the operator can always see.
 *
 * Qt's styles draw the focus of a button, a box or a ring only after the
 * focus moved by keyboard, and some not at all: after a click, Space still
 * presses a button that shows no focus. The run time keeps one frame
 * around whatever control holds the focus, drawn in the palette's
 * highlight colour, so it reads in light and dark palettes alike.
 *
 * Where the focus goes when its control is dimmed, and where it comes back
 * to when a dialog closes. Qt hands the focus of a dimmed control to the
 * next one in the window's chain, which on the main tab page is Quit: a
 * second press of Space there ends the program. The run time keeps it in
 * the control's group, else its page, never on a command button (a stray
 * Space or Enter there would start or stop work the operator did not
 * ask for: "Stop looking" after a lost link), and a dialog gives the
 * focus back to the control that had it before the dialog opened.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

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

/* The last control dimmed with the focus on it, and where the focus went:
 * a dialog opened meanwhile gives the focus back to the control. */
QPointer<QWidget> g_displacedFrom;
QPointer<QWidget> g_displacedTo;

/* A control the keyboard can act on; a window or a page is none. */
bool wantsRing(const QWidget *w)
{
    return w && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

/* A control the keyboard could move to now. */
bool usable(const QWidget *w)
{
    return w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy() && !w->isWindow();
}

/* The nearest group box around w inside page, or null. */
QWidget *groupOf(QWidget *w, QWidget *page)
{
    for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<QGroupBox *>(p))
            return p;
    return nullptr;
}

/* The next usable control after `from` in the window's focus chain that
 * lies inside scope and outside `leaving`, and is no command button, or
 * null. */
QWidget *nextUsableIn(QWidget *from, QWidget *scope, const QWidget *leaving, const QWidget *avoid)
{
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w == leaving || leaving->isAncestorOf(w) || w == avoid || !scope->isAncestorOf(w) ||
            qobject_cast<QPushButton *>(w))
            continue;
        if (usable(w))
            return w;
    }
    return nullptr;
}

/* Where a page without a usable control leaves the focus: on the tab bar
 * of the page's tab control, else of the window's, from where the arrows
 * reach the other pages and Space presses nothing. */
QWidget *pageFallback(QWidget *page)
{
    for (QWidget *p = page; p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p))
            return tabs->tabBar();
    for (QTabBar *bar : page->window()->findChildren<QTabBar *>())
        if (bar->isVisible() && bar->isEnabled())
            return bar;
    return page->window();
}

/* Gives the focus back, when the dialog it watches hides, to the control
 * that had it when the dialog was shown, if that control is still there
 * and usable. */
class FocusReturn : public QObject {
public:
    explicit FocusReturn(QWidget *dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_before = rt::focusOutside(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::Hide)
            rt::returnFocus(m_before);
        return false;
    }

private:
    QPointer<QWidget> m_before;
};

} // namespace

namespace rt {

void moveFocusOffDimmed(QWidget *dimmed, QWidget *page, QWidget *avoid)
{
    QWidget *window = dimmed->window();
    QWidget *focused = window->focusWidget();
    if (!focused || (focused != dimmed && !dimmed->isAncestorOf(focused)))
        return;
    QWidget *next = nullptr;
    if (QWidget *group = groupOf(dimmed, page))
        next = nextUsableIn(focused, group, dimmed, avoid);
    if (!next && page)
        next = nextUsableIn(focused, page, dimmed, avoid);
    if (!next)
        next = pageFallback(page ? page : window);
    g_displacedFrom = focused;
    g_displacedTo = next;
    next->setFocus(Qt::TabFocusReason);
}

void moveFocusOffDimmed(int owner, QWidget *dimmed)
{
    Panel *page = findPanel(owner);
    QWidget *avoid = nullptr;
    if (Panel *top = page ? findPanel(page->resource->topHandle) : nullptr)
        if (Control *close = resourceControl(page->resource, top->closeControl))
            avoid = qobject_cast<QWidget *>(close->object.data());
    moveFocusOffDimmed(dimmed, page ? page->widget.data() : nullptr, avoid);
}

QWidget *focusOutside(QWidget *dialog)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || focused->window() == dialog) {
        // Not active (the offscreen platform, a window manager that has
        // not activated it yet): the focus the main window keeps.
        focused = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != dialog && top->isVisible() && !top->parentWidget() && top->focusWidget())
                focused = top->focusWidget();
    }
    // The program dims what the dialog must not meet while it is open.
    if (focused && focused == g_displacedTo && g_displacedFrom)
        return g_displacedFrom;
    return focused;
}

void returnFocus(QWidget *before)
{
    // Once the program is back from the dialog: what it dimmed for the
    // dialog is usable again by then.
    QTimer::singleShot(0, [target = QPointer<QWidget>(before)] {
        if (!target || !usable(target))
            return;
        QWidget *window = target->window();
        if (window->isVisible())
            window->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    });
}

void watchDialogFocus(QWidget *dialog)
{
    new FocusReturn(dialog);
}

QString keepMnemonic(const QString &ownLabel, const QString &label)
{
    if (label.contains(QLatin1Char('&')))
        return label;
    QChar letter;
    for (qsizetype i = 0; i + 1 < ownLabel.size(); ++i) {
        if (ownLabel[i] != QLatin1Char('&'))
            continue;
        if (ownLabel[i + 1] != QLatin1Char('&'))
            letter = ownLabel[i + 1];
        break;
    }
    const qsizetype at = letter.isNull() ? -1 : label.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at < 0)
        return label;
    return label.left(at) + QLatin1Char('&') + label.mid(at);
}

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
