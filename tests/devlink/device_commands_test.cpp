/*
 * device_commands_test.cpp - the app-mode handshake against the simulated
 * sensor: both steps, their quit checks, and texts from the settings file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "devlink_fixture.h"

namespace {

const std::string kOpening = APP_MODE_OPENING_TEXT_DEFAULT;
const std::string kEntry = APP_MODE_ENTRY_TEXT_DEFAULT;
const std::string kExit = APP_MODE_EXIT_TEXT_DEFAULT;

class HandshakeTest : public DevlinkTest {
protected:
    sim::SimSensor &Connect(sim::SimConfig config = {})
    {
        sim::SimSensor &sensor = AddSensor(1, std::move(config));
        EXPECT_EQ(SerialCom_Open(1, 9600), 1);
        gCommDeviceConnected = 1;
        return sensor;
    }
};

TEST_F(HandshakeTest, EntryAndExitWithAWillingSensor)
{
    sim::SimSensor &sensor = Connect();
    EXPECT_EQ(Sondrix_Comm_GoIntoVantrelAppMode(), 1);
    EXPECT_TRUE(gCommAppMode);
    EXPECT_TRUE(sensor.appMode());
    EXPECT_EQ(Sondrix_Comm_ExitVantrelAppMode(), 1);
    EXPECT_FALSE(gCommAppMode);
    EXPECT_FALSE(sensor.appMode());
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{kOpening, kEntry, kOpening, kExit}));
}

TEST_F(HandshakeTest, EntryCompletesOnDoneWhateverTheOpeningGot)
{
    RT_TestSetClockSpeed(5); // the unanswered waits' time-outs
    sim::SimSensor &sensor = Connect();
    TicksWaitForTheSensors(); // and none on a reply still coming
    sensor.setReplyOverride(sim::kOpeningFrame, "Nope");
    Sondrix_Comm_GoIntoVantrelAppMode();
    EXPECT_TRUE(gCommAppMode);
    EXPECT_EQ(sensor.received(),
              (std::vector<std::string>{kOpening, kOpening, kOpening, kEntry}));
}

TEST_F(HandshakeTest, ExitWithoutAppModeSendsNothing)
{
    sim::SimSensor &sensor = Connect();
    Sondrix_Comm_ExitVantrelAppMode();
    char *reply = nullptr;
    ASSERT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 10), 1);
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"P!"}));
}

TEST_F(HandshakeTest, ExitLeavesAppModeOnTheFirstAckAndStillTriesTheExitText)
{
    RT_TestSetClockSpeed(5); // the unanswered waits' time-outs
    sim::SimSensor &sensor = Connect();
    TicksWaitForTheSensors(); // and none on a reply still coming
    gCommAppMode = true;
    sensor.ignoreCommand(sim::kExitFrame, -1);
    Sondrix_Comm_ExitVantrelAppMode();
    EXPECT_FALSE(gCommAppMode);
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{kOpening, kExit, kExit, kExit}));
}

TEST_F(HandshakeTest, QuitRequestStopsBothHandshakesBeforeTheySend)
{
    sim::SimSensor &sensor = Connect();
    Sondrix_Comm_ReqToQuit();
    Sondrix_Comm_GoIntoVantrelAppMode();
    EXPECT_FALSE(gCommAppMode);
    gCommAppMode = true;
    Sondrix_Comm_ExitVantrelAppMode();
    EXPECT_TRUE(gCommAppMode);  // a sensor still in app mode at program end stays in it
    HOST_DEV_COMM_Shutdown();
    Sondrix_Comm_Init();
    ASSERT_EQ(SerialCom_Open(1, 9600), 1);
    gCommDeviceConnected = 1;
    char *reply = nullptr;
    ASSERT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 10), 1);
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"P!"}));
}

TEST_F(HandshakeTest, TextsComeFromTheSettingsFileWhenItHasThem)
{
    sim::SimConfig config;
    config.openingText = "QWERTYUIOPASDFG";
    config.entryText = "ZXCVBNMLKJ";
    config.exitText = "POIUYTREWQ";
    WriteSettings(1, 9600,
                  "App Mode Opening Text: QWERTYUIOPASDFG\r\n"
                  "App Mode Entry Text: ZXCVBNMLKJ\r\n"
                  "App Mode Exit Text: POIUYTREWQ\r\n");
    sim::SimSensor &sensor = Connect(config);
    Sondrix_Comm_GoIntoVantrelAppMode();
    EXPECT_TRUE(gCommAppMode);
    Sondrix_Comm_ExitVantrelAppMode();
    EXPECT_FALSE(gCommAppMode);
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"QWERTYUIOPASDFG", "ZXCVBNMLKJ",
                                                           "QWERTYUIOPASDFG", "POIUYTREWQ"}));
}

} // namespace
