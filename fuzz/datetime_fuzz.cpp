// The date library. Decomposing a count and composing its fields again
// gives the count, from 1900 and from 2000; the fields are a valid date and
// time; the two starting points convert into each other; every text fits
// its 32 bytes; fields composed from any integers, and any text read as a
// date, neither overflow nor walk without end.
#include <cstring>
#include <string>

#include "datetime/rtc_util.h"
#include "fuzz_input.h"

namespace {

// startYear is the epoch the count was taken from. A 32-bit count of seconds spans 49710 days, a
// little over 136 years, so the last year reached is 2036 from 1900 and 2136 from 2000; the bound
// of 137 leaves one year to spare.
void CheckFields(int year, int month, int day, int hour, int minute, int second, int startYear)
{
    fuzz::require(year >= startYear && year <= startYear + 137, "a year out of range");
    fuzz::require(RTC_UTIL_IsDateMonthYearValid(year, month, day) == 1 && day >= 1,
                  "not a date");
    fuzz::require(hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 &&
                      second < 60,
                  "not a time of day");
}

// One buffer serves all four formatters in turn. Only the short format is parsed back; it has to
// keep the full year and the seconds, since the recomposed count must match to the second.
void CheckTexts(uint32_t count)
{
    // Exactly 32 bytes each, so a longer text overruns the heap.
    char *text = new char[32];
    RTC_UTIL_FormatDateTimeInfoSince2000(count, text);
    fuzz::require(strlen(text) < 32, "a date text too long");
    RTC_UTIL_FormatShortDateTimeFormatSince2000(count, text);
    int year, month, day, hour, minute, second;
    RTC_UTIL_ConvertStrToDateAndTime(text, &year, &month, &day, &hour, &minute, &second);
    fuzz::require(RTC_UTIL_GetNumSecSince2000ToNow(year, month, day, hour, minute, second) == count,
                  "the short date text does not read back");
    // These two texts are not read back; the calls only exercise the 32-byte bound.
    RTC_UTIL_FormatDateTimeInfoForFilename(count, text);
    RTC_UTIL_FormatNumDayHourMinSec(count, text);
    delete[] text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    // Four bytes, highest first, with zeros once the input runs out: 00 01 51 80 gives 86400,
    // midnight on the second day of either epoch.
    uint32_t count = input.word();
    int year, month, day, hour, minute, second;

    RTC_UTIL_GetDateTimeInfoSince1900(count, &year, &month, &day, &hour, &minute, &second);
    CheckFields(year, month, day, hour, minute, second, 1900);
    // Starting from 0 makes a compose that writes nothing fail for every count but 0.
    uint32_t back = 0;
    RTC_UTIL_GetNumSecSinceJan1_1900ToNow(year, month, day, hour, minute, second, &back);
    fuzz::require(back == count, "1900: compose(decompose(count)) != count");

    RTC_UTIL_GetDateTimeInfoSince2000(count, &year, &month, &day, &hour, &minute, &second);
    CheckFields(year, month, day, hour, minute, second, 2000);
    fuzz::require(RTC_UTIL_GetNumSecSince2000ToNow(year, month, day, hour, minute, second) == count,
                  "2000: compose(decompose(count)) != count");

    // An earlier count lies before 2000, and the unsigned subtraction below would wrap.
    if (count != 0 && count >= RTC_UTIL_SECONDS_1900_TO_2000) {
        uint32_t since2000 = 0, since1900 = 0;
        RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(count, &since2000);
        fuzz::require(since2000 == count - RTC_UTIL_SECONDS_1900_TO_2000, "1900 to 2000");
        if (since2000 != 0) {
            RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(since2000, &since1900);
            fuzz::require(since1900 == count, "2000 to 1900");
        }
    }
    CheckTexts(count);

    int days, hours, minutes, seconds;
    // The largest count, 4294967295, is 49710 days, 6 hours, 28 minutes and 15 seconds, so the day
    // number fits an int.
    RTC_UTIL_ConvTime2NumDayHourMinSec(count, &days, &hours, &minutes, &seconds);
    uint32_t duration = 0;
    RTC_UTIL_ConvNumDayHourMinSec2Time(&duration, days, hours, minutes, seconds);
    fuzz::require(duration == count, "a duration does not compose back");

    // Any fields, and any text.
    int fields[6];
    // Words above 0x7FFFFFFF turn negative, so FF FF FF FF gives -1. The six fields take 24 bytes
    // after the count's four, which leaves the text to start at byte 28.
    for (int &field : fields)
        field = (int)input.word();
    uint32_t composed = 0;
    // Arbitrary fields have no expected result, so from here on the calls only have to return
    // without a fault.
    RTC_UTIL_GetNumSecSinceJan1_1900ToNow(fields[0], fields[1], fields[2], fields[3], fields[4],
                                          fields[5], &composed);
    RTC_UTIL_GetNumSecSince2000ToNow(fields[0], fields[1], fields[2], fields[3], fields[4],
                                     fields[5]);
    RTC_UTIL_IsDateMonthYearValid(fields[0], fields[1], fields[2]);
    char month3[6];
    RTC_UTIL_RetMonthStrForMonth(fields[1], month3);
    RTC_UTIL_ConvNumDayHourMinSec2Time(&duration, fields[0], fields[1], fields[2], fields[3]);
    std::string text = input.rest();
    // c_str() makes the parser's text end at the first NUL among the remaining bytes.
    RTC_UTIL_ConvertStrToDateAndTime(text.c_str(), &year, &month, &day, &hour, &minute, &second);
    return 0;
}
