/*
 * csv_writer.cpp - the data log's rows, kept in memory and appended to the
 * file with one open, write and close, so the file is not held open and
 * other programs can read it between writes.
 *
 * Nothing is dropped on the way: a write that fails keeps every pending
 * row (the pending text then grows past its usual 4999 characters), tells
 * the write report why, and the next write tries again.
 */
#include "readings/csv_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "runtime/runtime.h"

/* The row being built. A row holds at most 499 characters of fields; the
 * text given with the end of a row (the header's) and the carriage return
 * come on top, so the buffer leaves room for them. */
static char gCsvRowText[CSV_ROW_LIMIT + 128] = "";
/* Completed rows not yet in the file, and how many they are. */
static std::string gCsvPendingText;
static int gCsvRowCount = 0;
/* The last write failed; the report hears of the next success. */
static bool gCsvWriteFailing = false;
/* Set by the data log. */
static CSV_WriteReport gCsvWriteReport = nullptr;

void CSV_SetWriteReport(CSV_WriteReport report)
{
    gCsvWriteReport = report;
}

static void Report(const char *reason)
{
    if (gCsvWriteReport != nullptr)
        gCsvWriteReport(reason);
}

int CSV_PendingRowCount(void)
{
    return gCsvRowCount;
}

bool CSV_HasPendingText(void)
{
    return !gCsvPendingText.empty();
}

int CSV_LogDataInit(void)
{
    gCsvRowText[0] = '\0';
    gCsvPendingText.clear();
    gCsvPendingText.reserve(CSV_PENDING_LIMIT + CSV_ROW_LIMIT + 2);
    gCsvRowCount = 0;
    gCsvWriteFailing = false;
    return 1;
}

static void AppendToRow(const char *text)
{
    size_t used = strlen(gCsvRowText);
    snprintf(gCsvRowText + used, sizeof gCsvRowText - used, "%s", text);
}

static int WriteFailed(const char *reason)
{
    gCsvWriteFailing = true;
    Report(reason);
    return -1;
}

/* The first `written` bytes of the pending text reached the file: they
 * leave the pending text, and the rows they completed leave the count.
 * The rest (perhaps the tail of a row) is what the next write sends, so
 * nothing lands twice and no row is torn. */
static void DropWrittenText(size_t written)
{
    const char *text = gCsvPendingText.data();
    gCsvRowCount -= (int)std::count(text, text + written, '\r');
    gCsvPendingText.erase(0, written);
}

/* Appends the pending text to the file. On failure whatever did not reach
 * the file stays pending. */
static int WritePendingText(const char *path)
{
    errno = 0;
    int file = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    if (file < 0) {
        int error = errno;
        return WriteFailed(error ? strerror(error) : "it cannot be opened");
    }
    int length = (int)gCsvPendingText.size();
    errno = 0;
    int written = CVI_WriteFile(file, gCsvPendingText.data(), length);
    int error = errno;
    CVI_CloseFile(file);
    if (written != length) {
        if (written > 0)
            DropWrittenText((size_t)written);
        return WriteFailed(error ? strerror(error) : "the write was cut short");
    }
    gCsvPendingText.clear();
    gCsvRowCount = 0;
    if (gCsvWriteFailing) {
        gCsvWriteFailing = false;
        Report(nullptr);
    }
    return 1;
}

int CSV_LogDataToLogFile(const char *path, const char *rowText)
{
    if (path == nullptr || rowText == nullptr || rowText[0] == '\0')
        return -1;
    size_t rowLength = strlen(rowText);
    bool fits = rowLength + gCsvPendingText.size() <= CSV_PENDING_LIMIT;
    gCsvPendingText.append(rowText, rowLength);
    if (fits)
        return 1;
    /* The row is already pending, so a failed write loses nothing; the
     * row count covers it once the caller has ended the row. */
    return WritePendingText(path);
}

int CSV_AddDataToRowInfo(const char *path, const char *text, int endOfRow)
{
    if (path == nullptr || (text == nullptr && endOfRow != 1))
        return -1;
    if (endOfRow != 1) {
        if (strlen(gCsvRowText) + strlen(text) > CSV_ROW_LIMIT)
            return -1;
        AppendToRow(text);
        AppendToRow(",");
        return 1;
    }
    if (text != nullptr)
        AppendToRow(text);
    size_t length = strlen(gCsvRowText);
    if (length > 0 && gCsvRowText[length - 1] == ',')
        gCsvRowText[length - 1] = '\0';
    length = strlen(gCsvRowText);
    if (length + 1 >= sizeof gCsvRowText)
        length = sizeof gCsvRowText - 2; /* the carriage return always fits */
    gCsvRowText[length] = '\r';
    gCsvRowText[length + 1] = '\0';
    gCsvRowCount += 1;
    CSV_LogDataToLogFile(path, gCsvRowText);
    gCsvRowText[0] = '\0';
    return 1;
}

int CSV_LogAllDataToLogFile(const char *path)
{
    if (path == nullptr)
        return -1;
    if (gCsvRowCount == 0 || gCsvPendingText.empty())
        return 1;
    return WritePendingText(path);
}
