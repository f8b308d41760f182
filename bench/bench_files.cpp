/*
 * bench_files.cpp - the figures of files: result files opened (time, the
 * longest stall, memory), logging every second on the graph page, and a
 * day of streaming into a log, checked row by row.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/serial_channel.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "records/reading_records.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

namespace {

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
    if (!StartConnectedTo(sensor, scratch, "result file"))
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

} // namespace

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
    if (!StartConnectedTo(sensor, scratch, "logging cpu"))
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

namespace {

/* A day of streaming: 24 hours of readings at 32 a second, 2,764,800 of
 * them, through the whole live path (the serial line, the collection, the
 * table, the chart and a data log of every 60th reading), as fast as the
 * host takes them. The sensor sends counting readings in pairs, each pair
 * once the one before has been taken, and once a pair waits at the port
 * the program's clocks are moved on by its two seconds, tick by tick: the
 * collection sees the one reading a second it asked for, never a flood,
 * and the watch over overdue readings never a silence.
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

} // namespace

void BenchDayOfStreaming(long total)
{
    if (total <= 0)
        total = DAY_READINGS;
    Scratch scratch;
    sim::SimSensor sensor;
    sensor.start(scratch.portsDir(), 1);
    if (!StartConnected("day of streaming"))
        return;
    sensor.ignoreCommand('S', -1); // the sensor streams nothing of its own
    double clockStart = 0.0;
    GetCurrentDateTime(&clockStart);
    RT_TestSetClock(clockStart, 0); /* moved on only with the pairs */
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    const std::string file = scratch.root() + "/day.csv";
    RT_SetPopupResponder(AnswerNewFileDialogs, (void *)file.c_str());
    RT_PostCall(AnswerDayLogInterval, nullptr);
    RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON);
    if (!Sondrix_DatalogIsActive()) {
        fprintf(stderr, "day of streaming: logging did not start\n");
        RT_SetPopupResponder(nullptr, nullptr);
        StopApp();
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
        const long before = taken();
        if (sent < total && sent == before) {
            burst.clear();
            for (int i = 0; i < DAY_BURST && sent < total; i++)
                burst += std::to_string(++sent) + "\r\n";
            sensor.injectBytes(burst);
            const int bytes = int(burst.size());
            // The pair's two seconds pass, tick by tick, once its bytes
            // have reached the link.
            for (int ms = 0; ms < 10000 && taken() == before && SerialCom_GetRxCount() < bytes;
                 ms++)
                RT_WaitForNextEvent(1);
            RT_TestAdvanceClock(double(DAY_BURST));
        }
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
    RT_TestClearClock();
}

} // namespace bench
