/*
 * result_file.h - File > Open: showing a saved result file (or one of
 * this program's data logs) in the data views, one table row and one
 * chart point per line after its header.
 */
#pragma once

#include "readings/result_text.h"

/* Files above this size are refused rather than read whole. */
#define RESULT_FILE_MAX_BYTES (256LL * 1024 * 1024)

/* The whole operation: empties the views, asks for the file and shows it. */
void Sondrix_MenuFileOpenHandler(void);
/* Inserts the row with that number (from 1) into RTDATA_TABLE and fills
 * it from one result-file line, in the layout Sondrix_ResultTextCell
 * gives. */
void Sondrix_CurDataDisplayDataFromFile(int lineNumber, const char *line);

/* The tab switching calls it after the operator changed the tab page:
 * on a page other than the data pages, the file view ends (its page is
 * dimmed again when it was, and its status lines are emptied). */
void Sondrix_ResultFileViewTabChanged(void);

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel);
