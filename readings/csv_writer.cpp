/*
 * csv_writer.cpp - the data log's rows, kept in memory and appended to the
 * file with one open, write and close, so the file is not held open and
 * other programs can read it between writes.
 *
 * Before each write the writer makes sure the log's path still names the
 * file it created (by the file's identity, not its name, and by the size
 * its own writes gave it, since a file made in a deleted one's place may
 * get its number), and again after it: bytes written into a file that was
 * deleted meanwhile reached no one and are written again, into a new file
 * that starts with the header. A write the disk cuts short drops only the
 * bytes that landed; the part of a row already in the file is remembered,
 * so a row that must go to a new file or elsewhere goes whole.
 *
 * Every file the writer makes for itself (a new log, the file a log goes
 * on in, a save of kept rows, the file that replaces another) is made new,
 * never over a name in use or through a link, and removed again when it
 * cannot be finished. An existing file loses its content only to a whole
 * new file that takes its place in one step.
 */
#include "readings/csv_writer.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "appstate/whole_file.h"
#include "runtime/runtime.h"

enum { CSV_MOVES_PER_WRITE = 3 };

/* The row being built. A row holds at most 499 characters of fields; the
 * text given with the end of a row (the header's) and the carriage return
 * come on top, so the buffer leaves room for them. */
static char gCsvRowText[CSV_ROW_LIMIT + 128] = "";
/* Completed rows not yet wholly in the file, and how many they are. */
static std::string gCsvPendingText;
static int gCsvRowCount = 0;
/* The start of the first pending row that a cut-short write already put
 * into the current file. */
static std::string gCsvLandedHead;
/* The last write failed; the report hears of the next success. */
static bool gCsvWriteFailing = false;
/* Set by the data log. */
static CSV_WriteReport gCsvWriteReport = nullptr;

/* The log's file as the writer holds it: the one place its name lives.
 * Set by CSV_BeginLogFile and by a move to a new file, emptied by
 * CSV_LogDataInit. */
struct CsvLogFile {
    std::string header;            /* the rows every file of the log starts with */
    char chosenPath[RT_PATH_SIZE]; /* the operator's choice; new files' names come from it */
    char path[RT_PATH_SIZE];       /* the file written now */
    RT_FileIdentity identity;      /* of that file; its size is what the log has written */
    bool begun;                    /* path names a file the writer made (or emptied) */
};
static CsvLogFile gCsvLog;

void CSV_SetWriteReport(CSV_WriteReport report)
{
    gCsvWriteReport = report;
}

static void Report(int event, const char *text)
{
    if (gCsvWriteReport != nullptr)
        gCsvWriteReport(event, text);
}

int CSV_PendingRowCount(void)
{
    return gCsvRowCount;
}

bool CSV_HasPendingText(void)
{
    return !gCsvPendingText.empty();
}

const char *CSV_LogFilePath(void)
{
    return gCsvLog.path;
}

const char *CSV_LogChosenPath(void)
{
    return gCsvLog.chosenPath;
}

static void ForgetPendingRows(void)
{
    gCsvPendingText.clear();
    gCsvLandedHead.clear();
    gCsvRowCount = 0;
}

int CSV_LogDataInit(void)
{
    gCsvRowText[0] = '\0';
    ForgetPendingRows();
    gCsvPendingText.reserve(CSV_PENDING_LIMIT + CSV_ROW_LIMIT + 2);
    gCsvWriteFailing = false;
    gCsvLog.header.clear();
    gCsvLog.chosenPath[0] = '\0';
    gCsvLog.path[0] = '\0';
    gCsvLog.begun = false;
    return 1;
}

void CSV_DiscardPendingRows(void)
{
    ForgetPendingRows();
    gCsvWriteFailing = false;
}

static void AppendToRow(const char *text)
{
    size_t used = strlen(gCsvRowText);
    snprintf(gCsvRowText + used, sizeof gCsvRowText - used, "%s", text);
}

static int WriteFailed(const char *reason)
{
    gCsvWriteFailing = true;
    Report(CSV_WRITE_FAILED, reason);
    return -1;
}

static const char *ErrorText(int error, const char *otherwise)
{
    return error ? strerror(error) : otherwise;
}

/* ------------------------------------------------------------------ */
/* The log file and its identity                                       */
/* ------------------------------------------------------------------ */

static bool SameFile(const RT_FileIdentity &a, const RT_FileIdentity &b)
{
    return a.volume == b.volume && a.file == b.file;
}

/* The log's own file, grown by the log's writes alone. */
static bool IsLogFile(const RT_FileIdentity &identity)
{
    return SameFile(identity, gCsvLog.identity) && identity.size == gCsvLog.identity.size;
}

enum FileState { FILE_IS_OURS, FILE_IS_GONE, FILE_UNKNOWN };

/* Whether the log's path still names the file created there. */
static FileState LogFileState(void)
{
    RT_FileIdentity now;
    errno = 0;
    int found = RT_GetFileIdentity(gCsvLog.path, &now);
    if (found < 0)
        return FILE_UNKNOWN;
    return found == 1 && IsLogFile(now) ? FILE_IS_OURS : FILE_IS_GONE;
}

/* The log writes to path from now on, a file that holds `length` bytes. */
static void TakeLogFile(const char *path, const RT_FileIdentity &identity, int length)
{
    snprintf(gCsvLog.path, sizeof gCsvLog.path, "%s", path);
    gCsvLog.identity = identity;
    gCsvLog.identity.size = length;
    gCsvLog.begun = true;
}

/* Writes the header into the file just made at path and closes it; the
 * log then writes there. The file goes again when the header does not
 * land, so no empty file is left; -1 (errno set) then. */
static int BeginWithHeader(int file, const char *path)
{
    RT_FileIdentity identity;
    if (RT_GetHandleIdentity(file, &identity) != 1)
        return WholeFile_Abandon(file, path);
    if (!WholeFile_Fill(file, path, gCsvLog.header.data(), gCsvLog.header.size()))
        return -1;
    TakeLogFile(path, identity, (int)gCsvLog.header.size());
    return 1;
}

/* Makes the file the log goes on in: the chosen name with "-n" before its
 * extension, for the first n from 2 on that is free in every sense (made
 * new, never over a file or through a link, a dangling one included).
 * The handle, or -1 with errno. */
static int CreateContinuation(char *path, int size)
{
    const char *name = gCsvLog.chosenPath;
    for (const char *c = gCsvLog.chosenPath; *c; c++)
        if (*c == RT_PathSeparator() || *c == '/')
            name = c + 1;
    const char *dot = strrchr(name, '.');
    if (dot == nullptr || dot == name)
        dot = name + strlen(name);
    int stem = (int)(dot - gCsvLog.chosenPath);
    for (int n = 2; n <= CSV_NEW_FILE_LIMIT; n++) {
        if (snprintf(path, (size_t)size, "%.*s-%d%s", stem, gCsvLog.chosenPath, n, dot) >= size)
            break;
        errno = 0;
        int file = RT_CreateNewFile(path);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    errno = 0;
    return -1;
}

/* The log's file is gone or is another file now: the log goes on in a
 * new file with the header, and what is pending there starts with the
 * whole of its first row. */
static int MoveToNewFile(void)
{
    char path[RT_PATH_SIZE];
    char left[RT_PATH_SIZE];
    snprintf(left, sizeof left, "%s", gCsvLog.path);
    int file = CreateContinuation(path, sizeof path);
    if (file < 0)
        return WriteFailed(ErrorText(errno, "its file is gone and no free name is left beside it"));
    if (BeginWithHeader(file, path) != 1)
        return WriteFailed(ErrorText(errno, "a new file cannot be created"));
    gCsvPendingText.insert(0, gCsvLandedHead);
    gCsvLandedHead.clear();
    gCsvWriteFailing = false; /* the move's report says more than a recovery would */
    Report(CSV_LOG_MOVED, left);
    return 1;
}

int CSV_BeginLogFile(const char *path)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    gCsvLog.header = gCsvPendingText;
    ForgetPendingRows();
    snprintf(gCsvLog.chosenPath, sizeof gCsvLog.chosenPath, "%s", path);
    gCsvLog.begun = false;
    /* The operator's choice is taken as the dialog showed it: a new name
     * is made new, so a link to nothing there gets no file where it points;
     * an existing file (a link to one followed) has its content replaced,
     * as confirmed, but only once the header is on disk beside it. */
    errno = 0;
    int exists = FileExists(path, nullptr);
    if (exists < 0)
        return -1;
    if (exists == 1) {
        RT_FileIdentity identity;
        if (WholeFile_Replace(path, gCsvLog.header.data(), gCsvLog.header.size(), &identity) != 0)
            return -1;
        TakeLogFile(path, identity, (int)gCsvLog.header.size());
        return 1;
    }
    int file = RT_CreateNewFile(path);
    if (file < 0)
        return -1;
    return BeginWithHeader(file, path);
}

/* ------------------------------------------------------------------ */
/* Writing                                                             */
/* ------------------------------------------------------------------ */

/* The first `written` bytes of the pending text reached the file: they
 * leave the pending text, and the rows they completed leave the count.
 * The rest (perhaps the tail of a row) is what the next write sends, so
 * nothing lands twice and no row is torn. Used only where the file could
 * not be cut back to its last whole row. */
static void DropWrittenText(size_t written)
{
    const char *text = gCsvPendingText.data();
    gCsvRowCount -= (int)std::count(text, text + written, '\r');
    size_t lastRowEnd = gCsvPendingText.rfind('\r', written - 1);
    if (lastRowEnd == std::string::npos)
        gCsvLandedHead.append(text, written);
    else
        gCsvLandedHead.assign(text + lastRowEnd + 1, written - lastRowEnd - 1);
    gCsvPendingText.erase(0, written);
}

/* A write stopped part-way: the file is cut back to its last whole row,
 * so it never ends in a torn one and the cut row goes again whole. The
 * bytes that stay in the file; all of them when it cannot be cut. */
static int CutBackToWholeRows(int file, int written)
{
    size_t lastRowEnd = gCsvPendingText.rfind('\r', (size_t)written - 1);
    int whole = lastRowEnd == std::string::npos ? 0 : (int)lastRowEnd + 1;
    if (whole == written)
        return written;
    if (RT_SetFileLength(file, gCsvLog.identity.size + whole) != 0)
        return written;
    return whole;
}

/* Opens the log for appending. Its own file is never created by the open
 * (a link planted there after the check would have a file made where it
 * points), and a file other than the log's own is refused: the path was
 * emptied and reused between the check and the open. */
static int OpenForAppend(const char *path, bool checked, bool *elsewhere)
{
    *elsewhere = false;
    errno = 0;
    if (!checked)
        return CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    int file = RT_OpenToAppend(path);
    if (file < 0) {
        *elsewhere = errno == ENOENT;
        return -1;
    }
    RT_FileIdentity identity;
    if (RT_GetHandleIdentity(file, &identity) == 1 && IsLogFile(identity))
        return file;
    CVI_CloseFile(file);
    *elsewhere = true;
    return -1;
}

/* Appends the pending text to the log. On failure whatever did not reach
 * the file stays pending. */
static int WritePendingText(const char *path)
{
    for (int move = 0; move <= CSV_MOVES_PER_WRITE; move++) {
        bool checked = gCsvLog.begun && strcmp(path, gCsvLog.path) == 0;
        if (checked) {
            FileState state = LogFileState();
            if (state == FILE_UNKNOWN)
                return WriteFailed(ErrorText(errno, "it cannot be found"));
            if (state == FILE_IS_GONE) {
                if (MoveToNewFile() != 1)
                    return -1;
                path = gCsvLog.path;
                continue;
            }
        }
        bool elsewhere = false;
        int file = OpenForAppend(path, checked, &elsewhere);
        if (elsewhere)
            continue; /* the next turn sees the file gone */
        if (file < 0)
            return WriteFailed(ErrorText(errno, "it cannot be opened"));
        int length = (int)gCsvPendingText.size();
        errno = 0;
        int written = CVI_WriteFile(file, gCsvPendingText.data(), length);
        int error = errno;
        if (checked && written > 0 && written < length)
            written = CutBackToWholeRows(file, written);
        CVI_CloseFile(file);
        if (checked) {
            gCsvLog.identity.size += written > 0 ? written : 0;
            if (LogFileState() == FILE_IS_GONE)
                continue; /* written into a file no one can reach: again, elsewhere */
        }
        if (written != length) {
            if (written > 0)
                DropWrittenText((size_t)written);
            return WriteFailed(ErrorText(error, "the write was cut short"));
        }
        ForgetPendingRows();
        if (gCsvWriteFailing) {
            gCsvWriteFailing = false;
            Report(CSV_WRITE_RECOVERED, nullptr);
        }
        return 1;
    }
    return WriteFailed("its file keeps being replaced");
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
    int logged = CSV_LogDataToLogFile(path, gCsvRowText);
    gCsvRowText[0] = '\0';
    return logged == 1 ? 1 : -1;
}

int CSV_LogAllDataToLogFile(const char *path)
{
    if (path == nullptr)
        return -1;
    if (gCsvRowCount == 0 || gCsvPendingText.empty())
        return 1;
    return WritePendingText(path);
}

/* ------------------------------------------------------------------ */
/* Kept rows saved elsewhere                                           */
/* ------------------------------------------------------------------ */

int CSV_IsLogFile(const char *path)
{
    RT_FileIdentity there;
    if (!gCsvLog.begun || path == nullptr || RT_GetFileIdentity(path, &there) != 1)
        return 0;
    return SameFile(there, gCsvLog.identity) ? 1 : 0;
}

/* The kept rows as a file of their own holds them: the header first. */
static std::string KeptRowsWithHeader(void)
{
    return gCsvLog.header + gCsvLandedHead + gCsvPendingText;
}

static int KeptRowsSaved(void)
{
    ForgetPendingRows();
    gCsvWriteFailing = false;
    return 1;
}

static int SaveToNewFile(const char *path)
{
    int file = RT_CreateNewFile(path);
    const std::string text = KeptRowsWithHeader();
    if (file < 0 || !WholeFile_Fill(file, path, text.data(), text.size()))
        return -1;
    return KeptRowsSaved();
}

/* At the end of another file: the header and the rows, or, when not all of
 * it lands, that file cut back to what it held. */
static int AppendToOtherFile(const char *path)
{
    int file = RT_OpenToAppend(path);
    if (file < 0)
        return -1;
    RT_FileIdentity before;
    const std::string text = KeptRowsWithHeader();
    bool known = RT_GetHandleIdentity(file, &before) == 1;
    bool written = known && RT_WriteAll(file, text.data(), (int)text.size()) == 0;
    int error = errno;
    if (known && !written)
        RT_SetFileLength(file, before.size);
    if (CVI_CloseFile(file) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written ? KeptRowsSaved() : -1;
}

static int ReplaceOtherFile(const char *path)
{
    RT_FileIdentity identity;
    const std::string text = KeptRowsWithHeader();
    if (WholeFile_Replace(path, text.data(), text.size(), &identity) != 0)
        return -1;
    return KeptRowsSaved();
}

int CSV_SaveKeptRows(const char *path, int how)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    errno = 0;
    switch (how) {
    case CSV_SAVE_NEW: return SaveToNewFile(path);
    case CSV_SAVE_APPEND:
        /* The log's own file has the header and the rows before these. */
        if (CSV_IsLogFile(path) == 1)
            return gCsvRowCount == 0 ? 1 : WritePendingText(gCsvLog.path);
        return AppendToOtherFile(path);
    case CSV_SAVE_REPLACE: return ReplaceOtherFile(path);
    default: return -1;
    }
}
