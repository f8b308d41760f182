// A sensor unplugged while connected is looked for and taken again only by
// its serial number, on the port it was on or another: the window says so
// while it looks, and the run (reading mode, page, data log) goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "tests/app/app_fixture.h"

namespace {

// 10:02:03 on 1 March 2026, seconds since 1900.
constexpr double kLossClock = 3981348123.0;

const char kLooking[] =
    "The connection to the SONDRIX was lost at 10:02:03; looking for SN10482 on every port.";
const std::regex kFoundAgain(
    R"(Found the SONDRIX again on COM(\d+) at \d\d:\d\d:\d\d, after \d+ s without readings\.)");
const std::regex kFoundAgainAfter(
    R"(Found the SONDRIX again on COM\d+ at \d\d:\d\d:\d\d, after (\d+) s without readings\.)");
constexpr double kSpeed = 10;
// A stray byte 20 ms after each line is noise at a clock five times as fast.
constexpr double kNoiseSpeed = 5;
// The overdue watch's seconds against the stream's: a loaded machine's
// delays count five times, not ten.
constexpr double kWatchSpeed = 5;
const char kNoisePrefix[] = "The SONDRIX line carried noise: ";
const std::regex kOverdue(R"(No reading from the SONDRIX for (\d+) s\.)");

class ReconnectTest : public AppTest {
protected:
    void TearDown() override
    {
        RT_TestClearClock();
        AppTest::TearDown();
    }

    static std::string Message() { return text(gMainTabPanel, MAIN_MESSAGE); }
    static std::string Accessible(int panel, int control, int which)
    {
        char buffer[512] = "";
        RT_TestAccessibleText(panel, control, which, buffer, sizeof buffer);
        return buffer;
    }
    static bool Looking() { return Message().rfind("The connection to the SONDRIX was lost at ", 0) == 0; }
    static bool FoundAgain() { return std::regex_match(Message(), kFoundAgain); }

    void startConnected(double speed = kSpeed)
    {
        // The program's clocks and the sensor's stream that many times as
        // fast as real: a second between readings, 2 s between opens of a
        // port and every time-out stay what they are to the program.
        RT_TestSetClockSpeed(speed);
        sensor = &addSensor(3);
        sensor->setClockSpeed(speed);
        startApp();
        connect();
        ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1) << Message();
    }

    /* Pulls the cable at 10:02:03 and waits for the window to look. */
    void unplug()
    {
        // The PC clock stands still until the loss is said, however long a
        // loaded machine takes to see it, then runs on from there.
        RT_TestSetClock(kLossClock, 0);
        sensor->hangUp();
        ASSERT_TRUE(waitUntil(Looking, 5000)) << Message();
        RT_TestSetClock(kLossClock, 1);
    }

    void replugAndWait(int port)
    {
        ASSERT_TRUE(sensor->plugIn(port)) << sensor->lastError();
        ASSERT_TRUE(waitUntil(FoundAgain, 10000)) << Message();
        EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    }

    /* The live table's value column, top row first. */
    static std::vector<std::string> TableValues()
    {
        int rows = 0;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
        std::vector<std::string> values;
        for (int row = 1; row <= rows; row++) {
            char cell[64] = "";
            GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(3, row), cell, sizeof cell);
            if (cell[0])
                values.push_back(cell);
        }
        return values;
    }

    /* Readings the test sends one by one, each shown before the next. */
    void sendReadings(int first, int last)
    {
        for (int n = first; n <= last; n++) {
            sensor->injectBytes(std::to_string(n) + ".000\r\n");
            ASSERT_TRUE(waitUntil([&] { return TableValues().size() >= size_t(n); }, 5000))
                << "reading " << n;
        }
    }

    /* `ticks` of the main panel's timer pass at once, each delivered. */
    void passTicks(int ticks) { RT_TestAdvanceClock(ticks * tickMs / 1000.0); }

    sim::SimSensor *sensor = nullptr;
};

// Idle and polling: back on the same port and on another, the window says
// what it does all along and the settings file gets the new port.
TEST_F(ReconnectTest, IdleSensorIsFoundAgainOnTheSameOrAnotherPort)
{
    startConnected();
    for (int port : {3, 9}) {
        SCOPED_TRACE("plugged back in as COM" + std::to_string(port));
        unplug();
        EXPECT_EQ(Message(), kLooking);
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
        EXPECT_EQ(Accessible(gMainTabPanel, MAIN_MESSAGE, RT_ACCESSIBLE_VALUE), kLooking);
        EXPECT_EQ(Accessible(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME), "Stop looking");
        EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
        EXPECT_EQ(Accessible(gMainPanel, PANEL_COMM_LED, RT_ACCESSIBLE_DESCRIPTION),
                  "looking for the lost sensor");
        EXPECT_TRUE(waitForLedChanges(PANEL_COMM_LED, 2)) << "the link LED does not blink";
        EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
        EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "");

        replugAndWait(port);
        std::smatch found;
        const std::string message = Message();
        ASSERT_TRUE(std::regex_match(message, found, kFoundAgain));
        EXPECT_EQ(found[1], std::to_string(port));
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_GREEN);
        EXPECT_EQ(Accessible(gMainTabPanel, MAIN_MESSAGE, RT_ACCESSIBLE_VALUE), message);
        EXPECT_EQ(Accessible(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME), "Disconnect");
        EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
        EXPECT_NE(readFile("Sondrix_Info.txt").find("Com Port: " + std::to_string(port) + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(readFile("Sondrix_Info.txt").find("Reconnect"), std::string::npos)
            << "the program wrote a line the operator never set";

        // It answers as before.
        ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
        EXPECT_FALSE(text(gMainPanel, PANEL_RESULT).empty());
    }
}

// Streaming on the main page: found again, it streams at the rate it had.
TEST_F(ReconnectTest, StreamingGoesOnAtTheSameRate)
{
    startConnected();
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 4), 0); // 2 a second
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(sensor->streaming());
    const int code = sensor->streamCode();

    unplug();
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
    replugAndWait(4);
    EXPECT_TRUE(sensor->streaming());
    EXPECT_EQ(sensor->streamCode(), code);
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 1);
    SetCtrlVal(gMainPanel, PANEL_RESULT, "");
    EXPECT_TRUE(waitUntil([] { return !text(gMainPanel, PANEL_RESULT).empty(); }, 5000))
        << "no streamed reading shown after the sensor came back";
}

// On the live table with a log running: the rows written at the loss stay
// as they are, the log stays started, and the rows after the gap follow
// in the same file with their own times; every reading once.
TEST_F(ReconnectTest, DataLogGoesOnInTheSameFileAcrossTheGap)
{
    startConnected();
    sensor->ignoreCommand('S', -1); // only the lines the test sends are readings
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("log.csv"));
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    ASSERT_TRUE(Sondrix_DatalogIsActive());
    RT_TestSetClock(kLossClock - 10, 0);
    sendReadings(1, 3);

    unplug();
    const std::string atLoss = readFile("log.csv");
    EXPECT_NE(atLoss.find(",10:01:55,3.00,"), std::string::npos) << "pending rows not written at the loss:\n" << atLoss;
    EXPECT_TRUE(Sondrix_DatalogIsActive());
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    // The page still says a log runs, and where.
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              std::string("Data are being logged every second to: log.csv | ") + kLooking);
    EXPECT_FALSE(dimmed(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON));
    // The operator cannot leave a running log's page meanwhile.
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);

    sensor->ignoreCommand('S', -1);
    RT_TestAdvanceClock(38.0);
    RT_TestSetClock(kLossClock + 38, 0);
    replugAndWait(6);
    const std::string logLine = "Data are being logged every second to: log.csv | ";
    // This sensor ignores 'S': the pages say so until a reading comes, and
    // then what they said before, that the sensor is back.
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              logLine + "The SONDRIX did not confirm streaming once a second.");
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
    sendReadings(4, 5);
    const std::string foundAgain = text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
    ASSERT_EQ(foundAgain.rfind(logLine, 0), 0u) << foundAgain;
    EXPECT_TRUE(std::regex_match(foundAgain.substr(logLine.size()), kFoundAgain)) << foundAgain;
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);

    const std::string log = readFile("log.csv");
    ASSERT_EQ(log.compare(0, atLoss.size(), atLoss), 0) << "rows before the gap changed:\n" << log;
    EXPECT_EQ(log.substr(atLoss.size()),
              "03/01/2026,10:02:41,4.00,mg/L\r03/01/2026,10:02:42,5.00,mg/L\r")
        << log;
    EXPECT_EQ(TableValues(), (std::vector<std::string>{"1.00", "2.00", "3.00", "4.00", "5.00"}));
}

// Another SONDRIX plugged in meanwhile is named and left alone; the lost
// one is still taken when it comes.
TEST_F(ReconnectTest, AnotherSensorIsNamedAndNotTaken)
{
    startConnected();
    unplug();
    sim::SimConfig other;
    other.id.serial = "SN77777";
    sim::SimSensor &stranger = addSensor(5, other);
    ASSERT_TRUE(waitUntil([] { return Message().find("SN77777") != std::string::npos; }, 10000))
        << Message();
    EXPECT_EQ(Message(), std::string(kLooking) + " COM5 has SN SN77777, another sensor: not taken.");
    EXPECT_NE(Sondrix_Comm_IsDeviceConnected(), 1);
    EXPECT_FALSE(stranger.appMode()) << "the other sensor was taken into app mode";

    replugAndWait(7);
    EXPECT_NE(Message().find("on COM7"), std::string::npos) << Message();
}

// Stop looking leaves the window as a lost link always did; the sensor
// plugged in afterwards is not taken by itself.
TEST_F(ReconnectTest, TheGraphViewInSightStaysUsableWhileLooking)
{
    startConnected();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);

    unplug();
    int graphPageDimmed = -1;
    GetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, GRAPH_TAB_PAGE_INDEX, ATTR_DIMMED, &graphPageDimmed);
    EXPECT_EQ(graphPageDimmed, 0) << "the page in sight reads as disabled while looking";
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), kLooking);
    EXPECT_FALSE(dimmed(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX));

    // Back to the table view meanwhile: that page is the one in sight then.
    ASSERT_EQ(RT_TestCommit(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX), 0);
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    replugAndWait(5);
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    EXPECT_TRUE(std::regex_match(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), kFoundAgain));
}

TEST_F(ReconnectTest, StopLookingEndsTheSearchAndTheLog)
{
    startConnected();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("log.csv"));
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    unplug();

    // Stop logging during the search ends the log, the search goes on.
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    // Now the operator may go to the main page, and stop there.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_EQ(Message(), kLooking);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON), 0);

    EXPECT_EQ(Message(), "The connection to the SONDRIX was lost.");
    EXPECT_EQ(gCommLedState, COMM_LED_FAILED);
    EXPECT_EQ(Accessible(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME), "Connect to sensor");
    EXPECT_TRUE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    ASSERT_TRUE(sensor->plugIn(3));
    passTicks(61);
    EXPECT_NE(Sondrix_Comm_IsDeviceConnected(), 1) << "taken again after Stop looking";
    connect();
    EXPECT_EQ(Message(), "SONDRIX is connected.");
}

// "Reconnect: 0" in the settings file: the loss is shown as ever, nothing
// is looked for.
TEST_F(ReconnectTest, ReconnectZeroKeepsTheOrdinaryLoss)
{
    std::ofstream(path("Sondrix_Info.txt"), std::ios::binary)
        << "Sondrix Information\r\n\r\nCom Port: 3\r\nBaud Rate: 9600\r\nDatalog Directory: c:\r\nReconnect: 0\r\n";
    startConnected();
    sensor->hangUp();
    ASSERT_TRUE(waitUntil([] { return Message() == "The connection to the SONDRIX was lost."; }, 5000))
        << Message();
    ASSERT_TRUE(sensor->plugIn(3));
    passTicks(61);
    EXPECT_NE(Sondrix_Comm_IsDeviceConnected(), 1);
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Reconnect: 0\r\n"), std::string::npos);
}

// Streaming on the main page, the sensor goes quiet: amber after three
// periods (at least 3 s), the streaming LED stands still, and the next
// reading puts the status and the blink back.
TEST_F(ReconnectTest, OverdueReadingIsSaidAndClearedByTheNext)
{
    startConnected(kWatchSpeed);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0); // one a second
    ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));
    const std::string before = Message();

    sensor->setSilent(true);
    RT_TestAdvanceClock(2.5);
    EXPECT_EQ(Message(), before) << "overdue before three periods";
    RT_TestAdvanceClock(1.0);
    std::smatch seconds;
    const std::string said = Message();
    ASSERT_TRUE(std::regex_match(said, seconds, kOverdue)) << said;
    EXPECT_GE(std::stoi(seconds[1]), 3);
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_AMBER);
    EXPECT_EQ(Accessible(gMainTabPanel, MAIN_MESSAGE, RT_ACCESSIBLE_VALUE), said);
    const int led = value(gMainPanel, PANEL_STREAMING_LED);
    RT_TestAdvanceClock(1.0);
    EXPECT_EQ(value(gMainPanel, PANEL_STREAMING_LED), led) << "the streaming LED still blinks";

    sensor->setSilent(false);
    ASSERT_TRUE(waitUntil([&] { return Message() == before; }, 5000)) << Message();
    EXPECT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
}

// The PC clock set an hour on or back says nothing of the sensor: the
// watch measures on the monotonic clock.
TEST_F(ReconnectTest, TheOverdueWatchIsDeafToStepsOfThePcClock)
{
    startConnected(kWatchSpeed);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0); // one a second
    ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));
    const std::string before = Message();

    RT_TestStepWallClock(3600.0);
    RT_TestAdvanceClock(0.5);
    EXPECT_EQ(Message(), before) << "a step forward taken for silence";
    ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2)) << "readings go on";
    EXPECT_EQ(Message(), before);

    RT_TestStepWallClock(-3600.0);
    sensor->setSilent(true);
    RT_TestAdvanceClock(3.5);
    std::smatch seconds;
    const std::string said = Message();
    ASSERT_TRUE(std::regex_match(said, seconds, kOverdue)) << "a step back silenced the watch: " << said;
    EXPECT_LE(std::stoi(seconds[1]), 5);
}

// On the live table a quiet sensor is said on the pages' status lines and
// the table gets nothing for the gap; ten readings overdue it is asked,
// and as it does not answer it counts as lost, and is found again once it
// talks.
TEST_F(ReconnectTest, QuietSensorOnTheDataPagesGetsNoRowsAndIsLostWhenItDoesNotAnswer)
{
    startConnected();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    ASSERT_TRUE(waitUntil([] { return TableValues().size() >= 2; }, 5000));
    sensor->setSilent(true);
    UnansweredRepliesTimeOut timeOuts(*sensor, tickMs);
    RT_TestAdvanceClock(3.5);
    EXPECT_TRUE(std::regex_match(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), kOverdue))
        << text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
    const size_t rows = TableValues().size();
    // The sensor answered nothing: lost, and looked for.
    RT_TestAdvanceClock(7.0);
    ASSERT_TRUE(waitUntil(Looking, 5000)) << Message();
    EXPECT_EQ(TableValues().size(), rows) << "rows for the gap";
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);

    sensor->setSilent(false);
    ASSERT_TRUE(waitUntil(FoundAgain, 10000)) << Message();
    EXPECT_TRUE(waitUntil([&] { return TableValues().size() > rows; }, 5000))
        << "no reading after the sensor was found again";
}

// Found again, the gap said is the time without readings: from the last
// reading, not from the moment the silence was taken for a loss.
TEST_F(ReconnectTest, TheFoundAgainGapCountsFromTheLastReading)
{
    startConnected();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0); // one a second
    ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));
    // From the silence on the clock is held: what the test passes by hand,
    // and the time-outs the sensor leaves unanswered, make the gap, not the
    // time a loaded machine takes. (On a clock at real speed a stalled
    // program skips the ticks it missed, and the search, which counts its
    // pauses in ticks, took that much more of the clock.)
    RT_TestHoldClock(1);
    sensor->setSilent(true);
    UnansweredRepliesTimeOut timeOuts(*sensor, tickMs);
    RT_TestAdvanceClock(11.0);
    ASSERT_TRUE(waitUntil(Looking, 5000)) << Message();
    RT_TestAdvanceClock(6.0);
    sensor->setSilent(false);
    // The search counts its pauses in ticks, each passed by hand.
    ASSERT_TRUE(advanceUntil(FoundAgain, tickMs / 1000.0, 10000)) << Message();
    std::smatch match;
    const std::string said = Message();
    ASSERT_TRUE(std::regex_match(said, match, kFoundAgainAfter)) << said;
    EXPECT_GE(std::stoi(match[1]), 17) << said;
    EXPECT_LE(std::stoi(match[1]), 30) << said;
}

// Noise said before a loss is no longer what the status lines say once
// the sensor is found again: noise on the new connection is said afresh,
// on the main page and on the data pages.
class NoiseAcrossAReconnectTest : public ReconnectTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(NoiseAcrossAReconnectTest, IsSaidAgainOnceTheSensorIsFoundAgain)
{
    const bool dataPages = GetParam();
    const auto status = [dataPages] {
        return dataPages ? text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE) : Message();
    };
    const auto noiseSaid = [&] { return status().rfind(kNoisePrefix, 0) == 0; };
    startConnected(kNoiseSpeed);
    sensor->setStrayAfterLines("7", 20);
    if (dataPages)
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    else
        ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0); // one a second
    ASSERT_TRUE(waitUntil(noiseSaid, 5000)) << status();

    unplug();
    replugAndWait(4);
    ASSERT_TRUE(sensor->streaming());
    EXPECT_TRUE(waitUntil(noiseSaid, 5000))
        << "the noise after the sensor was found again is not said: " << status();
}

INSTANTIATE_TEST_SUITE_P(Page, NoiseAcrossAReconnectTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "DataPages" : "MainPage"; });

}  // namespace
