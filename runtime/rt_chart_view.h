/*
 * rt_chart_view.h - one strip chart: a Qt Charts view placed in the
 * resource's placeholder widget, its traces, the scrolling absolute-time
 * x axis, and the left y axis with its scaling and label strings.
 *
 * Each plot appends one point per trace; the live screen shows the newest
 * "points per screen" of them, and the x range moves on by one step so
 * that the newest point sits at the right edge. Points beyond the screen
 * are kept up to "points kept", for the operator's view to zoom out and
 * pan back over (rt_chart_explore.cpp). The point
 * plotted k-th after the x offset was set lies at offset + k * gain
 * seconds since 1 January 1900, local time, and keeps that time: a new
 * offset (a new time base) places the points to come, never the ones
 * already drawn. The values and times are kept here; the
 * chart's series follow them at most once a frame (see scheduleSync).
 *
 * Placeholder properties read when a panel is loaded (all optional):
 * `traces` (int, default 1), `pointsPerScreen` (int, default 300),
 * `pointsKept` (int, default the points per screen), `xAxisGain` (double
 * seconds, default 1), `menuEntries` (string: the context menu, below).
 */
#pragma once

#include "runtime/runtime.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace rt {

class BackdropView;
class ChartTrace;
class TimeLabels;

/* The object name by which a placeholder's chart is found. */
inline constexpr char kStripChartObjectName[] = "rtStripChart";

class StripChart;
/* The strip chart placed in this placeholder, or null. */
StripChart *chartOf(QWidget *placeholder);

class StripChart : public QObject {
public:
    StripChart(QWidget *placeholder, int panel, int control);

    void setYName(const QString &name);

    int traceCount() const { return int(m_traces.size()); }

    void plot(const double *values, int steps);

    void clear();

    int points(int trace, double *values, int max) const;

    /* Times of the points on screen, oldest first, in seconds since 1900. */
    int times(double *since1900, int max) const;

    void setTraceColor(int trace, int rgb);

    int setAttribute(int attribute, double value);

    int attribute(int attribute, double *value) const;

    int setScaling(int axis, int mode, double min, double max);

    int scaling(int axis, int *mode, double *min, double *max);

    void setTimeFormat(const QString &format);

    QStringList timeLabels() const;

    /* Label strings of the left y axis, in the order they were given. */
    std::vector<std::pair<QString, double>> items;

    void itemsChanged();

    /* The operator's view (rt_chart_explore.cpp). The wheel zooms the time
     * axis about the pointer and with Shift the y axis; a drag pans the
     * time axis; Shift and a drag chooses a stretch; a double click or
     * Home goes back to the live view. A zoomed or panned view is held:
     * points still come in, the view stays. Hovering or the arrow keys put
     * a cursor on the nearest point and show its time and value. Each
     * change of the view or the stretch sends EVENT_VAL_CHANGED to the
     * chart's callback.
     *
     * A right click, the Menu key or Shift+F10 opens the context menu
     * that `menuEntries` lists, comma-separated: the object name of a
     * button of the window, which the entry clicks (shown with the
     * button's `menuText` or its own text, dimmed with it, and only with a
     * stretch chosen when its `menuWhen` is "stretch"), or "resetView",
     * the chart's own "Reset view" (what Home does). */
    bool viewHeld() const { return m_held; }
    /* The time axis's span as shown, in seconds since 1900. */
    std::pair<double, double> shownSpan() const;
    /* The stretch chosen (seconds since 1900); false when there is none. */
    bool stretch(double *first, double *last) const;
    void setStretch(double first, double last);
    void clearStretch();
    void resetView();
    /* The context menu, as the Menu key opens it (a screen reader's Show
     * menu too). */
    void openMenuFromKeyboard();
    /* Trace 1's kept points with times from first to last (seconds since
     * 1900), oldest first, at most max of them; the count found. */
    int keptPointsBetween(double first, double last, double *times, double *values, int max) const;
    QString cursorText() const;
    /* Renders the chart as shown into an image scale times its size. */
    QImage picture(qreal scale) const;
    /* The chart as shown, scale times its size, as the bytes of a PNG or
     * an SVG file; empty when it could not be drawn. */
    QByteArray pictureFile(bool svg, qreal scale) const;

private:
    static constexpr int kTimeTicks = 6;
    static constexpr qreal kLabelPadding = 4; // around the time labels

    struct Trace {
        ChartTrace *line;
        std::deque<double> values; // the points on screen, oldest first
    };

    /* One instant, as the program counts it and as the axis draws it
     * (local time, so the two differ by more than a factor). */
    struct PointTime {
        double since1900;
        double msecs; // since the epoch
    };

    /* A loaded file plots thousands of points in a row. So the chart
     * shows new points at once when it has been quiet for a frame's time,
     * and otherwise gathers them for one update a frame later. The values
     * themselves are always up to date. */
    void scheduleSync();

    bool eventFilter(QObject *watched, QEvent *event) override;

    /* Points kept, and the first of them on the live screen. */
    size_t keptCount() const { return size_t(std::max(m_pointsKept, m_pointsPerScreen)); }
    size_t screenBegin() const
    {
        return m_times.size() - std::min(m_times.size(), size_t(m_pointsPerScreen));
    }
    /* The kept points within the held view, as a half-open index span. */
    std::pair<size_t, size_t> viewSpan() const;
    /* A trace's points of a span for its line, times from base; a span
     * wider than the plot in pixels gives each pixel column its first,
     * lowest, highest and last point, so the line looks the same. */
    QList<QPointF> seriesPoints(const Trace &trace, std::pair<size_t, size_t> span,
                                double base) const;
    std::pair<double, double> yShown() const;
    QString exploreDescription() const;

    bool exploreEvent(QObject *watched, QEvent *event);
    void setupExplore();
    void applyPalette();
    double timeAt(qreal viewX) const;
    double valueAt(qreal viewY) const;
    QPointF chartPoint(double msecs, double value) const;
    void holdView(double first, double last);
    void zoomTime(qreal viewX, double factor);
    void zoomValue(qreal viewY, double factor);
    void panBy(qreal dx);
    void moveCursorTo(long long plotIndex);
    void cursorNearest(qreal viewX);
    void placeCursor();
    void placeStretch();
    void viewChanged(int what);
    void showMenu(const QPoint &global);
    void addMenuEntry(const QString &name);
    /* Where the keyboard's menu opens: at the cursor's point, or the
     * plot's middle. */
    QPoint keyboardMenuPlace() const;

    /* Brings the lines, the time axis and its labels up to the values.
     * The lines hold times as milliseconds from the start of the range,
     * so the axis itself stands still while the chart scrolls: once the
     * chart is full each new point gives the lines all of their points
     * anew, while the chart fills it adds one to each. */
    void sync();

    /* What a screen reader says of the chart: the points on screen, the
     * newest point of the first trace with its time and unit, and the
     * y range. Follows the shown points, so at most once a frame. */
    void updateDescription();

    /* Where the point plotted index-th since the last clear goes. */
    PointTime timeOfPlot(long long index) const;

    void setOffset(double since1900, qint64 msecs);

    /* The time axis: a screen's width from the oldest point on screen (or
     * from where the next point goes), wider only when a later time base
     * put the newest point beyond it. */
    std::pair<PointTime, PointTime> xRange() const;

    /* The time axis's range as the axis holds it, in whole milliseconds. */
    std::pair<qint64, qint64> xRangeMsecs() const;

    /* After a change of the range other than by plotting: the series
     * follow a new start of the range, as their times count from it. */
    void updateXRange();

    /* The axis spans the range's width from 0 and only changes when that
     * does; the labels show the range's times. */
    void showXRange(const std::pair<qint64, qint64> &range);

    /* The labels' texts, at the ticks' times as the axis spaces them. The
     * axis lays out a stand-in for them as wide as the wider of the first
     * and the last one, as those decide how far the labels reach beyond
     * the plot; the stand-in changes only when that width does. */
    void showTimeLabels();

    /* The labels under the ticks, which divide the plot's width evenly.
     * The axis spans the chart's width within its margins, in whole
     * pixels as the chart's layout gives it, from the plot's bottom; each
     * label may take a sixth of it, less padding on either side. */
    void placeTimeLabels();

    void autoscaleY();

    /* Whether a change of the y range or its labels waits until the chart
     * is shown: the axis lays its labels out as rich text and the chart
     * lays itself out again at every change, and a live chart's range
     * grows with many a reading while its page is out of sight. The range
     * and the labels as the program set them are kept all the same. */
    bool yAxisWaitsForShow();

    void applyYRange();

    void showYAxis();

    /* The lines follow the plot area and the axes' ranges. */
    void frameTraces();

    /* A category axis shows text at values; its categories must rise and
     * carry distinct labels, so the given items are sorted for it. Without
     * items the axis shows round numbers of its range. */
    void rebuildYLabels();

    QWidget *m_placeholder = nullptr;
    int m_panel = 0;
    int m_control = 0;
    QChart *m_chart = nullptr;
    BackdropView *m_view = nullptr;
    QString m_yName;
    QString m_description;
    QDateTimeAxis *m_xAxis = nullptr;
    TimeLabels *m_timeLabels = nullptr;
    QString m_timeFormat;     // of the time labels, as QDateTime writes it
    QStringList m_timeTexts;  // the time labels shown, left to right
    qreal m_standInWidth = -1; // of the axis's stand-in label
    bool m_xAxisRangeSet = false; // the axis spans m_shownRange's width
    QCategoryAxis *m_yAxis = nullptr;
    std::vector<Trace> m_traces;

    int m_pointsPerScreen = 300;
    int m_pointsKept = 0; // beyond the screen, for the operator's view
    double m_gain = 1.0;
    double m_offset = 0.0;
    qint64 m_offsetMsecs = 0;
    long long m_offsetIndex = 0;  // the plot (since the last clear) that m_offset places
    std::deque<PointTime> m_times; // of the points on screen, oldest first
    long long m_plotted = 0;      // points plotted since the last clear
    long long m_shownPlotted = 0; // of those, shown by the lines (-1: redo all)

    std::pair<qint64, qint64> m_shownRange{0, 0}; // the time axis's, as last set

    QTimer m_syncTimer;
    QElapsedTimer m_sinceSync;

    bool m_yAxisStale = false; // the y axis lags its range or labels (see yAxisWaitsForShow)
    int m_yMode = VAL_MANUAL;
    bool m_yFitted = false;    // m_yMin and m_yMax are autoscaleY's, held until readings cross them
    double m_yMin = 0.0;
    double m_yMax = 100.0;

    bool m_held = false;        // the operator's view, not the live end
    double m_viewFirst = 0;     // the held view, msecs since the epoch
    double m_viewLast = 0;
    bool m_yZoomed = false;     // the operator's y range over the program's
    double m_yZoomMin = 0;
    double m_yZoomMax = 0;
    enum class Drag { None, Pan, Stretch } m_drag = Drag::None;
    qreal m_dragX = 0;          // where the drag was last, in the view
    double m_dragFrom = 0;      // a stretch's first end, msecs
    bool m_hasStretch = false;
    double m_stretchFirst = 0;  // msecs since the epoch
    double m_stretchLast = 0;
    long long m_cursor = -1;    // plot index of the point under the cursor
    QLabel *m_readout = nullptr;
    QGraphicsEllipseItem *m_marker = nullptr;
    QGraphicsRectItem *m_stretchItem = nullptr;
    QMenu *m_menu = nullptr;     // made anew each time it opens
    QColor m_lightLabelColor;    // its own, for a light palette
    QBrush m_lightBackground;
};

} // namespace rt
