// Looking into the readings on the data pages, through real mouse and key
// events against a simulated sensor: the y axis's Fit and Follow and the
// settings line that keeps the choice, the paused view's line, a stretch
// chosen on the graph and in the table with its figures (worked by hand
// and by Python's statistics module) and their copy, the table's rows
// copied and followed from the keyboard, and rows saved and opened again
// through File > Open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "readings/current_table.h"
#include "readings/realtime_records.h"
#include "records/reading_records.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "tests/app/app_fixture.h"
#include "tests/support/input_events.h"

namespace {

// 3 March 2021, 08:15:42 local, in seconds since 1900.
constexpr double kMarch3At081542 = 3823748142.0;

// A slow drift in a noisy reading, one a second.
const std::vector<std::string> kDrifting = {"12.301", "12.298", "12.305", "12.310", "12.307",
                                            "12.312", "12.318", "12.315", "12.321", "12.324"};

class LookIntoDataTest : public AppTest {
protected:
    void TearDown() override
    {
        RT_TestClearClock();
        AppTest::TearDown();
    }

    void connectAndEnter(int page)
    {
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
        RT_TestSetClock(kMarch3At081542, 0);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
        if (page == GRAPH_TAB_PAGE_INDEX)
            input::click(widget(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX));
        ASSERT_EQ(activeTab(), page);
        sensor.setStreaming(false, 6);
        Sondrix_Comm_EmptyRXBuffer();
        ASSERT_TRUE(gRealTimeCollecting);
    }

    static void feed(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines) {
            Sondrix_RealTimeDataTabProcessDatalineRec(line.c_str());
            RT_TestStallProgram(1.0);
        }
        ProcessSystemEvents();
    }

    static void feedRising(int from, int to)
    {
        std::vector<std::string> lines;
        for (int i = from; i <= to; i++)
            lines.push_back(std::to_string(10 + i % 7) + ".5");
        feed(lines);
    }

    static QWidget *widget(int panel, int control) { return rt::controlWidget(panel, control); }
    static QChartView *chartView()
    {
        return widget(gGraphTabPanel, GRAPH_STRIP_CHART)->findChild<QChartView *>();
    }
    static QTableView *table()
    {
        return qobject_cast<QTableView *>(widget(gRealTimeTabPanel, RTDATA_TABLE));
    }
    /* A fraction of the plot's width, halfway up, in the chart's view. */
    static QPoint inPlot(double across)
    {
        QChart *chart = chartView()->chart();
        const QRectF plot = chart->plotArea();
        return chartView()->mapFromScene(
            chart->mapToScene(QPointF(plot.left() + across * plot.width(), plot.center().y())));
    }
    /* The operator scrolls the row into view and clicks it. */
    static void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        table()->scrollTo(table()->model()->index(row - 1, 1));
        const QPoint at = table()->visualRect(table()->model()->index(row - 1, 1)).center();
        input::click(table()->viewport(), at, modifiers);
    }
    static std::string fitButton()
    {
        return static_cast<QAbstractButton *>(widget(gGraphTabPanel, GRAPH_FIT_BUTTON))
            ->text()
            .toStdString();
    }
    static std::string clipboard() { return QApplication::clipboard()->text().toStdString(); }
    /* A right click at a point of the chart, through the window as the
     * window system delivers it. */
    static void rightClick(QPoint at)
    {
        QWidget *port = chartView()->viewport();
        QWindow *window = port->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        QTest::mouseClick(window, Qt::RightButton, {}, port->mapTo(port->window(), at));
    }
    static QMenu *chartMenu()
    {
        auto *menu = chartView()->findChild<QMenu *>(QStringLiteral("rtChartMenu"));
        return menu && menu->isVisible() ? menu : nullptr;
    }
    /* The open menu's entries as a screen reader reads them, "-" before a
     * dimmed one. */
    static std::vector<std::string> menuEntries()
    {
        std::vector<std::string> entries;
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(chartMenu());
        for (int i = 0; menu && i < menu->childCount(); i++) {
            QAccessibleInterface *entry = menu->child(i);
            entries.push_back((entry->state().disabled ? "-" : "") +
                              entry->text(QAccessible::Name).toStdString());
        }
        return entries;
    }
    static void clickEntry(int index)
    {
        QMenu *menu = chartMenu();
        ASSERT_NE(menu, nullptr);
        const QPoint at = menu->actionGeometry(menu->actions()[index]).center();
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
    static bool viewHeld()
    {
        int held = -1;
        double first = 0, last = 0;
        RT_GetChartView(gGraphTabPanel, GRAPH_STRIP_CHART, &held, &first, &last);
        return held == 1;
    }
    static std::vector<double> yRange()
    {
        int mode = -1;
        double min = 0, max = 0;
        GetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, &mode, &min, &max);
        return {double(mode), min, max};
    }
};

TEST_F(LookIntoDataTest, FitScalesToTheReadingsInViewFollowGoesBackAndTheChoiceIsKept)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feed(kDrifting);
    // The specified scaling: 5 below the smallest and 5 above the largest.
    EXPECT_EQ(yRange(), (std::vector<double>{VAL_MANUAL, 12.298f - 5.0, 12.324f + 5.0}));

    QWidget *fit = widget(gGraphTabPanel, GRAPH_FIT_BUTTON);
    EXPECT_EQ(fitButton(), "Fit");
    input::click(fit);
    const std::vector<double> fitted = yRange();
    EXPECT_EQ(fitted[0], VAL_AUTOSCALE);
    EXPECT_LT(fitted[1], 12.298);
    EXPECT_GT(fitted[1], 12.29);
    EXPECT_GT(fitted[2], 12.324);
    EXPECT_LT(fitted[2], 12.33);
    EXPECT_EQ(fitButton(), "Follow");
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Graph Y Axis Fit: 1\r\n"), std::string::npos);

    // A new reading widens the fitted axis, not the specified one.
    feed({"12.5"});
    EXPECT_EQ(yRange()[0], VAL_AUTOSCALE);
    EXPECT_GT(yRange()[2], 12.5);

    // The button keeps its key, F, whichever mode it offers; the key
    // clicks it as the window's shortcut map does.
    static_cast<QAbstractButton *>(fit)->animateClick();
    ASSERT_TRUE(waitUntil([&] { return fitButton() == "Fit"; }, 5000));
    EXPECT_EQ(static_cast<QAbstractButton *>(fit)->shortcut().toString().toStdString(), "F");
    EXPECT_EQ(yRange(), (std::vector<double>{VAL_MANUAL, 12.298f - 5.0, 12.5 + 5.0}));
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Graph Y Axis Fit: 0\r\n"), std::string::npos);
}

TEST_F(LookIntoDataTest, TheFitKeptInTheSettingsIsTheGraphsAtTheNextStart)
{
    ASSERT_TRUE(writeFile("Sondrix_Info.txt", "Com Port: 1\r\nBaud Rate: 9600\r\nDatalog "
                                              "Directory: c:\r\nGraph Y Axis Fit: 1\r\n"));
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feed(kDrifting);
    EXPECT_EQ(yRange()[0], VAL_AUTOSCALE);
    EXPECT_EQ(fitButton(), "Follow");
}

TEST_F(LookIntoDataTest, AZoomedViewHoldsAndSaysSoWhileReadingsComeAndHomeReturns)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feedRising(0, 299);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_VIEW_MESSAGE), "");
    input::wheel(chartView()->viewport(), inPlot(0.5), 2);
    const std::string paused = text(gGraphTabPanel, GRAPH_VIEW_MESSAGE);
    // 08:15:42 to 08:20:41 on screen; 0.64 of it about its middle.
    EXPECT_EQ(paused, "Paused view: 08:16 to 08:19. Home returns to the live end.");
    int held = 0;
    double first = 0, last = 0;
    RT_GetChartView(gGraphTabPanel, GRAPH_STRIP_CHART, &held, &first, &last);

    feedRising(300, 359);
    EXPECT_EQ(Sondrix_DataResultRecCount(), 360);
    double nowFirst = 0, nowLast = 0;
    RT_GetChartView(gGraphTabPanel, GRAPH_STRIP_CHART, &held, &nowFirst, &nowLast);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(nowFirst, first);
    EXPECT_EQ(nowLast, last);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_VIEW_MESSAGE), paused);

    input::key(chartView(), Qt::Key_Home);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_VIEW_MESSAGE), "");
    RT_GetChartView(gGraphTabPanel, GRAPH_STRIP_CHART, &held, &nowFirst, &nowLast);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(nowLast, kMarch3At081542 + 359);
}

TEST_F(LookIntoDataTest, RowsChosenInTheTableGiveTheStretchsFiguresAndCopyCopiesThem)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feed({"9.9"});
    feed(kDrifting);
    feed({"20.0"});
    clickRow(2);
    clickRow(11, Qt::ShiftModifier);
    // Python's statistics on the same ten readings: mean 12.3111, stdev
    // 0.0085434, linear_regression slope 0.0027091 a second, correlation
    // squared 0.92173; by hand, the extremes and the ends.
    const std::string figures = text(gRealTimeTabPanel, RTDATA_STRETCH_STATS);
    EXPECT_EQ(figures, "n: 10\n"
                       "First: 03/03/2021 08:15:43\n"
                       "Last: 03/03/2021 08:15:52\n"
                       "Mean: 12.3111 mg/L\n"
                       "SD: 0.0085 mg/L\n"
                       "RSD: 0.07 %\n"
                       "Min: 12.2980 mg/L\n"
                       "Max: 12.3240 mg/L\n"
                       "Slope: 0.1625 mg/L per minute\n"
                       "R\xB2: 0.9217\n");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_STRETCH_STATS), figures) << "beside the graph too";
    double first = 0, last = 0;
    ASSERT_EQ(RT_GetChartStretch(gGraphTabPanel, GRAPH_STRIP_CHART, &first, &last), 1);
    EXPECT_EQ(first, kMarch3At081542 + 1);
    EXPECT_EQ(last, kMarch3At081542 + 10);

    // The same figures, a tab between each name and its value.
    input::click(widget(gRealTimeTabPanel, RTDATA_COPY_STATS_BUTTON));
    std::string tabbed = figures;
    for (size_t at = tabbed.find(": "); at != std::string::npos; at = tabbed.find(": "))
        tabbed.replace(at, 2, "\t");
    char copied[1024] = "";
    ClipboardGetText(copied, sizeof copied);
    EXPECT_EQ(copied, tabbed);

    // Ctrl+C copies the rows themselves, under the live columns' labels.
    input::key(table(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard().substr(0, 58),
              "Date\tTime\tValue\tUnits\n03/03/2021\t08:15:43\t12.30\tmg/L\n03/03");
}

TEST_F(LookIntoDataTest, AShiftDragOnTheGraphChoosesTheStretchBesideBothViews)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feedRising(0, 299);
    input::drag(chartView()->viewport(), inPlot(0.5), inPlot(0.75), Qt::ShiftModifier);
    const std::string figures = text(gGraphTabPanel, GRAPH_STRETCH_STATS);
    ASSERT_EQ(figures.substr(0, 3), "n: ");
    const int n = std::stoi(figures.substr(3));
    EXPECT_NEAR(n, 75, 2);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_STRETCH_STATS), figures);
    // A click with Shift lets it go; the panels say how to choose one.
    input::drag(chartView()->viewport(), inPlot(0.5), inPlot(0.5), Qt::ShiftModifier);
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_STRETCH_STATS).substr(0, 14), "Shift and drag");
}

// The PC clock set back 5 s between two runs of ten readings repeats
// clock times: rows chosen in the table are their own readings, each
// once, while a stretch dragged on the graph takes the points it draws
// in the span, from both sides of the step.
TEST_F(LookIntoDataTest, AStretchAcrossTheClockSetBackCountsEachReadingOnce)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feedRising(1, 10);
    RT_TestStepWallClock(-5.0);
    feedRising(11, 20);
    clickRow(12);
    clickRow(13, Qt::ShiftModifier);
    const std::string figures = text(gRealTimeTabPanel, RTDATA_STRETCH_STATS);
    EXPECT_EQ(figures.substr(0, figures.find("Mean")), "n: 2\n"
                                                       "First: 03/03/2021 08:15:48\n"
                                                       "Last: 03/03/2021 08:15:49\n");
    EXPECT_NE(figures.find("Mean: 16.0000"), std::string::npos) << figures; // 15.5 and 16.5
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("rows.csv"));
    popups.answerConfirm(0);
    input::click(widget(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON));
    EXPECT_EQ(readFile("rows.csv"), "Time,Value,Unit\n"
                                    "2021-03-03T08:15:48,15.5,mg/L\n"
                                    "2021-03-03T08:15:49,16.5,mg/L\n");

    // On the graph a Shift and drag takes the points drawn in its span.
    input::click(widget(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX));
    ASSERT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    input::drag(chartView()->viewport(), inPlot(0.02), inPlot(0.98), Qt::ShiftModifier);
    double first = 0, last = 0;
    ASSERT_EQ(RT_GetChartStretch(gGraphTabPanel, GRAPH_STRIP_CHART, &first, &last), 1);
    double times[64], values[64];
    const int drawn =
        RT_GetChartPointsBetween(gGraphTabPanel, GRAPH_STRIP_CHART, first, last, times, values, 64);
    ASSERT_GT(drawn, 1);
    EXPECT_FALSE(std::is_sorted(times, times + drawn)) << "both sides of the step are drawn";
    const std::string dragged = text(gGraphTabPanel, GRAPH_STRETCH_STATS);
    EXPECT_EQ(dragged.substr(0, dragged.find('\n')), "n: " + std::to_string(drawn));
}

TEST_F(LookIntoDataTest, MovingTheCurrentRowWithTheKeysStopsTheFollowAndTheNewestRowResumesIt)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feedRising(0, 99);
    clickRow(100);
    ASSERT_TRUE(Sondrix_CurrentDataTableIsFollowing());
    input::key(table(), Qt::Key_Up);
    EXPECT_FALSE(Sondrix_CurrentDataTableIsFollowing());
    // New rows come; the row the operator moved to stays in view.
    feedRising(100, 149);
    int first = 0, last = 0;
    GetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_FIRST_VISIBLE_ROW, &first);
    GetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_LAST_VISIBLE_ROW, &last);
    EXPECT_LE(first, 99);
    EXPECT_GE(last, 99);
    EXPECT_LT(last, 150);
    int nowShown = 0;

    // Ctrl+Home: the first row comes into view, and the view stays there.
    input::key(table(), Qt::Key_Home, Qt::ControlModifier);
    GetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_FIRST_VISIBLE_ROW, &nowShown);
    EXPECT_EQ(nowShown, 1);
    feedRising(150, 159);
    GetCtrlAttribute(gRealTimeTabPanel, RTDATA_TABLE, ATTR_FIRST_VISIBLE_ROW, &nowShown);
    EXPECT_EQ(nowShown, 1);

    input::key(table(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(Sondrix_CurrentDataTableIsFollowing());
}

TEST_F(LookIntoDataTest, SavedRowsInTheLogsLayoutOpenAgainRowForRow)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feed(kDrifting);
    std::vector<std::vector<std::string>> shown;
    for (int row = 1; row <= 10; row++) {
        std::vector<std::string> cells;
        for (int column = 1; column <= 4; column++) {
            char cell[64] = "";
            GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), cell,
                            sizeof cell);
            cells.push_back(cell);
        }
        shown.push_back(cells);
    }
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("rows.csv"));
    popups.answerConfirm(1); // the log's layout
    input::click(widget(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON));
    const std::string saved = readFile("rows.csv");
    EXPECT_EQ(saved.substr(0, 20), "Product Id: SONDRIX ");
    EXPECT_NE(saved.find("\rDate,Time,Datapoint Value,Units\r03/03/2021,08:15:42,12.30,mg/L\r"),
              std::string::npos);
    EXPECT_EQ(text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE),
              "10 rows saved to " + path("rows.csv") + ".");

    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("rows.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    int rows = 0;
    GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
    ASSERT_EQ(rows, 10);
    for (int row = 1; row <= 10; row++) {
        for (int column = 1; column <= 4; column++) {
            char cell[64] = "";
            GetTableCellVal(gRealTimeTabPanel, RTDATA_TABLE, MakePoint(column, row), cell,
                            sizeof cell);
            EXPECT_EQ(cell, shown[size_t(row - 1)][size_t(column - 1)]) << row << "," << column;
        }
    }
}

TEST_F(LookIntoDataTest, SavedRowsForOtherProgramsAreUtf8WithIsoTimesAndOnlyTheStretch)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feed(kDrifting);
    clickRow(3);
    clickRow(4, Qt::ShiftModifier);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("iso.csv"));
    popups.answerConfirm(0); // for other programs
    input::click(widget(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON));
    EXPECT_EQ(readFile("iso.csv"), "Time,Value,Unit\n"
                                   "2021-03-03T08:15:44,12.305,mg/L\n"
                                   "2021-03-03T08:15:45,12.31,mg/L\n");
}

} // namespace

namespace {

TEST_F(LookIntoDataTest, SaveGraphAsWritesAPngOrAnSvgAndRefusesOtherNames)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feed(kDrifting);
    QWidget *save = widget(gGraphTabPanel, GRAPH_SAVE_GRAPH_BUTTON);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("graph.png"));
    popups.answerConfirm(1); // twice the window's scale
    input::click(save);
    const QImage twice(QString::fromStdString(path("graph.png")));
    EXPECT_EQ(twice.size(), chartView()->size() * 2);

    popups.answerFile(VAL_NEW_FILE_SELECTED, path("graph.svg"));
    popups.answerConfirm(0);
    input::click(save);
    EXPECT_EQ(readFile("graph.svg").substr(0, 5), "<?xml");

    popups.answerFile(VAL_NEW_FILE_SELECTED, path("graph.txt"));
    input::click(save);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Save Graph Error");
    EXPECT_TRUE(readFile("graph.txt").empty());
}

} // namespace

namespace {

TEST_F(LookIntoDataTest, TheChartsContextMenuDoesWhatItsButtonsAndKeysDo)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feedRising(0, 299);
    rightClick(inPlot(0.5));
    // Live, with no stretch: nothing to reset, no figures to copy.
    EXPECT_EQ(menuEntries(), (std::vector<std::string>{"Fit", "-Reset view", "-Copy figures",
                                                       "Save graph as...", "Save rows as..."}));
    clickEntry(0);
    EXPECT_EQ(fitButton(), "Follow");
    EXPECT_EQ(yRange()[0], VAL_AUTOSCALE);
    EXPECT_EQ(chartMenu(), nullptr);

    // From the keyboard, on a zoomed view; Reset view through the screen
    // reader's Press.
    chartView()->setFocus();
    input::wheel(chartView()->viewport(), inPlot(0.5), 2);
    ASSERT_TRUE(viewHeld());
    QTest::keyClick(chartView(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menuEntries(), (std::vector<std::string>{"Follow", "Reset view", "-Copy figures",
                                                       "Save graph as...", "Save rows as..."}));
    QAccessibleInterface *reset = QAccessible::queryAccessibleInterface(chartMenu())->child(1);
    ASSERT_NE(reset->actionInterface(), nullptr);
    reset->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(viewHeld());
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_VIEW_MESSAGE), "");

    // With a stretch the figures copy as the Copy button copies them;
    // the menu opens from the Menu key and from a screen reader's Show
    // menu on the chart, which it finds by the chart's name.
    input::drag(chartView()->viewport(), inPlot(0.5), inPlot(0.75), Qt::ShiftModifier);
    QTest::keyClick(chartView(), Qt::Key_Menu);
    ASSERT_EQ(menuEntries()[2], "Copy figures");
    chartMenu()->close();
    QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(chartView());
    EXPECT_EQ(chart->text(QAccessible::Name).toStdString(), "Readings chart");
    ASSERT_TRUE(chart->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    chart->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_EQ(menuEntries()[2], "Copy figures");
    clickEntry(2);
    const std::string copied = clipboard();
    ASSERT_EQ(copied.substr(0, 2), "n\t");
    QApplication::clipboard()->clear();
    input::click(widget(gGraphTabPanel, GRAPH_COPY_STATS_BUTTON));
    EXPECT_EQ(clipboard(), copied);

    // The saves ask as their buttons do: the stretch's rows, the picture.
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("menu.csv"));
    popups.answerConfirm(0);
    rightClick(inPlot(0.25));
    clickEntry(4);
    const std::string rows = readFile("menu.csv");
    EXPECT_EQ(rows.substr(0, 16), "Time,Value,Unit\n");
    const int n = std::stoi(text(gGraphTabPanel, GRAPH_STRETCH_STATS).substr(3));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), n + 1);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("menu.png"));
    popups.answerConfirm(0);
    rightClick(inPlot(0.25));
    clickEntry(3);
    EXPECT_EQ(QImage(QString::fromStdString(path("menu.png"))).size(), chartView()->size());
}

TEST_F(LookIntoDataTest, FAndHomePressedOnTheChartFitAndReturnToTheLiveEnd)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feedRising(0, 299);
    ASSERT_NE(activateMainWindow(), nullptr);
    chartView()->setFocus();
    // The key clicks the button, which shows its press a moment first.
    QTest::keyClick(chartView(), Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return fitButton() == "Follow"; }, 5000));
    EXPECT_EQ(yRange()[0], VAL_AUTOSCALE);
    EXPECT_EQ(QApplication::focusWidget(), chartView()) << "the focus stays on the chart";
    QTest::keyClick(chartView(), Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return fitButton() == "Fit"; }, 5000));
    EXPECT_EQ(yRange()[0], VAL_MANUAL);

    input::wheel(chartView()->viewport(), inPlot(0.5), 2);
    ASSERT_TRUE(viewHeld());
    QTest::keyClick(chartView(), Qt::Key_Home);
    EXPECT_FALSE(viewHeld());
}

} // namespace

namespace {

/* The names in the test's folder that start with `stem`. */
std::vector<std::string> namesStartingWith(const std::string &folder, const std::string &stem)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LookIntoDataTest, AGraphSavedOnAFullDiskLeavesNoHalfPictureAndSaysWhy)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feed(kDrifting);
    QWidget *save = widget(gGraphTabPanel, GRAPH_SAVE_GRAPH_BUTTON);
    const std::string folder = std::filesystem::path(path("x")).parent_path().string();
    ASSERT_TRUE(writeFile("old.svg", "the picture saved before"));
    const struct {
        const char *name;
        int fault;
        const char *left;
    } cases[] = {
        {"new.png", RT_FAULT_SHORT_WRITE, nullptr},
        {"new.svg", RT_FAULT_NO_SPACE, nullptr},
        {"old.svg", RT_FAULT_SHORT_WRITE, "the picture saved before"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        popups.answerFile(VAL_NEW_FILE_SELECTED, path(c.name));
        popups.answerConfirm(0);
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, c.fault, 100, 0), 0);
        input::click(save);
        RT_TestClearFaults();
        const RecordedPopup said = popups.last(RT_POPUP_MESSAGE);
        EXPECT_EQ(said.title, "Save Graph Error");
        EXPECT_EQ(said.message, "The graph could not be saved to " + path(c.name) +
                                    ": No space left on device.");
        const std::string stem = std::string(c.name).substr(0, 4);
        EXPECT_EQ(namesStartingWith(folder, stem),
                  c.left ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        if (c.left) {
            EXPECT_EQ(readFile(c.name), c.left);
        }
    }

    // With room, the old picture is replaced by the whole new one.
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("old.svg"));
    popups.answerConfirm(0);
    input::click(save);
    EXPECT_EQ(readFile("old.svg").substr(0, 5), "<?xml");
    EXPECT_EQ(namesStartingWith(folder, "old."), std::vector<std::string>{"old.svg"});
}

/* A picture saved over an old one with every file call of the save
 * failed in turn, in each way a disk fails: the old picture stays unless
 * the whole new one took its place (or someone removed it), the window
 * says so when it did not, and nothing is left beside it. */
TEST_F(LookIntoDataTest, EveryFileCallOfSavingAPictureFailsInTurn)
{
    connectAndEnter(GRAPH_TAB_PAGE_INDEX);
    feed(kDrifting);
    QWidget *save = widget(gGraphTabPanel, GRAPH_SAVE_GRAPH_BUTTON);
    const std::string folder = std::filesystem::path(path("x")).parent_path().string();
    const std::string old = "the picture saved before";
    const auto saveOverOld = [&] {
        ASSERT_TRUE(writeFile("old.svg", old));
        popups.clear();
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("old.svg"));
        popups.answerConfirm(0);
        input::click(save);
    };
    unsigned calls[RT_CALL_KINDS] = {};
    RT_TestClearFaults();
    saveOverOld();
    for (int kind = 0; kind < RT_CALL_KINDS; kind++)
        calls[kind] = RT_TestCallCount(kind);
    ASSERT_GT(calls[RT_CALL_FILE_REPLACE], 0u) << "the old picture is replaced";

    int walked = 0;
    for (int kind = RT_CALL_FILE_OPEN; kind < RT_CALL_KINDS; kind++) {
        for (int fault : {RT_FAULT_SHORT_WRITE, RT_FAULT_NO_SPACE, RT_FAULT_NO_PERMISSION,
                          RT_FAULT_VANISHED}) {
            if (fault == RT_FAULT_SHORT_WRITE && kind != RT_CALL_FILE_WRITE)
                continue;
            for (unsigned nth = 1; nth <= calls[kind]; nth++) {
                SCOPED_TRACE(testing::Message() << "call kind " << kind << ", call " << nth
                                                << ", fault " << fault);
                RT_TestClearFaults();
                ASSERT_EQ(RT_TestArmFault(kind, (int)nth, fault, 40, 1), 0);
                saveOverOld();
                RT_TestClearFaults();
                walked++;
                const bool said = popups.count(RT_POPUP_MESSAGE) > 0;
                const std::string there = readFile("old.svg");
                if (said) {
                    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Save Graph Error");
                    if (fault != RT_FAULT_VANISHED) {
                        EXPECT_EQ(there, old);
                    }
                } else {
                    EXPECT_NE(there.find("</svg>"), std::string::npos) << "a whole picture";
                }
                const std::vector<std::string> left = namesStartingWith(folder, "old.");
                EXPECT_LE(left.size(), 1u) << (left.empty() ? "" : left.back());
            }
        }
    }
    EXPECT_GT(walked, 8);
}

TEST_F(LookIntoDataTest, RowsSavedOnAFullDiskLeaveNoCutOffFile)
{
    connectAndEnter(REALTIME_TAB_PAGE_INDEX);
    feed(kDrifting);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("rows.csv"));
    popups.answerConfirm(1);
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_SHORT_WRITE, 200, 0), 0);
    input::click(widget(gRealTimeTabPanel, RTDATA_SAVE_ROWS_BUTTON));
    RT_TestClearFaults();
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "The rows could not be saved to " + path("rows.csv") + ": No space left on device.");
    EXPECT_FALSE(std::filesystem::exists(path("rows.csv")));
}

} // namespace
