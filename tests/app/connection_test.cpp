// Connecting from the connection panel, end to end through a simulated
// sensor: what the page shows and unlocks, what the settings keep, and
// the reading modes that follow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <ctype.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <string>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/reading_modes.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"
#include "tests/app/app_fixture.h"

namespace {

using ConnectionTest = AppTest;

// Counts whole-frame matches, terminator included: "I!" matches "I!" but not "S3!". The tests use
// it both for exact numbers of commands and, by subtracting an earlier count, for what one action
// sent.
size_t CountFrames(const sim::SimSensor &sensor, const std::string &frame)
{
    // The local copy gives begin() and end() the same container, whatever the sensor receives
    // while the count runs.
    auto frames = sensor.received();
    return (size_t)std::count(frames.begin(), frames.end(), frame);
}

TEST_F(ConnectionTest, PollingSensorIsShownAndUnlocksEverything)
{
    // Written before startApp(), with the port and rate the simulated sensor really uses. That
    // match is what lets a single identification command suffice further down; a different port or
    // rate here would make the program search.
    writeFile("Sondrix_Info.txt",
              "Sondrix Information\r\n\r\nCom Port: 3\r\nBaud Rate: 19200\r\n"
              "Datalog Directory: c:\r\n");
    sim::SimConfig config;
    config.baud = 19200;
    sim::SimSensor &sensor = addSensor(3, config);
    startApp();
    connect();

    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_GREEN);
    EXPECT_EQ(text(gMainTabPanel, MAIN_SERIAL_NUMBER), "SN10482");
    EXPECT_EQ(text(gMainTabPanel, MAIN_PRODUCT_ID), "SDX-200");
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "19200");
    // The port it was found on, with the device behind the number.
    EXPECT_EQ(text(gMainTabPanel, MAIN_PORT),
              "COM3 (" + QFileInfo(QString::fromStdString(sensor.devicePath()))
                             .canonicalFilePath()
                             .toStdString() +
                  ")");
    char spoken[300] = "";
    RT_TestAccessibleText(gMainTabPanel, MAIN_PORT, RT_ACCESSIBLE_VALUE, spoken, sizeof spoken);
    EXPECT_EQ(std::string(spoken), text(gMainTabPanel, MAIN_PORT)) << "a reader hears the port";
    EXPECT_STREQ(gSerialNumber, "SN10482");
    EXPECT_STREQ(gFirmwareVersion, "2.04");
    EXPECT_STREQ(gDeviceUnitStr, "mg/L");
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_POLLING);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 1);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);

    // A connection is not made twice: the button frees the port instead.
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    // One button carries three captions, depending on the state: "Connect to sensor" when idle,
    // "Stop searching" during a search and "Disconnect" here. The accessible name is what tells
    // them apart.
    char label[64] = "";
    RT_TestAccessibleText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME, label,
                          sizeof label);
    EXPECT_STREQ(label, "Disconnect");
    for (int page = 1; page <= 3; page++)
        EXPECT_FALSE(tabDimmed(page)) << "page " << page;
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON));
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_STREAM_RATE_RING));
    EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 1);
    // -1 stands for no locked tab. The streaming test below sees 0 here, the index of the
    // connection page, while the sensor streams.
    EXPECT_EQ(gLockedTab, -1);
    EXPECT_EQ(gDeviceBusy, 0);

    // One probe found it; the settings were written back unchanged, and
    // the serial number kept for the next connection.
    EXPECT_EQ(CountFrames(sensor, "I!"), 1u);
    // The whole file is compared byte for byte, so the earlier lines must keep their order and
    // CRLF endings, with the serial number added as the last line.
    EXPECT_EQ(readFile("Sondrix_Info.txt"),
              "Sondrix Information\r\n\r\nCom Port: 3\r\nBaud Rate: 19200\r\n"
              "Datalog Directory: c:\r\nLast Serial Number: SN10482\r\n");
    // The identification's app mode was left again, and 'C' read the
    // calibration on the way.
    EXPECT_FALSE(sensor.appMode());
    EXPECT_GE(CountFrames(sensor, "C!"), 1u);
}

/* Another sensor where the last one was: the operator pulls one sensor and
 * plugs another into the same port. */
TEST_F(ConnectionTest, AnotherSensorThanLastTimeIsNamedBesideTheGreenConnectedText)
{
    // Each connection here is made by Connect: the unplugged sensor is not
    // looked for.
    const std::string head = "Sondrix Information\r\n\r\nCom Port: 1\r\nBaud Rate: 9600\r\n"
                             "Datalog Directory: c:\r\nReconnect: 0\r\n";
    // The kept serial number differs from the simulated sensor's SN-2222, which is what brings up
    // the longer message on the first connection.
    writeFile("Sondrix_Info.txt", head + "Last Serial Number: SN-1111\r\n");
    sim::SimConfig second;
    second.id.serial = "SN-2222";
    sim::SimSensor &sensor = addSensor(1, second);
    startApp();

    const struct {
        const char *message;
        int colour;
        const char *kept;
    } connections[] = {
        {"SONDRIX is connected. Another sensor than last time: SN-2222 (last time SN-1111).",
         COLOR_DARK_GREEN, "SN-2222"},
        {"SONDRIX is connected.", COLOR_DARK_GREEN, "SN-2222"}, // the same one again
    };
    // The passes depend on their order. The first finds SN-1111 in the file and replaces it by
    // SN-2222; the second then finds the serial number it expects and shows the plain message.
    // Swapping the rows would fail both.
    for (const auto &c : connections) {
        connect();
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), c.message);
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), c.colour);
        char spoken[256] = "";
        ASSERT_EQ(RT_TestAccessibleText(gMainTabPanel, MAIN_MESSAGE, RT_ACCESSIBLE_VALUE, spoken,
                                        sizeof spoken), 0);
        EXPECT_STREQ(spoken, c.message) << "read aloud as shown";
        // An exact comparison also shows that the serial number line is replaced, not added a
        // second time.
        EXPECT_EQ(readFile("Sondrix_Info.txt"),
                  head + "Last Serial Number: " + c.kept + "\r\n");
        sensor.hangUp();
        // The loss must be noticed before the sensor starts again on the same port; otherwise the
        // next pass could begin with the old connection still marked as open.
        ASSERT_TRUE(waitUntil([] { return !gDeviceConnected; }, 5000));
        ASSERT_TRUE(sensor.start(portsDir(), 1)) << sensor.lastError();
    }
}

TEST_F(ConnectionTest, ASettingsFileThatCannotBeWrittenIsSaidOnTheStatusLine)
{
    const std::string settings =
        "Sondrix Information\r\n\r\nCom Port: 3\r\nBaud Rate: 9600\r\n"
        "Datalog Directory: c:\r\n";
    writeFile("Sondrix_Info.txt", settings);
    // The sensor sits on COM4 while the file says COM3, so connecting gives the program a changed
    // port to save. Without that difference, leaving the file as it was would prove little.
    addSensor(4);
    startApp();
    // Armed after startApp() so that the fault meets the files opened while connecting, not those
    // opened at start-up.
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 1, RT_FAULT_READ_ONLY, 0, 0), 0);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "Settings not saved: Permission denied.");
    // The failed save does not undo the connection: the link state stays connected while the
    // message line turns dark red.
    EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_EQ(readFile("Sondrix_Info.txt"), settings) << "a write-protected file is left alone";
}

TEST_F(ConnectionTest, SensorReportingStreamingLocksTheTabAndDimsItsControls)
{
    sim::SimSensor &sensor = addSensor(2);
    // The override replaces just the answer to 'M' and stays in force until it is set to nullopt,
    // which happens below before polling is chosen.
    sensor.setReplyOverride('M', std::string("Streaming 2 seconds between readings"));
    startApp();
    connect();

    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 1);
    // Starts at -1 so that a call that fails to fill it in cannot pass for a ring entry. Entry 6
    // is the one for "2 seconds between readings", as in the table of mode replies at the end.
    int index = -1;
    GetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, &index);
    EXPECT_EQ(index, 6);
    EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_STREAM_RATE_RING));
    EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
    for (int page = 1; page <= 3; page++)
        EXPECT_TRUE(tabDimmed(page)) << "page " << page;
    EXPECT_EQ(gLockedTab, 0);

    // Choosing polling unlocks the tab and releases the calibration page.
    sensor.setReplyOverride('M', std::nullopt);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_EQ(gLockedTab, -1);
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_POLLING);
    EXPECT_FALSE(tabDimmed(1));
    // Page 2 is still dimmed although the lock is gone, so the pages are checked one by one here
    // and not in a loop as above.
    EXPECT_TRUE(tabDimmed(2));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    // Connecting already sends a "P!", the one StopWhileTaking waits for, so a count of one would
    // not show that the checkbox sent its own.
    EXPECT_GE(CountFrames(sensor, "P!"), 2u);
}

// Records the link LED each time events are processed while a search runs.
struct LedSampler {
    // Ends the chain of posted calls: the next Sample() sees it and returns without posting itself
    // again.
    bool stop = false;
    int changes = 0;
    // -1 means no sample yet, so the first one is not counted as a change.
    int last = -1;
    static void Sample(void *data)
    {
        auto *self = static_cast<LedSampler *>(data);
        if (self->stop)
            return;
        int now = AppTest::value(gMainPanel, PANEL_COMM_LED);
        // Adds 1 when the comparison is true. Samples 0, 1, 1, 0 give two changes: the first only
        // sets the starting value, and the repeated 1 adds nothing.
        self->changes += self->last >= 0 && now != self->last;
        self->last = now;
        // Posting itself again, instead of looping, hands control back to the search between
        // samples, so the LED has a chance to change.
        RT_PostCall(Sample, self);
    }
};

/* Runs inside the search: notes what it shows while COM2 is tried, then
 * the operator presses the connect button, which stops it. */
struct StopWhileSearching {
    // Both stay empty if COM2 is not reached; the test asserts on status first, so that case gets
    // its own message.
    std::string status, button;
    bool usable = false;

    static void Run(void *data)
    {
        auto *self = static_cast<StopWhileSearching *>(data);
        const std::string now = AppTest::text(gMainTabPanel, MAIN_MESSAGE);
        // Not there yet: post the call again and look at the next chance. Once COM2 shows up the
        // call is not repeated, so the button is pressed once.
        if (now.find("COM2 at") == std::string::npos) {
            RT_PostCall(Run, data);
            return;
        }
        self->status = now;
        char label[64] = "";
        RT_TestAccessibleText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME, label,
                              sizeof label);
        self->button = label;
        self->usable = !AppTest::dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
        // Pressed last, because the press changes the very caption and status noted above.
        RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    }
};

TEST_F(ConnectionTest, TheSearchShowsWhatItTriesAndStopsWhenAsked)
{
    RT_TestSetClockSpeed(5); // the unanswered waits' time-outs
    for (int port : {1, 2, 3})
        addSensor(port).setSilent(true);
    startApp(10);
    StopWhileSearching probe;
    // Has to be posted before connect(), which returns only when the search is over; from then on
    // there is no progress line left to read.
    RT_PostCall(StopWhileSearching::Run, &probe);
    connect();

    ASSERT_FALSE(probe.status.empty()) << "the search reached COM2";
    // The saved port at six rates and COM1 at five came before.
    EXPECT_EQ(probe.status, "Communicating with a SONDRIX, please wait (COM2 at 9600: 12 of 256 tries)");
    EXPECT_EQ(probe.button, "Stop searching");
    EXPECT_TRUE(probe.usable);

    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "The search was stopped: no SONDRIX was found.");
    // The sensors are kept in the order they were added, from index 0, so index 2 is the one on
    // COM3.
    EXPECT_TRUE(sensors[2]->received().empty()) << "COM3 was never tried";
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    char label[64] = "";
    RT_TestAccessibleText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME, label,
                          sizeof label);
    EXPECT_STREQ(label, "Connect to sensor");

    // Connect searches again, to the end.
    addSensor(7);
    // The three silent sensors are still in place, so this search has to pass the point where the
    // first was stopped to reach COM7.
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
}

/* What a screen reader is told, and every text the message line shows
 * while the search runs, sampled from inside the search. */
struct SearchWatch {
    // Announced texts are kept as they come, repeats included, while shown holds just the changes
    // of the line. The test relies on the repeats to detect a port announced twice.
    std::vector<std::string> announced, shown;
    bool sampling = true;

    static void Announced(const void *, const char *text, void *data)
    {
        static_cast<SearchWatch *>(data)->announced.push_back(text);
    }
    static void Sample(void *data)
    {
        auto *self = static_cast<SearchWatch *>(data);
        const std::string now = AppTest::text(gMainTabPanel, MAIN_MESSAGE);
        // Sampling is far more frequent than the line's changes, so a text equal to the last one
        // kept is skipped.
        if (self->shown.empty() || self->shown.back() != now)
            self->shown.push_back(now);
        if (self->sampling)
            RT_PostCall(Sample, data);
    }
    /* The port of a progress line ("... (COM2 at 9600: 12 of 256 tries)"); 0: none. */
    static int Port(const std::string &line)
    {
        const size_t at = line.find("(COM");
        // The 4 skips "(COM", and atoi() stops at the first character that is no digit: "(COM2 at
        // 9600: ..." gives 2. COM numbers start at 1, which leaves 0 free to mean no port.
        return at == std::string::npos ? 0 : atoi(line.c_str() + at + 4);
    }
};

TEST_F(ConnectionTest, AScreenReaderHearsTheSearchOncePerPortAndItsOutcome)
{
    RT_TestSetClockSpeed(5); // the unanswered waits' time-outs
    for (int port : {1, 2})
        addSensor(port).setSilent(true);
    addSensor(3);
    startApp(10);
    SearchWatch watch;
    RT_SetAnnouncementObserver(SearchWatch::Announced, &watch);
    RT_PostCall(SearchWatch::Sample, &watch);
    connect();
    watch.sampling = false;
    // The observer holds a pointer to the local watch, so it is taken off before the test goes on.
    RT_SetAnnouncementObserver(nullptr, nullptr);

    std::vector<int> heard;
    for (const std::string &line : watch.announced)
        if (SearchWatch::Port(line) != 0)
            heard.push_back(SearchWatch::Port(line));
    ASSERT_GE(heard.size(), 3u);
    // adjacent_find() returns end() when no two neighbours are equal: 1, 2, 3 passes and 1, 1, 2
    // fails. A port announced again after a different one would not be caught here.
    EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end())
        << "a progress line was announced twice for one port";
    EXPECT_EQ(heard.back(), 3);
    EXPECT_EQ(watch.announced.back(), "SONDRIX is connected.");

    // The line itself moved on at tries that were not announced.
    size_t unheard = 0;
    // Counts progress lines that were shown but not announced, such as a port's later rates. At
    // least one must exist, or the display would be moving no faster than the speech.
    for (const std::string &line : watch.shown)
        if (SearchWatch::Port(line) != 0 &&
            std::find(watch.announced.begin(), watch.announced.end(), line) ==
                watch.announced.end())
            ++unheard;
    EXPECT_GT(unheard, 0u);
}

int DisconnectDimmed()
{
    // Neither 0 nor 1, so if the attribute is not filled in, both the enabled and the dimmed
    // expectation fail.
    int dimmed = -1;
    GetMenuBarAttribute(gMenuBar, MENUBAR_FILE_DISCONNECT, ATTR_DIMMED, &dimmed);
    return dimmed;
}

/* Runs inside the search: once the sensor has answered and is being
 * taken (its polling command sent), the operator presses Stop searching. */
struct StopWhileTaking {
    sim::SimSensor *sensor;
    bool pressed = false;

    static void Run(void *data)
    {
        auto *self = static_cast<StopWhileTaking *>(data);
        const std::vector<std::string> frames = self->sensor->received();
        // Seeing "P!" among the received frames means the identification is over and the sensor is
        // being set up, the moment at which a stop comes too late.
        if (std::find(frames.begin(), frames.end(), "P!") == frames.end()) {
            RT_PostCall(Run, data);
            return;
        }
        RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
        // Asserted by the test, since a connection made without the button ever being pressed
        // would prove nothing.
        self->pressed = true;
    }
};

TEST_F(ConnectionTest, AStopAfterTheSensorAnsweredStillConnects)
{
    sim::SimSensor &sensor = addSensor(1);
    // With the count of 1 just the first 'P' goes unanswered, so a repeated one can be answered
    // and the connection completed.
    sensor.ignoreCommand('P', 1); // the stop comes while a reply to P is awaited
    startApp(10);
    StopWhileTaking stop{&sensor};
    RT_PostCall(StopWhileTaking::Run, &stop);
    connect();
    ASSERT_TRUE(stop.pressed);
    EXPECT_TRUE(gDeviceConnected);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
}

TEST_F(ConnectionTest, DisconnectFreesThePortFromTheButtonOrTheMenu)
{
    sim::SimSensor &sensor = addSensor(1);
    startApp();
    // Captureless lambdas convert to plain function pointers, which lets both ways share one loop.
    // The second starts from the live table, so disconnecting there must also stop the stream and
    // bring back the connection page.
    const struct {
        const char *way;
        void (*disconnect)();
    } ways[] = {
        {"button", [] { RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON); }},
        {"menu, from the live table",
         [] {
             RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
             RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_DISCONNECT);
         }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        // The same sensor is connected in both passes, so the second pass also shows that the
        // first one really released the port.
        connect();
        ASSERT_TRUE(gDeviceConnected);
        EXPECT_EQ(DisconnectDimmed(), 0);
        w.disconnect();
        EXPECT_FALSE(gDeviceConnected);
        EXPECT_FALSE(sensor.appMode()) << "the sensor left app mode, as at Quit";
        EXPECT_FALSE(sensor.streaming()) << "the data pages were left as their tab leaves them";
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Disconnected from the SONDRIX.");
        char led[64] = "";
        RT_TestAccessibleText(gMainPanel, PANEL_COMM_LED, RT_ACCESSIBLE_DESCRIPTION, led, sizeof led);
        EXPECT_STREQ(led, "not connected") << "the operator's choice is no failure";
        EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
        for (int page = 1; page <= 3; page++)
            EXPECT_TRUE(tabDimmed(page));
        char label[64] = "";
        RT_TestAccessibleText(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, RT_ACCESSIBLE_NAME, label,
                              sizeof label);
        EXPECT_STREQ(label, "Connect to sensor");
        EXPECT_EQ(DisconnectDimmed(), 1);
    }
}

TEST_F(ConnectionTest, NoSensorShowsTheFailureAndLetsTheOperatorTryAgain)
{
    sim::SimSensor &silent = addSensor(4);
    silent.setSilent(true); // a port that opens but never answers
    startApp(10);
    LedSampler sampler;
    RT_PostCall(LedSampler::Sample, &sampler);
    {
        // Lives in its own block so that its effect ends as soon as connect() returns, before the
        // results are checked.
        UnansweredRepliesTimeOut timeOuts(silent, tickMs);
        connect();
    }
    sampler.stop = true;

    EXPECT_GE(sampler.changes, 4) << "the LED blinks while the search runs";
    // The failure, then what was tried on the way.
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "Failed to connect to a SONDRIX. No answer at any rate from COM4. 49 of the "
              "numbers COM1 to COM50 have no port.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_EQ(gCommLedState, COMM_LED_FAILED);
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 0);
    EXPECT_EQ(attribute(gMainPanel, PANEL_COMM_LED, ATTR_OFF_COLOR), COLOR_RED);
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    for (int page = 1; page <= 3; page++)
        EXPECT_TRUE(tabDimmed(page));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    // Passes if the file is absent or does not name COM4. FileExists() comes first so that a
    // missing file is not read.
    EXPECT_FALSE(FileExists(path("Sondrix_Info.txt").c_str(), nullptr) &&
                 readFile("Sondrix_Info.txt").find("Com Port: 4") != std::string::npos)
        << "nothing is saved after a failed search";
}

TEST_F(ConnectionTest, MissingSerialNumberAndMicroSignUnit)
{
    sim::SimConfig config;
    // The line has no serial number and no firmware item. The panel then shows an empty field
    // while gSerialNumber holds a single space, so the two must not be compared with each other.
    config.identityLine = "Vantrel, SONDRIX, Sensor, SDX-9, ug/L";
    addSensor(1, config);
    startApp();
    connect();

    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(text(gMainTabPanel, MAIN_SERIAL_NUMBER), "");
    EXPECT_STREQ(gSerialNumber, " ");
    EXPECT_STREQ(gFirmwareVersion, "N/A") << "no firmware item: the earlier value stays";
    // 0xB5 is the micro sign in Latin-1, put in place of the "u". The escape ends at the g, which
    // is not a hex digit; a unit starting with a to f after it would be swallowed.
    EXPECT_STREQ(gDeviceUnitStr, "\xB5g/L");

    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_UNITS), "\xB5g/L");
}

TEST_F(ConnectionTest, FirmwareVersionIsCutToNineCharacters)
{
    sim::SimConfig config;
    config.id.firmware = "1.2.3-beta.45";
    addSensor(1, config);
    startApp();
    connect();
    // The sensor's version has 13 characters; the first nine are "1.2.3-bet", and the rest,
    // "a.45", is dropped.
    EXPECT_STREQ(gFirmwareVersion, "1.2.3-bet");
}

TEST_F(ConnectionTest, GetDataShowsTheReadingOrLeavesTheDisplay)
{
    sim::SimSensor &sensor = addSensor(1);
    sensor.setReadings({"12.345"});
    startApp();
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");

    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "12.345");
    EXPECT_EQ(text(gMainPanel, PANEL_UNITS), "mg/L");
    EXPECT_EQ(gDeviceBusy, 0);

    sensor.setSilent(true);
    // The successful reading above has already sent "R!", so the attempts are taken as a
    // difference from this count.
    size_t before = CountFrames(sensor, "R!");
    {
        UnansweredRepliesTimeOut timeOuts(sensor, tickMs);
        ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    }
    EXPECT_EQ(CountFrames(sensor, "R!") - before, 3u) << "three attempts";
    // A failed request keeps the last good reading on the display and gives the button back.
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "12.345");
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
}

/* The run time draws the latest reading itself, from kept pictures of its
 * glyphs: in the window's own look, light and dark, it must look as Qt
 * paints it. */
TEST_F(ConnectionTest, ReadingsLookAsQtPaintsThemInLightAndDarkPalettes)
{
    sim::SimSensor &sensor = addSensor(1);
    startApp();
    connect();
    QWidget *window = rt::panelWidget(gMainPanel);
    QWidget *display = rt::controlWidget(gMainPanel, PANEL_RESULT);
    for (int dark : {0, 1}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RT_TestUseDarkPalette(dark);
        // The same digits in another order, then a minus sign and new digits, then the first
        // reading again: glyph pictures kept from earlier readings have to be reused at other
        // places and still match.
        for (const char *reading : {"12.345", "21.354", "-5.4321", "12.345"}) {
            sensor.setReadings({reading});
            ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
            ASSERT_EQ(text(gMainPanel, PANEL_RESULT), reading);
            ASSERT_TRUE(
                waitUntil([&] { return display->testAttribute(Qt::WA_OpaquePaintEvent); }, 5000));
            // The counter must rise during the first grab. Otherwise both images could come from
            // Qt's own painting and be equal without the kept pictures being tested.
            const int placedBefore = rt::displayTextsPlaced();
            const QImage withPictures = window->grab().toImage();
            EXPECT_GT(rt::displayTextsPlaced(), placedBefore) << reading;
            rt::setBackdropsEnabled(false);
            const QImage asQtPaints = window->grab().toImage();
            // Switched back on before the comparison, so the next reading is drawn from the
            // pictures again.
            rt::setBackdropsEnabled(true);
            EXPECT_TRUE(asQtPaints == withPictures) << reading << " looks different";
        }
    }
    RT_TestUseDarkPalette(0);
}

TEST_F(ConnectionTest, StreamingShowsReadingsUntilPollingStopsIt)
{
    // The program's clocks and the sensor's stream five times as fast as
    // real: the readings and the blinks waited for come that much sooner.
    RT_TestSetClockSpeed(5);
    sim::SimSensor &sensor = addSensor(1);
    sensor.setClockSpeed(5);
    startApp();
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");

    // Ring entry 2 is 8 readings per second: parameter "3".
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 2), 0);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    EXPECT_GE(CountFrames(sensor, "S3!"), 1u);
    EXPECT_TRUE(sensor.streaming());
    EXPECT_EQ(sensor.streamCode(), 3);
    EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_STREAM_RATE_RING));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_TRUE(tabDimmed(1));

    sensor.setReadings({"1.111", "2.222", "3.333"});
    ASSERT_TRUE(waitUntil([&] { return !text(gMainPanel, PANEL_RESULT).empty(); }, 5000));
    // The streaming LED blinks with the ticks.
    ASSERT_TRUE(waitForLedChanges(PANEL_STREAMING_LED, 2));

    // Clear empties both fields; the next streamed reading fills them again.
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 1);
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_CLEAR_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_UNITS), "");
    ASSERT_TRUE(waitUntil([&] { return !text(gMainPanel, PANEL_RESULT).empty(); }, 5000));
    EXPECT_EQ(text(gMainPanel, PANEL_UNITS), "mg/L");

    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_FALSE(sensor.streaming());
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
    EXPECT_EQ(value(gMainPanel, PANEL_STREAMING_LED), 0);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
}

/* Paint events by the painted widget's name. */
class PaintCounter : public QObject {
public:
    // Reading a name that was not painted inserts it with 0, so the checks can use [] for widgets
    // that had no paint event.
    std::map<std::string, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched->objectName().toStdString()];
        // False lets the event go on to its widget; true would swallow it and the window would
        // stop painting.
        return false;
    }
};

/* A stream of one unchanged reading, with the PC clock standing still,
 * repaints nothing of the reading: not its value, its unit or its time. A
 * lamp repaints only when its colour changes: the streaming lamp once a
 * blink, the link's lamp, lit throughout, never. */
TEST_F(ConnectionTest, AnUnchangedReadingRepaintsNothingAndALampOnlyItsNewColour)
{
    // The ticks and the stream five times as fast as real.
    RT_TestSetClockSpeed(5);
    sim::SimSensor &sensor = addSensor(1);
    sensor.setClockSpeed(5);
    startApp();
    connect();
    RT_TestSetClock(3900000000.0, 0);
    sensor.setReadings({"4.444"});
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0), 0); // 32 a second
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(waitUntil([&] { return text(gMainPanel, PANEL_RESULT) == "4.444"; }, 5000));
    // The value appears before its unit and time are sure to be painted. Three more ticks let
    // those first paints pass, so they are not counted as repaints.
    unsigned ticks = RT_TestTickCount();
    ASSERT_TRUE(waitUntil([&] { return RT_TestTickCount() >= ticks + 3; }, 5000)); // all shown

    PaintCounter counter;
    // A filter on the application object sees the events of the widgets in this thread, so one
    // counter serves for the whole window.
    qApp->installEventFilter(&counter);
    const unsigned long taken = gReadingsTaken;
    ticks = RT_TestTickCount();
    ASSERT_TRUE(waitUntil([&] { return RT_TestTickCount() >= ticks + 10; }, 5000));
    QCoreApplication::processEvents(); // the last blink's paint
    qApp->removeEventFilter(&counter);

    // Guards the zero counts below: without new readings, nothing would be repainted anyway.
    EXPECT_GT(gReadingsTaken, taken) << "readings came meanwhile";
    for (const char *name : {"PANEL_RESULT", "PANEL_UNITS", "PANEL_RESULT_TIME", "PANEL_COMM_LED"})
        EXPECT_EQ(counter.paints[name], 0) << name;
    EXPECT_GT(counter.paints["PANEL_STREAMING_LED"], 0) << "the lamp blinks";
    // The blink follows the ticks, so the ticks passed since the filter went in are the upper
    // limit for the lamp's paints.
    EXPECT_LE(counter.paints["PANEL_STREAMING_LED"], int(RT_TestTickCount() - ticks))
        << "one paint a blink at most";
    RT_TestClearClock();
}

TEST_F(ConnectionTest, TickLeavesStreamedReadingsAloneWhileACommandRuns)
{
    // The ticks and the stream five times as fast as real.
    RT_TestSetClockSpeed(5);
    sim::SimSensor &sensor = addSensor(1);
    sensor.setClockSpeed(5);
    startApp();
    connect();
    ASSERT_EQ(RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0), 0);
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    sensor.setReadings({"4.444"});
    ASSERT_TRUE(waitUntil([&] { return text(gMainPanel, PANEL_RESULT) == "4.444"; }, 5000));

    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING); // as a command does
    sensor.setReadings({"5.555"});
    unsigned stamp = TakeSystemTimeStamp();
    // Gives the new reading time to arrive and ticks to pass while the work is still marked as
    // running. Checking at once would find 4.444 even if nothing held the display back.
    ASSERT_TRUE(waitUntil([&] { return TakeSystemTimeStamp() >= stamp + 10; }, 5000));
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "4.444");

    Sondrix_EndDeviceWork();
    // The reading held back is shown once the work has ended, without a new command.
    EXPECT_TRUE(waitUntil([&] { return text(gMainPanel, PANEL_RESULT) == "5.555"; }, 5000));
}

TEST_F(ConnectionTest, TabChangesFollowTheConnectionAndTheLock)
{
    startApp();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 1), RT_ERR_GENERAL)
        << "dimmed pages cannot be chosen";
    // Undimming the page by hand gets past the first barrier, so that the check for a connected
    // device is the one being tested.
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, 1, ATTR_DIMMED, 0);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, 1);
    EXPECT_EQ(activeTab(), 0) << "no device: back to page 0";
}

struct ModeReplyCase {
    const char *reply;
    // 1 when the reply names a mode, -1 when it does not.
    int result;
    int mode;      // 0: unchanged
    int ringIndex; // -1: not checked
};

class ModeReplyTest : public AppTest, public ::testing::WithParamInterface<ModeReplyCase> {};

TEST_P(ModeReplyTest, RecognisesTheSensorsMode)
{
    startApp();
    const ModeReplyCase &c = GetParam();
    // Mode and ring start from known values, so a reply that is not recognised shows up as a mode
    // still at 0.
    gDeviceMode = 0;
    SetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 0);
    EXPECT_EQ(Sondrix_MainTabDisplayDeviceMode(gMainTabPanel, c.reply), c.result);
    EXPECT_EQ(gDeviceMode, c.mode);
    if (c.ringIndex >= 0) {
        int index = -1;
        GetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, &index);
        EXPECT_EQ(index, c.ringIndex);
    }
}

// The less obvious rows: an unknown rate still counts as streaming and selects entry 5, a reply
// naming both modes counts as polling, and "Streaming" without a rate is refused like no reply at
// all.
INSTANTIATE_TEST_SUITE_P(
    Replies, ModeReplyTest,
    ::testing::Values(
        ModeReplyCase{"Polling", 1, DEVICE_MODE_POLLING, -1},
        ModeReplyCase{"Streaming 2 seconds between readings", 1, DEVICE_MODE_STREAMING, 6},
        ModeReplyCase{"Streaming 32 readings per second", 1, DEVICE_MODE_STREAMING, 0},
        ModeReplyCase{"Streaming 3600 seconds between readings", 1, DEVICE_MODE_STREAMING, 16},
        ModeReplyCase{"Streaming 7 readings per fortnight", 1, DEVICE_MODE_STREAMING, 5},
        ModeReplyCase{"Polling, Streaming 1 reading per second", 1, DEVICE_MODE_POLLING, -1},
        ModeReplyCase{"Streaming", -1, 0, -1},
        ModeReplyCase{"Unknown Command", -1, 0, -1},
        ModeReplyCase{nullptr, -1, 0, -1}),
    [](const ::testing::TestParamInfo<ModeReplyCase> &info) {
        // GoogleTest takes only letters, digits and underscores in these names, so "Streaming 32
        // readings per second" becomes "Streaming_32_readings_per_second". The null reply needs
        // its own name, as a std::string cannot be built from a null pointer.
        std::string name = info.param.reply ? info.param.reply : "NoReply";
        for (char &c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        return name;
    });

} // namespace
