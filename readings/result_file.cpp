/*
 * result_file.cpp - File > Open: a saved result file in the table and on
 * the chart.
 *
 * The file is read whole into one buffer (a zero byte ends its text) and
 * stays there while the table shows it; result_text.h says what kind of
 * file it is, where its lines are and what each shows. A result file's lines after its "Date & Time" line,
 * and the rows of one of this program's own data logs, each become a
 * table row and a chart point; any other file is named as not a result
 * file on the data page's status line.
 *
 * A chosen file is shown at once on the data page of the view chosen
 * (the table, or the graph with "Show as graph" ticked), with or without
 * a sensor, and the page's status line names it. Looking at a file starts
 * no collection and sends nothing to the sensor; going to another page
 * leaves it. While the file is shown the views leave live readings out
 * (they are still collected and logged), so file rows and live rows never
 * mix. Events are processed as the file is read and its lines go in
 * (every 30 ms of work), so the window stays live and the timer keeps
 * ticking while a long file loads; the table asks for the cells it draws,
 * so a row costs four bytes of offset here and the table's row header its
 * few.
 */
#include "readings/result_file.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "records/reading_records.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "readings/result_text.h"
#include "runtime/runtime.h"

enum {
    LINES_PER_CLOCK_CHECK = 4096, /* lines shown at once, between two looks at the clock */
    READ_CHUNK_BYTES = 4 * 1024 * 1024,
};

static const double EVENT_PASS_SECONDS = 0.03;

static const char kNotAResultFile[] =
    "This file has no \"Date & Time\" header line, so it is not a result file.";

/* A nested File > Open (from inside the event processing of a load) is
 * ignored; the running one finishes first. */
static bool gResultFileLoading = false;
/* The table was emptied for something else while a load ran (the data
 * pages entered from inside its event processing): the load stops and
 * frees the file. Written by Sondrix_ResultFileForget and the load. */
static bool gResultFileForgotten = false;

/* The file the table shows: its text (a zero byte ends it), its kind, and
 * where each of its data lines starts. The table asks for a row's cells
 * as it draws them (FileCell), so nothing but these offsets is kept per
 * line. Written by the load; freed when the table is emptied. */
typedef struct {
    char *text;
    size_t length;
    ResultTextKind kind;
    uint32_t *lineStarts;
    int lineCount;
    int lineCapacity;
    size_t dataStart;  /* the first data line; the header is before it */
    double timeBefore; /* where the graph's first point went, less a step */
    double timeStep;   /* the graph's step for a point without a stamp */
    /* Every chart point's time and value, read from the lines the first
     * time a stretch needs them (Sondrix_ResultFileVisitPoints): reading
     * a million lines takes most of a second, once. */
    double *pointTimes;
    float *pointValues;
    int *pointLines; /* each point's line, from 0 after the header */
    int pointCount;
    bool pointsRead;
} ShownFile;

static ShownFile gShownFile = {};

static void FreeShownFile(void)
{
    free(gShownFile.text);
    free(gShownFile.lineStarts);
    free(gShownFile.pointTimes);
    free(gShownFile.pointValues);
    free(gShownFile.pointLines);
    gShownFile = ShownFile{};
}

void Sondrix_ResultFileForget(void)
{
    if (gResultFileLoading) {
        gResultFileForgotten = true; /* the load frees it when it returns */
        return;
    }
    FreeShownFile();
}

/* The table's cell source: row labels are the line numbers after the
 * header, cells come from the line as the table draws them. */
static void FileCell(void *data, int row, int column, char *text, int size)
{
    (void)data;
    text[0] = '\0';
    if (row < 1 || row > gShownFile.lineCount)
        return;
    if (column == 0) {
        snprintf(text, (size_t)size, "%d", row);
        return;
    }
    const size_t start = gShownFile.lineStarts[row - 1];
    size_t lineLength = 0;
    Sondrix_ResultTextLine(gShownFile.text, gShownFile.length, start, &lineLength);
    Sondrix_ResultTextCell(gShownFile.kind, gShownFile.text + start, lineLength, column, text,
                           size);
}

static bool AddLineStart(size_t start)
{
    ShownFile &file = gShownFile;
    if (file.lineCount == file.lineCapacity) {
        const int capacity = file.lineCapacity < 1024 ? 1024 : file.lineCapacity * 2;
        void *grown = realloc(file.lineStarts, (size_t)capacity * sizeof *file.lineStarts);
        if (grown == nullptr)
            return false;
        file.lineStarts = (uint32_t *)grown;
        file.lineCapacity = capacity;
    }
    file.lineStarts[file.lineCount++] = (uint32_t)start;
    return true;
}

/* ------------------------------------------------------------------ */
/* The file                                                            */
/* ------------------------------------------------------------------ */

/* Work goes in slices of at most EVENT_PASS_SECONDS of the monotonic
 * clock with a pass of event processing after each, so the window answers
 * within a slice whatever the PC clock does meanwhile. */
static bool SliceIsOver(double sliceStart)
{
    return RT_MonotonicSeconds() - sliceStart >= EVENT_PASS_SECONDS;
}

/* Ends the slice: processes events and starts the next one. Returns false
 * when the load is to stop: the table was emptied for something else. */
static bool EndOfSlice(double *sliceStart)
{
    ProcessSystemEvents();
    *sliceStart = RT_MonotonicSeconds();
    return !gResultFileForgotten && gDataViewsShowFile;
}

static const char kNoMemoryForTheFile[] = "Error: Not enough memory to show the Result File!!";
static const char kFileUnreadable[] = "Error: Selected Result File could not be read!!";

/* The chosen file's text, zero-terminated, with its length up to the
 * first zero byte through *length; or null after telling the operator why
 * not. Read in chunks, so a large file does not hold the window up. */
static char *ReadResultFile(const char *path, size_t *length)
{
    long long size = 0;
    if (FileExists(path, &size) != 1) {
        MessagePopup("Log File Error", "Error: Selected Result File does not exist!!");
        return nullptr;
    }
    if (size == 0) {
        MessagePopup("Log File Error", "Error: Selected Result File is empty!!");
        return nullptr;
    }
    if (size > RESULT_FILE_MAX_BYTES) {
        MessagePopup("Log File Error",
                     "Error: Selected Result File is too large to open (more than 256 MB)!!");
        return nullptr;
    }
    char *text = (char *)calloc((size_t)size + 10, 1);
    if (text == nullptr) {
        MessagePopup("Log File Error", kNoMemoryForTheFile);
        return nullptr;
    }
    int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0) {
        free(text);
        MessagePopup("Log File Error", kFileUnreadable);
        return nullptr;
    }
    double sliceStart = RT_MonotonicSeconds();
    long long done = 0;
    bool failed = false;
    while (done < size && !failed) {
        const long long left = size - done;
        const long long chunk = READ_CHUNK_BYTES;
        const int count = (int)(left < chunk ? left : chunk);
        const int got = CVI_ReadFile(file, text + done, count);
        if (got < 0) { /* a disk error: half a file is no result file */
            MessagePopup("Log File Error", kFileUnreadable);
            failed = true;
            break;
        }
        if (got == 0)
            break; /* the file ended early (it shrank): what was read is shown */
        done += got;
        failed = SliceIsOver(sliceStart) && !EndOfSlice(&sliceStart);
    }
    CVI_CloseFile(file);
    if (failed) {
        free(text);
        return nullptr;
    }
    *length = strlen(text);
    return text;
}

/* The chart points read from the lines and not plotted yet: their values
 * and the lines they came from, in file order. Written by the load; the
 * chart takes them once a slice. */
typedef struct {
    double *values;
    int *lines;
    int count;
    int capacity;
} PendingPoints;

static PendingPoints gPendingPoints = {};

static void FreePendingPoints(void)
{
    free(gPendingPoints.values);
    free(gPendingPoints.lines);
    gPendingPoints = PendingPoints{};
}

static bool AddPendingPoint(double value, int line)
{
    PendingPoints &points = gPendingPoints;
    if (points.count == points.capacity) {
        const int capacity = points.capacity < 4096 ? 4096 : points.capacity * 2;
        void *values = realloc(points.values, (size_t)capacity * sizeof *points.values);
        if (values == nullptr)
            return false;
        points.values = (double *)values;
        void *lines = realloc(points.lines, (size_t)capacity * sizeof *points.lines);
        if (lines == nullptr)
            return false;
        points.lines = (int *)lines;
        points.capacity = capacity;
    }
    points.values[points.count] = value;
    points.lines[points.count] = line;
    points.count++;
    return true;
}

/* A pending point's stamp, in seconds since 1900, or NaN without one. */
static double PendingPointTime(int index, void *data)
{
    (void)data;
    const size_t start = gShownFile.lineStarts[gPendingPoints.lines[index]];
    size_t lineLength = 0;
    Sondrix_ResultTextLine(gShownFile.text, gShownFile.length, start, &lineLength);
    double since1900 = NAN;
    if (!Sondrix_ResultTextChartTime(gShownFile.kind, gShownFile.text + start, lineLength,
                                     &since1900))
        return NAN;
    return since1900;
}

/* Reads the chart values of lines [from, to); a line without one adds no
 * point. */
static void ReadPoints(int from, int to)
{
    for (int line = from; line < to; line++) {
        const size_t start = gShownFile.lineStarts[line];
        size_t lineLength = 0;
        Sondrix_ResultTextLine(gShownFile.text, gShownFile.length, start, &lineLength);
        float value = 0.0f;
        if (Sondrix_ResultTextChartValue(gShownFile.kind, gShownFile.text + start, lineLength,
                                         &value) &&
            !AddPendingPoint(value, line))
            return; /* no memory: the chart shows what it has */
    }
}

/* The pending points onto the chart, each at the time of its own stamp
 * (a line without one goes a step after the line before); the next pass
 * of event processing draws them. The chart keeps a screenful, so this
 * is done once a slice: each time base the points set costs a layout of
 * the trace. */
static void PlotPendingPoints(void)
{
    Sondrix_GraphPlotFilePoints(gPendingPoints.values, gPendingPoints.count, PendingPointTime,
                                nullptr);
    gPendingPoints.count = 0;
}

/* The rows found so far into the table, and their chart values read. */
static void ShowRowsFound(int *shown)
{
    RT_SetTableCellSource(gRealTimeTabPanel, RTDATA_TABLE, gShownFile.lineCount, FileCell,
                          nullptr);
    ReadPoints(*shown, gShownFile.lineCount);
    *shown = gShownFile.lineCount;
}

/* Refuses a file of more lines than the table can take. */
static void SayTooManyLines(void)
{
    char message[128];
    snprintf(message, sizeof message,
             "Error: Selected Result File has more than %d lines, more than can be shown!!",
             (int)RESULT_MAX_LINES);
    MessagePopup("Log File Error", message);
}

/* Finds the lines from pos on and shows them as they are found, so the
 * rows in view are there at once and each pass of event processing meets
 * a few thousand new rows, never the whole file. The columns are fitted
 * to the first rows, the ones in view. False when the load stopped (the
 * table taken over, too many lines, no memory). */
static bool ShowLines(size_t pos)
{
    ShownFile &file = gShownFile;
    double sliceStart = RT_MonotonicSeconds();
    int shown = 0;
    bool fitted = false;
    while (pos < file.length) {
        if (file.lineCount >= RESULT_MAX_LINES) {
            SayTooManyLines();
            return false;
        }
        if (!AddLineStart(pos)) {
            MessagePopup("Log File Error", kNoMemoryForTheFile);
            return false;
        }
        size_t lineLength = 0;
        pos = Sondrix_ResultTextLine(file.text, file.length, pos, &lineLength);
        if (file.lineCount % LINES_PER_CLOCK_CHECK != 0)
            continue;
        ShowRowsFound(&shown);
        const bool sliceOver = SliceIsOver(sliceStart);
        if (sliceOver || !fitted)
            PlotPendingPoints();
        if (!fitted)
            fitted = RT_FitTableColumns(gRealTimeTabPanel, RTDATA_TABLE, 1) == 0;
        if (sliceOver && !EndOfSlice(&sliceStart))
            return false;
    }
    ShowRowsFound(&shown);
    PlotPendingPoints();
    if (!fitted)
        RT_FitTableColumns(gRealTimeTabPanel, RTDATA_TABLE, 1);
    return true;
}

/* A file's columns are not the live view's date, time, value and unit, so
 * they are shown by number; emptying the table for live readings gives
 * the live labels back. */
static void ShowAllColumns(void)
{
    for (int column = 1; column <= RESULT_TABLE_COLUMNS; column++) {
        char label[24];
        snprintf(label, sizeof label, "Column %d", column);
        SetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_LABEL_TEXT, label);
        SetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_VISIBLE, 1);
    }
}

/* Brings the page of the chosen view to the front as the file's page
 * (usable even without a sensor, dimmed again when the file goes) and
 * says on it which file it shows. */
static void ShowFileViewPage(const char *path)
{
    const int page = gGraphViewShown ? GRAPH_TAB_PAGE_INDEX : REALTIME_TAB_PAGE_INDEX;
    RunState_FileShown(page);
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, page);
    char status[RT_PATH_SIZE + 32];
    snprintf(status, sizeof status, "Result file: %s", path);
    Sondrix_DataPagesShowFileLine(status);
}

void Sondrix_ResultFileViewTabChanged(void)
{
    int page = 0;
    GetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, &page);
    if (RunState_FileViewPage() < 0 || Sondrix_IsDataPage(page))
        return;
    RunState_FileViewEnds();
    Sondrix_DataPagesShowStatus("");
}

/* Chooses and reads the file; true when its lines are shown. */
static bool OpenAndShow(void)
{
    char directory[RT_PATH_SIZE];
    char path[RT_PATH_SIZE] = "";
    Sondrix_DatalogStartingDirectory(directory, sizeof directory);
    RunState_DialogOpens(RUN_DIALOG_FILE);
    const int chosen = FileSelectPopup(directory, "*.csv", "*.*", "Select File Name", 0, 1, 1, 0,
                                       0, path, sizeof path);
    RunState_DialogCloses();
    if (chosen != VAL_EXISTING_FILE_SELECTED)
        return false;
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    ProcessDrawEvents();
    size_t length = 0;
    char *text = ReadResultFile(path, &length);
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    if (text == nullptr)
        return false;
    size_t dataStart = 0;
    const ResultTextKind kind = Sondrix_ResultTextFindData(text, length, &dataStart);
    ShowFileViewPage(path);
    if (kind == RESULT_TEXT_NONE) {
        Sondrix_DataPagesShowStatus(kNotAResultFile);
        free(text);
        return false;
    }
    gShownFile.text = text;
    gShownFile.length = length;
    gShownFile.kind = kind;
    gShownFile.dataStart = dataStart;
    Sondrix_GraphFilePointTiming(&gShownFile.timeBefore, &gShownFile.timeStep);
    if (kind == RESULT_TEXT_RESULT)
        ShowAllColumns(); /* a data log keeps the live view's columns */
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    const bool shown = ShowLines(dataStart);
    FreePendingPoints();
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    return shown;
}

void Sondrix_MenuFileOpenHandler(void)
{
    if (gResultFileLoading)
        return;
    Sondrix_FreeDataResultRecs();
    Sondrix_CurrentDataTabInit(); /* also lets go of a file shown before */
    Sondrix_GraphTabInitGraphTrace();
    /* From here on live readings stay out of the views; when no file ends
     * up shown they come back. */
    RunState_FileOpening();
    gResultFileLoading = true;
    gResultFileForgotten = false;
    const bool shown = OpenAndShow();
    gResultFileLoading = false;
    if (gResultFileForgotten) {
        FreeShownFile(); /* the table was emptied meanwhile */
        return;
    }
    if (!shown) {
        RunState_FileGone();
        int rows = 0;
        if (GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows) >= 0 && rows > 0)
            DeleteTableRows(gRealTimeTabPanel, RTDATA_TABLE, 1, -1);
        FreeShownFile();
    }
}

/* Points read while the file is still loading are not all of them. */
static void ForgetAllPoints(void)
{
    ShownFile &file = gShownFile;
    free(file.pointTimes);
    free(file.pointValues);
    free(file.pointLines);
    file.pointTimes = nullptr;
    file.pointValues = nullptr;
    file.pointLines = nullptr;
    file.pointCount = 0;
    file.pointsRead = false;
}

/* Reads every chart point's time and value from the shown file's lines,
 * timed as the graph places them; false without the memory for them. */
static bool ReadAllPoints(void)
{
    ShownFile &file = gShownFile;
    const size_t lines = file.lineCount > 0 ? (size_t)file.lineCount : 1;
    file.pointTimes = (double *)malloc(lines * sizeof *file.pointTimes);
    file.pointValues = (float *)malloc(lines * sizeof *file.pointValues);
    file.pointLines = (int *)malloc(lines * sizeof *file.pointLines);
    if (file.pointTimes == nullptr || file.pointValues == nullptr || file.pointLines == nullptr) {
        ForgetAllPoints();
        return false;
    }
    int count = 0;
    double before = file.timeBefore;
    for (int line = 0; line < file.lineCount; line++) {
        size_t length = 0;
        const size_t start = file.lineStarts[line];
        Sondrix_ResultTextLine(file.text, file.length, start, &length);
        float value = 0.0f;
        if (!Sondrix_ResultTextChartValue(file.kind, file.text + start, length, &value))
            continue;
        double own = NAN;
        const bool stamped =
            Sondrix_ResultTextChartTime(file.kind, file.text + start, length, &own);
        before = stamped ? own : before + file.timeStep;
        file.pointTimes[count] = before;
        file.pointValues[count] = value;
        file.pointLines[count] = line;
        count++;
    }
    file.pointCount = count;
    file.pointsRead = true;
    return true;
}

void Sondrix_ResultFileVisitPoints(double first, double last, ResultFilePointVisit visit,
                                   void *data)
{
    const ShownFile &file = gShownFile;
    if (file.text == nullptr || (!file.pointsRead && !ReadAllPoints()))
        return;
    for (int i = 0; i < file.pointCount; i++)
        if (file.pointTimes[i] >= first && file.pointTimes[i] <= last)
            visit(file.pointTimes[i], (double)file.pointValues[i], data);
    if (gResultFileLoading)
        ForgetAllPoints();
}

void Sondrix_ResultFileVisitRows(int firstRow, int lastRow, ResultFilePointVisit visit,
                                 void *data)
{
    const ShownFile &file = gShownFile;
    if (file.text == nullptr || (!file.pointsRead && !ReadAllPoints()))
        return;
    const int *begin = file.pointLines, *end = begin + file.pointCount;
    for (const int *at = std::lower_bound(begin, end, firstRow - 1);
         at != end && *at <= lastRow - 1; at++) {
        const size_t i = (size_t)(at - begin);
        visit(file.pointTimes[i], (double)file.pointValues[i], data);
    }
    if (gResultFileLoading)
        ForgetAllPoints();
}

int Sondrix_ResultFileLogHeader(char *text, size_t size)
{
    const ShownFile &file = gShownFile;
    text[0] = '\0';
    if (file.kind != RESULT_TEXT_DATA_LOG || file.text == nullptr || file.dataStart >= size)
        return 0;
    memcpy(text, file.text, file.dataStart);
    text[file.dataStart] = '\0';
    return 1;
}

void Sondrix_ResultFileUnit(char *unit, size_t size)
{
    const ShownFile &file = gShownFile;
    unit[0] = '\0';
    if (file.kind != RESULT_TEXT_DATA_LOG || file.lineCount < 1)
        return;
    size_t length = 0;
    Sondrix_ResultTextLine(file.text, file.length, file.lineStarts[0], &length);
    Sondrix_ResultTextCell(file.kind, file.text + file.lineStarts[0], length,
                           RESULT_DATA_LOG_UNIT_COLUMN, unit, (int)size);
}

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel)
{
    (void)menuBar, (void)menuItem, (void)callbackData, (void)panel;
    Sondrix_MenuFileOpenHandler();
}
