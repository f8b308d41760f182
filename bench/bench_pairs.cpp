/*
 * bench_pairs.cpp - figures against their floor, in alternating pairs:
 * the floor program (floor.cpp) doing the same visible work and then this
 * bench's child measuring the program, one after the other on one X
 * server, with each figure's mean, range and ratio to its pair's floor.
 */
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <QWindow>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"

#include "bench_clock.h"
#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

namespace {

/* The program's side of a pair: one child process of this bench on the X
 * server of the pairs' run, measuring one page for `seconds` in the
 * program's own event loop. The sensor is the sondrix-sim program, so
 * every thread of the child is the host's. */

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
 * event loop runs for `seconds`, said as "<figure>_cpu", and the readings
 * taken meanwhile as "<figure>_<readings>_per_second". */
void ReportProcessCpuOver(const std::string &figure, double seconds,
                          const char *readings = "readings")
{
    const unsigned long taken0 = ReadingsTaken();
    const double cpu0 = ProcessCpuSeconds();
    const auto from = Clock::now();
    RunMainLoopFor(seconds);
    const double wall = Seconds(from, Clock::now());
    Report((figure + "_cpu").c_str(), 100.0 * (ProcessCpuSeconds() - cpu0) / wall, "% of a core");
    ReportReadingRate(figure + "_" + readings + "_per_second", taken0, wall);
}

/* The points the graph shows and the seconds from the oldest to the
 * newest: a chart of n readings a second apart spans n - 1 seconds, as in
 * a real run; a jump in the times would show in a wider span. */
void ReportChartSpan(const std::string &figure)
{
    std::vector<double> times(4096);
    const int n = RT_TestStripChartTimes(gGraphTabPanel, GRAPH_STRIP_CHART, times.data(),
                                         int(times.size()));
    Report((figure + "_points_on_screen").c_str(), n, "points");
    Report((figure + "_seconds_on_screen").c_str(), n > 0 ? times[n - 1] - times[0] : 0.0,
           "seconds");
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
    ReportProcessCpuOver("graph_filling", seconds);
    FeedReadings(300, "graph_steady");
    RunMainLoopFor(2.0);
    ReportProcessCpuOver("graph_steady", seconds);
    ReportChartSpan("graph_steady");
    EndDataPage(simulator);
}

/* The live table holding its 300 rows, one new row a second. */
void PairTable(double seconds)
{
    Scratch scratch;
    QProcess simulator;
    if (!ShowDataPage(simulator, scratch, false, "table pair"))
        return;
    FeedReadings(300, "table_full");
    RunMainLoopFor(3.0);
    ReportProcessCpuOver("table_full", seconds);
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
    ReportProcessCpuOver("main32", seconds, "readings_shown");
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

/* A program's figure and the floor's figure of the same work beneath it. */
struct Beneath {
    const char *figure;
    const char *floor;
};

/* A figure of the pairs and the floor program's mode that goes beside it;
 * each program figure goes over the floor's that `beneath` names, or else
 * over the floor's of the same unit. */
struct PairedFigure {
    const char *name;
    const char *floorMode;
    void (*measure)(double seconds);
    std::vector<Beneath> beneath;
};

const PairedFigure kPairedFigures[] = {
    {"graph", "chart", PairGraph,
     {{"graph_filling_cpu", "qt_chart_filling_floor_x11"},
      {"graph_steady_cpu", "qt_chart_steady_floor_x11"}}},
    {"table", "table", PairTable, {}},
    {"main32", "blink", PairMainPage32, {}},
    {"startup", "window", [](double) { PairStartUp(); }, {}},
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

/* The floor's figure beneath a program's figure, in one pair. */
const FigureLine *FloorBeneath(const PairedFigure &paired, const std::vector<FigureLine> &floor,
                               const FigureLine &line)
{
    for (const Beneath &pair : paired.beneath)
        if (line.name == pair.figure) {
            for (const FigureLine &figure : floor)
                if (figure.name == pair.floor)
                    return &figure;
            return nullptr;
        }
    for (const FigureLine &figure : floor)
        if (figure.unit == line.unit)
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
            const FigureLine *beneath = FloorBeneath(figure, floor, line);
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

} // namespace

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

bool RunPairChild(const char *name, double seconds)
{
    const PairedFigure *figure = FindPairedFigure(name);
    if (figure == nullptr)
        return false;
    figure->measure(seconds);
    return true;
}

} // namespace bench
