/*
 * rt_core.cpp - start and end of the run time, the callback table, the
 * dispatch of control and menu events, and the small shared helpers
 * (Latin-1 text, programmatic-change and callback scopes, deferred
 * deletion of discarded panels).
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QObject>
#include <QPointer>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

QApplication *g_app = nullptr;
// QApplication keeps a reference to argc for its whole life.
int g_argc = 0;
char **g_argv = nullptr;
char g_defaultName[] = "sondrix";
char *g_defaultArgv[] = {g_defaultName, nullptr};

std::unordered_map<std::string, const RT_CallbackEntry *> g_callbacks;

int g_programmatic = 0;
int g_callbackDepth = 0;
int g_drawing = 0;

std::vector<QPointer<QObject>> g_retired;

/* The palette asked for by RT_TestUseDarkPalette; a run time started
 * later starts with it, as under a desktop's theme. */
bool g_darkPalette = false;

void applyTestPalette(bool dark)
{
    if (!dark) {
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    // The greys and blues of a common dark desktop theme.
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xEE, 0xEE, 0xEE);
    const QColor disabled(0x80, 0x80, 0x80);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.lighter(160));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6C, 0xB0, 0xF0));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    QApplication::setPalette(p);
}

/* The icon the package installs, <prefix>/share/icons/hicolor/NxN/apps/
 * sondrix.png beside <prefix>/bin, read from its files: asking the icon
 * theme for it reads the theme's whole index (over a thousand folders in
 * hicolor's) first, a seventh of the start-up. None in the build tree. */
QIcon installedIcon()
{
    const QDir hicolor(QCoreApplication::applicationDirPath() +
                       QStringLiteral("/../share/icons/hicolor"));
    QIcon icon;
    for (const QString &size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = hicolor.filePath(size + QStringLiteral("/apps/sondrix.png"));
        if (!QFileInfo(file).isFile())
            continue;
        // Read as the PNG it is: left to find the format, Qt loads every
        // image plugin (SVG, GIF, JPEG...) to ask each whether it reads it.
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage picture = reader.read();
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

} // namespace

namespace rt {

bool initialised()
{
    return g_app != nullptr;
}

QString fromLatin1(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

void copyLatin1(const QString &text, char *out, int size)
{
    if (!out || size < 1)
        return;
    const QByteArray bytes = text.toLatin1();
    const int n = int(qMin<qsizetype>(bytes.size(), size - 1));
    if (n > 0)
        std::memcpy(out, bytes.constData(), size_t(n));
    out[n] = '\0';
}

bool programmaticChange()
{
    return g_programmatic > 0;
}

ProgrammaticChange::ProgrammaticChange()
{
    ++g_programmatic;
}

ProgrammaticChange::~ProgrammaticChange()
{
    --g_programmatic;
}

int callbackDepth()
{
    return g_callbackDepth;
}

CallbackScope::CallbackScope()
{
    ++g_callbackDepth;
}

CallbackScope::~CallbackScope()
{
    --g_callbackDepth;
}

bool drawingOnly()
{
    return g_drawing > 0;
}

DrawingScope::DrawingScope()
{
    ++g_drawing;
}

DrawingScope::~DrawingScope()
{
    --g_drawing;
}

void retire(QObject *object)
{
    if (!object)
        return;
    if (g_callbackDepth == 0) {
        delete object;
        return;
    }
    // A callback of this panel may still be running (a button discarding
    // its own panel): the widgets must outlive it.
    g_retired.emplace_back(object);
    object->deleteLater();
}

void collectRetired()
{
    if (g_callbackDepth > 0 || g_retired.empty())
        return;
    std::vector<QPointer<QObject>> retired;
    retired.swap(g_retired);
    for (QPointer<QObject> &object : retired)
        delete object.data();
}

const RT_CallbackEntry *findCallback(const QString &name)
{
    const auto it = g_callbacks.find(name.toStdString());
    return it == g_callbacks.end() ? nullptr : it->second;
}

int dispatchControlEvent(int panel, int control, int event, int eventData1, int eventData2)
{
    if (g_drawing > 0)
        return 0;
    Control *c = findControl(panel, control);
    if (!c || !c->callback)
        return 0;
    // The control may be gone when the callback returns: copy what is needed.
    const CtrlCallbackPtr callback = c->callback;
    void *data = c->callbackData;
    CallbackScope scope;
    return callback(panel, control, event, data, eventData1, eventData2);
}

void dispatchMenuEvent(int menuBar, int menuItem)
{
    if (g_drawing > 0)
        return;
    Resource *r = findResourceOfMenuBar(menuBar);
    Control *c = r ? resourceControl(r, menuItem) : nullptr;
    if (!c || !c->menuCallback)
        return;
    const MenuCallbackPtr callback = c->menuCallback;
    void *data = c->callbackData;
    const int panel = r->topHandle;
    CallbackScope scope;
    callback(menuBar, menuItem, data, panel);
}

} // namespace rt

void RT_RegisterCallbacks(const RT_CallbackEntry *entries, int count)
{
    if (!entries)
        return;
    for (int i = 0; i < count; ++i) {
        if (entries[i].name)
            g_callbacks[entries[i].name] = &entries[i];
    }
}

int InitCVIRTDll(int argc, char **argv)
{
    if (g_app)
        return 1;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt aborts the process; report it as a failed start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "SONDRIX: no display to open the window on (DISPLAY is not set)\n");
        return 0;
    }
#endif
    if (argc > 0 && argv && argv[0]) {
        g_argc = argc;
        g_argv = argv;
    } else {
        g_argc = 1;
        g_argv = g_defaultArgv;
    }
    g_app = new QApplication(g_argc, g_argv);
    // QApplication takes the C locale from the environment on Unix. The
    // program's texts (readings "%1.2f", the log's comma-separated rows,
    // the sensor's "%f" replies) are always written and read with a point:
    // under a comma locale a log row 12,30 would split into two fields.
    setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("SONDRIX"));
    // The desktop names the window after the installed entry sondrix.desktop,
    // and a window without an icon file of its own shows the installed icon
    // (none in the build tree: then Qt's default).
    QGuiApplication::setDesktopFileName(QStringLiteral("sondrix"));
    QApplication::setWindowIcon(installedIcon());
    // Panels end when the program discards them, never because the last
    // window was closed: a closed window must not end the event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    rt::installAccessibility();
    rt::installFramePacer(g_app);
    rt::installFocusRing(g_app);
    rt::installPanelLook();
    rt::installTextBoxFont();
    if (g_darkPalette)
        applyTestPalette(true);
    return 1;
}

void RT_Close(void)
{
    if (!g_app)
        return;
    rt::discardAllPanels();
    rt::collectRetired();
    rt::releaseInstance();
    rt::resetLoopState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete g_app;
    g_app = nullptr;
}

void RT_TestReset(void)
{
    if (!g_app)
        return;
    rt::discardAllPanels();
    rt::collectRetired();
    rt::releaseInstance();
    rt::resetLoopState();
    RT_SetPopupResponder(nullptr, nullptr);
    RT_TestSetDeviceAccessCheck(nullptr);
    RT_TestSetFolderOpener(nullptr, nullptr);
    RT_SetAnnouncementObserver(nullptr, nullptr);
    rt::clearInjectedFaults();
    RT_TestUseDarkPalette(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RT_TestUseDarkPalette(int dark)
{
    g_darkPalette = dark != 0;
    if (g_app)
        applyTestPalette(g_darkPalette);
}

QString rt::pathFromBytes(const char *path)
{
    if (!path)
        return QString();
#ifdef _WIN32
    return QString::fromLatin1(path);
#else
    return QFile::decodeName(QByteArray(path));
#endif
}

QByteArray rt::pathToBytes(const QString &path)
{
#ifdef _WIN32
    return path.toLatin1();
#else
    return QFile::encodeName(path);
#endif
}
