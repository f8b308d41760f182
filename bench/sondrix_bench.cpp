/*
 * sondrix_bench.cpp - the host's speed, CPU and loss figures, one line per
 * figure: "name: value unit". This file picks the figures; each family
 * lives in a file of its own (bench_figures.h).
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
#include <stdlib.h>

#include <string>

#include <QCoreApplication>

#include "runtime/rt_test.h"
#include "runtime/runtime.h"

#include "bench_figures.h"
#include "bench_support.h"

using namespace bench;

namespace {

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

} // namespace

int main(int argc, char **argv)
{
    auto processStart = Clock::now();
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "pairs")
        return BenchPairs(argc, argv);
    if (argc > 3 && std::string(argv[1]) == "pair-child" && RunPairChild(argv[2], atof(argv[3]))) {
        RT_Close();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "display-x11-child") {
        // On the X server xvfb-run gave us (QT_QPA_PLATFORM=xcb).
        StreamDisplay(30.0, "_x11", true);
        RT_Close();
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "explore-x11-child") {
        BenchExplore();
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
    if (only == "stamps") /* a minute of real time: only when asked for */
        BenchDataPagesStamps(binDir);
    if (only == "day") /* long: only when asked for */
        BenchDayOfStreaming(argc > 2 ? atol(argv[2]) : 0);
    if (wanted("display") || wanted("display-x11"))
        RunChildOnX(QCoreApplication::applicationFilePath(), "display-x11-child");
    if (wanted("reconnect"))
        RunChildOnX(QCoreApplication::applicationFilePath(), "reconnect-x11-child");
    if (wanted("explore"))
        RunChildOnX(QCoreApplication::applicationFilePath(), "explore-x11-child");
    if (wanted("floor-x11")) {
        RunOnX(FloorProgram(), {QStringLiteral("tick"), QStringLiteral("30")});
        RunOnX(FloorProgram(), {QStringLiteral("blink"), QStringLiteral("30")});
    }
    RT_Close();
    return 0;
}
