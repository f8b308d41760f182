/*
 * rtc_util.cpp - calendar fields and second counts since 1900 and 2000.
 *
 * Decomposition walks whole years, then whole months, from the starting
 * point; composition adds the same lengths back. At most 136 years and 12
 * months are walked, so every call costs a fixed, small amount.
 */
#include "datetime/rtc_util.h"

#include <stdio.h>
#include <string.h>

enum : uint32_t {
    SECONDS_PER_DAY = 86400u,
    SECONDS_PER_HOUR = 3600u,
    SECONDS_PER_MINUTE = 60u,
    SECONDS_PER_COMMON_YEAR = 365u * SECONDS_PER_DAY,
    SECONDS_PER_LEAP_YEAR = 366u * SECONDS_PER_DAY,
};

enum { FORMAT_TEXT_SIZE = 32 };

static const char *const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

static bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

static int DaysInMonth(int year, int month)
{
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

static uint32_t SecondsInYear(int year)
{
    return IsLeapYear(year) ? SECONDS_PER_LEAP_YEAR : SECONDS_PER_COMMON_YEAR;
}

static int Decompose(int startYear, uint32_t count, int *year, int *month, int *day, int *hour,
                     int *minute, int *second)
{
    if (!year || !month || !day || !hour || !minute || !second)
        return -1;
    int y = startYear;
    while (count > SECONDS_PER_COMMON_YEAR - 1) {
        if (IsLeapYear(y) && count < SECONDS_PER_LEAP_YEAR)
            break; /* the last day of a leap year */
        count -= SecondsInYear(y);
        y++;
    }
    int m = 1;
    while (count >= (uint32_t)DaysInMonth(y, m) * SECONDS_PER_DAY) {
        count -= (uint32_t)DaysInMonth(y, m) * SECONDS_PER_DAY;
        m++;
    }
    *year = y;
    *month = m;
    *day = (int)(count / SECONDS_PER_DAY) + 1;
    *hour = (int)((count % SECONDS_PER_DAY) / SECONDS_PER_HOUR);
    *minute = (int)((count % SECONDS_PER_HOUR) / SECONDS_PER_MINUTE);
    *second = (int)(count % SECONDS_PER_MINUTE);
    return 1;
}

/* Callers keep the month in 1..12 and the year at or after the start;
 * anything else is clamped so the walk stays bounded. */
static uint32_t Compose(int startYear, int year, int month, int day, int hour, int minute,
                        int second)
{
    uint32_t count = (uint32_t)second + (uint32_t)minute * SECONDS_PER_MINUTE +
                     (uint32_t)hour * SECONDS_PER_HOUR;
    if (day >= 2)
        count += (uint32_t)(day - 1) * SECONDS_PER_DAY;
    if (month > 12)
        month = 12;
    for (int m = 1; m < month; m++)
        count += (uint32_t)DaysInMonth(year, m) * SECONDS_PER_DAY;
    for (int y = startYear; y < year && y < startYear + 1000; y++)
        count += SecondsInYear(y);
    return count;
}

int RTC_UTIL_GetDateTimeInfoSince1900(uint32_t seconds, int *year, int *month, int *day,
                                      int *hour, int *minute, int *second)
{
    return Decompose(1900, seconds, year, month, day, hour, minute, second);
}

int RTC_UTIL_GetDateTimeInfoSince2000(uint32_t seconds, int *year, int *month, int *day,
                                      int *hour, int *minute, int *second)
{
    return Decompose(2000, seconds, year, month, day, hour, minute, second);
}

int RTC_UTIL_GetNumSecSinceJan1_1900ToNow(int year, int month, int day, int hour, int minute,
                                          int second, uint32_t *seconds)
{
    if (!seconds)
        return -1;
    *seconds = Compose(1900, year, month, day, hour, minute, second);
    return 1;
}

uint32_t RTC_UTIL_GetNumSecSince2000ToNow(int year, int month, int day, int hour, int minute,
                                          int second)
{
    return Compose(2000, year, month, day, hour, minute, second);
}

int RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(uint32_t since1900, uint32_t *since2000)
{
    int y, mo, d, h, mi, s;
    if (since1900 == 0 || !since2000)
        return -1;
    Decompose(1900, since1900, &y, &mo, &d, &h, &mi, &s);
    *since2000 = Compose(2000, y, mo, d, h, mi, s);
    return 1;
}

int RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(uint32_t since2000, uint32_t *since1900)
{
    int y, mo, d, h, mi, s;
    if (since2000 == 0 || !since1900)
        return -1;
    Decompose(2000, since2000, &y, &mo, &d, &h, &mi, &s);
    *since1900 = Compose(1900, y, mo, d, h, mi, s);
    return 1;
}

int RTC_UTIL_FormatDateTimeInfoSince2000(uint32_t seconds, char *text)
{
    int y, mo, d, h, mi, s;
    if (!text)
        return -1;
    Decompose(2000, seconds, &y, &mo, &d, &h, &mi, &s);
    snprintf(text, FORMAT_TEXT_SIZE, "%s %02d, %d %02d:%02d:%02d", kMonthAbbreviations[mo - 1], d,
             y, h, mi, s);
    return 1;
}

int RTC_UTIL_FormatShortDateTimeFormatSince2000(uint32_t seconds, char *text)
{
    int y, mo, d, h, mi, s;
    if (!text)
        return -1;
    Decompose(2000, seconds, &y, &mo, &d, &h, &mi, &s);
    snprintf(text, FORMAT_TEXT_SIZE, "%02d/%02d/%d %02d:%02d:%02d", mo, d, y, h, mi, s);
    return 1;
}

int RTC_UTIL_FormatDateTimeInfoForFilename(uint32_t seconds, char *text)
{
    int y, mo, d, h, mi, s;
    if (!text)
        return -1;
    Decompose(2000, seconds, &y, &mo, &d, &h, &mi, &s);
    snprintf(text, FORMAT_TEXT_SIZE, "%s_%02d_%d_%02d%02d%02d", kMonthAbbreviations[mo - 1], d, y,
             h, mi, s);
    return 1;
}

int RTC_UTIL_RetMonthStrForMonth(int month, char *text)
{
    if (text)
        snprintf(text, 6, "%s", month >= 1 && month <= 12 ? kMonthAbbreviations[month - 1] : "Error");
    return 1;
}

int RTC_UTIL_IsDateMonthYearValid(int year, int month, int day)
{
    if (month < 1 || month > 12)
        return -1;
    return day <= DaysInMonth(year, month) ? 1 : -1;
}

int RTC_UTIL_ConvTime2NumDayHourMinSec(uint32_t duration, int *days, int *hours, int *minutes,
                                       int *seconds)
{
    if (!days || !hours || !minutes || !seconds)
        return -1;
    *days = (int)(duration / SECONDS_PER_DAY);
    *hours = (int)((duration % SECONDS_PER_DAY) / SECONDS_PER_HOUR);
    *minutes = (int)((duration % SECONDS_PER_HOUR) / SECONDS_PER_MINUTE);
    *seconds = (int)(duration % SECONDS_PER_MINUTE);
    return 1;
}

int RTC_UTIL_ConvNumDayHourMinSec2Time(uint32_t *duration, int days, int hours, int minutes,
                                       int seconds)
{
    if (!duration)
        return -1;
    *duration = (uint32_t)days * SECONDS_PER_DAY + (uint32_t)hours * SECONDS_PER_HOUR +
                (uint32_t)minutes * SECONDS_PER_MINUTE + (uint32_t)seconds;
    return 1;
}

int RTC_UTIL_FormatNumDayHourMinSec(uint32_t duration, char *text)
{
    int d, h, m, s;
    if (duration == 0 || !text)
        return -1;
    RTC_UTIL_ConvTime2NumDayHourMinSec(duration, &d, &h, &m, &s);
    snprintf(text, FORMAT_TEXT_SIZE, "%02d:%02d:%02d:%02d", d, h, m, s);
    return 1;
}

int RTC_UTIL_ConvertStrToDateAndTime(const char *text, int *year, int *month, int *day,
                                     int *hour, int *minute, int *second)
{
    if (!text || !year || !month || !day || !hour || !minute || !second)
        return -1;
    int fields[6] = {0, 0, 0, 0, 0, 0}; /* month, day, year, hour, minute, second */
    sscanf(text, "%2d/%2d/%9d %2d:%2d:%2d", &fields[0], &fields[1], &fields[2], &fields[3],
           &fields[4], &fields[5]);
    *month = fields[0];
    *day = fields[1];
    *year = fields[2];
    *hour = fields[3];
    *minute = fields[4];
    *second = fields[5];
    return 1;
}
