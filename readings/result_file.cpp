/*
 * result_file.cpp - File > Open: a saved result file in the table and on
 * the chart.
 *
 * The file is read whole into one buffer (a zero byte ends its text);
 * result_text.h says what kind of file it is, where its lines are and
 * what each shows. A result file's lines after its "Date & Time" line,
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
 * mix. Events are processed as the lines go in (every 50 ms of work), so
 * the window stays live and the timer keeps ticking while a long file
 * loads.
 */
#include "readings/result_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/reading_records.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/result_text.h"
#include "runtime/runtime.h"

enum {
    PATH_SIZE = 1024,
    LINES_PER_CLOCK_CHECK = 64, /* lines between two looks at the clock */
};

static const double EVENT_PASS_SECONDS = 0.05;

static const char kNotAResultFile[] =
    "This file has no \"Date & Time\" header line, so it is not a result file.";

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

/* Inserts the row with that number (from 1, or at the end when the table
 * is shorter) and fills its columns from the line. */
static void ShowRow(ResultTextKind kind, int lineNumber, const char *line, size_t length)
{
    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    const int row = lineNumber >= 1 && lineNumber <= rows + 1 ? lineNumber : rows + 1;
    if (InsertTableRows(gRealTimeTabPanel, RTDATA_TABLE, row, 1) < 0)
        return;
    char text[RESULT_CELL_SIZE];
    snprintf(text, sizeof text, "%d", lineNumber);
    SetTableRowLabel(gRealTimeTabPanel, RTDATA_TABLE, row, text);
    for (int column = 1; column <= RESULT_TABLE_COLUMNS; column++) {
        Sondrix_ResultTextCell(kind, line, length, column, text, sizeof text);
        if (text[0] != '\0')
            SetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), text);
    }
}

void Sondrix_CurDataDisplayDataFromFile(int lineNumber, const char *line)
{
    line = line ? line : "";
    ShowRow(RESULT_TEXT_RESULT, lineNumber, line, strlen(line));
}

/* ------------------------------------------------------------------ */
/* The file                                                            */
/* ------------------------------------------------------------------ */

/* The chosen file's text, zero-terminated, with its length up to the
 * first zero byte through *length; or null after telling the operator why
 * not. */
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
    if (text == nullptr)
        return nullptr;
    int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0) {
        free(text);
        return nullptr;
    }
    CVI_ReadFile(file, text, (int)size);
    CVI_CloseFile(file);
    *length = strlen(text);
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
static void ShowLines(ResultTextKind kind, const char *text, size_t length, size_t pos)
{
    double sliceStart = Now();
    ProcessSystemEvents();
    for (int number = 1; pos < length; number++) {
        if (number % LINES_PER_CLOCK_CHECK == 0) {
            double now = Now();
            if (now - sliceStart >= EVENT_PASS_SECONDS || now < sliceStart) {
                ProcessSystemEvents();
                if (!ViewsStillShowTheFile(number - 1))
                    return;
                sliceStart = Now();
            }
        }
        size_t lineLength = 0;
        const size_t next = Sondrix_ResultTextLine(text, length, pos, &lineLength);
        ShowRow(kind, number, text + pos, lineLength);
        float value = 0.0f;
        if (Sondrix_ResultTextChartValue(kind, text + pos, lineLength, &value)) {
            const double point = value;
            Sondrix_GraphPlotFileValues(&point, 1);
        }
        pos = next;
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
    size_t length = 0;
    char *text = ReadResultFile(path, &length);
    if (text == nullptr)
        return false;
    size_t dataStart = 0;
    const ResultTextKind kind = Sondrix_ResultTextFindData(text, length, &dataStart);
    ShowFileViewPage(path);
    if (kind == RESULT_TEXT_NONE) {
        SetDataPagesStatusLine(kNotAResultFile);
        free(text);
        return false;
    }
    SetMouseCursor(VAL_HOUR_GLASS_CURSOR);
    ProcessDrawEvents();
    if (kind == RESULT_TEXT_RESULT)
        ShowAllColumns(); /* a data log keeps the live view's columns */
    ShowLines(kind, text, length, dataStart);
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
