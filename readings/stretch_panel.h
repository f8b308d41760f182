/*
 * stretch_panel.h - a stretch of readings and its figures: chosen on the
 * graph (Shift and a drag) or in the table (a selection of rows), summed
 * up beside both views (n, first and last time, mean, SD, RSD %, min,
 * max, the least-squares slope per minute and its R squared), copied to
 * the clipboard, and saved with "Save rows as..." (the stretch, or every
 * row when none is chosen) in the data log's layout or as UTF-8 CSV with
 * ISO times.
 *
 * Live, the figures are of the kept reading records; for a result file,
 * of the points the graph keeps of it. Nothing here is sent, logged or
 * stored in the settings.
 */
#pragma once

#include <stddef.h>

/* No stretch: both panels say how to choose one. The data pages call it
 * when they are emptied. */
void Sondrix_StretchInit(void);
/* Chooses the readings the graph draws from first to last (seconds since
 * 1900 on its time axis), marks
 * them on the graph and shows their figures. */
void Sondrix_StretchChoose(double first, double last);
/* The table's selection changed: its first to last selected row become
 * the stretch (none selected, no stretch). */
void Sondrix_StretchFromTableSelection(void);
/* The figures as the panels show them (bounded); "" without a stretch. */
void Sondrix_StretchText(char *text, size_t size);

int GraphStripChartCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
int CopyStretchStatsButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int SaveRowsButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                           int eventData2);
