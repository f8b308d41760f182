/*
 * rtc_util.h - conversions between calendar fields and second counts
 * from 1 January 1900 and from 1 January 2000.
 *
 * Gregorian calendar throughout, no time zones, no daylight saving, no
 * leap seconds: a count is the number of calendar seconds elapsed since
 * its starting point, in whatever local time its producer meant. Counts
 * are unsigned 32-bit: from 1900 they reach 7 February 2036, 06:28:15,
 * from 2000 they reach 7 February 2136, 06:28:15; beyond, they wrap.
 *
 * Results: 1 for success, -1 for a refused call (a missing output, or a
 * zero input where noted). A refused call writes no output. Every
 * function is pure and may be called from any thread.
 */
#pragma once

#include <stdint.h>

/* Seconds from 1 January 1900 to 1 January 2000. */
#define RTC_UTIL_SECONDS_1900_TO_2000 3155673600u

/* Count -> calendar fields (month 1-12, day 1-31). -1 if any output is
 * missing. */
int RTC_UTIL_GetDateTimeInfoSince1900(uint32_t seconds, int *year, int *month, int *day,
                                      int *hour, int *minute, int *second);
int RTC_UTIL_GetDateTimeInfoSince2000(uint32_t seconds, int *year, int *month, int *day,
                                      int *hour, int *minute, int *second);

/* Calendar fields -> count, modulo 2^32. The month must be 1 to 12 and the
 * year not before the starting year; day 0 counts as day 1. The 1900 form
 * writes the count to *seconds (required) and returns 1. */
int RTC_UTIL_GetNumSecSinceJan1_1900ToNow(int year, int month, int day, int hour, int minute,
                                          int second, uint32_t *seconds);
uint32_t RTC_UTIL_GetNumSecSince2000ToNow(int year, int month, int day, int hour, int minute,
                                          int second);

/* The same instant from the other starting point. -1 if the input is 0 or
 * the output is missing. */
int RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(uint32_t since1900, uint32_t *since2000);
int RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(uint32_t since2000, uint32_t *since1900);

/* Texts of a count since 2000. The output must hold at least 32 bytes.
 *   "Jan 05, 2020 13:04:09", "01/05/2020 13:04:09", "Jan_05_2020_130409" */
int RTC_UTIL_FormatDateTimeInfoSince2000(uint32_t seconds, char *text);
int RTC_UTIL_FormatShortDateTimeFormatSince2000(uint32_t seconds, char *text);
int RTC_UTIL_FormatDateTimeInfoForFilename(uint32_t seconds, char *text);

/* The month's abbreviation ("Jan".."Dec"), or "Error" outside 1 to 12;
 * text must hold 6 bytes. Always 1 (a missing text is left alone). */
int RTC_UTIL_RetMonthStrForMonth(int month, char *text);

/* 1 if the month is 1 to 12 and the day does not exceed its length in that
 * year; else -1. Only the upper bound of the day is tested. */
int RTC_UTIL_IsDateMonthYearValid(int year, int month, int day);

/* Durations. */
int RTC_UTIL_ConvTime2NumDayHourMinSec(uint32_t duration, int *days, int *hours, int *minutes,
                                       int *seconds);
int RTC_UTIL_ConvNumDayHourMinSec2Time(uint32_t *duration, int days, int hours, int minutes,
                                       int seconds);
/* "DD:HH:MM:SS"; -1 if the duration is 0 or the text is missing. The text
 * must hold 32 bytes. */
int RTC_UTIL_FormatNumDayHourMinSec(uint32_t duration, char *text);

/* Reads "MM/DD/YYYY HH:MM:SS" into the six fields; fields the text does not
 * give are set to 0. -1 if any argument is missing, else 1. */
int RTC_UTIL_ConvertStrToDateAndTime(const char *text, int *year, int *month, int *day,
                                     int *hour, int *minute, int *second);
