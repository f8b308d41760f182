// Calendar fields and second counts since 1900 and 2000.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "datetime/rtc_util.h"

namespace {

// The defaulted comparison goes member by member, so one EXPECT_EQ checks all six calendar fields
// at once.
struct Fields {
    int year, month, day, hour, minute, second;
    bool operator==(const Fields &) const = default;
};

// GoogleTest finds this operator through the namespace of Fields and uses it to print a readable
// date when a comparison fails, instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Fields &f)
{
    return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute
               << ":" << f.second;
}

// Turns a count into fields from the chosen starting year; any year but 1900 is taken as 2000. The
// status is checked with EXPECT because ASSERT returns without a value and would not compile in a
// function that returns Fields.
Fields Split(int startYear, uint32_t count)
{
    Fields f{};
    int result = startYear == 1900 ? RTC_UTIL_GetDateTimeInfoSince1900(count, &f.year, &f.month,
                                                                        &f.day, &f.hour,
                                                                        &f.minute, &f.second)
                                   : RTC_UTIL_GetDateTimeInfoSince2000(count, &f.year, &f.month,
                                                                        &f.day, &f.hour,
                                                                        &f.minute, &f.second);
    EXPECT_EQ(result, 1);
    return f;
}

// The inverse of Split. The 2000 call returns its count directly, while the 1900 call reports a
// status and writes through a pointer. Here any year but 2000 is taken as 1900, the reverse of
// Split, so pass only these two years to the pair.
uint32_t Join(int startYear, const Fields &f)
{
    if (startYear == 2000)
        return RTC_UTIL_GetNumSecSince2000ToNow(f.year, f.month, f.day, f.hour, f.minute,
                                                f.second);
    uint32_t count = 0;
    EXPECT_EQ(RTC_UTIL_GetNumSecSinceJan1_1900ToNow(f.year, f.month, f.day, f.hour, f.minute,
                                                    f.second, &count),
              1);
    return count;
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct CalendarCase {
    const char *name;
    int startYear;
    uint32_t count;
    Fields fields;
};

// 5097600 is 59 days of 86400 seconds, the length of January and a 28-day February: it lands on 29
// February in 2000, a leap year, but on 1 March in 1900. 31622400 is 366 days, the whole of 2000.
// 3155673600 is 36524 days, a hundred years with 24 leap days. 4294967295 is the largest 32-bit
// count.
const CalendarCase kCalendarCases[] = {
    {"Zero1900", 1900, 0, {1900, 1, 1, 0, 0, 0}},
    {"Zero2000", 2000, 0, {2000, 1, 1, 0, 0, 0}},
    {"LeapDay2000", 2000, 5097600, {2000, 2, 29, 0, 0, 0}},
    {"NoLeapDay1900", 1900, 5097600, {1900, 3, 1, 0, 0, 0}},
    {"LastSecondOf2000", 2000, 31622399, {2000, 12, 31, 23, 59, 59}},
    {"FirstSecondOf2001", 2000, 31622400, {2001, 1, 1, 0, 0, 0}},
    {"End1900Range", 1900, 4294967295u, {2036, 2, 7, 6, 28, 15}},
    {"End2000Range", 2000, 4294967295u, {2136, 2, 7, 6, 28, 15}},
    {"March2100", 2000, 3160857600u, {2100, 3, 1, 0, 0, 0}},
    {"Feb28of2100", 2000, 3160857599u, {2100, 2, 28, 23, 59, 59}},
    {"Start2000From1900", 1900, 3155673600u, {2000, 1, 1, 0, 0, 0}},
};

class CalendarTest : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(CalendarTest, SplitsAndJoinsBothWays)
{
    const CalendarCase &c = GetParam();
    EXPECT_EQ(Split(c.startYear, c.count), c.fields);
    EXPECT_EQ(Join(c.startYear, c.fields), c.count);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, CalendarTest, ::testing::ValuesIn(kCalendarCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RtcUtil, SplitThenJoinGivesBackTheCount)
{
    // The fixed seed repeats the same counts on each run, so a failure can be reproduced.
    std::mt19937 random(2036);
    std::uniform_int_distribution<uint32_t> any(0, UINT32_MAX);
    // Both sides of a minute, a day, a 365-day year and a 366-day year, then the top of the range.
    std::vector<uint32_t> counts = {0, 1, 59, 60, 86399, 86400, 31535999, 31536000,
                                    31622399, 31622400, UINT32_MAX - 1, UINT32_MAX};
    for (int i = 0; i < 200000; i++)
        counts.push_back(any(random));
    for (int startYear : {1900, 2000})
        for (uint32_t count : counts)
            ASSERT_EQ(Join(startYear, Split(startYear, count)), count)
                << "from " << startYear << ": " << count;
}

TEST(RtcUtil, ChangeOfStartingPoint)
{
    uint32_t out = 77;
    EXPECT_EQ(RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(3155673600u, &out), 1);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(1, &out), 1);
    EXPECT_EQ(out, 3155673601u);

    out = 77; // zero inputs and missing outputs are refused and write nothing
    EXPECT_EQ(RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(0, &out), -1);
    EXPECT_EQ(RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(0, &out), -1);
    EXPECT_EQ(out, 77u);
    // The count is nonzero, so the refusal can only come from the missing output.
    EXPECT_EQ(RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(5, nullptr), -1);

    // Every instant both ranges hold converts exactly, both ways.
    std::mt19937 random(7);
    // Starts at 1 because 0 is refused, and ends where adding the offset between the two starting
    // points still fits in 32 bits.
    std::uniform_int_distribution<uint32_t> shared(1, UINT32_MAX - RTC_UTIL_SECONDS_1900_TO_2000);
    for (int i = 0; i < 20000; i++) {
        const uint32_t since2000 = shared(random);
        uint32_t since1900 = 0, back = 0;
        ASSERT_EQ(RTC_UTIL_GetNumSecSince1900_WithTimeSince2000(since2000, &since1900), 1);
        ASSERT_EQ(since1900, since2000 + RTC_UTIL_SECONDS_1900_TO_2000);
        ASSERT_EQ(RTC_UTIL_GetNumSecSince2000_WithTimeSince1900(since1900, &back), 1);
        ASSERT_EQ(back, since2000);
    }
}

TEST(RtcUtil, MissingOutputsAreRefused)
{
    int a = 5, b = 5, c = 5, d = 5, e = 5;
    EXPECT_EQ(RTC_UTIL_GetDateTimeInfoSince1900(100, &a, &b, &c, &d, &e, nullptr), -1);
    // The variable a stands in for the seconds output, so the first pointer is the only one
    // missing.
    EXPECT_EQ(RTC_UTIL_GetDateTimeInfoSince2000(100, nullptr, &b, &c, &d, &e, &a), -1);
    // Five variables still at 5 add up to 25: the two refused splits wrote to none of them.
    EXPECT_EQ(a + b + c + d + e, 25);
    EXPECT_EQ(RTC_UTIL_GetNumSecSinceJan1_1900ToNow(2000, 1, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(RTC_UTIL_FormatDateTimeInfoSince2000(0, nullptr), -1);
    EXPECT_EQ(RTC_UTIL_ConvTime2NumDayHourMinSec(5, &a, &b, &c, nullptr), -1);
    EXPECT_EQ(RTC_UTIL_ConvNumDayHourMinSec2Time(nullptr, 1, 1, 1, 1), -1);
    EXPECT_EQ(RTC_UTIL_ConvertStrToDateAndTime(nullptr, &a, &b, &c, &d, &e, &a), -1);
}

struct ValidityCase {
    const char *name;
    int year, month, day, result;
};

// 2000 has a 29 February because it divides by 400; 1900 and 2100 divide by 100 but not by 400.
// Day 0 gives 1, so a result of 1 does not promise a day of at least 1.
const ValidityCase kValidityCases[] = {
    {"Feb29of2000", 2000, 2, 29, 1},  {"Feb29of1900", 1900, 2, 29, -1},
    {"Feb29of2100", 2100, 2, 29, -1}, {"April31", 2021, 4, 31, -1},
    {"January31", 2021, 1, 31, 1},    {"January32", 2021, 1, 32, -1},
    {"Month0", 2021, 0, 1, -1},       {"Month13", 2021, 13, 1, -1},
    {"Day0Passes", 2021, 5, 0, 1},
};

class DateValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(DateValidityTest, ChecksMonthAndUpperDay)
{
    const ValidityCase &c = GetParam();
    EXPECT_EQ(RTC_UTIL_IsDateMonthYearValid(c.year, c.month, c.day), c.result);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateValidityTest, ::testing::ValuesIn(kValidityCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RtcUtil, Texts)
{
    // A single-digit day, hour excepted, shows the zero padding: minute 4 and second 9 come out as
    // 04 and 09.
    const uint32_t jan5 = RTC_UTIL_GetNumSecSince2000ToNow(2020, 1, 5, 13, 4, 9);
    char text[32] = "";
    RTC_UTIL_FormatDateTimeInfoSince2000(jan5, text);
    EXPECT_STREQ(text, "Jan 05, 2020 13:04:09");
    RTC_UTIL_FormatShortDateTimeFormatSince2000(jan5, text);
    EXPECT_STREQ(text, "01/05/2020 13:04:09");
    RTC_UTIL_FormatDateTimeInfoForFilename(jan5, text);
    EXPECT_STREQ(text, "Jan_05_2020_130409");

    EXPECT_EQ(RTC_UTIL_RetMonthStrForMonth(12, text), 1);
    EXPECT_STREQ(text, "Dec");
    // A month out of range also returns 1; only the text "Error" tells it apart.
    EXPECT_EQ(RTC_UTIL_RetMonthStrForMonth(13, text), 1);
    EXPECT_STREQ(text, "Error");

    // 90061 is 86400 + 3600 + 60 + 1, one of each unit.
    EXPECT_EQ(RTC_UTIL_FormatNumDayHourMinSec(90061, text), 1);
    EXPECT_STREQ(text, "01:01:01:01");
    // A duration of 0 is refused, and the text of the call before stays in the buffer.
    EXPECT_EQ(RTC_UTIL_FormatNumDayHourMinSec(0, text), -1);
    EXPECT_STREQ(text, "01:01:01:01");

    uint32_t duration = 0;
    RTC_UTIL_ConvNumDayHourMinSec2Time(&duration, 1, 1, 1, 1);
    EXPECT_EQ(duration, 90061u);

    int y, mo, d, h, mi, s;
    EXPECT_EQ(RTC_UTIL_ConvertStrToDateAndTime("03/07/2021 08:15:42", &y, &mo, &d, &h, &mi, &s),
              1);
    // The text is read month first: 03/07/2021 is 7 March.
    EXPECT_EQ((Fields{y, mo, d, h, mi, s}), (Fields{2021, 3, 7, 8, 15, 42}));
    // Text that is not a date returns 1 as well, with all six fields set to 0. The fields held
    // nonzero values from the call before, so the zeros were written by this one.
    EXPECT_EQ(RTC_UTIL_ConvertStrToDateAndTime("garbage", &y, &mo, &d, &h, &mi, &s), 1);
    EXPECT_EQ((Fields{y, mo, d, h, mi, s}), (Fields{0, 0, 0, 0, 0, 0}));
}

} // namespace
