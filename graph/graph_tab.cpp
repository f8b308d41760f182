/*
 * graph_tab.cpp - the graph page: a 300-point strip chart of the readings
 * against clock time.
 *
 * Live, every record of the reading list is plotted once, in arrival
 * order, through a cursor of this page's own; the y axis follows the range
 * of the values plotted since the run started (values not above 0 are
 * drawn as 0). A result file's lines are plotted against whatever y
 * scaling the chart has. The x axis is absolute time from the first
 * reading's stamp, held as seconds since 1900 in a double, so stamps after
 * 2036 land on the right date.
 */
#include "graph/graph_tab.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "numbers/number_text.h"
#include "datetime/rtc_util.h"
#include "runtime/runtime.h"

enum { GRAPH_POINTS_PER_SCREEN = 300, GRAPH_TRACE_COLOR = 0xFF0000 };

static const char kTimeAxisFormat[] = "%#H:%M:%S\n%b %d, %Y";

static const DataResultRec *gGraphPlotCursor = nullptr;
static double gGraphRangeMax = 0.0;
static double gGraphRangeMin = 100.0;
static bool gGraphRangeChanged = false;

static void SetOffsetToNow(void)
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    SetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, now);
}

static double PlottedValue(float value)
{
    return value > 0.0f ? (double)value : 0.0;
}

static void AddYLabel(double value)
{
    char label[32];
    snprintf(label, sizeof label, "%1.1f", value);
    InsertAxisItem(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, -1, label, value);
}

void Sondrix_GraphRescaleYAxis(void)
{
    if (!gGraphRangeChanged)
        return;
    gGraphRangeChanged = false;
    ClearAxisItems(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS);
    const double top = gGraphRangeMax == gGraphRangeMin ? gGraphRangeMax + 10.0
                                                        : gGraphRangeMax + 5.0;
    const double bottom = gGraphRangeMin - 5.0;
    SetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, bottom, top);
    AddYLabel(top);
    AddYLabel((top + bottom) / 2.0);
    AddYLabel(bottom);
}

void Sondrix_GraphUpdateRangeInfo(void)
{
    Sondrix_GraphRescaleYAxis();
}

void Sondrix_UpdateGraphTabInfo(void)
{
    SetAxisTimeFormat(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_BOTTOM_XAXIS, kTimeAxisFormat);
    SetOffsetToNow();
    SetCtrlAttribute(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_POINTS_PER_SCREEN,
                     GRAPH_POINTS_PER_SCREEN);
    gGraphPlotCursor = nullptr;
    gGraphRangeMax = 0.0;
    gGraphRangeMin = 0.0;
    Sondrix_GraphUpdateRangeInfo();
    Sondrix_GraphRescaleYAxis();
    gGraphRangeMin = 100.0;
}

void Sondrix_GraphTabInit(void)
{
    SetCtrlAttribute(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_POINTS_PER_SCREEN,
                     GRAPH_POINTS_PER_SCREEN);
    SetOffsetToNow();
    Sondrix_UpdateGraphTabInfo();
    SetTraceAttributeEx(gGraphTabPanel, GRAPH_STRIP_CHART, 1, ATTR_TRACE_COLOR, GRAPH_TRACE_COLOR);
    SetCtrlVal(gGraphTabPanel, GRAPH_DATALOG_MESSAGE, "");
}

void Sondrix_GraphTabDeviceIsConnected(void)
{
    SetInputMode(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX, 1);
}

void Sondrix_GraphTabInitGraphTrace(void)
{
    ClearStripChart(gGraphTabPanel, GRAPH_STRIP_CHART);
    SetOffsetToNow();
    Sondrix_UpdateGraphTabInfo();
}

void Sondrix_GraphSetBeginTimeFromDataline(const DataResultRec *record)
{
    if (record == nullptr)
        return;
    /* The same instant counted from 1900, without the 32-bit wrap of 2036. */
    const double since1900 = (double)record->timeStamp + (double)RTC_UTIL_SECONDS_1900_TO_2000;
    SetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, since1900);
    SetAxisName(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, record->units);
    const double value = PlottedValue(record->value);
    gGraphRangeMax = value;
    gGraphRangeMin = value;
    gGraphRangeChanged = true;
    Sondrix_GraphRescaleYAxis();
}

void Sondrix_GraphOldestRecordGoes(void)
{
    if (gGraphPlotCursor == gDataResultRecHead)
        gGraphPlotCursor = nullptr;
}

void Sondrix_PlotDataGraph(void)
{
    if (gDataViewsShowFile)
        return; /* a result file is shown; live points wait for the next entering */
    for (;;) {
        const DataResultRec *next =
            gGraphPlotCursor == nullptr ? gDataResultRecHead : gGraphPlotCursor->next;
        if (next == nullptr)
            return;
        gGraphPlotCursor = next;
        const double value = PlottedValue(next->value);
        PlotStripChart(gGraphTabPanel, GRAPH_STRIP_CHART, &value, 1);
        bool changed = false;
        if (value > gGraphRangeMax) {
            gGraphRangeMax = value;
            changed = true;
        }
        if (value < gGraphRangeMin) {
            gGraphRangeMin = value;
            changed = true;
        }
        if (changed) {
            gGraphRangeChanged = true;
            Sondrix_GraphUpdateRangeInfo();
        }
        ProcessDrawEvents();
    }
}

/* The field that starts at text: up to the next comma or the end. */
static size_t FieldLength(const char *text)
{
    const char *comma = strchr(text, ',');
    return comma != nullptr ? (size_t)(comma - text) : strlen(text);
}

void Sondrix_GraphWithDataFromFile(const char *line)
{
    if (line == nullptr)
        return;
    const char *comma = strchr(line, ',');
    if (comma == nullptr)
        return; /* no second field */
    /* The second field is the reading; the two after it are read by the
     * file's layout but not drawn. A field that is not a number draws
     * nothing. */
    const char *field = comma + 1;
    float reading = 0.0f;
    if (!Sondrix_ReadLeadingNumber(field, FieldLength(field), &reading))
        return;
    const double value = reading;
    Sondrix_GraphPlotFileValues(&value, 1);
    ProcessDrawEvents();
}

void Sondrix_GraphPlotFileValues(const double *values, int count)
{
    if (count >= 1)
        PlotStripChart(gGraphTabPanel, GRAPH_STRIP_CHART, values, count);
}
