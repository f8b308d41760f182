// What the sensor sends as a reading, end to end through a simulated
// sensor: only a line that is a number is shown, a reply that did not come
// or came late is said and never taken for another command's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "tests/app/app_fixture.h"

namespace {

const char kConnected[] = "SONDRIX is connected.";
const char kNotAReading[] = "The SONDRIX sent a reply that is not a reading.";
const char kNoReply[] = "No reply from the SONDRIX.";

class ReadingRepliesTest : public AppTest {
protected:
    sim::SimSensor &connectedSensor()
    {
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        EXPECT_EQ(status(), kConnected);
        return sensor;
    }
    static std::string status() { return text(gMainTabPanel, MAIN_MESSAGE); }
    static std::string result() { return text(gMainPanel, PANEL_RESULT); }
    static size_t readingsAsked(const sim::SimSensor &sensor)
    {
        auto all = sensor.received();
        return (size_t)std::count(all.begin(), all.end(), std::string("R!"));
    }
};

TEST_F(ReadingRepliesTest, GetDataShowsOnlyReadingsAndSaysWhatCameInstead)
{
    RT_TestSetClockSpeed(10); // the time-out after an echo
    sim::SimSensor &sensor = connectedSensor();
    UnansweredRepliesTimeOut timeOuts(sensor, tickMs); // a silent sensor's pass at once
    const struct {
        const char *reply;
        const char *shown;   // the result display afterwards
        const char *status;
        int colour;
    } steps[] = {
        {"-0.012", "-0.012", kConnected, COLOR_DARK_GREEN},
        {"4.212.385", "-0.012", kNotAReading, COLOR_DARK_RED},
        {"12.\xe9" "375", "-0.012", kNotAReading, COLOR_DARK_RED},
        {"E", "-0.012", kNotAReading, COLOR_DARK_RED},
        {".", "-0.012", kNotAReading, COLOR_DARK_RED},
        {"12.", "12.", kConnected, COLOR_DARK_GREEN},
        {".25", ".25", kConnected, COLOR_DARK_GREEN},
        // Lines the link layer cut: what is left looks whole, and is not.
        {";98.468", ".25", "The SONDRIX line carried noise: 1 bytes dropped.", COLOR_DARK_RED},
        {"+1.5e2", "+1.5e2", kConnected, COLOR_DARK_GREEN},
        {"*12.5", "+1.5e2", "The SONDRIX line carried noise: 2 bytes dropped.", COLOR_DARK_RED},
        {"R!", "+1.5e2", kNoReply, COLOR_DARK_RED},  // an echo, and no reply after it
        {"205.5\x10" "0", "+1.5e2", kNotAReading, COLOR_DARK_RED},
        {"7.5", "7.5", kConnected, COLOR_DARK_GREEN},
    };
    for (const auto &step : steps) {
        sensor.setReplyOverride('R', std::string(step.reply));
        ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
        EXPECT_EQ(result(), step.shown) << step.reply;
        EXPECT_EQ(status(), step.status) << step.reply;
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), step.colour)
            << step.reply;
    }
    sensor.setReplyOverride('R', std::string("205.5\0" "0", 7));
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(result(), "7.5") << "a NUL cuts 205.5 out of 205.50";
    EXPECT_EQ(status(), "The SONDRIX line carried noise: 4 bytes dropped.");
    sensor.setReplyOverride('R', std::nullopt);

    sensor.setSilent(true);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(result(), "7.5");
    EXPECT_EQ(status(), kNoReply);
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
}

// Each reply comes a little after its command timed out (the time-out is
// 11 ticks of 20 ms, on a clock four times as fast as real: 55 ms).
// Whatever Get Data shows must be the reply to the last 'R' it sent,
// never one to an earlier request.
TEST_F(ReadingRepliesTest, ALateReplyIsNeverTakenForTheNextCommands)
{
    RT_TestSetClockSpeed(4);
    sim::SimSensor &sensor = connectedSensor();
    std::vector<std::string> script;
    for (int i = 1; i <= 40; i++)
        script.push_back(std::to_string(i) + ".5");
    sensor.setReadings(script);
    const auto shownIsTheLastAsked = [&] {
        const size_t asked = readingsAsked(sensor);
        return asked > 0 && result() == script[(asked - 1) % script.size()];
    };

    sensor.setReplyDelayMs(68);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    if (result().empty())
        EXPECT_EQ(status(), kNoReply);
    else
        EXPECT_TRUE(shownIsTheLastAsked()) << result() << " after " << readingsAsked(sensor);

    // The sensor is prompt again; the replies still on their way are not
    // this command's.
    sensor.setReplyDelayMs(0);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_TRUE(shownIsTheLastAsked()) << result() << " after " << readingsAsked(sensor);
    EXPECT_EQ(status(), kConnected);
}

TEST_F(ReadingRepliesTest, StreamShowsOnlyReadings)
{
    sim::SimSensor &sensor = connectedSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    sensor.setStreaming(false, 6); // only the lines below arrive
    ASSERT_TRUE(waitUntil([] { return gDeviceMode == DEVICE_MODE_STREAMING; }, 5000));

    sensor.injectBytes("-1.25\r\n");
    ASSERT_TRUE(waitUntil([] { return result() == "-1.25"; }, 5000));
    sensor.injectBytes("12. 355\r\n");
    ASSERT_TRUE(waitUntil([] { return status() == kNotAReading; }, 5000));
    EXPECT_EQ(result(), "-1.25");

    // A burst: its newest reading is shown, past the line that is none.
    sensor.injectBytes("2.5\r\nR!\r\n3.5\r\n");
    ASSERT_TRUE(waitUntil([] { return result() == "3.5"; }, 5000));
    EXPECT_EQ(status(), kConnected);
}

} // namespace
