// Crossings an operator's bad day brings to the data pages: a result file
// looked at while a log runs and the readings behind it pause or the clock
// is set, a stretch chosen before the link was lost, and what the pages
// say when the operator goes back to the live readings.
#include <QTableView>

#include <string>
#include <vector>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "readings/datalog.h"
#include "records/reading_records.h"
#include "runtime/rt_internal.h"
#include "tests/app/app_fixture.h"
#include "tests/support/input_events.h"

namespace {

const char kResultFile[] = "Run 7\r\nDate & Time,Value\r\n03/01/2026 10:00:00,1.5\r\n"
                           "03/01/2026 10:00:01,1.6\r\n03/01/2026 10:00:02,1.7\r\n";

class OperatorDayTest : public AppTest {
protected:
    void TearDown() override
    {
        RT_TestClearClock();
        AppTest::TearDown();
    }

    static std::string DataStatus() { return text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE); }
    static std::string Message() { return text(gMainTabPanel, MAIN_MESSAGE); }

    void startOnDataPage(bool graph)
    {
        sensor = &addSensor(3);
        startApp();
        connect();
        ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1) << Message();
        ASSERT_TRUE(writeFile("result.csv", kResultFile));
        RT_TestSetClock(3981348123.0, 0);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
        if (graph) {
            ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
        }
        ASSERT_TRUE(gRealTimeCollecting);
    }

    /* One reading a second, each taken before the next. */
    void sendReading(const std::string &value)
    {
        const int records = Sondrix_DataResultRecCount();
        RT_TestAdvanceClock(1.0);
        sensor->injectBytes(value + "\r\n");
        ASSERT_TRUE(waitUntil([&] { return Sondrix_DataResultRecCount() > records; }, 5000))
            << value;
    }

    void startLogging()
    {
        answerInterval();
        popups.answerFile(VAL_NEW_FILE_SELECTED, path("run.csv"));
        ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
        ASSERT_TRUE(Sondrix_DatalogIsActive());
    }

    static void AnswerInterval(void *)
    {
        const int panel = RT_TestFindPanel("LogIntervalSelection.uir");
        if (panel <= 0) {
            RT_PostCall(AnswerInterval, nullptr);
            return;
        }
        RT_TestTypeText(panel, INTERVAL_VALUE, "1");
        RT_TestCommit(panel, INTERVAL_OK_BUTTON);
    }
    static void answerInterval() { RT_PostCall(AnswerInterval, nullptr); }

    /* A data log of the given rows, opened through File > Open with a
     * sensor connected. */
    void openLog(const char *name, const std::string &rows)
    {
        const std::string file = "Product Id: SONDRIX \rSerial Number: SN1\rCalibration "
                                 "Information: unknown\rDate,Time,Datapoint Value,Units\r" +
                                 rows;
        sensor = &addSensor(3);
        startApp();
        connect();
        ASSERT_TRUE(writeFile(name, file));
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path(name));
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    }

    void openResultFile()
    {
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
        ASSERT_TRUE(gDataViewsShowFile);
    }

    static std::vector<double> YRange()
    {
        int mode = -1;
        double min = 0, max = 0;
        GetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, &mode, &min, &max);
        return {double(mode), min, max};
    }

    static QTableView *Table()
    {
        return qobject_cast<QTableView *>(rt::controlWidget(gRealTimeTabPanel, RTDATA_TABLE));
    }
    static void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Table()->scrollTo(Table()->model()->index(row - 1, 1));
        const QPoint at = Table()->visualRect(Table()->model()->index(row - 1, 1)).center();
        input::click(Table()->viewport(), at, modifiers);
    }

    /* The rows clicked and Shift-clicked: the stretch's figures up to its mean. */
    std::string FiguresOfRows(int first, int last)
    {
        ClickRow(first);
        ClickRow(last, Qt::ShiftModifier);
        const std::string figures = text(gRealTimeTabPanel, RTDATA_STRETCH_STATS);
        return figures.substr(0, figures.find("SD:"));
    }

    sim::SimSensor *sensor = nullptr;
};

// A log runs on behind a result file shown on the graph. The readings
// pause, and later the PC clock is set: each time the live readings start
// a new time base, but the file's chart keeps its y axis (the file's
// points stay in view), and the log keeps every reading.
TEST_F(OperatorDayTest, AFileShownDuringALogKeepsItsAxisWhenTheReadingsPauseOrTheClockIsSet)
{
    startOnDataPage(false);
    sensor->setStreaming(false, 6);
    startLogging();
    sendReading("120.5");
    sendReading("121.5");
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    openResultFile();
    const std::vector<double> fileRange = YRange();
    ASSERT_LT(fileRange[1], 1.5);
    ASSERT_GT(fileRange[2], 1.7);

    for (int second = 0; second < 5; second++)
        RT_TestAdvanceClock(1.0);
    sendReading("122.5");
    EXPECT_EQ(YRange(), fileRange) << "after a pause";
    RT_TestStepWallClock(3600.0);
    sendReading("123.5");
    EXPECT_EQ(YRange(), fileRange) << "after the clock was set";

    ASSERT_EQ(RT_TestCommit(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);
    const std::string log = readFile("run.csv");
    for (const char *value : {",120.50,", ",121.50,", ",122.50,", ",123.50,"})
        EXPECT_NE(log.find(value), std::string::npos) << value << " in " << log;
}

// The live graph's readings stay in view when a new time base starts in
// the run: after a pause in the readings, or the PC clock set either way.
TEST_F(OperatorDayTest, TheLiveGraphKeepsItsEarlierReadingsInViewWhenATimeBaseStartsAgain)
{
    const struct {
        const char *name;
        double pause, step;
    } cases[] = {{"a pause of 4 s", 4.0, 0.0},
                 {"the clock set ahead", 0.0, 3600.0},
                 {"the clock set back", 0.0, -3600.0}};
    // Ticks ten times as often: each reading sent is taken at the next.
    RT_TestSetClockSpeed(10);
    startOnDataPage(true);
    sensor->setStreaming(false, 6);
    double low = 10.0;
    for (const auto &c : cases) {
        for (int i = 0; i < 10; i++)
            sendReading(std::to_string(int(low) + 2 * i) + ".0");
        for (double second = 0.0; second < c.pause; second += 1.0)
            RT_TestAdvanceClock(1.0);
        RT_TestStepWallClock(c.step);
        sendReading(std::to_string(int(low) + 19) + ".0");
        // The specified margin of 5 around every reading plotted since
        // the data page was entered.
        EXPECT_EQ(YRange(), (std::vector<double>{VAL_MANUAL, 10.0 - 5.0, low + 19.0 + 5.0}))
            << c.name;
        low += 20.0;
    }
}

// A data log longer than the day of points the graph keeps, opened and
// looked into from the table: its first rows chosen have their figures,
// and "Save rows as..." without a stretch saves every row of it.
TEST_F(OperatorDayTest, ALogLongerThanTheGraphKeepsIsSummedAndSavedFromItsFirstRow)
{
    const int kRows = 90000;
    std::string rows;
    for (int i = 0; i < kRows; i++) {
        const int t = 8 * 3600 + i;
        char row[64];
        snprintf(row, sizeof row, "03/%02d/2021,%02d:%02d:%02d,%d.5,mg/L\r", 3 + t / 86400,
                 t / 3600 % 24, t / 60 % 60, t % 60, i % 7);
        rows += row;
    }
    openLog("long.csv", rows);
    const std::string file = readFile("long.csv");

    popups.answerFile(VAL_NEW_FILE_SELECTED, path("all.csv"));
    popups.answerConfirm(1); // the log's layout
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON), 0);
    EXPECT_EQ(DataStatus(), "Result file: " + path("long.csv") + " | 90000 rows saved to " +
                                path("all.csv") + ".");
    // The file's own sensor and unit, not the one connected now.
    const std::string saved = readFile("all.csv");
    const size_t header = file.find("Units\r") + 6;
    EXPECT_EQ(saved.substr(0, header), file.substr(0, header));
    EXPECT_EQ(saved.substr(header, 29), "03/03/2021,08:00:00,0.50,mg/L");

    // 0.5, 1.5 ... 6.5, 0.5, 1.5, 2.5: a mean of 29 / 10.
    EXPECT_EQ(FiguresOfRows(1, 10), "n: 10\n"
                                    "First: 03/03/2021 08:00:00\n"
                                    "Last: 03/03/2021 08:00:09\n"
                                    "Mean: 2.9000 mg/L\n");
}

// A data log written across the PC clock set back 5 s repeats times: its
// rows chosen in the table are those rows, each once.
TEST_F(OperatorDayTest, RowsOfALogAcrossTheClockSetBackAreTakenOnce)
{
    std::string rows;
    for (int i = 0; i < 20; i++) {
        char row[64];
        snprintf(row, sizeof row, "03/03/2021,08:00:%02d,%d.5,mg/L\r", i < 10 ? i : i - 5, i);
        rows += row;
    }
    openLog("stepped.csv", rows);
    EXPECT_EQ(FiguresOfRows(12, 13), "n: 2\n"
                                     "First: 03/03/2021 08:00:06\n"
                                     "Last: 03/03/2021 08:00:07\n"
                                     "Mean: 12.0000 mg/L\n");
}

// Rows saved from a result file that is no data log claim no sensor: the
// one connected now did not take them.
TEST_F(OperatorDayTest, RowsSavedFromAResultFileClaimNoSensorAndOpenAgain)
{
    sensor = &addSensor(3);
    startApp();
    connect();
    ASSERT_TRUE(writeFile("result.csv", kResultFile));
    openResultFile();
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("rows.csv"));
    popups.answerConfirm(1); // the log's layout
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON), 0);
    const std::string saved = readFile("rows.csv");
    EXPECT_EQ(saved.substr(0, saved.find("\r03/01/2026,10:00:01")),
              "Product Id: SONDRIX \rSerial Number: unknown\rCalibration Information: Offset = "
              "unknown Volts; Calibration Coefficient = unknown per Volt\r"
              "Date,Time,Datapoint Value,Units\r03/01/2026,10:00:00,1.50,");

    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("rows.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    EXPECT_EQ(rows, 3);
}

} // namespace
