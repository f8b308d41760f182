/*
 * rt_serial.cpp - the RS-232 part of the run time: COM1..COM50 over
 * QSerialPort, "COMn" resolved through the port map, and the receive
 * callback delivered on the user-interface thread while events are
 * processed.
 *
 * A device that vanishes (a pulled adapter, a closed pseudo-terminal)
 * closes its port here at once: nothing keeps polling a dead descriptor,
 * writes then fail with RT_ERR_PORT and the input queue reads as empty,
 * until the application closes the port itself; RT_ComPortLost tells it
 * so meanwhile.
 *
 * Every open attempt leaves behind why it failed (absent, permission
 * denied, held by another program, claimed by the lock file of a program
 * that has ended), so that a search that found nothing can tell the
 * operator which device to fix.
 *
 * Input is paced while a timer control ticks. Between ticks nothing in the
 * program reads what a port receives, unless it waits for a reply; so
 * after a delivery the port's read notifier rests, the bytes wait in the
 * driver, and the next tick (or event processing, or a wait for the next
 * event) takes them all at once. A sensor streaming 32 lines a second
 * then wakes the program once per tick instead of once per line. The
 * notifier is the port object's own; where it cannot be found (another
 * platform, another Qt) every arrival is delivered at once, as without a
 * timer.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"
#include "runtime/runtime.h"

namespace {

constexpr int kLastComPort = 50;

struct ComPort {
    QPointer<QSerialPort> serial;
    QPointer<QSocketNotifier> input;  // the port object's read notifier, when it has one
    QString device;          // canonical device path while open
    bool hungUp = false;     // the device vanished; the application has not closed yet
    ComCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    int eventMask = 0;
    int notifyCount = 1;
    int eventCharacter = -1;
    int outputQueueSize = 0;  // 0: no bound
    qint64 scanned = 0;       // front bytes of the input queue already searched for the event character
    bool inCallback = false;
    bool callAgain = false;
    // Silence on the line as far as it was seen: when bytes were last read
    // from the port, and when the driver was last found empty after that
    // (-1: not since). Only a look that found nothing proves silence; bytes
    // that waited in the driver while the program was busy do not.
    qint64 lastInputMs = -1;
    qint64 quietSeenMs = -1;
};

ComPort gComPorts[kLastComPort + 1];

// The clock a line's silences are measured on: real steady time, not the
// program's monotonic clock, because bytes on a line take real time even
// while a test moves the program's clock by hand (a clock moved ten
// seconds between two looks at a port would otherwise make a line that
// was arriving look as if it had stood silent).
// In lockstep (RT_TestLockstepClock) it is the program's held clock: the
// test moves it only once the line has been read, so a line's silences
// are exactly the time the test let pass.
qint64 lineClockMs()
{
    if (rt::clockLockstep())
        return qint64(std::llround(RT_MonotonicSeconds() * 1000.0));
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Outcome of the latest open attempt of each COM number.
struct OpenOutcome {
    int reason = RT_COM_OPENED;
    QString device;
    QString lockFile;  // RT_COM_STALE_LOCK: the lock file that claims the device
    QString holder;    // RT_COM_BUSY by a lock under the device's name: who holds it
};
OpenOutcome gOpenOutcomes[kLastComPort + 1];
RT_DeviceAccessCheck gAccessCheck = nullptr;
int gInputWaits = 0;  // waits for the next event now running: input is delivered as it arrives

bool validPort(int port)
{
    return port >= 1 && port <= kLastComPort;
}

bool isOpen(const ComPort &slot)
{
    return slot.serial && !slot.hungUp && slot.serial->isOpen();
}

// $XDG_CONFIG_HOME/sondrix/ports (an XDG path must be absolute), else
// ~/.config/sondrix/ports.
QString portMapFolder()
{
    const char *xdg = getenv("XDG_CONFIG_HOME");
    QString base;
    if (xdg && xdg[0] == '/') {
        base = QString::fromLocal8Bit(xdg);
    } else {
        const char *home = getenv("HOME");
        base = (home && home[0] ? QString::fromLocal8Bit(home) : QDir::homePath()) +
               QStringLiteral("/.config");
    }
    return base + QStringLiteral("/sondrix/ports");
}

// COMn's entry in the port map: a link to the device it stands for.
QFileInfo portMapEntry(int port)
{
    return QFileInfo(QDir(portMapFolder()).filePath(QStringLiteral("COM%1").arg(port)));
}

// USB and ACM adapters first, then the rest; ttyS2 before ttyS10.
bool machinePortBefore(const QSerialPortInfo &a, const QSerialPortInfo &b)
{
    auto group = [](const QString &name) {
        return name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"))
                   ? 0
                   : 1;
    };
    auto split = [](const QString &name, QString *stem, qulonglong *number) {
        int digits = int(name.size());
        while (digits > 0 && name.at(digits - 1).isDigit())
            --digits;
        *stem = name.left(digits);
        *number = name.mid(digits).toULongLong();
    };
    const QString nameA = a.portName(), nameB = b.portName();
    if (group(nameA) != group(nameB))
        return group(nameA) < group(nameB);
    QString stemA, stemB;
    qulonglong numberA = 0, numberB = 0;
    split(nameA, &stemA, &numberA);
    split(nameB, &stemB, &numberB);
    if (stemA != stemB)
        return stemA < stemB;
    if (numberA != numberB)
        return numberA < numberB;
    return nameA < nameB;
}

// The device path COMn stands for, or an empty string.
QString resolveComPort(int port)
{
    if (!validPort(port))
        return QString();
#ifdef Q_OS_WIN
    // Windows names its ports COMn itself.
    return QStringLiteral("COM%1").arg(port);
#endif
    const QDir folder(portMapFolder());
    if (folder.exists()) {
        // The folder is the whole map; a dangling link is an absent port.
        const QFileInfo entry = portMapEntry(port);
        return entry.exists() ? entry.canonicalFilePath() : QString();
    }
    QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    std::stable_sort(ports.begin(), ports.end(), machinePortBefore);
    if (port > ports.size())
        return QString();
    return ports.at(port - 1).systemLocation();
}

// The name the serial library opens a device by, which also names its lock
// file. A pseudo-terminal's number goes to the next one made as soon as it
// is freed, while the program that held the old one may not have let go of
// its lock yet: a lock named after the number would then refuse a terminal
// nobody holds. A pseudo-terminal of the port map is therefore opened by
// its map entry, whose lock names that entry alone.
QString openingName(int port, const QString &device)
{
#ifndef Q_OS_WIN
    if (device.startsWith(QLatin1String("/dev/pts/"))) {
        const QFileInfo entry = portMapEntry(port);
        if (entry.isSymLink() && entry.canonicalFilePath() == device)
            return entry.absoluteFilePath();
    }
#endif
    return device;
}

// The device a caller's name stands for: "COMn" through the map, a path as
// it is, nothing at all as COM<port>.
QString deviceFor(int port, const char *deviceName)
{
    if (!deviceName || !deviceName[0])
        return resolveComPort(port);
    const QString name = QString::fromLatin1(deviceName);
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int number = name.mid(3).toInt(&ok);
        return ok ? resolveComPort(number) : QString();
    }
    return QString();
}

// 0 when this user may read and write the device, else an errno value.
int deviceAccess(const QString &device)
{
    const QByteArray path = device.toLocal8Bit();
    if (gAccessCheck)
        return gAccessCheck(path.constData());
#ifdef _WIN32
    return 0;
#else
    return faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
#endif
}

int recordOpen(int port, int reason, const QString &device, const QString &lockFile = QString(),
               const QString &holder = QString())
{
    gOpenOutcomes[port].reason = reason;
    gOpenOutcomes[port].device = device;
    gOpenOutcomes[port].lockFile = lockFile;
    gOpenOutcomes[port].holder = holder;
    return reason == RT_COM_OPENED ? 0 : RT_ERR_PORT;
}

// The folders the serial library keeps its port locks in, in the order it
// looks for one, its own temporary folder last.
QStringList lockFolders()
{
    QStringList folders = {QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"),
                           QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
                           QStringLiteral("/tmp"),             QStringLiteral("/var/tmp"),
                           QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    folders << QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folders;
}

// The lock file name a device has: LCK..ttyUSB0, LCK..pts_5.
QString lockNameOf(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// True when a lock file's text names a process of this machine that no
// longer runs. Its first line is the process number (the serial library's
// own locks add the program's name and the machine's on the next lines;
// other programs write the number alone). A lock of another machine, or
// one that cannot be read as either, is not ours to judge.
bool namesEndedProcess(const QByteArray &lock)
{
#ifdef _WIN32
    (void)lock;
    return false;
#else
    const QList<QByteArray> lines = lock.split('\n');
    bool ok = false;
    const qlonglong pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT_MAX)
        return false;
    const QByteArray host = lines.value(2).trimmed();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toUtf8())
        return false;
    // EPERM: it runs, under another user.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#endif
}

// The lock file that claims the device for a program that has ended, or an
// empty string. The serial library removes such a lock itself when it may;
// one it may not remove (another user's) keeps the port refused.
QString staleLockOf(const QString &device)
{
    for (const QString &folder : lockFolders()) {
        QFile lock(folder + QLatin1Char('/') + lockNameOf(device));
        if (!lock.exists())
            continue;
        if (lock.open(QIODevice::ReadOnly) && namesEndedProcess(lock.read(256)))
            return lock.fileName();
        return QString();  // the lock that counts: the first one found
    }
    return QString();
}

// Who holds the device by a lock under the device's own name, as
// minicom and other programs of the lockdev kind do without opening it
// exclusively: "minicom (process 4242, /var/lock/LCK..ttyUSB0)", or an
// empty string when no running program but this one holds such a lock.
// The port map opens a pseudo-terminal by its entry's name, whose lock
// such a program never sees nor takes.
QString liveLockHolder(const QString &device)
{
#ifdef _WIN32
    (void)device;
    return QString();
#else
    for (const QString &folder : lockFolders()) {
        QFile lock(folder + QLatin1Char('/') + lockNameOf(device));
        if (!lock.exists())
            continue;
        if (!lock.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray first = lock.read(256).split('\n').value(0).trimmed();
        bool ok = false;
        const qlonglong pid = first.split(' ').value(0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > INT_MAX || pid == getpid())
            return QString();
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return QString(); // ended: the stale-lock check's business
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString program = comm.open(QIODevice::ReadOnly)
                              ? QString::fromLocal8Bit(comm.readLine().trimmed())
                              : QString();
        if (program.isEmpty())
            program = QStringLiteral("a program");
        return QStringLiteral("%1 (process %2, %3)").arg(program).arg(pid).arg(lock.fileName());
    }
    return QString();
#endif
}

// Qt says "permission error" both for a device this user may not open and
// for one another program holds (its lock file, or exclusive mode).
int reasonForOpenError(QSerialPort::SerialPortError error, const QString &device,
                       const QString &openedAs, QString *lockFile)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return RT_COM_ABSENT;
    case QSerialPort::PermissionError:
        if (deviceAccess(device) == EACCES)
            return RT_COM_DENIED;
        *lockFile = staleLockOf(openedAs);
        return lockFile->isEmpty() ? RT_COM_BUSY : RT_COM_STALE_LOCK;
    case QSerialPort::OpenError:
        return RT_COM_BUSY;
    default:
        return RT_COM_REFUSED;
    }
}

void resetSlot(ComPort &slot)
{
    slot = ComPort();
}

// Releases the port object. Inside one of its own signals it may still be
// on the stack, so it goes later; otherwise at once (a scan opens and
// closes hundreds of ports without returning to the main loop).
void releaseSerial(QSerialPort *serial, bool insideItsSignal)
{
    if (!serial)
        return;
    serial->disconnect();
    if (serial->isOpen())
        serial->close();
    if (insideItsSignal)
        serial->deleteLater();
    else
        delete serial;
}

void hangUp(int port)
{
    ComPort &slot = gComPorts[port];
    if (!slot.serial || slot.hungUp)
        return;
    QSerialPort *serial = slot.serial;
    slot.hungUp = true;
    slot.serial = nullptr;
    slot.callback = nullptr;
    slot.scanned = 0;
    releaseSerial(serial, true);
}

// The notifier that tells the port object of arriving bytes, if it has one.
QSocketNotifier *readNotifier(QSerialPort *serial)
{
    const auto notifiers = serial->findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly);
    for (QSocketNotifier *notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read)
            return notifier;
    return nullptr;
}

// Between deliveries the port's bytes wait in the driver for the next
// tick, unless the program waits for them now.
// In lockstep the ticks wait for the test, which waits for the line to be
// read: input is taken as it arrives.
bool inputMayRest(const ComPort &slot)
{
    return isOpen(slot) && slot.input && gInputWaits == 0 && rt::runningTickSources() > 0 &&
           !rt::clockLockstep();
}

// After a delivery: the next bytes wait in the driver for the next tick.
void restInput(ComPort &slot)
{
    if (inputMayRest(slot))
        slot.input->setEnabled(false);
}

// A port object whose reads leave a resting notifier at rest. Qt's own
// wakes the notifier whenever its queue is read empty (it may have
// stopped it for a full queue), and resting it again after the delivery
// woke the event loop twice per tick for nothing: the bytes have already
// been read into the queue, and the next tick looks at the driver anyway.
class PacedSerialPort : public QSerialPort {
public:
    PacedSerialPort(int port, QObject *parent) : QSerialPort(parent), m_port(port) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const ComPort &slot = gComPorts[m_port];
        if (slot.serial == this && inputMayRest(slot) && !slot.input->isEnabled())
            return 0;
        return QSerialPort::readData(data, maxSize);
    }

private:
    int m_port;
};

void deliverReceive(int port)
{
    ComPort &slot = gComPorts[port];
    if (slot.inCallback) {  // bytes arrived while the callback processes events
        slot.callAgain = true;
        return;
    }
    do {
        slot.callAgain = false;
        if (!isOpen(slot) || !slot.callback)
            return;
        const qint64 waiting = slot.serial->bytesAvailable();
        int events = 0;
        if ((slot.eventMask & LWRS_RECEIVE) && waiting > 0 && waiting >= slot.notifyCount)
            events |= LWRS_RECEIVE;
        if ((slot.eventMask & LWRS_RXFLAG) && slot.eventCharacter >= 0 && waiting > slot.scanned) {
            const QByteArray queued = slot.serial->peek(waiting);
            if (queued.indexOf(char(slot.eventCharacter), slot.scanned) >= 0)
                events |= LWRS_RXFLAG;
        }
        slot.scanned = waiting;
        if (!events)
            return;
        const ComCallbackPtr callback = slot.callback;
        void *const data = slot.callbackData;
        slot.inCallback = true;
        callback(port, events, data);
        slot.inCallback = false;
    } while (slot.callAgain);
    restInput(slot);
}

// Reads what waits in the driver of a resting port, as its notifier would
// have; a vanished device shows here as a read error.
// Also where the line is seen silent: nothing in the driver and nothing
// read but not yet delivered.
void takeWaitingInput(int port)
{
    ComPort &slot = gComPorts[port];
    if (!isOpen(slot) || slot.inCallback)
        return;
#ifdef _WIN32
    return;
#else
    pollfd waiting = {int(slot.serial->handle()), POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) {  // nothing, and no time-out error left on the port
        if (slot.lastInputMs >= 0 && slot.serial->bytesAvailable() == 0)
            slot.quietSeenMs = lineClockMs();
        return;
    }
    if (!slot.input || slot.input->isEnabled())
        return;  // the event loop delivers it
    // What the notifier would have said had it been awake: the port reads
    // at once, without the second poll that waitForReadyRead makes.
    QEvent ready(QEvent::SockAct);
    QCoreApplication::sendEvent(slot.input, &ready);
#endif
}

void consumed(ComPort &slot, qint64 count)
{
    slot.scanned = std::max<qint64>(0, slot.scanned - count);
}

// A hang-up the fault seam armed for the running call is reported through
// the port object's error signal, where the driver's report of a vanished
// device arrives: the handler above then releases the port exactly as on a
// real hang-up. False once the port is lost, so that every call can end in
// a clean error there.
bool survives(int port, int fault)
{
    ComPort &slot = gComPorts[port];
    if ((fault == RT_FAULT_HANGUP || fault == RT_FAULT_KILLED) && isOpen(slot))
        emit slot.serial->errorOccurred(QSerialPort::ResourceError);
    return isOpen(slot);
}

// A path into a caller's bounded buffer (none: nothing), cut to fit.
void copyPath(const QString &path, char *out, int size)
{
    if (!out || size <= 0)
        return;
    const QByteArray bytes = path.toLocal8Bit();
    const int n = std::min<int>(int(bytes.size()), size - 1);
    memcpy(out, bytes.constData(), size_t(n));
    out[n] = '\0';
}

} // namespace

int RT_ResolveComPort(int port, char *devicePath, int size)
{
    const QString device = resolveComPort(port);
    if (device.isEmpty())
        return RT_ERR_PORT;
    copyPath(device, devicePath, size);
    return 0;
}

int RT_DescribeComPort(int port, char *text, int size)
{
    const QString device = resolveComPort(port);
    if (device.isEmpty())
        return RT_ERR_PORT;
    QString shown = device;
#ifndef Q_OS_WIN
    // A map entry that names the adapter by its serial number says more
    // than the ttyUSBn it happens to be today.
    const QFileInfo entry = portMapEntry(port);
    const QString target = entry.isSymLink() ? entry.symLinkTarget() : QString();
    if (target.startsWith(QLatin1String("/dev/serial/by-id/")))
        shown = target;
#endif
    const QString name = QStringLiteral("COM%1").arg(port);
    copyPath(shown == name ? name : QStringLiteral("%1 (%2)").arg(name, shown), text, size);
    return 0;
}

int RT_GetComMapEntry(int port, char *target, int size)
{
    if (target && size > 0)
        target[0] = '\0';
#ifdef Q_OS_WIN
    (void)port;
    return 0;
#else
    if (!validPort(port) || !QDir(portMapFolder()).exists())
        return 0;
    const QFileInfo entry = portMapEntry(port);
    if (!entry.isSymLink())
        return 0;
    copyPath(entry.symLinkTarget(), target, size);
    return 1;
#endif
}

int RT_GetComLockHolder(int port, char *holder, int size)
{
    if (holder && size > 0)
        holder[0] = '\0';
    if (!validPort(port) || gOpenOutcomes[port].holder.isEmpty())
        return RT_ERR_PORT;
    copyPath(gOpenOutcomes[port].holder, holder, size);
    return 0;
}

int RT_GetDeviceGroup(const char *device, char *group, int size)
{
    if (group && size > 0)
        group[0] = '\0';
#ifdef _WIN32
    (void)device;
    return RT_ERR_GENERAL;
#else
    struct stat info;
    if (!device || stat(device, &info) != 0)
        return RT_ERR_GENERAL;
    const struct group *owner = getgrgid(info.st_gid);
    if (!owner || !owner->gr_name)
        return RT_ERR_GENERAL;
    copyPath(QString::fromLocal8Bit(owner->gr_name), group, size);
    return 0;
#endif
}

int OpenComConfig(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize)
{
    const int fault = rt::injectedFault(RT_CALL_COM_OPEN);
    if (!validPort(port) || !QCoreApplication::instance())
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    if (isOpen(slot))
        return RT_ERR_PORT;  // already open: a port has one owner
    if (slot.inCallback)
        return RT_ERR_PORT;  // closed from inside its own receive callback, still on the stack
    resetSlot(slot);         // a hung-up port may be opened again

    if (baudRate <= 0 || baudRate > INT_MAX || parity < 0 || parity > 4 || dataBits < 5 ||
        dataBits > 8 || (stopBits != 1 && stopBits != 2))
        return recordOpen(port, RT_COM_REFUSED, QString());
    const QString device = deviceFor(port, deviceName);
    if (device.isEmpty())
        return recordOpen(port, RT_COM_ABSENT, QString());
    for (int other = 1; other <= kLastComPort; ++other)
        if (other != port && isOpen(gComPorts[other]) && gComPorts[other].device == device)
            return recordOpen(port, RT_COM_REFUSED, device);  // the same device under another number
    // Checked first as well: the superuser opens any device, but a seam
    // can stand in for an ordinary user's view.
    if (deviceAccess(device) == EACCES)
        return recordOpen(port, RT_COM_DENIED, device);
    const QString holder = liveLockHolder(device);
    if (!holder.isEmpty())
        return recordOpen(port, RT_COM_BUSY, device, QString(), holder);

    static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    auto *serial = new PacedSerialPort(port, QCoreApplication::instance());
    const QString openedAs = openingName(port, device);
    serial->setPortName(openedAs);
    serial->setBaudRate(qint32(baudRate));
    serial->setParity(kParity[parity]);
    serial->setDataBits(QSerialPort::DataBits(dataBits));
    serial->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);
    // A bounded input queue, as the application asked for: when it is full
    // the driver holds further bytes until the queue is read.
    serial->setReadBufferSize(inputQueueSize > 0 ? inputQueueSize : 0);
    if (!serial->open(QIODevice::ReadWrite)) {
        QString lockFile;
        const int reason = reasonForOpenError(serial->error(), device, openedAs, &lockFile);
        releaseSerial(serial, false);
        return recordOpen(port, reason, device, lockFile);
    }
    if (serial->baudRate() != qint32(baudRate)) {
        releaseSerial(serial, false);
        return recordOpen(port, RT_COM_REFUSED, device);
    }

    slot.serial = serial;
    slot.input = readNotifier(serial);
    slot.device = device;
    slot.outputQueueSize = outputQueueSize > 0 ? outputQueueSize : 0;
    QObject::connect(serial, &QSerialPort::readyRead, serial, [port] { deliverReceive(port); });
    QObject::connect(serial, &QSerialPort::errorOccurred, serial,
                     [port](QSerialPort::SerialPortError error) {
                         // A read or write failure on an open line means the
                         // device is gone; keeping the descriptor would only
                         // make its notifier fire again and again.
                         if (error == QSerialPort::ResourceError ||
                             error == QSerialPort::ReadError ||
                             error == QSerialPort::WriteError)
                             hangUp(port);
                     });
    if (!survives(port, fault)) {  // gone as it was opened: never the caller's
        resetSlot(slot);
        return recordOpen(port, RT_COM_ABSENT, device);
    }
    return recordOpen(port, RT_COM_OPENED, device);
}

int CloseCom(int port)
{
    if (!validPort(port))
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    if (!slot.serial && !slot.hungUp)
        return RT_ERR_PORT;
    QSerialPort *serial = slot.serial;
    const bool inside = slot.inCallback;
    resetSlot(slot);
    slot.inCallback = inside;  // the running delivery sees the port gone and stops
    releaseSerial(serial, inside);
    return 0;
}

int InstallComCallback(int port, int eventMask, int notifyCount, int eventCharacter,
                       ComCallbackPtr callback, void *callbackData)
{
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    slot.callback = callback;
    slot.callbackData = callbackData;
    slot.eventMask = eventMask;
    slot.notifyCount = notifyCount > 0 ? notifyCount : 1;
    slot.eventCharacter = eventCharacter >= 0 ? (eventCharacter & 0xFF) : -1;
    return 0;
}

int GetInQLen(int port)
{
    const int fault = rt::injectedFault(RT_CALL_COM_WAITING);
    if (!validPort(port) || !isOpen(gComPorts[port]) || !survives(port, fault))
        return RT_ERR_PORT;
    return int(std::min<qint64>(gComPorts[port].serial->bytesAvailable(), INT_MAX));
}

int ComRd(int port, char *buffer, int count)
{
    const int fault = rt::injectedFault(RT_CALL_COM_READ);
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    if (!buffer || count <= 0)
        return 0;
    ComPort &slot = gComPorts[port];
    if (!survives(port, fault))
        return RT_ERR_PORT;
    const qint64 n = slot.serial->read(buffer, count);
    if (n < 0)
        return RT_ERR_PORT;
    if (n > 0) {
        slot.lastInputMs = lineClockMs();
        slot.quietSeenMs = -1;
    }
    consumed(slot, n);
    return int(n);
}

int ComWrt(int port, const char *buffer, int count)
{
    const int fault = rt::injectedFault(RT_CALL_COM_WRITE);
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    if (!buffer || count <= 0)
        return 0;
    if (fault == RT_FAULT_KILLED) { // a killed program sends nothing more
        survives(port, fault);
        return RT_ERR_PORT;
    }
    ComPort &slot = gComPorts[port];
    qint64 room = count;
    if (slot.outputQueueSize > 0)  // a device that takes nothing cannot grow the queue without end
        room = std::max<qint64>(0, slot.outputQueueSize - slot.serial->bytesToWrite());
    const qint64 n = slot.serial->write(buffer, std::min<qint64>(count, room));
    if (n < 0 || !survives(port, fault))
        return RT_ERR_PORT;
    // Hands the bytes to the driver now, without blocking; a device that
    // vanished while taking them has released the port by its return.
    slot.serial->flush();
    if (!isOpen(slot))
        return RT_ERR_PORT;
    return int(n);
}

int RT_ComQuietMs(int port)
{
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return 0;
    const ComPort &slot = gComPorts[port];
    // In lockstep the clock moves only once the line has been read empty:
    // all the time since the last byte was silence.
    const qint64 quietSeen = rt::clockLockstep() ? lineClockMs() : slot.quietSeenMs;
    if (slot.lastInputMs < 0 || quietSeen < slot.lastInputMs)
        return 0;
    return int(std::min<qint64>(quietSeen - slot.lastInputMs, INT_MAX));
}

int RT_ComPortLost(int port)
{
    return validPort(port) && gComPorts[port].hungUp ? 1 : 0;
}

int FlushInQ(int port)
{
    const int fault = rt::injectedFault(RT_CALL_COM_CLEAR);
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    // Clearing a device that has just hung up reports the hang-up at once,
    // which releases the port before clear() returns.
    slot.serial->clear(QSerialPort::Input);
    if (!survives(port, fault))
        return RT_ERR_PORT;
    slot.serial->readAll();  // whatever Qt had already buffered
    slot.scanned = 0;
    return 0;
}

int FlushOutQ(int port)
{
    const int fault = rt::injectedFault(RT_CALL_COM_FLUSH);
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    gComPorts[port].serial->clear(QSerialPort::Output);
    return survives(port, fault) ? 0 : RT_ERR_PORT;
}

int RT_GetComStaleLock(int port, char *lockFile, int size)
{
    const bool stale = validPort(port) && gOpenOutcomes[port].reason == RT_COM_STALE_LOCK;
    copyPath(stale ? gOpenOutcomes[port].lockFile : QString(), lockFile, size);
    return stale ? 0 : RT_ERR_PORT;
}

int RT_GetComOpenFailure(int port, char *device, int size)
{
    if (!validPort(port)) {
        copyPath(QString(), device, size);
        return RT_COM_ABSENT;
    }
    copyPath(gOpenOutcomes[port].device, device, size);
    return gOpenOutcomes[port].reason;
}

namespace rt {

void takeWaitingComInput()
{
    for (int port = 1; port <= kLastComPort; ++port)
        takeWaitingInput(port);
}

ComInputWaitScope::ComInputWaitScope()
{
    ++gInputWaits;
    for (ComPort &slot : gComPorts)
        if (isOpen(slot) && slot.input)
            slot.input->setEnabled(true);
}

ComInputWaitScope::~ComInputWaitScope()
{
    --gInputWaits;
}

} // namespace rt

void RT_TestSetDeviceAccessCheck(RT_DeviceAccessCheck check)
{
    gAccessCheck = check;
}
