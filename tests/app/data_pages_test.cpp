// The data pages against a simulated sensor: entering and leaving them
// (what the sensor is told, what the window shows), the line processor's
// time stamps and bad input, the live table's 300 rows and follow rule,
// and the strip chart's y axis. Lines are fed to the line processor or
// injected on the wire; nothing waits for the sensor's one-second stream.
#include <gtest/gtest.h>

#include <string.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "records/reading_records.h"
#include "datetime/rtc_util.h"
#include "devlink/device_session.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/realtime_records.h"
#include "tests/app/app_fixture.h"

namespace {

// 3 March 2021, 08:15:42 local, in seconds since 1900.
constexpr double kMarch3At081542 = 3823748142.0;
// A test clock fast enough that a sensor streaming at the line's rate
// sends no more than one reading a second of it.

class DataPagesTest : public AppTest {
protected:
    void TearDown() override
    {
        RT_TestClearClock();
        AppTest::TearDown();
    }

    /* A connected sensor that answers commands. */
    sim::SimSensor &connectSensor()
    {
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
        return sensor;
    }

    /* Enters a data page; the sensor is then kept from streaming, so only
     * the lines a test gives become readings. */
    void enter(sim::SimSensor &sensor, int page = REALTIME_TAB_PAGE_INDEX)
    {
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, page), 0);
        sensor.setStreaming(false, 6);
        Sondrix_Comm_EmptyRXBuffer();
        ASSERT_TRUE(gRealTimeCollecting);
        ASSERT_EQ(gDataResultRecHead, nullptr);
    }

    void leaveAndEnterAgain(sim::SimSensor &sensor)
    {
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
        enter(sensor);
    }

    /* Lines as the sensor sends them, one a second: they go straight to
     * the collection, and the clocks jump a second after each with nothing
     * else run (no tick), so that a day of lines takes no time. */
    static void feed(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines) {
            Sondrix_RealTimeDataTabProcessDatalineRec(line.c_str());
            RT_TestStallProgram(1.0);
        }
    }

    static std::vector<const DataResultRec *> records()
    {
        std::vector<const DataResultRec *> out;
        for (const DataResultRec *r = gDataResultRecHead; r != nullptr; r = r->next)
            out.push_back(r);
        return out;
    }

    static int rows()
    {
        int n = -1;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &n);
        return n;
    }

    static std::string cell(int column, int row)
    {
        char text[64] = "?";
        GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), text, sizeof text);
        return text;
    }

    static std::string rowLabel(int row)
    {
        char text[16] = "?";
        GetTableRowLabel(gRealTimeTabPanel, RTDATA_TABLE, row, text, sizeof text);
        return text;
    }

    static size_t frames(const sim::SimSensor &sensor, const std::string &frame)
    {
        auto all = sensor.received();
        return (size_t)std::count(all.begin(), all.end(), frame);
    }

    static bool resultAreaVisible()
    {
        return attribute(gMainPanel, PANEL_RESULT, ATTR_VISIBLE) != 0;
    }

    static std::vector<std::string> yLabels()
    {
        int count = 0;
        GetNumAxisItems(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, &count);
        std::vector<std::string> out;
        for (int i = 0; i < count; i++) {
            char label[32] = "";
            GetAxisItem(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, i, label, sizeof label,
                        nullptr);
            out.push_back(label);
        }
        return out;
    }
};

// ---- Tab rules ----

struct TabCase {
    const char *name;
    int startPage;        // 0, or 2 after entering the table page
    bool streamingSensor; // the sensor streams when found: it holds the Sensor page
    bool logging;         // a log is started on the start page
    int target;
    int expectedPage;
    bool collecting;
    size_t streamFrames; // "S6!" sent since the start page was reached
    size_t pollFrames;   // "P!" sent since then
    bool resultArea;
};

const TabCase kTabCases[] = {
    {"EnterTableFromMain", 0, false, false, 2, 2, true, 1, 1, false},
    {"EnterCalibrationFromMain", 0, false, false, 1, 1, false, 0, 0, true},
    {"AStreamingSensorHoldsTheSensorPage", 0, true, false, 2, 0, false, 0, 0, true},
    {"LeaveTableForMain", 2, false, false, 0, 0, false, 0, 1, true},
    {"LeaveTableForCalibration", 2, false, false, 1, 1, false, 0, 1, true},
    {"DataloggingKeepsTheDataPage", 2, false, true, 0, 2, true, 0, 0, false},
};

class TabRuleTest : public DataPagesTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabRuleTest, FollowsTheRules)
{
    const TabCase &c = GetParam();
    sim::SimSensor &sensor = addSensor(1);
    if (c.streamingSensor)
        sensor.setReplyOverride('M', std::string("Streaming 2 seconds between readings"));
    startApp();
    connect();
    ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    if (c.startPage == REALTIME_TAB_PAGE_INDEX)
        enter(sensor);
    if (c.logging) {
        RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
        popups.answerFile(VAL_NEW_FILE_SELECTED, path("log.csv"));
        ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
        ASSERT_TRUE(gDataLogging);
    }
    sensor.clearReceived();

    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, c.target);

    EXPECT_EQ(activeTab(), c.expectedPage);
    EXPECT_EQ(gShownPage, c.expectedPage);
    EXPECT_EQ(gRealTimeCollecting, c.collecting);
    EXPECT_EQ(frames(sensor, "S6!"), c.streamFrames);
    EXPECT_EQ(frames(sensor, "P!"), c.pollFrames);
    EXPECT_EQ(resultAreaVisible(), c.resultArea);
    if (c.logging) {
        EXPECT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tabs, TabRuleTest, ::testing::ValuesIn(kTabCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Help > About on a data page, then another page: the data pages are left
// in full (collection stopped, polling sent, the result area back).
TEST_F(DataPagesTest, AboutOnADataPageLeavesTheNextPageChangeWhole)
{
    for (int target : {MAIN_TAB_PAGE_INDEX, CALIBRATION_TAB_PAGE_INDEX}) {
        SCOPED_TRACE(target);
        static sim::SimSensor *sensor;
        if (target == MAIN_TAB_PAGE_INDEX)
            sensor = &connectSensor();
        enter(*sensor);
        RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("Sondrix_About.uir"), ABOUT_QUIT_BUTTON); },
                    nullptr);
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
        ASSERT_EQ(RT_TestFindPanel("Sondrix_About.uir"), 0);
        sensor->clearReceived();

        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, target), 0);
        EXPECT_EQ(activeTab(), target);
        EXPECT_FALSE(gRealTimeCollecting);
        EXPECT_EQ(frames(*sensor, "P!"), 1u);
        EXPECT_TRUE(resultAreaVisible());
        EXPECT_EQ(gDataResultRecHead, nullptr);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    }
}

// Streaming ticked, the table entered and left: the main page is as
// choosing Polling leaves it.
TEST_F(DataPagesTest, BackFromTheDataPagesAfterStreamingIsAsChoosingPolling)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    enter(sensor);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);

    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 1);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    EXPECT_FALSE(sensor.streaming());
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
    for (int control : {PANEL_GET_DATA_BUTTON, PANEL_CLEAR_BUTTON}) {
        EXPECT_FALSE(dimmed(gMainPanel, control)) << control;
        EXPECT_TRUE(attribute(gMainPanel, control, ATTR_VISIBLE)) << control;
    }
    EXPECT_FALSE(tabDimmed(CALIBRATION_TAB_PAGE_INDEX));
    EXPECT_EQ(gLockedTab, -1);
    sensor.setReadings({"7.125"});
    ASSERT_EQ(RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON), 0);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT), "7.125");
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(activeTab(), CALIBRATION_TAB_PAGE_INDEX);
}

// The About box gives back the buttons as it found them: Get Data and
// Clear stay dimmed while the sensor streams.
TEST_F(DataPagesTest, AboutWhileStreamingKeepsGetDataDimmed)
{
    connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("Sondrix_About.uir"), ABOUT_QUIT_BUTTON); },
                nullptr);
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
}

TEST_F(DataPagesTest, EnteringStreamsLeavingPollsAndTheStreamingLedTurnsRed)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(sensor.streaming());
    enter(sensor);
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
    EXPECT_EQ(value(gMainPanel, PANEL_STREAMING_LED), 0);
    EXPECT_EQ(gDeviceMode, DEVICE_MODE_POLLING);
    feed({"1.0", "2.0"});
    ASSERT_EQ(records().size(), 2u);

    // Entering again while active changes nothing.
    sensor.clearReceived();
    Sondrix_RealTimeDataTabIsActiveHandler();
    EXPECT_EQ(sensor.receivedCount(), 0u);
    EXPECT_EQ(records().size(), 2u);

    // Leaving sends 'P' once; leaving again sends nothing; records are freed.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(frames(sensor, "P!"), 1u);
    EXPECT_EQ(gDataResultRecHead, nullptr);
    Sondrix_RealTimeDataTabIsInactiveHandler();
    EXPECT_EQ(frames(sensor, "P!"), 1u);
    EXPECT_FALSE(sensor.streaming());
}

// A sensor that does not confirm the mode the pages ask for: entering
// says so until a reading comes; leaving asks once more for polling, and
// the main page says when that went unconfirmed too.
TEST_F(DataPagesTest, UnconfirmedModesOnTheWayInAndOutAreSaid)
{
    sim::SimSensor &sensor = connectSensor();
    UnansweredRepliesTimeOut timeOuts(sensor, tickMs);
    sensor.ignoreCommand('S', 3); // each of the three tries of an exchange
    enter(sensor);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              "The SONDRIX did not confirm streaming once a second.");
    feed({"1.0"});
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), "");

    sensor.setStreaming(true, 6);
    sensor.clearReceived();
    sensor.ignoreCommand('P', 3);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(frames(sensor, "P!"), 4u) << "three tries, and one more that was confirmed";
    EXPECT_FALSE(sensor.streaming());
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");

    enter(sensor);
    sensor.setStreaming(true, 6);
    sensor.ignoreCommand('P', -1);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_TRUE(sensor.streaming());
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "The SONDRIX did not confirm polling mode.");
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
}

TEST_F(DataPagesTest, SwitchingViewsKeepsTheCollection)
{
    sim::SimSensor &sensor = connectSensor();
    enter(sensor);
    feed({"3.0", "4.0"});
    sensor.clearReceived();

    for (int commit = 1; commit <= 3; commit++) {
        const int box = commit % 2 ? RTDATA_DISPLAY_SELECTION_CHECKBOX
                                   : GRAPH_DISPLAY_SELECTION_CHECKBOX;
        const int panel = commit % 2 ? gRealTimeTabPanel : gGraphTabPanel;
        ASSERT_EQ(RT_TestCommit(panel, box), 0) << "commit " << commit;
        const bool graph = commit % 2 == 1;
        EXPECT_EQ(gGraphViewShown, graph);
        EXPECT_EQ(activeTab(), graph ? GRAPH_TAB_PAGE_INDEX : REALTIME_TAB_PAGE_INDEX);
        EXPECT_EQ(tabVisible(GRAPH_TAB_PAGE_INDEX), graph);
        EXPECT_EQ(tabVisible(REALTIME_TAB_PAGE_INDEX), !graph);
        EXPECT_EQ(value(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), graph ? 1 : 0);
        EXPECT_EQ(value(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX), graph ? 1 : 0);
    }
    EXPECT_EQ(sensor.receivedCount(), 0u); // nothing restarted
    EXPECT_TRUE(gRealTimeCollecting);
    feed({"5.0"});
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(records()[2]->sequence, 3);
    EXPECT_EQ(records()[2]->timeStamp, records()[1]->timeStamp + 1);
}

// ---- Line processor ----

TEST_F(DataPagesTest, StampsFollowTheFirstClockReadingOneSecondApart)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542 + 0.7, 0);
    enter(sensor);
    strcpy(gDeviceUnitStr, "mg/L");

    // Several lines in one tick: the drain takes them all.
    sensor.injectBytes("12.345\r\n12.5\r\n 7.5 \r\n");
    ASSERT_TRUE(waitUntil([] { return records().size() == 3; }, 5000));
    const uint32_t first = RTC_UTIL_GetNumSecSince2000ToNow(2021, 3, 3, 8, 15, 42);
    auto r = records();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r[i]->timeStamp, first + i);
        EXPECT_EQ(r[i]->sequence, i + 1);
        EXPECT_EQ(r[i]->reserved, 0);
        EXPECT_STREQ(r[i]->units, "mg/L");
    }
    EXPECT_EQ(r[0]->value, 12.345f);
    EXPECT_EQ(r[2]->value, 7.5f);
    EXPECT_EQ(gReadingNumber, 3);
    EXPECT_EQ(gReadingTime1900, (uint64_t)kMarch3At081542 + 2);

    // The table shows them; a later unit change alters no stored record.
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(1, 3), "03/03/2021");
    EXPECT_EQ(cell(2, 3), "08:15:44");
    EXPECT_EQ(cell(3, 3), "7.50");
    EXPECT_EQ(cell(4, 3), "mg/L");
    strcpy(gDeviceUnitStr, "ppm");
    EXPECT_STREQ(records()[0]->units, "mg/L");

    // A new time base (datalogging started): the clock is read again and
    // the reading number restarts, the sequence goes on.
    RT_TestStallProgram(1.0);
    RT_TestSetClock(kMarch3At081542 + 3600, 0);
    gFirstDataline = true;
    feed({"8.0"});
    EXPECT_EQ(records().back()->sequence, 4);
    EXPECT_EQ(records().back()->timeStamp, first + 3600);
    EXPECT_EQ(gReadingNumber, 1);
}

TEST_F(DataPagesTest, StartingALogLeavesTheDrawnPointsAtTheirTimes)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542, 0);
    enter(sensor);
    sensor.injectBytes("10\r\n11\r\n12\r\n");
    ASSERT_TRUE(waitUntil([] { return records().size() == 3; }, 5000));

    // Two minutes on, the operator starts a log: a new time base.
    RT_TestStallProgram(120.0);
    RT_TestSetClock(kMarch3At081542 + 120, 0);
    RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("log.csv"));
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    sensor.injectBytes("13\r\n14\r\n");
    ASSERT_TRUE(waitUntil([] { return records().size() == 5; }, 5000));

    double times[8];
    ASSERT_EQ(RT_TestStripChartTimes(gGraphTabPanel, GRAPH_STRIP_CHART, times, 8), 5);
    const double expected[] = {0, 1, 2, 120, 121};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(times[i], kMarch3At081542 + expected[i]) << "point " << i;
    double first = 0, last = 0;
    GetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_BOTTOM_XAXIS, nullptr, &first,
                       &last);
    EXPECT_EQ(first, kMarch3At081542) << "the axis still starts at the first point";
    EXPECT_GE(last, kMarch3At081542 + 121) << "and reaches the newest";
}

/* The region a widget was asked to paint, since the last clear. */
struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

TEST_F(DataPagesTest, ANewRowOnTheFullTableDrawsOnlyThatRowAndTheScreenStaysTrue)
{
    sim::SimSensor &sensor = connectSensor();
    enter(sensor);
    std::vector<std::string> lines;
    for (int i = 0; i < 305; i++)
        lines.push_back(std::to_string(10 + i % 7) + ".5");
    feed(lines);
    QTableView *table = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QTableView *found = top->findChild<QTableView *>("RTDATA_TABLE"))
            table = found;
    ASSERT_NE(table, nullptr);
    QWidget *window = table->window();
    if (window->devicePixelRatioF() != 1.0)
        GTEST_SKIP() << "the offscreen screen's grab is in logical pixels, the window's in device pixels";
    const auto screenIsFresh = [&] { return screenShowsFreshPaint(window); };
    QTimer wake; // the screen changes when the loop goes to sleep: look again soon after
    wake.start(5);
    ASSERT_TRUE(waitUntil(screenIsFresh, 2000));

    for (const char *reading : {"99.5\r\n", "98.5\r\n"}) {
        PaintedRegion painted;
        table->viewport()->installEventFilter(&painted);
        const size_t before = records().size();
        sensor.injectBytes(reading);
        ASSERT_TRUE(waitUntil([&] { return records().size() == before + 1; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !painted.region.isEmpty(); }, 2000));
        table->viewport()->removeEventFilter(&painted); /* the look below paints it all */
        EXPECT_TRUE(waitUntil(screenIsFresh, 2000)) << "the rows moved up show what they hold";
        EXPECT_EQ(rowLabel(300), std::to_string(before + 1));
        EXPECT_LE(painted.region.boundingRect().height(), 2 * table->rowHeight(0))
            << "one row drawn, not the view";
    }
}

TEST_F(DataPagesTest, StampsStayRightAcrossFebruary2036)
{
    sim::SimSensor &sensor = connectSensor();
    const double beforeWrap = 4294967293.0; // 7 February 2036, 06:28:13
    RT_TestSetClock(beforeWrap, 0);
    enter(sensor);
    feed({"1", "2", "3", "4", "5"});
    auto r = records();
    ASSERT_EQ(r.size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(r[i]->timeStamp, uint32_t(4294967293u - RTC_UTIL_SECONDS_1900_TO_2000 + i));
    EXPECT_EQ(gReadingTime1900, 4294967297ull); // past the 32-bit range
    EXPECT_EQ(cell(1, 5), "02/07/2036");
    EXPECT_EQ(cell(2, 2), "06:28:14");
    EXPECT_EQ(cell(2, 5), "06:28:17");
    double offset = 0;
    GetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, &offset);
    EXPECT_EQ(offset, beforeWrap);
}

TEST_F(DataPagesTest, LinesThatAreNoReadingsLeaveNoTrace)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542, 0);
    enter(sensor);
    const unsigned long ignoredBefore = Sondrix_RealTimeDataTabIgnoredLineCount();
    const std::string statusBefore = text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
    const std::vector<std::string> bad = {
        "",      "   ",  "abc",   "nan",   "inf",      "-inf",   "1e999", "1e39",
        "-1e39", ".",    "+-1",   "e5",    "\xff\xfe\x80", "Unknown Command", "--2", "NaN",
        // Replies garbled or meant for another question, once taken for readings.
        "12. 355", "12.\xe9" "375", "4.212.385", "E", "R!", "7.5 mg/L", "1e",
        "0x1p3"};
    feed(bad);
    EXPECT_EQ(records().size(), 0u);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(Sondrix_RealTimeDataTabIgnoredLineCount() - ignoredBefore, bad.size());
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              "The SONDRIX sent a reply that is not a reading.");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE),
              "The SONDRIX sent a reply that is not a reading.");
    double points[4];
    EXPECT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 4), 0);

    // The time base did not advance: the first real reading takes the clock.
    RT_TestSetClock(kMarch3At081542, 0);
    struct Good {
        const char *line;
        float value;
    };
    const Good good[] = {{"  7.5\t ", 7.5f}, {"-3", -3.0f},   {"5e2", 500.0f},
                         {"-0.012", -0.012f}, {"+4", 4.0f},   {"1.5E+2", 150.0f},
                         {".25", 0.25f},      {"12.", 12.0f}};
    for (const Good &g : good)
        feed({g.line});
    auto r = records();
    ASSERT_EQ(r.size(), std::size(good));
    for (size_t i = 0; i < r.size(); i++)
        EXPECT_EQ(r[i]->value, good[i].value) << good[i].line;
    EXPECT_EQ(r[0]->timeStamp, RTC_UTIL_GetNumSecSince2000ToNow(2021, 3, 3, 8, 15, 42));
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), statusBefore)
        << "the next reading ends the warning";
    EXPECT_EQ(cell(3, 4), "-0.01") << "a negative reading keeps its sign";

    // A long unit text is cut to the record's 19 characters.
    strcpy(gDeviceUnitStr, "milligrams per litre of sample");
    feed({"1"});
    EXPECT_STREQ(records().back()->units, "milligrams per litr");

    // A stream of garbage on the wire: high bytes, a line with no end.
    sensor.injectBytes(std::string("\x80\x81\xfe\r\n", 5) + "12.0\r\n" + std::string(400, 'x'));
    ASSERT_TRUE(waitUntil([&] { return records().size() == r.size() + 2; }, 5000));
    EXPECT_EQ(records().back()->value, 12.0f);
}

// ---- A sensor that sends more than it was asked for ----

TEST_F(DataPagesTest, ReadingsBeyondOneASecondAreCountedSaidAndNotRecorded)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542, 0);
    enter(sensor);
    const uint32_t start = RTC_UTIL_GetNumSecSince2000ToNow(2021, 3, 3, 8, 15, 42);

    // Valid-looking lines at full speed while no time passes, however
    // long a loaded machine takes to read them: the few a busy window may
    // find at once are kept, all the others are dropped.
    RT_TestHoldClock(1);
    sensor.flood(64 * 1024);
    ASSERT_TRUE(waitUntil([&] { return sensor.floodRemaining() == 0 && sensor.outputSent(); },
                          20000));
    // Taken to the last byte: two ticks in a row find nothing waiting.
    int idleTicks = 0;
    unsigned tick = TakeSystemTimeStamp();
    ASSERT_TRUE(waitUntil([&] {
        if (TakeSystemTimeStamp() == tick)
            return false;
        tick = TakeSystemTimeStamp();
        idleTicks = GetInQLen(1) == 0 && !Sondrix_Comm_LineWaits() ? idleTicks + 1 : 0;
        return idleTicks >= 2;
    }, 20000));
    auto r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(rows(), 3);
    for (size_t i = 0; i < r.size(); i++)
        EXPECT_EQ(r[i]->timeStamp, start + i) << "never more than 2 s ahead of the clock";

    const std::string said = text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE);
    unsigned long dropped = 0;
    ASSERT_EQ(sscanf(said.c_str(), "The SONDRIX sends faster than asked: %lu readings dropped.",
                     &dropped), 1) << said;
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(said, "The SONDRIX sends faster than asked: " + std::to_string(dropped) +
                        " readings dropped.");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), said);

    // A second and a half later, one more reading is welcome (not two).
    RT_TestStallProgram(1.5);
    sensor.injectBytes("7.5\r\n8.5\r\n");
    ASSERT_TRUE(waitUntil([] { return records().size() == 4; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE) != said; },
                          5000));
    EXPECT_EQ(records().back()->value, 7.5f);
    EXPECT_EQ(records().back()->timeStamp, start + 3);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              "The SONDRIX sends faster than asked: " + std::to_string(dropped + 1) +
                  " readings dropped.");
    sensor.flood(0);
}

TEST_F(DataPagesTest, AStampThatWouldRunAheadOfTheClockStartsANewTimeBase)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542, 0);
    enter(sensor);
    for (const char *line : {"1", "2", "3"})
        Sondrix_RealTimeDataTabProcessDatalineRec(line);
    ASSERT_EQ(records().size(), 3u);
    EXPECT_EQ(gReadingNumber, 3);

    // A second on, the PC clock is set back a minute: the next reading
    // would be stamped a minute ahead of it.
    RT_TestStallProgram(1.0);
    RT_TestSetClock(kMarch3At081542 - 60.0, 0);
    Sondrix_RealTimeDataTabProcessDatalineRec("4");
    auto r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[3]->timeStamp, RTC_UTIL_GetNumSecSince2000ToNow(2021, 3, 3, 8, 14, 42));
    EXPECT_EQ(gReadingNumber, 1) << "a new time base";
    EXPECT_EQ(r[3]->sequence, 4) << "the sequence goes on";
    double offset = 0;
    GetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_OFFSET, &offset);
    EXPECT_EQ(offset, kMarch3At081542 - 60.0);
}

TEST_F(DataPagesTest, TheRecordsKeepTheLast24HoursOfReadings)
{
    sim::SimSensor &sensor = connectSensor();
    RT_TestSetClock(kMarch3At081542, 0);
    enter(sensor);
    feed({"1", "2"});
    // Opening a result file meanwhile leaves the views' cursors on the
    // oldest records while the collection goes on past them.
    RunState_FileOpening();
    ASSERT_TRUE(gDataViewsShowFile);
    const int kept = 24 * 60 * 60;
    feed(std::vector<std::string>(kept, "3"));
    auto r = records();
    ASSERT_EQ(r.size(), size_t(kept));
    EXPECT_EQ(r.front()->sequence, 3);
    EXPECT_EQ(r.back()->sequence, kept + 2);
    EXPECT_EQ(Sondrix_DataResultRecCount(), kept);

    // The file is not shown in the end: the views take up the live records
    // again where the list now starts.
    RunState_FileGone();
    ASSERT_FALSE(gDataViewsShowFile);
    feed({"4"});
    EXPECT_EQ(records().front()->sequence, 4);
    EXPECT_EQ(rows(), 300);
    EXPECT_EQ(cell(3, 300), "4.00");
    EXPECT_EQ(rowLabel(300), std::to_string(2 + kept)) << "every kept record got its row";
}

// ---- Live table ----

TEST_F(DataPagesTest, TableKeepsTheNewest300RowsWithRunningLabels)
{
    sim::SimSensor &sensor = connectSensor();
    enter(sensor);
    std::vector<std::string> lines;
    for (int i = 1; i <= 300; i++)
        lines.push_back(std::to_string(i) + ".0");
    feed(lines);
    ASSERT_EQ(rows(), 300);
    EXPECT_EQ(rowLabel(1), "1");
    EXPECT_EQ(rowLabel(300), "300");

    feed({"301.0"});
    ASSERT_EQ(rows(), 300);
    EXPECT_EQ(rowLabel(1), "2");
    EXPECT_EQ(cell(3, 1), "2.00");
    EXPECT_EQ(rowLabel(300), "301");
    EXPECT_EQ(cell(3, 300), "301.00");
    EXPECT_EQ(records().size(), 301u); // the list keeps more than the table

    // Only the four live columns show, with their headers.
    for (int column = 1; column <= 12; column++) {
        int visible = -1;
        GetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, column, ATTR_VISIBLE, &visible);
        EXPECT_EQ(visible, column <= 4 ? 1 : 0) << "column " << column;
    }
    char header[16] = "";
    GetTableColumnAttribute(gRealTimeTabPanel, RTDATA_TABLE, 4, ATTR_LABEL_TEXT, header, 16);
    EXPECT_STREQ(header, "Units");
    // A screen reader hears of those four only.
    QAccessibleTableInterface *seen = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QTableView *found = top->findChild<QTableView *>("RTDATA_TABLE"))
            seen = QAccessible::queryAccessibleInterface(found)->tableInterface();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->columnCount(), 4);
    EXPECT_EQ(seen->columnDescription(3), QLatin1String("Units"));
    EXPECT_EQ(seen->cellAt(299, 2)->text(QAccessible::Name), QLatin1String("301.00"));

    // Entering again empties the table and restarts the labels.
    leaveAndEnterAgain(sensor);
    EXPECT_EQ(rows(), 0);
    feed({"9.0"});
    EXPECT_EQ(rowLabel(1), "1");
    EXPECT_EQ(records().front()->sequence, 1);
}

TEST_F(DataPagesTest, ScrollingAwaySuspendsFollowingAndScrollingBackResumesIt)
{
    sim::SimSensor &sensor = connectSensor();
    enter(sensor);
    std::vector<std::string> lines(120, "1.0");
    feed(lines);
    auto lastVisible = [] { return attribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_LAST_VISIBLE_ROW); };
    auto firstVisible = [] { return attribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_FIRST_VISIBLE_ROW); };
    EXPECT_EQ(lastVisible(), 120);
    EXPECT_TRUE(Sondrix_CurrentDataTableIsFollowing());

    ASSERT_EQ(RT_TestScrollTable(gRealTimeTabPanel, RTDATA_TABLE, 10), 0);
    EXPECT_FALSE(Sondrix_CurrentDataTableIsFollowing());
    feed(std::vector<std::string>(5, "2.0"));
    EXPECT_EQ(rows(), 125); // rows still arrive
    EXPECT_EQ(firstVisible(), 10);

    // Back to the newest rows: following resumes with the next reading.
    const int inView = lastVisible() - firstVisible();
    ASSERT_EQ(RT_TestScrollTable(gRealTimeTabPanel, RTDATA_TABLE, 125 - inView), 0);
    EXPECT_TRUE(Sondrix_CurrentDataTableIsFollowing());
    feed({"3.0"});
    EXPECT_EQ(lastVisible(), 126);
}

// ---- Strip chart ----

struct AxisCase {
    const char *name;
    std::vector<std::string> readings;
    double bottom, top;
    std::vector<std::string> labels;
    std::vector<double> points;
};

const AxisCase kAxisCases[] = {
    {"FirstReading12", {"12.0"}, 7.0, 22.0, {"22.0", "14.5", "7.0"}, {12.0}},
    {"Then15", {"12.0", "15.0"}, 7.0, 20.0, {"20.0", "13.5", "7.0"}, {12.0, 15.0}},
    {"NegativeDrawnAsZero", {"12.0", "-4.0"}, -5.0, 17.0, {"17.0", "6.0", "-5.0"}, {12.0, 0.0}},
    {"IdenticalNeverRescale", {"3.0", "3.0", "3.0"}, -2.0, 13.0, {"13.0", "5.5", "-2.0"},
     {3.0, 3.0, 3.0}},
};

class AxisTest : public DataPagesTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisTest, YAxisFollowsTheRange)
{
    const AxisCase &c = GetParam();
    sim::SimSensor &sensor = connectSensor();
    enter(sensor, REALTIME_TAB_PAGE_INDEX);
    feed(c.readings);
    int mode = -1;
    double bottom = 0, top = 0;
    GetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, &mode, &bottom, &top);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(bottom, c.bottom);
    EXPECT_DOUBLE_EQ(top, c.top);
    EXPECT_EQ(yLabels(), c.labels);
    std::vector<double> points(10);
    points.resize(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points.data(), 10));
    EXPECT_EQ(points, c.points);

    // The readings came while the table was shown; the chart drawn once
    // its view is shown has that range and those labels, lowest first.
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    QChartView *view = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (QChartView *found = top->findChild<QChartView *>())
            view = found;
    ASSERT_NE(view, nullptr);
    const auto axes = view->chart()->axes(Qt::Vertical);
    auto *drawn = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.first());
    ASSERT_NE(drawn, nullptr);
    EXPECT_DOUBLE_EQ(drawn->min(), c.bottom);
    EXPECT_DOUBLE_EQ(drawn->max(), c.top);
    std::vector<std::string> drawnLabels;
    for (const QString &label : drawn->categoriesLabels())
        drawnLabels.insert(drawnLabels.begin(), label.toStdString());
    EXPECT_EQ(drawnLabels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(Chart, AxisTest, ::testing::ValuesIn(kAxisCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataPagesTest, NewTraceOnEnteringAndFileLinesPlotTheirSecondField)
{
    sim::SimSensor &sensor = connectSensor();
    enter(sensor);
    feed({"12.0", "15.0"});
    leaveAndEnterAgain(sensor);
    double points[8];
    EXPECT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 8), 0);
    feed({"12.0"});

    Sondrix_GraphWithDataFromFile("03/03/2021 08:15:42, 3.25, 1.0, 2.0");
    Sondrix_GraphWithDataFromFile("03/03/2021 08:15:43,abc,1.0,2.0");  // not a number
    Sondrix_GraphWithDataFromFile("03/03/2021 08:15:44");             // no second field
    Sondrix_GraphWithDataFromFile(("x," + std::string(5000, '9')).c_str()); // out of range
    Sondrix_GraphWithDataFromFile(("x,-1.5" + std::string(5000, ' ') + ",2").c_str());
    Sondrix_GraphWithDataFromFile("x,nan,1,2");
    ASSERT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 8), 3);
    EXPECT_EQ(points[1], 3.25);
    EXPECT_EQ(points[2], -1.5); // file points are not clamped
    EXPECT_EQ(yLabels(), (std::vector<std::string>{"8.2", "0.9", "-6.5"}))
        << "the y axis takes in the file's values, so none is drawn off the chart";
}

} // namespace

namespace {

// ---- End to end ----

TEST_F(DataPagesTest, TablePageFillsFromTheStreamingSensorAndLeavingStopsIt)
{
    sim::SimSensor &sensor = connectSensor();
    sensor.clearReceived();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(frames(sensor, "S6!"), 1u);
    EXPECT_TRUE(sensor.streaming());
    EXPECT_FALSE(resultAreaVisible());
    // The sensor streams as fast as the line carries, and a second passes
    // at every look, so no test waits a second per reading.
    RT_TestSetClock(kMarch3At081542, 1);
    sensor.setWireRateStream(true);
    ASSERT_TRUE(waitUntil([] {
        RT_TestAdvanceClock(1.0);
        return rows() >= 30;
    }, 10000)) << rows();
    EXPECT_EQ(cell(4, 1), "mg/L");
    EXPECT_EQ(cell(3, 1).substr(0, 3), "12.");
    EXPECT_EQ(rowLabel(1), "1");
    EXPECT_EQ(records().front()->sequence, 1);

    sensor.setWireRateStream(false);
    sensor.clearReceived();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(frames(sensor, "P!"), 1u);
    EXPECT_FALSE(sensor.streaming());
    EXPECT_FALSE(gRealTimeCollecting);
    EXPECT_EQ(gDataResultRecHead, nullptr);
    EXPECT_TRUE(resultAreaVisible());
}

} // namespace
