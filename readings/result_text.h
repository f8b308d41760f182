/*
 * result_text.h - reading a result file's text: what kind of file it is,
 * where its lines are, and what each line shows in the table's columns
 * and on the chart. Pure functions over bytes in memory, no window and no
 * file calls, so the reader can be driven with any bytes at all.
 *
 * A line ends at a carriage return or a line feed, and one more CR or LF
 * right after it belongs to the same line end, so CR LF, LF CR, CR CR and
 * LF LF each end one line.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>

enum {
    RESULT_LINE_LIMIT = 499,   /* characters of a line that are read */
    RESULT_TABLE_COLUMNS = 12, /* columns of a row */
    RESULT_FULL_LAYOUT_FIELDS = 11,
    RESULT_CELL_SIZE = RESULT_LINE_LIMIT + 1,
    RESULT_DATA_LOG_UNIT_COLUMN = 4, /* a data log's columns: date, time, value, unit */
};

typedef enum {
    RESULT_TEXT_NONE = 0,   /* no "Date & Time" line and no data log */
    RESULT_TEXT_RESULT = 1, /* a result file: its lines after the "Date & Time" line */
    RESULT_TEXT_DATA_LOG = 2, /* a data log this program wrote: date, time, value, unit */
} ResultTextKind;

/* The kind of text[0..length) and, through *dataStart, the offset of its
 * first data line (length when it has none). */
ResultTextKind Sondrix_ResultTextFindData(const char *text, size_t length, size_t *dataStart);

/* The line starting at pos (< length): its length without the line end
 * through *lineLength; returns the offset of the next line (length at the
 * end of the text). */
size_t Sondrix_ResultTextLine(const char *text, size_t length, size_t pos, size_t *lineLength);

/* The text of column 1..RESULT_TABLE_COLUMNS of the row for one line (at
 * most RESULT_LINE_LIMIT characters of it are read), empty for a column
 * the layout leaves empty. A result file's layout goes by the line's
 * field count: with 11 or more fields, fields 1-9 in columns 1-9 and
 * fields 10-11 in columns 11-12; with fewer, fields 1-4, then field 2, 3
 * and 4 times field 5 over 100 ("%1.2f", single precision; empty when a
 * factor is missing or not a number), then fields 5-8 from column 8 on.
 * Column 10 is empty in both. A data log's rows fill columns 1-4. */
void Sondrix_ResultTextCell(ResultTextKind kind, const char *line, size_t lineLength, int column,
                            char *out, int size);

/* The value the chart draws for one line: a result file's second field, a
 * data log's third; false when that field is missing or not a number. */
bool Sondrix_ResultTextChartValue(ResultTextKind kind, const char *line, size_t lineLength,
                                  float *value);

/* When the line's reading was taken, in seconds since 1 January 1900
 * (local time): a result file's first field, a data log's first two (its
 * date, then its time), read as the table shows them, "MM/DD/YYYY
 * HH:MM:SS" (anything after the seconds, such as their fraction, is
 * left out). False when the stamp is missing or is no date and time. */
bool Sondrix_ResultTextChartTime(ResultTextKind kind, const char *line, size_t lineLength,
                                 double *since1900);
