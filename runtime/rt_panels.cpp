/*
 * rt_panels.cpp - the registry of loaded panels: panel, tab-page and
 * menu-bar handles, display and discard, panel and tab-page attributes,
 * the window's close item, menu bars and the window icon. The loader
 * (rt_resources.cpp) builds a resource and hands it here.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>

using rt::Control;
using rt::Kind;
using rt::Panel;
using rt::Resource;
namespace {

// Tab pages have entries here as well as whole panels, with isTop telling them apart. Map nodes do
// not move, so a Panel pointer from rt::findPanel outlives loads and discards of other resources,
// but not the discard of its own.
std::map<int, Panel> g_panels;
std::map<int, std::unique_ptr<Resource>> g_resources; // by top handle, so in load order
std::map<int, int> g_menuBars;                        // menu bar handle -> top handle
// Counted up and not set back when panels are discarded, so a stale handle finds nothing rather
// than a newer panel.
int g_lastHandle = 0;

// A panel embedded in another widget has no title bar of its own and is left alone. Qt heeds a
// single title-bar hint only with CustomizeWindowHint set, hence its addition here.
void setCloseItem(QWidget *w, bool visible)
{
    if (!w->isWindow() || rt::closeItemVisible(w) == visible)
        return;
    Qt::WindowFlags flags = w->windowFlags() | Qt::CustomizeWindowHint;
    flags.setFlag(Qt::WindowCloseButtonHint, visible);
    // A widget's new flags recreate its window: the window manager unmaps
    // it, maps it again and may place it elsewhere (each dialog moved the
    // main window up by a title bar). The platform window takes new hints
    // as it stands.
    if (QWindow *handle = w->windowHandle()) {
        // overrideWindowFlags only records the flags in the widget; the next call passes them to
        // the window system. Both are needed, because rt::closeItemVisible reads the widget's
        // copy.
        w->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        // No platform window exists yet, so there is nothing on the screen to be unmapped or
        // moved.
        w->setWindowFlags(flags);
    }
}

// Gives null for a control of another kind, and then leaves *out as it was, so a caller that
// passes it sets its pointer to null first.
QTabWidget *tabWidgetOf(int panel, int tabControl, Control **out = nullptr)
{
    Control *c = rt::findControl(panel, tabControl);
    if (!c || c->kind != Kind::Tab)
        return nullptr;
    if (out)
        *out = c;
    return qobject_cast<QTabWidget *>(c->object.data());
}

/* Changes of a tab's pages that Qt would follow by moving the active page
 * (dimming the active page, for one) keep the active page where it was, as
 * long as it can still be seen. */
void keepActivePage(QTabWidget *tab, int previous)
{
    // With page 1 active and just dimmed, Qt may go to page 2, and this returns to 1. Had page 1
    // been hidden instead, Qt's choice stands. A previous of -1 means the tab had no active page.
    if (previous >= 0 && tab->currentIndex() != previous && tab->isTabVisible(previous))
        tab->setCurrentIndex(previous);
}

// Shared by SetTabPageAttribute and, for a tab page's own handle, SetPanelAttribute, so both
// routes have the same effects and errors.
int pageAttribute(QTabWidget *tab, int index, int attribute, int value)
{
    if (index < 0 || index >= tab->count())
        return RT_ERR_BAD_ARGUMENT;
    // In force until the return, so that the signals of Qt's move to another page and of the move
    // back both count as the program's doing. The three states below must be read before the
    // switch changes them.
    rt::ProgrammaticChange programmatic;
    const int active = tab->currentIndex();
    const bool wasEnabled = tab->isTabEnabled(index);
    const bool wasVisible = tab->isTabVisible(index);
    switch (attribute) {
    case ATTR_DIMMED:
        // The focus goes while the page is still enabled; disabling a page that holds it would
        // make Qt pick the next widget itself.
        if (value != 0)
            rt::moveFocusOffDimmed(tab->widget(index), tab->widget(index), nullptr);
        tab->setTabEnabled(index, value == 0);
        break;
    case ATTR_VISIBLE:
        tab->setTabVisible(index, value != 0);
        break;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
    // The active page is settled first, so the change is announced with the tab in its final
    // state, next to the old states read above.
    keepActivePage(tab, active);
    rt::announceTabChange(tab, index, wasEnabled, wasVisible);
    return 0;
}

// On any error *value keeps what it held.
int getPageAttribute(QTabWidget *tab, int index, int attribute, int *value)
{
    if (index < 0 || index >= tab->count() || !value)
        return RT_ERR_BAD_ARGUMENT;
    switch (attribute) {
    case ATTR_DIMMED:
        *value = tab->isTabEnabled(index) ? 0 : 1;
        return 0;
    case ATTR_VISIBLE:
        *value = tab->isTabVisible(index) ? 1 : 0;
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

// A page's Panel keeps the number of its tab control, not a pointer, so the widget is looked up on
// each call and is null once it is gone.
QTabWidget *tabOfPage(const Panel *p)
{
    Control *c = rt::resourceControl(p->resource, p->tabControl);
    return c ? qobject_cast<QTabWidget *>(c->object.data()) : nullptr;
}

// Takes a resource out of every table before its window is hidden, so that code run by the hiding
// can no longer find it by handle. An unknown handle is ignored.
void discardResource(int topHandle)
{
    auto it = g_resources.find(topHandle);
    if (it == g_resources.end())
        return;
    Resource *r = it->second.get();

    // Panels loaded into this one go with it.
    std::vector<int> children;
    // Children are collected first and discarded after, since each discard erases from the map
    // being walked. The parent may be any panel of this resource: if it holds panels 5, 6 and 7, a
    // resource loaded into 6 goes too.
    for (auto &entry : g_resources) {
        const int parent = entry.second->parentHandle;
        if (parent && std::find(r->panelHandles.begin(), r->panelHandles.end(), parent) !=
                          r->panelHandles.end())
            children.push_back(entry.first);
    }
    // Recursion takes the children's own children along. Erasing other entries of a std::map
    // leaves the iterator and r valid for the steps below.
    for (int child : children)
        discardResource(child);

    // Stopped explicitly, so that no tick depends on when the timer objects are destroyed. A timer
    // already gone is null here, which stopTickSource accepts.
    for (QPointer<QObject> &timer : r->timers)
        rt::stopTickSource(timer);
    for (int handle : r->panelHandles)
        g_panels.erase(handle);
    if (r->menuBarHandle)
        g_menuBars.erase(r->menuBarHandle);

    // Keeps the Resource alive to the end of this function, although the map no longer has it.
    std::unique_ptr<Resource> owned = std::move(it->second);
    g_resources.erase(it);
    if (QWidget *top = owned->top) {
        // The Resource is freed on return, while the widget is only handed to rt::retire; the
        // filter must not see the window's events from here on.
        if (owned->closeFilter)
            top->removeEventFilter(owned->closeFilter);
        top->hide();
        rt::retire(top);
    }
}

} // namespace

namespace rt {

// The first handle is 1, which leaves 0 free to mean "none", as in parentHandle and menuBarHandle.
int newHandle()
{
    return ++g_lastHandle;
}

bool closeItemVisible(const QWidget *w)
{
    return w && (w->windowFlags() & Qt::WindowCloseButtonHint);
}

// Takes over the resource and copies the panels. Moving the unique_ptr does not move the Resource
// itself, so pointers to it stay good until discardResource.
void registerResource(std::unique_ptr<Resource> resource, const std::vector<Panel> &panels)
{
    Resource *r = resource.get();
    for (const Panel &p : panels)
        g_panels[p.handle] = p;
    if (r->menuBarHandle)
        g_menuBars[r->menuBarHandle] = r->topHandle;
    g_resources[r->topHandle] = std::move(resource);
}

void bringToFront(QWidget *w)
{
    // A platform without real windows (offscreen, in tests) has nothing to
    // raise and says so on every call.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    // An embedded panel is only raised above its siblings; activating it would activate the whole
    // window around it.
    w->raise();
    if (w->isWindow())
        w->activateWindow();
}

// An entry whose widget has been destroyed counts as no panel, so callers may use p->widget
// without checking it.
Panel *findPanel(int handle)
{
    const auto it = g_panels.find(handle);
    return it == g_panels.end() || !it->second.widget ? nullptr : &it->second;
}

// Goes by way of the top handle, so a menu bar handle leads to a resource only while that resource
// is loaded.
Resource *findResourceOfMenuBar(int menuBar)
{
    const auto it = g_menuBars.find(menuBar);
    if (it == g_menuBars.end())
        return nullptr;
    const auto r = g_resources.find(it->second);
    return r == g_resources.end() ? nullptr : r->second.get();
}

// Control numbers index the table directly and start at 1: with a table of size 5, 1 to 4 are
// accepted. A slot without a live object gives null, so callers may rely on c->object.
Control *resourceControl(Resource *resource, int control)
{
    if (!resource || control < 1 || size_t(control) >= resource->controls.size())
        return nullptr;
    Control *c = &resource->controls[size_t(control)];
    return c->object ? c : nullptr;
}

// All panels of a resource share one control table, so the owner is compared too: a control on a
// tab page is not found through the handle of the panel around it.
Control *findControl(int panel, int control)
{
    Panel *p = findPanel(panel);
    Control *c = p ? resourceControl(p->resource, control) : nullptr;
    return c && c->owner == panel ? c : nullptr;
}

// Also null for a control that is no widget, such as a menu item, which is a QAction.
QWidget *controlWidget(int panel, int control)
{
    Control *c = findControl(panel, control);
    return c ? qobject_cast<QWidget *>(c->object.data()) : nullptr;
}

QWidget *panelWidget(int panel)
{
    Panel *p = findPanel(panel);
    return p ? p->widget.data() : nullptr;
}

// A copy of the list, in load order, so the caller may discard while walking it; the pointers to
// discarded resources are then dead.
std::vector<Resource *> loadedResources()
{
    std::vector<Resource *> list;
    for (auto &entry : g_resources)
        list.push_back(entry.second.get());
    return list;
}

// Starts again from the first entry each time, because one discard may remove several resources.
void discardAllPanels()
{
    while (!g_resources.empty())
        discardResource(g_resources.begin()->first);
}

} // namespace rt

int DisplayPanel(int panel)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!p->isTop)
        return 0; // a tab page shows with its tab
    QWidget *w = p->widget;
    w->show();
    rt::bringToFront(w);
    return 0;
}

// Hiding a tab page by its handle succeeds without effect; ATTR_VISIBLE is what hides a page.
int HidePanel(int panel)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (p->isTop)
        p->widget->hide();
    return 0;
}

int DiscardPanel(int panel)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!p->isTop)
        return RT_ERR_BAD_PANEL; // a tab page goes with its panel
    // p dangles from here on: its entry is erased with the resource.
    discardResource(panel);
    rt::collectRetired();
    return 0;
}

int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int *tabPanel)
{
    if (!tabPanel)
        return RT_ERR_BAD_ARGUMENT;
    if (!rt::findPanel(panel))
        return RT_ERR_BAD_PANEL;
    Control *c = nullptr;
    // A wrong control number and a control that is no tab give the same error.
    if (!tabWidgetOf(panel, tabControl, &c))
        return RT_ERR_BAD_CONTROL;
    if (pageIndex < 0 || size_t(pageIndex) >= c->pages.size())
        return RT_ERR_BAD_ARGUMENT;
    *tabPanel = c->pages[size_t(pageIndex)];
    return 0;
}

int SetActiveTabPage(int panel, int tabControl, int pageIndex)
{
    if (!rt::findPanel(panel))
        return RT_ERR_BAD_PANEL;
    QTabWidget *tab = tabWidgetOf(panel, tabControl);
    if (!tab)
        return RT_ERR_BAD_CONTROL;
    if (pageIndex < 0 || pageIndex >= tab->count())
        return RT_ERR_BAD_ARGUMENT;
    // Must stand before setCurrentIndex, whose change signal is sent during the call.
    rt::ProgrammaticChange programmatic;
    tab->setCurrentIndex(pageIndex);
    return 0;
}

// An empty tab yields -1, Qt's index for no page, with a return of 0.
int GetActiveTabPage(int panel, int tabControl, int *pageIndex)
{
    if (!rt::findPanel(panel))
        return RT_ERR_BAD_PANEL;
    QTabWidget *tab = tabWidgetOf(panel, tabControl);
    if (!tab)
        return RT_ERR_BAD_CONTROL;
    if (!pageIndex)
        return RT_ERR_BAD_ARGUMENT;
    *pageIndex = tab->currentIndex();
    return 0;
}

int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value)
{
    if (!rt::findPanel(panel))
        return RT_ERR_BAD_PANEL;
    QTabWidget *tab = tabWidgetOf(panel, tabControl);
    if (!tab)
        return RT_ERR_BAD_CONTROL;
    return pageAttribute(tab, pageIndex, attribute, value);
}

int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int *value)
{
    if (!rt::findPanel(panel))
        return RT_ERR_BAD_PANEL;
    QTabWidget *tab = tabWidgetOf(panel, tabControl);
    if (!tab)
        return RT_ERR_BAD_CONTROL;
    return getPageAttribute(tab, pageIndex, attribute, value);
}

int SetPanelAttribute(int panel, int attribute, int value)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!p->isTop) {
        // Pages know only ATTR_DIMMED and ATTR_VISIBLE; the close attributes below are refused for
        // them.
        QTabWidget *tab = tabOfPage(p);
        return tab ? pageAttribute(tab, p->pageIndex, attribute, value) : RT_ERR_BAD_PANEL;
    }
    QWidget *w = p->widget;
    switch (attribute) {
    case ATTR_CLOSE_ITEM_VISIBLE:
        setCloseItem(w, value != 0);
        return 0;
    case ATTR_CLOSE_CTRL:
        if (value <= 0) {
            p->closeControl = 0;
            return 0;
        }
        // Looked up in the whole resource rather than by panel, so a control on a tab page
        // qualifies. A refused number leaves the earlier choice in place.
        if (!rt::resourceControl(p->resource, value))
            return RT_ERR_BAD_ARGUMENT;
        p->closeControl = value;
        return 0;
    // Shows the panel without raising or activating it, unlike DisplayPanel.
    case ATTR_VISIBLE:
        w->setVisible(value != 0);
        return 0;
    case ATTR_DIMMED:
        w->setEnabled(value == 0);
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int SetPanelAttributeText(int panel, int attribute, const char *text)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (attribute != ATTR_TITLE)
        return RT_ERR_BAD_ATTRIBUTE;
    const QString title = rt::fromLatin1(text);
    // A page has no title bar; its title is the label on its tab.
    if (p->isTop) {
        p->widget->setWindowTitle(title);
    } else if (QTabWidget *tab = tabOfPage(p)) {
        tab->setTabText(p->pageIndex, title);
    }
    return 0;
}

int GetPanelAttribute(int panel, int attribute, int *value)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    if (!p->isTop) {
        QTabWidget *tab = tabOfPage(p);
        return tab ? getPageAttribute(tab, p->pageIndex, attribute, value) : RT_ERR_BAD_PANEL;
    }
    QWidget *w = p->widget;
    switch (attribute) {
    case ATTR_CLOSE_ITEM_VISIBLE:
        *value = rt::closeItemVisible(w) ? 1 : 0;
        return 0;
    case ATTR_CLOSE_CTRL:
        *value = p->closeControl;
        return 0;
    // Tells what Qt shows, not what was last set: an embedded panel reads 0 while the widget
    // around it is hidden.
    case ATTR_VISIBLE:
        *value = w->isVisible() ? 1 : 0;
        return 0;
    case ATTR_DIMMED:
        *value = rt::ownDimmed(w) ? 1 : 0;
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int GetPanelAttributeText(int panel, int attribute, char *text, int size)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    if (!text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    if (attribute != ATTR_TITLE)
        return RT_ERR_BAD_ATTRIBUTE;
    QString title;
    if (p->isTop)
        title = p->widget->windowTitle();
    else if (QTabWidget *tab = tabOfPage(p))
        title = tab->tabText(p->pageIndex);
    rt::copyLatin1(title, text, size);
    return 0;
}

// Returns 1 if the file's icon is in use and 0 if the default is. A missing or unreadable file
// therefore also replaces an icon set earlier.
int RT_SetPanelIconFromFile(int panel, const char *iconPath)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    // Read from the file every time: a replaced icon file shows at once.
    QIcon icon;
    const QString path = rt::pathFromBytes(iconPath);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // A QIcon made from a file name is not null even if the file holds no image; only an empty
        // list of sizes shows that nothing could be read.
        QIcon fromFile(path);
        if (!fromFile.availableSizes().isEmpty())
            icon = fromFile;
    }
    p->fileIcon = !icon.isNull();
    // Without one, the run time's default: the installed theme icon, if any.
    p->widget->window()->setWindowIcon(p->fileIcon ? icon : QGuiApplication::windowIcon());
    return p->fileIcon ? 1 : 0;
}

// 0 means no menu bar, and is also the answer for a tab page.
int GetPanelMenuBar(int panel)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    return p->isTop ? p->resource->menuBarHandle : 0;
}

// Maps menus and items alike to a QAction, so the attribute functions need not tell them apart.
// The casts are unchecked and rely on kind matching the object's real type.
static QAction *menuEntryAction(int menuBar, int menuOrItem)
{
    Resource *r = rt::findResourceOfMenuBar(menuBar);
    Control *c = r ? rt::resourceControl(r, menuOrItem) : nullptr;
    if (!c)
        return nullptr;
    if (c->kind == Kind::Menu)
        return static_cast<QMenu *>(c->object.data())->menuAction();
    if (c->kind == Kind::MenuItem)
        return static_cast<QAction *>(c->object.data());
    return nullptr;
}

int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value)
{
    // Checked apart from the entry, as menuEntryAction returns null for both and the caller is to
    // get different errors.
    if (!rt::findResourceOfMenuBar(menuBar))
        return RT_ERR_BAD_PANEL;
    QAction *action = menuEntryAction(menuBar, menuOrItem);
    if (!action)
        return RT_ERR_BAD_CONTROL;
    switch (attribute) {
    case ATTR_DIMMED:
        // A menu's title in the bar is its menu action; the menu widget
        // itself is dimmed too so that nothing in it can be reached.
        action->setEnabled(value == 0);
        // Null for a plain item, which has no menu below it.
        if (QMenu *menu = action->menu())
            menu->setEnabled(value == 0);
        return 0;
    case ATTR_VISIBLE:
        action->setVisible(value != 0);
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int *value)
{
    if (!rt::findResourceOfMenuBar(menuBar))
        return RT_ERR_BAD_PANEL;
    QAction *action = menuEntryAction(menuBar, menuOrItem);
    if (!action)
        return RT_ERR_BAD_CONTROL;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    switch (attribute) {
    case ATTR_DIMMED:
        *value = action->isEnabled() ? 0 : 1;
        return 0;
    // The action's own setting, so an item in a closed menu still reads as visible.
    case ATTR_VISIBLE:
        *value = action->isVisible() ? 1 : 0;
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}
