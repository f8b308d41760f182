/*
 * graph_tab.h - the strip-chart view of the readings.
 */
#pragma once

#include "records/reading_records.h"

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
 * whose second field is not a number plots nothing); the y axis keeps
 * its scaling. */
void Sondrix_GraphWithDataFromFile(const char *line);
/* Plots a file's values, in file order, as Sondrix_GraphWithDataFromFile
 * does one: unclamped, against the chart's current scaling; the next
 * repaint draws them. */
void Sondrix_GraphPlotFileValues(const double *values, int count);

/* Reset of chart settings and module state; the y-axis rescale after a
 * change of the range. */
void Sondrix_UpdateGraphTabInfo(void);
void Sondrix_GraphUpdateRangeInfo(void);
void Sondrix_GraphRescaleYAxis(void);
