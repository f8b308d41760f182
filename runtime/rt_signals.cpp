/*
 * rt_signals.cpp - termination signals end the program the ordinary way.
 *
 * SIGTERM, SIGINT and SIGHUP would otherwise kill the process on the spot:
 * no shutdown, the sensor left in whatever mode it was. The signal handler
 * only writes one byte to a pipe (the self-pipe pattern: nothing else is
 * safe there); a socket notifier on the other end runs on the
 * user-interface thread during event processing, closes an open popup and
 * calls the application's quit as a callback. A quit that only ended a
 * nested loop (a dialog) is asked for again once that loop has returned,
 * until the outermost loop has ended and the program's shutdown runs.
 *
 * The desktop's logout takes the same road: the session manager asks the
 * program to save its data (commitDataRequest) before it ends the session,
 * and the program quits then, so that its shutdown runs while the display
 * is still there.
 *
 * So does a window of the program that the desktop destroys (a window
 * manager's "destroy", xdotool windowclose): Qt is told nothing of it and
 * would run on without a window, so the X server's DestroyNotify for one
 * of our top-level windows ends the program the ordinary way.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>

#include "runtime/rt_test.h"

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define RT_HAVE_XCB 1
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

void (*g_handler)(void) = nullptr;
bool g_terminating = false;

#ifdef Q_OS_UNIX
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
QPointer<QSocketNotifier> g_notifier;

extern "C" void onTerminationSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1); // a full pipe already has one
    errno = saved;
}

bool openPipe()
{
    if (g_pipe[0] >= 0)
        return true;
    if (pipe(g_pipe) != 0)
        return false;
    for (int fd : g_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void drainPipe()
{
    char buffer[64];
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void setSignalAction(void (*action)(int))
{
    struct sigaction sa {};
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &sa, nullptr);
}
#endif

/* Popups run loops of their own that a quit does not end. */
void closePopups()
{
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (!qobject_cast<QMessageBox *>(modal) && !qobject_cast<QFileDialog *>(modal))
            return;
        modal->close();
    }
}

void callHandler()
{
    if (!g_handler)
        return;
    closePopups();
    rt::CallbackScope scope;
    g_handler();
}

void terminate()
{
    g_terminating = true;
    callHandler();
}

void requestTermination()
{
    if (g_handler)
        RT_PostCall([](void *) { terminate(); }, nullptr);
}

#ifdef RT_HAVE_XCB
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->internalWinId() == WId(gone)) {
                requestTermination();
                break;
            }
        return false;
    }
};
#endif

bool g_sessionConnected = false;

/* Once per run: a logout ends the program through the handler, with no
 * interaction asked of the user. */
void connectSession()
{
    if (g_sessionConnected)
        return;
    g_sessionConnected = true;
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [](QSessionManager &) { RT_TestSessionLogout(); });
#ifdef RT_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        static DestroyedWindowFilter filter;
        qApp->installNativeEventFilter(&filter);
    }
#endif
}

} // namespace

namespace rt {

void afterLoopReturned(bool outerLoopsRemain)
{
    if (g_terminating && outerLoopsRemain)
        RT_PostCall([](void *) { callHandler(); }, nullptr);
}

} // namespace rt

void RT_TestSessionLogout(void)
{
    requestTermination();
}

int RT_TestDestroyWindow(int panel)
{
    const rt::Panel *p = rt::findPanel(panel);
    if (!p || !p->isTop)
        return RT_ERR_BAD_PANEL;
    requestTermination();
    return 0;
}

int RT_SetTerminationHandler(void (*handler)(void))
{
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    g_handler = handler;
    g_terminating = false;
    connectSession();
#ifdef Q_OS_UNIX
    if (!handler) {
        setSignalAction(SIG_DFL);
        return 0;
    }
    if (!openPipe())
        return RT_ERR_GENERAL;
    if (!g_notifier) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] {
            drainPipe();
            terminate();
        });
    }
    setSignalAction(onTerminationSignal);
#endif
    return 0;
}
