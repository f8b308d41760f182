/*
 * rt_instance.cpp - one running copy per user: a lock file plus a local
 * socket in the user's runtime directory. The first copy holds the lock
 * and listens; a second copy finds the lock taken, asks the first over
 * the socket to bring its window to the front, and creates nothing. The
 * first answers whether it did, and the second says so on its standard
 * error before it ends, so a start from a shell is never silent.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QLockFile> g_lock;
QPointer<QLocalServer> g_server;
unsigned g_raiseRequests = 0;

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

void serve(QLocalSocket *socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto readRequest = [socket] {
        if (!socket->canReadLine())
            return;
        const QByteArray line = socket->readLine();
        if (line == kRaise)
            socket->write(rt::raiseFirstWindow() ? kRaised : kNoWindow);
        socket->disconnectFromServer(); // after the answer is written
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, readRequest);
    readRequest(); // the request may have come with the connection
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
    delete g_server.data();
    g_server = nullptr;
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
        QLocalServer::removeServer(socketPath); // left by a copy that died
        auto *server = new QLocalServer;
        server->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(server, &QLocalServer::newConnection, server, [server] {
            while (QLocalSocket *socket = server->nextPendingConnection())
                serve(socket);
        });
        // Without the socket a later copy still finds the lock; it just
        // cannot bring this window forward.
        server->listen(socketPath);
        g_server = server;
        return 0;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return RT_ERR_GENERAL;

    *otherInstanceFound = 1;
    if (activateOtherInstance) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        QByteArray answer;
        if (socket.waitForConnected(2000)) {
            socket.write(kRaise);
            socket.waitForBytesWritten(2000);
            if (socket.waitForReadyRead(2000))
                answer = socket.readLine();
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(2000);
        }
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
