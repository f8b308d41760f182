// The calibration record on disk: the header and the layout of a row,
// what a write cut short or a killed writer leaves, the line ends of a
// spreadsheet, and the previous calibration found in it, which never
// breaks the rule of what a calibration can produce.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calibration_record.h"
#include "tests/support/rt_fixture.h"

extern char **environ;

namespace {

const std::string kHeader =
    "Time,Serial Number,Product ID,Unit,Standard Concentration,Blank Mean (V),Blank SD (V),"
    "Blank Drift (V/min),Standard Mean (V),Standard SD (V),Standard Drift (V/min),Offset Before (V),"
    "Coefficient Before,New Offset (V),New Coefficient,Outcome,Blank Verdict,Standard Verdict";

// 2026-03-07 05:06:07, seconds since 1900.
const double kWhen = 3981848767.0;

class CalibRecordTest : public RtTest {
protected:
    CalibRecordRow saved(const char *serial, float beforeOffset, float beforeCoefficient,
                         CalibOutcome outcome = CALIB_OUTCOME_SAVED_CONFIRMED)
    {
        CalibRecordRow row{};
        row.secondsSince1900 = kWhen;
        row.serialNumber = serial;
        row.productId = "SDX-200";
        row.unit = "mg/L";
        row.concentration = "25";
        row.beforeKnown = true;
        row.beforeOffset = beforeOffset;
        row.beforeCoefficient = beforeCoefficient;
        row.newOffset = "0.153";
        row.newCoefficient = "25.000";
        row.outcome = outcome;
        return row;
    }

    std::vector<std::string> lines()
    {
        std::ifstream in(path(CALIB_RECORD_FILE_NAME), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> out;
        std::string text = all.str(), line;
        size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos) {
            out.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (start < text.size())
            out.push_back(text.substr(start) + "<no line end>");
        return out;
    }

    static int append(const CalibRecordRow &row)
    {
        char reason[128] = "";
        return Sondrix_CalibRecordAppend(&row, reason, sizeof reason);
    }

    // What the record offers for the sensor: "offset coefficient when",
    // "damaged offset coefficient", or "none"; " (unknown)" when the last
    // write has no outcome.
    static std::string previous(const char *serial, const char *product = "SDX-200")
    {
        CalibPrevious found{};
        char problem[512] = "";
        Sondrix_CalibRecordFindPrevious(serial, product, &found, problem, sizeof problem);
        std::string out = found.kind == CALIB_PREVIOUS_NONE      ? "none"
                          : found.kind == CALIB_PREVIOUS_DAMAGED ? std::string("damaged ") + found.offset + " " +
                                                                       found.coefficient
                                                                 : std::string(found.offset) + " " +
                                                                       found.coefficient + " " + found.when;
        return out + (found.outcomeUnknown ? " (unknown)" : "");
    }

    void writeRecord(const std::string &content)
    {
        std::ofstream(path(CALIB_RECORD_FILE_NAME), std::ios::binary) << content;
    }
};

TEST_F(CalibRecordTest, RowsFollowOneHeaderAndQuoteWhatNeedsIt)
{
    CalibPhaseStats blank, standard;
    Sondrix_CalibStatsReset(&blank);
    Sondrix_CalibStatsReset(&standard);
    for (int i = 0; i < 3; i++) {
        Sondrix_CalibStatsAdd(&blank, i, 0.1 + 0.001 * i);
        Sondrix_CalibStatsAdd(&standard, i, 1.5);
    }
    CalibRecordRow row = saved("SN,\"7\"", 0.076f, 153847.828125f);
    row.unit = "\xB5g/L"; // the sensor's Latin-1 micro sign
    row.blank = &blank;
    row.standard = &standard;
    row.blankVerdict = CALIB_VERDICT_SETTLING;
    row.standardVerdict = CALIB_VERDICT_STABLE;
    ASSERT_EQ(append(row), 1);
    CalibRecordRow declined = saved("SN1", 0, 0, CALIB_OUTCOME_DECLINED);
    declined.beforeKnown = false;
    declined.newOffset = declined.newCoefficient = nullptr;
    declined.secondsSince1900 = 4420070400.0; // 2040-01-25 05:20, past the 32-bit count from 1900
    ASSERT_EQ(append(declined), 1);

    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], kHeader);
    EXPECT_EQ(got[1], "2026-03-07T05:06:07,\"SN,\"\"7\"\"\",SDX-200,\xC2\xB5g/L,25,0.101000,0.001000,+0.060000,"
                      "1.500000,0.000000,+0.000000,0.076,153847.828,0.153,25.000,saved and confirmed,Settling,Stable");
    EXPECT_EQ(got[2], "2040-01-25T05:20:00,SN1,SDX-200,mg/L,25,,,,,,,,,,,declined,,");
}

// A write the disk cuts short leaves a fragment: the append says so, the
// next row starts on a line of its own, and the fragment is never taken
// for a row but named as a line that cannot be read.
TEST_F(CalibRecordTest, AShortWriteLeavesAFragmentThatIsClosedAndNamed)
{
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_SHORT_WRITE, 60, 1), 0);
    char reason[128] = "";
    CalibRecordRow cut = saved("SN1", 0.5f, 9.0f);
    EXPECT_EQ(Sondrix_CalibRecordAppend(&cut, reason, sizeof reason), -1);
    EXPECT_STREQ(reason, strerror(ENOSPC));
    RT_TestClearFaults();
    EXPECT_EQ(previous("SN1"), "0.076 50.000 2026-03-07T05:06:07") << "the fragment is not a row";

    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f)), 1);
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2].size(), 60u) << got[2];
    EXPECT_EQ(previous("SN1"), "0.153 25.000 2026-03-07T05:06:07");

    CalibPrevious found{};
    char problem[512] = "";
    Sondrix_CalibRecordFindPrevious("SN1", "SDX-200", &found, problem, sizeof problem);
    EXPECT_EQ(found.unreadableLine, 3);
    EXPECT_EQ(std::string(problem),
              "Line 3 of the calibration record " + path(CALIB_RECORD_FILE_NAME) + " cannot be read; it was left out.");
}

TEST_F(CalibRecordTest, ARecordThatCannotBeReadIsNamed)
{
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 1, RT_FAULT_NO_PERMISSION, 0, 1), 0);
    CalibPrevious found{};
    char problem[512] = "";
    Sondrix_CalibRecordFindPrevious("SN1", "SDX-200", &found, problem, sizeof problem);
    EXPECT_EQ(found.kind, CALIB_PREVIOUS_NONE);
    EXPECT_EQ(std::string(problem), "The calibration record " + path(CALIB_RECORD_FILE_NAME) + " cannot be read (" +
                                        strerror(EACCES) + ").");
}

// The writer killed at a random moment, many times: every line is a whole
// row, or a fragment that ends where the kernel breaks a write into pages
// (a fatal signal is taken between pages: about one kill in ten thousand
// lands there), which the next write closed and the reader leaves out.
TEST_F(CalibRecordTest, KilledWritersLeaveWholeRows)
{
    const std::string row = "2026-03-07T05:06:07,SN1,SDX-200,mg/L,25,,,,,,,0.076,50.000,0.153,25.000,"
                            "saved and confirmed,,";
    const std::string appender = resourceDir() + "/calibration_record_appender";
    const std::string record = path(CALIB_RECORD_FILE_NAME);
    for (int round = 0; round < 20; round++) {
        pid_t child = 0;
        char *argv[] = {const_cast<char *>(appender.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&child, appender.c_str(), nullptr, nullptr, argv, environ), 0);
        long long before = 0, now = 0;
        FileExists(record.c_str(), &before);
        // Killed once it has appended, at whatever point of a write it is.
        // Nothing here wakes the event loop, so the wait polls the size.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(FileExists(record.c_str(), &now) && now > before) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_GT(now, before) << "the writer never wrote";
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::vector<std::string> got = lines();
    ASSERT_GT(got.size(), 20u);
    EXPECT_EQ(got[0], kHeader);
    const std::string unended = "<no line end>";
    size_t offset = got[0].size() + 1;
    for (size_t i = 1; i < got.size(); i++) {
        const std::string &line = got[i];
        const bool last = i + 1 == got.size() && line.ends_with(unended);
        const std::string text = last ? line.substr(0, line.size() - unended.size()) : line;
        if (text != row) {
            EXPECT_TRUE(text.size() < row.size() && row.starts_with(text)) << "line " << i << ": " << line;
            EXPECT_EQ((offset + text.size()) % 4096, 0u) << "line " << i << " is cut inside a page: " << line;
        }
        offset += text.size() + 1;
    }
    EXPECT_EQ(previous("SN1"), "0.076 50.000 2026-03-07T05:06:07");
}

TEST_F(CalibRecordTest, PreviousIsWhatWasOnThisSensorBeforeItsLatestWrite)
{
    EXPECT_EQ(previous("SN1"), "none") << "no record";
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    ASSERT_EQ(append(saved("SN2", 1.0f, 2.0f)), 1);
    ASSERT_EQ(append(saved("SN1", 9.0f, 9.0f, CALIB_OUTCOME_DECLINED)), 1);
    ASSERT_EQ(append(saved("SN1", 9.0f, 9.0f, CALIB_OUTCOME_TOO_LOW)), 1);
    EXPECT_EQ(previous("SN1"), "0.076 50.000 2026-03-07T05:06:07") << "rows that wrote nothing do not count";
    EXPECT_EQ(previous("SN2"), "1.000 2.000 2026-03-07T05:06:07");
    EXPECT_EQ(previous("SN3"), "none");
    EXPECT_EQ(previous("SN1", "SDX-300"), "none") << "the same serial number on another product";

    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f, CALIB_OUTCOME_FACTORY_RESTORED)), 1);
    EXPECT_EQ(previous("SN1"), "0.153 25.000 2026-03-07T05:06:07");
    CalibRecordRow unknown = saved("SN1", 0, 0);
    unknown.beforeKnown = false;
    ASSERT_EQ(append(unknown), 1);
    EXPECT_EQ(previous("SN1"), "none") << "what was on it before its last write is not known";
}

TEST_F(CalibRecordTest, ASensorWithoutSerialNumberIsNeverMatched)
{
    for (const char *blank : {" ", ""})
        ASSERT_EQ(append(saved(blank, 0.5f, 99.0f)), 1);
    EXPECT_EQ(previous(" "), "none");
    EXPECT_EQ(previous(""), "none");
}

// The latest write is the latest by its time, wherever its row stands;
// a "writing" row with no outcome after it leaves the outcome unknown.
TEST_F(CalibRecordTest, TheLatestWriteByItsTimeCountsAndAWriteWithoutOutcomeIsUnknown)
{
    CalibRecordRow later = saved("SN1", 0.2f, 20.0f);
    later.secondsSince1900 = kWhen + 86400.0;
    ASSERT_EQ(append(later), 1);
    CalibRecordRow older = saved("SN1", 0.3f, 30.0f);
    older.secondsSince1900 = kWhen - 86400.0 * 365 * 6;
    ASSERT_EQ(append(older), 1);
    EXPECT_EQ(previous("SN1"), "0.200 20.000 2026-03-08T05:06:07");

    CalibRecordRow writing = saved("SN1", 0.4f, 40.0f, CALIB_OUTCOME_WRITING);
    writing.secondsSince1900 = kWhen + 2 * 86400.0;
    ASSERT_EQ(append(writing), 1);
    EXPECT_EQ(previous("SN1"), "0.400 40.000 2026-03-09T05:06:07 (unknown)");
    writing.outcome = CALIB_OUTCOME_SAVED_UNCONFIRMED;
    ASSERT_EQ(append(writing), 1);
    EXPECT_EQ(previous("SN1"), "0.400 40.000 2026-03-09T05:06:07");

    // The clock set back an hour between a write and its outcome: the
    // outcome still closes the write.
    writing = saved("SN1", 0.5f, 50.0f, CALIB_OUTCOME_WRITING);
    writing.secondsSince1900 = kWhen + 3 * 86400.0;
    ASSERT_EQ(append(writing), 1);
    writing.outcome = CALIB_OUTCOME_SAVED_CONFIRMED;
    writing.secondsSince1900 -= 3600.0;
    ASSERT_EQ(append(writing), 1);
    EXPECT_EQ(previous("SN1"), "0.500 50.000 2026-03-10T04:06:07");
}

// As LibreOffice saves it: CR LF line ends, and numbers without their
// trailing zeros. Read alike; new rows follow the file's line end.
TEST_F(CalibRecordTest, ARecordWithCrLfLineEndsIsReadAndAppendedToInKind)
{
    writeRecord(kHeader + "\r\n2026-03-07T05:06:07,SN1,SDX-200,mg/L,25,,,,,,,0.5,50,0.153,25,saved and confirmed\r\n");
    EXPECT_EQ(previous("SN1"), "0.500 50.000 2026-03-07T05:06:07");
    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f)), 1);
    std::ifstream in(path(CALIB_RECORD_FILE_NAME), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\r'), 3);
    EXPECT_EQ(previous("SN1"), "0.153 25.000 2026-03-07T05:06:07");
}

// Before-values no calibration could produce are offered as damaged,
// never as values to send.
struct DamagedCase {
    const char *offset, *coefficient;
};

class DamagedRecordTest : public CalibRecordTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedRecordTest, IsOfferedAsDamaged)
{
    writeRecord(kHeader + "\n2026-03-07T05:06:07,SN1,SDX-200,mg/L,25,,,,,,,\"" + GetParam().offset + "\",\"" +
                GetParam().coefficient + "\",0.153,25.000,saved and confirmed,,\n");
    std::string got = previous("SN1");
    EXPECT_TRUE(got.starts_with("damaged ")) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Values, DamagedRecordTest,
    ::testing::Values(DamagedCase{"nan", "nan"}, DamagedCase{"inf", "50.000"}, DamagedCase{"0.500", "infinity"},
                      DamagedCase{"0.500", "-nan"}, DamagedCase{"1e308", "50.000"}, DamagedCase{"0.500", "-1e308"},
                      DamagedCase{"-0.5", "50.000"}, DamagedCase{"0.500", "-50"}, DamagedCase{"6.0", "50.000"},
                      DamagedCase{"0.500", "0"}, DamagedCase{"0x1p-1", "50.000"}, DamagedCase{"1e-320", "50.000"},
                      DamagedCase{"0.500", "5e-324"}, DamagedCase{"0.500", "0.0001"},
                      DamagedCase{"0.07600000000000000000000000000000000000000000000000000000000001", "50.000"},
                      DamagedCase{" 0.5", "50.000"}, DamagedCase{"0.500", "1000000000000000000000000000000000000000"}));

// The rule on the values a write sends: "%1.3f" of an offset of 0 to 5 V
// and of a coefficient above 0 and finite in single precision.
TEST(CalibValuesTest, OnlyWhatACalibrationCanProduceFollowsTheRule)
{
    struct Case {
        double offset, coefficient;
        const char *offsetText, *coefficientText; // nullptr: refused
    } cases[] = {
        {0.0763, 50.0, "0.076", "50.000"},   {0.0, 0.2, "0.000", "0.200"},   {5.0, 1e6, "5.000", "1000000.000"},
        {5.0004, 1.0, nullptr, nullptr},     {5.001, 1.0, nullptr, nullptr}, {-0.0001, 1.0, nullptr, nullptr},
        {0.5, 0.0004, nullptr, nullptr},     {0.5, 0.0, nullptr, nullptr},   {0.5, -1.0, nullptr, nullptr},
        {0.5, 1e39, nullptr, nullptr},       {NAN, 1.0, nullptr, nullptr},   {0.5, INFINITY, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char offset[CALIB_VALUE_TEXT_SIZE], coefficient[CALIB_VALUE_TEXT_SIZE];
        bool ok = Sondrix_CalibFormatValues(c.offset, c.coefficient, offset, coefficient, sizeof offset);
        EXPECT_EQ(ok, c.offsetText != nullptr) << c.offset << " " << c.coefficient;
        if (ok) {
            EXPECT_STREQ(offset, c.offsetText);
            EXPECT_STREQ(coefficient, c.coefficientText);
        }
    }
    for (const char *text : {"0.5", "0.0760", " 0.076", "0.076 ", "+0.076", "0x1.000", "nan", "", "5.001", "-0.000"})
        EXPECT_FALSE(Sondrix_CalibValueTextsFollowTheRule(text, "1.000")) << text;
    EXPECT_FALSE(Sondrix_CalibValueTextsFollowTheRule("0.076", "0.000"));
    EXPECT_TRUE(Sondrix_CalibValueTextsFollowTheRule("0.076", "50.000"));
}

} // namespace
