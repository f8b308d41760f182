/*
 * chart_test.cpp - the strip chart through a loaded panel: the points
 * kept on screen, the time axis and its offset, the y axis's scaling and
 * label strings, trace colours, and the time-format translation.
 */
#include "views_fixture.h"

#include "runtime/rt_chart_trace.h"
#include "runtime/rt_internal.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QScreen>
#include <QValueAxis>

#include <functional>
#include <string>
#include <vector>

namespace {

/* Seconds from 1900-01-01 to a local date and time, by the calendar. */
double seconds1900(int year, int month, int day, int hour, int minute, double second)
{
    const long long days = QDate(year, month, day).toJulianDay() - QDate(1900, 1, 1).toJulianDay();
    return double(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

class ViewsChartTest : public ViewsTest {
protected:
    QChart *chart()
    {
        auto *view = rt::controlWidget(panel, VIEWS_CHART)->findChild<QChartView *>();
        return view ? view->chart() : nullptr;
    }
    QDateTimeAxis *timeAxis()
    {
        const auto axes = chart()->axes(Qt::Horizontal);
        return axes.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(axes.first());
    }
    QCategoryAxis *valueAxis()
    {
        const auto axes = chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.first());
    }
    rt::ChartTrace *trace() { return rt::chartTrace(chart(), 0); }

    void plot(int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            const double value = i;
            ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &value, 1), 0);
        }
    }

    /* The text of the label-th time label, its lines joined by "\n". */
    std::string timeLabel(int label)
    {
        char text[64] = "";
        if (RT_TestStripChartTimeLabel(panel, VIEWS_CHART, label, text, sizeof text) < 0)
            return "(none)";
        return text;
    }

    /* Where the index-th point of the first trace is drawn, as a time of
     * the time axis's range (seconds since 1900). */
    double timeWhereDrawn(int index)
    {
        double min = 0, max = 0;
        GetAxisScalingMode(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, nullptr, &min, &max);
        const QRectF plot = chart()->plotArea();
        const QPointF at = trace()->position(trace()->at(index));
        return min + (at.x() - plot.left()) / plot.width() * (max - min);
    }

    /* Whether the window's backing store shows the chart's view as the
     * view draws itself afresh. */
    static bool onScreenAsDrawn(QWidget *view)
    {
        QWidget *window = view->window();
        const QRect at(view->mapTo(window, QPoint(0, 0)), view->size());
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), at.x(), at.y(), at.width(),
                                              at.height())
                                 .toImage();
        return shown.convertToFormat(QImage::Format_RGB32) ==
               view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::vector<double> points()
    {
        std::vector<double> values(1000);
        const int n = RT_GetStripChartPoints(panel, VIEWS_CHART, 1, values.data(), 1000);
        values.resize(n < 0 ? 0 : size_t(n));
        return values;
    }
};

TEST_F(ViewsChartTest, KeepsTheNewestPointsPerScreen)
{
    ASSERT_NE(chart(), nullptr);
    int perScreen = 0;
    ASSERT_EQ(GetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, &perScreen), 0);
    EXPECT_EQ(perScreen, 300);

    plot(0, 309);
    std::vector<double> shown = points();
    ASSERT_EQ(shown.size(), 300u);
    EXPECT_EQ(shown.front(), 10.0);
    EXPECT_EQ(shown.back(), 309.0);
    // The chart itself catches up and draws the same points.
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 300; }, 5000));
    EXPECT_EQ(trace()->at(0).y(), 10.0);
    EXPECT_EQ(trace()->at(299).y(), 309.0);

    // Fewer points per screen keeps the newest of them.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, 50), 0);
    shown = points();
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.front(), 260.0);
    EXPECT_EQ(trace()->count(), 50);

    ASSERT_EQ(ClearStripChart(panel, VIEWS_CHART), 0);
    EXPECT_TRUE(points().empty());
    EXPECT_EQ(trace()->count(), 0);

    const double two[2] = {1, 2};
    EXPECT_EQ(PlotStripChart(panel, VIEWS_CHART, two, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(RT_GetStripChartPoints(panel, VIEWS_CHART, 2, nullptr, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, 1), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(PlotStripChart(panel, VIEWS_TABLE, two, 1), RT_ERR_BAD_CONTROL);
}

TEST_F(ViewsChartTest, TimeAxisStartsAtTheOffsetAndScrollsWithTheNewestPoint)
{
    // 3 March 2021, 08:15:42 local time, as the first reading's stamp.
    const double start = seconds1900(2021, 3, 3, 8, 15, 42);
    ASSERT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_OFFSET, start), 0);
    double value = 0;
    ASSERT_EQ(GetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_OFFSET, &value), 0);
    EXPECT_EQ(value, start);
    ASSERT_EQ(GetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_GAIN, &value), 0);
    EXPECT_EQ(value, 1.0);

    ASSERT_EQ(SetAxisTimeFormat(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, "%#H:%M:%S"), 0);
    // Before the screen is full the range starts at the offset.
    plot(1, 10);
    double min = 0, max = 0;
    int mode = -1;
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(min, start);
    EXPECT_EQ(max, start + 299);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 10; }, 5000));
    EXPECT_EQ(timeLabel(0), "8:15:42");
    EXPECT_EQ(timeLabel(5), "8:20:41");
    EXPECT_NEAR(timeWhereDrawn(0), start, 1e-6);

    // Once it is full, each point moves the range on by one step.
    plot(11, 305);
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(min, start + 5);
    EXPECT_EQ(max, start + 304);
    ASSERT_TRUE(waitUntil([&] { return timeLabel(5) == "8:20:46"; }, 5000)) << timeLabel(5);
    EXPECT_EQ(timeLabel(0), "8:15:47");
    EXPECT_NEAR(timeWhereDrawn(0), start + 5, 1e-6);
    EXPECT_NEAR(timeWhereDrawn(299), start + 304, 1e-6);

    // The gain spaces the points to come; the drawn ones keep their times.
    ASSERT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_GAIN, 2.0), 0);
    plot(306, 306);
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(min, start + 6);
    EXPECT_EQ(max, start + 6 + 299 * 2);
    ASSERT_TRUE(waitUntil([&] { return timeLabel(5) == "8:25:46"; }, 5000)) << timeLabel(5);
    EXPECT_NEAR(timeWhereDrawn(299), start + 306, 1e-6);
    EXPECT_NEAR(timeWhereDrawn(298), start + 304, 1e-6);

    // A new offset (a new time base) places the next point; none moves.
    ASSERT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_OFFSET, start + 1000), 0);
    plot(307, 307);
    ASSERT_TRUE(waitUntil([&] { return timeLabel(5) == "8:32:22"; }, 5000)) << timeLabel(5);
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(min, start + 7);
    EXPECT_EQ(max, start + 1000) << "the range reaches the newest point";
    EXPECT_NEAR(timeWhereDrawn(299), start + 1000, 1e-6);
    EXPECT_NEAR(timeWhereDrawn(298), start + 306, 1e-6);
    EXPECT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_GAIN, 0.0), RT_ERR_BAD_ARGUMENT);
}

/* A full chart scrolls by one step per point; what it then draws must be
 * what the same points give when laid out afresh. */
TEST_F(ViewsChartTest, ScrollingDrawsWhatAFreshLayoutDraws)
{
    auto *view = rt::controlWidget(panel, VIEWS_CHART)->findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    auto plotOne = [&](int i) {
        const double value = 20 + (i * 7) % 60;
        ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &value, 1), 0);
    };
    for (int i = 0; i < 300; ++i)
        plotOne(i);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 300; }, 5000));
    for (int i = 300; i < 306; ++i) {
        const std::string before = timeLabel(5);
        plotOne(i);
        ASSERT_TRUE(waitUntil([&] { return timeLabel(5) != before; }, 5000)) << i;
        ASSERT_EQ(trace()->at(299).y(), 20 + (i * 7) % 60);
    }
    const QImage scrolled = view->grab().toImage();

    // The same number per screen shows every point anew.
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, 300), 0);
    ProcessSystemEvents();
    EXPECT_TRUE(view->grab().toImage() == scrolled);
}

/* A point added to a chart still filling repaints the line's bounds, not
 * the whole chart; what the window then shows must be what the chart
 * draws afresh. */
TEST_F(ViewsChartTest, APointAddedRepaintsWhatAFreshPaintDraws)
{
    auto *view = rt::controlWidget(panel, VIEWS_CHART)->findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    const double values[] = {20, 70, 35, 90, 10, 55, 60, 5, 95, 40, 42, 80};
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &values[i], 1), 0);
        ASSERT_TRUE(waitUntil([&] { return trace()->count() == i + 1; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return onScreenAsDrawn(view); }, 5000)) << "after point " << i;
    }
}

/* The grid, the axes and their labels are painted from a picture of them,
 * made again when one of them changes: after each change the window shows
 * what the chart shows with the picture made afresh. */
TEST_F(ViewsChartTest, EachChangeOfTheAxesShowsAsAPictureMadeAfreshShowsIt)
{
    auto *view = rt::controlWidget(panel, VIEWS_CHART)->findChild<QChartView *>();
    ASSERT_NE(view, nullptr);
    plot(0, 20);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 21; }, 5000));
    const auto shown = [&] {
        ProcessSystemEvents();
        return view->grab().toImage();
    };
    // A new size makes the picture again; back at the old size, once more.
    const auto afresh = [&] {
        const QSize size = view->size();
        view->resize(size + QSize(0, 1));
        shown();
        view->resize(size);
        return shown();
    };
    struct Change {
        const char *what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a manual range and its labels",
         [&] {
             SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 7.0, 22.0);
             ClearAxisItems(panel, VIEWS_CHART, VAL_LEFT_YAXIS);
             InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "22.0", 22.0);
             InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "7.0", 7.0);
         }},
        {"labels alone",
         [&] { InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "14.5", 14.5); }},
        {"the autoscaled range",
         [&] { SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0); }},
        {"the time axis's width",
         [&] { SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, 50); }},
    };
    afresh(); // the time labels placed too
    for (const Change &change : changes) {
        const QImage before = shown();
        change.make();
        const QImage after = shown();
        EXPECT_FALSE(after == before) << change.what;
        EXPECT_TRUE(waitUntil([&] { return onScreenAsDrawn(view); }, 5000)) << change.what;
        EXPECT_TRUE(after == afresh()) << change.what;
    }
}

TEST_F(ViewsChartTest, TimeAxisLabelsUseTheGivenFormat)
{
    const double start = seconds1900(2021, 3, 3, 8, 5, 42);
    ASSERT_EQ(SetCtrlAttributeDouble(panel, VIEWS_CHART, ATTR_XAXIS_OFFSET, start), 0);
    ASSERT_EQ(SetAxisTimeFormat(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, "%#H:%M:%S\n%b %d, %Y"), 0);
    EXPECT_EQ(timeLabel(0), "8:05:42\nMar 03, 2021");
    ASSERT_EQ(SetAxisTimeFormat(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, "%H:%#M"), 0);
    EXPECT_EQ(timeLabel(0), "08:5");
    EXPECT_EQ(timeLabel(5), "08:10");
    EXPECT_EQ(SetAxisTimeFormat(panel, VIEWS_CHART, VAL_LEFT_YAXIS, "%H"), RT_ERR_BAD_ARGUMENT);

    struct Case {
        const char *format;
        const char *qt;
    };
    const Case cases[] = {
        {"%#H:%M:%S\n%b %d, %Y", "H:mm:ss\nMMM dd, yyyy"},
        {"%H:%#M:%#S", "HH:m:s"},
        {"%I:%M %p", "hh:mm AP"},
        {"%d/%m/%y %#d.%#m.", "dd/MM/yy d.M."},
        {"%A %B %a", "dddd MMMM ddd"},
        {"at %H h", "'at 'HH' h'"},   // letters of plain text are quoted
        {"100%% o'clock", "'100% o''clock'"},
        {"%Q%", "'%Q%'"},             // unknown codes stay as text
    };
    for (const Case &c : cases)
        EXPECT_EQ(rt::qtTimeFormat(c.format), QLatin1String(c.qt)) << c.format;
}

TEST_F(ViewsChartTest, ManualScalingAndLabelStringsOfTheValueAxis)
{
    // The graph page's rescale: manual range, then top, middle, bottom.
    ASSERT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 7.0, 22.0), 0);
    ASSERT_EQ(ClearAxisItems(panel, VIEWS_CHART, VAL_LEFT_YAXIS), 0);
    ASSERT_EQ(InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "22.0", 22.0), 0);
    ASSERT_EQ(InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "14.5", 14.5), 0);
    ASSERT_EQ(InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, -1, "7.0", 7.0), 0);

    int mode = -1, count = -1;
    double min = 0, max = 0;
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(mode, VAL_MANUAL);
    EXPECT_EQ(min, 7.0);
    EXPECT_EQ(max, 22.0);
    ASSERT_EQ(GetNumAxisItems(panel, VIEWS_CHART, VAL_LEFT_YAXIS, &count), 0);
    EXPECT_EQ(count, 3);
    char text[16];
    double at = 0;
    ASSERT_EQ(GetAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, 1, text, sizeof text, &at), 0);
    EXPECT_STREQ(text, "14.5");
    EXPECT_EQ(at, 14.5);

    // On screen: exactly those texts, each at its value, in range.
    QCategoryAxis *axis = valueAxis();
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), 7.0);
    EXPECT_EQ(axis->max(), 22.0);
    const QStringList shown = axis->categoriesLabels();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown, (QStringList{"7.0", "14.5", "22.0"}));
    EXPECT_EQ(axis->endValue("14.5"), 14.5);
    EXPECT_EQ(axis->endValue("7.0"), 7.0);
    EXPECT_EQ(axis->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);

    // Plotted values do not move a manual range.
    const double high = 40.0;
    ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &high, 1), 0);
    ASSERT_EQ(GetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, &mode, &min, &max), 0);
    EXPECT_EQ(max, 22.0);

    ASSERT_EQ(ClearAxisItems(panel, VIEWS_CHART, VAL_LEFT_YAXIS), 0);
    GetNumAxisItems(panel, VIEWS_CHART, VAL_LEFT_YAXIS, &count);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 5.0, 5.0),
              RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(InsertAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, 1, "x", 1.0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(GetAxisItem(panel, VIEWS_CHART, VAL_LEFT_YAXIS, 0, text, sizeof text, &at),
              RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(InsertAxisItem(panel, VIEWS_CHART, VAL_BOTTOM_XAXIS, -1, "x", 1.0),
              RT_ERR_BAD_ARGUMENT);
}

/* An autoscaled axis stands at round numbers around the points on screen
 * and stays there while new points fall inside it: a range that moved
 * with every new extreme would lay the axis out again at every point. */
TEST_F(ViewsChartTest, AutoscaleHoldsRoundNumbersUntilThePointsLeaveThem)
{
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_PER_SCREEN, 10), 0);
    const auto plotValues = [&](const std::vector<double> &values) {
        for (double value : values)
            ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &value, 1), 0);
    };
    const auto range = [&] {
        double min = 0, max = 0;
        GetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, nullptr, &min, &max);
        return std::vector<double>{min, max};
    };
    plotValues({12.301, 12.298, 12.305, 12.310, 12.307, 12.312, 12.318, 12.315, 12.321, 12.324});
    ASSERT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0), 0);
    const std::vector<double> fitted = range();
    EXPECT_NEAR(fitted[0], 12.296, 1e-9);
    EXPECT_NEAR(fitted[1], 12.326, 1e-9);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 10; }, 5000));
    const QStringList labels = valueAxis()->categoriesLabels();
    int rangeChanges = 0;
    QObject::connect(valueAxis(), &QValueAxis::rangeChanged, [&] { rangeChanges++; });

    // Points inside it, the oldest extreme scrolled away: it holds.
    plotValues({12.300, 12.322, 12.310});
    ProcessSystemEvents();
    EXPECT_EQ(range(), fitted);
    EXPECT_EQ(rangeChanges, 0);
    EXPECT_EQ(valueAxis()->categoriesLabels(), labels);

    // A point beyond it widens it to the next round numbers.
    plotValues({12.331});
    EXPECT_NEAR(range()[0], 12.298, 1e-9);
    EXPECT_NEAR(range()[1], 12.334, 1e-9);

    // Points that fill less than half of it narrow it again; a flat line
    // stands a unit (or 5 %) either side.
    plotValues(std::vector<double>(10, 12.310));
    EXPECT_NEAR(range()[0], 11.2, 1e-9);
    EXPECT_NEAR(range()[1], 13.4, 1e-9);
    plotValues({12.311, 12.309});
    EXPECT_NEAR(range()[0], 12.3088, 1e-9);
    EXPECT_NEAR(range()[1], 12.3112, 1e-9);

    // The program's own range leaves the fitted one behind.
    ASSERT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 20), 0);
    EXPECT_EQ(range(), (std::vector<double>{0, 20}));
}

/* The time labels are drawn by the chart itself, so that a scrolling range
 * does not lay the axis out again; they must look exactly as the axis
 * would draw them: the same texts, font, colour and places, and the same
 * room kept for them (the wider of the first and the last label decides
 * how far the plot stays clear of the panel's edges). */
TEST_F(ViewsChartTest, TimeLabelsLookAsTheAxisDrawsThem)
{
    struct Case {
        double offset;
        const char *format;
        const char *axisFormat; // the same, as the axis reads it
        int width;              // of the chart, or 0 for its panel's
    } const cases[] = {
        {seconds1900(2021, 3, 3, 8, 15, 42), "%#H:%M:%S\n%b %d, %Y", "H:mm:ss<br>MMM dd, yyyy", 0},
        {seconds1900(2021, 3, 3, 9, 57, 0), "%#H:%M:%S", "H:mm:ss", 0}, // the last is wider
        {seconds1900(2021, 12, 31, 23, 58, 20), "%H:%M\n%A", "HH:mm<br>dddd", 0},
        // Too narrow for whole labels: cut short, then bare "...".
        {seconds1900(2021, 3, 3, 8, 15, 42), "%#H:%M:%S\n%b %d, %Y", "H:mm:ss<br>MMM dd, yyyy", 480},
        {seconds1900(2021, 3, 3, 8, 15, 42), "%#H:%M:%S\n%b %d, %Y", "H:mm:ss<br>MMM dd, yyyy", 330},
        {seconds1900(2021, 3, 3, 8, 15, 42), "%#H:%M:%S\n%b %d, %Y", "H:mm:ss<br>MMM dd, yyyy", 200},
    };
    QColor themed;
    {
        QChart fresh;
        auto *axis = new QDateTimeAxis;
        fresh.addAxis(axis, Qt::AlignBottom);
        themed = axis->labelsBrush().color();
    }
    for (const Case &c : cases) {
        const int own = LoadPanel(0, "ViewsPanel.uir", 1);
        ASSERT_GT(own, 0);
        ASSERT_EQ(DisplayPanel(own), 0);
        ASSERT_EQ(SetCtrlAttributeDouble(own, VIEWS_CHART, ATTR_XAXIS_OFFSET, c.offset), 0);
        ASSERT_EQ(SetAxisTimeFormat(own, VIEWS_CHART, VAL_BOTTOM_XAXIS, c.format), 0);
        if (c.width > 0)
            rt::controlWidget(own, VIEWS_CHART)->setFixedWidth(c.width);
        ProcessSystemEvents();
        auto *view = rt::controlWidget(own, VIEWS_CHART)->findChild<QChartView *>();
        const QImage drawn = view->grab().toImage();

        // The axis's own labels in their place, for the same (empty) range.
        QChart *shown = view->chart();
        auto *axis = qobject_cast<QDateTimeAxis *>(shown->axes(Qt::Horizontal).first());
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(rt::localMsecsFrom1900(c.offset));
        axis->setRange(from, from.addSecs(299));
        axis->setFormat(QLatin1String(c.axisFormat));
        axis->setLabelsColor(themed);
        view->viewport()->findChild<QWidget *>(QLatin1String("rtTimeLabels"))->hide();
        ProcessSystemEvents();
        EXPECT_TRUE(view->grab().toImage() == drawn) << c.format << " " << c.width;
        DiscardPanel(own);
    }
}

TEST_F(ViewsChartTest, TraceColourIsTheOneSet)
{
    EXPECT_EQ(trace()->pen().color(), QColor(0xFF, 0x00, 0x00)); // red until told otherwise
    ASSERT_EQ(SetTraceAttributeEx(panel, VIEWS_CHART, 1, ATTR_TRACE_COLOR, 0x0080FF), 0);
    EXPECT_EQ(trace()->pen().color(), QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(SetTraceAttributeEx(panel, VIEWS_CHART, 2, ATTR_TRACE_COLOR, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(chart()->legend()->isVisible(), false);
}

} // namespace
