/*
 * result_file.h - File > Open: showing a saved result file (or one of
 * this program's data logs) in the data views, one table row and one
 * chart point per line after its header.
 */
#pragma once

#include "readings/result_text.h"

/* Files above this size are refused rather than read whole, and files of
 * more lines than this rather than shown: every pass of event processing
 * after rows came costs the table's row header a walk over all its rows,
 * which at this count is what the window can spend without stalling. */
#define RESULT_FILE_MAX_BYTES (256LL * 1024 * 1024)
enum { RESULT_MAX_LINES = 2000000 };

/* The whole operation: empties the views, asks for the file and shows it. */
void Sondrix_MenuFileOpenHandler(void);
/* The table no longer shows the file (it was emptied): lets go of the
 * file's text. Sondrix_CurrentDataTabInit calls it. */
void Sondrix_ResultFileForget(void);

/* The tab switching calls it after the operator changed the tab page:
 * on a page other than the data pages, the file view ends (its page is
 * dimmed again when it was, and its status lines are emptied). */
void Sondrix_ResultFileViewTabChanged(void);

/* Calls visit for each chart point of the shown file timed from first to
 * last (seconds since 1900), in file order: every line with a chart
 * value, at its own stamp or a step after the point before, as the graph
 * places it. The graph keeps only the newest day of a longer file; this
 * reads the file itself, every line of it. */
typedef void (*ResultFilePointVisit)(double since1900, double value, void *data);
void Sondrix_ResultFileVisitPoints(double first, double last, ResultFilePointVisit visit,
                                   void *data);
/* The same for the rows (from 1) firstRow to lastRow of the table: each
 * chart point of those lines, whatever its time. */
void Sondrix_ResultFileVisitRows(int firstRow, int lastRow, ResultFilePointVisit visit,
                                 void *data);

/* What rows saved from the shown file carry of it. A data log's own
 * header (its sensor's identity and calibration and its column line, as
 * the file holds them) into text: 1, or 0 with text empty for another
 * result file, none, or a header that does not fit in size bytes. */
int Sondrix_ResultFileLogHeader(char *text, size_t size);
/* A data log's unit (its first row's) into unit; "" for another file. */
void Sondrix_ResultFileUnit(char *unit, size_t size);

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel);
