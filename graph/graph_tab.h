/*
 * graph_tab.h - the strip-chart view of the readings.
 */
#pragma once

#include "records/reading_records.h"

enum {
    GRAPH_POINTS_PER_SCREEN = 300,
    /* Points kept beyond the screen for zooming out and panning back: a
     * day at one reading a second, as many as the collection keeps. */
    GRAPH_POINTS_KEPT = 24 * 60 * 60,
};

void Sondrix_GraphTabInit(void);
void Sondrix_GraphTabDeviceIsConnected(void);

/* Empties the chart and resets the range; the time axis starts at the
 * next first reading. Called on entering a data page and before a result
 * file is shown. */
void Sondrix_GraphTabInitGraphTrace(void);
/* The first reading of a time base: the time axis starts at its stamp and
 * the y range at its value. */
void Sondrix_GraphSetBeginTimeFromDataline(const DataResultRec *record);
/* Plots every record of the list after this page's cursor. */
void Sondrix_PlotDataGraph(void);
/* The oldest record is about to be freed: the plot cursor lets go of it. */
void Sondrix_GraphOldestRecordGoes(void);
/* One comma-separated result-file line: plots its second field (a line
 * whose second field is not a number plots nothing), one step after the
 * point before it. */
void Sondrix_GraphWithDataFromFile(const char *line);
/* The time of a file's index-th point of a call, in seconds since 1900,
 * or NaN when it has none. */
typedef double (*GraphFilePointTime)(int index, void *data);
/* Plots a file's values, in file order and unclamped, each at its time
 * (one step of the chart after the point before when it has none), so
 * gaps in the file stay gaps in time; the y axis takes in the values.
 * Times are asked only of the points that stay on screen and of those
 * before them up to one with a time. The next repaint draws them. */
/* Where a file point without a time of its own goes now: *before is
 * the time of the point before it (the last one plotted, or one step
 * before where an empty chart puts its first), *step the chart's step. */
void Sondrix_GraphFilePointTiming(double *before, double *step);
void Sondrix_GraphPlotFilePoints(const double *values, int count, GraphFilePointTime timeOf,
                                 void *data);

/* Reset of chart settings and module state; the y-axis rescale after a
 * change of the range. */
void Sondrix_UpdateGraphTabInfo(void);
void Sondrix_GraphUpdateRangeInfo(void);
void Sondrix_GraphRescaleYAxis(void);
/* Gives the y axis the range rule again, at the range as it stands. */
void Sondrix_GraphFollowRange(void);
