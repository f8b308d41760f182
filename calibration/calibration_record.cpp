/*
 * calibration_record.cpp - appends rows to the calibration record and
 * finds in it what a sensor held before its latest write.
 *
 * A row goes out in one append-mode write (the header with it when the
 * file is new) and is synced to the disk before the append returns, so a
 * program killed meanwhile leaves whole rows behind, and a "writing" row
 * is on the disk before the sensor is touched. A write the disk cuts
 * short leaves a fragment without a line end, which the next append
 * closes and the reader leaves out. The file is never truncated or
 * rewritten.
 */
#include "calibration/calibration_record.h"
#include "numbers/utf8_text.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "datetime/rtc_util.h"
#include "runtime/runtime.h"

static const char kHeader[] =
    "Time,Serial Number,Product ID,Unit,Standard Concentration,"
    "Blank Mean (V),Blank SD (V),Blank Drift (V/min),"
    "Standard Mean (V),Standard SD (V),Standard Drift (V/min),"
    "Offset Before (V),Coefficient Before,New Offset (V),New Coefficient,Outcome,"
    "Blank Verdict,Standard Verdict";

enum {
    FIELD_TIME = 0,
    FIELD_SERIAL_NUMBER = 1,
    FIELD_PRODUCT_ID = 2,
    FIELD_OFFSET_BEFORE = 11,
    FIELD_COEFFICIENT_BEFORE = 12,
    FIELD_OUTCOME = 15,
    /* Records written before the phases' verdicts were kept end here. */
    FIELD_COUNT_WITHOUT_VERDICTS = 16,
    FIELD_COUNT = 18,
    READ_CHUNK = 4096,
    ISO_TIME_LENGTH = 19,
};

struct OutcomeEntry {
    CalibOutcome outcome;
    const char *word;
    bool mayHaveWritten; /* the sensor may hold something else than before */
};

static constexpr OutcomeEntry kOutcomes[] = {
    {CALIB_OUTCOME_SAVED_CONFIRMED, "saved and confirmed", true},
    {CALIB_OUTCOME_SAVED_UNCONFIRMED, "saved but not confirmed", true},
    {CALIB_OUTCOME_DECLINED, "declined", false},
    {CALIB_OUTCOME_TOO_LOW, "too low", false},
    {CALIB_OUTCOME_CANCELLED, "cancelled", false},
    {CALIB_OUTCOME_FACTORY_RESTORED, "factory restored", true},
    {CALIB_OUTCOME_FACTORY_UNCONFIRMED, "factory restore not confirmed", true},
    {CALIB_OUTCOME_TOO_FEW_READINGS, "too few readings", false},
    {CALIB_OUTCOME_LINK_LOST, "link lost", false},
    {CALIB_OUTCOME_CONCENTRATION_TOO_LARGE, "concentration too large", false},
    {CALIB_OUTCOME_PREVIOUS_RESTORED, "previous restored", true},
    {CALIB_OUTCOME_PREVIOUS_UNCONFIRMED, "previous restored but not confirmed", true},
    {CALIB_OUTCOME_WRITING, "writing", true},
    {CALIB_OUTCOME_RECORD_DAMAGED, "refused: record damaged", false},
    {CALIB_OUTCOME_NO_CALIBRATION_MODE, "calibration mode not entered", false},
};

/* In the order of their outcomes, and fields that need no quotes. */
static constexpr bool OutcomesInOrder(void)
{
    for (int i = 0; i < (int)(sizeof kOutcomes / sizeof kOutcomes[0]); i++) {
        if (kOutcomes[i].outcome != i)
            return false;
        for (const char *c = kOutcomes[i].word; *c != '\0'; c++)
            if (*c == ',' || *c == '"' || *c == '\r' || *c == '\n')
                return false;
    }
    return true;
}
static_assert(sizeof kOutcomes / sizeof kOutcomes[0] == CALIB_OUTCOME_COUNT, "a word for every outcome");
static_assert(OutcomesInOrder(), "the words in the order of their outcomes, none needing quotes");

const char *Sondrix_CalibRecordOutcomeWord(CalibOutcome outcome)
{
    return outcome >= 0 && outcome < CALIB_OUTCOME_COUNT ? kOutcomes[outcome].word : "";
}

/* The outcome of a word, or -1 for a word the record does not use. */
static int OutcomeOfWord(const std::string &word)
{
    for (const OutcomeEntry &entry : kOutcomes)
        if (word == entry.word)
            return entry.outcome;
    return -1;
}

bool Sondrix_CalibRecordPath(char *path, int size)
{
    char dir[RT_PATH_SIZE];
    if (GetDir(dir, sizeof dir) != 0)
        return false;
    int n = snprintf(path, (size_t)size, "%s%c%s", dir, RT_PathSeparator(), CALIB_RECORD_FILE_NAME);
    return n > 0 && n < size;
}

/* A text field, quoted when it holds a comma, a quote or a line end. */
static void AppendTextField(std::string &out, const char *text)
{
    if (text == nullptr)
        text = "";
    bool quoted = strpbrk(text, ",\"\r\n") != nullptr;
    if (!quoted) {
        Sondrix_AppendLatin1AsUtf8(out, text);
        return;
    }
    out += '"';
    for (const char *p = text; *p != '\0'; p++) {
        char one[2] = {*p, '\0'};
        if (*p == '"')
            out += '"';
        Sondrix_AppendLatin1AsUtf8(out, one);
    }
    out += '"';
}

static void AppendNumber(std::string &out, const char *format, double value)
{
    char text[64];
    snprintf(text, sizeof text, format, value);
    out += text;
}

static void AppendPhase(std::string &out, const CalibPhaseStats *phase)
{
    if (phase == nullptr || phase->n == 0) {
        out += ",,,";
        return;
    }
    out += ',';
    AppendNumber(out, "%.6f", Sondrix_CalibStatsMean(phase));
    out += ',';
    AppendNumber(out, "%.6f", Sondrix_CalibStatsDeviation(phase));
    out += ',';
    AppendNumber(out, "%+.6f", Sondrix_CalibStatsDriftPerMinute(phase));
}

static const char *VerdictWord(CalibVerdict verdict)
{
    switch (verdict) {
    case CALIB_VERDICT_STABLE: return "Stable";
    case CALIB_VERDICT_SETTLING: return "Settling";
    case CALIB_VERDICT_NONE: break;
    }
    return "";
}

/* The time as ISO 8601. Counted from 2000 from then on, so that it goes
 * on past 2036, where a count of seconds since 1900 in 32 bits ends. */
static void AppendIsoTime(std::string &out, double secondsSince1900)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const double since1900 = secondsSince1900 > 0.0 ? secondsSince1900 : 0.0;
    if (since1900 >= (double)RTC_UTIL_SECONDS_1900_TO_2000)
        RTC_UTIL_GetDateTimeInfoSince2000((uint32_t)(uint64_t)(since1900 - RTC_UTIL_SECONDS_1900_TO_2000),
                                          &year, &month, &day, &hour, &minute, &second);
    else
        RTC_UTIL_GetDateTimeInfoSince1900((uint32_t)since1900, &year, &month, &day, &hour, &minute, &second);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    out += text;
}

static std::string FormatRow(const CalibRecordRow *row, const char *lineEnd)
{
    std::string out;
    AppendIsoTime(out, row->secondsSince1900);
    for (const char *text : {row->serialNumber, row->productId, row->unit, row->concentration}) {
        out += ',';
        AppendTextField(out, text);
    }
    AppendPhase(out, row->blank);
    AppendPhase(out, row->standard);
    out += ',';
    if (row->beforeKnown) {
        AppendNumber(out, "%1.3f", (double)row->beforeOffset);
        out += ',';
        AppendNumber(out, "%1.3f", (double)row->beforeCoefficient);
    } else {
        out += ',';
    }
    out += ',';
    AppendTextField(out, row->newOffset);
    out += ',';
    AppendTextField(out, row->newCoefficient);
    out += ',';
    out += kOutcomes[row->outcome].word;
    out += ',';
    out += VerdictWord(row->blankVerdict);
    out += ',';
    out += VerdictWord(row->standardVerdict);
    out += lineEnd;
    return out;
}

/* The whole file, or false with errno set when it cannot be read; a
 * missing file reads as empty. */
static bool ReadRecord(const char *path, std::string &content)
{
    content.clear();
    if (!FileExists(path, nullptr))
        return true;
    int file = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_BINARY);
    if (file < 0)
        return false;
    char chunk[READ_CHUNK];
    int got = 0;
    while ((got = CVI_ReadFile(file, chunk, sizeof chunk)) > 0)
        content.append(chunk, (size_t)got);
    int error = errno;
    CVI_CloseFile(file);
    errno = error;
    return got == 0;
}

static void SetReason(char *reason, int size, const char *text)
{
    if (reason != nullptr && size > 0)
        snprintf(reason, (size_t)size, "%s", text);
}

static void SetReasonOfErrno(char *reason, int size, const char *otherwise)
{
    SetReason(reason, size, errno != 0 ? strerror(errno) : otherwise);
}

/* The line end the file's first line has; LF for a new file. */
static const char *LineEndOf(const std::string &content)
{
    size_t end = content.find('\n');
    return end != std::string::npos && end > 0 && content[end - 1] == '\r' ? "\r\n" : "\n";
}

int Sondrix_CalibRecordAppend(const CalibRecordRow *row, char *reason, int reasonSize)
{
    char path[RT_PATH_SIZE];
    if (row == nullptr || row->outcome < 0 || row->outcome >= CALIB_OUTCOME_COUNT ||
        !Sondrix_CalibRecordPath(path, sizeof path)) {
        SetReason(reason, reasonSize, "no place for it");
        return -1;
    }
    std::string existing;
    errno = 0;
    if (!ReadRecord(path, existing)) {
        SetReasonOfErrno(reason, reasonSize, "it could not be read");
        return -1;
    }
    const char *lineEnd = LineEndOf(existing);
    /* A header for a new record, a line end for one whose last row has
     * none, then the row. */
    std::string text;
    if (existing.empty())
        text.append(kHeader).append(lineEnd);
    else if (existing.back() != '\n')
        text.append(lineEnd);
    text.append(FormatRow(row, lineEnd));

    errno = 0;
    int file = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    if (file < 0) {
        SetReasonOfErrno(reason, reasonSize, "it could not be opened");
        return -1;
    }
    bool whole = RT_WriteAll(file, text.data(), (int)text.size()) == 0 && RT_SyncFile(file) == 0;
    if (!whole)
        SetReasonOfErrno(reason, reasonSize, "nothing was written");
    int error = errno;
    CVI_CloseFile(file);
    errno = error;
    return whole ? 1 : -1;
}

/* Splits one line into its fields (quotes undone); false when a quote is
 * left open. */
static bool SplitFields(const std::string &line, std::vector<std::string> &fields)
{
    fields.assign(1, std::string());
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

/* "2027-01-04T23:59:07": fixed width, so that times compare as texts. */
static bool IsIsoTime(const std::string &text)
{
    static const char kPattern[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != ISO_TIME_LENGTH)
        return false;
    for (size_t i = 0; i < text.size(); i++)
        if (kPattern[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kPattern[i])
            return false;
    return true;
}

static bool IsHeader(const std::vector<std::string> &fields)
{
    return fields.size() >= 2 && fields[FIELD_TIME] == "Time" && fields[FIELD_SERIAL_NUMBER] == "Serial Number";
}

/* A row the record could have written: its field count, its time and a
 * word of its own as outcome. */
static bool IsReadableRow(const std::vector<std::string> &fields)
{
    return (fields.size() == FIELD_COUNT || fields.size() == FIELD_COUNT_WITHOUT_VERDICTS) &&
           IsIsoTime(fields[FIELD_TIME]) && OutcomeOfWord(fields[FIELD_OUTCOME]) >= 0;
}

static void CopyOut(char *out, int size, const std::string &text)
{
    snprintf(out, (size_t)size, "%s", text.c_str());
}

static bool HasSerialNumber(const char *serialNumber)
{
    return serialNumber != nullptr && serialNumber[strspn(serialNumber, " ")] != '\0';
}

void Sondrix_CalibRecordFindPreviousIn(const char *content, long size, const char *serialNumber,
                                       const char *productId, CalibPrevious *previous)
{
    *previous = CalibPrevious{};
    if (content == nullptr || size <= 0)
        return;
    const std::string text(content, (size_t)size);
    std::string serial, product;
    Sondrix_AppendLatin1AsUtf8(serial, HasSerialNumber(serialNumber) ? serialNumber : "");
    Sondrix_AppendLatin1AsUtf8(product, productId != nullptr ? productId : "");

    /* The latest write by its time; of rows of the same second, the later
     * line. A "writing" row is closed by the next outcome row of the same
     * sensor in the file, whatever the clock did in between: only a write
     * still open when a later one starts, or at the end, counts as one
     * whose outcome is unknown. */
    std::vector<std::string> latest, openWrite, fields;
    auto consider = [&latest](const std::vector<std::string> &row) {
        if (latest.empty() || row[FIELD_TIME] >= latest[FIELD_TIME])
            latest = row;
    };
    size_t start = 0;
    for (int line = 1; start < text.size(); line++) {
        size_t end = text.find('\n', start);
        bool whole = end != std::string::npos;
        std::string row = text.substr(start, whole ? end - start : std::string::npos);
        start = whole ? end + 1 : text.size();
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        if (row.empty())
            continue;
        bool readable = whole && SplitFields(row, fields);
        if (readable && line == 1 && IsHeader(fields))
            continue;
        if (!readable || !IsReadableRow(fields)) {
            if (previous->unreadableLine == 0)
                previous->unreadableLine = line;
            continue;
        }
        if (serial.empty() || fields[FIELD_SERIAL_NUMBER] != serial || fields[FIELD_PRODUCT_ID] != product ||
            !kOutcomes[OutcomeOfWord(fields[FIELD_OUTCOME])].mayHaveWritten)
            continue;
        bool writing = OutcomeOfWord(fields[FIELD_OUTCOME]) == CALIB_OUTCOME_WRITING;
        if (!writing) {
            consider(fields);
            openWrite.clear();
            continue;
        }
        if (!openWrite.empty())
            consider(openWrite);
        openWrite = fields;
    }
    if (!openWrite.empty())
        consider(openWrite);
    if (latest.empty() || (latest[FIELD_OFFSET_BEFORE].empty() && latest[FIELD_COEFFICIENT_BEFORE].empty()))
        return;
    CopyOut(previous->when, sizeof previous->when, latest[FIELD_TIME]);
    previous->outcomeUnknown = OutcomeOfWord(latest[FIELD_OUTCOME]) == CALIB_OUTCOME_WRITING;
    if (Sondrix_CalibValuesOfFields(latest[FIELD_OFFSET_BEFORE].c_str(), latest[FIELD_COEFFICIENT_BEFORE].c_str(),
                                    previous->offset, previous->coefficient, CALIB_VALUE_TEXT_SIZE)) {
        previous->kind = CALIB_PREVIOUS_FOUND;
        return;
    }
    previous->kind = CALIB_PREVIOUS_DAMAGED;
    CopyOut(previous->offset, sizeof previous->offset, latest[FIELD_OFFSET_BEFORE]);
    CopyOut(previous->coefficient, sizeof previous->coefficient, latest[FIELD_COEFFICIENT_BEFORE]);
}

void Sondrix_CalibRecordFindPrevious(const char *serialNumber, const char *productId, CalibPrevious *previous,
                                     char *problem, int problemSize)
{
    *previous = CalibPrevious{};
    SetReason(problem, problemSize, "");
    char path[RT_PATH_SIZE];
    if (!Sondrix_CalibRecordPath(path, sizeof path))
        return;
    std::string content;
    errno = 0;
    if (!ReadRecord(path, content)) {
        if (problem != nullptr && problemSize > 0)
            snprintf(problem, (size_t)problemSize, "The calibration record %s cannot be read (%s).", path,
                     errno != 0 ? strerror(errno) : "a read failed");
        return;
    }
    Sondrix_CalibRecordFindPreviousIn(content.data(), (long)content.size(), serialNumber, productId, previous);
    if (previous->unreadableLine > 0 && problem != nullptr && problemSize > 0)
        snprintf(problem, (size_t)problemSize, "Line %d of the calibration record %s cannot be read; it was left out.",
                 previous->unreadableLine, path);
}
