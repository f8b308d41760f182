/*
 * current_table.cpp - the table of live readings: emptied when a new
 * collection starts. Filling it comes with the data pages.
 */
#include "readings/current_table.h"

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "runtime/runtime.h"

/* The live view's column labels (a result file shows its columns by
 * number). */
static void ShowLiveColumnLabels(void)
{
    static const char *const kLabels[] = {"Date", "Time", "Value", "Units"};
    for (int column = 1; column <= 4; column++)
        SetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_LABEL_TEXT,
                                kLabels[column - 1]);
}

void Sondrix_CurrentDataTabInit(void)
{
    ShowLiveColumnLabels();
    int rows = 0;
    if (GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows) >= 0 && rows > 0)
        DeleteTableRows(gRealTimeTabPanel, RTDATA_TABLE, 1, -1);
    SetCtrlVal(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE, "");
}

void Sondrix_CurrentDataDisplay(const DataResultRec *)
{
    if (gDataViewsShowFile)
        return; /* a result file is shown */
}

int RealTimeDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)event, (void)callbackData, (void)eventData1,
        (void)eventData2;
    return 0;
}

int DataViewDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)event, (void)callbackData, (void)eventData1,
        (void)eventData2;
    return 0;
}
