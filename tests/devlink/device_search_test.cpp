/*
 * device_search_test.cpp - finding the sensor among simulated ports, the
 * identity items, and the re-finding after a baud-rate change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/device_commands.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "devlink_fixture.h"
#include "settings/settings_file.h"

namespace {

const std::string kPrefix = SONDRIX_IDENTITY_PREFIX;

class SearchTest : public DevlinkTest {
protected:
    std::string Item(int item)
    {
        char *text = nullptr;
        return Sondrix_Comm_GetConnectedDeviceInfo(item, &text) == 1 ? std::string(text) : "";
    }
    /* The 'I' frames a sensor received. */
    static size_t Probes(const sim::SimSensor &sensor)
    {
        size_t n = 0;
        for (const std::string &frame : sensor.received())
            n += frame == "I!";
        return n;
    }
    static sim::SimConfig AtRate(int baud)
    {
        sim::SimConfig config;
        config.baud = baud;
        return config;
    }
};

TEST_F(SearchTest, SavedPortAndRateAnswerAtOnce)
{
    WriteSettings(3, 19200);
    sim::SimSensor &sensor = AddSensor(3, AtRate(19200));
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    EXPECT_EQ(SavedItem(INFO_COM_PORT), 3);
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 19200);
    EXPECT_EQ(Item(4), "SDX-200");
    EXPECT_EQ(Item(8), "19200");
    // Identified, put into polling, then into app mode.
    EXPECT_EQ(sensor.received(),
              (std::vector<std::string>{"I!", "P!", APP_MODE_OPENING_TEXT_DEFAULT,
                                        APP_MODE_ENTRY_TEXT_DEFAULT}));
    EXPECT_TRUE(gCommAppMode);

    // Connected: a second search returns at once and sends nothing.
    sensor.clearReceived();
    EXPECT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    EXPECT_EQ(sensor.receivedCount(), 0u);
}

TEST_F(SearchTest, RateScanOnTheSavedPortFindsTheSensorsRate)
{
    WriteSettings(3, 9600);
    AddSensor(3, AtRate(38400));
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    EXPECT_EQ(gCommBaudRate, 38400);
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 38400);
    EXPECT_EQ(Item(8), "38400");
}

TEST_F(SearchTest, SensorOnPort7BehindASilentSavedPort3)
{
    // The time-outs pass twenty times as fast; ticks wait for the replies
    // on their way, garbled or not.
    TicksWaitForTheSensors();
    RT_TestSetClockSpeed(20);
    WriteSettings(3, 9600);
    sim::SimSensor &silent = AddSensor(3);
    silent.setSilent(true);
    AddDeadPort(5);
    sim::SimSensor &sensor = AddSensor(7, AtRate(14400));
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    // Saved rate, the five rates of the rate scan, the five of the full scan;
    // one time-out each.
    EXPECT_EQ(Probes(silent), 11u);
    EXPECT_EQ(Probes(sensor), 2u);  // garbled at 9600, found at 14400
    EXPECT_EQ(SavedItem(INFO_COM_PORT), 7);
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 14400);
}

// A sensor whose output is paced at its own rate (the wire-rate stream of
// the simulator) is still in the middle of its garbled reply to the probe
// at a wrong rate when the host moves on; the rest must not count against
// the next rate.
TEST_F(SearchTest, PacedSensorAtALaterRateIsFoundByTheRateScan)
{
    WriteSettings(3, 9600);
    sim::SimSensor &sensor = AddSensor(3, AtRate(19200));
    sensor.setWireRateStream(true);
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    EXPECT_EQ(gCommPortNumber, 3);
    EXPECT_EQ(Item(8), "19200");
}

TEST_F(SearchTest, SavedPortThatDoesNotExistGoesStraightToTheFullScan)
{
    WriteSettings(9, 19200);
    sim::SimSensor &sensor = AddSensor(2);
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    EXPECT_EQ(Probes(sensor), 1u);
    EXPECT_EQ(SavedItem(INFO_COM_PORT), 2);
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 9600);
}

TEST_F(SearchTest, QuitDuringTheScanEndsItWithoutFurtherPorts)
{
    sim::SimSensor &first = AddSensor(1);
    first.setSilent(true);
    sim::SimSensor &second = AddSensor(2);
    // Quit while the silent first port is waited for: a tick after its
    // probe arrived, however long a loaded machine took to open the port.
    SetTickHook([&first] {
        if (first.receivedCount() > 0)
            Sondrix_Comm_ReqToQuit();
    });
    EXPECT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), -1);
    EXPECT_EQ(Probes(first), 1u);
    EXPECT_EQ(second.receivedCount(), 0u);
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 0);
}

TEST_F(SearchTest, DeviceAnsweringUnknownCommandIsLeftAfterThreeProbesPerRate)
{
    sim::SimSensor &other = AddSensor(1);
    other.setReplyOverride('I', "Unknown Command");
    EXPECT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), -1);
    // Three probes at its own rate; at the other four its reply is garbled
    // and one probe ends each.
    EXPECT_EQ(Probes(other), 3u + 4u);
    EXPECT_EQ(gCommPortNumber, 51);
    EXPECT_EQ(SavedItem(INFO_COM_PORT), 0);  // nothing saved
    EXPECT_EQ(SerialCom_IsPortOpen(), 0);
}

TEST_F(SearchTest, IdentityLineLengths)
{
    // The time-outs after a dropped line pass twenty times as fast; ticks
    // wait for each line to reach the host first.
    TicksWaitForTheSensors();
    RT_TestSetClockSpeed(20);
    const std::string fields = "Sensor, SDX-9, mg/L, SN1, 1.0";
    const std::string fitting = kPrefix + fields + std::string(297 - kPrefix.size() - fields.size(), '0');
    const struct {
        std::string line;
        int result;
    } cases[] = {
        {fitting, 1},           // 297 characters: the longest line delivered
        {fitting + "0", -1},    // 298: dropped like line noise
        {kPrefix + std::string(5000, 'x'), -1},
    };
    for (const auto &c : cases) {
        HOST_DEV_COMM_Shutdown();
        Sondrix_Comm_Init();
        sim::SimConfig config;
        config.identityLine = c.line;
        sensors_.clear();
        AddSensor(1, config);
        EXPECT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), c.result) << c.line.size();
        if (c.result == 1) {
            EXPECT_EQ(Item(7), "1.0" + std::string(297 - kPrefix.size() - fields.size(), '0'));
        }
    }
}

TEST_F(SearchTest, IdentityItemsFromTheReply)
{
    const std::string none;
    const struct {
        std::string reply;
        std::vector<std::string> items;  // 1..7
    } cases[] = {
        {kPrefix + "A, B, ug/L, 123, 1.0", {"Vantrel", "SONDRIX", "A", "B", "\xB5g/L", "123", "1.0"}},
        {kPrefix + "A", {"Vantrel", "SONDRIX", "A", none, none, none, none}},
        {kPrefix + ", X, mg/L", {"Vantrel", "SONDRIX", none, "X", "mg/L", none, none}},
        {kPrefix, {"Vantrel", "SONDRIX", none, none, none, none, none}},
        {"", {none, none, none, none, none, none, none}},
        {"%s%n, %x", {"%s%n", "%x", none, none, none, none, none}},
    };
    sim::SimSensor &sensor = AddSensor(1);
    for (const auto &c : cases) {
        ASSERT_EQ(SerialCom_Open(1, 9600), 1);
        gCommBaudRate = 9600;
        Sondrix_Comm_SetDeviceConnected(c.reply.c_str());
        for (int item = 1; item <= 7; ++item)
            EXPECT_EQ(Item(item), c.items[size_t(item - 1)]) << c.reply << " item " << item;
        EXPECT_EQ(Item(8), "9600");
        HOST_DEV_COMM_Shutdown();
        Sondrix_Comm_Init();
    }
    (void)sensor;

    ASSERT_EQ(SerialCom_Open(1, 9600), 1);
    Sondrix_Comm_SetDeviceConnected((kPrefix + "A").c_str());
    char *text = (char *)"untouched";
    EXPECT_EQ(Sondrix_Comm_GetConnectedDeviceInfo(6, &text), -1);
    EXPECT_EQ(text, nullptr);
    for (int item : {0, 9, -1}) {
        text = (char *)"untouched";
        EXPECT_EQ(Sondrix_Comm_GetConnectedDeviceInfo(item, &text), -1);
        EXPECT_STREQ(text, "untouched");
    }
}

TEST_F(SearchTest, BaudRateChangeFindsTheSensorAtItsNewRate)
{
    WriteSettings(4, 9600);
    sim::SimSensor &sensor = AddSensor(4);
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    Sondrix_Comm_ExitVantrelAppMode();
    ASSERT_EQ(Sondrix_Comm_ExchangeWithRetries('B', "57600", 5, nullptr, 0, "57600", 10, nullptr), 1);
    ASSERT_TRUE(WaitFor([&] { return sensor.baud() == 57600; }));
    sensor.clearReceived();

    ASSERT_EQ(Sondrix_Comm_ChangeBaudRate(0, 57600), 1);
    EXPECT_EQ(Probes(sensor), 1u);
    EXPECT_EQ(sensor.hostBaud(), 57600);
    EXPECT_EQ(Item(8), "57600");
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 57600);
    EXPECT_TRUE(gCommAppMode);
}

TEST_F(SearchTest, BaudRateChangeFindsASensorThatKeptItsRate)
{
    WriteSettings(4, 9600);
    sim::SimSensor &sensor = AddSensor(4);
    ASSERT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), 1);
    sensor.clearReceived();
    ASSERT_EQ(Sondrix_Comm_ChangeBaudRate(0, 57600), 1);
    // The exit handshake, two garbled probes at 57600, then found at 9600
    // first in the rate scan.
    EXPECT_EQ(Probes(sensor), 3u);
    EXPECT_EQ(Item(8), "9600");
    EXPECT_EQ(SavedItem(INFO_BAUD_RATE), 9600);
}

} // namespace
