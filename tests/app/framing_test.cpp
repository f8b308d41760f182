// What the line between the sensor and the host does to readings, end to
// end over a real pseudo-terminal: noise between lines, over-long lines, a
// mode command's late or doubled reply, lines that are no readings and a
// stalled program against the time stamps, an echoing adapter and a slow
// sensor. Every reading shown, recorded or stamped is one the sensor sent,
// at the time it was sent. The sensor and the program run in lockstep on
// the test's clock: every gap between bytes, every reply's lateness and
// every silence is exactly the time written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "records/reading_records.h"
#include "tests/app/app_fixture.h"

namespace {

const char kConnected[] = "SONDRIX is connected.";
const char kNoisePrefix[] = "The SONDRIX line carried noise: ";

std::vector<std::string> Numbered(int first, int count)
{
    std::vector<std::string> lines;
    for (int i = first; i < first + count; i++)
        lines.push_back(std::to_string(i));
    return lines;
}

class FramingTest : public AppTest {
protected:
    void TearDown() override
    {
        lockstep.reset();
        RT_TestClearClock();
        AppTest::TearDown();
    }

    /* The sensor on COM1, on the test's clock from now on. */
    sim::SimSensor &lockstepSensor(sim::SimConfig config = {})
    {
        sim::SimSensor &sensor = addSensor(1, std::move(config));
        lockstep = std::make_unique<LineLockstep>(sensor);
        return sensor;
    }
    sim::SimSensor &connectedSensor()
    {
        sim::SimSensor &sensor = lockstepSensor();
        startApp();
        connect();
        EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
        return sensor;
    }
    /* The operator opens the table page; the sensor streams as told. */
    static void enterTablePage()
    {
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
        ASSERT_TRUE(gRealTimeCollecting);
    }
    static std::vector<float> values()
    {
        std::vector<float> out;
        for (const DataResultRec *r = gDataResultRecHead; r != nullptr; r = r->next)
            out.push_back(r->value);
        return out;
    }
    static size_t recordCount() { return values().size(); }
    static std::string tableStatus() { return text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE); }
    static std::string mainStatus() { return text(gMainTabPanel, MAIN_MESSAGE); }
    /* Seconds the newest record's stamp lies behind the PC clock. */
    static double newestStampLag()
    {
        const DataResultRec *newest = gDataResultRecHead;
        while (newest && newest->next)
            newest = newest->next;
        double now = 0;
        GetCurrentDateTime(&now);
        return newest ? now - (double(newest->timeStamp) + RTC_UTIL_SECONDS_1900_TO_2000) : 1e9;
    }

    std::unique_ptr<LineLockstep> lockstep;
};

/* One case of a table: a name and what it sets up. */
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// ---- 1. A byte between streamed lines, with no line end, stands silent
// until the next line: it is noise, said once, and no reading takes it. A
// slow sensor's line arrives in pieces within the bound and is kept. ----

struct StrayCase {
    const char *name;
    const char *stray; // sent 50 ms after every line, then 950 ms of silence
    int byteDelayMs;
    bool noise;
};
class StrayByteTest : public FramingTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayByteTest, IsNoiseWhileALineInPiecesIsKept)
{
    const StrayCase &c = GetParam();
    sim::SimSensor &sensor = connectedSensor();
    enterTablePage();
    sensor.setReadings({"12.345", "2.5", "3.5", "4.5"});
    sensor.setStrayAfterLines(c.stray, 50);
    sensor.setByteDelayMs(c.byteDelayMs);
    sensor.setStreaming(true, 6); // one a second, as the table takes them
    ASSERT_TRUE(waitUntil([] { return recordCount() >= 5; }, 10000)) << recordCount();
    for (float v : values())
        EXPECT_TRUE(v == 12.345f || v == 2.5f || v == 3.5f || v == 4.5f) << v;
    if (c.noise)
        EXPECT_EQ(tableStatus().rfind(kNoisePrefix, 0), 0u) << tableStatus();
    else
        EXPECT_EQ(HOST_DEV_COMM_DroppedByteCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Line, StrayByteTest,
                         ::testing::Values(StrayCase{"StrayDigit", "7", 0, true},
                                           StrayCase{"StraySign", "-", 0, true},
                                           StrayCase{"PiecesTwentyMsApart", "", 20, false}),
                         CaseName<StrayCase>);

// The main page's stream display: the same noise, said once on its
// status line, and only the sensor's readings shown.
TEST_F(FramingTest, TheStreamOnTheMainPageShowsNoStrayByte)
{
    sim::SimSensor &sensor = connectedSensor();
    sensor.setReadings({"12.345", "2.5"});
    sensor.setStrayAfterLines("7", 50);
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 3), 0); // 4 a second
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    std::set<std::string> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown.insert(text(gMainPanel, PANEL_RESULT));
        return shown.count("12.345") && shown.count("2.5") &&
               mainStatus().rfind(kNoisePrefix, 0) == 0;
    }, 5000)) << mainStatus();
    shown.erase("");
    EXPECT_EQ(shown, (std::set<std::string>{"12.345", "2.5"}));
}

// ---- 2. An over-long line goes whole: no tail of it is a reading. ----

TEST_F(FramingTest, AnOverlongLineIsDroppedUpToItsLineEnd)
{
    sim::SimSensor &sensor = connectedSensor();
    enterTablePage();
    sensor.setStreaming(false, 6);
    const std::string cases[] = {
        std::string(298, 'Z') + "211.50",
        std::string(994, '0') + "210.50", // 1000 characters
        std::string(297, 'A') + "99.999",
    };
    size_t expected = 0;
    for (const std::string &line : cases) {
        sensor.injectBytes(line + "\r\n1.5\r\n");
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return recordCount() == expected; }, 5000)) << line.size();
    }
    EXPECT_EQ(values(), std::vector<float>(expected, 1.5f));
}

// ---- 2b. A line the link layer cut is no identity. ----

TEST_F(FramingTest, ACutIdentityLineIsNoIdentity)
{
    sim::SimConfig config;
    config.identityLine = "*Vantrel, SONDRIX, Concentration Sensor, SDX-200, mg/L, SN10482, 2.04";
    sim::SimSensor &sensor = lockstepSensor(config);
    startApp();
    connect();
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 0);
    EXPECT_NE(mainStatus(), kConnected);

    sensor.setIdentityLine(std::nullopt);
    connect();
    EXPECT_EQ(mainStatus(), kConnected);
}

// ---- 2c. The reply to 'S' that comes after its retry was answered, or
// twice, is the command's reply, not a reading. ----

struct LateModeReplyCase {
    const char *name;
    void (*arrange)(sim::SimSensor &);
};
class LateModeReplyTest : public FramingTest, public ::testing::WithParamInterface<LateModeReplyCase> {};

TEST_P(LateModeReplyTest, IsNoReading)
{
    sim::SimSensor &sensor = connectedSensor();
    sensor.setReadings({"1.5"});
    GetParam().arrange(sensor);
    enterTablePage();
    ASSERT_TRUE(waitUntil([] { return recordCount() >= 2; }, 5000));
    EXPECT_EQ(values(), std::vector<float>(recordCount(), 1.5f));
}

INSTANTIATE_TEST_SUITE_P(
    Line, LateModeReplyTest,
    ::testing::Values(LateModeReplyCase{"Late", [](sim::SimSensor &s) { s.delayReplies('S', 400, 1); }},
                      LateModeReplyCase{"Twice", [](sim::SimSensor &s) { s.doubleReplies('S', 1); }}),
    CaseName<LateModeReplyCase>);

// ---- 3. Every line takes its second, a reading or not, and a stall loses
// no reading: the newest stamp stays within 2 s of the clock. The sensor
// streams one a second. ----

struct StreamStampCase {
    const char *name;
    std::vector<std::string> script;
    bool stall; // the program stands still for 8 s of the clock
};
class StreamStampTest : public FramingTest, public ::testing::WithParamInterface<StreamStampCase> {};

TEST_P(StreamStampTest, StaysWithTheClock)
{
    const StreamStampCase &c = GetParam();
    sim::SimSensor &sensor = connectedSensor();
    enterTablePage();
    sensor.setReadings(c.script);
    RT_TestSetClock(3823748142.0, 1);
    sensor.setStreaming(true, 6);
    ASSERT_TRUE(waitUntil([] { return recordCount() >= 4; }, 5000));
    if (c.stall)
        lockstep->stallProgram(8);
    const size_t before = recordCount();
    // 20 s of the clock go by: the stall's 8 and 12 after it, or four
    // rounds of the script with a bad line in each.
    ASSERT_TRUE(waitUntil([&] { return recordCount() >= before + (c.stall ? 20 : 12); }, 15000));
    EXPECT_LE(newestStampLag(), 2.0);
    EXPECT_GE(newestStampLag(), -2.0);
    if (c.stall) {
        const std::vector<float> v = values();
        for (size_t i = 1; i < v.size(); i++)
            ASSERT_EQ(v[i], v[i - 1] + 1) << "no reading lost after " << v[i - 1];
    }
}

INSTANTIATE_TEST_SUITE_P(Line, StreamStampTest,
                         ::testing::Values(StreamStampCase{"OneLineInFourBad", {"1", "2", "3", "bad"}, false},
                                           StreamStampCase{"EightSecondStall", Numbered(1, 1000), true}),
                         CaseName<StreamStampCase>);

// ---- 5. Behind an echoing adapter, or at 20 ms a byte, the sensor is
// found and answers Get Data with its reading. ----

struct AdapterCase {
    const char *name;
    bool echo;
    int byteDelayMs;
};
class AdapterTest : public FramingTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterTest, ConnectsAndReads)
{
    const AdapterCase &c = GetParam();
    sim::SimSensor &sensor = lockstepSensor();
    sensor.setEcho(c.echo);
    sensor.setByteDelayMs(c.byteDelayMs);
    sensor.setReadings({"12.345"});
    startApp();
    connect();
    ASSERT_EQ(mainStatus(), kConnected);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "12.345");
    EXPECT_EQ(mainStatus(), kConnected);
}

INSTANTIATE_TEST_SUITE_P(Line, AdapterTest,
                         ::testing::Values(AdapterCase{"Echo", true, 0},
                                           AdapterCase{"TwentyMsAByte", false, 20},
                                           AdapterCase{"EchoAndSlow", true, 20}),
                         CaseName<AdapterCase>);

// The operator switches the main page's stream from 32 a second to one an
// hour, the sensor answers that after the retry (two time-outs late), and
// the operator goes straight on to the live table, whose own mode commands
// follow: the late answer of the rate before is no row there.
TEST_F(FramingTest, ALateReplyOfARateChangeIsNoRowOnTheDataPages)
{
    sim::SimSensor &sensor = connectedSensor();
    sensor.setReadings({"1.5"});
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0), 0); // 32 a second
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(waitUntil([] { return text(gMainPanel, PANEL_RESULT) == "1.5"; }, 5000));
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 16), 0); // one an hour
    sensor.delayReplies('S', 400, 1);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    enterTablePage();
    ASSERT_TRUE(waitUntil([] { return recordCount() >= 3; }, 5000)) << recordCount();
    EXPECT_EQ(values(), std::vector<float>(recordCount(), 1.5f));
}

}  // namespace
