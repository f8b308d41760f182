/*
 * rt_instance.cpp - one running copy per user: a lock file plus a local
 * socket in the user's runtime directory. The first copy holds the lock
 * and listens; a second copy finds the lock taken, asks the first over
 * the socket to bring its window to the front, and creates nothing. The
 * first answers whether it did, and the second says so on its standard
 * error before it ends, so a start from a shell is never silent.
 *
 * The socket is a plain Unix-domain socket watched by the event loop:
 * one line each way needs nothing more, and Qt's network module (with
 * the Kerberos and proxy libraries it brings) would cost every start-up
 * more than a megabyte and its relocation time.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<QLockFile> g_lock;
unsigned g_raiseRequests = 0;

/* The first copy's listening socket and its watcher; written only by
 * listenForOtherCopies and releaseInstance. */
int g_listenFd = -1;
QPointer<QSocketNotifier> g_listenWatch;

/* A request longer than this is no request of ours. */
enum { REQUEST_LIMIT = 64, ANSWER_WAIT_MS = 2000 };

const char kRaise[] = "raise\n";
const char kRaised[] = "raised\n";
const char kNoWindow[] = "no window\n";

QString runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!qt.isEmpty() && QFileInfo(qt).isDir())
        return qt;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    const QString dir = QDir::tempPath() + QStringLiteral("/sondrix-") + user;
    QDir().mkpath(dir);
    return dir;
}

/* The socket's address; false when the path does not fit one. */
bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

/* One connection from a later copy: it reads one line, answers a raise
 * request, and closes. The watcher owns the descriptor. */
void serve(int fd)
{
    auto *watch = new QSocketNotifier(fd, QSocketNotifier::Read);
    auto request = std::make_shared<QByteArray>();
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, fd, request] {
        char buffer[REQUEST_LIMIT];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            request->append(buffer, int(got));
        const bool lineComplete = request->contains('\n');
        if (got > 0 && !lineComplete && request->size() < REQUEST_LIMIT)
            return;
        if (lineComplete && request->left(request->indexOf('\n') + 1) == kRaise) {
            const char *answer = rt::raiseFirstWindow() ? kRaised : kNoWindow;
            (void)!::send(fd, answer, std::strlen(answer), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        watch->setEnabled(false);
        ::close(fd);
        watch->deleteLater();
    });
}

void acceptOtherCopies()
{
    for (;;) {
        const int fd = ::accept4(g_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // nothing more waiting (or the caller gave up already)
        serve(fd);
    }
}

/* Listens on the socket path, replacing one left by a copy that died.
 * Without the socket a later copy still finds the lock; it just cannot
 * bring this window forward. */
void listenForOtherCopies(const QString &path)
{
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(address.sun_path);
    // Only this user may ask for the window.
    const mode_t mask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    g_listenFd = fd;
    g_listenWatch = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(g_listenWatch.data(), &QSocketNotifier::activated, g_listenWatch.data(),
                     acceptOtherCopies);
}

/* Waits up to the time left for the descriptor to become readable. */
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

/* Asks the copy that listens on the path to bring its window forward;
 * its answer line, or empty when it could not be reached in time. */
QByteArray askFirstCopyToRaise(const QString &path)
{
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return QByteArray();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QByteArray();
    QByteArray answer;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::send(fd, kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRaise - 1)) {
        while (!answer.contains('\n') && answer.size() < REQUEST_LIMIT &&
               waitReadable(fd, deadline)) {
            char buffer[REQUEST_LIMIT];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, int(got));
        }
    }
    ::close(fd);
    return answer;
}

} // namespace

namespace rt {

bool raiseFirstWindow()
{
    ++g_raiseRequests;
    for (Resource *r : loadedResources()) {
        QWidget *w = r->top;
        if (!w || !w->isWindow() || !w->isVisible())
            continue;
        if (w->isMinimized())
            w->showNormal();
        bringToFront(w);
        // A desktop that refuses to hand the focus to a window the user did
        // not click marks it as asking for attention instead.
        QApplication::alert(w);
        return true;
    }
    return false;
}

void releaseInstance()
{
    delete g_listenWatch.data();
    g_listenWatch = nullptr;
    if (g_listenFd >= 0)
        ::close(g_listenFd);
    g_listenFd = -1;
    if (g_lock)
        g_lock->unlock();
    g_lock.reset();
}

} // namespace rt

int CheckForDuplicateAppInstance(int activateOtherInstance, int *otherInstanceFound)
{
    if (!otherInstanceFound)
        return RT_ERR_BAD_ARGUMENT;
    *otherInstanceFound = 0;
    if (!rt::initialised())
        return RT_ERR_NOT_INITIALISED;
    if (g_lock)
        return 0; // this copy is the one holding the lock

    const QString dir = runtimeDirectory();
    const QString socketPath = dir + QStringLiteral("/sondrix.socket");
    auto lock = std::make_unique<QLockFile>(dir + QStringLiteral("/sondrix.lock"));
    // Never stale by age (the first copy may run for weeks); a lock left by
    // a process that has died is stale all the same.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_lock = std::move(lock);
        listenForOtherCopies(socketPath);
        return 0;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return RT_ERR_GENERAL;

    *otherInstanceFound = 1;
    if (activateOtherInstance) {
        const QByteArray answer = askFirstCopyToRaise(socketPath);
        std::fprintf(stderr, answer == kRaised
                                 ? "SONDRIX is already running: its window was brought to the front.\n"
                                 : "SONDRIX is already running, but its window could not be reached.\n");
    }
    return 0;
}

unsigned RT_TestRaiseRequests(void)
{
    return g_raiseRequests;
}
