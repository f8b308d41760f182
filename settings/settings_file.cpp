/*
 * settings_file.cpp - "Sondrix_Info.txt", the program's memory between
 * runs.
 *
 * The file is plain text with CR LF line ends. It is created with default
 * values when it is missing or empty, read whole on every call, and one
 * item is rewritten in place on a save; every other byte (the heading,
 * lines the operator added, whatever their length, even bytes that are not
 * text such as a NUL or UTF-16) is carried through unchanged.
 *
 * A rewrite goes to a temporary file beside the file and replaces it in
 * one step, so a failed or interrupted write never leaves a half-written or
 * empty settings file. It replaces what a symbolic link names, not the
 * link; it keeps the file's mode; it refuses a file the user may not
 * write, a file larger than the program reads and one that is not
 * single-byte text (a file saved as UTF-16 would get items it cannot
 * read); and where the folder allows no temporary file it rewrites the
 * file in place, but only when the file does not get shorter: a cut after
 * the write would leave the old tail behind should the program be killed
 * between the two.
 */
#include "settings/settings_file.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>
#include <string_view>

#include "runtime/runtime.h"

#define INFO_PATH_SIZE 260
#define INFO_LINE_SIZE 500
/* A settings file is a few lines; anything larger is not one of ours and
 * is treated as unreadable rather than read into memory whole. */
#define INFO_FILE_SIZE_LIMIT (1024 * 1024)

static const char kFileName[] = "Sondrix_Info.txt";
static const char kTempSuffix[] = ".new";

static const char *const kDefaultPieces[] = {
    "Sondrix Information\r\n\r\n",
    "Com Port: 0\r\n",
    "Baud Rate: 9600\r\n",
    "Datalog Directory: c:\r\n",
};

typedef struct {
    const char *readKey;
    const char *saveKey;
} InfoItemKeys;

static const InfoItemKeys kItemKeys[] = {
    {"Com Port: ", "Com Port:"},
    {"Baud Rate: ", "Baud Rate:"},
    {"Datalog Directory: ", "Datalog Directory: "},
    {"Last Serial Number: ", "Last Serial Number: "},
    {"Reconnect: ", "Reconnect:"},
    {"Graph Y Axis Fit: ", "Graph Y Axis Fit:"},
};

static const char *const kAppModeKeys[] = {
    "App Mode Opening Text: ",
    "App Mode Entry Text: ",
    "App Mode Exit Text: ",
};

/* Why a save failed when the system has no word for it. */
enum {
    INFO_TOO_LARGE = -1,      /* larger than INFO_FILE_SIZE_LIMIT */
    INFO_NOT_SINGLE_BYTE = -2, /* UTF-16, or bytes that are no text */
    INFO_WOULD_SHRINK = -3,   /* only an in-place rewrite is possible, and it would cut */
};

static char gInfoFilePath[INFO_PATH_SIZE];
/* Why the last save failed (an errno value or an INFO_ reason above, 0
 * after a save that worked),
 * written by Sondrix_Info_SaveItemValue; and the reason last told, so each
 * is told once until a save works again, written by
 * Sondrix_Info_TakeSaveFailure (cleared by a save that works). */
static int gInfoSaveError = 0;
static int gInfoToldError = 0;
static char gInfoLine[INFO_LINE_SIZE];
/* The last text item read (a directory or a serial number), handed out. */
static char gInfoDirectory[INFO_DIRECTORY_SIZE];

/* ---- path and file ------------------------------------------------- */

static bool FormPath(void)
{
    char dir[INFO_PATH_SIZE];
    gInfoFilePath[0] = '\0';
    if (GetDir(dir, sizeof dir) < 0)
        return false;
    int n = snprintf(gInfoFilePath, sizeof gInfoFilePath, "%s%c%s", dir, RT_PathSeparator(),
                     kFileName);
    if (n < 0 || n >= (int)sizeof gInfoFilePath) {
        gInfoFilePath[0] = '\0';
        return false;
    }
    return true;
}

/* Keeps why the save in progress failed (errno, or EIO when the call did
 * not say). Always false. */
static bool SaveFailed(void)
{
    gInfoSaveError = errno != 0 ? errno : EIO;
    return false;
}

/* A file that is there must be one the user may write: the system's own
 * check (open for writing, nothing truncated) decides, so a write-protected
 * file is refused rather than replaced by a rename beside it. */
static bool MayWriteExistingFile(const char *path)
{
    int exists = FileExists(path, nullptr);
    if (exists < 0)
        return SaveFailed();
    if (exists == 0)
        return true;
    int handle = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (handle < 0)
        return SaveFailed();
    CVI_CloseFile(handle);
    return true;
}

/* Rewrites the file itself: for a folder where no temporary file can be
 * made. The new bytes go over the old ones, so the file is never empty on
 * the way; content shorter than the file is refused, since the cut that
 * would follow the write leaves the old tail as a line of its own if the
 * program dies between them. */
static bool RewriteInPlace(const char *path, const char *content, size_t length)
{
    long long size = 0;
    int exists = FileExists(path, &size);
    if (exists < 0)
        return SaveFailed();
    if (exists == 1 && (long long)length < size) {
        gInfoSaveError = INFO_WOULD_SHRINK;
        return false;
    }
    int handle = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (handle < 0)
        return SaveFailed();
    bool written = RT_WriteAll(handle, content, (int)length) == 0;
    if (!written)
        SaveFailed();
    if (CVI_CloseFile(handle) < 0 && written)
        written = SaveFailed();
    return written;
}

/* Writes content to the file (the target of a link, when it is one) through
 * a temporary file beside it that is renamed over it, or in place when the
 * folder refuses the temporary file. The temporary file has one fixed name,
 * so one left by a killed program is removed by the next save; it is
 * removed rather than opened, so a link planted under that name is never
 * written through. */
static bool ReplaceFileContent(const char *content, size_t length)
{
    char target[INFO_PATH_SIZE];
    if (RT_ResolveLinks(gInfoFilePath, target, sizeof target) != 0)
        return SaveFailed();
    if (!MayWriteExistingFile(target))
        return false;
    char tempPath[INFO_PATH_SIZE + sizeof kTempSuffix];
    snprintf(tempPath, sizeof tempPath, "%s%s", target, kTempSuffix);
    RT_RemoveFile(tempPath);
    errno = 0;
    int handle = RT_CreateNewFile(tempPath);
    if (handle < 0) {
        /* Taken again since the removal: someone else's, left alone. */
        if (errno == EEXIST)
            return SaveFailed();
        return RewriteInPlace(target, content, length);
    }
    /* The mode first, so a private file's content is never readable by
     * others on the way. */
    if (RT_CopyFileMode(target, tempPath) < 0) {
        CVI_CloseFile(handle);
        RT_RemoveFile(tempPath);
        return RewriteInPlace(target, content, length);
    }
    bool written = RT_WriteAll(handle, content, (int)length) == 0;
    if (!written)
        SaveFailed();
    if (CVI_CloseFile(handle) < 0 && written)
        written = SaveFailed();
    if (!written) {
        RT_RemoveFile(tempPath);
        return false;
    }
    if (RT_ReplaceFile(tempPath, target) < 0) {
        SaveFailed();
        RT_RemoveFile(tempPath);
        return false;
    }
    return true;
}

static void WriteDefaultFile(void)
{
    char content[128];
    size_t length = 0;
    for (const char *piece : kDefaultPieces) {
        size_t n = strlen(piece);
        memcpy(content + length, piece, n);
        length += n;
    }
    ReplaceFileContent(content, length);
}

/* Forms the path and makes sure a non-empty file is there; its size goes
 * to *size. */
static bool EnsureFile(long long *size)
{
    if (!FormPath())
        return false;
    *size = 0;
    /* A file that cannot be looked at now is not missing: it gets no
     * defaults over it. */
    int exists = FileExists(gInfoFilePath, size);
    if (exists < 0)
        return SaveFailed();
    if (exists == 0 || *size == 0) {
        WriteDefaultFile();
        if (FileExists(gInfoFilePath, size) != 1)
            return false;
    }
    return true;
}

/* The whole file, with *length its size in bytes, followed by 10 zero
 * bytes so that a line copy always ends; or null. The bytes may hold NULs
 * (a file saved as UTF-16, say): everything works on lengths, not on the
 * first NUL, so nothing after one is lost. The caller frees it. */
static char *ReadWholeFile(long long size, size_t *length)
{
    if (size < 0 || size > INFO_FILE_SIZE_LIMIT) {
        gInfoSaveError = INFO_TOO_LARGE;
        return nullptr;
    }
    char *text = (char *)calloc((size_t)size + 10, 1);
    if (text == nullptr)
        return nullptr;
    int handle = CVI_OpenFile(gInfoFilePath, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (handle < 0) {
        free(text);
        return nullptr;
    }
    int got = CVI_ReadFile(handle, text, (int)size);
    if (got < 0)
        SaveFailed();
    CVI_CloseFile(handle);
    if (got < 0) {
        free(text);
        return nullptr;
    }
    *length = (size_t)got;
    return text;
}

/* The first occurrence of key in the length bytes of text, or null. */
static const char *FindKey(const char *text, size_t length, const char *key)
{
    size_t at = std::string_view(text, length).find(key);
    return at == std::string_view::npos ? nullptr : text + at;
}

static bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

/* Copies from `from` up to the first line end or the end of the text, at
 * most size - 1 characters. */
static void CopyLine(char *out, size_t size, const char *from)
{
    size_t n = 0;
    while (from[n] != '\0' && !IsLineEnd(from[n]) && n + 1 < size) {
        out[n] = from[n];
        n++;
    }
    out[n] = '\0';
}

/* ---- reading ------------------------------------------------------- */

/* The integer that follows the key, as "%d" would read it; false when the
 * text there is not a number or does not fit an int. */
static bool ParseNumberAfterKey(const char *line, size_t keyLength, int *number)
{
    const char *p = line + keyLength;
    while (*p == ' ' || *p == '\t')
        p++;
    const char *digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!isdigit((unsigned char)*digits))
        return false;
    errno = 0;
    char *end = nullptr;
    long value = strtol(p, &end, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *number = (int)value;
    return true;
}

static void SetMissing(int *number, char **text)
{
    if (number != nullptr)
        *number = -1;
    if (text != nullptr)
        *text = nullptr;
}

static bool IsTextItem(int item)
{
    return item == INFO_DATALOG_DIRECTORY || item == INFO_LAST_SERIAL_NUMBER;
}

int Sondrix_Info_GetItemValue(int item, int *number, char **text)
{
    if (item == INFO_COM_PORT || item == INFO_BAUD_RATE || item == INFO_RECONNECT ||
        item == INFO_GRAPH_Y_AXIS_FIT) {
        if (number == nullptr)
            return -1;
    } else if (IsTextItem(item)) {
        if (text == nullptr)
            return -1;
    } else {
        return -1;
    }

    long long size = 0;
    if (!EnsureFile(&size))
        return -1;
    size_t length = 0;
    char *content = ReadWholeFile(size, &length);
    if (content == nullptr) {
        SetMissing(number, text);
        return -1;
    }

    int result = Sondrix_Info_ReadItemFromText(item, content, length, number, text);
    free(content);
    return result;
}

int Sondrix_Info_ReadItemFromText(int item, const char *content, size_t length, int *number,
                                  char **text)
{
    if (item < INFO_COM_PORT || item > INFO_GRAPH_Y_AXIS_FIT)
        return -1;
    const char *key = kItemKeys[item].readKey;
    const char *found = FindKey(content, length, key);
    if (found == nullptr) {
        SetMissing(number, text);
        return -1;
    }
    CopyLine(gInfoLine, sizeof gInfoLine, found);
    size_t keyLength = strlen(key);
    if (IsTextItem(item)) {
        CopyLine(gInfoDirectory, sizeof gInfoDirectory, gInfoLine + keyLength);
        *text = gInfoDirectory;
        return 1;
    }
    if (ParseNumberAfterKey(gInfoLine, keyLength, number))
        return 1;
    *number = -1; /* a key without a number is no usable value */
    return -1;
}

/* ---- saving -------------------------------------------------------- */

/* Just past the line end at p: CR LF, a lone CR or a lone LF. */
static const char *SkipLineEnd(const char *p, const char *end)
{
    if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n')
        return p + 2;
    return p < end && IsLineEnd(*p) ? p + 1 : p;
}

/* Builds the new content into out (room for oldLength + the new line): the
 * line holding the first saveKey is replaced by newLine, every other byte
 * is kept as it was, whatever the lengths of the lines and whatever bytes
 * they hold. Without the key, the new line goes at the end, after a CR LF
 * when the last line has no line end (else it would join that line and
 * change its value). A last NUL is taken as the end of a line: a file
 * saved as UTF-16 ends in one, and a CR LF there would split a character. */
static size_t BuildSavedContent(const char *old, size_t oldLength, const char *saveKey,
                                const char *newLine, char *out)
{
    size_t newLineLength = strlen(newLine);
    const char *end = old + oldLength;
    const char *key = FindKey(old, oldLength, saveKey);
    if (key == nullptr) {
        memcpy(out, old, oldLength);
        size_t length = oldLength;
        char last = oldLength > 0 ? old[oldLength - 1] : '\n';
        if (!IsLineEnd(last) && last != '\0') {
            memcpy(out + length, "\r\n", 2);
            length += 2;
        }
        memcpy(out + length, newLine, newLineLength);
        return length + newLineLength;
    }
    const char *lineStart = key;
    while (lineStart > old && !IsLineEnd(lineStart[-1]))
        lineStart--;
    const char *lineEnd = key;
    while (lineEnd < end && !IsLineEnd(*lineEnd))
        lineEnd++;
    const char *next = SkipLineEnd(lineEnd, end);

    size_t length = (size_t)(lineStart - old);
    memcpy(out, old, length);
    memcpy(out + length, newLine, newLineLength);
    length += newLineLength;
    memcpy(out + length, next, (size_t)(end - next));
    return length + (size_t)(end - next);
}

size_t Sondrix_Info_RewriteItemInText(int item, int number, const char *text, const char *old,
                                      size_t oldLength, char *out)
{
    char newLine[INFO_SAVED_LINE_SIZE];
    if (item == INFO_COM_PORT)
        snprintf(newLine, sizeof newLine, "Com Port: %d\r\n", number);
    else if (item == INFO_BAUD_RATE)
        snprintf(newLine, sizeof newLine, "Baud Rate: %d\r\n", number);
    else if (item == INFO_RECONNECT)
        snprintf(newLine, sizeof newLine, "Reconnect: %d\r\n", number);
    else if (item == INFO_GRAPH_Y_AXIS_FIT)
        snprintf(newLine, sizeof newLine, "Graph Y Axis Fit: %d\r\n", number);
    else if (item == INFO_DATALOG_DIRECTORY)
        snprintf(newLine, sizeof newLine, "Datalog Directory: %.*s\r\n",
                 INFO_DIRECTORY_SIZE - 1, text);
    else
        snprintf(newLine, sizeof newLine, "Last Serial Number: %.*s\r\n",
                 INFO_DIRECTORY_SIZE - 1, text);
    return BuildSavedContent(old, oldLength, kItemKeys[item].saveKey, newLine, out);
}

/* The format's own kind of text: no byte-order mark of UTF-16 or UTF-32
 * and no NUL, which no line of a text file holds. */
static bool IsSingleByteText(const char *content, size_t length)
{
    if (length >= 2 && ((unsigned char)content[0] == 0xFF && (unsigned char)content[1] == 0xFE))
        return false;
    if (length >= 2 && ((unsigned char)content[0] == 0xFE && (unsigned char)content[1] == 0xFF))
        return false;
    return memchr(content, '\0', length) == nullptr;
}

/* The save itself: read, rewrite one item, replace. */
static bool SaveItem(int item, int number, const char *text)
{
    long long size = 0;
    if (!EnsureFile(&size))
        return false;
    size_t oldLength = 0;
    char *content = ReadWholeFile(size, &oldLength);
    if (content == nullptr)
        return false;
    if (!IsSingleByteText(content, oldLength)) {
        free(content);
        gInfoSaveError = INFO_NOT_SINGLE_BYTE;
        return false;
    }

    char *updated = (char *)malloc(oldLength + INFO_SAVED_LINE_SIZE);
    if (updated == nullptr) {
        free(content);
        gInfoSaveError = ENOMEM;
        return false;
    }
    size_t length = Sondrix_Info_RewriteItemInText(item, number, text, content, oldLength, updated);
    bool written = ReplaceFileContent(updated, length);
    free(updated);
    free(content);
    return written;
}

int Sondrix_Info_SaveItemValue(int item, int number, const char *text)
{
    /* A folder name may hold a line end; written as it is, it would end
     * the item's line early and add a line of its own. */
    if (IsTextItem(item) && (text == nullptr || strpbrk(text, "\r\n") != nullptr))
        return -1;

    if (item < INFO_COM_PORT || item > INFO_GRAPH_Y_AXIS_FIT)
        return -1;
    errno = 0;
    gInfoSaveError = 0;
    bool written = SaveItem(item, number, text);
    if (written)
        gInfoToldError = 0;
    else if (gInfoSaveError == 0)
        SaveFailed();
    return written ? 1 : -1;
}

int Sondrix_Info_TakeSaveFailure(char *text, int size)
{
    if (text == nullptr || size <= 0 || gInfoSaveError == 0 || gInfoSaveError == gInfoToldError)
        return 0;
    if (gInfoSaveError == INFO_TOO_LARGE)
        snprintf(text, (size_t)size,
                 "Settings not saved: %s is larger than the %d KB the program reads.", kFileName,
                 INFO_FILE_SIZE_LIMIT / 1024);
    else if (gInfoSaveError == INFO_NOT_SINGLE_BYTE)
        snprintf(text, (size_t)size,
                 "Settings not saved: %s is not single-byte text (UTF-16?) and is left as it is.",
                 kFileName);
    else if (gInfoSaveError == INFO_WOULD_SHRINK)
        snprintf(text, (size_t)size,
                 "Settings not saved: its folder takes no new file, and %s would get shorter.",
                 kFileName);
    else
        snprintf(text, (size_t)size, "Settings not saved: %s.", strerror(gInfoSaveError));
    gInfoToldError = gInfoSaveError;
    return 1;
}

/* ---- app-mode texts ------------------------------------------------ */

static bool IsLettersOnly(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; text++)
        if (!isalpha((unsigned char)*text) || (unsigned char)*text > 0x7F)
            return false;
    return true;
}

/* The text after key on the first line that holds it, into value
 * (bounded). False when the file is missing or empty, cannot be read, or
 * has no such line. The file is only read, never created. */
static bool ReadOptionalLine(const char *key, char *value, size_t size)
{
    long long fileSize = 0;
    if (!FormPath() || !FileExists(gInfoFilePath, &fileSize) || fileSize == 0)
        return false;
    size_t length = 0;
    char *content = ReadWholeFile(fileSize, &length);
    if (content == nullptr)
        return false;
    const char *found = FindKey(content, length, key);
    if (found != nullptr)
        CopyLine(value, size, found + strlen(key));
    free(content);
    return found != nullptr;
}

int Sondrix_Info_GetAppModeText(int which, char *text, int size)
{
    if (which < INFO_APP_MODE_OPENING_TEXT || which > INFO_APP_MODE_EXIT_TEXT ||
        text == nullptr || size <= 0)
        return -1;
    char value[INFO_LINE_SIZE];
    if (!ReadOptionalLine(kAppModeKeys[which], value, sizeof value) || !IsLettersOnly(value) ||
        strlen(value) >= (size_t)size)
        return -1;
    memcpy(text, value, strlen(value) + 1);
    return 1;
}

static const char *const kLimitKeys[] = {
    "Calibration Stable RSD Percent: ",
    "Calibration Stable Drift Percent Per Minute: ",
};

int Sondrix_Info_GetCalibrationLimit(int which, double *value)
{
    if (which < INFO_STABLE_RSD_PERCENT || which > INFO_STABLE_DRIFT_PERCENT_PER_MINUTE || value == nullptr)
        return -1;
    char text[INFO_LINE_SIZE];
    if (!ReadOptionalLine(kLimitKeys[which], text, sizeof text))
        return -1;
    char *end = nullptr;
    double number = strtod(text, &end);
    while (end != text && *end == ' ')
        end++;
    if (end == text || *end != '\0' || !(number > 0.0) || !std::isfinite(number))
        return -1;
    *value = number;
    return 1;
}
