/*
 * stretch_panel.cpp - a chosen stretch of readings, its figures, copying
 * them and saving rows (stretch_panel.h).
 */
#include "readings/stretch_panel.h"

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/run_state.h"
#include "appstate/whole_file.h"
#include "datetime/rtc_util.h"
#include "graph/graph_explore.h"
#include "numbers/running_stats.h"
#include "numbers/utf8_text.h"
#include "readings/csv_writer.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/result_file.h"
#include "readings/result_text.h"
#include "records/reading_records.h"
#include "runtime/runtime.h"

enum {
    STRETCH_TEXT_SIZE = 1024,
    FILE_HEADER_SIZE = 8 * 1024, /* a data log's header rows, far more than they take */
};

static const char kStretchHint[] =
    "Shift and drag on the graph, or select rows in the table, to choose a stretch.";
static const char kSaveRowsTitle[] = "Save rows as...";

/* A stretch is a time range, or rows chosen in the table whatever their
 * times: live, the records from one reading number to another; of a
 * shown file, its rows from one to another. */
struct Stretch {
    double first, last; /* seconds since 1900 */
    bool byRows;
    int32_t firstSequence, lastSequence; /* a file's rows */
};

/* The chosen stretch: written by ChooseStretch and Sondrix_StretchInit. */
static bool gStretchChosen = false;
static Stretch gStretch = {};
static RunningStats gStretchStats;
static char gStretchUnit[DATA_RESULT_UNITS_SIZE] = "";
/* Set while the program itself changes the table's selection, whose
 * report must not choose a stretch again. */
static bool gStretchMovingSelection = false;

/* ------------------------------------------------------------------ */
/* The readings of a stretch                                           */
/* ------------------------------------------------------------------ */

typedef void (*PointVisit)(double since1900, double value, const char *unit, void *data);

static double RecordTime(const DataResultRec *record)
{
    return (double)record->timeStamp + (double)RTC_UTIL_SECONDS_1900_TO_2000;
}

struct FilePointVisit {
    PointVisit visit;
    void *data;
    char unit[DATA_RESULT_UNITS_SIZE];
};

static void VisitFilePoint(double since1900, double value, void *data)
{
    const FilePointVisit *to = static_cast<const FilePointVisit *>(data);
    to->visit(since1900, value, to->unit, to->data);
}

/* Whether the graph keeps every point of a result file from `first` on:
 * it keeps only the newest day of a longer one. */
static bool ChartKeepsFrom(double first)
{
    double oldest = 0.0, value = 0.0;
    return RT_GetChartPointsBetween(gGraphTabPanel, GRAPH_STRIP_CHART, -INFINITY, INFINITY,
                                    &oldest, &value, 1) == 1 &&
           oldest <= first;
}

/* Live, a span of the chart: the records whose points the chart draws
 * in it. The graph plots every record as it comes, so its kept points
 * are the newest records', one for one; a point's time is where the
 * chart drew it, its reading's own stamp only until a time base starts
 * again (the PC clock set back draws the readings after the step beside
 * those before it, at times of the chart's own). */
static void VisitDrawnRecords(double first, double last, PointVisit visit, void *data)
{
    /* Every kept point, oldest first, in one call. */
    std::vector<double> times, values;
    int n = 0;
    for (size_t room = (size_t)Sondrix_DataResultRecCount() + 1;; room *= 2) {
        times.resize(room);
        values.resize(room);
        n = RT_GetChartPointsBetween(gGraphTabPanel, GRAPH_STRIP_CHART, -INFINITY, INFINITY,
                                     times.data(), values.data(), (int)room);
        if (n < (int)room)
            break;
    }
    times.resize((size_t)(n > 0 ? n : 0));
    const long skipped = Sondrix_DataResultRecCount() - (long)times.size();
    long index = 0;
    for (const DataResultRec *r = gDataResultRecHead; r != nullptr; r = r->next, index++) {
        const long point = index - skipped;
        if (point >= 0 && times[(size_t)point] >= first && times[(size_t)point] <= last)
            visit(times[(size_t)point], (double)r->value, r->units, data);
    }
}

/* Live: the kept records, with their own values (the graph draws a value
 * not above 0 as 0; the figures are of what the sensor said). A result
 * file: its points as the graph places them, unit unknown; from the
 * graph's own while it keeps them all, else read from the file. */
static void VisitReadings(const Stretch *stretch, PointVisit visit, void *data)
{
    double first = stretch->first;
    const double last = stretch->last;
    if (!gDataViewsShowFile && stretch->byRows) {
        for (const DataResultRec *r = gDataResultRecHead; r != nullptr; r = r->next)
            if (r->sequence >= stretch->firstSequence && r->sequence <= stretch->lastSequence)
                visit(RecordTime(r), (double)r->value, r->units, data);
        return;
    }
    if (!gDataViewsShowFile) {
        VisitDrawnRecords(first, last, visit, data);
        return;
    }
    FilePointVisit to = {visit, data, ""};
    Sondrix_ResultFileUnit(to.unit, sizeof to.unit);
    if (stretch->byRows) {
        Sondrix_ResultFileVisitRows(stretch->firstSequence, stretch->lastSequence, VisitFilePoint,
                                    &to);
        return;
    }
    if (!ChartKeepsFrom(first)) {
        Sondrix_ResultFileVisitPoints(first, last, VisitFilePoint, &to);
        return;
    }
    enum { CHUNK = 4096 };
    static double times[CHUNK], values[CHUNK];
    for (;;) {
        const int n = RT_GetChartPointsBetween(gGraphTabPanel, GRAPH_STRIP_CHART, first, last,
                                               times, values, CHUNK);
        for (int i = 0; i < n; i++)
            VisitFilePoint(times[i], values[i], &to);
        if (n < CHUNK)
            return;
        first = nextafter(times[n - 1], INFINITY);
    }
}

static void AddToStats(double since1900, double value, const char *unit, void *data)
{
    (void)data;
    if (gStretchStats.n == 0)
        snprintf(gStretchUnit, sizeof gStretchUnit, "%s", unit);
    Sondrix_RunningStatsAdd(&gStretchStats, since1900 - gStretch.first, value);
}

/* ------------------------------------------------------------------ */
/* The figures                                                         */
/* ------------------------------------------------------------------ */

static void StampFields(double since1900, int fields[6])
{
    const double since2000 = fmax(0.0, since1900 - (double)RTC_UTIL_SECONDS_1900_TO_2000);
    RTC_UTIL_GetDateTimeInfoSince2000((uint32_t)since2000, &fields[0], &fields[1], &fields[2],
                                      &fields[3], &fields[4], &fields[5]);
}

/* As the table shows a reading's date and time. */
static void FormatStamp(double since1900, char *text, size_t size)
{
    int f[6];
    StampFields(since1900, f);
    snprintf(text, size, "%02d/%02d/%d %02d:%02d:%02d", f[1], f[2], f[0], f[3], f[4], f[5]);
}

static void FormatAmount(double value, char *text, size_t size)
{
    snprintf(text, size, "%.4f%s%s", value, gStretchUnit[0] ? " " : "", gStretchUnit);
}

enum { STRETCH_FIGURES = 10 };

/* Each figure's name and value; "-" for one that has no meaning. */
static void Figures(char names[STRETCH_FIGURES][8], char values[STRETCH_FIGURES][64])
{
    static const char *const kNames[STRETCH_FIGURES] = {"n",   "First", "Last", "Mean",  "SD",
                                                        "RSD", "Min",   "Max",  "Slope", "R\xB2"};
    const RunningStats *s = &gStretchStats;
    for (int i = 0; i < STRETCH_FIGURES; i++) {
        snprintf(names[i], 8, "%s", kNames[i]);
        snprintf(values[i], 64, "-");
    }
    const double mean = Sondrix_RunningStatsMean(s);
    const double sd = Sondrix_RunningStatsDeviation(s);
    snprintf(values[0], 64, "%d", s->n);
    FormatStamp(gStretch.first + s->firstT, values[1], 64);
    FormatStamp(gStretch.first + s->lastT, values[2], 64);
    FormatAmount(mean, values[3], 64);
    if (s->n >= 2)
        FormatAmount(sd, values[4], 64);
    if (s->n >= 2 && mean != 0.0)
        snprintf(values[5], 64, "%.2f %%", sd / fabs(mean) * 100.0);
    FormatAmount(s->minV, values[6], 64);
    FormatAmount(s->maxV, values[7], 64);
    if (s->n >= 2 && s->sumTT > 0.0) {
        FormatAmount(Sondrix_RunningStatsSlopePerMinute(s), values[8], 48);
        strncat(values[8], " per minute", 63 - strlen(values[8]));
    }
    const double r2 = Sondrix_RunningStatsRSquared(s);
    if (r2 >= 0.0)
        snprintf(values[9], 64, "%.4f", r2);
}

/* The figures one to a line, each name and value joined by between. */
static void FiguresText(const char *between, char *text, size_t size)
{
    text[0] = '\0';
    if (!gStretchChosen)
        return;
    if (gStretchStats.n == 0) {
        snprintf(text, size, "No readings in the stretch.");
        return;
    }
    char names[STRETCH_FIGURES][8], values[STRETCH_FIGURES][64];
    Figures(names, values);
    size_t used = 0;
    for (int i = 0; i < STRETCH_FIGURES && used < size; i++)
        used += (size_t)snprintf(text + used, size - used, "%s%s%s\n", names[i], between,
                                 values[i]);
}

void Sondrix_StretchText(char *text, size_t size)
{
    FiguresText(": ", text, size);
}

static void ShowFigures(void)
{
    char text[STRETCH_TEXT_SIZE];
    Sondrix_StretchText(text, sizeof text);
    const char *shown = gStretchChosen ? text : kStretchHint;
    SetCtrlVal(gGraphTabPanel, GRAPH_STRETCH_STATS, shown);
    SetCtrlVal(gRealTimeTabPanel, RTDATA_STRETCH_STATS, shown);
}

/* ------------------------------------------------------------------ */
/* Choosing                                                            */
/* ------------------------------------------------------------------ */

/* Times are counted from the stretch's first for the slope. */
static void ComputeStretch(const Stretch *stretch)
{
    gStretchChosen = true;
    gStretch = *stretch;
    gStretchUnit[0] = '\0';
    Sondrix_RunningStatsReset(&gStretchStats);
    VisitReadings(stretch, AddToStats, nullptr);
    ShowFigures();
}

static void ClearTableSelection(void)
{
    gStretchMovingSelection = true;
    RT_ClearTableSelection(gRealTimeTabPanel, RTDATA_TABLE);
    gStretchMovingSelection = false;
}

void Sondrix_StretchInit(void)
{
    gStretchChosen = false;
    Sondrix_RunningStatsReset(&gStretchStats);
    RT_SetChartStretch(gGraphTabPanel, GRAPH_STRIP_CHART, 1.0, 0.0);
    ShowFigures();
}

/* The graph marks a stretch of rows from its earliest time to its latest. */
static void ChooseStretch(const Stretch *stretch)
{
    RT_SetChartStretch(gGraphTabPanel, GRAPH_STRIP_CHART, fmin(stretch->first, stretch->last),
                       fmax(stretch->first, stretch->last));
    ComputeStretch(stretch);
}

void Sondrix_StretchChoose(double first, double last)
{
    const Stretch stretch = {first, last, false, 0, 0};
    ChooseStretch(&stretch);
}

/* When a row's reading was taken: a live row's or a data log's date and
 * time columns, or a result file's stamp column, as the file reader
 * reads them. */
static bool RowTime(int row, double *since1900)
{
    char date[RESULT_CELL_SIZE] = "", time[RESULT_CELL_SIZE] = "";
    GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(1, row), date, sizeof date);
    GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(2, row), time, sizeof time);
    if (Sondrix_ResultTextChartTime(RESULT_TEXT_RESULT, date, strlen(date), since1900))
        return true;
    char line[2 * RESULT_CELL_SIZE];
    snprintf(line, sizeof line, "%s,%s", date, time);
    return Sondrix_ResultTextChartTime(RESULT_TEXT_DATA_LOG, line, strlen(line), since1900);
}

/* Rows are their readings: after the PC clock was set back their times
 * repeat earlier ones, and a time range would take those too. */
void Sondrix_StretchFromTableSelection(void)
{
    if (gStretchMovingSelection)
        return;
    int first = 0, last = 0;
    double from = 0.0, to = 0.0;
    if (RT_GetTableSelectedSpan(gRealTimeTabPanel, RTDATA_TABLE, &first, &last) < 1) {
        Sondrix_StretchInit();
        return;
    }
    if (!gDataViewsShowFile) {
        const DataResultRec *top = Sondrix_CurrentDataTabRowRecord(first);
        const DataResultRec *bottom = Sondrix_CurrentDataTabRowRecord(last);
        if (top == nullptr || bottom == nullptr) {
            Sondrix_StretchInit();
            return;
        }
        const Stretch rows = {RecordTime(top), RecordTime(bottom), true, top->sequence,
                              bottom->sequence};
        ChooseStretch(&rows);
        return;
    }
    if (!RowTime(first, &from) || !RowTime(last, &to)) {
        Sondrix_StretchInit();
        return;
    }
    const Stretch rows = {from, to, true, first, last};
    ChooseStretch(&rows);
}

int GraphStripChartCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData2;
    if (event != EVENT_VAL_CHANGED)
        return 0;
    if (eventData1 == RT_CHART_VIEW_CHANGED) {
        Sondrix_GraphShowViewMessage();
        return 0;
    }
    double first = 0.0, last = 0.0;
    ClearTableSelection(); /* the stretch is the graph's now */
    /* A span of the chart's own time axis. Each live point stands at its
     * reading's time, a time base starting again at a reading's stamp
     * after a pause or a clock step; after the PC clock was set back the
     * readings from both sides of the step are drawn in the same span,
     * and the stretch takes each of the points drawn there once. */
    if (RT_GetChartStretch(gGraphTabPanel, GRAPH_STRIP_CHART, &first, &last) == 1) {
        const Stretch span = {first, last, false, 0, 0};
        ComputeStretch(&span);
    }
    else
        Sondrix_StretchInit();
    return 0;
}

int CopyStretchStatsButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || !gStretchChosen)
        return 0;
    char text[STRETCH_TEXT_SIZE];
    FiguresText("\t", text, sizeof text);
    ClipboardPutText(text);
    return 0;
}

/* ------------------------------------------------------------------ */
/* Saving rows                                                         */
/* ------------------------------------------------------------------ */

static void AppendLogRow(double since1900, double value, const char *unit, void *data)
{
    int f[6];
    StampFields(since1900, f);
    char row[CSV_ROW_LIMIT + 1];
    snprintf(row, sizeof row, "%02d/%02d/%d,%02d:%02d:%02d,%1.2f,%s\r", f[1], f[2], f[0], f[3],
             f[4], f[5], value, unit);
    static_cast<std::string *>(data)->append(row);
}

static void AppendIsoRow(double since1900, double value, const char *unit, void *data)
{
    int f[6];
    StampFields(since1900, f);
    char row[96];
    snprintf(row, sizeof row, "%04d-%02d-%02dT%02d:%02d:%02d,%.7g,", f[0], f[1], f[2], f[3], f[4],
             f[5], value);
    std::string &out = *static_cast<std::string *>(data);
    out += row;
    Sondrix_AppendLatin1AsUtf8(out, unit);
    out += '\n';
}

static const char kLogColumnsRow[] = "Date,Time,Datapoint Value,Units\r";

/* Rows saved from a shown file are its sensor's, not the one connected
 * now: a data log's own header, or one that claims no sensor. */
static std::string FileRowsHeader(void)
{
    static char header[FILE_HEADER_SIZE];
    if (Sondrix_ResultFileLogHeader(header, sizeof header) == 1)
        return header;
    return std::string("Product Id: SONDRIX \rSerial Number: unknown\r"
                       "Calibration Information: Offset = unknown Volts; Calibration "
                       "Coefficient = unknown per Volt\r") +
           kLogColumnsRow;
}

/* The file's text: the stretch's rows, or every row without one. */
static std::string RowsText(bool logLayout, int *rows)
{
    std::string text;
    if (logLayout && gDataViewsShowFile) {
        text += FileRowsHeader();
    } else if (logLayout) {
        char row[CSV_ROW_LIMIT + 1];
        for (int i = 0; i < DATALOG_HEADER_TEXT_ROWS; i++) {
            Sondrix_DatalogHeaderRow(i, row, sizeof row);
            text += row;
            text += '\r';
        }
        text += kLogColumnsRow;
    } else {
        text += "Time,Value,Unit\n";
    }
    const size_t header = text.size();
    const Stretch every = {-INFINITY, INFINITY, false, 0, 0};
    VisitReadings(gStretchChosen ? &gStretch : &every, logLayout ? AppendLogRow : AppendIsoRow,
                  &text);
    *rows = 0;
    for (size_t i = header; i < text.size(); i++)
        *rows += text[i] == (logLayout ? '\r' : '\n');
    return text;
}


static bool ChooseRowsFile(char *path, int size, bool *logLayout)
{
    char directory[RT_PATH_SIZE];
    Sondrix_DatalogStartingDirectory(directory, sizeof directory);
    RunState_DialogOpens(RUN_DIALOG_FILE);
    const int chosen = FileSelectPopup(directory, "*.csv", "*.csv", kSaveRowsTitle, 0, 1, 1, 1, 1,
                                       path, size);
    bool go = chosen == VAL_NEW_FILE_SELECTED ||
              (chosen == VAL_EXISTING_FILE_SELECTED &&
               ConfirmPopup("Overwritten Confirmation",
                            "Selected file is already existed. Do you want to overwrite its "
                            "contents?") == 1);
    if (go)
        *logLayout = ConfirmPopupWithDefault(kSaveRowsTitle,
                                             "Save the rows in the data log's layout, which File "
                                             "> Open opens again? No saves them as UTF-8 CSV "
                                             "with ISO times, for other programs.",
                                             1) == 1;
    RunState_DialogCloses();
    return go;
}

int SaveRowsButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                           int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    char path[RT_PATH_SIZE] = "";
    bool logLayout = true;
    if (!ChooseRowsFile(path, sizeof path, &logLayout))
        return 0;
    /* Rows written over the running log would be lost in both. */
    if (Sondrix_DatalogIsActive() && strcmp(path, Sondrix_DatalogFilePath()) == 0) {
        MessagePopup("Save Rows Error",
                     "That file is the data log being written: choose another name.");
        return 0;
    }
    int rows = 0;
    const std::string text = RowsText(logLayout, &rows);
    char said[RT_PATH_SIZE + 128];
    /* Whole or not at all: a full disk leaves no cut-off rows, and a
     * file chosen to be overwritten keeps what it held. */
    if (WholeFile_Save(path, text.data(), text.size()) != 0) {
        snprintf(said, sizeof said, "The rows could not be saved to %s: %s.", path,
                 strerror(errno));
        MessagePopup("Save Rows Error", said);
        return 0;
    }
    snprintf(said, sizeof said, "%d rows saved to %s.", rows, path);
    Sondrix_DataPagesShowStatus(said);
    return 0;
}
