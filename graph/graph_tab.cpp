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
#include "graph/graph_explore.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "numbers/number_text.h"
#include "datetime/rtc_util.h"
#include "runtime/runtime.h"

enum { GRAPH_TRACE_COLOR = 0xFF0000 };

static const char kTimeAxisFormat[] = "%#H:%M:%S\n%b %d, %Y";

static const DataResultRec *gGraphPlotCursor = nullptr;
static double gGraphRangeMax = 0.0;
static double gGraphRangeMin = 100.0;
static bool gGraphRangeChanged = false;

/* A result file's points: where the newest went, in seconds since 1900
 * (NaN before the first), and whether its values have started the y
 * range. Written by the file plotting; reset with the trace. */
static double gGraphFileLastTime = NAN;
static bool gGraphFileRangeStarted = false;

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
    if (Sondrix_GraphYAxisFits())
        return; /* the chart scales the axis to the readings in view */
    ClearAxisItems(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS);
    const double top = gGraphRangeMax == gGraphRangeMin ? gGraphRangeMax + 10.0
                                                        : gGraphRangeMax + 5.0;
    const double bottom = gGraphRangeMin - 5.0;
    SetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, bottom, top);
    AddYLabel(top);
    AddYLabel((top + bottom) / 2.0);
    AddYLabel(bottom);
}

void Sondrix_GraphFollowRange(void)
{
    /* Before the first reading the range is the reset's, 0 to 0. */
    const bool none = gGraphRangeMin > gGraphRangeMax;
    const double max = gGraphRangeMax, min = gGraphRangeMin;
    if (none)
        gGraphRangeMax = gGraphRangeMin = 0.0;
    gGraphRangeChanged = true;
    Sondrix_GraphRescaleYAxis();
    if (none) {
        gGraphRangeMax = max;
        gGraphRangeMin = min;
    }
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
    gGraphFileLastTime = NAN;
    gGraphFileRangeStarted = false;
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
    SetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_POINTS_KEPT, GRAPH_POINTS_KEPT);
    Sondrix_GraphExploreInit();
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
    Sondrix_GraphShowViewMessage();
}

void Sondrix_GraphSetBeginTimeFromDataline(const DataResultRec *record)
{
    /* A log runs on behind a result file shown: its readings' time bases
     * are not the file's axes. */
    if (record == nullptr || gDataViewsShowFile)
        return;
    /* The same instant counted from 1900, without the 32-bit wrap of 2036. */
    const double since1900 = (double)record->timeStamp + (double)RTC_UTIL_SECONDS_1900_TO_2000;
    SetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, since1900);
    SetAxisName(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, record->units);
    const double value = PlottedValue(record->value);
    /* The range starts with the run. A time base that starts again within
     * it (after a pause, a stall or a clock step) only widens it: the
     * points plotted before stay on the chart and in view. */
    const bool runStarts = gGraphRangeMin > gGraphRangeMax;
    gGraphRangeMax = runStarts ? value : fmax(gGraphRangeMax, value);
    gGraphRangeMin = runStarts ? value : fmin(gGraphRangeMin, value);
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

static double NoOwnTime(int index, void *data)
{
    (void)index, (void)data;
    return NAN;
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
    /* The line's stamp is read by the file's reader: here it goes a step
     * after the point before. */
    Sondrix_GraphPlotFilePoints(&value, 1, NoOwnTime, nullptr);
    ProcessDrawEvents();
}

static double ChartStep(void)
{
    double step = 1.0;
    GetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_GAIN, &step);
    return step;
}

/* Where the file point before the next one went: the last one plotted;
 * before the first, one step before where an empty chart puts its first
 * point. NaN when the chart holds points that are not the file's: the
 * chart then places the next one itself. */
static double FileTimeBefore(double step)
{
    if (!isnan(gGraphFileLastTime))
        return gGraphFileLastTime;
    double point = 0.0;
    if (RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, &point, 1) > 0)
        return NAN;
    double offset = 0.0;
    GetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, &offset);
    return offset - step;
}

/* A point's own time, or one step after the point before it. */
static double FilePointTime(double own, double before, double step)
{
    return isfinite(own) ? own : before + step;
}

/* The y axis takes in the file's values as the live range takes in the
 * readings, so no point is drawn off the chart. */
static void FitFileRange(const double *values, int count)
{
    bool changed = false;
    for (int i = 0; i < count; i++) {
        const double value = values[i];
        if (!isfinite(value))
            continue;
        if (!gGraphFileRangeStarted) {
            gGraphFileRangeStarted = true;
            gGraphRangeMax = gGraphRangeMin = value;
            changed = true;
        } else if (value > gGraphRangeMax) {
            gGraphRangeMax = value;
            changed = true;
        } else if (value < gGraphRangeMin) {
            gGraphRangeMin = value;
            changed = true;
        }
    }
    if (changed) {
        gGraphRangeChanged = true;
        Sondrix_GraphUpdateRangeInfo();
    }
}

/* Plots points at the given times, one time base per run of points a
 * step apart; a NaN time goes where the chart puts it. chartNext is where
 * the chart would put the first point without a new time base. */
static void PlotAtTimes(const double *values, const double *times, int count, double step,
                        double chartNext)
{
    for (int i = 0; i < count;) {
        int end = i + 1;
        while (end < count && (isnan(times[i]) ? isnan(times[end])
                                               : times[end] == times[end - 1] + step))
            end++;
        if (!isnan(times[i]) && times[i] != chartNext)
            SetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, times[i]);
        PlotStripChart(gGraphTabPanel, GRAPH_STRIP_CHART, values + i, end - i);
        chartNext = times[end - 1] + step;
        i = end;
    }
}

/* Where point `last` goes, from the nearest point at or before it that
 * has a time of its own; before is where the point before the first went. */
static double TimeOfPoint(int last, GraphFilePointTime timeOf, void *data, double before,
                          double step)
{
    for (int i = last; i >= 0; i--) {
        const double own = timeOf(i, data);
        if (isfinite(own))
            return own + (last - i) * step;
    }
    return before + (last + 1) * step;
}

void Sondrix_GraphFilePointTiming(double *before, double *step)
{
    *step = ChartStep();
    *before = FileTimeBefore(*step);
}

void Sondrix_GraphPlotFilePoints(const double *values, int count, GraphFilePointTime timeOf,
                                 void *data)
{
    if (count < 1)
        return;
    FitFileRange(values, count);
    double before = 0.0, step = 1.0;
    Sondrix_GraphFilePointTiming(&before, &step);
    double chartNext = before + step;
    /* Only what the chart keeps stays: the points before it only carry
     * the time on, so their stamps are not read, and the rest goes into an
     * empty chart, laid out once rather than once per time base. */
    const int first = count > GRAPH_POINTS_KEPT ? count - GRAPH_POINTS_KEPT : 0;
    if (first > 0) {
        before = TimeOfPoint(first - 1, timeOf, data, before, step);
        ClearStripChart(gGraphTabPanel, GRAPH_STRIP_CHART);
        chartNext = NAN; /* a cleared chart starts at its offset */
    }
    static double placed[GRAPH_POINTS_KEPT]; /* too large for the stack */
    for (int i = first; i < count; i++)
        placed[i - first] = before = FilePointTime(timeOf(i, data), before, step);
    PlotAtTimes(values + first, placed, count - first, step, chartNext);
    gGraphFileLastTime = before;
}
