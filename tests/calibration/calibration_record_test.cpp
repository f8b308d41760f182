// The calibration record on disk: the header and the layout of a row,
// what a write cut short or a killed writer leaves, and the previous
// calibration found in it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    "Coefficient Before,New Offset (V),New Coefficient,Outcome";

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

    static std::string previous(const char *serial)
    {
        char offset[32] = "", coefficient[32] = "", when[32] = "";
        if (Sondrix_CalibRecordFindPrevious(serial, offset, sizeof offset, coefficient, sizeof coefficient, when,
                                            sizeof when) != 1)
            return "none";
        return std::string(offset) + " " + coefficient + " " + when;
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
    ASSERT_EQ(append(row), 1);
    CalibRecordRow declined = saved("SN1", 0, 0, CALIB_OUTCOME_DECLINED);
    declined.beforeKnown = false;
    declined.newOffset = declined.newCoefficient = nullptr;
    ASSERT_EQ(append(declined), 1);

    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], kHeader);
    EXPECT_EQ(got[1], "2026-03-07T05:06:07,\"SN,\"\"7\"\"\",SDX-200,\xC2\xB5g/L,25,0.101000,0.001000,+0.060000,"
                      "1.500000,0.000000,+0.000000,0.076,153847.828,0.153,25.000,saved and confirmed");
    EXPECT_EQ(got[2], "2026-03-07T05:06:07,SN1,SDX-200,mg/L,25,,,,,,,,,,,declined");
}

// A write the disk cuts short is completed from where it stopped.
TEST_F(CalibRecordTest, AShortWriteIsCompleted)
{
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_SHORT_WRITE, 7, 3), 0);
    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f)), 1);
    RT_TestClearFaults();
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], got[1].substr(0, got[1].find(",0.076,")) + ",0.153,25.000,0.153,25.000,saved and confirmed");
}

// What a writer stopped in the middle of a row leaves: the next row starts
// on a line of its own, and the fragment is never taken for a row.
TEST_F(CalibRecordTest, AFragmentIsClosedAndSkipped)
{
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    std::string whole = lines()[1];
    {
        std::ofstream out(path(CALIB_RECORD_FILE_NAME), std::ios::binary | std::ios::app);
        out << whole.substr(0, 60);
    }
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 1), 0);
    char reason[128] = "";
    CalibRecordRow next = saved("SN1", 0.5f, 9.0f);
    EXPECT_EQ(Sondrix_CalibRecordAppend(&next, reason, sizeof reason), -1);
    EXPECT_STRNE(reason, "");
    RT_TestClearFaults();
    EXPECT_EQ(previous("SN1"), "0.076 50.000 2026-03-07T05:06:07") << "the fragment is not a row";

    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f)), 1);
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], whole);
    EXPECT_EQ(got[2], whole.substr(0, 60));
    EXPECT_EQ(previous("SN1"), "0.153 25.000 2026-03-07T05:06:07");
}

// The writer killed at a random moment, many times: every line is whole.
TEST_F(CalibRecordTest, KilledWritersLeaveWholeRows)
{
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
    for (size_t i = 1; i < got.size(); i++) {
        EXPECT_EQ(std::count(got[i].begin(), got[i].end(), ','), 15) << "line " << i << ": " << got[i];
        EXPECT_TRUE(got[i].ends_with(",saved and confirmed")) << "line " << i << ": " << got[i];
    }
}

TEST_F(CalibRecordTest, PreviousIsWhatWasOnThisSensorBeforeItsLastWrite)
{
    EXPECT_EQ(previous("SN1"), "none") << "no record";
    ASSERT_EQ(append(saved("SN1", 0.076f, 50.0f)), 1);
    ASSERT_EQ(append(saved("SN2", 1.0f, 2.0f)), 1);
    ASSERT_EQ(append(saved("SN1", 9.0f, 9.0f, CALIB_OUTCOME_DECLINED)), 1);
    ASSERT_EQ(append(saved("SN1", 9.0f, 9.0f, CALIB_OUTCOME_TOO_LOW)), 1);
    EXPECT_EQ(previous("SN1"), "0.076 50.000 2026-03-07T05:06:07") << "rows that wrote nothing do not count";
    EXPECT_EQ(previous("SN2"), "1.000 2.000 2026-03-07T05:06:07");
    EXPECT_EQ(previous("SN3"), "none");

    ASSERT_EQ(append(saved("SN1", 0.153f, 25.0f, CALIB_OUTCOME_FACTORY_RESTORED)), 1);
    EXPECT_EQ(previous("SN1"), "0.153 25.000 2026-03-07T05:06:07");
    CalibRecordRow unknown = saved("SN1", 0, 0);
    unknown.beforeKnown = false;
    ASSERT_EQ(append(unknown), 1);
    EXPECT_EQ(previous("SN1"), "none") << "what was on it before its last write is not known";
}

} // namespace
