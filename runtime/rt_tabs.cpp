/*
 * rt_tabs.cpp - the run time's tab control as screen readers meet it.
 *
 * Qt's own tab bar interface reports every tab sensitive and showing,
 * whatever the program did to its page: a reader would offer pages the
 * operator cannot open. The run time's tab control has a bar of its own
 * whose tabs say what the operator sees: a dimmed page's tab is
 * unavailable, a hidden page's tab is invisible, and each change of
 * either is announced on that tab.
 */
#include "runtime/rt_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <map>

namespace {

class TabBar : public QTabBar {
public:
    explicit TabBar(QWidget *parent) : QTabBar(parent) {}
};

class TabControl : public QTabWidget {
public:
    explicit TabControl(QWidget *parent) : QTabWidget(parent) { setTabBar(new TabBar(this)); }
};

/* One tab of a bar. It has no object of its own: it is the bar and an
 * index, and it goes invalid when the tab does. */
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject *object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            return m_bar->tabText(m_index).remove(QLatin1Char('&'));
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        default:
            return QString();
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (QAccessibleInterface *bar = parent())
            s = bar->state();
        const bool current = m_index == m_bar->currentIndex();
        s.selectable = true;
        s.selected = current;
        s.focused = current && m_bar->hasFocus();
        if (!m_bar->isTabEnabled(m_index))
            s.disabled = true;
        if (!m_bar->isTabVisible(m_index)) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }

    QRect rect() const override
    {
        if (!isValid() || !m_bar->isTabVisible(m_index))
            return QRect();
        const QRect r = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }

    // Only a tab the operator could click has a press.
    QStringList actionNames() const override
    {
        if (isValid() && m_bar->isTabEnabled(m_index) && m_bar->isTabVisible(m_index))
            return {pressAction()};
        return {};
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && actionNames().contains(name))
            m_bar->setCurrentIndex(m_index);
    }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

    ~TabBarAccessible() override
    {
        for (const auto &[index, id] : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return bar()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        const auto found = m_tabs.find(index);
        if (found != m_tabs.end())
            return QAccessible::accessibleInterface(found->second);
        auto *tab = new TabAccessible(bar(), index);
        m_tabs[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (const auto &[index, id] : m_tabs)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }

    QString text(QAccessible::Text t) const override
    {
        // The bar speaks for the page shown, as Qt's own does.
        if (t == QAccessible::Name && bar()->currentIndex() >= 0)
            return bar()->tabText(bar()->currentIndex()).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }

private:
    QTabBar *bar() const { return static_cast<QTabBar *>(object()); }

    mutable std::map<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *tabInterface(const QString &, QObject *object)
{
    if (auto *bar = dynamic_cast<TabBar *>(object))
        return new TabBarAccessible(bar);
    return nullptr;
}

} // namespace

namespace rt {

QWidget *createTabControl(QWidget *parent)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(tabInterface);
    }
    return new TabControl(parent);
}

void announceTabChange(QTabWidget *tab, int index, bool wasEnabled, bool wasVisible)
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tab->tabBar());
    QAccessibleInterface *page = bar ? bar->child(index) : nullptr;
    if (!page)
        return;
    if (wasEnabled != tab->isTabEnabled(index)) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(page, changed);
        rt::announce(&event);
    }
    if (wasVisible != tab->isTabVisible(index)) {
        QAccessibleEvent event(page, tab->isTabVisible(index) ? QAccessible::ObjectShow
                                                              : QAccessible::ObjectHide);
        rt::announce(&event);
    }
}

} // namespace rt
