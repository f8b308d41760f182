// File > Open: the reader's line ends, both column layouts, bad files that
// must neither crash nor freeze, the refusals, and that a shown file never
// mixes with live readings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QTableView>

#include <ostream>
#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "records/reading_records.h"
#include "devlink/device_session.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/result_file.h"
#include "tests/app/app_fixture.h"

namespace {

using Row = std::vector<std::string>; /* label, then columns 1..12 */

// Fixture for File > Open with no sensor added. The helpers read the live table back through the
// same calls the program uses on it, so a test compares what the operator would see, not the
// reader's own data.
class ResultFileTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        startApp();
    }

    /* The operator opens the file through File > Open. */
    void open(const std::string &name, const std::string &content)
    {
        // A failed ASSERT in this helper returns from open() only; the calling test goes on and
        // fails at its next check. The answer for the file dialog must be queued before the menu
        // item is chosen, since choosing it is what asks for the file.
        ASSERT_TRUE(writeFile(name, content));
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path(name));
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    }

    static int tableRows()
    {
        // Starts at -1 so that a failed call cannot pass for an empty table; the check for at
        // least 0 rows in the binary file test rests on this.
        int rows = -1;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
        return rows;
    }

    // Index and columns count from 1. The label goes in first, so cells[n] is column n and a full
    // row has one entry more than RESULT_TABLE_COLUMNS.
    static Row row(int index)
    {
        char text[1024];
        Row cells;
        GetTableRowLabel(gRealTimeTabPanel, RTDATA_TABLE, index, text, sizeof text);
        cells.push_back(text);
        for (int column = 1; column <= RESULT_TABLE_COLUMNS; column++) {
            // The buffer is shared by the label and all columns. Without this reset a call that
            // wrote nothing would leave the text of the cell before, and the row would look
            // filled.
            text[0] = '\0';
            GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, index), text,
                            sizeof text);
            cells.push_back(text);
        }
        return cells;
    }

    /* Column 1 of every row. */
    static std::vector<std::string> firstColumn()
    {
        // Entry 0 belongs to table row 1. A row count of 0 or -1 gives an empty list, so the cases
        // that expect no lines compare equal without a special path.
        std::vector<std::string> cells;
        for (int index = 1; index <= tableRows(); index++)
            cells.push_back(row(index)[1]);
        return cells;
    }
};

// One file text and the lines the reader must find after the header. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must be unique in its list.
struct LineEndCase {
    const char *name;
    std::string content;
    std::vector<std::string> firstColumn;
};

// GoogleTest finds this by overload and prints the name in failure messages, in place of a dump of
// the struct with its control characters.
void PrintTo(const LineEndCase &c, std::ostream *out)
{
    *out << c.name;
}

class ResultLineEndTest : public ResultFileTest,
                          public ::testing::WithParamInterface<LineEndCase> {};

// Checks the split through column 1 alone. The labels must run 1, 2, 3 without a gap, so an empty
// line takes a number like any other.
TEST_P(ResultLineEndTest, SplitsTheLinesAfterTheHeader)
{
    open("result.csv", GetParam().content);
    EXPECT_EQ(firstColumn(), GetParam().firstColumn);
    for (int index = 1; index <= tableRows(); index++)
        EXPECT_EQ(row(index)[0], std::to_string(index)) << "row labels count the lines";
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

// Two line end characters in a row count as one end, whichever they are: "a\r\rb" gives a, b and
// "b\n\nc" gives b, c. Only a second pair makes an empty line: "a\r\n\r\nb" gives a, "", b. Lines
// up to and including the one with the header text are skipped. The two cases with a zero byte
// pass their length (19 and 15), because a plain literal would be cut at that byte before it
// reached the file; the reader itself stops there, so c and d are not shown.
INSTANTIATE_TEST_SUITE_P(
    Files, ResultLineEndTest,
    ::testing::Values(
        LineEndCase{"CrLf", "Run 7\r\nDate & Time,Value\r\na,1\r\nb,2\r\n", {"a", "b"}},
        LineEndCase{"CrLfCrLfLeavesAnEmptyLine", "Date & Time\r\na\r\n\r\nb", {"a", "", "b"}},
        LineEndCase{"CrCrIsOneLineEnd", "Date & Time\ra\r\rb\r", {"a", "b"}},
        LineEndCase{"LfCrAndLfLf", "Date & Time\n\ra\n\rb\n\nc", {"a", "b", "c"}},
        LineEndCase{"MixedLineEnds", "Date & Time\ra\nb\r\nc\n\rd", {"a", "b", "c", "d"}},
        LineEndCase{"HeaderMidLine", "x,Date & Time,y\nq", {"q"}},
        LineEndCase{"HeaderOnTheLastLine", "a,b\r\nDate & Time", {}},
        LineEndCase{"HeaderWithItsLineEndLast", "a,b\r\nDate & Time\r\n", {}},
        LineEndCase{"ZeroByteEndsTheText", std::string("Date & Time\na\nb\0c\nd", 19), {"a", "b"}},
        LineEndCase{"HeaderAfterAZeroByte", std::string("a\0Date & Time\nb", 15), {}}),
    [](const ::testing::TestParamInfo<LineEndCase> &info) { return info.param.name; });

// One line of a file and the twelve cells it must fill, without the row label, which the test
// adds.
struct LayoutCase {
    const char *name;
    const char *line;
    Row cells; /* columns 1..12 */
};

void PrintTo(const LayoutCase &c, std::ostream *out)
{
    *out << c.line;
}

class ResultLayoutTest : public ResultFileTest, public ::testing::WithParamInterface<LayoutCase> {};

// The header is put in front here, so a case holds just its one line. An empty line still has to
// make a row.
TEST_P(ResultLayoutTest, FillsTheColumnsByFieldCount)
{
    open("result.csv", std::string("Date & Time\r\n") + GetParam().line + "\r\n");
    ASSERT_EQ(tableRows(), 1);
    Row expected = GetParam().cells;
    // row() returns the label as its first entry, so the expected cells get the label of the only
    // row, "1", in front.
    expected.insert(expected.begin(), "1");
    EXPECT_EQ(row(1), expected);
}

// With eight fields, columns 5 to 7 are computed: fields 2 to 4 times field 5, divided by 100. For
// 10, 20, 30 and 50 that gives 5.00, 10.00 and 15.00; field 5 itself moves to column 8. With
// eleven fields nothing is computed and the fields go in as they are. Column 10 stays empty in
// both. A factor that is missing or no number leaves its result blank and not zero: in NonNumbers
// only 20 * 200 / 100 = 40.00 appears.
INSTANTIATE_TEST_SUITE_P(
    Lines, ResultLayoutTest,
    ::testing::Values(
        LayoutCase{"EightFields",
                   "t,10,20,30,50,x,y,z",
                   {"t", "10", "20", "30", "5.00", "10.00", "15.00", "50", "x", "", "y", "z"}},
        LayoutCase{"ElevenFields",
                   "f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11",
                   {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "", "f10", "f11"}},
        LayoutCase{"TwelfthFieldNotShown",
                   "f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12",
                   {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "", "f10", "f11"}},
        LayoutCase{"MissingFieldFive",
                   "t,10,20",
                   {"t", "10", "20", "", "", "", "", "", "", "", "", ""}},
        LayoutCase{"NonNumbers",
                   "t,abc,20,,200",
                   {"t", "abc", "20", "", "", "40.00", "", "200", "", "", "", ""}},
        LayoutCase{"EmptyLine", "", {"", "", "", "", "", "", "", "", "", "", "", ""}}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return info.param.name; });

TEST_F(ResultFileTest, BadFilesNeitherCrashNorFreeze)
{
    std::string longLine(10000, '7');
    open("long.csv", "Date & Time\n" + longLine + "\nend");
    ASSERT_EQ(tableRows(), 2);
    // The rest of the long line must be dropped, not carried into further rows: the table has two
    // rows and the second is the line after it.
    EXPECT_EQ(row(1)[1], longLine.substr(0, RESULT_LINE_LIMIT)) << "a line is read to 499";
    EXPECT_EQ(row(2)[1], "end");

    // The first line end closes the header, so the 100000 that follow make exactly 100000 empty
    // rows.
    std::string empties = "Date & Time\r\n";
    for (int i = 0; i < 100000; i++)
        empties += "\r\n";
    open("empties.csv", empties);
    EXPECT_EQ(tableRows(), 100000);

    std::string binary;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The arithmetic
    // is unsigned, where overflow wraps by definition, and the byte is taken from bit 16 up
    // because the low bits of such a generator repeat after a short period.
    unsigned seed = 7;
    for (int i = 0; i < 200000; i++) {
        seed = seed * 1103515245u + 12345u;
        binary += (char)(seed >> 16 & 0xFF);
    }
    binary.insert(1000, "Date & Time");
    open("binary.csv", binary);
    // No exact count is asked for; the point is that the reader came back and the table still
    // answers.
    EXPECT_GE(tableRows(), 0);
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

TEST_F(ResultFileTest, EmptyAndOversizedFilesAreRefused)
{
    open("empty.csv", "");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Log File Error");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Selected Result File is empty!!");

    // open() would write the content and choose the menu item in one go. Here the file has to be
    // grown in between, so the steps are done one by one.
    ASSERT_TRUE(writeFile("huge.csv", "Date & Time\r\n"));
    // One byte over the limit is the smallest size that must be refused. truncate() extends the
    // file with zeros without writing 256 MB.
    ASSERT_EQ(truncate(path("huge.csv").c_str(), RESULT_FILE_MAX_BYTES + 1), 0); /* sparse */
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("huge.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "Error: Selected Result File is too large to open (more than 256 MB)!!");
    EXPECT_EQ(tableRows(), 0);
    EXPECT_FALSE(gDataViewsShowFile) << "live readings are shown again";

    std::string tooLong = "Date & Time\n";
    // The loop runs to RESULT_MAX_LINES inclusive, which makes one line too many, the smallest
    // count that must be refused. The file is far below the size limit, so the line count alone
    // decides.
    for (int i = 0; i <= RESULT_MAX_LINES; i++)
        tooLong += "x\n";
    open("long.csv", tooLong);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "Error: Selected Result File has more than 2000000 lines, more than can be shown!!");
    // The refusal comes only when lines are counted, yet none of them may be left in the table.
    EXPECT_EQ(tableRows(), 0);
    EXPECT_FALSE(gDataViewsShowFile);
}

TEST_F(ResultFileTest, OpeningEmptiesTheViewsAndAsksInTheLogFolder)
{
    // SetUp has already started the program, so the folder is changed under it while it runs and
    // must be the one the next dialog offers.
    writeFile("Sondrix_Info.txt", "Sondrix Information\r\n\r\nCom Port: 1\r\nBaud Rate: 9600\r\n"
                                  "Datalog Directory: " + dir() + "/\r\n");
    // A live record has to exist first, or the null list head checked after opening would prove
    // nothing.
    DataResultRec record = {};
    ASSERT_EQ(Sondrix_AppendDataResultRec(&record), 1);
    open("result.csv", "Date & Time\r\na\r\n");
    EXPECT_EQ(gDataResultRecHead, nullptr) << "the live records are freed";
    RecordedPopup dialog = popups.last(RT_POPUP_FILE_SELECT);
    EXPECT_EQ(dialog.title, "Select File Name");
    EXPECT_EQ(dialog.defaultFileSpec, "*.csv");
    EXPECT_EQ(dialog.defaultDirectory, dir() + "/");
    // Only a file that exists may be picked; a new name makes no sense for reading.
    EXPECT_EQ(dialog.allowNewFile, 0);

    /* Cancel: the views stay empty. */
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    // result.csv had one row on show, and no answer was queued for this second dialog. Zero rows
    // therefore means that the views are emptied even if no file is chosen, and the former file
    // does not come back.
    EXPECT_EQ(tableRows(), 0);
    EXPECT_FALSE(gDataViewsShowFile);
}

TEST_F(ResultFileTest, LiveReadingsStayOutOfAShownFile)
{
    open("result.csv", "Date & Time\r\nfile 1,10\r\nfile 2,20\r\n");
    ASSERT_EQ(tableRows(), 2);
    // Only the number of points is compared later; a live reading drawn into the chart would raise
    // it.
    double before[8];
    int points = RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, before, 8);

    /* A reading arrives while the file is shown: collected, not shown. */
    DataResultRec record = {};
    record.sequence = 1;
    record.value = 99.0f;
    ASSERT_EQ(Sondrix_AppendDataResultRec(&record), 1);
    // The plot and table functions are called directly, so the test needs neither a sensor nor a
    // wait for the timer. Each of them has to leave the view alone while gDataViewsShowFile is
    // set.
    Sondrix_PlotDataGraph();
    Sondrix_CurrentDataDisplay(&record);

    EXPECT_EQ(firstColumn(), (std::vector<std::string>{"file 1", "file 2"}));
    double after[8];
    EXPECT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, after, 8), points);
    // Staying out of the views must not mean losing the reading: it is still in the record list.
    EXPECT_NE(gDataResultRecHead, nullptr) << "the reading is kept";
    EXPECT_TRUE(gDataViewsShowFile);
}

// ---- Looking at a file ----

TEST_F(ResultFileTest, FileIsShownWithoutASensorUntilAnotherPageIsChosen)
{
    // No sensor is added in this test, so the data pages can only be open because of the file.
    open("run.csv", "Date & Time,Value\r\na,1\r\nb,2\r\n");
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    EXPECT_FALSE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    EXPECT_EQ(tableRows(), 2);
    EXPECT_EQ(RT_TestScrollTable(gRealTimeTabPanel, RTDATA_TABLE, 2), 0) << "it can be scrolled";
    const std::string status = "Result file: " + path("run.csv");
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), status);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), status);

    // Choosing another page ends the file view: the pages are dimmed again and the status line is
    // cleared.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_TRUE(tabDimmed(REALTIME_TAB_PAGE_INDEX)) << "no sensor: the data pages are closed again";
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), "");
}

/* Without a sensor the file's view can still be switched both ways, and
 * the pages are closed again once it is left. */
TEST_F(ResultFileTest, ShowAsGraphSwitchesTheFileViewWithoutASensor)
{
    open("run.csv", "Date & Time\r\na,1\r\nb,2\r\n");
    // Each data page has its own box for the same choice. The table page's box leads to the graph,
    // and the graph page's box leads back.
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    EXPECT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    EXPECT_FALSE(tabDimmed(GRAPH_TAB_PAGE_INDEX));
    double points[8];
    EXPECT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 8), 2);

    ASSERT_EQ(RT_TestCommit(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX), 0)
        << "the box can be unticked again";
    EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    EXPECT_FALSE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    EXPECT_EQ(tableRows(), 2);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), "Result file: " + path("run.csv"));

    // The graph is brought up once more so that the file view is left from there; both data pages
    // must close, not just the one in sight.
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_TRUE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    EXPECT_TRUE(tabDimmed(GRAPH_TAB_PAGE_INDEX));
}

TEST_F(ResultFileTest, FileIsShownOnTheChosenViewAndNothingGoesToTheSensor)
{
    sim::SimSensor &sensor = addSensor(1);
    connect();
    ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    // The graph view, chosen on an earlier visit of the data pages.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    // Leaving the data pages must have stopped the collecting, or live readings could reach the
    // sensor log and the table below.
    ASSERT_FALSE(gRealTimeCollecting);
    // Connecting and visiting the data pages may talk to the sensor. Cleared here, the log holds
    // only what is sent from the opening of the file on.
    sensor.clearReceived();

    open("run.csv", "Date & Time\r\na,1\r\nb,2\r\nc,3\r\n");
    EXPECT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    double points[8];
    EXPECT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 8), 3);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "Result file: " + path("run.csv"));
    // Five timer ticks give the program the chance to fetch a live reading. Without this wait the
    // three rows would prove little.
    const unsigned ticks = RT_TestTickCount();
    ASSERT_TRUE(waitUntil([&] { return RT_TestTickCount() >= ticks + 5; }, 5000));
    EXPECT_EQ(tableRows(), 3) << "no live reading replaced the file";
    EXPECT_FALSE(gRealTimeCollecting);

    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX), 0);
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    // Must be checked before a data page is chosen again, because that starts the collecting.
    EXPECT_TRUE(sensor.received().empty()) << "looking at a file never talks to the sensor";
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "");

    // The data pages work as before.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, GRAPH_TAB_PAGE_INDEX), 0);
    EXPECT_TRUE(gRealTimeCollecting);
    EXPECT_EQ(tableRows(), 0);
}

/* Seconds since 1900 of a stamp, as the chart counts its times. */
double Since1900(int year, int month, int day, int hour, int minute, int second)
{
    // Each part is made a double before the sum. A stamp of 2021 is about 3.85 billion seconds
    // after 1900, more than a signed 32-bit integer holds.
    return (double)RTC_UTIL_GetNumSecSince2000ToNow(year, month, day, hour, minute, second) +
           (double)RTC_UTIL_SECONDS_1900_TO_2000;
}

// Both files describe the same five points in different layouts, so one test body with one list of
// expected times serves them both.
struct StampedFileCase {
    const char *name;
    std::string content;
};

class ResultStampTest : public ResultFileTest,
                        public ::testing::WithParamInterface<StampedFileCase> {};

/* A file's points go at the times its lines were taken: across a day
 * change and over a gap of hours; a line without a stamp a step after the
 * one before. Its values fit the y axis. The file is opened on the table
 * view, then looked at as a graph. */
TEST_P(ResultStampTest, PointsGoAtTheirOwnStampsAndFitTheYAxis)
{
    open("run.csv", GetParam().content);
    ASSERT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);

    // The step is read from the chart, so the test follows the chart's own spacing and does not
    // fix a number.
    double step = 0.0;
    GetCtrlAttributeDouble(gGraphTabPanel, GRAPH_STRIP_CHART, ATTR_XAXIS_GAIN, &step);
    const double first = Since1900(2021, 12, 31, 23, 59, 58);
    // Point by point: 23:59:58; 23:59:59, with the half second of the result file dropped; one
    // step later for the line without a usable stamp; then 00:00:01 and 05:00:00 of the next day,
    // at their own times and not at further steps.
    const std::vector<double> expected = {first, first + 1, first + 1 + step,
                                          Since1900(2022, 1, 1, 0, 0, 1),
                                          Since1900(2022, 1, 1, 5, 0, 0)};
    double times[8] = {};
    const int count = RT_TestStripChartTimes(gGraphTabPanel, GRAPH_STRIP_CHART, times, 8);
    EXPECT_EQ(std::vector<double>(times, times + count), expected);

    char label[64] = "";
    const int labels = RT_TestStripChartTimeLabel(gGraphTabPanel, GRAPH_STRIP_CHART, 0, label,
                                                  sizeof label);
    EXPECT_EQ(std::string(label), "23:59:58\nDec 31, 2021") << "the file's time, not today's";
    // With at least two labels the last one differs from the first, so the day change is seen on
    // another label.
    ASSERT_GT(labels, 1);
    RT_TestStripChartTimeLabel(gGraphTabPanel, GRAPH_STRIP_CHART, labels - 1, label,
                               sizeof label);
    EXPECT_NE(std::string(label).find("Jan 01, 2022"), std::string::npos) << label;

    int mode = 0;
    double bottom = 0.0, top = 0.0;
    GetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, &mode, &bottom, &top);
    // The values run from -2.5 to 250, and the axis leaves 5 free at either end: -2.5 - 5 = -7.5
    // and 250 + 5 = 255.
    EXPECT_EQ(bottom, -7.5) << "the lowest value is on the chart";
    EXPECT_EQ(top, 255.0) << "the highest value is on the chart";
}

// The third line is the one without a usable stamp: month 31 and hour 25 in the result file, empty
// date and time fields in the data log. The value is the second field in the first layout and the
// third in the other.
INSTANTIATE_TEST_SUITE_P(
    Files, ResultStampTest,
    ::testing::Values(
        StampedFileCase{"ResultFile",
                        "Run 3\r\nDate & Time,Conc\r\n"
                        "12/31/2021 23:59:58,10\r\n12/31/2021 23:59:59.500,-2.5\r\n"
                        "31/12/2021 25:00:00,12\r\n01/01/2022 00:00:01,13\r\n"
                        "01/01/2022 05:00:00,250\r\n"},
        StampedFileCase{"DataLog",
                        "Product Id: SONDRIX (SDX-100)\r\nSerial Number: 7\r\nCalibration\r\n"
                        "Date,Time,Datapoint Value,Units\r\n"
                        "12/31/2021,23:59:58,10.00,mg/L\r\n12/31/2021,23:59:59,-2.50,mg/L\r\n"
                        ",,12.00,mg/L\r\n01/01/2022,00:00:01,13.00,mg/L\r\n"
                        "01/01/2022,05:00:00,250.00,mg/L\r\n"}),
    [](const ::testing::TestParamInfo<StampedFileCase> &info) { return info.param.name; });

/* The sensor goes while a file is shown and is not looked for: the window
 * returns to the Sensor page as after any loss, and the file view ends
 * with it, so the data pages of the next connection say nothing of the
 * file. */
class ResultFileLostLinkTest : public ResultFileTest {
protected:
    // Calls AppTest::SetUp and not ResultFileTest::SetUp, which would start the program before
    // keepLostLinksLost() has run.
    void SetUp() override
    {
        AppTest::SetUp();
        keepLostLinksLost();
        startApp();
    }
};

TEST_F(ResultFileLostLinkTest, ALostSensorEndsTheFileView)
{
    sim::SimSensor &sensor = addSensor(1);
    connect();
    open("run.csv", "Date & Time\r\na,1\r\nb,2\r\n");
    ASSERT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    sensor.hangUp();
    ASSERT_TRUE(waitUntil([] { return Sondrix_Comm_IsDeviceConnected() != 1; }, 5000));
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), "");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "");

    // A second sensor on another port stands for the next connection. The graph page is looked at
    // as well, since the file's status line was on both pages.
    addSensor(2);
    connect();
    ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    EXPECT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    EXPECT_TRUE(gRealTimeCollecting);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "") << "live readings, not the file";
}

/* The header text over a column of the live table, as the operator (and
 * a screen reader) sees it. */
std::string ColumnLabel(int column)
{
    // The table is found by its Qt object name in whichever window holds it. Qt counts header
    // sections from 0 and the table's columns from 1, hence the minus one. Without a table the
    // result is an empty text, so a comparison fails and nothing is dereferenced.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *table = top->findChild<QTableView *>("RTDATA_TABLE"))
            return table->model()->headerData(column - 1, Qt::Horizontal).toString().toStdString();
    return "";
}

TEST_F(ResultFileTest, FileColumnsAreLabelledByNumberUntilLiveReadingsReturn)
{
    open("result.csv", "Date & Time\r\na,1\r\n");
    EXPECT_EQ(ColumnLabel(2), "Column 2") << "a file's column 2 is no time";
    EXPECT_EQ(ColumnLabel(12), "Column 12");
    // Setting up the live table again must bring back the live headers.
    Sondrix_CurrentDataTabInit();
    EXPECT_EQ(ColumnLabel(1), "Date");
    EXPECT_EQ(ColumnLabel(4), "Units");
}

// The table belongs to its window; the caller must not delete it and has to check for null.
QTableView *ReadingsTable()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *table = top->findChild<QTableView *>("RTDATA_TABLE"))
            return table;
    return nullptr;
}

TEST_F(ResultFileTest, ColumnsFitTheFileAndTheLiveUnitsTakeNoSpareWidth)
{
    const std::string stamp = "Wednesday 03/03/2021 08:15:42.125";
    open("run.csv", "Date & Time\r\n" + stamp + ",12.5,1,2,100\r\n");
    QTableView *table = ReadingsTable();
    ASSERT_NE(table, nullptr);
    // Measured in the table's own font, so the check holds whatever font the machine has. The
    // column must be wider than the bare text, as a cell also has margins.
    const int needed = table->fontMetrics().horizontalAdvance(QString::fromStdString(stamp));
    EXPECT_GT(table->columnWidth(0), needed) << "the Date & Time column is not cut";

    Sondrix_CurrentDataTabInit(); /* live readings again */
    const int liveWidth = table->columnWidth(0);
    EXPECT_LT(liveWidth, needed) << "the file's widths go with it";
    // Qt's columns 1 to 3 are the second to fourth of the table. Equal widths show that the last
    // one, the units, is not stretched over the free space.
    for (int column = 1; column < 4; column++)
        EXPECT_EQ(table->columnWidth(column), liveWidth) << "column " << column + 1;
}

TEST_F(ResultFileTest, OwnDataLogOpensInTheLiveLayout)
{
    // The lines end in a single CR and the header has Date and Time as separate fields. Such a
    // file keeps its four fields in columns 1 to 4, with nothing computed.
    open("log.csv", "Product Id: SONDRIX \rSerial Number: SN1\rCalibration Information: "
                    "Offset = 0.08 Volts; Calibration Coefficient = 50.00 mg/L per Volt\r"
                    "Date,Time,Datapoint Value,Units\r03/03/2021,08:15:42,12.30,mg/L\r"
                    "03/03/2021,08:15:43,12.40,mg/L\r");
    ASSERT_EQ(tableRows(), 2);
    EXPECT_EQ(row(2), (Row{"2", "03/03/2021", "08:15:43", "12.40", "mg/L", "", "", "", "", "", "",
                           "", ""}));
    EXPECT_EQ(ColumnLabel(1), "Date");
    EXPECT_EQ(ColumnLabel(3), "Value");
    double points[4];
    ASSERT_EQ(RT_GetStripChartPoints(gGraphTabPanel, GRAPH_STRIP_CHART, 1, points, 4), 2);
    // The value passes through a float, and 12.40f widened to double is not the double 12.40;
    // comparing with the latter would fail.
    EXPECT_EQ(points[1], (double)12.40f) << "the chart draws the value";
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE), "Result file: " + path("log.csv"));
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

TEST_F(ResultFileTest, FileWithoutAHeaderLineIsNamedAsNoResultFile)
{
    const char16_t utf16[] = u"\uFEFF" u"Date & Time\r\na,1\r\n";
    // The second text is split after \x7F because a hex escape takes every hex digit that follows
    // and would swallow the E; its length of 9 keeps the zero byte. The third is the UTF-16 text
    // as raw bytes, less the two of its terminator: a zero byte next to every plain letter keeps
    // the header from being found.
    const std::string files[] = {
        "a,1\r\nb,2\r\n",
        std::string("\x7F" "ELF\x02\x01\x00\xFF\x10", 9),
        std::string(reinterpret_cast<const char *>(utf16), sizeof utf16 - 2),
    };
    for (const std::string &content : files) {
        open("other.csv", content);
        EXPECT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
        EXPECT_EQ(tableRows(), 0);
        // The reason is given on the status lines of both data pages, not in a message box, and
        // the page still comes into sight with an empty table.
        EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
                  "This file has no \"Date & Time\" header line, so it is not a result file.");
        EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE),
                  text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE));
    }
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

} // namespace
