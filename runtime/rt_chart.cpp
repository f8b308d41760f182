/*
 * rt_chart.cpp - the strip chart: a Qt Charts view placed in the
 * resource's placeholder widget, its traces, the scrolling absolute-time
 * x axis, the left y axis with its scaling and label strings, and the
 * strip-chart calls and attributes of runtime.h.
 *
 * Each plot appends one point per trace and drops the oldest once more
 * than "points per screen" are on screen; the x range then moves on by
 * one step so that the newest point sits at the right edge. The point
 * plotted k-th after the x offset was set lies at offset + k * gain
 * seconds since 1 January 1900, local time, and keeps that time: a new
 * offset (a new time base) places the points to come, never the ones
 * already drawn. The values and times on screen are kept here; the
 * chart's series follow them at most once a frame (see scheduleSync).
 *
 * Placeholder properties read when a panel is loaded (all optional):
 * `traces` (int, default 1), `pointsPerScreen` (int, default 300),
 * `xAxisGain` (double seconds, default 1).
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsLayout>
#include <QHash>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QLineSeries>
#include <QSet>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace {

const char kChartObjectName[] = "rtStripChart";

QColor colorFromRgb(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

/* Default colours: the first trace red, further ones distinct. */
QColor defaultTraceColor(int trace)
{
    static const int palette[] = {0xFF0000, 0x0050C8, 0x009000, 0xC08000, 0x8000C0, 0x008080};
    return colorFromRgb(palette[size_t(trace) % (sizeof palette / sizeof palette[0])]);
}

} // namespace

/* "%#X" drops the leading zero; other text is kept literally, quoted where
 * Qt would read its letters as codes. */
QString rt::qtTimeFormat(const char *format)
{
    QString out;
    QString literal;
    auto flushLiteral = [&]() {
        if (literal.isEmpty())
            return;
        bool needsQuotes = false;
        for (QChar c : literal)
            needsQuotes = needsQuotes || c.isLetter() || c == QLatin1Char('\'');
        if (needsQuotes) {
            QString quoted = literal;
            quoted.replace(QLatin1String("'"), QLatin1String("''"));
            out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
        } else {
            out += literal;
        }
        literal.clear();
    };

    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            literal += QChar(uchar(*p));
            continue;
        }
        const char *start = p;
        ++p;
        bool noPad = false;
        if (*p == '#') {
            noPad = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9') // digit count of "%3f"
            ++p;
        const char *code = nullptr;
        switch (*p) {
        case 'H': code = noPad ? "H" : "HH"; break;
        case 'I': code = noPad ? "h" : "hh"; break;
        case 'M': code = noPad ? "m" : "mm"; break;
        case 'S': code = noPad ? "s" : "ss"; break;
        case 'f': code = "zzz"; break;
        case 'p': code = "AP"; break;
        case 'd': code = noPad ? "d" : "dd"; break;
        case 'm': code = noPad ? "M" : "MM"; break;
        case 'b': code = "MMM"; break;
        case 'B': code = "MMMM"; break;
        case 'a': code = "ddd"; break;
        case 'A': code = "dddd"; break;
        case 'y': code = "yy"; break;
        case 'Y': code = "yyyy"; break;
        case '%': literal += QLatin1Char('%'); continue;
        default: break;
        }
        if (!code) {
            // Not a code we know: keep it as text, as a formatter would.
            if (*p == '\0')
                --p;
            for (const char *q = start; q <= p; ++q)
                literal += QChar(uchar(*q));
            continue;
        }
        flushLiteral();
        out += QLatin1String(code);
    }
    flushLiteral();
    return out;
}

namespace {

/* Round tick spacing of about range / 4 (1, 2 or 5 times a power of 10). */
double niceStep(double range)
{
    const double raw = range / 4.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / magnitude;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * magnitude;
}

/* The time axis's labels, drawn here rather than by the axis. The axis
 * would lay every label out again as rich text at each move of its range,
 * which a full chart's range makes with every point; here the axis range
 * stays put and each line of a label is laid out once when it changes (the
 * date under every label not at all), then only drawn. A label is drawn
 * as the axis draws one: its lines flush left in a box a pixel larger than
 * them on each side, centred on its tick at whole pixels, the lines spaced
 * by the font's line spacing.
 *
 * The labels are an opaque strip of their own over the chart's view, just
 * the rows of their lines, on the chart's background: so a new second
 * repaints the strip and the trace each on its own, and not the grid and
 * the axes between them as one region would. */
class TimeLabels : public QWidget {
public:
    explicit TimeLabels(QWidget *viewport) : QWidget(viewport)
    {
        setObjectName(QLatin1String("rtTimeLabels"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Time axis"));
        hide();
    }

    /* Before the first labels are shown. */
    void setStyle(const QFont &font, const QColor &color, const QBrush &background,
                  QPainter::RenderHints hints)
    {
        m_font = font;
        m_color = color;
        m_background = background;
        m_hints = hints;
        // The chart's background is a gradient, of one colour unless a
        // theme says otherwise; one colour fills far faster as a colour.
        if (const QGradient *gradient = background.gradient()) {
            const QGradientStops stops = gradient->stops();
            const bool plain = std::all_of(stops.begin(), stops.end(), [&](const QGradientStop &stop) {
                return stop.second == stops.front().second;
            });
            if (plain && !stops.isEmpty())
                m_background = QBrush(stops.front().second);
        }
    }

    /* Where the labels go: the tops of their boxes, the span of the axis
     * beyond which a label is not shown, and the widest a label may be
     * before it is cut short with "...". */
    struct Room {
        qreal top;
        qreal left;
        qreal right;
        qreal labelWidth;
    };

    /* Shows texts[i] under the tick at x = ticks[i], in the chart's
     * coordinates, which are origin + those of the strip's parent. A label
     * is laid out again only when its text (or the width it may take)
     * changes, and only the labels that change are drawn again. */
    void showLabels(const QStringList &texts, const std::vector<qreal> &ticks, const Room &room,
                    const QPoint &origin)
    {
        std::vector<Label> next(size_t(texts.size()));
        std::vector<bool> unchanged(next.size(), false);
        QRect strip;
        qreal shownRight = 0; // of the last label shown
        for (size_t i = 0; i < next.size(); ++i) {
            Label &label = next[i];
            const QString &text = texts[qsizetype(i)];
            const bool same = i < m_labels.size() && m_labels[i].text == text &&
                              m_labels[i].labelWidth == room.labelWidth;
            if (same)
                label = std::move(m_labels[i]);
            else
                fit(label, text, room.labelWidth);
            const QRectF box(QPointF(ticks[i] - label.size.width() / 2.0, room.top).toPoint(),
                             label.size);
            // Beyond the axis's ends, or a bare "..." over the label before it.
            const bool hidden = (box.left() < shownRight && label.shown == QLatin1String(kEllipsis)) ||
                                box.left() < room.left - 1.0 || box.left() - 1.0 > room.right;
            if (!hidden)
                shownRight = box.right();
            const QRect area = box.adjusted(kMargin, kMargin, -kMargin, -kMargin).toAlignedRect();
            unchanged[i] = same && area == label.area && hidden == label.hidden;
            label.area = area;
            label.hidden = hidden;
            if (!hidden)
                strip |= inkOf(area);
        }
        m_labels = std::move(next);
        keepLines();
        strip.translate(-origin);
        if (strip.isEmpty()) {
            hide();
            return;
        }
        m_origin = origin + strip.topLeft();
        if (strip != geometry() || isHidden()) {
            setGeometry(strip);
            show();
            update();
        } else {
            for (size_t i = 0; i < m_labels.size(); ++i) {
                if (!unchanged[i])
                    update(inkOf(m_labels[i].area).translated(-m_origin));
            }
        }
        QStringList spoken;
        for (const Label &label : m_labels) {
            if (!label.hidden)
                spoken << QString(label.shown).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        setAccessibleDescription(spoken.join(QLatin1String("; ")));
    }

    qreal width(int label) const { return m_labels[size_t(label)].size.width(); }

    QStringList texts() const
    {
        QStringList out;
        for (const Label &label : m_labels)
            out << label.text;
        return out;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHints(m_hints);
        painter.setBrushOrigin(-m_origin);
        painter.fillRect(event->rect(), m_background);
        painter.setPen(m_color);
        for (const Label &label : m_labels) {
            if (label.hidden)
                continue;
            QPointF at(label.area.topLeft() - m_origin);
            for (const auto &layout : label.layouts) {
                layout->draw(&painter, at);
                at.ry() += layout->lineAt(0).height();
            }
        }
    }

private:
    static constexpr char kEllipsis[] = "...";
    static constexpr int kInk = 3;
    static constexpr qreal kMargin = 1.0; // around the lines, as the axis leaves it
    static constexpr qreal kUnboundedWidth = 1e6; // lines break only where the text does

    struct Label {
        QString text;      // in full
        qreal labelWidth;  // the width it was fitted to
        QString shown;     // the text or as much of it as fits, with "..."
        std::vector<std::shared_ptr<const QTextLayout>> layouts; // of shown's lines
        QSizeF size;  // of its box, the lines and a margin around them
        QRect area;   // where its lines go, in the chart's coordinates
        bool hidden = false;
    };

    /* Lays out the text, cut short at its end if it is wider than the
     * width given: the longest shortened text (a line break counting as
     * one character) with "..." that fits, or "..." alone. The candidates
     * are tried in a binary search from the longest, as the axis does, so
     * the same one is found. */
    void fit(Label &label, const QString &text, qreal maxWidth)
    {
        label.text = text;
        label.labelWidth = maxWidth;
        layOut(label, text);
        if (label.size.width() <= maxWidth)
            return;
        QStringList candidates;
        for (qsizetype n = text.size() - 1; n >= 1; --n)
            candidates << text.left(n) + QLatin1String(kEllipsis);
        qsizetype low = 0, high = candidates.size() - 1, best = candidates.size();
        while (high >= low) {
            const qsizetype mid = (low + high) / 2;
            layOut(label, candidates[mid]);
            if (label.size.width() > maxWidth) {
                low = mid + 1;
            } else {
                high = mid - 1;
                best = mid;
            }
        }
        layOut(label, best == candidates.size() ? QString::fromLatin1(kEllipsis) : candidates[best]);
    }

    /* A glyph's ink may reach a little beyond its line (the hook of a "J"):
     * the strip leaves it room to the sides and below. */
    static QRect inkOf(const QRect &area) { return area.adjusted(-kInk, 0, kInk, kInk); }

    /* Lays the text out line by line; a line already laid out for this
     * or the last showing (the date under every label, say) is taken as
     * it is. */
    void layOut(Label &label, const QString &text)
    {
        label.shown = text;
        label.layouts.clear();
        qreal height = 0, width = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            std::shared_ptr<const QTextLayout> &laidOut = m_lines[line];
            if (!laidOut)
                laidOut = m_kept.value(line);
            if (!laidOut)
                laidOut = layOutLine(line);
            const QTextLine only = laidOut->lineAt(0);
            height += only.height();
            width = std::max(width, only.naturalTextWidth());
            label.layouts.push_back(laidOut);
        }
        label.size = QSizeF(width + 2 * kMargin, height + 2 * kMargin);
    }

    std::shared_ptr<const QTextLayout> layOutLine(const QString &line) const
    {
        auto layout = std::make_shared<QTextLayout>(line, m_font);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine only = layout->createLine();
        only.setLeadingIncluded(true);
        only.setLineWidth(kUnboundedWidth);
        only.setPosition(QPointF(0, 0));
        layout->endLayout();
        return layout;
    }

    /* The lines laid out for the labels shown, kept for the next showing. */
    void keepLines()
    {
        m_kept.clear();
        for (const Label &label : m_labels) {
            for (const auto &layout : label.layouts)
                m_kept.insert(layout->text(), layout);
        }
        m_lines.clear();
    }

    QFont m_font;
    QColor m_color;
    QBrush m_background; // the chart's, beneath the labels
    QPainter::RenderHints m_hints;
    std::vector<Label> m_labels;
    QPoint m_origin; // of the strip, in the chart's coordinates
    QHash<QString, std::shared_ptr<const QTextLayout>> m_lines; // laid out in this showing
    QHash<QString, std::shared_ptr<const QTextLayout>> m_kept;  // by the labels shown
};

class StripChart : public QObject {
public:
    StripChart(QWidget *placeholder) : QObject(placeholder), m_placeholder(placeholder)
    {
        setObjectName(QLatin1String(kChartObjectName));

        int traces = placeholder->property("traces").toInt();
        if (traces < 1)
            traces = 1;
        const int points = placeholder->property("pointsPerScreen").toInt();
        if (points >= 2)
            m_pointsPerScreen = points;
        const double gain = placeholder->property("xAxisGain").toDouble();
        if (gain > 0)
            m_gain = gain;
        GetCurrentDateTime(&m_offset);
        m_offsetMsecs = rt::localMsecsFrom1900(m_offset);

        m_chart = new QChart();
        m_chart->legend()->hide();
        m_chart->setBackgroundRoundness(0);
        m_chart->setMargins(QMargins(6, 6, 10, 6));
        m_chart->layout()->setContentsMargins(0, 0, 0, 0);
        m_chart->setAnimationOptions(QChart::NoAnimation);
        m_chart->setPlotAreaBackgroundBrush(Qt::white);
        m_chart->setPlotAreaBackgroundVisible(true);

        QFont labelFont = placeholder->font();
        labelFont.setPointSizeF(9);
        const QColor gridColor(226, 226, 226);
        const QColor lineColor(150, 150, 150);

        m_xAxis = new QDateTimeAxis();
        m_xAxis->setTickCount(kTimeTicks);
        m_timeFormat = rt::qtTimeFormat("%#H:%M:%S\n%b %d, %Y");
        m_yAxis = new QCategoryAxis();
        m_yAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_xAxis),
                                    static_cast<QAbstractAxis *>(m_yAxis)}) {
            axis->setLabelsFont(labelFont);
            axis->setGridLineColor(gridColor);
            axis->setLinePenColor(lineColor);
            axis->setMinorGridLineVisible(false);
        }
        m_chart->addAxis(m_xAxis, Qt::AlignBottom);
        m_chart->addAxis(m_yAxis, Qt::AlignLeft);

        // The axis keeps its labels' room and places its ticks and grid;
        // the labels themselves are drawn by m_timeLabels, in the colour
        // the axis would give them.
        const QColor labelColor = m_xAxis->labelsBrush().color();
        m_xAxis->setLabelsColor(Qt::transparent);

        for (int t = 0; t < traces; ++t) {
            auto *series = new QLineSeries();
            QPen pen(defaultTraceColor(t));
            pen.setWidthF(2.0);
            series->setPen(pen);
            m_chart->addSeries(series);
            series->attachAxis(m_xAxis);
            series->attachAxis(m_yAxis);
            m_traces.push_back(Trace{series, {}});
        }

        m_view = new QChartView(m_chart, placeholder);
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setFrameShape(QFrame::NoFrame);
        m_timeLabels = new TimeLabels(m_view->viewport());
        m_timeLabels->setStyle(labelFont, labelColor, m_chart->backgroundBrush(),
                               m_view->renderHints());
        QObject::connect(m_chart, &QChart::plotAreaChanged, this, [this]() { placeTimeLabels(); });
        QLayout *layout = placeholder->layout();
        if (!layout) {
            layout = new QVBoxLayout(placeholder);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(m_view);

        m_syncTimer.setSingleShot(true);
        QObject::connect(&m_syncTimer, &QTimer::timeout, this, [this]() { sync(); });
        placeholder->installEventFilter(this);

        updateXRange();
        showYAxis();
        updateDescription();
    }

    void setYName(const QString &name)
    {
        m_yName = name;
        m_yAxis->setTitleText(name);
        updateDescription();
    }

    int traceCount() const { return int(m_traces.size()); }

    void plot(const double *values, int steps)
    {
        const size_t traces = m_traces.size();
        for (size_t t = 0; t < traces; ++t) {
            std::deque<double> &points = m_traces[t].values;
            for (int s = 0; s < steps; ++s)
                points.push_back(values[size_t(s) * traces + t]);
            while (points.size() > size_t(m_pointsPerScreen))
                points.pop_front();
        }
        for (int s = 0; s < steps; ++s)
            m_times.push_back(timeOfPlot(m_plotted + s));
        while (m_times.size() > size_t(m_pointsPerScreen))
            m_times.pop_front();
        m_plotted += steps;
        scheduleSync();
    }

    void clear()
    {
        for (Trace &trace : m_traces) {
            trace.values.clear();
            trace.series->clear();
        }
        m_times.clear();
        m_plotted = 0;
        m_offsetIndex = 0;
        m_shownPlotted = 0;
        m_syncTimer.stop();
        updateXRange();
        updateDescription();
    }

    int points(int trace, double *values, int max) const
    {
        const std::deque<double> &points = m_traces[size_t(trace)].values;
        const int n = std::min(int(points.size()), max);
        std::copy(points.begin(), points.begin() + n, values);
        return n;
    }

    /* Times of the points on screen, oldest first, in seconds since 1900. */
    int times(double *since1900, int max) const
    {
        const int n = std::min(int(m_times.size()), max);
        for (int i = 0; i < n; ++i)
            since1900[i] = m_times[size_t(i)].since1900;
        return n;
    }

    void setTraceColor(int trace, int rgb)
    {
        QLineSeries *series = m_traces[size_t(trace)].series;
        QPen pen = series->pen();
        pen.setColor(colorFromRgb(rgb));
        series->setPen(pen);
    }

    int setAttribute(int attribute, double value)
    {
        if (!std::isfinite(value))
            return RT_ERR_BAD_ARGUMENT;
        switch (attribute) {
        case ATTR_POINTS_PER_SCREEN:
            if (value < 2 || value > 100000 || value != std::floor(value))
                return RT_ERR_BAD_ARGUMENT;
            m_pointsPerScreen = int(value);
            for (Trace &trace : m_traces) {
                while (trace.values.size() > size_t(m_pointsPerScreen))
                    trace.values.pop_front();
            }
            while (m_times.size() > size_t(m_pointsPerScreen))
                m_times.pop_front();
            // The points on screen changed: show them all anew.
            m_shownPlotted = -1;
            sync();
            return 0;
        case ATTR_XAXIS_OFFSET:
            setOffset(value, rt::localMsecsFrom1900(value));
            break;
        case ATTR_XAXIS_GAIN: {
            if (value <= 0)
                return RT_ERR_BAD_ARGUMENT;
            // The points to come go on from the newest one at the new step.
            const PointTime newest = timeOfPlot(m_plotted - 1);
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

    int attribute(int attribute, double *value) const
    {
        switch (attribute) {
        case ATTR_POINTS_PER_SCREEN: *value = m_pointsPerScreen; return 0;
        case ATTR_XAXIS_OFFSET: *value = m_offset; return 0;
        case ATTR_XAXIS_GAIN: *value = m_gain; return 0;
        default: return RT_ERR_BAD_ATTRIBUTE;
        }
    }

    int setScaling(int axis, int mode, double min, double max)
    {
        if (axis != VAL_LEFT_YAXIS)
            return RT_ERR_BAD_ARGUMENT; // the time axis always scrolls
        if (mode == VAL_MANUAL) {
            if (!std::isfinite(min) || !std::isfinite(max) || !(min < max))
                return RT_ERR_BAD_ARGUMENT;
            m_yMode = VAL_MANUAL;
            m_yMin = min;
            m_yMax = max;
            applyYRange();
            return 0;
        }
        if (mode == VAL_AUTOSCALE) {
            m_yMode = VAL_AUTOSCALE;
            autoscaleY();
            return 0;
        }
        return RT_ERR_BAD_ARGUMENT;
    }

    int scaling(int axis, int *mode, double *min, double *max)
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

    void setTimeFormat(const QString &format)
    {
        m_timeFormat = format;
        showTimeLabels();
    }

    QStringList timeLabels() const { return m_timeLabels->texts(); }

    /* Label strings of the left y axis, in the order they were given. */
    std::vector<std::pair<QString, double>> items;

    void itemsChanged()
    {
        if (yAxisWaitsForShow())
            return;
        rebuildYLabels();
    }

private:
    static constexpr int kTimeTicks = 6;
    static constexpr qreal kLabelPadding = 4; // around the time labels

    struct Trace {
        QLineSeries *series;
        std::deque<double> values; // the points on screen, oldest first
    };

    /* One instant, as the program counts it and as the axis draws it
     * (local time, so the two differ by more than a factor). */
    struct PointTime {
        double since1900;
        double msecs; // since the epoch
    };

    /* Redrawing a trace costs the chart the same for one new point as for
     * all of them, and a loaded file plots thousands in a row. So the chart
     * shows new points at once when it has been quiet for a frame's time,
     * and otherwise gathers them for one update a frame later. The values
     * themselves are always up to date. */
    void scheduleSync()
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

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_placeholder || event->type() != QEvent::Show)
            return false;
        if (m_yAxisStale)
            showYAxis();
        if (m_shownPlotted != m_plotted)
            sync();
        return false;
    }

    /* Brings the series, the time axis and its labels up to the values.
     * The series hold times as milliseconds from the start of the range,
     * so the axis itself stands still while the chart scrolls: once the
     * chart is full each new point gives the series all of its points
     * anew, which the chart lays out once, as it lays out one appended
     * point while the chart fills. */
    void sync()
    {
        m_syncTimer.stop();
        m_sinceSync.start();
        const std::pair<qint64, qint64> range = xRangeMsecs();
        const bool rebased = range.first != m_shownRange.first;
        const long long fresh =
            m_shownPlotted < 0 || rebased ? -1 : m_plotted - m_shownPlotted;
        const double base = double(range.first);
        for (Trace &trace : m_traces) {
            QLineSeries *series = trace.series;
            const long long n = (long long)trace.values.size();
            if (fresh >= n || fresh < 0) {
                QList<QPointF> points;
                points.reserve(qsizetype(n));
                for (long long i = 0; i < n; ++i)
                    points.append(QPointF(m_times[size_t(i)].msecs - base, trace.values[size_t(i)]));
                series->replace(points);
                continue;
            }
            // Append the new points and drop the oldest without the chart
            // hearing of each change; it redraws the trace once.
            {
                const QSignalBlocker quiet(series);
                for (long long i = n - fresh; i < n; ++i)
                    series->append(m_times[size_t(i)].msecs - base, trace.values[size_t(i)]);
                if (series->count() > n)
                    series->removePoints(0, int(series->count() - n));
            }
            emit series->pointsReplaced();
        }
        m_shownPlotted = m_plotted;
        showXRange(range);
        if (m_yMode == VAL_AUTOSCALE)
            autoscaleY();
        updateDescription();
    }

    /* What a screen reader says of the chart: the points on screen, the
     * newest point of the first trace with its time and unit, and the
     * y range. Follows the shown points, so at most once a frame. */
    void updateDescription()
    {
        const std::deque<double> &points = m_traces.front().values;
        QString text;
        if (points.empty()) {
            text = QStringLiteral("No points");
        } else {
            const QDateTime at =
                QDateTime::fromMSecsSinceEpoch(qint64(std::llround(m_times.back().msecs)));
            text = QStringLiteral("%1 point%2; latest %3%4 at %5")
                       .arg(points.size())
                       .arg(points.size() == 1 ? "" : "s")
                       .arg(QString::number(points.back(), 'f', 2))
                       .arg(m_yName.isEmpty() ? QString() : QLatin1Char(' ') + m_yName)
                       .arg(at.toString(QStringLiteral("H:mm:ss MMM dd, yyyy")));
        }
        text += QStringLiteral("; y axis from %1 to %2")
                    .arg(QString::number(m_yMin, 'f', 1), QString::number(m_yMax, 'f', 1));
        if (text == m_description)
            return;
        m_description = text;
        m_placeholder->setAccessibleDescription(text);
        m_view->setAccessibleDescription(text);
    }

    /* Where the point plotted index-th since the last clear goes. */
    PointTime timeOfPlot(long long index) const
    {
        const double steps = double(index - m_offsetIndex);
        return PointTime{m_offset + steps * m_gain,
                         double(m_offsetMsecs) + steps * m_gain * 1000.0};
    }

    void setOffset(double since1900, qint64 msecs)
    {
        m_offset = since1900;
        m_offsetMsecs = msecs;
        m_offsetIndex = m_plotted;
    }

    /* The time axis: a screen's width from the oldest point on screen (or
     * from where the next point goes), wider only when a later time base
     * put the newest point beyond it. */
    std::pair<PointTime, PointTime> xRange() const
    {
        const PointTime first = m_times.empty() ? timeOfPlot(m_plotted) : m_times.front();
        const double width = double(m_pointsPerScreen - 1) * m_gain;
        PointTime last{first.since1900 + width, first.msecs + width * 1000.0};
        if (!m_times.empty() && m_times.back().msecs > last.msecs)
            last = m_times.back();
        return {first, last};
    }

    /* The time axis's range as the axis holds it, in whole milliseconds. */
    std::pair<qint64, qint64> xRangeMsecs() const
    {
        const auto [first, last] = xRange();
        return {qint64(std::llround(first.msecs)), qint64(std::llround(last.msecs))};
    }

    /* After a change of the range other than by plotting: the series
     * follow a new start of the range, as their times count from it. */
    void updateXRange()
    {
        const std::pair<qint64, qint64> range = xRangeMsecs();
        if (range.first != m_shownRange.first && m_traces.front().series->count() > 0) {
            m_shownPlotted = -1;
            sync();
            return;
        }
        showXRange(range);
    }

    /* The axis spans the range's width from 0 and only changes when that
     * does; the labels show the range's times. */
    void showXRange(const std::pair<qint64, qint64> &range)
    {
        if (m_xAxisRangeSet && range == m_shownRange)
            return; // a chart still filling
        const qint64 width = range.second - range.first;
        if (!m_xAxisRangeSet || width != m_shownRange.second - m_shownRange.first)
            m_xAxis->setRange(QDateTime::fromMSecsSinceEpoch(0), QDateTime::fromMSecsSinceEpoch(width));
        m_xAxisRangeSet = true;
        m_shownRange = range;
        showTimeLabels();
    }

    /* The labels' texts, at the ticks' times as the axis spaces them. The
     * axis lays out a stand-in for them as wide as the wider of the first
     * and the last one, as those decide how far the labels reach beyond
     * the plot; the stand-in changes only when that width does. */
    void showTimeLabels()
    {
        const double min = double(m_shownRange.first);
        const double max = double(m_shownRange.second);
        const QLocale locale = m_chart->locale();
        m_timeTexts.clear();
        for (int i = 0; i < kTimeTicks; ++i) {
            const double at = min + (i * (max - min) / (kTimeTicks - 1));
            m_timeTexts << locale.toString(QDateTime::fromMSecsSinceEpoch(qint64(at)), m_timeFormat);
        }
        placeTimeLabels();
        const qreal first = m_timeLabels->width(0);
        const qreal last = m_timeLabels->width(kTimeTicks - 1);
        if (std::max(first, last) == m_standInWidth)
            return;
        m_standInWidth = std::max(first, last);
        const QString &wider = first >= last ? m_timeTexts.front() : m_timeTexts.back();
        QString standIn = wider.toHtmlEscaped();
        standIn.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        standIn.replace(QLatin1String("'"), QLatin1String("''"));
        m_xAxis->setFormat(QLatin1Char('\'') + standIn + QLatin1Char('\''));
    }

    /* The labels under the ticks, which divide the plot's width evenly.
     * The axis spans the chart's width within its margins, in whole
     * pixels as the chart's layout gives it, from the plot's bottom; each
     * label may take a sixth of it, less padding on either side. */
    void placeTimeLabels()
    {
        const QRectF plot = m_chart->plotArea();
        std::vector<qreal> ticks(static_cast<size_t>(kTimeTicks));
        const qreal step = plot.width() / (kTimeTicks - 1.0);
        for (int i = 0; i < kTimeTicks; ++i)
            ticks[size_t(i)] = qreal(i) * step + plot.left();
        const QMargins margins = m_chart->margins();
        const int axisLeft = margins.left();
        const int axisWidth = int(m_chart->size().width() - margins.left() - margins.right());
        const TimeLabels::Room room{qreal(int(plot.bottom())) + kLabelPadding, qreal(axisLeft),
                                    qreal(axisLeft + axisWidth),
                                    axisWidth / qreal(kTimeTicks) - 2 * kLabelPadding};
        const QPoint origin =
            m_chart->mapFromScene(m_view->mapToScene(QPoint(0, 0))).toPoint(); // of the view
        m_timeLabels->showLabels(m_timeTexts, ticks, room, origin);
    }

    void autoscaleY()
    {
        bool any = false;
        double lo = 0, hi = 0;
        for (const Trace &trace : m_traces) {
            for (double v : trace.values) {
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        }
        if (!any)
            return;
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
        if (lo - margin == m_yMin && hi + margin == m_yMax)
            return;
        m_yMin = lo - margin;
        m_yMax = hi + margin;
        applyYRange();
    }

    /* Whether a change of the y range or its labels waits until the chart
     * is shown: the axis lays its labels out as rich text and the chart
     * lays itself out again at every change, and a live chart's range
     * grows with many a reading while its page is out of sight. The range
     * and the labels as the program set them are kept all the same. */
    bool yAxisWaitsForShow()
    {
        if (m_placeholder->isVisible())
            return false;
        m_yAxisStale = true;
        return true;
    }

    void applyYRange()
    {
        if (m_view)
            updateDescription();
        if (!yAxisWaitsForShow())
            showYAxis();
    }

    void showYAxis()
    {
        m_yAxisStale = false;
        m_yAxis->setRange(m_yMin, m_yMax);
        rebuildYLabels();
    }

    /* A category axis shows text at values; its categories must rise and
     * carry distinct labels, so the given items are sorted for it. Without
     * items the axis shows round numbers of its range. */
    void rebuildYLabels()
    {
        for (const QString &label : m_yAxis->categoriesLabels())
            m_yAxis->remove(label);

        std::vector<std::pair<QString, double>> shown;
        if (!items.empty()) {
            shown = items;
        } else {
            const double step = niceStep(m_yMax - m_yMin);
            for (double v = std::ceil(m_yMin / step) * step; v <= m_yMax + step * 1e-9; v += step)
                shown.emplace_back(QString::number(std::fabs(v) < step * 1e-9 ? 0.0 : v, 'g', 6),
                                   v);
        }
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        if (shown.empty())
            return;

        // Start the first category well below anything shown, so that its
        // lower edge draws no line inside the plot.
        const double span = std::max(m_yMax - m_yMin, 1.0);
        m_yAxis->setStartValue(std::min(m_yMin, shown.front().second) - span);
        QSet<QString> used;
        double previous = -INFINITY;
        for (auto &[label, value] : shown) {
            if (!(value > previous))
                continue; // one label per value
            QString unique = label;
            while (used.contains(unique))
                unique += QChar(0x200B); // zero-width: same text, new key
            used.insert(unique);
            m_yAxis->append(unique, value);
            previous = value;
        }
    }

    QWidget *m_placeholder = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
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
    double m_gain = 1.0;
    double m_offset = 0.0;
    qint64 m_offsetMsecs = 0;
    long long m_offsetIndex = 0;  // the plot (since the last clear) that m_offset places
    std::deque<PointTime> m_times; // of the points on screen, oldest first
    long long m_plotted = 0;      // points plotted since the last clear
    long long m_shownPlotted = 0; // of those, shown by the series (-1: redo all)

    std::pair<qint64, qint64> m_shownRange{0, 0}; // the time axis's, as last set

    QTimer m_syncTimer;
    QElapsedTimer m_sinceSync;

    bool m_yAxisStale = false; // the y axis lags its range or labels (see yAxisWaitsForShow)
    int m_yMode = VAL_MANUAL;
    double m_yMin = 0.0;
    double m_yMax = 100.0;
};

StripChart *chartOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QObject *child =
        widget->findChild<QObject *>(QLatin1String(kChartObjectName), Qt::FindDirectChildrenOnly);
    return dynamic_cast<StripChart *>(child);
}

int findChart(int panel, int control, StripChart **chart)
{
    QWidget *widget = rt::controlWidget(panel, control);
    if (!widget)
        return rt::panelWidget(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL;
    *chart = chartOf(widget);
    return *chart ? 0 : RT_ERR_BAD_CONTROL;
}

int findChartAxis(int panel, int control, int axis, StripChart **chart)
{
    if (int err = findChart(panel, control, chart))
        return err;
    return axis == VAL_LEFT_YAXIS ? 0 : RT_ERR_BAD_ARGUMENT;
}

} // namespace

namespace rt {

void stripChartAttach(QWidget *placeholder, int /*panel*/, int /*control*/)
{
    if (!chartOf(placeholder))
        new StripChart(placeholder);
}

bool stripChartSetAttribute(QWidget *widget, int attribute, double value, int *result)
{
    StripChart *chart = chartOf(widget);
    if (!chart)
        return false;
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN:
    case ATTR_XAXIS_OFFSET:
    case ATTR_XAXIS_GAIN:
        *result = chart->setAttribute(attribute, value);
        return true;
    default:
        return false;
    }
}

bool stripChartGetAttribute(QWidget *widget, int attribute, double *value, int *result)
{
    StripChart *chart = chartOf(widget);
    if (!chart)
        return false;
    switch (attribute) {
    case ATTR_POINTS_PER_SCREEN:
    case ATTR_XAXIS_OFFSET:
    case ATTR_XAXIS_GAIN:
        *result = chart->attribute(attribute, value);
        return true;
    default:
        return false;
    }
}

} // namespace rt

int PlotStripChart(int panel, int control, const double *values, int count)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    // One value per trace and step: a multiple of the trace count.
    if (!values || count < 1 || count % chart->traceCount() != 0)
        return RT_ERR_BAD_ARGUMENT;
    chart->plot(values, count / chart->traceCount());
    return 0;
}

int ClearStripChart(int panel, int control)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    chart->clear();
    return 0;
}

int RT_GetStripChartPoints(int panel, int control, int trace, double *values, int max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (trace < 1 || trace > chart->traceCount() || max < 0 || (!values && max > 0))
        return RT_ERR_BAD_ARGUMENT;
    return chart->points(trace - 1, values, max);
}

int RT_TestStripChartTimes(int panel, int control, double *since1900, int max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (max < 0 || (!since1900 && max > 0))
        return RT_ERR_BAD_ARGUMENT;
    return chart->times(since1900, max);
}

int RT_TestStripChartTimeLabel(int panel, int control, int label, char *text, int size)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    const QStringList labels = chart->timeLabels();
    if (label < 0 || label >= labels.size() || !text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    rt::copyLatin1(labels[label], text, size);
    return int(labels.size());
}

int SetTraceAttributeEx(int panel, int control, int trace, int attribute, int value)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (attribute != ATTR_TRACE_COLOR)
        return RT_ERR_BAD_ATTRIBUTE;
    if (trace < 1 || trace > chart->traceCount())
        return RT_ERR_BAD_ARGUMENT;
    chart->setTraceColor(trace - 1, value);
    return 0;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    return chart->setScaling(axis, mode, min, max);
}

int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    return chart->scaling(axis, mode, min, max);
}

int SetAxisTimeFormat(int panel, int control, int axis, const char *format)
{
    StripChart *chart = nullptr;
    if (int err = findChart(panel, control, &chart))
        return err;
    if (axis != VAL_BOTTOM_XAXIS || !format)
        return RT_ERR_BAD_ARGUMENT;
    chart->setTimeFormat(rt::qtTimeFormat(format));
    return 0;
}

int SetAxisName(int panel, int control, int axis, const char *name)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    chart->setYName(rt::fromLatin1(name ? name : ""));
    return 0;
}

int ClearAxisItems(int panel, int control, int axis)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    chart->items.clear();
    chart->itemsChanged();
    return 0;
}

int InsertAxisItem(int panel, int control, int axis, int index, const char *label, double value)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    const int count = int(chart->items.size());
    if (index == -1)
        index = count;
    if (!label || index < 0 || index > count || !std::isfinite(value))
        return RT_ERR_BAD_ARGUMENT;
    chart->items.insert(chart->items.begin() + index, {rt::fromLatin1(label), value});
    chart->itemsChanged();
    return 0;
}

int GetNumAxisItems(int panel, int control, int axis, int *count)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    if (!count)
        return RT_ERR_BAD_ARGUMENT;
    *count = int(chart->items.size());
    return 0;
}

int GetAxisItem(int panel, int control, int axis, int index, char *label, int size, double *value)
{
    StripChart *chart = nullptr;
    if (int err = findChartAxis(panel, control, axis, &chart))
        return err;
    if (index < 0 || index >= int(chart->items.size()))
        return RT_ERR_BAD_ARGUMENT;
    const auto &item = chart->items[size_t(index)];
    if (label && size >= 1)
        rt::copyLatin1(item.first, label, size);
    if (value)
        *value = item.second;
    return 0;
}
