/*
 * bench_support.cpp - the helpers every figure family of the bench shares
 * (bench_support.h).
 */
#include "bench_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPaintEvent>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "readings/realtime_records.h"
#include "runtime/rt_test.h"
#include "sim/sim_sensor.h"

#include "bench_clock.h"

namespace bench {

// Sets up and tears down the conditions a figure is measured in: a temporary folder with its own
// environment, the program started and connected to a simulated sensor, and event loops that run
// for a bounded time. A Scratch comes first, then the sensor or simulator on its ports folder,
// then StartConnected, and StopApp while the Scratch still exists. Readings are counted as
// differences of one running counter, so callers take its value before the work. The X server
// helpers run a child process and pass its output on.
double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double ThreadCpuSeconds()
{
    return BenchClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void Report(const char *name, double value, const char *unit)
{
    BenchReport(name, value, unit);
}

// The condition is tested before the deadline, so one that already holds succeeds even with zero
// seconds, and one that comes true during the last wait still counts.
bool RunUntil(const std::function<bool()> &condition, double seconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        RT_WaitForNextEvent(50);
    }
    return true;
}

// The condition never holds, so events are served until the deadline and the false result means
// nothing.
void RunFor(double seconds)
{
    RunUntil([] { return false; }, seconds);
}

void RunMainLoopFor(double seconds)
{
    // Armed before the loop starts, because RunUserInterface returns only once something quits it.
    // Parts of a millisecond are cut off.
    QTimer::singleShot(int(seconds * 1000), [] { QuitUserInterface(0); });
    RunUserInterface();
}

// Changes the environment and working directory of the whole process, so it must be built before
// StartApp.
Scratch::Scratch()
{
    root_ = dir_.path().toStdString();
    QDir().mkpath(QString::fromStdString(portsDir()));
    QString runtime = dir_.path() + "/runtime";
    QDir().mkpath(runtime);
    // The XDG rules want a runtime folder that only its owner can enter.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    if (chdir(root_.c_str()) != 0)
        perror("chdir");
}

void Scratch::writeSettings(int port, int baud) const
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(root_ + "/Sondrix_Info.txt", std::ios::binary)
        << "Sondrix Information\r\n\r\nCom Port: " << port << "\r\nBaud Rate: " << baud
        << "\r\nDatalog Directory: c:\r\n";
}

std::string Text(int panel, int control)
{
    // Starts empty, so a call that writes nothing gives an empty string.
    char buffer[512] = "";
    GetCtrlVal(panel, control, buffer, sizeof buffer);
    return buffer;
}

bool StartApp()
{
    return Sondrix_StartUp(0, nullptr) == 1;
}

void StopApp()
{
    Sondrix_Comm_ReqToQuit();
    Sondrix_ShutDown();
    RT_TestReset(); // also lets go of the instance lock while its folder exists
}

// The message is read straight after the commit, without running events in between, and must match
// to the letter.
bool Connect()
{
    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    return Text(gMainTabPanel, MAIN_MESSAGE) == "SONDRIX is connected.";
}

bool StartConnected(const char *figure)
{
    if (StartApp() && Connect())
        return true;
    fprintf(stderr, "%s: no connection to the simulated sensor\n", figure);
    // Clears up after a failure of either step, so callers can simply return.
    StopApp();
    return false;
}

bool StartConnectedTo(sim::SimSensor &sensor, const Scratch &scratch, const char *figure)
{
    // The sensor must be on its port before the program starts to search.
    sensor.start(scratch.portsDir(), 1);
    return StartConnected(figure);
}

bool PaintCounter::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        const QString name = object->objectName();
        // Unnamed widgets of one class share a count under the class name.
        const std::string key = name.isEmpty() ? std::string(object->metaObject()->className())
                                               : name.toStdString();
        counts[key]++;
        // The rectangles of a region don't overlap, so areas add up: 100x20 and 50x10 give 2500
        // pixels.
        for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
            pixels[key] += double(rect.width()) * rect.height();
        total++;
    }
    // False lets the event go on to the widget, which still paints.
    return false;
}

// `data` is the path as a C string; popups of other kinds are left unanswered here.
void AnswerFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    if (request->kind == RT_POPUP_FILE_SELECT) {
        snprintf(answer->path, sizeof answer->path, "%s", static_cast<const char *>(data));
        answer->result = VAL_EXISTING_FILE_SELECTED;
    }
}

void AnswerNewFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    if (request->kind == RT_POPUP_FILE_SELECT) {
        snprintf(answer->path, sizeof answer->path, "%s", static_cast<const char *>(data));
        answer->result = VAL_NEW_FILE_SELECTED;
    }
}

double ProcessCpuSeconds()
{
    return BenchProcessCpuSeconds();
}

long ResidentKiB()
{
    return BenchResidentKiB();
}

long PeakResidentKiB()
{
    return BenchStatusKiB("VmHWM:");
}

/* The peak starts again from what is resident now. */
void ResetPeakResident()
{
    // The kernel takes this as the request to reset the mark PeakResidentKiB reads.
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool StartSimProgram(QProcess &simulator, const QString &binDir, const Scratch &scratch,
                     const QStringList &options, const char *figure)
{
    simulator.setStandardErrorFile(QProcess::nullDevice());
    simulator.start(binDir + "/sondrix-sim",
                    QStringList{"--port", "1", "--ports-dir",
                                QString::fromStdString(scratch.portsDir())} +
                        options);
    // The simulator's first output is the sign that it is up.
    if (!simulator.waitForReadyRead(10000)) {
        fprintf(stderr, "%s: sondrix-sim did not start\n", figure);
        return false;
    }
    // Later output is dropped instead of piling up in this process.
    simulator.closeReadChannel(QProcess::StandardOutput);
    return true;
}

void FeedReadings(int n, const char *figure)
{
    const unsigned long before = ReadingsTaken();
    for (int i = 0; i < n; i++) {
        /* Both clocks move on together, so the readings the sensor sends
         * afterwards go on in the same time base, without a gap. */
        RT_TestStallProgram(1.0);
        Sondrix_RealTimeDataTabProcessDatalineRec("12.345");
    }
    // Reports what the program counted, which need not equal n.
    Report((std::string(figure) + "_readings_fed").c_str(), double(ReadingsTaken() - before),
           "readings");
}

unsigned long ReadingsTaken()
{
    return gReadingsTaken;
}

// With 100 taken before and 420 now over 10 s, the rate is 32; a zero time gives 0.
void ReportReadingRate(const std::string &name, unsigned long takenBefore, double seconds)
{
    Report(name.c_str(),
           seconds > 0 ? double(ReadingsTaken() - takenBefore) / seconds : 0.0, "per second");
}

void RunOnX(const QString &program, const QStringList &arguments, int timeoutSeconds)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        fprintf(stderr, "%s: xvfb-run is not installed (apt-get install xvfb)\n",
                qPrintable(arguments.join(' ')));
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTemporaryDir runtime; // the earlier figures' scratch folders are gone
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The current directory may be a removed scratch folder too.
    child.setWorkingDirectory(QDir::tempPath());
    child.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                     QStringLiteral("-screen 0 1280x800x24"), program} +
                             arguments);
    if (!child.waitForFinished(timeoutSeconds * 1000)) {
        fprintf(stderr, "%s: the child did not finish\n", qPrintable(arguments.join(' ')));
        child.kill();
        child.waitForFinished(5000);
    }
    // Also reached after a timeout, so figures printed before the kill are kept.
    const QByteArray out = child.readAllStandardOutput();
    fputs(out.constData(), stdout);
    fflush(stdout);
}

void RunChildOnX(const QString &self, const char *childArgument)
{
    RunOnX(self, {QString::fromLatin1(childArgument)});
}

QString FloorProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sondrix_floor");
}

QString BinDir()
{
    // Drops the last path section, so /a/bin/bench gives /a/bin; unlike FloorProgram, it needs no
    // application object.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
}

} // namespace bench
