/*
 * bench_link.cpp - the link's figures: the idle program, a silent sensor's
 * wait, the exchange round trip, a stream at wire rate, connecting on the
 * saved port and after a full search, the baud change, and looking for a
 * sensor whose cable was pulled until it is back.
 */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>

#include "SetNewBaudRate_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

namespace {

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

} // namespace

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
    if (!StartConnectedTo(sensor, scratch, "silent wait"))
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
    if (!StartConnectedTo(sensor, scratch, "round trip"))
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
    if (!StartConnectedTo(sensor, scratch, "wire-rate stream"))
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

namespace {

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

} // namespace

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

namespace {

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

} // namespace

void BenchBaudChange()
{
    Scratch scratch;
    scratch.writeSettings(1, 9600);
    sim::SimSensor sensor;
    if (!StartConnectedTo(sensor, scratch, "baud change"))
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

namespace {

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

} // namespace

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

} // namespace bench
