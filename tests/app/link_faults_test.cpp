// A sensor line that misbehaves, end to end through a simulated sensor:
// stray bytes before a command, mode changes the sensor does not confirm,
// a link that goes away, and a line flooded with data.
#include <gtest/gtest.h>

#include <string>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "tests/app/app_fixture.h"

namespace {

class LinkFaultTest : public AppTest {
protected:
    sim::SimSensor &ConnectedSensor()
    {
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
        return sensor;
    }
};

struct StrayBytesCase {
    const char *name;
    const char *bytes; // on the line before Get Data is pressed
};
void PrintTo(const StrayBytesCase &c, std::ostream *out)
{
    *out << c.name;
}

class StrayBytesTest : public LinkFaultTest,
                       public ::testing::WithParamInterface<StrayBytesCase> {};

TEST_P(StrayBytesTest, GetDataShowsOnlyTheReplyToItsCommand)
{
    sim::SimSensor &sensor = ConnectedSensor();
    sensor.setReadings({"12.365"});
    const std::string bytes = GetParam().bytes;
    sensor.injectBytes(bytes);
    ASSERT_TRUE(waitUntil([&] { return SerialCom_GetRxCount() == int(bytes.size()); }, 5000));

    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "12.365");
}

INSTANTIATE_TEST_SUITE_P(
    Noise, StrayBytesTest,
    ::testing::Values(StrayBytesCase{"DigitWithoutLineEnd", "7"},
                      StrayBytesCase{"LineOfItsOwn", "9\r\n"},
                      StrayBytesCase{"LineWithOneLineEnd", "9\n"},
                      StrayBytesCase{"HalfALine", "\r\n4.2"}),
    [](const ::testing::TestParamInfo<StrayBytesCase> &info) { return info.param.name; });

TEST_F(LinkFaultTest, StreamShowsTheNewestWholeLineOfEachBurst)
{
    sim::SimSensor &sensor = ConnectedSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    sensor.setStreaming(false, 6); // only the lines below arrive
    ASSERT_TRUE(waitUntil([] { return gDeviceMode == DEVICE_MODE_STREAMING; }, 5000));

    // A burst and the start of the next line.
    sensor.injectBytes("1.1\r\n2.2\r\n3.3\r\n4.");
    ASSERT_TRUE(waitUntil([&] { return text(gMainPanel, PANEL_RESULT) == "3.3"; }, 5000));
    const unsigned since = TakeSystemTimeStamp();
    ASSERT_TRUE(waitUntil([&] { return TakeSystemTimeStamp() - since >= 3; }, 5000));
    // Three ticks later the half line is still no reading.
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "3.3");

    sensor.injectBytes("4\r\n");
    EXPECT_TRUE(waitUntil([&] { return text(gMainPanel, PANEL_RESULT) == "4.4"; }, 5000));
}

TEST_F(LinkFaultTest, UnconfirmedModeChangeIsSaidInRedAndTheControlsFollowTheOperator)
{
    sim::SimSensor &sensor = ConnectedSensor();
    UnansweredRepliesTimeOut timeOuts(sensor, tickMs);

    sensor.ignoreCommand('S', -1);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "The SONDRIX did not confirm streaming mode.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 1);
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);

    // A confirmed change puts the status line back.
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_GREEN);

    sensor.ignoreCommand('P', -1);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "The SONDRIX did not confirm polling mode.");
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 1);
}

// Presses Quit once the flood has really begun, from inside whatever loop
// is processing events at that moment.
struct QuitUnderFlood {
    sim::SimSensor *sensor;
    size_t floodBytes;
    static void Check(void *data)
    {
        auto *self = static_cast<QuitUnderFlood *>(data);
        if (self->sensor->floodRemaining() + 256 * 1024 > self->floodBytes) {
            RT_PostCall(Check, self);
            return;
        }
        RT_TestCommit(gMainPanel, PANEL_QUIT_BUTTON);
    }
};

TEST_F(LinkFaultTest, QuitTakesEffectWhileAStreamFloodsTheLine)
{
    sim::SimSensor &sensor = ConnectedSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);

    QuitUnderFlood quit{&sensor, 64u << 20};
    sensor.flood(quit.floodBytes);
    ASSERT_TRUE(waitUntil([] { return !text(gMainPanel, PANEL_RESULT).empty(); }, 5000));
    RT_PostCall(QuitUnderFlood::Check, &quit);
    // The tick's display loop and everything around it return to the event
    // loop while the sensor still floods.
    ASSERT_TRUE(waitUntil([] { return Sondrix_Comm_IsQuitRequested() == 1 && !gResultProcessing; },
                          5000));
    EXPECT_GT(sensor.floodRemaining(), 0u);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "99.999") << "never the tail of a line";
    sensor.flood(0);
}

// The reply to 'P' may well drown in the flood (the receive ring keeps the
// newest bytes); the command must still end, and say what it knows.
TEST_F(LinkFaultTest, PollingEndsWhileTheLineFloods)
{
    RT_TestSetClockSpeed(5); // the time-outs of a reply lost in the flood
    sim::SimSensor &sensor = ConnectedSensor();
    const size_t floodBytes = 64u << 20;
    sensor.flood(floodBytes);
    ASSERT_TRUE(waitUntil([&] { return sensor.floodRemaining() + 64 * 1024 < floodBytes; }, 5000));

    sensor.clearReceived();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_GT(sensor.floodRemaining(), 0u) << "the command ended while the flood goes on";
    ASSERT_FALSE(sensor.received().empty());
    EXPECT_EQ(sensor.received().front(), "P!");
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    sensor.flood(0);
}

// The sensor's line goes away (the pseudo-terminal hangs up) while the
// program is idle or showing a stream.
enum class Activity { Idle, Streaming, OnTheTablePage };

class LostLinkTest : public LinkFaultTest, public ::testing::WithParamInterface<Activity> {
protected:
    static bool LossShown()
    {
        return text(gMainTabPanel, MAIN_MESSAGE) == "The connection to the SONDRIX was lost.";
    }
    void ExpectTheWindowAsBeforeAConnection()
    {
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
        EXPECT_EQ(gCommLedState, COMM_LED_FAILED);
        EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 0);
        EXPECT_EQ(attribute(gMainPanel, PANEL_COMM_LED, ATTR_OFF_COLOR), COLOR_RED);
        EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
        EXPECT_EQ(value(gMainPanel, PANEL_STREAMING_LED), 0);
        EXPECT_EQ(attribute(gMainPanel, PANEL_STREAMING_LED, ATTR_OFF_COLOR), COLOR_RED);
        EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "");
        EXPECT_EQ(text(gMainPanel, PANEL_UNITS), "");
        EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
        EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
        EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX));
        EXPECT_EQ(text(gMainTabPanel, MAIN_SERIAL_NUMBER), "");
        EXPECT_EQ(activeTab(), 0);
        for (int page = 1; page <= 3; page++)
            EXPECT_TRUE(tabDimmed(page)) << "page " << page;
        EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 0);
    }
    /* How often the streaming LED changed at the ticks while `seconds`
     * passed at once. */
    static int StreamingLedChangesOver(double seconds)
    {
        struct Seen {
            int last = value(gMainPanel, PANEL_STREAMING_LED);
            int changes = 0;
        } seen;
        RT_SetTickObserver(
            [](void *data) {
                auto *s = static_cast<Seen *>(data);
                const int now = value(gMainPanel, PANEL_STREAMING_LED);
                s->changes += now != s->last;
                s->last = now;
            },
            &seen);
        RT_TestAdvanceClock(seconds);
        RT_SetTickObserver(nullptr, nullptr);
        return seen.changes;
    }
};

TEST_P(LostLinkTest, IsShownAndConnectFindsTheSensorAgain)
{
    const Activity activity = GetParam();
    keepLostLinksLost();
    sim::SimSensor &sensor = ConnectedSensor();
    sensor.setReadings({"3.141"});
    if (activity == Activity::OnTheTablePage) {
        ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
        ASSERT_TRUE(gRealTimeCollecting);
        ASSERT_FALSE(AppTest::attribute(gMainPanel, PANEL_RESULT, ATTR_VISIBLE));
    } else if (activity == Activity::Streaming) {
        ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0), 0);
        ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
        ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));
        ASSERT_TRUE(waitUntil([] { return text(gMainPanel, PANEL_RESULT) == "3.141"; }, 5000));
    } else {
        ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    }
    ASSERT_EQ(text(gMainPanel, PANEL_RESULT), "3.141");

    sensor.hangUp();
    ASSERT_TRUE(waitUntil(LossShown, 5000));
    ExpectTheWindowAsBeforeAConnection();
    EXPECT_FALSE(gRealTimeCollecting);
    EXPECT_TRUE(AppTest::attribute(gMainPanel, PANEL_RESULT, ATTR_VISIBLE));
    // The streaming LED no longer blinks: not at any tick of 300 ms.
    EXPECT_EQ(StreamingLedChangesOver(0.3), 0);

    // Plugged in again: Connect runs the ordinary search.
    ASSERT_TRUE(sensor.start(portsDir(), 1)) << sensor.lastError();
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
    EXPECT_EQ(text(gMainTabPanel, MAIN_SERIAL_NUMBER), "SN10482");
    EXPECT_FALSE(tabDimmed(1));
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "3.141");

    // Lost again, and the program still quits the ordinary way.
    sensor.hangUp();
    ASSERT_TRUE(waitUntil(LossShown, 5000));
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_QUIT_BUTTON), 0);
    EXPECT_EQ(Sondrix_Comm_IsQuitRequested(), 1);
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
}

// Clear pressed while Get Data waits on a silent sensor, then the line
// goes away: Get Data still runs, so the loss is shown only once it has
// ended, and nothing Get Data restores outlives the loss.
TEST_F(LostLinkTest, ShownAfterTheCommandAClickRanInsideOf)
{
    keepLostLinksLost();
    sim::SimSensor &sensor = ConnectedSensor();
    sensor.setSilent(true);
    struct Inside {
        sim::SimSensor *sensor;
        int clearPressed = -1;
        bool lossShownInsideGetData = false;
    } inside{&sensor};
    RT_PostCall(
        [](void *data) {
            auto *in = static_cast<Inside *>(data);
            in->clearPressed = RT_TestCommit(gMainPanel, PANEL_CLEAR_BUTTON);
            in->sensor->hangUp();
            const unsigned since = TakeSystemTimeStamp();
            waitUntil([&] { return LossShown() || TakeSystemTimeStamp() - since >= 10; }, 5000);
            in->lossShownInsideGetData = LossShown();
        },
        &inside);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    ASSERT_EQ(inside.clearPressed, 0);
    EXPECT_FALSE(inside.lossShownInsideGetData);

    ASSERT_TRUE(waitUntil(LossShown, 5000));
    ExpectTheWindowAsBeforeAConnection();
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
}

INSTANTIATE_TEST_SUITE_P(While, LostLinkTest,
                         ::testing::Values(Activity::Idle, Activity::Streaming,
                                           Activity::OnTheTablePage),
                         [](const ::testing::TestParamInfo<Activity> &info) {
                             switch (info.param) {
                             case Activity::Idle: return "Idle";
                             case Activity::Streaming: return "Streaming";
                             default: return "OnTheTablePage";
                             }
                         });

} // namespace
