/*
 * current_table.cpp - the table of live readings on the real-time page.
 *
 * One row per reading record (date, time, value, unit), the newest 300
 * kept: a row beyond 300 removes the oldest at the top. Row labels keep
 * counting from 1 since the table was emptied. The table walks the record
 * list through a cursor of its own, so each call costs only the records
 * that are new. New rows are scrolled into view unless the operator has
 * scrolled away from the newest rows; scrolling back resumes it.
 *
 * The table has twelve columns because a result file fills them all; the
 * live view shows the first four and hides the rest.
 */
#include "readings/current_table.h"

#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "readings/result_file.h"
#include "readings/stretch_panel.h"
#include "runtime/runtime.h"

enum {
    TABLE_MAX_LIVE_ROWS = 300,
    TABLE_LIVE_COLUMNS = 4,
    TABLE_ALL_COLUMNS = 12,
};

static const char *const kLiveColumnLabels[TABLE_LIVE_COLUMNS] = {"Date", "Time", "Value",
                                                                   "Units"};

static const DataResultRec *gTableCursor = nullptr;
static int gTableNextRow = 1;
static int gTableRowCount = 0;
static int gTableRowLabel = 0;
static bool gTableFollowSuspended = false;

static void ShowLiveColumns(void)
{
    RT_FitTableColumns(gRealTimeTabPanel, RTDATA_TABLE, 0); /* a file's widths go */
    for (int column = 1; column <= TABLE_ALL_COLUMNS; column++) {
        const bool live = column <= TABLE_LIVE_COLUMNS;
        if (live)
            SetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_LABEL_TEXT,
                                    kLiveColumnLabels[column - 1]);
        SetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_VISIBLE,
                                live ? 1 : 0);
    }
}

void Sondrix_CurrentDataTabInit(void)
{
    gTableNextRow = 1;
    gTableRowCount = 0;
    gTableRowLabel = 0;
    gTableFollowSuspended = false;
    gTableCursor = nullptr;
    int rows = 0;
    if (GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows) >= 0 && rows > 0)
        DeleteTableRows(gRealTimeTabPanel, RTDATA_TABLE, 1, -1);
    Sondrix_ResultFileForget(); /* a file it showed is let go */
    ShowLiveColumns();
    Sondrix_DataPagesShowStatus(""); /* what lasts (a log's line) stays */
    Sondrix_StretchInit();
}

static void SetCell(int column, int row, const char *text)
{
    SetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), text);
}

static void FillRow(int row, const DataResultRec *record)
{
    int year, month, day, hour, minute, second;
    RTC_UTIL_GetDateTimeInfoSince2000(record->timeStamp, &year, &month, &day, &hour, &minute,
                                      &second);
    char text[32];
    snprintf(text, sizeof text, "%02d/%02d/%d", month, day, year);
    SetCell(1, row, text);
    snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    SetCell(2, row, text);
    snprintf(text, sizeof text, "%1.2f", (double)record->value);
    SetCell(3, row, text);
    SetCell(4, row, record->units);
}

void Sondrix_CurrentDataTabOldestRecordGoes(void)
{
    if (gTableCursor == gDataResultRecHead)
        gTableCursor = nullptr;
}

/* The bottom row is the cursor's record, each row above it the one
 * before. */
const DataResultRec *Sondrix_CurrentDataTabRowRecord(int row)
{
    if (gDataViewsShowFile || gTableCursor == nullptr || row < 1 || row > gTableRowCount)
        return nullptr;
    long cursorAt = 0;
    for (const DataResultRec *r = gDataResultRecHead; r != gTableCursor; r = r->next)
        cursorAt++;
    const long at = cursorAt - (gTableRowCount - row);
    const DataResultRec *r = gDataResultRecHead;
    for (long i = 0; r != nullptr && i < at; i++)
        r = r->next;
    return at < 0 ? nullptr : r;
}

void Sondrix_CurrentDataDisplay(const DataResultRec *)
{
    if (gDataViewsShowFile)
        return; /* a result file is shown; live rows wait for the next entering */
    for (;;) {
        const DataResultRec *next = gTableCursor == nullptr ? gDataResultRecHead : gTableCursor->next;
        if (next == nullptr)
            return;
        gTableCursor = next;
        gTableRowLabel++;
        if (gTableRowCount == TABLE_MAX_LIVE_ROWS) {
            /* The oldest row goes as the new one comes, in one change that
             * moves the rows in view up instead of drawing them all anew. */
            RT_ShiftTableRows(gRealTimeTabPanel, RTDATA_TABLE);
        } else {
            InsertTableRows(gRealTimeTabPanel, RTDATA_TABLE, gTableNextRow, 1);
            gTableRowCount++;
            gTableNextRow++;
        }
        const int row = gTableNextRow - 1;
        char label[16];
        snprintf(label, sizeof label, "%d", gTableRowLabel);
        SetTableRowLabel(gRealTimeTabPanel, RTDATA_TABLE, row, label);
        FillRow(row, next);
        if (!gTableFollowSuspended)
            SetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_FIRST_VISIBLE_ROW,
                             gTableRowCount);
    }
}

/* firstVisible and lastVisible are the rows in view the table reports
 * with its commit and scroll events. The newest rows count as in view
 * while at most one row lies below the last visible one. */
void Sondrix_RealTimeDataTableHandler(int firstVisible, int lastVisible)
{
    int rows = 0;
    GetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_NUM_ROWS, &rows);
    if (rows > lastVisible + 1) {
        if (firstVisible != lastVisible)
            gTableFollowSuspended = true;
    } else {
        gTableFollowSuspended = false;
    }
}

bool Sondrix_CurrentDataTableIsFollowing(void)
{
    return !gTableFollowSuspended;
}

int RealTimeDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData;
    if (event == EVENT_COMMIT)
        Sondrix_RealTimeDataTableHandler(eventData1, eventData2);
    return 0;
}

/* The operator moved the current row with the keys: off the newest row
 * the table stops following, as when scrolled away; onto it, it follows
 * again. */
static void CurrentRowMovedByKeys(int currentRow)
{
    gTableFollowSuspended = currentRow != gTableRowCount;
}

int DataViewDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData;
    if (event == EVENT_VSCROLL)
        Sondrix_RealTimeDataTableHandler(eventData1, eventData2);
    if (event == EVENT_VAL_CHANGED) {
        if (eventData2 == 1 && !gDataViewsShowFile)
            CurrentRowMovedByKeys(eventData1);
        Sondrix_StretchFromTableSelection();
    }
    return 0;
}
