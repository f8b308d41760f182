/*
 * rt_resources.cpp - the resource loader: LoadPanel finds a resource file,
 * builds its widgets, numbers and prepares its controls, connects them to
 * the event path and registers the result with the panel registry
 * (rt_panels.cpp). Also the window's close filter and a dialog's keys.
 *
 * A resource file is Qt Designer XML (see resources/FORMAT.md). Its
 * constants are numbered by rt::resourceNames, the same function uirgen
 * writes the program's headers with.
 */
#include "runtime/rt_internal.h"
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
#include <QHash>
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

#include <cstdio>

using rt::Control;
using rt::Kind;
using rt::Panel;
using rt::Resource;

namespace {

unsigned long long g_loadSerial = 0;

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
        static const struct {
            const char *className;
            QWidget *(*create)(QWidget *parent);
        } kOwnWidgets[] = {
            {"QFrame", rt::createLed},
            {"QLineEdit", rt::createLineEdit},
            {"QTabWidget", rt::createTabControl},
            {"QLabel", rt::createTextLabel},
        };
        for (const auto &own : kOwnWidgets) {
            if (className == QLatin1String(own.className)) {
                QWidget *w = own.create(parent);
                w->setObjectName(name);
                return w;
            }
        }
        return QUiLoader::createWidget(className, parent, name);
    }

    bool m_topIsWindow = false; /* the resource is loaded as a window of its own */
};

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
        if (!p || !p->closeControl || !rt::closeItemVisible(p->widget))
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
            p.handle = rt::newHandle();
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
    r->topHandle = rt::newHandle();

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
        r->menuBarHandle = rt::newHandle();

    const int topHandle = r->topHandle;
    rt::registerResource(std::move(resource), panels);
    placeTopWidget(r, parentWidget);
    bringControlsToLife(r);
    return topHandle;
}

