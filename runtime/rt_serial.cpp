/*
 * rt_serial.cpp - the RS-232 part of the run time: COM1..COM50 on the
 * kernel's serial devices (rt_serial_line.h), "COMn" resolved through the
 * port map, and the receive callback delivered on the user-interface
 * thread while events are processed. Linux only, as the tree is: the line
 * is set through termios2.
 *
 * A device that vanishes (a pulled adapter, a closed pseudo-terminal)
 * closes its port here at once: nothing keeps polling a dead descriptor,
 * writes then fail with RT_ERR_PORT and the input queue reads as empty,
 * until the application closes the port itself; RT_ComPortLost tells it
 * so meanwhile.
 *
 * An open port is claimed twice, as terminal programs claim theirs: the
 * device exclusively (TIOCEXCL), and a lock file under the device's name
 * in the first usable lock folder, which programs of the lockdev kind
 * honour. Every open attempt leaves behind why it failed (absent,
 * permission denied, held by another program, claimed by the lock file of
 * a program that has ended), so that a search that found nothing can tell
 * the operator which device to fix.
 *
 * Input is paced while a timer control ticks. Between ticks nothing in the
 * program reads what a port receives, unless it waits for a reply; so
 * after a delivery the port's read notifier rests, the bytes wait in the
 * driver, and the next tick (or event processing, or a wait for the next
 * event) takes them all at once. A sensor streaming 32 lines a second
 * then wakes the program once per tick instead of once per line.
 */
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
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
#include "runtime/rt_serial_line.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"
#include "runtime/runtime.h"

namespace {

constexpr int kLastComPort = 50;

// An open device: its descriptor, the notifiers that watch it and the
// lock file that claims it. Owned by its port until released.
struct Line {
    int fd = -1;
    QSocketNotifier *input = nullptr;   // rests between ticks (see above)
    QSocketNotifier *output = nullptr;  // awake while output waits for the driver's room
    QLockFile *lock = nullptr;
};

struct ComPort {
    Line line;               // fd -1: not open (or hung up)
    QByteArray inQ;          // read from the driver, not yet by the application
    QByteArray outQ;         // taken from the application, not yet by the driver
    int inputQueueSize = 0;  // 0: no bound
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
    return slot.line.fd >= 0 && !slot.hungUp;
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
bool machinePortBefore(const QString &nameA, const QString &nameB)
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

// The machine's serial ports by name (ttyUSB0): the terminals the kernel
// has a device driver behind, less the legacy UART nodes that have no chip.
QStringList machinePorts()
{
    const QDir ttys(QStringLiteral("/sys/class/tty"));
    QStringList names;
    for (const QString &name : ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QFileInfo driver(ttys.filePath(name + QStringLiteral("/device/driver")));
        if (!driver.exists())
            continue;
        if (driver.canonicalFilePath().endsWith(QLatin1String("/serial8250")) &&
            rt::line::isPhantomUart(("/dev/" + name).toLocal8Bit().constData()))
            continue;
        names << name;
    }
    std::stable_sort(names.begin(), names.end(), machinePortBefore);
    return names;
}

// The device path COMn stands for, or an empty string.
QString resolveComPort(int port)
{
    if (!validPort(port))
        return QString();
    const QDir folder(portMapFolder());
    if (folder.exists()) {
        // The folder is the whole map; a dangling link is an absent port.
        const QFileInfo entry = portMapEntry(port);
        return entry.exists() ? entry.canonicalFilePath() : QString();
    }
    const QStringList ports = machinePorts();
    if (port > ports.size())
        return QString();
    return QStringLiteral("/dev/") + ports.at(port - 1);
}

// The name a device is opened by, which also names its lock file. A pseudo-terminal's number goes to the next one made as soon as it
// is freed, while the program that held the old one may not have let go of
// its lock yet: a lock named after the number would then refuse a terminal
// nobody holds. A pseudo-terminal of the port map is therefore opened by
// its map entry, whose lock names that entry alone.
QString openingName(int port, const QString &device)
{
    if (device.startsWith(QLatin1String("/dev/pts/"))) {
        const QFileInfo entry = portMapEntry(port);
        if (entry.isSymLink() && entry.canonicalFilePath() == device)
            return entry.absoluteFilePath();
    }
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
    return faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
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

// The folders port locks are kept in, in the order they are looked for,
// the user's temporary folder last.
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
// longer runs. Its first line is the process number (this program's
// own locks add the program's name and the machine's on the next lines;
// other programs write the number alone). A lock of another machine, or
// one that cannot be read as either, is not ours to judge.
bool namesEndedProcess(const QByteArray &lock)
{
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
}

// The lock file that claims the device for a program that has ended, or an
// empty string. Opening removes such a lock itself when it may;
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
}

// The lock file a device is claimed by: in the first lock folder this
// user may read where it exists already or may be made.
QString lockPathOf(const QString &device)
{
    for (const QString &folder : lockFolders()) {
        const QString path = folder + QLatin1Char('/') + lockNameOf(device);
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

// Why a device would not open, from the errno of the open or of its lock
// (EACCES: the lock could not be taken). "Not permitted" means either a
// device this user may not open or one another program holds.
int reasonForOpenError(int error, const QString &device, const QString &openedAs,
                       QString *lockFile)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return RT_COM_ABSENT;
    case EACCES:
    case EPERM:
    case EBUSY:
        if (deviceAccess(device) == EACCES)
            return RT_COM_DENIED;
        *lockFile = staleLockOf(openedAs);
        return lockFile->isEmpty() ? RT_COM_BUSY : RT_COM_STALE_LOCK;
    default:
        return RT_COM_REFUSED;
    }
}

void resetSlot(ComPort &slot)
{
    slot = ComPort();
}

// Closes a device and lets its lock go. Inside one of its notifiers'
// signals the notifier may still be on the stack, so it goes later;
// otherwise at once (a scan opens and closes hundreds of ports without
// returning to the main loop).
void releaseLine(Line &line, bool insideItsSignal)
{
    for (QSocketNotifier *notifier : {line.input, line.output}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        notifier->disconnect();
        if (insideItsSignal)
            notifier->deleteLater();
        else
            delete notifier;
    }
    if (line.fd >= 0)
        ::close(line.fd);
    delete line.lock;  // removes its file
    line = Line();
}

void hangUp(int port)
{
    ComPort &slot = gComPorts[port];
    if (slot.line.fd < 0 || slot.hungUp)
        return;
    slot.hungUp = true;
    slot.callback = nullptr;
    slot.scanned = 0;
    slot.inQ.clear();
    slot.outQ.clear();
    releaseLine(slot.line, true);
}

// Between deliveries the port's bytes wait in the driver for the next
// tick, unless the program waits for them now.
// In lockstep the ticks wait for the test, which waits for the line to be
// read: input is taken as it arrives.
bool inputMayRest(const ComPort &slot)
{
    return isOpen(slot) && gInputWaits == 0 && rt::runningTickSources() > 0 &&
           !rt::clockLockstep();
}

// After a delivery: the next bytes wait in the driver for the next tick.
void restInput(ComPort &slot)
{
    if (inputMayRest(slot))
        slot.line.input->setEnabled(false);
}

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
        const qint64 waiting = slot.inQ.size();
        int events = 0;
        if ((slot.eventMask & LWRS_RECEIVE) && waiting > 0 && waiting >= slot.notifyCount)
            events |= LWRS_RECEIVE;
        if ((slot.eventMask & LWRS_RXFLAG) && slot.eventCharacter >= 0 && waiting > slot.scanned &&
            slot.inQ.indexOf(char(slot.eventCharacter), slot.scanned) >= 0)
            events |= LWRS_RXFLAG;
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

// Takes what the driver holds into the input queue, up to the queue's
// bound (a full queue leaves the rest in the driver until it is read),
// and tells the callback. A device that vanished shows here as a failed
// read or an end of file, after the bytes that came before it.
void readInput(int port)
{
    ComPort &slot = gComPorts[port];
    if (!isOpen(slot))
        return;
    const qint64 before = slot.inQ.size();
    bool gone = false;
    char chunk[4096];
    for (;;) {
        qint64 room = qint64(sizeof chunk);
        if (slot.inputQueueSize > 0)
            room = std::min<qint64>(room, slot.inputQueueSize - slot.inQ.size());
        if (room <= 0) {
            slot.line.input->setEnabled(false);
            break;
        }
        const ssize_t n = ::read(slot.line.fd, chunk, size_t(room));
        if (n > 0) {
            slot.inQ.append(chunk, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        gone = !(n < 0 && errno == EAGAIN);
        break;
    }
    if (slot.inQ.size() > before)
        deliverReceive(port);
    if (gone)
        hangUp(port);
}

// Hands the output queue to the driver as far as it takes it now; the
// rest goes when the driver has room again.
void writeOutput(int port)
{
    ComPort &slot = gComPorts[port];
    if (!isOpen(slot))
        return;
    while (!slot.outQ.isEmpty()) {
        const ssize_t n = ::write(slot.line.fd, slot.outQ.constData(), size_t(slot.outQ.size()));
        if (n > 0) {
            slot.outQ.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            hangUp(port);
            return;
        }
        break;
    }
    slot.line.output->setEnabled(!slot.outQ.isEmpty());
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
    pollfd waiting = {slot.line.fd, POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) {
        if (slot.lastInputMs >= 0 && slot.inQ.isEmpty())
            slot.quietSeenMs = lineClockMs();
        return;
    }
    if (slot.line.input->isEnabled())
        return;  // the event loop delivers it
    readInput(port);
}

void consumed(ComPort &slot, qint64 count)
{
    slot.scanned = std::max<qint64>(0, slot.scanned - count);
}

// A hang-up the fault seam armed for the running call releases the port
// exactly as a real one does. False once the port is lost, so that every
// call can end in a clean error there.
bool survives(int port, int fault)
{
    if ((fault == RT_FAULT_HANGUP || fault == RT_FAULT_KILLED) && isOpen(gComPorts[port]))
        hangUp(port);
    return isOpen(gComPorts[port]);
}

// Drops what the driver holds in one direction; a device that has just
// hung up says so here, and is released.
void clearDriver(int port, bool input)
{
    if (rt::line::flush(gComPorts[port].line.fd, input) != 0)
        hangUp(port);
}

// Opens and claims the device and sets its line. RT_COM_OPENED, or why
// not (then with the lock file that refused it, when a stale one did).
int openLine(const QString &device, const QString &openedAs, long baudRate, int parity,
             int dataBits, int stopBits, Line *line, QString *lockFile)
{
    const QString lockPath = lockPathOf(openedAs);
    auto *lock = lockPath.isEmpty() ? nullptr : new QLockFile(lockPath);
    if (!lock || !lock->tryLock()) {
        delete lock;
        return reasonForOpenError(EACCES, device, openedAs, lockFile);
    }
    const int fd = rt::line::open(openedAs.toLocal8Bit().constData());
    if (fd < 0) {
        delete lock;
        return reasonForOpenError(-fd, device, openedAs, lockFile);
    }
    if (rt::line::configure(fd, baudRate, parity, dataBits, stopBits) != baudRate) {
        ::close(fd);
        delete lock;
        return RT_COM_REFUSED;
    }
    line->fd = fd;
    line->lock = lock;
    return RT_COM_OPENED;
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
    // A map entry that names the adapter by its serial number says more
    // than the ttyUSBn it happens to be today.
    const QFileInfo entry = portMapEntry(port);
    const QString target = entry.isSymLink() ? entry.symLinkTarget() : QString();
    if (target.startsWith(QLatin1String("/dev/serial/by-id/")))
        shown = target;
    const QString name = QStringLiteral("COM%1").arg(port);
    copyPath(shown == name ? name : QStringLiteral("%1 (%2)").arg(name, shown), text, size);
    return 0;
}

int RT_GetComMapEntry(int port, char *target, int size)
{
    if (target && size > 0)
        target[0] = '\0';
    if (!validPort(port) || !QDir(portMapFolder()).exists())
        return 0;
    const QFileInfo entry = portMapEntry(port);
    if (!entry.isSymLink())
        return 0;
    copyPath(entry.symLinkTarget(), target, size);
    return 1;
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
    struct stat info;
    if (!device || stat(device, &info) != 0)
        return RT_ERR_GENERAL;
    const struct group *owner = getgrgid(info.st_gid);
    if (!owner || !owner->gr_name)
        return RT_ERR_GENERAL;
    copyPath(QString::fromLocal8Bit(owner->gr_name), group, size);
    return 0;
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

    const QString openedAs = openingName(port, device);
    QString lockFile;
    const int reason = openLine(device, openedAs, baudRate, parity, dataBits, stopBits, &slot.line,
                                &lockFile);
    if (reason != RT_COM_OPENED)
        return recordOpen(port, reason, device, lockFile);

    slot.device = device;
    slot.inputQueueSize = inputQueueSize > 0 ? inputQueueSize : 0;
    slot.outputQueueSize = outputQueueSize > 0 ? outputQueueSize : 0;
    slot.line.input = new QSocketNotifier(slot.line.fd, QSocketNotifier::Read);
    QObject::connect(slot.line.input, &QSocketNotifier::activated, [port] { readInput(port); });
    slot.line.output = new QSocketNotifier(slot.line.fd, QSocketNotifier::Write);
    slot.line.output->setEnabled(false);
    QObject::connect(slot.line.output, &QSocketNotifier::activated, [port] { writeOutput(port); });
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
    if (slot.line.fd < 0 && !slot.hungUp)
        return RT_ERR_PORT;
    Line line = slot.line;
    const bool inside = slot.inCallback;
    resetSlot(slot);
    slot.inCallback = inside;  // the running delivery sees the port gone and stops
    releaseLine(line, inside);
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
    return int(std::min<qint64>(gComPorts[port].inQ.size(), INT_MAX));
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
    const int n = int(std::min<qint64>(count, slot.inQ.size()));
    memcpy(buffer, slot.inQ.constData(), size_t(n));
    slot.inQ.remove(0, n);
    if (n > 0) {
        slot.lastInputMs = lineClockMs();
        slot.quietSeenMs = -1;
    }
    consumed(slot, n);
    // Read empty, the queue takes from the driver again (it may have
    // stopped for a full queue), unless the bytes wait for the next tick.
    if (n < count && !inputMayRest(slot))
        slot.line.input->setEnabled(true);
    return n;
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
        room = std::max<qint64>(0, slot.outputQueueSize - slot.outQ.size());
    const int n = int(std::min<qint64>(count, room));
    slot.outQ.append(buffer, n);
    if (!survives(port, fault))
        return RT_ERR_PORT;
    // Hands the bytes to the driver now, without blocking; a device that
    // vanished while taking them has released the port by its return.
    writeOutput(port);
    if (!isOpen(slot))
        return RT_ERR_PORT;
    return n;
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
    clearDriver(port, true);
    if (!survives(port, fault))
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    slot.inQ.clear();
    slot.scanned = 0;
    return 0;
}

int FlushOutQ(int port)
{
    const int fault = rt::injectedFault(RT_CALL_COM_FLUSH);
    if (!validPort(port) || !isOpen(gComPorts[port]))
        return RT_ERR_PORT;
    clearDriver(port, false);
    if (!survives(port, fault))
        return RT_ERR_PORT;
    ComPort &slot = gComPorts[port];
    slot.outQ.clear();
    slot.line.output->setEnabled(false);
    return 0;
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
        if (isOpen(slot))
            slot.line.input->setEnabled(true);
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
