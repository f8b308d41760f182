/*
 * csv_writer.h - the buffered CSV writer of the data log.
 *
 * The log file: single-byte text, fields separated by one comma, every
 * row (the last one too) ending in one carriage return, no byte-order
 * mark. Rows are built field by field, kept in memory and appended to the
 * file (open, write, close) when the pending text would pass 4999
 * characters or when the caller asks. A row that cannot be written is
 * never dropped: it stays pending and is tried again at the next write.
 */
#pragma once

enum {
    CSV_ROW_LIMIT = 499,      /* characters of one row, fields and commas */
    CSV_PENDING_LIMIT = 4999, /* pending characters before a write */
};

/* Told of every write that failed (reason: why, as the system says it)
 * and of the first write that succeeds after failures (reason nullptr). */
typedef void (*CSV_WriteReport)(const char *reason);
void CSV_SetWriteReport(CSV_WriteReport report);

/* All return 1 on success, -1 on refusal or failure. */
int CSV_LogDataInit(void);
/* Adds a field (endOfRow not 1) or ends the row (endOfRow 1, text
 * optional). A field that would make the row pass 499 characters is
 * refused and the row stays as it was. */
int CSV_AddDataToRowInfo(const char *path, const char *text, int endOfRow);
/* Takes one complete row into the pending text, writing to the file when
 * the pending text would pass 4999 characters. -1 when that write failed
 * (the row is kept pending all the same). */
int CSV_LogDataToLogFile(const char *path, const char *rowText);
/* Writes the pending text; -1 with the text kept when that failed. */
int CSV_LogAllDataToLogFile(const char *path);
/* Rows completed since the pending text was last written. */
int CSV_PendingRowCount(void);
/* True while some text waits for the file. */
bool CSV_HasPendingText(void);
