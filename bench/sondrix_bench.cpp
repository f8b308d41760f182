/*
 * sondrix_bench.cpp - the host's speed, CPU and loss figures, one line per
 * figure: "name: value unit".
 *
 * Every figure runs the real code: the program binary for the idle
 * figure, and in-process start-ups of the application with simulated
 * sensors on pseudo-terminals for the rest. CPU figures of in-process runs
 * are the user-interface thread's own time (CLOCK_THREAD_CPUTIME_ID), so
 * the simulated sensor's thread is not counted against the host.
 *
 * The offscreen platform never paints, so the figure of showing a stream
 * is also measured on a real X server: the bench runs itself again under
 * xvfb-run on the xcb platform for 30 s and reports that child's figures
 * (CPU, and the paint events the window handled per second, by widget).
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Report(const char *name, double value, const char *unit)
{
    printf("%s: %.3f %s\n", name, value, unit);
    fflush(stdout);
}

/* Processes events (sleeping between them) until the condition holds or
 * the time is up; true when it held. */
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

void RunFor(double seconds)
{
    RunUntil([] { return false; }, seconds);
}

/* Runs the program's own event loop, as the program does between
 * operator actions, for the given time. */
void RunMainLoopFor(double seconds)
{
    QTimer::singleShot(int(seconds * 1000), [] { QuitUserInterface(0); });
    RunUserInterface();
}

/* A scratch working directory with its own port map and runtime folder. */
class Scratch {
public:
    Scratch()
    {
        root_ = dir_.path().toStdString();
        QDir().mkpath(QString::fromStdString(portsDir()));
        QString runtime = dir_.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
        if (chdir(root_.c_str()) != 0)
            perror("chdir");
    }
    std::string portsDir() const { return root_ + "/config/sondrix/ports"; }
    const std::string &root() const { return root_; }
    void writeSettings(int port, int baud) const
    {
        std::ofstream(root_ + "/Sondrix_Info.txt", std::ios::binary)
            << "Sondrix Information\r\n\r\nCom Port: " << port << "\r\nBaud Rate: " << baud
            << "\r\nDatalog Directory: c:\r\n";
    }

private:
    QTemporaryDir dir_;
    std::string root_;
};

std::string Text(int panel, int control)
{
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

bool Connect()
{
    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    return Text(gMainTabPanel, MAIN_MESSAGE) == "SONDRIX is connected.";
}

/* Starts the application and connects it; on failure says which figure
 * could not be measured. */
bool StartConnected(const char *figure)
{
    if (StartApp() && Connect())
        return true;
    fprintf(stderr, "%s: no connection to the simulated sensor\n", figure);
    StopApp();
    return false;
}

/* ---- figures ------------------------------------------------------- */

void BenchStartUp(Clock::time_point processStart)
{
    Scratch scratch;
    if (!StartApp()) {
        fprintf(stderr, "start-up failed\n");
        return;
    }
    ProcessDrawEvents();
    Report("startup_to_window", Seconds(processStart, Clock::now()) * 1000.0, "ms");
    StopApp();
}

long ProcessCpuTicks(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    size_t close = all.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(all.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; i++) // state .. cmajflt
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

void BenchIdleProgram(const QString &binDir)
{
    Scratch scratch;
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(scratch.root()));
    program.start(binDir + "/sondrix", {});
    if (!program.waitForStarted(10000)) {
        fprintf(stderr, "the program did not start\n");
        return;
    }
    RunFor(1.5); // let it come up
    long before = ProcessCpuTicks(program.processId());
    auto from = Clock::now();
    RunFor(10.0);
    long after = ProcessCpuTicks(program.processId());
    double wall = Seconds(from, Clock::now());
    program.kill();
    program.waitForFinished(5000);
    double cpu = double(after - before) / sysconf(_SC_CLK_TCK);
    Report("idle_program_cpu", 100.0 * cpu / wall, "% of a core");
}

void BenchSilentWait()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("silent wait"))
        return;
    sensor.setSilent(true);
    gDeviceBusy = 1; // a command is waiting; keep the tick's display away
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    int waits = 0;
    while (Seconds(from, Clock::now()) < 10.0) {
        char *reply = nullptr;
        Sondrix_Comm_SendToDeviceAndWaitForRespond('R', nullptr, 0, &reply, nullptr, 10);
        waits++;
    }
    double wall = Seconds(from, Clock::now());
    Report("silent_sensor_wait_cpu", 100.0 * (ThreadCpuSeconds() - cpu0) / wall, "% of a core");
    Report("silent_sensor_waits", waits, "time-outs of 10 ticks");
    StopApp();
}

void BenchRoundTrip()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("round trip"))
        return;
    gDeviceBusy = 1;
    std::vector<double> ms;
    for (int i = 0; i < 300; i++) {
        char *reply = nullptr;
        auto t0 = Clock::now();
        int result =
            Sondrix_Comm_SendToDeviceAndWaitForRespond('M', nullptr, 0, &reply, nullptr, 10);
        auto t1 = Clock::now();
        if (result == 1 && reply != nullptr)
            ms.push_back(Seconds(t0, t1) * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        Report("exchange_round_trip_median", ms[ms.size() / 2], "ms");
        Report("exchange_round_trip_p99", ms[ms.size() * 99 / 100], "ms");
    }
    StopApp();
}

void BenchWireRateStream()
{
    Scratch scratch;
    scratch.writeSettings(1, 57600);
    sim::SimConfig config;
    config.baud = 57600;
    sim::SimSensor sensor(config);
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("wire-rate stream"))
        return;
    // Eight-byte lines with a running number, so every gap is a lost line.
    std::vector<std::string> script;
    char text[16];
    for (int i = 0; i < 100000; i++) {
        snprintf(text, sizeof text, "%06d", i);
        script.push_back(text);
    }
    sensor.setReadings(script);
    gDeviceBusy = 1; // the bench drains, not the display loop
    sensor.setWireRateStream(true);
    sensor.setStreaming(true, 1);

    long received = 0, first = -1, last = -1;
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    unsigned tick = TakeSystemTimeStamp();
    while (Seconds(from, Clock::now()) < 10.0) {
        RunUntil([&] { return TakeSystemTimeStamp() != tick; }, 1.0);
        tick = TakeSystemTimeStamp();
        char *line = nullptr;
        while (Sondrix_Comm_IsThereResultData(&line) == 1 && line != nullptr) {
            long n = strtol(line, nullptr, 10);
            if (first < 0)
                first = n;
            last = n;
            received++;
        }
    }
    double cpu = ThreadCpuSeconds() - cpu0;
    sensor.setStreaming(false, 1);
    long sent = last >= first && first >= 0 ? last - first + 1 : 0;
    Report("wire_rate_stream_lines", received, "lines in 10 s");
    Report("wire_rate_stream_lost", sent - received, "lines");
    Report("wire_rate_stream_cpu_per_line", received > 0 ? cpu * 1e6 / received : 0, "us");
    StopApp();
}

/* Time from the connect button's commit to "SONDRIX is connected." with
 * the sensor on `port`; savedBaud 0 means no settings file (full scan). */
double TimedConnect(int port, int savedBaud)
{
    Scratch scratch;
    if (savedBaud > 0)
        scratch.writeSettings(port, savedBaud);
    sim::SimConfig config;
    config.baud = savedBaud > 0 ? savedBaud : 9600;
    sim::SimSensor sensor(config);
    sensor.start(scratch.portsDir(), port);
    if (!StartApp())
        return -1;
    auto t0 = Clock::now();
    bool ok = Connect();
    double seconds = Seconds(t0, Clock::now());
    StopApp();
    return ok ? seconds : -1;
}

void BenchConnectSaved()
{
    double seconds = TimedConnect(3, 19200);
    if (seconds >= 0)
        Report("connect_saved_port", seconds * 1000.0, "ms");
    else
        fprintf(stderr, "connect on the saved port failed\n");
}

void BenchFullSearch()
{
    double seconds = TimedConnect(50, 0);
    if (seconds >= 0)
        Report("full_search_port_50", seconds, "s");
    else
        fprintf(stderr, "the full search did not find the sensor on port 50\n");
}

/* Counts the paint events each widget of the window gets. */
class PaintCounter : public QObject {
public:
    std::map<std::string, long> counts;
    long total = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString name = object->objectName();
            counts[name.isEmpty() ? std::string(object->metaObject()->className())
                                  : name.toStdString()]++;
            total++;
        }
        return false;
    }
};

/* The window on the screen, as the X server holds it after the stream's
 * repaints, against the same window drawn whole and afresh: pixels that
 * differ are what a repaint left out. The display is held still first. */
void ReportScreenAgainstWindow(const char *suffix)
{
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("MAIN_PANEL"))
            window = w;
    if (!window || !window->screen())
        return;
    gDeviceBusy = 1; // the tick leaves the result and the streaming LED alone
    RunFor(0.3);
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    gDeviceBusy = 0;
    long differing = 0;
    if (screen.size() != drawn.size()) {
        differing = -1;
    } else {
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                differing += screen.pixel(x, y) != drawn.pixel(x, y);
    }
    std::string name = std::string("stream_display_screen_differs") + suffix;
    Report(name.c_str(), differing, "pixels (-1: sizes differ)");
}

/* Streaming at 32 readings per second, shown on the main page for
 * `seconds`; figures are named with `suffix`. */
void StreamDisplay(double seconds, const char *suffix, bool countPaints)
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("stream display"))
        return;
    RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0); // 32 per second
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    RunFor(1.0);
    PaintCounter paints;
    if (countPaints)
        qApp->installEventFilter(&paints);
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    RunMainLoopFor(seconds);
    double wall = Seconds(from, Clock::now());
    double cpu = ThreadCpuSeconds() - cpu0;
    qApp->removeEventFilter(&paints);
    std::string name = std::string("stream_32_per_second_display_cpu") + suffix;
    Report(name.c_str(), 100.0 * cpu / wall, "% of a core");
    if (countPaints) {
        name = std::string("stream_32_per_second_paints") + suffix;
        Report(name.c_str(), paints.total / wall, "paint events per second");
        for (const auto &widget : paints.counts) {
            name = "stream_32_per_second_paints" + std::string(suffix) + "_" + widget.first;
            Report(name.c_str(), widget.second / wall, "per second");
        }
    }
    if (countPaints)
        ReportScreenAgainstWindow(suffix);
    RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX);
    StopApp();
}

void BenchStreamDisplay()
{
    StreamDisplay(10.0, "", false);
}

/* The same on a real X server (Xvfb) for 30 s, in a child process of this
 * bench started through xvfb-run; its lines are passed on. */
void BenchStreamDisplayOnX(const QString &self)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        fprintf(stderr, "display on X: xvfb-run is not installed (apt-get install xvfb)\n");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setWorkingDirectory(QDir::tempPath()); // the scratch folders are gone
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"),
                          QStringLiteral("-screen 0 1280x800x24"), self,
                          QStringLiteral("display-x11-child")});
    if (!child.waitForFinished(120000)) {
        fprintf(stderr, "display on X: the child did not finish\n");
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray out = child.readAllStandardOutput();
    fputs(out.constData(), stdout);
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    auto processStart = Clock::now();
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "display-x11-child") {
        // On the X server xvfb-run gave us (QT_QPA_PLATFORM=xcb).
        StreamDisplay(30.0, "_x11", true);
        RT_Close();
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Start-up first: it includes starting the run time itself.
    BenchStartUp(processStart);
    QString binDir = QCoreApplication::applicationDirPath();
    std::string only = argc > 1 ? argv[1] : "";
    auto wanted = [&](const char *name) { return only.empty() || only == name; };
    if (wanted("idle"))
        BenchIdleProgram(binDir);
    if (wanted("connect"))
        BenchConnectSaved();
    if (wanted("search"))
        BenchFullSearch();
    if (wanted("roundtrip"))
        BenchRoundTrip();
    if (wanted("silent"))
        BenchSilentWait();
    if (wanted("wirerate"))
        BenchWireRateStream();
    if (wanted("display"))
        BenchStreamDisplay();
    if (wanted("display") || wanted("display-x11"))
        BenchStreamDisplayOnX(QCoreApplication::applicationFilePath());
    RT_Close();
    return 0;
}
