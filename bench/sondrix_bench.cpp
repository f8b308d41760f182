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
 * Beside it, the floor: what Qt alone costs on that server to wake as often
 * as the program's tick and to repaint a lamp at every wake, measured by
 * the floor program (floor.cpp). "pairs" alternates the two and gives the
 * program's figures as ratios to the floor of their own pair.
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
#include <QFileInfo>
#include <QPaintEvent>
#include <QProcess>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <iterator>
#include <map>

#include "LogIntervalSelection_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "MessageBox_uir.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "records/reading_records.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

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
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING); // a command is waiting; keep the tick's display away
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
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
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
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING); // the bench drains, not the display loop
    sensor.setWireRateStream(true);
    sensor.setStreaming(true, 1);

    long received = 0, first = -1, last = -1;
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    unsigned tick = TakeSystemTimeStamp();
    while (Seconds(from, Clock::now()) < 10.0) {
        RunUntil([&] { return TakeSystemTimeStamp() != tick; }, 1.0);
        tick = TakeSystemTimeStamp();
        ProcessSystemEvents();
        for (const char *line; (line = Sondrix_Comm_NextReceivedLine()) != nullptr;) {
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

/* Counts the paint events each widget of the window gets, and the pixels
 * they ask to be painted. */
class PaintCounter : public QObject {
public:
    std::map<std::string, long> counts;
    std::map<std::string, double> pixels;
    long total = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const QString name = object->objectName();
            const std::string key = name.isEmpty() ? std::string(object->metaObject()->className())
                                                   : name.toStdString();
            counts[key]++;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels[key] += double(rect.width()) * rect.height();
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
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING); // the tick leaves the result and the streaming LED alone
    RunFor(0.3);
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Sondrix_EndDeviceWork();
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

/* One whole calibration at real speed against the sondrix-sim program:
 * its wall time, and the CPU of the user-interface thread while the blank
 * is measured (one 'R' and one one-second wait per step). The prompts are
 * answered at once, moving the simulated sensor into the named solution
 * through its standard input; the new values are saved. A short timer
 * watches for the prompts and the phase; its own wake-ups are counted in
 * the CPU figure. */
void BenchCalibration(const QString &binDir)
{
    Scratch scratch;
    QProcess sensor;
    sensor.start(binDir + "/sondrix-sim",
                 {"--port", "1", "--ports-dir", QString::fromStdString(scratch.portsDir())});
    if (!sensor.waitForStarted(10000) || !sensor.waitForReadyRead(10000) ||
        !sensor.readLine().startsWith("ready")) {
        fprintf(stderr, "calibration: sondrix-sim did not start\n");
        return;
    }
    if (!StartConnected("calibration")) {
        sensor.kill();
        sensor.waitForFinished(5000);
        return;
    }
    RT_SetPopupResponder(
        [](const RT_PopupRequest *, RT_PopupAnswer *answer, void *) { answer->result = 1; },
        nullptr);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX);
    RT_TestTypeText(gCalibrationTabPanel, CALIB_CONCENTRATION, "50");

    const std::string blankMeasuring = "SONDRIX Calibration: Setting SONDRIX Blank: Please wait...";
    int prompts = 0, lastBox = 0;
    bool inBlank = false, blankDone = false;
    double blankCpu0 = 0, blankCpu = 0;
    Clock::time_point blankFrom, blankTo;
    QTimer watcher;
    watcher.setInterval(250);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        bool measuring = Text(gCalibrationTabPanel, CALIB_STATUS) == blankMeasuring;
        if (measuring && !inBlank && !blankDone) {
            inBlank = true;
            blankCpu0 = ThreadCpuSeconds();
            blankFrom = Clock::now();
        } else if (!measuring && inBlank) {
            inBlank = false;
            blankDone = true;
            blankCpu = ThreadCpuSeconds() - blankCpu0;
            blankTo = Clock::now();
        }
        int box = RT_TestFindPanel("MessageBox.uir");
        if (box <= 0 || box == lastBox) {
            lastBox = box;
            return;
        }
        lastBox = box;
        sensor.write(prompts++ == 0 ? "solution blank\n" : "solution standard\n");
        sensor.waitForBytesWritten(1000);
        RunFor(0.05); // the sensor reads its input on its own time
        RT_TestCommit(box, MSGBOX_OK_BUTTON);
    });
    watcher.start();
    auto from = Clock::now();
    RT_TestCommit(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON);
    double wall = Seconds(from, Clock::now());
    watcher.stop();

    if (Text(gCalibrationTabPanel, CALIB_STATUS) != "SONDRIX Calibration Done..." || !blankDone) {
        fprintf(stderr, "calibration: the procedure did not complete (%s)\n",
                Text(gCalibrationTabPanel, CALIB_STATUS).c_str());
    } else {
        Report("calibration_measuring_phase_cpu", 100.0 * blankCpu / Seconds(blankFrom, blankTo),
               "% of a core");
        Report("calibration_wall_time", wall, "s");
    }
    StopApp();
    sensor.write("quit\n");
    if (!sensor.waitForFinished(5000))
        sensor.kill();
}

/* ---- data log, result files, baud rate ----------------------------- */

/* Answers every file dialog with one path (an existing file). */
void AnswerFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    if (request->kind == RT_POPUP_FILE_SELECT) {
        snprintf(answer->path, sizeof answer->path, "%s", static_cast<const char *>(data));
        answer->result = VAL_EXISTING_FILE_SELECTED;
    }
}

/* The file dialog of a new log: the file named by data, to be created. */
void AnswerNewFileDialogs(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    if (request->kind == RT_POPUP_FILE_SELECT) {
        snprintf(answer->path, sizeof answer->path, "%s", static_cast<const char *>(data));
        answer->result = VAL_NEW_FILE_SELECTED;
    }
}

/* Longest gap between two passes of event processing, measured by a
 * posted call that posts itself again. */
struct StallMeter {
    Clock::time_point last;
    double longest = 0;
    bool stop = false;
    static void Pass(void *data)
    {
        auto *self = static_cast<StallMeter *>(data);
        auto now = Clock::now();
        self->longest = std::max(self->longest, Seconds(self->last, now));
        self->last = now;
        if (!self->stop)
            RT_PostCall(Pass, data);
    }
};

long ResidentKiB();
long PeakResidentKiB();
void ResetPeakResident();

void WriteResultFile(const std::string &file, int lines)
{
    std::ofstream out(file, std::ios::binary);
    out << "Run 1\r\nDate & Time,Conc,Temp,Cond,Scale,Flow,Batch,Operator\r\n";
    for (int i = 0; i < lines; i++)
        out << "03/03/2021 08:15:42," << 12 + i % 100 * 0.01 << ",21.5,1.20,50,0.8,B7,ana\r\n";
}

/* One File > Open of the file, from the Sensor page, shown on the table
 * page or (graph) on the graph page: the time it takes, the longest time
 * the window did not answer, the peak of resident memory above what it
 * was before, and what stays per row beyond the file's own size. */
void OpenResultFileOnce(const std::string &file, const char *name, bool graph)
{
    sim::SimSensor sensor;
    Scratch scratch;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("result file"))
        return;
    if (graph) {
        RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
        RunFor(0.3);
        RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
        RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    }
    RunFor(0.3);
    RT_SetPopupResponder(AnswerFileDialogs, (void *)file.c_str());
    const long before = ResidentKiB();
    ResetPeakResident();
    StallMeter meter;
    meter.last = Clock::now();
    RT_PostCall(StallMeter::Pass, &meter);
    auto from = Clock::now();
    RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN);
    double seconds = Seconds(from, Clock::now());
    StallMeter::Pass(&meter); /* the gap up to the end of the load */
    meter.stop = true;
    RunFor(0.2); /* the page drawn with the file in it */
    const long peak = PeakResidentKiB();
    const long after = ResidentKiB();
    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const double fileBytes = double(in.tellg());
    const std::string prefix = std::string("open_result_file_") + name + (graph ? "_graph" : "_table");
    Report((prefix + "_rows").c_str(), rows, "rows");
    Report((prefix + "_time").c_str(), seconds * 1000.0, "ms");
    Report((prefix + "_longest_stall").c_str(), meter.longest * 1000.0, "ms");
    Report((prefix + "_peak_memory_over_file").c_str(),
           (double(peak - before) * 1024.0 - fileBytes) / 1048576.0, "MB");
    if (rows > 0)
        Report((prefix + "_memory_per_row").c_str(),
               (double(after - before) * 1024.0 - fileBytes) / rows, "bytes");
    RT_SetPopupResponder(nullptr, nullptr);
    RunFor(0.1);
    StopApp();
}

void BenchOpenResultFile()
{
    Scratch scratch;
    for (int lines : {100000, 1000000}) {
        const std::string file = scratch.root() + "/result.csv";
        WriteResultFile(file, lines);
        const std::string name = std::to_string(lines) + "_lines";
        OpenResultFileOnce(file, name.c_str(), false);
        OpenResultFileOnce(file, name.c_str(), true);
        remove(file.c_str());
    }
    /* 250 MB of short lines: more lines than a table can show. */
    const std::string file = scratch.root() + "/short.csv";
    {
        std::ofstream out(file, std::ios::binary);
        out << "Date & Time\r\n";
        const std::string block = [] {
            std::string b;
            for (int i = 0; i < 100000; i++)
                b += "1,2\r\n";
            return b;
        }();
        for (long long written = 0; written < 250LL * 1000 * 1000; written += (long long)block.size())
            out << block;
    }
    OpenResultFileOnce(file, "250MB_short_lines", false);
    remove(file.c_str());
}

/* Logging every second on the graph page for 60 s: the simulated sensor
 * streams one reading a second, and each is collected, plotted and logged.
 * The figure is the user-interface thread's CPU (the simulated sensor runs
 * on a thread of its own). Run on Xvfb for the painting to count. */
void BenchLoggingCpu()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("logging cpu"))
        return;
    /* Into the data pages as an operator goes: the table page first, then
     * the graph view. */
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
    std::string file = scratch.root() + "/log.csv";
    RT_SetPopupResponder(AnswerNewFileDialogs, (void *)file.c_str());
    RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("LogIntervalSelection.uir"), 3); },
                nullptr); /* INTERVAL_OK_BUTTON with the offered interval 1 */
    StartDataLoggingButtonCallBack(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON,
                                   EVENT_COMMIT, nullptr, 0, 0);
    if (!Sondrix_DatalogIsActive()) {
        fprintf(stderr, "logging cpu: logging did not start\n");
        StopApp();
        return;
    }
    /* The sensor streams a reading a second, as entering the page asked;
     * each goes through the collection, the chart and the log. */
    double cpu0 = ThreadCpuSeconds();
    auto from = Clock::now();
    RunFor(60.0);
    double wall = Seconds(from, Clock::now());
    Report("logging_every_second_graph_page_cpu", 100.0 * (ThreadCpuSeconds() - cpu0) / wall,
           "% of a core");
    StopDataLoggingButtonCallBack(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, EVENT_COMMIT,
                                  nullptr, 0, 0);
    std::ifstream log(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const long rows = std::count(text.begin(), text.end(), '\r') - 4;
    if (rows < 55)
        fprintf(stderr, "logging cpu: only %ld rows logged in 60 s\n", rows);
    RT_SetPopupResponder(nullptr, nullptr);
    StopApp();
}

struct BaudAnswer {
    Clock::time_point ok;
    static void Answer(void *data)
    {
        int panel = RT_TestFindPanel("SetNewBaudRate.uir");
        if (panel == 0) {
            RT_PostCall(Answer, data);
            return;
        }
        RT_TestCommit(panel, SETBAUD_57600_CHECKBOX);
        static_cast<BaudAnswer *>(data)->ok = Clock::now();
        RT_TestCommit(panel, SETBAUD_OK_BUTTON);
    }
};

void BenchBaudChange()
{
    Scratch scratch;
    scratch.writeSettings(1, 9600);
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("baud change"))
        return;
    BaudAnswer answer;
    RT_PostCall(BaudAnswer::Answer, &answer);
    RT_TestCommit(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON);
    double seconds = Seconds(answer.ok, Clock::now());
    if (Text(gMainTabPanel, MAIN_MESSAGE) != "SONDRIX device is connected." ||
        sensor.baud() != 57600)
        fprintf(stderr, "baud change: the sensor was not found at 57600\n");
    Report("baud_change_9600_to_57600", seconds * 1000.0, "ms");
    StopApp();
}

/* CPU of this whole process (every thread), in seconds. */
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
    std::ofstream("/proc/self/clear_refs") << "5";
}

/* sondrix-sim on COM1 of the scratch port map, with further options; false
 * (said for the figure) when it did not get ready. Only its "ready" line
 * is read; whatever else it prints must not wake this process. */
bool StartSimProgram(QProcess &simulator, const QString &binDir, const Scratch &scratch,
                     const QStringList &options, const char *figure)
{
    simulator.setStandardErrorFile(QProcess::nullDevice());
    simulator.start(binDir + "/sondrix-sim",
                    QStringList{"--port", "1", "--ports-dir",
                                QString::fromStdString(scratch.portsDir())} +
                        options);
    if (!simulator.waitForReadyRead(10000)) {
        fprintf(stderr, "%s: sondrix-sim did not start\n", figure);
        return false;
    }
    simulator.closeReadChannel(QProcess::StandardOutput);
    return true;
}

/* The live pages while a sensor floods them with valid-looking readings at
 * the full 57600-baud wire rate (about 720 a second, where one a second
 * was asked for): the CPU of this process on the table and the graph view,
 * 20 s each, the resident-size growth meanwhile, and how many readings a
 * second were dropped as beyond one a second. Meant for Xvfb. */
void BenchDataPagesFlood(const QString &binDir)
{
    Scratch scratch;
    scratch.writeSettings(1, 57600);
    QProcess simulator;
    if (!StartSimProgram(simulator, binDir, scratch, {"--baud", "57600", "--wire-rate"},
                         "data pages flood") ||
        !StartConnected("data pages flood"))
        return;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 2);
    RunFor(3.0);
    const long rss0 = ResidentKiB();
    const auto start = Clock::now();
    for (const char *view : {"table", "graph"}) {
        if (std::string(view) == "graph") {
            RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
            RunFor(2.0);
        }
        const std::string said0 = Text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
        unsigned long dropped0 = 0, dropped1 = 0;
        sscanf(said0.c_str(), "The SONDRIX sends faster than asked: %lu", &dropped0);
        const double cpu0 = ProcessCpuSeconds();
        const auto from = Clock::now();
        RunFor(20.0);
        const double wall = Seconds(from, Clock::now());
        const std::string said1 = Text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
        sscanf(said1.c_str(), "The SONDRIX sends faster than asked: %lu", &dropped1);
        const std::string page = std::string("data_pages_flood_") + view;
        Report((page + "_cpu").c_str(), 100.0 * (ProcessCpuSeconds() - cpu0) / wall,
               "% of a core");
        Report((page + "_dropped").c_str(), double(dropped1 - dropped0) / wall, "per second");
    }
    const double minutes = Seconds(start, Clock::now()) / 60.0;
    Report("data_pages_flood_memory_growth", double(ResidentKiB() - rss0) / minutes,
           "KiB per minute");
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* n readings through the line processor, one a second of a test clock
 * that ends at the PC clock's now, as if they had streamed in. */
void FeedReadings(int n)
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    for (int i = 0; i < n; i++) {
        RT_TestSetClock(now - n + i, 0);
        Sondrix_RealTimeDataTabProcessDatalineRec("12.345");
    }
    RT_TestClearClock();
}

/* The live pages with the sensor streaming once a second, as an operator
 * watches them: the sensor is the sondrix-sim program, so every thread of
 * this process is the host's. 30 s on each view below. */
void BenchDataPagesCpu(const QString &binDir, bool graphOnly)
{
    Scratch scratch;
    QProcess simulator;
    if (!StartSimProgram(simulator, binDir, scratch, {}, "data pages") ||
        !StartConnected("data pages"))
        return;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 2);
    RunFor(3.0); // the first readings in, the window settled
    /* The table and the graph page while they still fill, then both once
     * they hold their 300 points (what an operator watching for longer
     * than five minutes sees; the chart then scrolls); the 300 are put in
     * through the line processor, as if they had streamed in. graphOnly
     * measures the two graph views alone. */
    const struct {
        const char *page;
        bool graph;
        bool fill;
    } views[] = {{"table_page", false, false},
                 {"graph_page", true, false},
                 {"full_table_page", false, true},
                 {"full_graph_page", true, true}};
    bool filled = false;
    for (const auto &view : views) {
        if (graphOnly && !view.graph)
            continue;
        if (view.graph != bool(gGraphViewShown)) { /* the view switch on the page in sight */
            if (gGraphViewShown)
                RT_TestCommit(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX);
            else
                RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
            RunFor(2.0);
        }
        if (view.fill && !filled) {
            FeedReadings(300);
            filled = true;
            RunFor(2.0);
        }
        PaintCounter paints;
        qApp->installEventFilter(&paints);
        const double cpu0 = ProcessCpuSeconds();
        const double thread0 = ThreadCpuSeconds();
        const auto from = Clock::now();
        RunFor(30.0);
        const double wall = Seconds(from, Clock::now());
        qApp->removeEventFilter(&paints);
        const std::string page = view.page;
        Report((page + "_1_per_second_cpu").c_str(), 100.0 * (ProcessCpuSeconds() - cpu0) / wall,
               "% of a core");
        Report((page + "_1_per_second_ui_thread_cpu").c_str(),
               100.0 * (ThreadCpuSeconds() - thread0) / wall, "% of a core");
        for (const auto &widget : paints.counts)
            Report((page + "_paints_" + widget.first).c_str(), widget.second / wall, "per second");
        for (const auto &widget : paints.pixels)
            Report((page + "_painted_pixels_" + widget.first).c_str(), widget.second / wall,
                   "per second");
    }
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* Average cost of one reading through the line processor, over n lines,
 * one a second of the test clock. */
double ReadingCostUs(int n)
{
    static double clock = 3823748142.0; // 3 March 2021
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < n; i++) {
        RT_TestSetClock(clock += 1.0, 0);
        Sondrix_RealTimeDataTabProcessDatalineRec("12.345");
    }
    return (ThreadCpuSeconds() - cpu0) * 1e6 / n;
}

/* A reading's cost must not grow with the records kept: the table and the
 * chart keep cursors, the list appends at its tail. The window is hidden
 * while it runs, so what is measured is the processing, not the paint of
 * the table after each row (that is the CPU figure above). Also the
 * resident-size growth per record up to 80,000 readings, below the 24
 * hours the list keeps; at 100,000 the oldest are being dropped. */
void BenchReadingCost()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("reading cost"))
        return;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 2);
    sensor.setStreaming(false, 6); // only the bench's lines become readings
    Sondrix_Comm_EmptyRXBuffer();
    HidePanel(gMainPanel);
    ReadingCostUs(1000);
    const double at1000 = ReadingCostUs(1000);
    const long rss0 = ResidentKiB();
    ReadingCostUs(80000 - 2000);
    const long rss1 = ResidentKiB();
    ReadingCostUs(100000 - 80000 - 1000);
    const double at100000 = ReadingCostUs(1000);
    RT_TestClearClock();
    Report("reading_cost_at_1000_records", at1000, "us");
    Report("reading_cost_at_100000_records", at100000, "us");
    Report("reading_cost_ratio_100000_to_1000", at100000 / at1000, "");
    Report("memory_per_kept_record", double(rss1 - rss0) * 1024.0 / (80000 - 2000), "bytes");
    DisplayPanel(gMainPanel);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
}

/* A day of streaming: 24 hours of readings at 32 a second, 2,764,800 of
 * them, through the whole live path (the serial line, the collection, the
 * table, the chart and a data log of every 60th reading), as fast as the
 * host takes them. The program's clock runs a hundred times faster, so its
 * tick comes every millisecond. The sensor sends counting readings in
 * pairs, each pair once the one before has been taken, and the PC clock
 * stands still between pairs and moves on by one second a reading as each
 * pair goes out: the collection sees the one reading a second it asked
 * for, never a flood, and the watch over overdue readings never a silence.
 * Afterwards the log must hold readings 1,
 * 61, 121, ... in order, each row's time the reading's own stamp (one
 * second per reading from the first), with no gap or duplicate. A
 * shorter run may be asked for ("day 100000"); progress goes to stderr. */
enum {
    DAY_READINGS = 24 * 3600 * 32,
    DAY_LOG_EVERY = 60,
    DAY_BURST = 2,            /* readings a second ahead of the clock at most: never overdue */
    DAY_FLAT_AFTER = 300,     /* the table is full from here on */
};

struct DayLogCheck {
    long rows = 0;
    long wrongValues = 0; /* a gap, a duplicate or a reading out of order */
    long wrongTimes = 0;  /* a time other than the reading's stamp */
};

/* Seconds of a "MM/DD/YYYY,HH:MM:SS" stamp, as if in UTC; -1 when it is not one. */
long long StampSeconds(const std::string &date, const std::string &time)
{
    struct tm fields = {};
    if (sscanf(date.c_str(), "%d/%d/%d", &fields.tm_mon, &fields.tm_mday, &fields.tm_year) != 3 ||
        sscanf(time.c_str(), "%d:%d:%d", &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 3)
        return -1;
    fields.tm_mon -= 1;
    fields.tm_year -= 1900;
    return (long long)timegm(&fields);
}

DayLogCheck CheckDayLog(const std::string &file)
{
    DayLogCheck check;
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "Date,Time,Datapoint Value,Units\r";
    size_t at = text.find(header);
    if (at == std::string::npos)
        return check;
    long long firstSeconds = -1;
    for (at += header.size(); at < text.size();) {
        size_t end = text.find('\r', at);
        if (end == std::string::npos)
            end = text.size();
        std::stringstream row(text.substr(at, end - at));
        std::string date, time, value;
        std::getline(row, date, ',');
        std::getline(row, time, ',');
        std::getline(row, value, ',');
        const long expected = 1 + check.rows * DAY_LOG_EVERY;
        if (std::lround(atof(value.c_str())) != expected)
            check.wrongValues++;
        const long long seconds = StampSeconds(date, time);
        if (firstSeconds < 0)
            firstSeconds = seconds;
        if (seconds < 0 || seconds - firstSeconds != expected - 1)
            check.wrongTimes++;
        check.rows++;
        at = end + 1;
    }
    return check;
}

void AnswerDayLogInterval(void *)
{
    const int panel = RT_TestFindPanel("LogIntervalSelection.uir");
    if (panel == 0) {
        RT_PostCall(AnswerDayLogInterval, nullptr);
        return;
    }
    RT_TestTypeText(panel, INTERVAL_VALUE, std::to_string(int(DAY_LOG_EVERY)).c_str());
    RT_TestCommit(panel, INTERVAL_OK_BUTTON);
}

void BenchDayOfStreaming(long total)
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    RT_TestSetTimeScale(0.01);
    if (!StartConnected("day of streaming")) {
        RT_TestSetTimeScale(1);
        return;
    }
    sensor.ignoreCommand('S', -1); // the sensor streams nothing of its own
    double clockStart = 0.0;
    GetCurrentDateTime(&clockStart);
    RT_TestSetClock(clockStart, 0);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    const std::string file = scratch.root() + "/day.csv";
    RT_SetPopupResponder(AnswerNewFileDialogs, (void *)file.c_str());
    RT_PostCall(AnswerDayLogInterval, nullptr);
    RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON);
    if (!Sondrix_DatalogIsActive()) {
        fprintf(stderr, "day of streaming: logging did not start\n");
        RT_SetPopupResponder(nullptr, nullptr);
        StopApp();
        RT_TestSetTimeScale(1);
        RT_TestClearClock();
        return;
    }

    auto taken = [] { return long(gCurrentDataResultRec.sequence); };
    long sent = 0, rssStart = -1;
    const auto from = Clock::now();
    const double cpu0 = ThreadCpuSeconds();
    std::string burst;
    long nextProgress = total / 10;
    while (taken() < total) {
        if (sent < total && sent == taken()) {
            burst.clear();
            for (int i = 0; i < DAY_BURST && sent < total; i++)
                burst += std::to_string(++sent) + "\r\n";
            RT_TestSetClock(clockStart + double(sent), 0);
            sensor.injectBytes(burst);
        }
        const long before = taken();
        if (!RunUntil([&] { return taken() != before; }, 10.0)) {
            fprintf(stderr, "day of streaming: stalled at reading %ld of %ld sent\n", before, sent);
            break;
        }
        if (rssStart < 0 && taken() >= DAY_FLAT_AFTER)
            rssStart = ResidentKiB();
        if (taken() >= nextProgress) {
            fprintf(stderr, "day of streaming: %ld readings in %.0f s, %.1f MiB resident\n",
                    taken(), Seconds(from, Clock::now()), ResidentKiB() / 1024.0);
            while (nextProgress <= taken())
                nextProgress += std::max(1L, total / 10);
        }
    }
    const double wall = Seconds(from, Clock::now());
    const double cpu = ThreadCpuSeconds() - cpu0;
    const long rssEnd = ResidentKiB();
    const long readings = taken();
    RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON);
    const DayLogCheck log = CheckDayLog(file);
    int tableRows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &tableRows);

    Report("day_readings_taken", readings, "readings");
    Report("day_wall_time", wall, "s");
    Report("day_readings_per_second", readings / wall, "per second");
    Report("day_ui_thread_cpu_per_reading", readings > 0 ? cpu * 1e6 / readings : 0, "us");
    Report("day_rss_after_300_rows", rssStart / 1024.0, "MiB");
    Report("day_rss_at_end", rssEnd / 1024.0, "MiB");
    Report("day_rss_growth_per_reading",
           readings > DAY_FLAT_AFTER ? (rssEnd - rssStart) * 1024.0 / (readings - DAY_FLAT_AFTER)
                                     : 0,
           "bytes");
    Report("day_ignored_lines", double(Sondrix_RealTimeDataTabIgnoredLineCount()), "lines");
    Report("day_table_rows", tableRows, "rows");
    Report("day_log_rows", log.rows, "rows");
    Report("day_log_rows_expected", (readings + DAY_LOG_EVERY - 1) / DAY_LOG_EVERY, "rows");
    Report("day_log_rows_wrong_reading", log.wrongValues, "rows");
    Report("day_log_rows_wrong_time", log.wrongTimes, "rows");
    RT_SetPopupResponder(nullptr, nullptr);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    RT_TestSetTimeScale(1);
    RT_TestClearClock();
}

/* Time from the Quit button's commit to the end of the main loop while
 * the sensor floods the line and its stream is being shown. */
Clock::time_point gQuitPressedAt;

/* Pressed from inside the tick's display loop, the worst place. */
void PressQuit(void *)
{
    if (!gResultProcessing) {
        RT_PostCall(PressQuit, nullptr);
        return;
    }
    gQuitPressedAt = Clock::now();
    RT_TestCommit(gMainPanel, PANEL_QUIT_BUTTON);
}

void BenchQuitUnderFlood()
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("quit under a flood"))
        return;
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    sensor.flood(size_t(1) << 32);
    if (!RunUntil([] { return !Text(gMainPanel, PANEL_RESULT).empty(); }, 5.0))
        fprintf(stderr, "quit under a flood: no reading shown\n");
    RunFor(1.0);
    RT_PostCall(PressQuit, nullptr);
    Sondrix_RunMainLoop();
    Report("quit_under_flood", 1000.0 * Seconds(gQuitPressedAt, Clock::now()), "ms");
    sensor.flood(0);
    StopApp();
}


void BenchStreamDisplay()
{
    StreamDisplay(10.0, "", false);
}

/* A program on a real X server (Xvfb) of its own, started through
 * xvfb-run with the given arguments; its lines are passed on. */
void RunOnX(const QString &program, const QStringList &arguments, int timeoutSeconds = 150)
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
    child.setWorkingDirectory(QDir::tempPath());
    child.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                     QStringLiteral("-screen 0 1280x800x24"), program} +
                             arguments);
    if (!child.waitForFinished(timeoutSeconds * 1000)) {
        fprintf(stderr, "%s: the child did not finish\n", qPrintable(arguments.join(' ')));
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray out = child.readAllStandardOutput();
    fputs(out.constData(), stdout);
    fflush(stdout);
}

/* This bench again, on Xvfb, with the given argument. */
void RunChildOnX(const QString &self, const char *childArgument)
{
    RunOnX(self, {QString::fromLatin1(childArgument)});
}

/* ---- reconnect ------------------------------------------------------- */

/* Opens of each port, counted on the serial channel's way to the run
 * time. */
std::map<int, std::vector<Clock::time_point>> gPortOpens;

int CountedOpen(int port, const char *deviceName, long baudRate, int parity, int dataBits,
                int stopBits, int inputQueueSize, int outputQueueSize)
{
    const int result = OpenComConfig(port, deviceName, baudRate, parity, dataBits, stopBits,
                                     inputQueueSize, outputQueueSize);
    if (result >= 0)
        gPortOpens[port].push_back(Clock::now());
    return result;
}

/* The most opens of one port within any 2 s. */
int MostOpensOfAPortIn2s()
{
    int most = 0;
    for (const auto &[port, times] : gPortOpens)
        for (size_t i = 0; i < times.size(); i++) {
            int inWindow = 0;
            for (size_t j = i; j < times.size() && Seconds(times[i], times[j]) < 2.0; j++)
                inWindow++;
            most = std::max(most, inWindow);
        }
    return most;
}

/* Streaming at 32 a second, the cable pulled: the window looks for the
 * sensor (CPU of the thread over 20 s, with two other ports of the map
 * held by a silent device and another sensor), then the sensor comes back
 * as another COM number and the time to the first streamed reading shown
 * is taken. Run on Xvfb for the CPU figure's sake. */
void BenchReconnect(const char *suffix)
{
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    sim::SimSensor silent;
    silent.setSilent(true);
    silent.start(scratch.portsDir(), 2);
    sim::SimConfig otherConfig;
    otherConfig.id.serial = "SN99999";
    sim::SimSensor other(otherConfig);
    other.start(scratch.portsDir(), 3);
    if (!StartConnected("reconnect"))
        return;
    RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0);
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    RunMainLoopFor(2.0);

    SerialComPortOps ops = {CountedOpen, InstallComCallback, GetInQLen, ComRd, ComWrt,
                            FlushInQ,    FlushOutQ,          CloseCom,  RT_ComPortLost,
                            RT_ComQuietMs};
    SerialCom_SetPortOps(&ops);
    gPortOpens.clear();
    sensor.hangUp();
    RunUntil([] { return Text(gMainTabPanel, MAIN_MESSAGE).find("looking for SN") != std::string::npos; },
             5.0);
    const char *pictures = getenv("SONDRIX_PICTURES_DIR"); /* the window in both states */
    if (pictures != nullptr)
        RT_SavePanelImage(gMainPanel, (std::string(pictures) + "/reconnect_looking.png").c_str());
    const double cpu0 = ThreadCpuSeconds();
    RunMainLoopFor(20.0);
    const std::string cpuName = std::string("reconnect_looking_cpu") + suffix;
    Report(cpuName.c_str(), 100.0 * (ThreadCpuSeconds() - cpu0) / 20.0, "% of a core");
    Report("reconnect_most_opens_of_a_port_per_2s", MostOpensOfAPortIn2s(), "opens");

    // Back at moments spread over the rounds (one in four tries the other
    // rates), as COM7, then COM1 again, and so on.
    double total = 0, longest = 0;
    int replugs = 0;
    for (int i = 0; i < 8; i++) {
        if (i > 0) {
            sensor.hangUp();
            RunUntil([] { return Text(gMainTabPanel, MAIN_MESSAGE).find("looking for SN") != std::string::npos; },
                     5.0);
        }
        RunMainLoopFor(0.3 + 0.55 * i);
        SetCtrlVal(gMainPanel, PANEL_RESULT, "");
        const auto replugged = Clock::now();
        sensor.plugIn(i % 2 == 0 ? 7 : 1);
        if (!RunUntil([] { return !Text(gMainPanel, PANEL_RESULT).empty(); }, 30.0)) {
            fprintf(stderr, "reconnect: no reading shown after a replug (%s)\n",
                    Text(gMainTabPanel, MAIN_MESSAGE).c_str());
            break;
        }
        const double took = Seconds(replugged, Clock::now());
        total += took;
        longest = std::max(longest, took);
        replugs++;
        if (i == 0 && pictures != nullptr) {
            RunMainLoopFor(0.5);
            RT_SavePanelImage(gMainPanel, (std::string(pictures) + "/reconnect_found.png").c_str());
        }
    }
    if (replugs > 0) {
        Report("reconnect_replug_to_first_reading_mean", total / replugs, "s");
        Report("reconnect_replug_to_first_reading_max", longest, "s");
    }
    SerialCom_SetPortOps(nullptr);
    StopApp();
}

/* The floor program beside this bench (floor.cpp). */
QString FloorProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sondrix_floor");
}

/* ---- figures against their floor, in alternating pairs ---------------- */

/* The program's side of a pair: one child process of this bench on the X
 * server of the pairs' run, measuring one page for `seconds` in the
 * program's own event loop. The sensor is the sondrix-sim program, so
 * every thread of the child is the host's. */

/* The folder of this bench and the programs beside it, known before the
 * application object is made. */
QString BinDir()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
}

/* The data page shown, connected to a streaming-once-a-second sensor,
 * with the table or the graph view. */
bool ShowDataPage(QProcess &simulator, const Scratch &scratch, bool graph, const char *figure)
{
    if (!StartSimProgram(simulator, BinDir(), scratch, {}, figure) ||
        !StartConnected(figure))
        return false;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 2);
    if (graph)
        RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
    return true;
}

/* CPU of the whole process, as % of a core, while the program's own
 * event loop runs for `seconds`. */
double ProcessCpuPercentOver(double seconds)
{
    const double cpu0 = ProcessCpuSeconds();
    const auto from = Clock::now();
    RunMainLoopFor(seconds);
    return 100.0 * (ProcessCpuSeconds() - cpu0) / Seconds(from, Clock::now());
}

void EndDataPage(QProcess &simulator)
{
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* The live graph while it fills (from about 10 points on), then once it
 * holds its 300 points and scrolls by one a second. */
void PairGraph(double seconds)
{
    Scratch scratch;
    QProcess simulator;
    if (!ShowDataPage(simulator, scratch, true, "graph pair"))
        return;
    RunMainLoopFor(10.0);
    Report("graph_filling_cpu", ProcessCpuPercentOver(seconds), "% of a core");
    FeedReadings(300);
    RunMainLoopFor(2.0);
    Report("graph_steady_cpu", ProcessCpuPercentOver(seconds), "% of a core");
    EndDataPage(simulator);
}

/* The live table holding its 300 rows, one new row a second. */
void PairTable(double seconds)
{
    Scratch scratch;
    QProcess simulator;
    if (!ShowDataPage(simulator, scratch, false, "table pair"))
        return;
    FeedReadings(300);
    RunMainLoopFor(3.0);
    Report("table_full_cpu", ProcessCpuPercentOver(seconds), "% of a core");
    EndDataPage(simulator);
}

/* The main page showing a stream of 32 readings a second. */
void PairMainPage32(double seconds)
{
    Scratch scratch;
    QProcess simulator;
    if (!StartSimProgram(simulator, BinDir(), scratch, {},
                         "main page pair") ||
        !StartConnected("main page pair"))
        return;
    RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0); // 32 per second
    RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
    RunMainLoopFor(3.0);
    Report("main32_cpu", ProcessCpuPercentOver(seconds), "% of a core");
    RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* The program's start-up, from the parent's spawn to the main window
 * mapped and exposed on the X server, and the memory resident then. This
 * child links what the program links (and the simulator's small library);
 * it does what the program's main does up to its event loop. */
void PairStartUp()
{
    Scratch scratch;
    if (!StartApp()) {
        fprintf(stderr, "startup pair: start-up failed\n");
        return;
    }
    auto mainWindowExposed = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MAIN_PANEL") && w->windowHandle() &&
                w->windowHandle()->isExposed())
                return true;
        return false;
    };
    while (!mainWindowExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    BenchReportStartUp("startup");
    StopApp();
}

/* A figure of the pairs and the floor program's mode that goes beside it. */
struct PairedFigure {
    const char *name;
    const char *floorMode;
    void (*measure)(double seconds);
};

const PairedFigure kPairedFigures[] = {
    {"graph", "tick", PairGraph},
    {"table", "tick", PairTable},
    {"main32", "blink", PairMainPage32},
    {"startup", "window", [](double) { PairStartUp(); }},
};

const PairedFigure *FindPairedFigure(const std::string &name)
{
    for (const PairedFigure &figure : kPairedFigures)
        if (name == figure.name)
            return &figure;
    return nullptr;
}

struct FigureLine {
    std::string name;
    double value;
    std::string unit;
};

/* Runs a child to its end and reads its "name: value unit" lines. The
 * moment of the spawn goes with it, for start-up figures. */
std::vector<FigureLine> RunForFigures(const QString &program, const QStringList &arguments,
                                      int timeoutSeconds)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral(BENCH_SPAWNED_AT_VARIABLE),
               QString::number(BenchMonotonicSeconds(), 'f', 9));
    child.setProcessEnvironment(env);
    child.start(program, arguments);
    if (!child.waitForFinished(timeoutSeconds * 1000)) {
        fprintf(stderr, "pairs: %s did not finish\n", qPrintable(arguments.join(' ')));
        child.kill();
        child.waitForFinished(5000);
    }
    std::vector<FigureLine> lines;
    std::istringstream out(child.readAllStandardOutput().toStdString());
    std::string line;
    while (std::getline(out, line)) {
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        std::istringstream rest(line.substr(colon + 2));
        FigureLine figure{line.substr(0, colon), 0.0, ""};
        if (rest >> figure.value) {
            std::getline(rest >> std::ws, figure.unit);
            lines.push_back(figure);
        }
    }
    return lines;
}

/* Each name's values over the pairs, in the order the names came. */
class PairSeries {
public:
    void add(const std::string &name, double value, const std::string &unit)
    {
        auto found = std::find(names_.begin(), names_.end(), name);
        if (found == names_.end()) {
            names_.push_back(name);
            units_[name] = unit;
        }
        values_[name].push_back(value);
    }
    void report() const
    {
        for (const std::string &name : names_) {
            const std::vector<double> &v = values_.at(name);
            double sum = 0;
            for (double x : v)
                sum += x;
            const auto [low, high] = std::minmax_element(v.begin(), v.end());
            const char *unit = units_.at(name).c_str();
            Report((name + "_mean").c_str(), sum / v.size(), unit);
            Report((name + "_min").c_str(), *low, unit);
            Report((name + "_max").c_str(), *high, unit);
        }
    }

private:
    std::vector<std::string> names_;
    std::map<std::string, std::string> units_;
    std::map<std::string, std::vector<double>> values_;
};

/* The floor's figure in the same unit as the program's, in one pair. */
const FigureLine *FloorInUnit(const std::vector<FigureLine> &floor, const std::string &unit)
{
    for (const FigureLine &figure : floor)
        if (figure.unit == unit)
            return &figure;
    return nullptr;
}

/* `pairs` of runs, the floor program and then this bench's child for the
 * figure, one after the other on this X server: every value of each pair,
 * then each figure's mean and range, and the program's figures over the
 * floor's of the same pair. The graph's steady state is also given over
 * its filling cost. */
void RunPairs(const PairedFigure &figure, int pairs, double seconds)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString secondsText = QString::number(seconds);
    const int timeout = int(2 * seconds) + 120;
    PairSeries series;
    for (int pair = 1; pair <= pairs; pair++) {
        const std::vector<FigureLine> floor =
            RunForFigures(FloorProgram(), {QString::fromLatin1(figure.floorMode), secondsText}, timeout);
        const std::vector<FigureLine> program = RunForFigures(
            self, {QStringLiteral("pair-child"), QString::fromLatin1(figure.name), secondsText},
            timeout);
        const std::string suffix = "_pair" + std::to_string(pair);
        for (const FigureLine &line : floor) {
            Report((line.name + suffix).c_str(), line.value, line.unit.c_str());
            series.add(line.name, line.value, line.unit);
        }
        std::map<std::string, double> byName;
        for (const FigureLine &line : program) {
            Report((line.name + suffix).c_str(), line.value, line.unit.c_str());
            series.add(line.name, line.value, line.unit);
            byName[line.name] = line.value;
            const FigureLine *beneath = FloorInUnit(floor, line.unit);
            if (beneath != nullptr && beneath->value > 0)
                series.add(line.name + "_over_floor", line.value / beneath->value, "x");
        }
        if (byName.count("graph_filling_cpu") && byName.count("graph_steady_cpu") &&
            byName["graph_filling_cpu"] > 0)
            series.add("graph_steady_over_filling",
                       byName["graph_steady_cpu"] / byName["graph_filling_cpu"], "x");
    }
    series.report();
}

/* "pairs FIGURE [PAIRS] [SECONDS]": on the X server of QT_QPA_PLATFORM=xcb
 * and DISPLAY, or else on an Xvfb of its own. */
int BenchPairs(int argc, char **argv)
{
    const PairedFigure *figure = argc > 2 ? FindPairedFigure(argv[2]) : nullptr;
    if (figure == nullptr) {
        fprintf(stderr, "usage: bench/run pairs graph|table|main32|startup [PAIRS=4] [SECONDS=30]\n");
        return 2;
    }
    const int pairs = argc > 3 ? std::max(1, atoi(argv[3])) : 4;
    const double seconds = argc > 4 ? std::max(1.0, atof(argv[4])) : 30.0;
    QCoreApplication app(argc, argv);
    const bool onX = qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsEmpty("DISPLAY");
    if (onX)
        RunPairs(*figure, pairs, seconds);
    else
        RunOnX(QCoreApplication::applicationFilePath(),
               {QStringLiteral("pairs"), QString::fromLatin1(figure->name), QString::number(pairs),
                QString::number(seconds)},
               pairs * int(3 * seconds + 300));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    auto processStart = Clock::now();
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "pairs")
        return BenchPairs(argc, argv);
    if (argc > 3 && std::string(argv[1]) == "pair-child" && FindPairedFigure(argv[2]) != nullptr) {
        FindPairedFigure(argv[2])->measure(atof(argv[3]));
        RT_Close();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "display-x11-child") {
        // On the X server xvfb-run gave us (QT_QPA_PLATFORM=xcb).
        StreamDisplay(30.0, "_x11", true);
        RT_Close();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "reconnect-x11-child") {
        BenchReconnect("_x11");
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
    if (wanted("calibration"))
        BenchCalibration(binDir);
    if (wanted("resultfile"))
        BenchOpenResultFile();
    if (wanted("logging"))
        BenchLoggingCpu();
    if (wanted("baud"))
        BenchBaudChange();
    if (wanted("datapages"))
        BenchDataPagesCpu(binDir, false);
    if (only == "graph") /* the two graph views of datapages alone */
        BenchDataPagesCpu(binDir, true);
    if (wanted("readingcost"))
        BenchReadingCost();
    if (wanted("datapagesflood"))
        BenchDataPagesFlood(binDir);
    if (wanted("flood"))
        BenchQuitUnderFlood();
    if (only == "day") /* long: only when asked for */
        BenchDayOfStreaming(argc > 2 ? atol(argv[2]) : long(DAY_READINGS));
    if (wanted("display") || wanted("display-x11"))
        RunChildOnX(QCoreApplication::applicationFilePath(), "display-x11-child");
    if (wanted("reconnect"))
        RunChildOnX(QCoreApplication::applicationFilePath(), "reconnect-x11-child");
    if (wanted("floor-x11")) {
        RunOnX(FloorProgram(), {QStringLiteral("tick"), QStringLiteral("30")});
        RunOnX(FloorProgram(), {QStringLiteral("blink"), QStringLiteral("30")});
    }
    RT_Close();
    return 0;
}
