/*
 * rt_chart_view.cpp - one strip chart (rt_chart_view.h).
 */
#include "runtime/rt_chart_view.h"

#include "runtime/rt_chart_backdrop.h"
#include "runtime/rt_chart_labels.h"
#include "runtime/rt_chart_trace.h"
#include "runtime/rt_internal.h"

#include <QDateTime>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

// Reads rgb as 0xRRGGBB and ignores any bits above the low 24, so 0x0050C8 gives red 0, green 80,
// blue 200.
QColor colorFromRgb(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

/* Default colours: the first trace red, further ones distinct. */
QColor defaultTraceColor(int trace)
{
    static const int palette[] = {0xFF0000, 0x0050C8, 0x009000, 0xC08000, 0x8000C0, 0x008080};
    // The index wraps round, so trace 6 is red again like trace 0.
    return colorFromRgb(palette[size_t(trace) % (sizeof palette / sizeof palette[0])]);
}

/* A round step of about range / parts (1, 2 or 5 times a power of 10). */
double niceStep(double range, double parts)
{
    // The step comes from the leading figure of the raw one: a range of 45 in 4 parts is 11.25
    // raw, magnitude 10 and f 1.125, which gives 10; a range of 44 in 10 parts is 4.4 raw and
    // gives 5. The range must be above zero, since the logarithm has no finite value otherwise.
    const double raw = range / parts;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * magnitude;
}

} // namespace

// The settings come from dynamic properties of the placeholder. A missing property reads as 0, and
// the tests below then leave the default in force. The chart's parts are built before any range or
// label is set, because the calls at the end use the axes, the traces and the view.
StripChart::StripChart(QWidget *placeholder, int panel, int control)
    : QObject(placeholder), m_placeholder(placeholder), m_panel(panel), m_control(control)
{
    setObjectName(QLatin1String(kStripChartObjectName));

    int traces = placeholder->property("traces").toInt();
    // At least one trace must exist: updateXRange() and updateDescription() take m_traces.front()
    // without asking.
    if (traces < 1)
        traces = 1;
    const int points = placeholder->property("pointsPerScreen").toInt();
    // Fewer than 2 points would give the time axis no width, as xRange() spans one step less than
    // the points on a screen.
    if (points >= 2)
        m_pointsPerScreen = points;
    const double gain = placeholder->property("xAxisGain").toDouble();
    if (gain > 0)
        m_gain = gain;
    m_pointsKept = std::max(m_pointsPerScreen, placeholder->property("pointsKept").toInt());
    GetCurrentDateTime(&m_offset);
    // The start time is held twice, in seconds since 1900 for the program and in milliseconds for
    // the axis; timeOfPlot() advances both together.
    m_offsetMsecs = rt::localMsecsFrom1900(m_offset);

    m_chart = new QChart();
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(6, 6, 10, 6));
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->setPlotAreaBackgroundVisible(true); // its colour: applyPalette

    QFont labelFont = placeholder->font();
    labelFont.setPointSizeF(9);

    m_xAxis = new QDateTimeAxis();
    m_xAxis->setTickCount(kTimeTicks);
    m_timeFormat = rt::qtTimeFormat("%#H:%M:%S\n%b %d, %Y");
    m_yAxis = new QCategoryAxis();
    m_yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_xAxis),
                                static_cast<QAbstractAxis *>(m_yAxis)}) {
        axis->setLabelsFont(labelFont); // their colours: applyPalette
        axis->setMinorGridLineVisible(false);
    }
    m_chart->addAxis(m_xAxis, Qt::AlignBottom);
    m_chart->addAxis(m_yAxis, Qt::AlignLeft);

    // The axis keeps its labels' room and places its ticks and grid;
    // the labels themselves are drawn by m_timeLabels, in the colour
    // the axis would give them.
    m_lightLabelColor = m_xAxis->labelsBrush().color();
    // This must come after the colour was read above, or the saved label colour would itself be
    // transparent.
    m_xAxis->setLabelsColor(Qt::transparent);
    m_lightBackground = m_chart->backgroundBrush();

    for (int t = 0; t < traces; ++t) {
        // The chart is the trace's parent item and deletes it; m_traces holds a plain pointer
        // beside the values. chartTrace() finds traces by their order among the chart's children,
        // so the order of creation here is their index.
        auto *line = new ChartTrace(m_chart);
        QPen pen(defaultTraceColor(t));
        pen.setWidthF(2.0);
        line->setPen(pen);
        m_traces.push_back(Trace{line, {}});
    }

    // The test tells the traces, the marker and the stretch from the chart's other items. It reads
    // the two members through `this` at the time of the call, not their values at this point.
    m_view = new BackdropView(m_chart, placeholder, [this](QGraphicsItem *item) {
        return dynamic_cast<ChartTrace *>(item) || item == m_marker || item == m_stretchItem;
    });
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_timeLabels = new TimeLabels(m_view->viewport()); // its style: applyPalette
    // The plot area also moves when the chart lays itself out, for instance after a resize or a
    // change of label width, with no call from here. The time labels and the traces are placed
    // from it, so both must follow.
    QObject::connect(m_chart, &QChart::plotAreaChanged, this, [this]() {
        placeTimeLabels();
        frameTraces();
    });
    QLayout *layout = placeholder->layout();
    if (!layout) {
        layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(m_view);

    m_syncTimer.setSingleShot(true);
    QObject::connect(&m_syncTimer, &QTimer::timeout, this, [this]() { sync(); });
    // From here on eventFilter() sees the placeholder's Show events, which is how work put off
    // while hidden gets done.
    placeholder->installEventFilter(this);

    setupExplore();
    applyPalette();
    // There are no points yet, so this sets the axis directly without going through sync(). The
    // value axis is then shown without asking whether the placeholder is visible, so it has a
    // range and labels from the start.
    updateXRange();
    showYAxis();
    updateDescription();
}

void StripChart::setYName(const QString &name)
{
    m_yName = name;
    m_yAxis->setTitleText(name);
    // The title is not one of the items the view's test picks out, so the view has to be told that
    // it changed.
    m_view->stillPartsChanged();
    updateDescription();
}

// Takes `steps` new points for every trace, stores them and leaves the drawing to sync(). The
// values come step by step with the traces side by side: with 2 traces and 3 steps there are 6
// values, and trace 1 at the last step is values[2 * 2 + 1], the sixth.
void StripChart::plot(const double *values, int steps)
{
    const size_t traces = m_traces.size();
    for (size_t t = 0; t < traces; ++t) {
        std::deque<double> &points = m_traces[t].values;
        for (int s = 0; s < steps; ++s)
            points.push_back(values[size_t(s) * traces + t]);
        while (points.size() > keptCount())
            points.pop_front();
    }
    // m_times stays as long as each trace's values and is trimmed to the same limit, so one index
    // serves for both. m_plotted must still be the old count here: it is the index of the first
    // new point.
    for (int s = 0; s < steps; ++s)
        m_times.push_back(timeOfPlot(m_plotted + s));
    while (m_times.size() > keptCount())
        m_times.pop_front();
    m_plotted += steps;
    if (m_held)
        updateDescription(); // the view stays where the operator put it
    else
        scheduleSync();
}

// Empties the traces before updateXRange(), which would run a full sync() if the first line still
// had points. The hold is released first too, since xRangeMsecs() would otherwise return the held
// view.
void StripChart::clear()
{
    for (Trace &trace : m_traces) {
        trace.values.clear();
        trace.line->setPoints({});
    }
    m_times.clear();
    // A new trace starts at its live end, with nothing chosen on it.
    m_held = false;
    m_drag = Drag::None;
    m_hasStretch = false;
    m_cursor = -1;
    placeCursor();
    placeStretch();
    if (m_yZoomed) {
        m_yZoomed = false;
        // If the chart is hidden, the question itself marks the axis stale, and the next Show
        // event restores its range.
        if (!yAxisWaitsForShow())
            showYAxis();
    }
    // With both indexes at 0 the next point falls on m_offset again. m_shownPlotted matches
    // m_plotted, so showing the chart finds nothing to catch up on.
    m_plotted = 0;
    m_offsetIndex = 0;
    m_shownPlotted = 0;
    m_syncTimer.stop();
    updateXRange();
    updateDescription();
}

// Copies the points of the live screen, oldest first and at most `max`, and returns how many.
// Older points that are kept but off screen are left out. The trace must be a valid index.
int StripChart::points(int trace, double *values, int max) const
{
    const std::deque<double> &points = m_traces[size_t(trace)].values;
    const size_t begin = screenBegin();
    const int n = std::min(int(points.size() - begin), max);
    std::copy(points.begin() + qsizetype(begin), points.begin() + qsizetype(begin) + n, values);
    return n;
}

// Starts at the same screenBegin() as points(), so entry i here is the time of entry i there.
int StripChart::times(double *since1900, int max) const
{
    const size_t begin = screenBegin();
    const int n = std::min(int(m_times.size() - begin), max);
    for (int i = 0; i < n; ++i)
        since1900[i] = m_times[begin + size_t(i)].since1900;
    return n;
}

void StripChart::setTraceColor(int trace, int rgb)
{
    ChartTrace *line = m_traces[size_t(trace)].line;
    QPen pen = line->pen();
    pen.setColor(colorFromRgb(rgb));
    line->setPen(pen);
}

int StripChart::setAttribute(int attribute, double value)
{
    // NaN has to be caught first: it compares false with everything, so the range tests below
    // would let it through to the conversions to int.
    if (!std::isfinite(value))
        return RT_ERR_BAD_ARGUMENT;
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN:
        // The limits and the whole-number test come before the conversion, so int(value) is exact.
        if (value < 2 || value > 100000 || value != std::floor(value))
            return RT_ERR_BAD_ARGUMENT;
        m_pointsPerScreen = int(value);
        for (Trace &trace : m_traces) {
            while (trace.values.size() > keptCount())
                trace.values.pop_front();
        }
        while (m_times.size() > keptCount())
            m_times.pop_front();
        // The points on screen changed: show them all anew.
        m_shownPlotted = -1;
        sync();
        return 0;
    case ATTR_POINTS_KEPT:
        if (value < 2 || value > 10000000 || value != std::floor(value))
            return RT_ERR_BAD_ARGUMENT;
        // Nothing is dropped at this point; the next plot() trims the stored points to the new
        // limit.
        m_pointsKept = int(value);
        return 0;
    case ATTR_XAXIS_OFFSET:
        // The new offset is the time of the next point to be plotted. Points already stored keep
        // the times in m_times.
        setOffset(value, rt::localMsecsFrom1900(value));
        break;
    case ATTR_XAXIS_GAIN: {
        if (value <= 0)
            return RT_ERR_BAD_ARGUMENT;
        // The points to come go on from the newest one at the new step.
        const PointTime newest = timeOfPlot(m_plotted - 1);
        // The newest point's time was worked out above with the old gain, so the gain may change
        // only now. With the newest point at 100 s and a new gain of 5, the next ones fall at 105
        // and 110. Without the new offset, timeOfPlot() would apply the new step to the points
        // since the last offset as well.
        m_gain = value;
        if (m_plotted > 0)
            setOffset(newest.since1900 + value,
                      qint64(std::llround(newest.msecs + value * 1000.0)));
        break;
    }
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
    // The points drawn keep their times; only an empty chart's range
    // starts elsewhere.
    updateXRange();
    return 0;
}

int StripChart::attribute(int attribute, double *value) const
{
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN: *value = m_pointsPerScreen; return 0;
    // Reports the limit that plot() really trims to, which need not be the number last set.
    case ATTR_POINTS_KEPT: *value = double(keptCount()); return 0;
    case ATTR_XAXIS_OFFSET: *value = m_offset; return 0;
    case ATTR_XAXIS_GAIN: *value = m_gain; return 0;
    default: return RT_ERR_BAD_ATTRIBUTE;
    }
}

int StripChart::setScaling(int axis, int mode, double min, double max)
{
    if (axis != VAL_LEFT_YAXIS)
        return RT_ERR_BAD_ARGUMENT; // the time axis always scrolls
    if (mode == VAL_MANUAL) {
        // Written as !(min < max), so equal limits are refused too: the traces are scaled by
        // dividing by the range.
        if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
            return RT_ERR_BAD_ARGUMENT;
        m_yMode = VAL_MANUAL;
        m_yFitted = false;
        m_yMin = min;
        m_yMax = max;
        applyYRange();
        return 0;
    }
    if (mode == VAL_AUTOSCALE) {
        m_yMode = VAL_AUTOSCALE;
        m_yFitted = false; // fitted afresh
        autoscaleY();
        return 0;
    }
    return RT_ERR_BAD_ARGUMENT;
}

// Not const, because the value axis may be fitted here: points can be waiting for the timer or for
// the chart to be shown, and the caller should get a range that covers them. Any of the three
// pointers may be null. The time axis reports the live range in seconds since 1900, even while the
// view is held.
int StripChart::scaling(int axis, int *mode, double *min, double *max)
{
    double lo, hi;
    int m;
    if (axis == VAL_LEFT_YAXIS) {
        if (m_yMode == VAL_AUTOSCALE)
            autoscaleY();
        m = m_yMode;
        lo = m_yMin;
        hi = m_yMax;
    } else if (axis == VAL_BOTTOM_XAXIS) {
        m = VAL_AUTOSCALE;
        const auto [first, last] = xRange();
        lo = first.since1900;
        hi = last.since1900;
    } else {
        return RT_ERR_BAD_ARGUMENT;
    }
    if (mode)
        *mode = m;
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return 0;
}

void StripChart::setTimeFormat(const QString &format)
{
    m_timeFormat = format;
    showTimeLabels();
}

QStringList StripChart::timeLabels() const
{
    return m_timeLabels->texts();
}

void StripChart::itemsChanged()
{
    if (yAxisWaitsForShow())
        return;
    rebuildYLabels();
}

// Limits drawing to about one sync() per 40 ms. After a longer pause the point is drawn at once;
// if the last sync was 15 ms ago the timer is set for 25 ms, and points arriving meanwhile find it
// running and share that one sync.
void StripChart::scheduleSync()
{
    // A chart out of sight (its tab page not shown) costs nothing per
    // point: the series and axes catch up when it is shown again.
    if (!m_placeholder->isVisible())
        return;
    if (m_syncTimer.isActive())
        return;
    const int frameMs = 40;
    const qint64 since = m_sinceSync.isValid() ? m_sinceSync.elapsed() : frameMs;
    if (since >= frameMs)
        sync();
    else
        m_syncTimer.start(int(frameMs - since));
}

// Returns false for the placeholder's events, so the widget still handles them itself.
bool StripChart::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_placeholder)
        return exploreEvent(watched, event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
    if (event->type() != QEvent::Show)
        return false;
    if (m_yAxisStale)
        showYAxis();
    // The counts differ when points were plotted while hidden, or when m_shownPlotted is -1 to ask
    // for a full redraw.
    if (m_shownPlotted != m_plotted)
        sync();
    return false;
}

// Brings the lines, the axes and the description up to the stored points. Points are drawn at
// milliseconds from the range's start, so once the start moves every x changes and the lines are
// set anew; otherwise the new points are appended. The value axis follows the points, and the
// description comes last because it quotes the fitted range.
void StripChart::sync()
{
    m_syncTimer.stop();
    m_sinceSync.start();
    const std::pair<qint64, qint64> range = xRangeMsecs();
    const bool rebased = range.first != m_shownRange.first;
    // -1 means set everything anew: asked for, start moved, or view held. Otherwise it is the
    // number of points not yet drawn, such as 3 for 120 plotted and 117 shown.
    const long long fresh =
        m_shownPlotted < 0 || rebased || m_held ? -1 : m_plotted - m_shownPlotted;
    const double base = double(range.first);
    const std::pair<size_t, size_t> shown = m_held ? viewSpan() : std::pair{screenBegin(), m_times.size()};
    for (Trace &trace : m_traces) {
        const long long n = (long long)(shown.second - shown.first);
        if (fresh >= n || fresh < 0) {
            trace.line->setPoints(seriesPoints(trace, shown, base));
            continue;
        }
        QList<QPointF> added;
        added.reserve(qsizetype(fresh));
        for (size_t i = shown.second - size_t(fresh); i < shown.second; ++i)
            added.append(QPointF(m_times[i].msecs - base, trace.values[i]));
        // Drops as many old points as leave n in the line: with 10 drawn, 3 new and n at 12, one
        // goes.
        trace.line->append(added, std::max<qsizetype>(0, trace.line->count() + fresh - n));
    }
    m_shownPlotted = m_plotted;
    showXRange(range);
    if (m_yMode == VAL_AUTOSCALE)
        autoscaleY();
    placeCursor();
    placeStretch();
    updateDescription();
}

void StripChart::updateDescription()
{
    // The count and the latest value are those of the first trace. Its points and m_times have
    // equal length, so m_times.back() exists whenever the points are not empty.
    const std::deque<double> &points = m_traces.front().values;
    const size_t onScreen = points.size() - screenBegin();
    QString text;
    if (points.empty()) {
        text = QStringLiteral("No points");
    } else {
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(m_times.back().msecs)));
        text = QStringLiteral("%1 point%2; latest %3%4 at %5")
                   .arg(onScreen)
                   .arg(onScreen == 1 ? "" : "s")
                   .arg(QString::number(points.back(), 'f', 2))
                   .arg(m_yName.isEmpty() ? QString() : QLatin1Char(' ') + m_yName)
                   .arg(at.toString(QStringLiteral("H:mm:ss MMM dd, yyyy")));
    }
    text += QStringLiteral("; y axis from %1 to %2")
                .arg(QString::number(m_yMin, 'f', 1), QString::number(m_yMax, 'f', 1));
    text += exploreDescription();
    // An unchanged text is not set again, as setting it can notify accessibility tools.
    if (text == m_description)
        return;
    m_description = text;
    m_placeholder->setAccessibleDescription(text);
    m_view->setAccessibleDescription(text);
}

// Works for points still to come as well. With m_offsetIndex 50 and a gain of 0.5, index 54 lies 2
// seconds, or 2000 ms, after the offset. Multiplying from the offset keeps rounding errors from
// adding up point by point.
StripChart::PointTime StripChart::timeOfPlot(long long index) const
{
    const double steps = double(index - m_offsetIndex);
    return PointTime{m_offset + steps * m_gain,
                     double(m_offsetMsecs) + steps * m_gain * 1000.0};
}

void StripChart::setOffset(double since1900, qint64 msecs)
{
    m_offset = since1900;
    m_offsetMsecs = msecs;
    m_offsetIndex = m_plotted;
}

std::pair<StripChart::PointTime, StripChart::PointTime> StripChart::xRange() const
{
    const PointTime first = m_times.empty() ? timeOfPlot(m_plotted) : m_times[screenBegin()];
    // A screen of n points spans n - 1 steps: 100 points at a gain of 1 make 99 seconds. Stored
    // points may have been taken at a larger gain and reach further, in which case the range is
    // stretched to the newest one.
    const double width = double(m_pointsPerScreen - 1) * m_gain;
    PointTime last{first.since1900 + width, first.msecs + width * 1000.0};
    if (!m_times.empty() && m_times.back().msecs > last.msecs)
        last = m_times.back();
    return {first, last};
}

std::pair<qint64, qint64> StripChart::xRangeMsecs() const
{
    if (m_held)
        return {qint64(std::llround(m_viewFirst)), qint64(std::llround(m_viewLast))};
    const auto [first, last] = xRange();
    return {qint64(std::llround(first.msecs)), qint64(std::llround(last.msecs))};
}

void StripChart::updateXRange()
{
    const std::pair<qint64, qint64> range = xRangeMsecs();
    // Points already drawn are relative to the old start, so they have to be laid out again before
    // the new range is shown; sync() then shows the range itself.
    if (range.first != m_shownRange.first && m_traces.front().line->count() > 0) {
        m_shownPlotted = -1;
        sync();
        return;
    }
    showXRange(range);
}

void StripChart::showXRange(const std::pair<qint64, qint64> &range)
{
    if (m_xAxisRangeSet && range == m_shownRange)
        return; // a chart still filling
    const qint64 width = range.second - range.first;
    // The axis runs from 0 to the width, not over real times. A scroll from 1000..61000 to
    // 1500..61500 keeps the width of 60000, so the axis and the still parts stay as they are and
    // just the label texts change.
    if (!m_xAxisRangeSet || width != m_shownRange.second - m_shownRange.first) {
        m_xAxis->setRange(QDateTime::fromMSecsSinceEpoch(0), QDateTime::fromMSecsSinceEpoch(width));
        // After setRange(), because frameTraces() reads the limits back from the axis.
        frameTraces();
        m_view->stillPartsChanged();
    }
    m_xAxisRangeSet = true;
    m_shownRange = range;
    showTimeLabels();
}

void StripChart::showTimeLabels()
{
    const double min = double(m_shownRange.first);
    const double max = double(m_shownRange.second);
    const QLocale locale = m_chart->locale();
    m_timeTexts.clear();
    for (int i = 0; i < kTimeTicks; ++i) {
        const double at = min + (i * (max - min) / (kTimeTicks - 1));
        m_timeTexts << locale.toString(QDateTime::fromMSecsSinceEpoch(qint64(at)), m_timeFormat);
    }
    // The new texts must reach m_timeLabels before their widths are asked for below.
    placeTimeLabels();
    const qreal first = m_timeLabels->width(0);
    const qreal last = m_timeLabels->width(kTimeTicks - 1);
    // Setting the format makes the chart lay out its axis again, so it is done just when the wider
    // of the two end labels changes in width.
    if (std::max(first, last) == m_standInWidth)
        return;
    m_standInWidth = std::max(first, last);
    const QString &wider = first >= last ? m_timeTexts.front() : m_timeTexts.back();
    // The axis gets the wider label as fixed text in its format, and so keeps room for it though
    // it draws it transparent. Quotes make a date format take text literally, and a quote inside
    // is doubled. The break becomes <br> because the axis renders its labels as rich text.
    QString standIn = wider.toHtmlEscaped();
    standIn.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    standIn.replace(QLatin1String("'"), QLatin1String("''"));
    m_xAxis->setFormat(QLatin1Char('\'') + standIn + QLatin1Char('\''));
}

void StripChart::placeTimeLabels()
{
    const QRectF plot = m_chart->plotArea();
    std::vector<qreal> ticks(static_cast<size_t>(kTimeTicks));
    // The ticks include both edges of the plot: with 5 ticks, a left edge of 50 and a width of 400
    // they stand at 50, 150, 250, 350 and 450.
    const qreal step = plot.width() / (kTimeTicks - 1.0);
    for (int i = 0; i < kTimeTicks; ++i)
        ticks[size_t(i)] = qreal(i) * step + plot.left();
    const QMargins margins = m_chart->margins();
    const int axisLeft = margins.left();
    const int axisWidth = int(m_chart->size().width() - margins.left() - margins.right());
    const TimeLabels::Room room{qreal(int(plot.bottom())) + kLabelPadding, qreal(axisLeft),
                                qreal(axisLeft + axisWidth),
                                axisWidth / qreal(kTimeTicks) - 2 * kLabelPadding};
    // The ticks are in the chart's coordinates but the labels sit on the viewport, so the place of
    // the view's top left in the chart is passed along.
    const QPoint origin =
        m_chart->mapFromScene(m_view->mapToScene(QPoint(0, 0))).toPoint(); // of the view
    m_timeLabels->showLabels(m_timeTexts, ticks, room, origin);
}

void StripChart::autoscaleY()
{
    bool any = false;
    double lo = 0, hi = 0;
    // Fits to what is on view: the operator's stretch of time while held, otherwise the live
    // screen.
    const std::pair<size_t, size_t> span = m_held ? viewSpan() : std::pair{screenBegin(), m_times.size()};
    for (const Trace &trace : m_traces) {
        for (size_t i = span.first; i < span.second; ++i) {
            const double v = trace.values[i];
            // The first value sets both ends, so the starting zeros do not widen the range.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    if (!any)
        return;
    // The fitted range holds while the readings stay inside it and fill
    // at least half of it: a range that moved with every new extreme
    // would lay the axis and its labels out again at every reading.
    const bool inside = lo >= m_yMin && hi <= m_yMax;
    // With a fitted range of 0 to 10, readings from 3 to 9 fill 6 and keep it; readings from 3 to
    // 7 fill 4 and are fitted anew.
    if (m_yFitted && inside && (hi - lo) >= (m_yMax - m_yMin) / 2)
        return;
    // A flat trace has no spread to take 5% of, so its margin comes from the value and is at least
    // 1: a steady 200 gets 10 on either side.
    const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
    // Out to round steps of about a tenth of the range, so that the
    // range and its labels read as round numbers.
    const double step = niceStep(hi - lo + 2 * margin, 10);
    // Readings from 2 to 42 have a margin of 2 and a step of 5, so the range becomes 0 to 45.
    const double min = std::floor((lo - margin) / step) * step;
    const double max = std::ceil((hi + margin) / step) * step;
    m_yFitted = true;
    // A flat trace fails the half-full test above at each call and is worked out again; stopping
    // here spares the axis a new layout for the same range.
    if (min == m_yMin && max == m_yMax)
        return;
    m_yMin = min;
    m_yMax = max;
    applyYRange();
}

// Not a plain question: when the placeholder is hidden it also marks the axis stale, which makes
// the next Show event call showYAxis(). A caller that gets true can therefore just leave.
bool StripChart::yAxisWaitsForShow()
{
    if (m_placeholder->isVisible())
        return false;
    m_yAxisStale = true;
    return true;
}

void StripChart::applyYRange()
{
    // The description takes the new range at once, even on a hidden chart where the axis itself
    // waits.
    if (m_view)
        updateDescription();
    if (!yAxisWaitsForShow())
        showYAxis();
}

void StripChart::showYAxis()
{
    m_yAxisStale = false;
    const auto [low, high] = yShown();
    m_yAxis->setRange(low, high);
    frameTraces();
    rebuildYLabels();
}

// Takes the limits from the axes themselves, so it has to run after any setRange(). Extra calls
// cost little, since setFrame() returns when nothing has changed.
void StripChart::frameTraces()
{
    const QRectF plot = m_chart->plotArea();
    const double xMin = double(m_xAxis->min().toMSecsSinceEpoch());
    const double xMax = double(m_xAxis->max().toMSecsSinceEpoch());
    for (Trace &trace : m_traces)
        trace.line->setFrame(plot, xMin, xMax, m_yAxis->min(), m_yAxis->max());
}

void StripChart::rebuildYLabels()
{
    m_view->stillPartsChanged();
    // categoriesLabels() returns a list of its own, so removing labels from the axis does not
    // disturb the loop.
    for (const QString &label : m_yAxis->categoriesLabels())
        m_yAxis->remove(label);

    // The program's labels stand for its own scaling; a range the operator
    // zoomed to gets round numbers of its own.
    const auto [yMin, yMax] = yShown();
    std::vector<std::pair<QString, double>> shown;
    if (!items.empty() && !m_yZoomed) {
        shown = items;
    } else {
        const double step = niceStep(yMax - yMin, 4);
        // The small allowance keeps a last label that repeated adding has pushed just past yMax,
        // and a value that should be zero but is off by rounding is written as 0. A range of 0 to
        // 45 gets 0, 10, 20, 30 and 40.
        for (double v = std::ceil(yMin / step) * step; v <= yMax + step * 1e-9; v += step)
            shown.emplace_back(QString::number(std::fabs(v) < step * 1e-9 ? 0.0 : v, 'g', 6),
                               v);
    }
    // The axis needs its categories in rising order. The sort is stable, so of several labels at
    // one value the first in `items` is the one kept below.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    if (shown.empty())
        return;

    // Start the first category well below anything shown, so that its
    // lower edge draws no line inside the plot.
    const double span = std::max(yMax - yMin, 1.0);
    m_yAxis->setStartValue(std::min(yMin, shown.front().second) - span);
    QSet<QString> used;
    double previous = -INFINITY;
    for (auto &[label, value] : shown) {
        if (!(value > previous))
            continue; // one label per value
        QString unique = label;
        // QCategoryAxis refuses a label it already has, so a repeated text gets one more invisible
        // character until it is unique.
        while (used.contains(unique))
            unique += QChar(0x200B); // zero-width: same text, new key
        used.insert(unique);
        m_yAxis->append(unique, value);
        previous = value;
    }
}

} // namespace rt
