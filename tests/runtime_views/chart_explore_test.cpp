/*
 * chart_explore_test.cpp - the operator's view of the strip chart, through
 * real wheel, mouse and key events: zoom and pan of the time axis, zoom
 * of the y axis, the held view and its way back, the cursor readout, the
 * chosen stretch, the thinned trace of a long history, the dark palette
 * and the chart as a picture.
 */
#include "views_fixture.h"

#include "runtime/rt_chart_trace.h"
#include "runtime/rt_internal.h"
#include "tests/support/input_events.h"

#include <QAccessible>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>

#include <cmath>
#include <string>

namespace {

class ChartExploreTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_EQ(SetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 1000), 0);
    }

    QChartView *view() { return rt::controlWidget(panel, VIEWS_CHART)->findChild<QChartView *>(); }
    rt::ChartTrace *trace() { return rt::chartTrace(view()->chart(), 0); }

    void plot(int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            const double value = i;
            ASSERT_EQ(PlotStripChart(panel, VIEWS_CHART, &value, 1), 0);
        }
        ProcessSystemEvents();
    }

    /* Where a fraction of the plot's width and height lies in the view. */
    QPoint inPlot(double across, double up = 0.5)
    {
        const QRectF plot = view()->chart()->plotArea();
        const QPointF at(plot.left() + across * plot.width(), plot.bottom() - up * plot.height());
        return view()->mapFromScene(view()->chart()->mapToScene(at));
    }

    void wheel(QPoint at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        input::wheel(view()->viewport(), at, notches, modifiers);
    }
    void mouse(QEvent::Type type, QPoint at) { input::mouse(view()->viewport(), type, at); }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        input::drag(view()->viewport(), from, to, modifiers);
    }
    void key(int key) { input::key(view(), key); }

    struct View {
        int held;
        double first, last;
    };
    View shown()
    {
        View v{-1, 0, 0};
        EXPECT_EQ(RT_GetChartView(panel, VIEWS_CHART, &v.held, &v.first, &v.last), 0);
        return v;
    }

    int changes(int what)
    {
        int n = 0;
        for (const TableEvent &e : events())
            n += e.event == EVENT_VAL_CHANGED && e.data1 == what;
        return n;
    }

    std::string description()
    {
        return view()->accessibleDescription().toStdString();
    }
};

TEST_F(ChartExploreTest, TheWheelZoomsAboutThePointerAndHomeGoesBackToTheLiveEnd)
{
    plot(0, 299);
    const View live = shown();
    EXPECT_EQ(live.held, 0);
    EXPECT_NEAR(live.last - live.first, 299.0, 1e-6);

    // The time under the pointer stays where it is while the width shrinks.
    const double under = live.first + 0.25 * (live.last - live.first);
    wheel(inPlot(0.25), 1);
    const View zoomed = shown();
    EXPECT_EQ(zoomed.held, 1);
    EXPECT_NEAR(zoomed.last - zoomed.first, 0.8 * 299.0, 0.5);
    EXPECT_NEAR(zoomed.first + 0.25 * (zoomed.last - zoomed.first), under, 1.0);
    EXPECT_EQ(changes(RT_CHART_VIEW_CHANGED), 1);
    EXPECT_NE(description().find("paused view from"), std::string::npos) << description();

    // Readings keep coming; the view holds.
    plot(300, 359);
    const View held = shown();
    EXPECT_EQ(held.held, 1);
    EXPECT_DOUBLE_EQ(held.first, zoomed.first);
    EXPECT_DOUBLE_EQ(held.last, zoomed.last);

    key(Qt::Key_Home);
    const View back = shown();
    EXPECT_EQ(back.held, 0);
    EXPECT_NEAR(back.last - back.first, 299.0, 1e-6);
    EXPECT_NEAR(back.last, live.last + 60.0, 1e-6); // the newest point at the right edge
    EXPECT_EQ(description().find("paused view"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 300; }, 5000));
    EXPECT_EQ(trace()->at(299).y(), 359.0);
}

TEST_F(ChartExploreTest, ADragPansIntoThePastAndADoubleClickResets)
{
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_KEPT, 1000), 0);
    plot(0, 999);
    const View live = shown();
    // Dragging to the right brings earlier points in from the left, by
    // the time the pointer moved over.
    drag(inPlot(0.2), inPlot(0.7));
    const View panned = shown();
    EXPECT_EQ(panned.held, 1);
    EXPECT_NEAR(panned.first, live.first - 0.5 * 299.0, 2.0);
    EXPECT_NEAR(panned.last - panned.first, 299.0, 1e-6);
    ASSERT_GT(trace()->count(), 0);
    EXPECT_LT(trace()->at(0).y(), 701.0 - 140.0); // points from before the live screen

    // Not past the oldest point kept, nor past the live end.
    drag(inPlot(0.0), inPlot(1.0));
    drag(inPlot(0.0), inPlot(1.0));
    drag(inPlot(0.0), inPlot(1.0));
    EXPECT_NEAR(shown().first, live.first - 700.0, 1e-6);
    drag(inPlot(1.0), inPlot(0.0));
    drag(inPlot(1.0), inPlot(0.0));
    drag(inPlot(1.0), inPlot(0.0));
    // Panned back to the live end, the view follows it again.
    EXPECT_EQ(shown().held, 0);

    drag(inPlot(0.2), inPlot(0.6));
    ASSERT_EQ(shown().held, 1);
    mouse(QEvent::MouseButtonDblClick, inPlot(0.5));
    EXPECT_EQ(shown().held, 0);
    EXPECT_DOUBLE_EQ(shown().last, live.last);
}

TEST_F(ChartExploreTest, ShiftAndTheWheelZoomTheValueAxisAboutThePointer)
{
    plot(0, 299);
    wheel(inPlot(0.5, 0.25), 2, Qt::ShiftModifier);
    double min = 0, max = 0;
    QCategoryAxis *axis = qobject_cast<QCategoryAxis *>(view()->chart()->axes(Qt::Vertical).first());
    min = axis->min();
    max = axis->max();
    EXPECT_NEAR(max - min, 0.64 * 1000, 1e-6);
    EXPECT_NEAR(min + 0.25 * (max - min), 250.0, 3.0); // a pixel
    EXPECT_EQ(shown().held, 1);
    // The program's own scaling is what it set; Home shows it again.
    int mode = -1;
    GetAxisScalingMode(panel, VIEWS_CHART, VAL_LEFT_YAXIS, &mode, &min, &max);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1000.0);
    key(Qt::Key_Home);
    EXPECT_EQ(axis->min(), 0.0);
    EXPECT_EQ(axis->max(), 1000.0);
}

TEST_F(ChartExploreTest, TheCursorReadsTheNearestPointByPointerAndByKeys)
{
    ASSERT_EQ(SetAxisName(panel, VIEWS_CHART, VAL_LEFT_YAXIS, "mg/L"), 0);
    plot(0, 299);
    mouse(QEvent::MouseMove, inPlot(100.4 / 299.0));
    char text[64] = "";
    ASSERT_EQ(RT_GetChartCursorText(panel, VIEWS_CHART, text, sizeof text), 0);
    const std::string readout = text;
    EXPECT_NE(readout.find(", 100.00 mg/L"), std::string::npos) << readout;

    // What the readout shows, a screen reader reads, and the chart names it.
    auto *label = view()->viewport()->findChild<QLabel *>(QStringLiteral("rtChartReadout"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name).toStdString(), "Cursor readout");
    EXPECT_EQ(access->text(QAccessible::Description).toStdString(), readout);
    EXPECT_NE(description().find("cursor readout: " + readout), std::string::npos) << description();

    key(Qt::Key_Left);
    key(Qt::Key_Left);
    RT_GetChartCursorText(panel, VIEWS_CHART, text, sizeof text);
    EXPECT_NE(std::string(text).find(", 98.00 mg/L"), std::string::npos) << text;
    key(Qt::Key_Right);
    RT_GetChartCursorText(panel, VIEWS_CHART, text, sizeof text);
    EXPECT_NE(std::string(text).find(", 99.00 mg/L"), std::string::npos) << text;
}

TEST_F(ChartExploreTest, ShiftAndADragChooseAStretchOfPoints)
{
    plot(0, 299);
    const View live = shown();
    drag(inPlot(0.5), inPlot(0.25), Qt::ShiftModifier);
    EXPECT_EQ(shown().held, 0); // choosing a stretch does not move the view
    EXPECT_EQ(changes(RT_CHART_STRETCH_CHANGED), 1);
    double first = 0, last = 0;
    ASSERT_EQ(RT_GetChartStretch(panel, VIEWS_CHART, &first, &last), 1);
    EXPECT_NEAR(first - live.first, 0.25 * 299.0, 1.0);
    EXPECT_NEAR(last - live.first, 0.5 * 299.0, 1.0);
    double times[300], values[300];
    const int n = RT_GetChartPointsBetween(panel, VIEWS_CHART, first, last, times, values, 300);
    ASSERT_GT(n, 70);
    EXPECT_NEAR(values[0], std::ceil(first - live.first), 1e-9);
    EXPECT_EQ(values[n - 1] - values[0], n - 1.0);

    // A click with Shift, no drag, lets the stretch go.
    drag(inPlot(0.5), inPlot(0.5), Qt::ShiftModifier);
    EXPECT_EQ(RT_GetChartStretch(panel, VIEWS_CHART, &first, &last), 0);
    EXPECT_EQ(changes(RT_CHART_STRETCH_CHANGED), 2);
}

TEST_F(ChartExploreTest, ALongHistoryZoomedOutKeepsEveryPeakInFewerPoints)
{
    const int kept = 100000;
    ASSERT_EQ(SetCtrlAttribute(panel, VIEWS_CHART, ATTR_POINTS_KEPT, kept), 0);
    for (int i = 0; i < kept; ++i) {
        const double value = i == 31234 ? 900.0 : i == 77777 ? -50.0 : 10.0;
        PlotStripChart(panel, VIEWS_CHART, &value, 1);
    }
    ProcessSystemEvents();
    for (int i = 0; i < 40; ++i)
        wheel(inPlot(0.99), -3);
    const View all = shown();
    EXPECT_NEAR(all.last - all.first, kept - 1.0, 1e-6);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() > 0; }, 5000));
    EXPECT_LE(trace()->count(), 4 * int(view()->chart()->plotArea().width()) + 4);
    double high = 0, low = 0;
    for (const QPointF &p : trace()->points()) {
        high = std::max(high, p.y());
        low = std::min(low, p.y());
    }
    EXPECT_EQ(high, 900.0);
    EXPECT_EQ(low, -50.0);
}

TEST_F(ChartExploreTest, ADarkPaletteDarkensThePlotAndKeepsTheTextReadable)
{
    QWidget *placeholder = rt::controlWidget(panel, VIEWS_CHART);
    QPalette dark = placeholder->palette();
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    placeholder->setPalette(dark);
    plot(0, 99);
    EXPECT_EQ(view()->chart()->plotAreaBackgroundBrush().color(), QColor(0x20, 0x20, 0x20));
    QCategoryAxis *axis = qobject_cast<QCategoryAxis *>(view()->chart()->axes(Qt::Vertical).first());
    EXPECT_EQ(axis->labelsBrush().color(), QColor(0xE0, 0xE0, 0xE0));
    const QImage shot = view()->grab().toImage();
    const QPoint middle = inPlot(0.5, 0.9);
    EXPECT_LT(QColor(shot.pixel(middle)).lightness(), 80);

    // Back to a light palette: the white plot again.
    placeholder->setPalette(QPalette(QColor(0xEF, 0xEF, 0xEF)));
    EXPECT_EQ(view()->chart()->plotAreaBackgroundBrush().color(), QColor(Qt::white));
}

/* The picture's bytes, asked for as a caller does: the size, then the bytes. */
static QByteArray chartPicture(int panel, int format, int scale)
{
    const int size = RT_GetChartPicture(panel, VIEWS_CHART, format, scale, nullptr, 0);
    if (size <= 0)
        return QByteArray();
    QByteArray bytes(size, '\0');
    if (RT_GetChartPicture(panel, VIEWS_CHART, format, scale, bytes.data(), size) != size)
        return QByteArray();
    return bytes;
}

TEST_F(ChartExploreTest, DrawsThePictureInMemoryAtTheWindowsScaleOrTwice)
{
    plot(0, 99);
    ASSERT_TRUE(waitUntil([&] { return trace()->count() == 100; }, 5000));
    const QImage one = QImage::fromData(chartPicture(panel, RT_PICTURE_PNG, 1), "PNG");
    const QImage two = QImage::fromData(chartPicture(panel, RT_PICTURE_PNG, 2), "PNG");
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(one.size(), view()->size());
    EXPECT_EQ(two.size(), view()->size() * 2);
    // SVG, drawn by the same painter: its size, and the trace in it.
    const QByteArray text = chartPicture(panel, RT_PICTURE_SVG, 2);
    const QByteArray box = "viewBox=\"0 0 " + QByteArray::number(view()->width() * 2) + " " +
                           QByteArray::number(view()->height() * 2) + "\"";
    EXPECT_TRUE(text.contains(box)) << text.left(600).toStdString();
    EXPECT_TRUE(text.contains("#ff0000")) << "the red trace";
    // Too little room copies nothing and says how much is needed.
    char small[8] = "unset";
    EXPECT_EQ(RT_GetChartPicture(panel, VIEWS_CHART, RT_PICTURE_SVG, 2, small, sizeof small),
              text.size());
    EXPECT_STREQ(small, "unset");
    EXPECT_EQ(RT_GetChartPicture(panel, VIEWS_CHART, RT_PICTURE_PNG, 3, nullptr, 0),
              RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(RT_GetChartPicture(panel, VIEWS_CHART, 2, 1, nullptr, 0), RT_ERR_BAD_ARGUMENT);
    EXPECT_EQ(RT_GetChartPicture(panel, VIEWS_CHART, RT_PICTURE_PNG, 1, nullptr, 10),
              RT_ERR_BAD_ARGUMENT);
}

} // namespace
