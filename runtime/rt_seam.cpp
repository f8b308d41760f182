/*
 * rt_seam.cpp - the operator's hands for tests (rt_test.h): clicks, typing,
 * ring and tab choices, menu picks and the close item, each through the
 * widget's own signal so the callback runs by the normal event path. What
 * an operator could not reach (dimmed, hidden, an indicator) is refused.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

using rt::Control;
using rt::Kind;

namespace {

// On 0 both *c and *w are set, and callers rely on that without testing again. On an error *w may
// be unset or null.
int find(int panel, int control, Control **c, QWidget **w)
{
    *c = rt::findControl(panel, control);
    // The lookup fails alike for an unknown panel and an unknown control, so the panel is looked
    // up by itself to tell which one was wrong.
    if (!*c)
        return rt::findPanel(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    *w = qobject_cast<QWidget *>((*c)->object.data());
    // An object that is gone or is no widget, such as a menu item's QAction, ends here as a bad
    // control.
    return *w ? 0 : RT_ERR_BAD_CONTROL;
}

bool reachable(const QWidget *w)
{
    // Qt counts the ancestors in both states, so a control on a hidden or dimmed parent is refused
    // too. A widget without the property reads as false, hence not an indicator.
    return w->isVisible() && w->isEnabled() && !w->property("rtIndicator").toBool();
}

// Null when no menu holds the action, for instance when it sits directly on a menu bar.
// RT_TestSelectMenuItem ends its climb on that.
QMenu *menuHolding(QAction *action)
{
    for (QObject *o : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
    }
    return nullptr;
}

void pressReturn(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers before it returns, so the events can live on the stack and whatever they
    // set off has run by the time the caller goes on.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

} // namespace

int RT_TestCommit(int panel, int control)
{
    Control *c = nullptr;
    QWidget *w = nullptr;
    if (int error = find(panel, control, &c, &w))
        return error;
    if (!reachable(w))
        return RT_ERR_GENERAL;
    // The kind decides the static casts below, so each kind listed must be built on the widget
    // class its case names.
    switch (c->kind) {
    case Kind::CommandButton:
    case Kind::Checkbox:
        static_cast<QAbstractButton *>(w)->click();
        return 0;
    case Kind::StringEntry:
        if (static_cast<QLineEdit *>(w)->isReadOnly())
            return RT_ERR_GENERAL;
        pressReturn(w);
        return 0;
    case Kind::Ring: {
        // The operator picks the entry that is already chosen.
        auto *combo = static_cast<QComboBox *>(w);
        // Setting the same index again would emit nothing, so the signal is sent by hand. A ring
        // with no entry chosen sends -1.
        emit combo->activated(combo->currentIndex());
        return 0;
    }
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

// Goes by widget class rather than by kind, and presses no Return: a string entry is committed by
// a separate RT_TestCommit.
int RT_TestTypeText(int panel, int control, const char *text)
{
    Control *c = nullptr;
    QWidget *w = nullptr;
    if (int error = find(panel, control, &c, &w))
        return error;
    if (!reachable(w))
        return RT_ERR_GENERAL;
    const QString typed = rt::fromLatin1(text);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (edit->isReadOnly())
            return RT_ERR_GENERAL;
        // Typing over everything: the entry's own limits apply.
        edit->selectAll();
        // insert() replaces the selection and keeps to the maximum length, which is 3 when typing
        // 12345 leaves 123; the call still returns 0.
        edit->insert(typed);
        return 0;
    }
    if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
        if (box->isReadOnly())
            return RT_ERR_GENERAL;
        box->setPlainText(typed);
        return 0;
    }
    // QTextEdit and QPlainTextEdit are unrelated classes in Qt, so neither cast covers the other.
    if (auto *box = qobject_cast<QTextEdit *>(w)) {
        if (box->isReadOnly())
            return RT_ERR_GENERAL;
        box->setPlainText(typed);
        return 0;
    }
    return RT_ERR_BAD_ATTRIBUTE;
}

int RT_TestSelectRingIndex(int panel, int control, int index)
{
    Control *c = nullptr;
    QWidget *w = nullptr;
    if (int error = find(panel, control, &c, &w))
        return error;
    if (c->kind != Kind::Ring)
        return RT_ERR_BAD_ATTRIBUTE;
    if (!reachable(w))
        return RT_ERR_GENERAL;
    auto *combo = static_cast<QComboBox *>(w);
    if (index < 0 || index >= combo->count())
        return RT_ERR_BAD_ARGUMENT;
    // What the ring's list does when the operator picks an entry.
    combo->setCurrentIndex(index);
    // activated is not emitted by setCurrentIndex. Sent after it, the callback already finds the
    // new entry current, and picking the same entry twice still reports twice.
    emit combo->activated(index);
    return 0;
}

int RT_TestSelectTab(int panel, int tabControl, int index)
{
    Control *c = nullptr;
    QWidget *w = nullptr;
    if (int error = find(panel, tabControl, &c, &w))
        return error;
    if (c->kind != Kind::Tab)
        return RT_ERR_BAD_ATTRIBUTE;
    auto *tab = static_cast<QTabWidget *>(w);
    if (index < 0 || index >= tab->count())
        return RT_ERR_BAD_ARGUMENT;
    // A single tab can be dimmed or hidden while the tab control itself is reachable.
    if (!reachable(w) || !tab->isTabEnabled(index) || !tab->isTabVisible(index))
        return RT_ERR_GENERAL;
    // What a click on the tab does: the bar changes its current tab.
    tab->tabBar()->setCurrentIndex(index);
    return 0;
}

int RT_TestSelectMenuItem(int menuBar, int menuItem)
{
    rt::Resource *r = rt::findResourceOfMenuBar(menuBar);
    if (!r)
        return RT_ERR_BAD_PANEL;
    Control *c = rt::resourceControl(r, menuItem);
    if (!c || c->kind != Kind::MenuItem)
        return RT_ERR_BAD_CONTROL;
    auto *action = static_cast<QAction *>(c->object.data());
    if (!r->top->isVisible() || !r->top->isEnabled() || !action->isEnabled() ||
        !action->isVisible())
        return RT_ERR_GENERAL;
    // Climbs from the item to the menu bar. For an item in File > Recent it checks Recent, then
    // File, then stops. The menus' actions are asked for visibility because a closed menu is
    // itself not visible.
    for (QMenu *menu = menuHolding(action); menu; menu = menuHolding(menu->menuAction())) {
        if (!menu->isEnabled() || !menu->menuAction()->isEnabled() ||
            !menu->menuAction()->isVisible())
            return RT_ERR_GENERAL;
    }
    action->trigger();
    return 0;
}

int RT_TestClosePanel(int panel)
{
    rt::Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!p->isTop)
        return RT_ERR_BAD_PANEL;
    QWidget *w = p->widget;
    if (!w->isWindow() || !w->isVisible() || !(w->windowFlags() & Qt::WindowCloseButtonHint))
        return RT_ERR_GENERAL;
    // close() sends a close event that the panel may turn down, so 0 means the request was made,
    // not that the panel is gone.
    w->close();
    return 0;
}

int RT_TestFindPanel(const char *fileName)
{
    // Only the last path component counts, so a/main.x and b/main.x match each other. With no
    // match the result is 0.
    const QString wanted = QFileInfo(rt::pathFromBytes(fileName)).fileName();
    int found = 0;
    for (rt::Resource *r : rt::loadedResources()) {
        if (QFileInfo(r->fileName).fileName() == wanted)
            found = r->topHandle; // the list is in load order: the last one wins
    }
    return found;
}

int RT_TestPanelHasFileIcon(int panel)
{
    rt::Panel *p = rt::findPanel(panel);
    if (!p)
        return 0;
    // The icon is kept with the resource's top panel, so a child panel answers for its top one.
    rt::Panel *top = rt::findPanel(p->resource->topHandle);
    return top && top->fileIcon ? 1 : 0;
}

int RT_TestPanelShowsIcon(int panel)
{
    QWidget *w = rt::panelWidget(panel);
    // Qt falls back to the application's icon when the window has none, so this can be 1 where
    // RT_TestPanelHasFileIcon gives 0.
    return w && !w->window()->windowIcon().availableSizes().isEmpty() ? 1 : 0;
}

int RT_TestAccessibleText(int panel, int control, int which, char *buffer, int size)
{
    if (!buffer || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    // Emptied before the lookups, so later errors leave a valid empty string behind.
    buffer[0] = '\0';
    QWidget *w = nullptr;
    // Control 0 stands for the panel itself.
    if (control == 0) {
        w = rt::panelWidget(panel);
        if (!w)
            return RT_ERR_BAD_PANEL;
    } else {
        Control *c = nullptr;
        if (const int error = find(panel, control, &c, &w))
            return error;
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return RT_ERR_GENERAL;
    // Any other value of which reads the name.
    const QAccessible::Text text = which == RT_ACCESSIBLE_VALUE         ? QAccessible::Value
                                   : which == RT_ACCESSIBLE_DESCRIPTION ? QAccessible::Description
                                                                        : QAccessible::Name;
    rt::copyLatin1(iface->text(text), buffer, size);
    return 0;
}

int RT_TestAccessibleIsDialog(int panel)
{
    QWidget *w = rt::panelWidget(panel);
    if (!w)
        return RT_ERR_BAD_PANEL;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w->window());
    // The window's role counts, so a child panel answers for its window. Compare the result with
    // 1, since a bad panel gives an error code instead.
    return iface && iface->role() == QAccessible::Dialog ? 1 : 0;
}
