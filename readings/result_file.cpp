/*
 * result_file.cpp - File > Open: a saved result file in the table and on
 * the chart.
 *
 * The file is read whole into one buffer (a zero byte ends its text) and
 * walked line by line after the first line holding "Date & Time". A line
 * ends at a carriage return or a line feed, and one more CR or LF right
 * after it belongs to the same line end, so CR LF, LF CR, CR CR and LF LF
 * each end one line. Each line becomes a table row and a chart point.
 *
 * A chosen file is shown at once on the data page of the view chosen
 * (the table, or the graph with "Show as graph" ticked), with or without
 * a sensor, and the page's status line names it. Looking at a file starts
 * no collection and sends nothing to the sensor; going to another page
 * leaves it. While the file is shown the views leave live readings out
 * (they are still collected and logged), so file rows and live rows never
 * mix.
 * Events are processed as the lines go in (every 50 ms of work), so the
 * window stays live and the timer keeps ticking while a long file loads.
 */
#include "readings/result_file.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/reading_records.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "runtime/runtime.h"

enum {
    PATH_SIZE = 1024,
    LINES_PER_CLOCK_CHECK = 64, /* lines between two looks at the clock */
};

static const double EVENT_PASS_SECONDS = 0.05;

static const char kHeaderMarker[] = "Date & Time";

/* A nested File > Open (from inside the event processing of a load) is
 * ignored; the running one finishes first. */
static bool gResultFileLoading = false;

/* The data page opened to show a file (-1: none), and whether that page
 * was dimmed before (no sensor connected): leaving the file dims it again.
 * Written by the open and by Sondrix_ResultFileViewTabChanged. */
static int gFileViewPage = -1;
static int gFileViewPageWasDimmed = 0;

/* ------------------------------------------------------------------ */
/* One line into one row                                               */
/* ------------------------------------------------------------------ */

typedef struct {
    const char *start;
    int length;
} Field;

/* Splits a line at its commas; returns the field count (1 + commas), of
 * which the first `max` are kept. */
static int SplitFields(const char *line, Field *fields, int max)
{
    int count = 0;
    const char *start = line;
    for (;;) {
        const char *comma = strchr(start, ',');
        int length = comma ? (int)(comma - start) : (int)strlen(start);
        if (count < max)
            fields[count] = Field{start, length};
        count++;
        if (!comma)
            return count;
        start = comma + 1;
    }
}

static void FieldText(const Field *fields, int count, int number, char *out, int size)
{
    out[0] = '\0';
    if (number < 1 || number > count)
        return;
    const Field &field = fields[number - 1];
    int length = field.length < size - 1 ? field.length : size - 1;
    memcpy(out, field.start, (size_t)length);
    out[length] = '\0';
}

/* A field read as a single-precision number ("%f"); false when it is
 * missing or does not start with a finite number. */
static bool FieldNumber(const Field *fields, int count, int number, float *value)
{
    char text[RESULT_LINE_LIMIT + 1];
    if (number > count)
        return false;
    FieldText(fields, count, number, text, sizeof text);
    char *end = text;
    *value = strtof(text, &end); /* what "%f" reads: blanks, then a number */
    return end != text && isfinite(*value);
}

/* The short layout's products: fields 2, 3 and 4 times field 5 over 100,
 * in single precision; an empty text where a factor is missing. */
static void ScaledFields(const Field *fields, int count, char products[3][32])
{
    float scale = 0.0f;
    bool haveScale = FieldNumber(fields, count, 5, &scale);
    for (int i = 0; i < 3; i++) {
        float value = 0.0f;
        products[i][0] = '\0';
        if (haveScale && FieldNumber(fields, count, 2 + i, &value)) {
            float product = value * scale / 100.0f;
            snprintf(products[i], sizeof products[i], "%1.2f", product);
        }
    }
}

void Sondrix_CurDataDisplayDataFromFile(int lineNumber, const char *line)
{
    Field fields[RESULT_TABLE_COLUMNS];
    int count = SplitFields(line ? line : "", fields, RESULT_TABLE_COLUMNS);

    /* Which field each column shows; 0 leaves the cell empty, -n the
     * product of field n of the short layout. */
    static const int kFullLayout[RESULT_TABLE_COLUMNS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11};
    static const int kShortLayout[RESULT_TABLE_COLUMNS] = {1, 2, 3, 4, -2, -3, -4, 5, 6, 0, 7, 8};
    bool full = count >= RESULT_FULL_LAYOUT_FIELDS;
    const int *layout = full ? kFullLayout : kShortLayout;
    char products[3][32];
    if (!full)
        ScaledFields(fields, count, products);

    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    int row = lineNumber >= 1 && lineNumber <= rows + 1 ? lineNumber : rows + 1;
    if (InsertTableRows(gRealTimeTabPanel, RTDATA_TABLE, row, 1) < 0)
        return;
    char text[RESULT_LINE_LIMIT + 1];
    snprintf(text, sizeof text, "%d", lineNumber);
    SetTableRowLabel(gRealTimeTabPanel, RTDATA_TABLE, row, text);
    for (int column = 1; column <= RESULT_TABLE_COLUMNS; column++) {
        int source = layout[column - 1];
        const char *cell = text;
        if (source == 0)
            continue;
        if (source < 0)
            cell = products[-source - 2];
        else
            FieldText(fields, count, source, text, sizeof text);
        if (cell[0] != '\0')
            SetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), cell);
    }
}

/* ------------------------------------------------------------------ */
/* The file                                                            */
/* ------------------------------------------------------------------ */

static bool IsLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

/* Past one line end at p (which is a CR or LF): a second CR or LF right
 * after it belongs to the same line end. */
static const char *PastLineEnd(const char *p)
{
    p++;
    if (IsLineEndByte(*p))
        p++;
    return p;
}

/* The chosen file's text, zero-terminated (a zero byte inside it ends it
 * early), or null after telling the operator why not. */
static char *ReadResultFile(const char *path)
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
    if (text == nullptr)
        return nullptr;
    int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0) {
        free(text);
        return nullptr;
    }
    CVI_ReadFile(file, text, (int)size);
    CVI_CloseFile(file);
    return text;
}

/* The views were emptied and taken over by someone else meanwhile (the
 * data pages entered again from inside the event processing). */
static bool ViewsStillShowTheFile(int linesShown)
{
    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    return gDataViewsShowFile && rows == linesShown;
}

/* Seconds on the run time's clock. */
static double Now(void)
{
    double seconds = 0.0;
    GetCurrentDateTime(&seconds);
    return seconds;
}

/* Lines go in in slices of at most EVENT_PASS_SECONDS of work with a pass
 * of event processing after each: the window answers within a slice, and
 * a long file does not pay a repaint of the table for every line. A clock
 * that jumps only makes one slice shorter or longer. */
static void ShowLines(const char *p)
{
    char line[RESULT_LINE_LIMIT + 1];
    double sliceStart = Now();
    ProcessSystemEvents();
    for (int number = 1; *p != '\0'; number++) {
        if (number % LINES_PER_CLOCK_CHECK == 0) {
            double now = Now();
            if (now - sliceStart >= EVENT_PASS_SECONDS || now < sliceStart) {
                ProcessSystemEvents();
                if (!ViewsStillShowTheFile(number - 1))
                    return;
                sliceStart = Now();
            }
        }
        const char *end = p + strcspn(p, "\r\n");
        size_t length = (size_t)(end - p);
        if (length > RESULT_LINE_LIMIT)
            length = RESULT_LINE_LIMIT;
        memcpy(line, p, length);
        line[length] = '\0';
        Sondrix_CurDataDisplayDataFromFile(number, line);
        Sondrix_GraphWithDataFromFile(line);
        p = *end != '\0' ? PastLineEnd(end) : end;
    }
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

static void SetDataPagesStatusLine(const char *text)
{
    SetCtrlVal(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE, text);
    SetCtrlVal(gGraphTabPanel, GRAPH_DATALOG_MESSAGE, text);
}

/* Brings the data page of the chosen view to the front, usable even
 * without a sensor, and says on it which file it shows. */
static void ShowFileViewPage(const char *path)
{
    const int page = gGraphViewShown ? GRAPH_TAB_PAGE_INDEX : REALTIME_TAB_PAGE_INDEX;
    if (gFileViewPage != page) {
        gFileViewPageWasDimmed = 0;
        GetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, page, ATTR_DIMMED,
                            &gFileViewPageWasDimmed);
        gFileViewPage = page;
    }
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, page, ATTR_DIMMED, 0);
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, page);
    char status[PATH_SIZE + 32];
    snprintf(status, sizeof status, "Result file: %s", path);
    SetDataPagesStatusLine(status);
}

void Sondrix_ResultFileViewTabChanged(void)
{
    int page = 0;
    GetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, &page);
    if (gFileViewPage < 0 || page == REALTIME_TAB_PAGE_INDEX || page == GRAPH_TAB_PAGE_INDEX)
        return;
    if (gFileViewPageWasDimmed)
        SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, gFileViewPage, ATTR_DIMMED, 1);
    gFileViewPage = -1;
    SetDataPagesStatusLine("");
}

/* Chooses and reads the file; true when its lines were shown. */
static bool OpenAndShow(void)
{
    char directory[PATH_SIZE];
    char path[PATH_SIZE] = "";
    Sondrix_DatalogStartingDirectory(directory, sizeof directory);
    if (FileSelectPopup(directory, "*.csv", "*.*", "Select File Name", 0, 1, 1, 0, 0, path,
                        sizeof path) != VAL_EXISTING_FILE_SELECTED)
        return false;
    char *text = ReadResultFile(path);
    if (text == nullptr)
        return false;
    const char *marker = strstr(text, kHeaderMarker);
    if (marker == nullptr) {
        free(text);
        return false;
    }
    ShowFileViewPage(path);
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    ProcessDrawEvents();
    ShowAllColumns();
    const char *p = marker + strcspn(marker, "\r\n");
    if (*p != '\0')
        ShowLines(PastLineEnd(p));
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    free(text);
    return true;
}

void Sondrix_MenuFileOpenHandler(void)
{
    if (gResultFileLoading)
        return;
    gResultFileLoading = true;
    Sondrix_FreeDataResultRecs();
    Sondrix_CurrentDataTabInit();
    Sondrix_GraphTabInitGraphTrace();
    /* From here on live readings stay out of the views; when no file ends
     * up shown they come back. */
    gDataViewsShowFile = true;
    if (!OpenAndShow())
        gDataViewsShowFile = false;
    gResultFileLoading = false;
}

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel)
{
    (void)menuBar, (void)menuItem, (void)callbackData, (void)panel;
    Sondrix_MenuFileOpenHandler();
}
