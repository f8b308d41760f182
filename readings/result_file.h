/*
 * result_file.h - File > Open: showing a saved result file in the data
 * views, one table row and one chart point per line after its
 * "Date & Time" header line.
 */
#pragma once

enum {
    RESULT_LINE_LIMIT = 499,   /* characters of a line that are read */
    RESULT_TABLE_COLUMNS = 12, /* columns of a row */
    RESULT_FULL_LAYOUT_FIELDS = 11,
};

/* Files above this size are refused rather than read whole. */
#define RESULT_FILE_MAX_BYTES (256LL * 1024 * 1024)

/* The whole operation: empties the views, asks for the file and shows it. */
void Sondrix_MenuFileOpenHandler(void);
/* Inserts the row with that number (from 1) into RTDATA_TABLE and fills
 * it from one data line: with 11 or more fields, fields 1-9 in columns
 * 1-9 and fields 10-11 in columns 11-12; with fewer, fields 1-4, then
 * field 2, 3 and 4 times field 5 over 100, then fields 5-8 from column 8
 * on, column 10 empty in both. A product whose fields are missing or not
 * numbers leaves its cell empty. */
void Sondrix_CurDataDisplayDataFromFile(int lineNumber, const char *line);

/* The tab switching calls it after the operator changed the tab page:
 * on a page other than the data pages, the file view ends (its page is
 * dimmed again when it was, and its status lines are emptied). */
void Sondrix_ResultFileViewTabChanged(void);

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel);
