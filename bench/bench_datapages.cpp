/*
 * bench_datapages.cpp - the live pages' figures: CPU at one reading a
 * second on each view, filling and full, the same under a flood at the
 * wire rate, and a reading's cost against the records kept.
 */
#include <stdio.h>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QProcess>
#include <QThread>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "devlink/device_session.h"
#include "readings/realtime_records.h"
#include "records/reading_records.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

/* The newest record's stamp less the PC clock, in seconds (positive:
 * ahead); 1e9 with no record. */
static double NewestStampOffset()
{
    const DataResultRec *newest = gDataResultRecHead;
    while (newest && newest->next)
        newest = newest->next;
    double now = 0.0;
    GetCurrentDateTime(&now);
    return newest ? double(newest->timeStamp) + RTC_UTIL_SECONDS_1900_TO_2000 - now : 1e9;
}

/* The live pages while a sensor floods them with valid-looking readings at
 * the full 57600-baud wire rate (about 720 a second, where one a second
 * was asked for): the CPU of this process on the table and the graph view,
 * 20 s each, the resident-size growth meanwhile, how many readings a
 * second were dropped as beyond one a second and how many were recorded,
 * and how far the newest record's stamp lies from the PC clock at the
 * end (positive: ahead). Meant for Xvfb. */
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
        const long records0 = Sondrix_DataResultRecCount();
        const auto from = Clock::now();
        RunFor(20.0);
        const double wall = Seconds(from, Clock::now());
        const std::string said1 = Text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
        sscanf(said1.c_str(), "The SONDRIX sends faster than asked: %lu", &dropped1);
        const std::string page = std::string("data_pages_flood_") + view;
        Report((page + "_cpu").c_str(), 100.0 * (ProcessCpuSeconds() - cpu0) / wall,
               "% of a core");
        Report((page + "_dropped").c_str(), double(dropped1 - dropped0) / wall, "per second");
        Report((page + "_recorded").c_str(), double(Sondrix_DataResultRecCount() - records0) / wall,
               "per second");
    }
    Report("data_pages_flood_newest_stamp_offset", NewestStampOffset(), "s");
    const double minutes = Seconds(start, Clock::now()) / 60.0;
    Report("data_pages_flood_memory_growth", double(ResidentKiB() - rss0) / minutes,
           "KiB per minute");
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* The table page against a sondrix-sim program streaming once a second
 * with the given readings; true once it collects. */
static bool StartTablePage(QProcess &simulator, const QString &binDir, const Scratch &scratch,
                           const QString &readings, const char *figure)
{
    if (!StartSimProgram(simulator, binDir, scratch, {"--readings", readings}, figure) ||
        !StartConnected(figure))
        return false;
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 2);
    return true;
}

static void StopTablePage(QProcess &simulator)
{
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 0);
    StopApp();
    simulator.terminate();
    simulator.waitForFinished(5000);
}

/* The stamps of a stream of one reading a second, in real time: after 40 s
 * with one line in four no reading, and after the program stood still for
 * 8 s (a blocked event loop, as on a loaded or suspended PC), the newest
 * stamp's distance from the PC clock and the readings of the stall lost. */
void BenchDataPagesStamps(const QString &binDir)
{
    {
        Scratch scratch;
        QProcess simulator;
        if (!StartTablePage(simulator, binDir, scratch, "1.5,2.5,3.5,none", "stamps bad lines"))
            return;
        RunFor(40.0);
        Report("stamps_one_line_in_four_bad_40s_newest_offset", NewestStampOffset(), "s");
        StopTablePage(simulator);
    }
    Scratch scratch;
    QProcess simulator;
    QStringList numbered;
    for (int i = 1; i <= 100; i++)
        numbered << QString::number(i);
    if (!StartTablePage(simulator, binDir, scratch, numbered.join(','), "stamps stall"))
        return;
    RunFor(5.0);
    QThread::sleep(8);
    RunFor(3.0);
    long lost = 0;
    for (const DataResultRec *r = gDataResultRecHead; r && r->next; r = r->next)
        lost += long(r->next->value - r->value) - 1;
    Report("stamps_after_8s_stall_newest_offset", NewestStampOffset(), "s");
    Report("stamps_after_8s_stall_readings_lost", double(lost), "readings");
    StopTablePage(simulator);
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
            FeedReadings(300, "data_pages");
            filled = true;
            RunFor(2.0);
        }
        PaintCounter paints;
        qApp->installEventFilter(&paints);
        const unsigned long taken0 = ReadingsTaken();
        const double cpu0 = ProcessCpuSeconds();
        const double thread0 = ThreadCpuSeconds();
        const auto from = Clock::now();
        RunFor(30.0);
        const double wall = Seconds(from, Clock::now());
        qApp->removeEventFilter(&paints);
        const std::string page = view.page;
        ReportReadingRate(page + "_readings_per_second", taken0, wall);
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

namespace {

/* Average cost of one reading through the line processor, over n lines,
 * one a second of the test clock. Moving the clock costs something of its
 * own; that is measured apart and taken off. */
double ReadingCostUs(int n)
{
    static double clock = 3823748142.0; // 3 March 2021
    const double cpu0 = ThreadCpuSeconds();
    for (int i = 0; i < n; i++) {
        RT_TestStallProgram(1.0);
        RT_TestSetClock(clock += 1.0, 0);
        Sondrix_RealTimeDataTabProcessDatalineRec("12.345");
    }
    const double cpu1 = ThreadCpuSeconds();
    for (int i = 0; i < n; i++) {
        RT_TestStallProgram(1.0);
        RT_TestSetClock(clock, 0);
    }
    const double clockCost = ThreadCpuSeconds() - cpu1;
    return std::max(0.0, (cpu1 - cpu0) - clockCost) * 1e6 / n;
}

} // namespace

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
    if (!StartConnectedTo(sensor, scratch, "reading cost"))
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

} // namespace bench
