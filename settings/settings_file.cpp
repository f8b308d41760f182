/*
 * settings_file.cpp - "Sondrix_Info.txt", the program's memory between
 * runs.
 *
 * The file is plain text with CR LF line ends. It is created with default
 * values when it is missing or empty, read whole on every call, and one
 * item is rewritten in place on a save; every other line (the heading,
 * lines the operator added) is carried through. A rewrite goes to a
 * temporary file first and replaces the old file in one step, so a failed
 * or interrupted write never leaves a half-written or empty settings file.
 */
#include "settings/settings_file.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/runtime.h"

#define INFO_PATH_SIZE 260
#define INFO_LINE_SIZE 500
#define INFO_DIRECTORY_SIZE 260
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
};

static const char *const kAppModeKeys[] = {
    "App Mode Opening Text: ",
    "App Mode Entry Text: ",
    "App Mode Exit Text: ",
};

static char gInfoFilePath[INFO_PATH_SIZE];
static char gInfoLine[INFO_LINE_SIZE];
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

void Sondrix_Info_SetupFileName(void)
{
    FormPath();
}

/* Writes content to the file through a temporary file renamed over it. */
static bool ReplaceFileContent(const char *content, size_t length)
{
    char tempPath[INFO_PATH_SIZE + sizeof kTempSuffix];
    snprintf(tempPath, sizeof tempPath, "%s%s", gInfoFilePath, kTempSuffix);
    int handle = CVI_OpenFile(tempPath, VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    if (handle < 0)
        return false;
    bool written = length == 0 || CVI_WriteFile(handle, content, (int)length) == (int)length;
    written = CVI_CloseFile(handle) >= 0 && written;
    if (!written || RT_ReplaceFile(tempPath, gInfoFilePath) < 0) {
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

void Sondrix_Info_CreateDefaultFile(void)
{
    if (!FormPath())
        return;
    long long size = 0;
    if (FileExists(gInfoFilePath, &size) && size > 0)
        return;
    WriteDefaultFile();
}

/* Forms the path and makes sure a non-empty file is there; its size goes
 * to *size. */
static bool EnsureFile(long long *size)
{
    if (!FormPath())
        return false;
    *size = 0;
    if (!FileExists(gInfoFilePath, size)) {
        WriteDefaultFile();
        if (!FileExists(gInfoFilePath, size))
            return false;
    }
    if (*size == 0) {
        WriteDefaultFile();
        if (!FileExists(gInfoFilePath, size))
            return false;
    }
    return true;
}

/* The whole file as a NUL-terminated text (size + 10 zeroed bytes), or
 * null. The caller frees it. */
static char *ReadWholeFile(long long size)
{
    if (size < 0 || size > INFO_FILE_SIZE_LIMIT)
        return nullptr;
    char *text = (char *)calloc((size_t)size + 10, 1);
    if (text == nullptr)
        return nullptr;
    int handle = CVI_OpenFile(gInfoFilePath, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (handle < 0) {
        free(text);
        return nullptr;
    }
    int got = CVI_ReadFile(handle, text, (int)size);
    CVI_CloseFile(handle);
    if (got < 0) {
        free(text);
        return nullptr;
    }
    return text;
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

int Sondrix_Info_GetItemValue(int item, int *number, char **text)
{
    if (item == INFO_COM_PORT || item == INFO_BAUD_RATE) {
        if (number == nullptr)
            return -1;
    } else if (item == INFO_DATALOG_DIRECTORY) {
        if (text == nullptr)
            return -1;
    } else {
        return -1;
    }

    long long size = 0;
    if (!EnsureFile(&size))
        return -1;
    char *content = ReadWholeFile(size);
    if (content == nullptr) {
        SetMissing(number, text);
        return -1;
    }

    int result = -1;
    const char *key = kItemKeys[item].readKey;
    const char *found = strstr(content, key);
    if (found == nullptr) {
        SetMissing(number, text);
    } else {
        CopyLine(gInfoLine, sizeof gInfoLine, found);
        size_t keyLength = strlen(key);
        if (item == INFO_DATALOG_DIRECTORY) {
            CopyLine(gInfoDirectory, sizeof gInfoDirectory, gInfoLine + keyLength);
            *text = gInfoDirectory;
            result = 1;
        } else if (ParseNumberAfterKey(gInfoLine, keyLength, number)) {
            result = 1;
        } else {
            *number = -1; /* a key without a number is no usable value */
        }
    }
    free(content);
    return result;
}

/* ---- saving -------------------------------------------------------- */

/* Length of the line end at p: 0, 1, or 2 when a second CR or LF follows. */
static size_t LineEndLength(const char *p)
{
    if (!IsLineEnd(p[0]))
        return 0;
    return IsLineEnd(p[1]) ? 2 : 1;
}

/* Builds the new content into out (room for 2 * strlen(old) + line + 3):
 * the first line holding saveKey is replaced, the lines before it come
 * back with CR LF, and everything after it is kept byte for byte. */
static size_t BuildSavedContent(const char *old, const char *saveKey, const char *newLine,
                                char *out)
{
    size_t length = 0;
    size_t newLineLength = strlen(newLine);
    if (strstr(old, saveKey) == nullptr) {
        size_t oldLength = strlen(old);
        memcpy(out, old, oldLength);
        memcpy(out + oldLength, newLine, newLineLength);
        return oldLength + newLineLength;
    }

    const char *p = old;
    while (*p != '\0') {
        char line[INFO_LINE_SIZE];
        CopyLine(line, sizeof line, p);
        const char *lineEnd = p;
        while (*lineEnd != '\0' && !IsLineEnd(*lineEnd))
            lineEnd++;
        const char *next = lineEnd + LineEndLength(lineEnd);

        if (strstr(line, saveKey) != nullptr) {
            memcpy(out + length, newLine, newLineLength);
            length += newLineLength;
            size_t rest = strlen(next);
            memcpy(out + length, next, rest);
            return length + rest;
        }
        size_t lineLength = strlen(line);
        memcpy(out + length, line, lineLength);
        length += lineLength;
        memcpy(out + length, "\r\n", 2);
        length += 2;
        p = next;
    }
    /* The key stood only beyond the part of an over-long line that is
     * looked at: the item goes at the end, as for a missing key. */
    memcpy(out + length, newLine, newLineLength);
    return length + newLineLength;
}

int Sondrix_Info_SaveItemValue(int item, int number, const char *text)
{
    if (item == INFO_DATALOG_DIRECTORY && text == nullptr)
        return -1;

    long long size = 0;
    if (!EnsureFile(&size))
        return -1;
    if (item < INFO_COM_PORT || item > INFO_DATALOG_DIRECTORY)
        return -1;
    char *content = ReadWholeFile(size);
    if (content == nullptr)
        return -1;

    char newLine[INFO_DIRECTORY_SIZE + 64];
    if (item == INFO_COM_PORT)
        snprintf(newLine, sizeof newLine, "Com Port: %d\r\n", number);
    else if (item == INFO_BAUD_RATE)
        snprintf(newLine, sizeof newLine, "Baud Rate: %d\r\n", number);
    else
        snprintf(newLine, sizeof newLine, "Datalog Directory: %.*s\r\n",
                 INFO_DIRECTORY_SIZE - 1, text);

    size_t oldLength = strlen(content);
    char *updated = (char *)malloc(2 * oldLength + sizeof newLine + 4);
    if (updated == nullptr) {
        free(content);
        return -1;
    }
    size_t length = BuildSavedContent(content, kItemKeys[item].saveKey, newLine, updated);
    bool written = ReplaceFileContent(updated, length);
    free(updated);
    free(content);
    return written ? 1 : -1;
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

int Sondrix_Info_GetAppModeText(int which, char *text, int size)
{
    if (which < INFO_APP_MODE_OPENING_TEXT || which > INFO_APP_MODE_EXIT_TEXT ||
        text == nullptr || size <= 0)
        return -1;
    long long fileSize = 0;
    if (!FormPath() || !FileExists(gInfoFilePath, &fileSize) || fileSize == 0)
        return -1;
    char *content = ReadWholeFile(fileSize);
    if (content == nullptr)
        return -1;

    int result = -1;
    const char *key = kAppModeKeys[which];
    const char *found = strstr(content, key);
    if (found != nullptr) {
        char value[INFO_LINE_SIZE];
        CopyLine(value, sizeof value, found + strlen(key));
        if (IsLettersOnly(value) && strlen(value) < (size_t)size) {
            memcpy(text, value, strlen(value) + 1);
            result = 1;
        }
    }
    free(content);
    return result;
}
