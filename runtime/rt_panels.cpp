/*
 * rt_panels.cpp - panels: loading them from resource files, the registry
 * of panel, tab-page and menu-bar handles, display and discard, panel and
 * tab-page attributes, the window's close item, menu bars and the window
 * icon.
 *
 * A resource file is Qt Designer XML (see resources/FORMAT.md). Its
 * constants are numbered by rt::resourceNames, the same function uirgen
 * writes the program's headers with.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QUiLoader>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using rt::Control;
using rt::Kind;
using rt::Panel;
using rt::Resource;

namespace {

std::map<int, Panel> g_panels;
std::map<int, std::unique_ptr<Resource>> g_resources; // by top handle, so in load order
std::map<int, int> g_menuBars;                        // menu bar handle -> top handle
int g_lastHandle = 0;
unsigned long long g_loadSerial = 0;

int newHandle()
{
    return ++g_lastHandle;
}

void setWindowDecorations(QWidget *top);

/* Every QFrame of a resource is created as the run time's own frame, which
 * paints itself as a lamp when the resource marks it as an LED; every
 * QLabel as the run time's label, whose text screen readers can read;
 * every QTabWidget as the run time's tab control, whose tabs say which
 * pages can be picked;
 * every QLineEdit as the run time's text box, which paints as a display
 * cheaply. */
class PanelLoader : public QUiLoader {
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        QWidget *w = createControl(className, parent, name);
        // A window's flags are set before it has children: set afterwards,
        // they make Qt carry the window's style and font through the whole
        // tree again, a tenth of loading the main panel.
        if (w && !parent && m_topIsWindow)
            setWindowDecorations(w);
        return w;
    }

    /* Designer's widget plugins are no part of any resource, and loading
     * them (Qt Quick's, where it is installed) costs the start-up tens of
     * milliseconds and megabytes: the loader looks for them in the
     * library paths as it is built, so it is built while there are none. */
    static std::unique_ptr<PanelLoader> withoutPlugins(bool topIsWindow)
    {
        const QStringList libraryPaths = QCoreApplication::libraryPaths();
        QCoreApplication::setLibraryPaths(QStringList());
        auto loader = std::make_unique<PanelLoader>();
        QCoreApplication::setLibraryPaths(libraryPaths);
        loader->m_topIsWindow = topIsWindow;
        return loader;
    }

private:
    QWidget *createControl(const QString &className, QWidget *parent, const QString &name)
    {
        if (className == QLatin1String("QFrame")) {
            QWidget *w = rt::createLed(parent);
            w->setObjectName(name);
            return w;
        }
        if (className == QLatin1String("QLineEdit")) {
            QWidget *w = rt::createLineEdit(parent);
            w->setObjectName(name);
            return w;
        }
        if (className == QLatin1String("QTabWidget")) {
            QWidget *w = rt::createTabControl(parent);
            w->setObjectName(name);
            return w;
        }
        if (className == QLatin1String("QLabel")) {
            QWidget *w = rt::createTextLabel(parent);
            w->setObjectName(name);
            return w;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    bool m_topIsWindow = false; /* the resource is loaded as a window of its own */
};

bool closeItemVisible(const QWidget *w)
{
    return w && (w->windowFlags() & Qt::WindowCloseButtonHint);
}

/* A dialog's keys, as in Qt's own dialogs: Enter presses the focused
 * push button, else the window's default one; Escape presses the button
 * the resource marks as its cancel button, else the close control. Keys
 * reach the window only when the focused control did not use them (a text
 * box's Enter has committed the entry by then). */
QAbstractButton *enterButton(QWidget *window)
{
    if (auto *focused = qobject_cast<QPushButton *>(window->focusWidget()))
        return focused;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->isDefault() && button->isVisible())
            return button;
    return nullptr;
}

QAbstractButton *escapeButton(QWidget *window, const Panel *p)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->property("cancel").toBool() && button->isVisible())
            return button;
    if (Control *c = p->closeControl ? rt::resourceControl(p->resource, p->closeControl) : nullptr)
        return qobject_cast<QAbstractButton *>(c->object.data());
    return nullptr;
}

/* The window's close item: the window stays, and what closing means is
 * the program's business, told through the panel's close control. A
 * window without one, or with its close item hidden, ignores the close.
 * The same filter gives a dialog its keys. */
class CloseFilter : public QObject {
public:
    CloseFilter(int handle, QObject *parent) : QObject(parent), m_handle(handle) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            return dialogKey(static_cast<QKeyEvent *>(event));
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        Panel *p = rt::findPanel(m_handle);
        if (!p || !p->closeControl || !closeItemVisible(p->widget))
            return true;
        // Closing acts like the close control, so not while it is dimmed;
        // the control then hears EVENT_CLOSE, so the program can say why.
        if (Control *c = rt::resourceControl(p->resource, p->closeControl)) {
            QWidget *button = rt::controlWidget(c->owner, c->constant);
            const bool usable = !button || button->isEnabled();
            rt::dispatchControlEvent(c->owner, c->constant, usable ? EVENT_COMMIT : EVENT_CLOSE,
                                     0, 0);
        }
        return true;
    }

    bool dialogKey(QKeyEvent *key)
    {
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        Panel *p = rt::findPanel(m_handle);
        // The main window is no dialog: Escape there must not quit.
        if (!p || !p->widget || p->widget->windowType() != Qt::Dialog || mods != Qt::NoModifier)
            return false;
        QAbstractButton *button = nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            button = enterButton(p->widget);
            break;
        case Qt::Key_Escape:
            button = escapeButton(p->widget, p);
            break;
        default:
            return false;
        }
        if (!button)
            return false;
        if (button->isEnabled())
            button->click();
        return true;
    }

private:
    int m_handle;
};

void loadError(const QString &file, const QString &what)
{
    std::fprintf(stderr, "LoadPanel: %s: %s\n", file.toLocal8Bit().constData(),
                 what.toLocal8Bit().constData());
}

Kind kindOf(QObject *o)
{
    if (qobject_cast<QAction *>(o))
        return Kind::MenuItem;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return Kind::Decoration;
    const QString rtKind = w->property("rtKind").toString();
    if (qobject_cast<QMenu *>(w))
        return Kind::Menu;
    if (qobject_cast<QTabWidget *>(w))
        return Kind::Tab;
    if (qobject_cast<QTableView *>(w))
        return Kind::Table;
    if (rtKind == QLatin1String("stripchart"))
        return Kind::StripChart;
    if (rtKind == QLatin1String("timer"))
        return Kind::Timer;
    if (rtKind == QLatin1String("led"))
        return Kind::Led;
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
        return Kind::Checkbox;
    if (qobject_cast<QAbstractButton *>(w))
        return Kind::CommandButton;
    if (qobject_cast<QComboBox *>(w))
        return Kind::Ring;
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->isReadOnly() ? Kind::StringDisplay : Kind::StringEntry;
    if (qobject_cast<QLabel *>(w))
        return Kind::TextMessage;
    if (qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
        return Kind::TextBox;
    if (qobject_cast<QAbstractSpinBox *>(w))
        return Kind::Numeric;
    return Kind::Decoration;
}

/* Operator input on a control: a commit to its callback. */
void operatorCommit(int panel, int control)
{
    if (!rt::programmaticChange())
        rt::dispatchControlEvent(panel, control, EVENT_COMMIT, 0, 0);
}

void tabChanged(int panel, int control, int index)
{
    Control *c = rt::findControl(panel, control);
    if (!c)
        return;
    // A screen reader's Press on a tab reaches Qt's tab bar even when the
    // page is dimmed or hidden; the operator cannot pick such a page.
    auto *tab = qobject_cast<QTabWidget *>(c->object.data());
    if (!rt::programmaticChange() && tab && index >= 0 && c->lastTabIndex >= 0 &&
        (!tab->isTabEnabled(index) || !tab->isTabVisible(index))) {
        rt::ProgrammaticChange programmatic;
        tab->setCurrentIndex(c->lastTabIndex);
        return;
    }
    const int previous = c->lastTabIndex;
    c->lastTabIndex = index;
    if (!rt::programmaticChange())
        rt::dispatchControlEvent(panel, control, EVENT_ACTIVE_TAB_CHANGE, previous, index);
}

void connectControl(Resource *r, Control &c)
{
    const int owner = c.owner;
    const int constant = c.constant;
    QObject *o = c.object;
    switch (c.kind) {
    case Kind::CommandButton: {
        // clicked comes only from the operator (a click, a key, a screen
        // reader's Press), never from the program.
        auto *button = static_cast<QAbstractButton *>(o);
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [owner, constant] { operatorCommit(owner, constant); });
        break;
    }
    case Kind::Checkbox: {
        // A click (mouse, key, Press action) toggles the box between its
        // pressed and released signals and then sends clicked, which is the
        // commit. A toggle outside a press is a screen reader's or an
        // automation's Toggle action: the operator's too, so it commits by
        // itself. The program's setChecked runs under ProgrammaticChange.
        auto *button = static_cast<QAbstractButton *>(o);
        auto pressed = std::make_shared<bool>(false);
        QObject::connect(button, &QAbstractButton::pressed, button, [pressed] { *pressed = true; });
        QObject::connect(button, &QAbstractButton::released, button,
                         [pressed] { *pressed = false; });
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [button, pressed, owner, constant](bool checked) {
                             // A radio button cleared by its neighbour is no choice.
                             if (!*pressed && (checked || !button->autoExclusive()))
                                 operatorCommit(owner, constant);
                         });
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [owner, constant] { operatorCommit(owner, constant); });
        break;
    }
    case Kind::Ring: {
        // activated comes after the index changed, and only from the operator.
        auto *combo = static_cast<QComboBox *>(o);
        QObject::connect(combo, &QComboBox::activated, combo,
                         [owner, constant](int) { operatorCommit(owner, constant); });
        break;
    }
    case Kind::StringEntry:
    case Kind::StringDisplay: {
        // The program may turn a display into an entry and back (control
        // mode), so both listen; only an editable one commits.
        auto *edit = static_cast<QLineEdit *>(o);
        QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit, owner, constant] {
            if (!edit->isReadOnly())
                operatorCommit(owner, constant);
        });
        break;
    }
    case Kind::Tab: {
        // currentChanged also follows the program's own changes; those run
        // under ProgrammaticChange and send nothing.
        auto *tab = static_cast<QTabWidget *>(o);
        c.lastTabIndex = tab->currentIndex();
        QObject::connect(tab, &QTabWidget::currentChanged, tab,
                         [owner, constant](int index) { tabChanged(owner, constant, index); });
        break;
    }
    case Kind::MenuItem: {
        auto *action = static_cast<QAction *>(o);
        const int menuBar = r->menuBarHandle;
        QObject::connect(action, &QAction::triggered, action, [menuBar, constant] {
            if (!rt::programmaticChange())
                rt::dispatchMenuEvent(menuBar, constant);
        });
        break;
    }
    default:
        break;
    }
}

/* Reads the resource's own settings of a control: its callback, ring
 * values, timer interval, LED colours. Returns an error text or empty. */
QString prepareControl(Control &c)
{
    QObject *o = c.object;
    const QString callbackName = o->property("callback").toString();
    if (!callbackName.isEmpty()) {
        const RT_CallbackEntry *e = rt::findCallback(callbackName);
        if (!e)
            return QStringLiteral("%1 names the callback \"%2\", which the program has not "
                                  "registered")
                .arg(c.name, callbackName);
        if (c.kind == Kind::MenuItem || c.kind == Kind::Menu) {
            if (!e->menu)
                return QStringLiteral("%1 names \"%2\", which is not a menu callback")
                    .arg(c.name, callbackName);
            c.menuCallback = e->menu;
        } else {
            if (!e->control)
                return QStringLiteral("%1 names \"%2\", which is not a control callback")
                    .arg(c.name, callbackName);
            c.callback = e->control;
        }
    }

    switch (c.kind) {
    case Kind::Ring: {
        auto *combo = static_cast<QComboBox *>(o);
        const QString valueList = combo->property("ringValues").toString().trimmed();
        if (valueList.isEmpty()) {
            for (int i = 0; i < combo->count(); ++i)
                combo->setItemData(i, i);
            break;
        }
        const QStringList parts = valueList.split(QLatin1Char(','));
        if (parts.size() != combo->count())
            return QStringLiteral("ring %1 has %2 entries but %3 ringValues")
                .arg(c.name)
                .arg(combo->count())
                .arg(parts.size());
        for (int i = 0; i < parts.size(); ++i) {
            bool ok = false;
            const int value = parts[i].trimmed().toInt(&ok);
            if (!ok)
                return QStringLiteral("ring %1: \"%2\" is not a whole number")
                    .arg(c.name, parts[i]);
            combo->setItemData(i, value);
        }
        break;
    }
    case Kind::Timer: {
        bool ok = false;
        const int interval = o->property("interval").toInt(&ok);
        if (!ok || interval <= 0)
            return QStringLiteral("timer %1 needs an interval in milliseconds").arg(c.name);
        break;
    }
    case Kind::Led: {
        auto *w = static_cast<QWidget *>(o);
        if (!rt::isLedWidget(w))
            return QStringLiteral("LED %1 must be a QFrame").arg(c.name);
        bool onOk = false, offOk = false;
        const int on = w->property("onColor").toInt(&onOk);
        const int off = w->property("offColor").toInt(&offOk);
        rt::setLedColors(w, onOk ? on : rt::ledOnColor(w), offOk ? off : rt::ledOffColor(w));
        break;
    }
    default:
        break;
    }
    return QString();
}

/* A panel loaded beside the main window (About box, message box, the
 * dialogs) is a plain QWidget, which assistive technology would otherwise
 * see as a bare client area rather than a dialog with a title. */
QAccessibleInterface *dialogPanelAccessible(const QString &key, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (key != QLatin1String("QWidget") || !w || !w->isWindow() || w->windowType() != Qt::Dialog)
        return nullptr;
    return new QAccessibleWidget(w, QAccessible::Dialog);
}

void setWindowDecorations(QWidget *top)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(dialogPanelAccessible);
        return true;
    }();
    (void)factoryInstalled;
    const bool main = qobject_cast<QMainWindow *>(top) != nullptr;
    Qt::WindowFlags flags = (main ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (main)
        flags |= Qt::WindowMinMaxButtonsHint;
    top->setWindowFlags(flags);
}

void setCloseItem(QWidget *w, bool visible)
{
    if (!w->isWindow() || closeItemVisible(w) == visible)
        return;
    Qt::WindowFlags flags = w->windowFlags() | Qt::CustomizeWindowHint;
    flags.setFlag(Qt::WindowCloseButtonHint, visible);
    // A widget's new flags recreate its window: the window manager unmaps
    // it, maps it again and may place it elsewhere (each dialog moved the
    // main window up by a title bar). The platform window takes new hints
    // as it stands.
    if (QWindow *handle = w->windowHandle()) {
        w->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        w->setWindowFlags(flags);
    }
}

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
    if (previous >= 0 && tab->currentIndex() != previous && tab->isTabVisible(previous))
        tab->setCurrentIndex(previous);
}

int pageAttribute(QTabWidget *tab, int index, int attribute, int value)
{
    if (index < 0 || index >= tab->count())
        return RT_ERR_BAD_ARGUMENT;
    rt::ProgrammaticChange programmatic;
    const int active = tab->currentIndex();
    const bool wasEnabled = tab->isTabEnabled(index);
    const bool wasVisible = tab->isTabVisible(index);
    switch (attribute) {
    case ATTR_DIMMED:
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
    keepActivePage(tab, active);
    rt::announceTabChange(tab, index, wasEnabled, wasVisible);
    return 0;
}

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

QTabWidget *tabOfPage(const Panel *p)
{
    Control *c = rt::resourceControl(p->resource, p->tabControl);
    return c ? qobject_cast<QTabWidget *>(c->object.data()) : nullptr;
}

void discardResource(int topHandle)
{
    auto it = g_resources.find(topHandle);
    if (it == g_resources.end())
        return;
    Resource *r = it->second.get();

    // Panels loaded into this one go with it.
    std::vector<int> children;
    for (auto &entry : g_resources) {
        const int parent = entry.second->parentHandle;
        if (parent && std::find(r->panelHandles.begin(), r->panelHandles.end(), parent) !=
                          r->panelHandles.end())
            children.push_back(entry.first);
    }
    for (int child : children)
        discardResource(child);

    for (QPointer<QObject> &timer : r->timers)
        rt::stopTickSource(timer);
    for (int handle : r->panelHandles)
        g_panels.erase(handle);
    if (r->menuBarHandle)
        g_menuBars.erase(r->menuBarHandle);

    std::unique_ptr<Resource> owned = std::move(it->second);
    g_resources.erase(it);
    if (QWidget *top = owned->top) {
        if (owned->closeFilter)
            top->removeEventFilter(owned->closeFilter);
        top->hide();
        rt::retire(top);
    }
}

QString findResourceFile(const QString &name)
{
    const QFileInfo given(name);
    if (given.isAbsolute())
        return given.isFile() ? given.filePath() : QString();
    const QFileInfo inWorkingDir(QDir::current(), name);
    if (inWorkingDir.isFile())
        return inWorkingDir.filePath();
    // Installed: <prefix>/bin/sondrix reads <prefix>/share/sondrix/. In the
    // build tree the files sit beside the program.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QFileInfo installed(QDir(programDir.filePath(QStringLiteral("../share/sondrix"))), name);
    if (installed.isFile())
        return installed.filePath();
    const QFileInfo besideProgram(programDir, name);
    if (besideProgram.isFile())
        return besideProgram.filePath();
    return QString();
}

} // namespace

namespace rt {

void bringToFront(QWidget *w)
{
    // A platform without real windows (offscreen, in tests) has nothing to
    // raise and says so on every call.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    w->raise();
    if (w->isWindow())
        w->activateWindow();
}

Panel *findPanel(int handle)
{
    const auto it = g_panels.find(handle);
    return it == g_panels.end() || !it->second.widget ? nullptr : &it->second;
}

Resource *findResourceOfMenuBar(int menuBar)
{
    const auto it = g_menuBars.find(menuBar);
    if (it == g_menuBars.end())
        return nullptr;
    const auto r = g_resources.find(it->second);
    return r == g_resources.end() ? nullptr : r->second.get();
}

Control *resourceControl(Resource *resource, int control)
{
    if (!resource || control < 1 || size_t(control) >= resource->controls.size())
        return nullptr;
    Control *c = &resource->controls[size_t(control)];
    return c->object ? c : nullptr;
}

Control *findControl(int panel, int control)
{
    Panel *p = findPanel(panel);
    Control *c = p ? resourceControl(p->resource, control) : nullptr;
    return c && c->owner == panel ? c : nullptr;
}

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

std::vector<Resource *> loadedResources()
{
    std::vector<Resource *> list;
    for (auto &entry : g_resources)
        list.push_back(entry.second.get());
    return list;
}

void discardAllPanels()
{
    while (!g_resources.empty())
        discardResource(g_resources.begin()->first);
}

} // namespace rt

namespace {

/* What LoadPanel builds before the resource is registered: the widget tree
 * and the names that find its objects. */
struct LoadedTree {
    QWidget *top = nullptr;
    QHash<QString, QObject *> byName;
    QHash<QObject *, int> constantOf; // object -> its constant in the file
};

/* Finds and reads the resource file; an error code, or 0 with its path and
 * text. */
int readResourceFile(const QString &name, QString *path, QByteArray *xml)
{
    if (name.isEmpty()) {
        loadError(QStringLiteral("(no name)"), QStringLiteral("no resource file named"));
        return RT_ERR_FILE;
    }
    *path = findResourceFile(name);
    if (path->isEmpty()) {
        loadError(name, QStringLiteral("not found in the working directory (%1), in "
                                       "../share/sondrix nor beside the program (%2)")
                            .arg(QDir::currentPath(), QCoreApplication::applicationDirPath()));
        return RT_ERR_FILE;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        loadError(*path, file.errorString());
        return RT_ERR_FILE;
    }
    *xml = file.readAll();
    return 0;
}

/* The resource's widgets; the top one is made a window unless it is
 * loaded into a parent panel. */
QWidget *buildWidgets(const QString &path, const QByteArray &xml, bool topIsWindow)
{
    const std::unique_ptr<PanelLoader> loader = PanelLoader::withoutPlugins(topIsWindow);
    loader->setWorkingDirectory(QFileInfo(path).absoluteDir());
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    QWidget *top = loader->load(&buffer, nullptr);
    if (!top)
        loadError(path, loader->errorString());
    return top;
}

/* Gives each named object of the file its constant; a problem, or empty. */
QString nameControls(Resource *r, const rt::ResourceNames &names, LoadedTree &tree)
{
    tree.byName.insert(tree.top->objectName(), tree.top);
    for (QObject *o : tree.top->findChildren<QObject *>())
        tree.byName.insert(o->objectName(), o);

    r->controls.resize(size_t(names.names.size()) + 1);
    for (const rt::ResourceName &n : names.names) {
        QObject *o = tree.byName.value(n.name);
        if (!o)
            return QStringLiteral("%1 was not created (class %2 unknown?)")
                .arg(n.name, n.className);
        Control &c = r->controls[size_t(n.value)];
        c.name = n.name;
        c.constant = n.value;
        c.object = o;
        c.kind = o == tree.top ? Kind::Panel : kindOf(o);
        tree.constantOf.insert(o, n.value);
    }
    return QString();
}

/* Panels: the top-level widget and every page of every tab control. Fills
 * pageHandle with each page's handle. */
std::vector<Panel> collectPanels(Resource *r, const LoadedTree &tree,
                                 QHash<QObject *, int> &pageHandle)
{
    std::vector<Panel> panels;
    {
        Panel p;
        p.handle = r->topHandle;
        p.resource = r;
        p.widget = tree.top;
        p.constant = 1;
        p.isTop = true;
        panels.push_back(p);
        r->panelHandles.push_back(p.handle);
    }
    for (Control &c : r->controls) {
        if (c.kind != Kind::Tab)
            continue;
        auto *tab = static_cast<QTabWidget *>(c.object.data());
        for (int i = 0; i < tab->count(); ++i) {
            QWidget *page = tab->widget(i);
            Panel p;
            p.handle = newHandle();
            p.resource = r;
            p.widget = page;
            p.constant = tree.constantOf.value(page, 0);
            p.tabControl = c.constant;
            p.pageIndex = i;
            panels.push_back(p);
            r->panelHandles.push_back(p.handle);
            pageHandle.insert(page, p.handle);
            c.pages.push_back(p.handle);
            if (p.constant)
                r->controls[size_t(p.constant)].kind = Kind::TabPage;
        }
    }
    return panels;
}

/* A control belongs to the nearest enclosing tab page, else the panel. */
void assignOwners(Resource *r, QWidget *top, const QHash<QObject *, int> &pageHandle)
{
    for (Control &c : r->controls) {
        if (!c.object)
            continue;
        c.owner = r->topHandle;
        for (QObject *up = c.object->parent(); up && up != top; up = up->parent()) {
            if (pageHandle.contains(up)) {
                c.owner = pageHandle.value(up);
                break;
            }
        }
    }
}

QString prepareControls(Resource *r)
{
    for (Control &c : r->controls) {
        if (!c.object || c.kind == Kind::Panel)
            continue;
        const QString problem = prepareControl(c);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

/* The control the panel's close item presses, named by the top widget's
 * closeControl property: 0 when none is named, -1 when the name is no
 * control of the file. */
int closeControlOf(const LoadedTree &tree)
{
    const QString closeName = tree.top->property("closeControl").toString();
    if (closeName.isEmpty())
        return 0;
    QObject *o = tree.byName.value(closeName);
    const int constant = o ? tree.constantOf.value(o, 0) : 0;
    return constant ? constant : -1;
}

/* The resource is sound: register it and its panels. */
void registerResource(std::unique_ptr<Resource> resource, const std::vector<Panel> &panels)
{
    Resource *r = resource.get();
    for (const Panel &p : panels)
        g_panels[p.handle] = p;
    if (r->menuBarHandle)
        g_menuBars[r->menuBarHandle] = r->topHandle;
    g_resources[r->topHandle] = std::move(resource);
}

void placeTopWidget(Resource *r, QWidget *parentWidget)
{
    QWidget *top = r->top;
    if (parentWidget)
        top->setParent(parentWidget); // a window's decorations were set as it was built
    else
        rt::settleDialog(top);
    auto *filter = new CloseFilter(r->topHandle, top);
    top->installEventFilter(filter);
    r->closeFilter = filter;
}

/* Connects every control and starts what runs by itself: tables and charts
 * attach to the run time, timers start ticking. */
void bringControlsToLife(Resource *r)
{
    for (Control &c : r->controls) {
        if (!c.object)
            continue;
        connectControl(r, c);
        auto *w = qobject_cast<QWidget *>(c.object.data());
        switch (c.kind) {
        case Kind::Table:
            rt::tableAttach(static_cast<QTableView *>(w), c.owner, c.constant);
            break;
        case Kind::StripChart:
            rt::stripChartAttach(w, c.owner, c.constant);
            break;
        case Kind::Timer:
            w->hide();
            r->timers.emplace_back(
                rt::startTickSource(c.owner, c.constant, w->property("interval").toInt(), r->top));
            break;
        default:
            break;
        }
    }
}

} // namespace

int LoadPanel(int parentPanel, const char *fileName, int panelResourceId)
{
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    rt::collectRetired();
    const QString name = rt::pathFromBytes(fileName);
    QString path;
    QByteArray xml;
    if (const int error = readResourceFile(name, &path, &xml))
        return error;
    if (panelResourceId != 1) {
        loadError(path, QStringLiteral("holds panel 1 only, not panel %1").arg(panelResourceId));
        return RT_ERR_BAD_RESOURCE;
    }
    QWidget *parentWidget = nullptr;
    if (parentPanel != 0) {
        parentWidget = rt::panelWidget(parentPanel);
        if (!parentWidget)
            return RT_ERR_BAD_PANEL;
    }

    const rt::ResourceNames names = rt::resourceNames(xml);
    if (!names.error.isEmpty()) {
        loadError(path, names.error);
        return RT_ERR_BAD_RESOURCE;
    }

    LoadedTree tree;
    tree.top = buildWidgets(path, xml, parentWidget == nullptr);
    if (!tree.top)
        return RT_ERR_BAD_RESOURCE;

    auto resource = std::make_unique<Resource>();
    Resource *r = resource.get();
    r->fileName = name;
    r->loadSerial = ++g_loadSerial;
    r->top = tree.top;
    r->parentHandle = parentPanel;
    r->topHandle = newHandle();

    auto fail = [&](const QString &what) {
        loadError(path, what);
        delete tree.top;
        return RT_ERR_BAD_RESOURCE;
    };

    QString problem = nameControls(r, names, tree);
    if (!problem.isEmpty())
        return fail(problem);
    QHash<QObject *, int> pageHandle;
    std::vector<Panel> panels = collectPanels(r, tree, pageHandle);
    assignOwners(r, tree.top, pageHandle);
    problem = prepareControls(r);
    if (!problem.isEmpty())
        return fail(problem);
    const int closeControl = closeControlOf(tree);
    if (closeControl < 0)
        return fail(QStringLiteral("closeControl names %1, which is no control of the file")
                        .arg(tree.top->property("closeControl").toString()));
    panels.front().closeControl = closeControl;
    if (tree.top->findChild<QMenuBar *>())
        r->menuBarHandle = newHandle();

    const int topHandle = r->topHandle;
    registerResource(std::move(resource), panels);
    placeTopWidget(r, parentWidget);
    bringControlsToLife(r);
    return topHandle;
}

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
    rt::ProgrammaticChange programmatic;
    tab->setCurrentIndex(pageIndex);
    return 0;
}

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
        if (!rt::resourceControl(p->resource, value))
            return RT_ERR_BAD_ARGUMENT;
        p->closeControl = value;
        return 0;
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
        *value = closeItemVisible(w) ? 1 : 0;
        return 0;
    case ATTR_CLOSE_CTRL:
        *value = p->closeControl;
        return 0;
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

int RT_SetPanelIconFromFile(int panel, const char *iconPath)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    // Read from the file every time: a replaced icon file shows at once.
    QIcon icon;
    const QString path = rt::pathFromBytes(iconPath);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QIcon fromFile(path);
        if (!fromFile.availableSizes().isEmpty())
            icon = fromFile;
    }
    p->fileIcon = !icon.isNull();
    // Without one, the run time's default: the installed theme icon, if any.
    p->widget->window()->setWindowIcon(p->fileIcon ? icon : QGuiApplication::windowIcon());
    return p->fileIcon ? 1 : 0;
}

int GetPanelMenuBar(int panel)
{
    Panel *p = rt::findPanel(panel);
    if (!p)
        return RT_ERR_BAD_PANEL;
    return p->isTop ? p->resource->menuBarHandle : 0;
}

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
    case ATTR_VISIBLE:
        *value = action->isVisible() ? 1 : 0;
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}
