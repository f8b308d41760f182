/*
 * csv_writer.h - the buffered CSV writer of the data log.
 *
 * The log file: single-byte text, fields separated by one comma, every
 * row (the last one too) ending in one carriage return, no byte-order
 * mark. Rows are built field by field, kept in memory and appended to the
 * file (open, write, close) when the pending text would pass 4999
 * characters or when the caller asks.
 *
 * Nothing is lost or doubled on the way. A row that cannot be written
 * stays pending and is tried again at the next write; a write that the
 * disk cuts short keeps only what did not land. A log file begun here
 * gets its header at once, and when its path no longer names that file
 * (deleted, or another file put there) the log goes on in a new file of
 * a free name with the header again, and never in the other file. The
 * writer holds the log's file and its name; the data log asks it.
 */
#pragma once

enum {
    CSV_ROW_LIMIT = 499,      /* characters of one row, fields and commas */
    CSV_PENDING_LIMIT = 4999, /* pending characters before a write */
    CSV_NEW_FILE_LIMIT = 99,  /* "-2" to "-99" before the extension */
};

/* What the write report hears of. */
enum {
    CSV_WRITE_FAILED = 1,    /* text: why, as the system says it */
    CSV_WRITE_RECOVERED = 2, /* the first write that succeeded after failures */
    CSV_LOG_MOVED = 3,       /* text: the file the log left; CSV_LogFilePath() is the new one */
};
typedef void (*CSV_WriteReport)(int event, const char *text);
void CSV_SetWriteReport(CSV_WriteReport report);

/* All return 1 on success, -1 on refusal or failure. */
int CSV_LogDataInit(void);
/* Adds a field (endOfRow not 1) or ends the row (endOfRow 1, text
 * optional). A field that would make the row pass 499 characters is
 * refused and the row stays as it was. An ended row whose write failed
 * gives -1; it stays pending. */
int CSV_AddDataToRowInfo(const char *path, const char *text, int endOfRow);
/* Takes one complete row into the pending text, writing to the file when
 * the pending text would pass 4999 characters. -1 when that write failed
 * (the row is kept pending all the same). */
int CSV_LogDataToLogFile(const char *path, const char *rowText);
/* Writes the pending text; -1 with the text kept when that failed. */
int CSV_LogAllDataToLogFile(const char *path);
/* Rows completed and not yet wholly in the file. */
int CSV_PendingRowCount(void);
/* True while some text waits for the file. */
bool CSV_HasPendingText(void);

/* Creates the log file new, or empties the existing one; the rows pending
 * now are its header, written at once and again at the top of any file
 * the log moves to. -1 (errno set) when the file cannot be made (a name
 * taken by a link to nothing included) or the header does not fit; a file
 * made here is then removed. */
int CSV_BeginLogFile(const char *path);
/* The file the log writes to now: the one begun, or the one it moved to
 * ("" before a log begins). */
const char *CSV_LogFilePath(void);
/* The file the operator chose for the log. */
const char *CSV_LogChosenPath(void);
/* 1 when path names the file the log writes to now, else 0. */
int CSV_IsLogFile(const char *path);

/* Where CSV_SaveKeptRows puts the pending rows. */
enum {
    CSV_SAVE_NEW = 0,     /* a new file, made by the save (never over a name in use) */
    CSV_SAVE_APPEND = 1,  /* the end of an existing file; of the log's own file without
                           * a second header */
    CSV_SAVE_REPLACE = 2, /* an existing file, replaced once the new file is whole beside it */
};
/* Saves every pending row, whole, with the header in front (but for the
 * log's own file); the rows then leave the pending text. -1 (errno set)
 * when that failed: the rows stay, a file the save made is removed, and
 * an existing file keeps what it held. */
int CSV_SaveKeptRows(const char *path, int how);
/* Forgets the pending rows: the operator chose to. */
void CSV_DiscardPendingRows(void);
