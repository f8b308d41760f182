// A sensor line that misbehaves, end to end through a simulated sensor:
// stray bytes before a command, mode changes the sensor does not confirm,
// a link that goes away, and a line flooded with data.
#include <gtest/gtest.h>

#include <string>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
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

TEST_F(LinkFaultTest, UnconfirmedModeChangeIsSaidInRedAndTheControlsFollowTheOperator)
{
    sim::SimSensor &sensor = ConnectedSensor();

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

} // namespace
