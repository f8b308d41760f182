/*
 * calibration_record.cpp - appends rows to the calibration record and
 * finds the previous calibration of a sensor in it.
 *
 * A row goes out in one append-mode write (the header with it when the
 * file is new), so a program killed meanwhile leaves whole rows behind: a
 * write of a few hundred bytes is not cut by a kill. A write the system
 * cuts short (a full disk) is completed from the bytes that landed; one
 * that cannot be completed leaves a fragment without a line end, which
 * the next append closes and the reader skips. The file is never
 * truncated or rewritten.
 */
#include "calibration/calibration_record.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "datetime/rtc_util.h"
#include "runtime/runtime.h"

static const char kHeader[] =
    "Time,Serial Number,Product ID,Unit,Standard Concentration,"
    "Blank Mean (V),Blank SD (V),Blank Drift (V/min),"
    "Standard Mean (V),Standard SD (V),Standard Drift (V/min),"
    "Offset Before (V),Coefficient Before,New Offset (V),New Coefficient,Outcome\n";

enum {
    FIELD_TIME = 0,
    FIELD_SERIAL_NUMBER = 1,
    FIELD_OFFSET_BEFORE = 11,
    FIELD_COEFFICIENT_BEFORE = 12,
    FIELD_OUTCOME = 15,
    FIELD_COUNT = 16,
    PATH_SIZE = 1024,
    READ_CHUNK = 4096,
};

static const char *const kOutcomeWords[] = {
    "saved and confirmed",
    "saved but not confirmed",
    "declined",
    "too low",
    "cancelled",
    "factory restored",
    "factory restore not confirmed",
    "too few readings",
    "link lost",
    "concentration too large",
    "previous restored",
    "previous restored but not confirmed",
};

/* The outcomes after which the sensor may hold something else than
 * before: the rows whose before-values can be put back. */
static bool WroteToTheSensor(const std::string &outcome)
{
    return outcome == kOutcomeWords[CALIB_OUTCOME_SAVED_CONFIRMED] ||
           outcome == kOutcomeWords[CALIB_OUTCOME_SAVED_UNCONFIRMED] ||
           outcome == kOutcomeWords[CALIB_OUTCOME_FACTORY_RESTORED] ||
           outcome == kOutcomeWords[CALIB_OUTCOME_FACTORY_UNCONFIRMED] ||
           outcome == kOutcomeWords[CALIB_OUTCOME_PREVIOUS_RESTORED] ||
           outcome == kOutcomeWords[CALIB_OUTCOME_PREVIOUS_UNCONFIRMED];
}

static bool RecordPath(char *path, int size)
{
    char dir[PATH_SIZE];
    if (GetDir(dir, sizeof dir) != 0)
        return false;
    int n = snprintf(path, (size_t)size, "%s%c%s", dir, RT_PathSeparator(), CALIB_RECORD_FILE_NAME);
    return n > 0 && n < size;
}

/* The sensor's texts are Latin-1; the record is UTF-8. */
static void AppendLatin1AsUtf8(std::string &out, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; p++) {
        if (*p < 0x80) {
            out += (char)*p;
        } else {
            out += (char)(0xC0 | (*p >> 6));
            out += (char)(0x80 | (*p & 0x3F));
        }
    }
}

/* A text field, quoted when it holds a comma, a quote or a line end. */
static void AppendTextField(std::string &out, const char *text)
{
    if (text == nullptr)
        text = "";
    bool quoted = strpbrk(text, ",\"\r\n") != nullptr;
    if (!quoted) {
        AppendLatin1AsUtf8(out, text);
        return;
    }
    out += '"';
    for (const char *p = text; *p != '\0'; p++) {
        char one[2] = {*p, '\0'};
        if (*p == '"')
            out += '"';
        AppendLatin1AsUtf8(out, one);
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

static void AppendIsoTime(std::string &out, double secondsSince1900)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RTC_UTIL_GetDateTimeInfoSince1900((uint32_t)secondsSince1900, &year, &month, &day, &hour, &minute,
                                      &second);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
    out += text;
}

static std::string FormatRow(const CalibRecordRow *row)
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
    out += kOutcomeWords[row->outcome];
    out += '\n';
    return out;
}

/* The whole file, or false when it cannot be read; a missing file reads
 * as empty. */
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
    CVI_CloseFile(file);
    return got == 0;
}

static void SetReason(char *reason, int size, const char *text)
{
    if (reason != nullptr && size > 0)
        snprintf(reason, (size_t)size, "%s", text);
}

/* Writes all of text, going on after a write that stopped part-way. */
static bool WriteWhole(int file, const std::string &text, char *reason, int reasonSize)
{
    size_t done = 0;
    while (done < text.size()) {
        int written = CVI_WriteFile(file, text.data() + done, (int)(text.size() - done));
        if (written <= 0) {
            SetReason(reason, reasonSize, errno != 0 ? strerror(errno) : "nothing was written");
            return false;
        }
        done += (size_t)written;
    }
    return true;
}

int Sondrix_CalibRecordAppend(const CalibRecordRow *row, char *reason, int reasonSize)
{
    char path[PATH_SIZE];
    if (row == nullptr || (int)row->outcome < 0 ||
        (size_t)row->outcome >= sizeof kOutcomeWords / sizeof kOutcomeWords[0] || !RecordPath(path, sizeof path)) {
        SetReason(reason, reasonSize, "no place for it");
        return -1;
    }
    std::string existing;
    if (!ReadRecord(path, existing)) {
        SetReason(reason, reasonSize, strerror(errno));
        return -1;
    }
    std::string text;
    if (existing.empty())
        text = kHeader;
    else if (existing.back() != '\n')
        text = "\n";
    text += FormatRow(row);

    errno = 0;
    int file = CVI_OpenFile(path, VAL_WRITE_ONLY, VAL_APPEND, VAL_BINARY);
    if (file < 0) {
        SetReason(reason, reasonSize, errno != 0 ? strerror(errno) : "it could not be opened");
        return -1;
    }
    bool whole = WriteWhole(file, text, reason, reasonSize);
    CVI_CloseFile(file);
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

/* The serial number as the record writes it (UTF-8). */
static std::string RecordedText(const char *text)
{
    std::string out;
    AppendLatin1AsUtf8(out, text);
    return out;
}

static bool IsValueText(const std::string &text)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    strtod(text.c_str(), &end);
    return *end == '\0';
}

static void CopyOut(char *out, int size, const std::string &text)
{
    if (out != nullptr && size > 0)
        snprintf(out, (size_t)size, "%s", text.c_str());
}

int Sondrix_CalibRecordFindPrevious(const char *serialNumber, char *offset, int offsetSize,
                                    char *coefficient, int coefficientSize, char *when, int whenSize)
{
    char path[PATH_SIZE];
    std::string content;
    if (serialNumber == nullptr || !RecordPath(path, sizeof path) || !ReadRecord(path, content))
        return -1;
    const std::string serial = RecordedText(serialNumber);
    std::vector<std::string> found;
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            break; /* a fragment that never got its line end */
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!SplitFields(line, fields) || fields.size() != FIELD_COUNT || fields[FIELD_SERIAL_NUMBER] != serial ||
            !WroteToTheSensor(fields[FIELD_OUTCOME]))
            continue;
        found = fields; /* the last such row wins */
    }
    if (found.empty() || !IsValueText(found[FIELD_OFFSET_BEFORE]) ||
        !IsValueText(found[FIELD_COEFFICIENT_BEFORE]))
        return -1;
    CopyOut(offset, offsetSize, found[FIELD_OFFSET_BEFORE]);
    CopyOut(coefficient, coefficientSize, found[FIELD_COEFFICIENT_BEFORE]);
    CopyOut(when, whenSize, found[FIELD_TIME]);
    return 1;
}
