/*
 * result_text.cpp - a result file's text: its kind, its lines and what
 * each line shows. See result_text.h.
 */
#include "readings/result_text.h"

#include <stdio.h>
#include <string.h>

#include "datetime/rtc_util.h"
#include "numbers/number_text.h"

static const char kHeaderMarker[] = "Date & Time";
/* How every data log this program writes begins, and its column titles. */
static const char kDataLogStart[] = "Product Id: SONDRIX";
static const char kDataLogTitles[] = "Date,Time,Datapoint Value,Units";

enum { DATA_LOG_HEADER_ROWS = 4 };

static bool IsLineEndByte(char c)
{
    return c == '\r' || c == '\n';
}

/* Offset of the first line end at or after pos (length when none). */
static size_t LineEndFrom(const char *text, size_t length, size_t pos)
{
    while (pos < length && !IsLineEndByte(text[pos]))
        pos++;
    return pos;
}

/* Past the line end at pos (a CR or LF): a second CR or LF right after it
 * belongs to the same line end. */
static size_t PastLineEnd(const char *text, size_t length, size_t pos)
{
    pos++;
    if (pos < length && IsLineEndByte(text[pos]))
        pos++;
    return pos;
}

size_t Sondrix_ResultTextLine(const char *text, size_t length, size_t pos, size_t *lineLength)
{
    const size_t end = LineEndFrom(text, length, pos);
    *lineLength = end - pos;
    return end < length ? PastLineEnd(text, length, end) : length;
}

static const char *FindText(const char *text, size_t length, const char *wanted)
{
    const size_t wantedLength = strlen(wanted);
    size_t from = 0;
    while (from + wantedLength <= length) {
        const char *p = (const char *)memchr(text + from, wanted[0], length - wantedLength + 1 - from);
        if (p == nullptr)
            return nullptr;
        if (memcmp(p, wanted, wantedLength) == 0)
            return p;
        from = (size_t)(p - text) + 1;
    }
    return nullptr;
}

/* A data log's rows start after its column titles, or after its four
 * header rows when the titles are not where they belong. */
static size_t DataLogRowsStart(const char *text, size_t length)
{
    size_t pos = 0;
    for (int row = 0; row < DATA_LOG_HEADER_ROWS && pos < length; row++) {
        size_t lineLength = 0;
        const size_t next = Sondrix_ResultTextLine(text, length, pos, &lineLength);
        const bool titles = lineLength == strlen(kDataLogTitles) &&
                            memcmp(text + pos, kDataLogTitles, lineLength) == 0;
        pos = next;
        if (titles)
            break;
    }
    return pos;
}

ResultTextKind Sondrix_ResultTextFindData(const char *text, size_t length, size_t *dataStart)
{
    *dataStart = length;
    const char *marker = FindText(text, length, kHeaderMarker);
    if (marker != nullptr) {
        const size_t end = LineEndFrom(text, length, (size_t)(marker - text));
        *dataStart = end < length ? PastLineEnd(text, length, end) : length;
        return RESULT_TEXT_RESULT;
    }
    const size_t startLength = strlen(kDataLogStart);
    if (length >= startLength && memcmp(text, kDataLogStart, startLength) == 0) {
        *dataStart = DataLogRowsStart(text, length);
        return RESULT_TEXT_DATA_LOG;
    }
    return RESULT_TEXT_NONE;
}

/* ------------------------------------------------------------------ */
/* Fields                                                              */
/* ------------------------------------------------------------------ */

typedef struct {
    const char *start;
    size_t length;
} Field;

/* Splits the line at its commas; returns the field count (1 + commas), of
 * which the first `max` are kept. */
static int SplitFields(const char *line, size_t length, Field *fields, int max)
{
    int count = 0;
    const char *start = line;
    const char *end = line + length;
    for (;;) {
        const char *comma = (const char *)memchr(start, ',', (size_t)(end - start));
        const char *fieldEnd = comma != nullptr ? comma : end;
        if (count < max)
            fields[count] = Field{start, (size_t)(fieldEnd - start)};
        count++;
        if (comma == nullptr)
            return count;
        start = comma + 1;
    }
}

static void CopyField(const Field *fields, int count, int number, char *out, int size)
{
    out[0] = '\0';
    if (number < 1 || number > count || size < 1)
        return;
    const Field &field = fields[number - 1];
    const size_t length = field.length < (size_t)size - 1 ? field.length : (size_t)size - 1;
    memcpy(out, field.start, length);
    out[length] = '\0';
}

static bool FieldNumber(const Field *fields, int count, int number, float *value)
{
    if (number < 1 || number > count)
        return false;
    return Sondrix_ReadLeadingNumber(fields[number - 1].start, fields[number - 1].length, value);
}

/* Field n times field 5 over 100, in single precision; empty when a
 * factor is missing or not a number. */
static void ScaledField(const Field *fields, int count, int number, char *out, int size)
{
    float scale = 0.0f;
    float value = 0.0f;
    out[0] = '\0';
    if (FieldNumber(fields, count, 5, &scale) && FieldNumber(fields, count, number, &value)) {
        const float product = value * scale / 100.0f;
        snprintf(out, (size_t)size, "%1.2f", (double)product);
    }
}

static size_t CappedLength(size_t lineLength)
{
    const size_t limit = RESULT_LINE_LIMIT;
    return lineLength < limit ? lineLength : limit;
}

void Sondrix_ResultTextCell(ResultTextKind kind, const char *line, size_t lineLength, int column,
                            char *out, int size)
{
    if (size < 1)
        return;
    out[0] = '\0';
    if (column < 1 || column > RESULT_TABLE_COLUMNS)
        return;
    Field fields[RESULT_TABLE_COLUMNS];
    const int count = SplitFields(line, CappedLength(lineLength), fields, RESULT_TABLE_COLUMNS);

    /* Which field each column shows; 0 leaves the cell empty, -n the
     * product of field n of the short layout. */
    static const int kFullLayout[RESULT_TABLE_COLUMNS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11};
    static const int kShortLayout[RESULT_TABLE_COLUMNS] = {1, 2, 3, 4, -2, -3, -4, 5, 6, 0, 7, 8};
    static const int kDataLogLayout[RESULT_TABLE_COLUMNS] = {1, 2, 3, 4};
    const int *layout = kind == RESULT_TEXT_DATA_LOG          ? kDataLogLayout
                        : count >= RESULT_FULL_LAYOUT_FIELDS ? kFullLayout
                                                             : kShortLayout;
    const int source = layout[column - 1];
    if (source < 0)
        ScaledField(fields, count, -source, out, size);
    else if (source > 0)
        CopyField(fields, count, source, out, size);
}

bool Sondrix_ResultTextChartValue(ResultTextKind kind, const char *line, size_t lineLength,
                                  float *value)
{
    Field fields[3];
    const int count = SplitFields(line, CappedLength(lineLength), fields, 3);
    return FieldNumber(fields, count, kind == RESULT_TEXT_DATA_LOG ? 3 : 2, value);
}

enum { STAMP_TEXT_SIZE = 64, STAMP_FIRST_YEAR = 2000, STAMP_LAST_YEAR = 2135 };

/* The stamp's text: one field, or a data log's date and time joined as
 * the log's writer split them. */
static void StampText(ResultTextKind kind, const Field *fields, int count, char *text)
{
    char date[STAMP_TEXT_SIZE];
    CopyField(fields, count, 1, date, sizeof date);
    if (kind != RESULT_TEXT_DATA_LOG) {
        snprintf(text, STAMP_TEXT_SIZE, "%s", date);
        return;
    }
    char time[STAMP_TEXT_SIZE];
    CopyField(fields, count, 2, time, sizeof time);
    snprintf(text, STAMP_TEXT_SIZE, "%s %s", date, time);
}

bool Sondrix_ResultTextChartTime(ResultTextKind kind, const char *line, size_t lineLength,
                                 double *since1900)
{
    Field fields[2];
    const int count = SplitFields(line, CappedLength(lineLength), fields, 2);
    char text[STAMP_TEXT_SIZE];
    StampText(kind, fields, count, text);
    if (strlen(text) < sizeof "MM/DD/YYYY HH:MM:SS" - 1)
        return false; /* too short to be one: files without stamps stay quick */
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RTC_UTIL_ConvertStrToDateAndTime(text, &year, &month, &day, &hour, &minute, &second);
    if (year < STAMP_FIRST_YEAR || year > STAMP_LAST_YEAR || month < 1 || month > 12)
        return false;
    const uint32_t since2000 =
        RTC_UTIL_GetNumSecSince2000ToNow(year, month, day, hour, minute, second);
    /* The reader zeroes what it does not find and the count takes any
     * field: only a stamp that reads back as written, as the log writes
     * it, is a date and time. */
    char written[STAMP_TEXT_SIZE];
    RTC_UTIL_FormatShortDateTimeFormatSince2000(since2000, written);
    if (strncmp(text, written, strlen(written)) != 0)
        return false;
    /* From 2000 and as a double, so stamps after 2036 do not wrap. */
    *since1900 = (double)since2000 + (double)RTC_UTIL_SECONDS_1900_TO_2000;
    return true;
}
