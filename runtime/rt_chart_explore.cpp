/*
 * rt_chart_explore.cpp - the operator's view of a strip chart: zoom and
 * pan of the time axis, zoom of the y axis, a held view that lets the
 * live points come in unseen, the cursor that reads the nearest point,
 * the chosen stretch, the context menu, the chart's colours in a dark
 * palette, and the chart as a picture.
 */
#include "runtime/rt_chart_view.h"

#include "runtime/rt_chart_backdrop.h"
#include "runtime/rt_chart_labels.h"
#include "runtime/rt_chart_trace.h"
#include "runtime/rt_internal.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QSvgGenerator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

/* A wheel notch zooms by this much; a drag shorter than this many pixels
 * chooses no stretch. */
constexpr double kZoomPerNotch = 0.8;
constexpr qreal kLeastStretchPixels = 3;
/* The narrowest time view, in steps between points. */
constexpr double kLeastStepsInView = 4;

// Mixes the two colours channel by channel: t = 0 gives a, t = 1 gives b, and a red of 1.0 mixed
// towards 0.0 at t = 0.2 comes out as 0.8. The result is opaque, as the alpha of a and b is not
// carried over.
QColor blend(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Rounds to the nearest millisecond and shows the local time of day, without the date.
QString clockText(double msecs)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(msecs)))
        .toString(QStringLiteral("H:mm:ss"));
}

} // namespace

void StripChart::setupExplore()
{
    m_view->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is down, and the cursor could not
    // follow the bare pointer.
    m_view->viewport()->setMouseTracking(true);
    // Mouse, wheel and context menu events are taken at the viewport, keys at the view, which
    // holds the focus; exploreEvent() tells them apart by the watched object.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    m_readout = new QLabel(m_view->viewport());
    m_readout->setObjectName(QLatin1String("rtChartReadout"));
    m_readout->setAccessibleName(QStringLiteral("Cursor readout"));
    // The readout lies over the plot, so the mouse has to pass through it to the viewport beneath.
    m_readout->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_readout->setMargin(3);
    m_readout->setAutoFillBackground(true);
    m_readout->hide();

    // The ellipse is centred on its own origin, so setPos() puts its middle on the point. As a
    // child of the chart it is placed in the chart's coordinates, and its z value keeps it above
    // the stretch.
    m_marker = new QGraphicsEllipseItem(-4, -4, 8, 8, m_chart);
    m_marker->setZValue(20);
    m_marker->hide();
    m_stretchItem = new QGraphicsRectItem(m_chart);
    m_stretchItem->setZValue(10);
    m_stretchItem->setPen(Qt::NoPen);
    m_stretchItem->hide();
}

/* In a dark palette the chart takes the page's colours, as the pages do;
 * in a light one it keeps its own white plot. */
void StripChart::applyPalette()
{
    const QPalette palette = m_placeholder->palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const QColor base = dark ? palette.color(QPalette::Base) : QColor(Qt::white);
    const QColor text = dark ? palette.color(QPalette::WindowText) : m_lightLabelColor;
    m_chart->setBackgroundBrush(dark ? QBrush(palette.color(QPalette::Window))
                                     : m_lightBackground);
    m_chart->setPlotAreaBackgroundBrush(base);
    const QColor grid = dark ? blend(base, text, 0.2) : QColor(226, 226, 226);
    const QColor line = dark ? blend(base, text, 0.45) : QColor(150, 150, 150);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(m_xAxis),
                                static_cast<QAbstractAxis *>(m_yAxis)}) {
        axis->setGridLineColor(grid);
        axis->setLinePenColor(line);
    }
    m_yAxis->setLabelsColor(text);
    m_yAxis->setTitleBrush(text);
    // The brush is read back from the chart, so this has to follow setBackgroundBrush() above;
    // otherwise the label strip would be filled with the former background.
    m_timeLabels->setStyle(m_xAxis->labelsFont(), text, m_chart->backgroundBrush(),
                           m_view->renderHints());
    m_timeLabels->update();
    QPalette readout = m_readout->palette();
    readout.setColor(QPalette::Window, base);
    readout.setColor(QPalette::WindowText, text);
    m_readout->setPalette(readout);
    m_marker->setPen(QPen(text, 1.5));
    QColor shade = palette.color(QPalette::Highlight);
    // Translucent, so that the stretch tints the plot and does not cover it.
    shade.setAlpha(70);
    m_stretchItem->setBrush(shade);
    // The background, grid and axis colours are held in the view's picture, which would go on
    // showing the old ones if it were not told.
    m_view->stillPartsChanged();
}

std::pair<double, double> StripChart::yShown() const
{
    return m_yZoomed ? std::pair{m_yZoomMin, m_yZoomMax} : std::pair{m_yMin, m_yMax};
}

// Gives the kept points in view as a half-open pair of indexes into m_times. With points at 0, 10,
// 20, 30 and 40 and a view from 15 to 25, the searches give 2 and 3, and the widening makes that 1
// and 4: the points at 10, 20 and 30.
std::pair<size_t, size_t> StripChart::viewSpan() const
{
    const auto before = [](const PointTime &p, double t) { return p.msecs < t; };
    const auto after = [](double t, const PointTime &p) { return t < p.msecs; };
    size_t first = size_t(std::lower_bound(m_times.begin(), m_times.end(), m_viewFirst, before) -
                          m_times.begin());
    size_t last = size_t(std::upper_bound(m_times.begin(), m_times.end(), m_viewLast, after) -
                         m_times.begin());
    // One point beyond either edge, so the line runs to the plot's edges.
    if (first > 0)
        --first;
    if (last < m_times.size())
        ++last;
    return {first, last};
}

// Thins a long trace to what the plot can show. Up to four points per pixel column are passed on
// as they are; beyond that the points are cut into one run per column, and each run gives its
// first, lowest, highest and last point, so a single spike still shows. With 10000 points on 800
// columns, runs of 12 or 13 points give 3200 in all. Times are counted from base.
QList<QPointF> StripChart::seriesPoints(const Trace &trace, std::pair<size_t, size_t> span,
                                        double base) const
{
    QList<QPointF> points;
    const size_t n = span.second - span.first;
    // At least one column, or a plot that has no width yet would yield no points at all.
    const size_t columns = size_t(std::max(1.0, m_chart->plotArea().width()));
    const auto point = [&](size_t i) { return QPointF(m_times[i].msecs - base, trace.values[i]); };
    if (n <= 4 * columns) {
        points.reserve(qsizetype(n));
        for (size_t i = span.first; i < span.second; ++i)
            points.append(point(i));
        return points;
    }
    points.reserve(qsizetype(4 * columns));
    for (size_t c = 0; c < columns; ++c) {
        // The end of one run is computed just as the start of the next, so integer division
        // neither skips a point nor takes one into two runs.
        const size_t from = span.first + n * c / columns;
        const size_t to = span.first + n * (c + 1) / columns;
        if (from >= to)
            continue;
        size_t low = from, high = from;
        for (size_t i = from; i < to; ++i) {
            if (trace.values[i] < trace.values[low])
                low = i;
            if (trace.values[i] > trace.values[high])
                high = i;
        }
        points.append(point(from));
        // Low and high are indexes: the smaller goes first, which keeps the points in the order
        // they were plotted. A point may be added twice, for example when the first of the run is
        // also its lowest.
        points.append(point(std::min(low, high)));
        points.append(point(std::max(low, high)));
        points.append(point(to - 1));
    }
    return points;
}

// Turns a viewport x into a time by its share of the plot's width. With a plot from 50 to 450 and
// a range of 60000 ms, x = 150 is a quarter of the way, 15000 ms after the start. Positions
// outside the plot give the time at the nearer edge.
double StripChart::timeAt(qreal viewX) const
{
    const QRectF plot = m_chart->plotArea();
    const qreal x = m_chart->mapFromScene(m_view->mapToScene(QPoint(int(viewX), 0))).x();
    const auto [first, last] = xRangeMsecs();
    const double fraction = std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0);
    return double(first) + fraction * double(last - first);
}

// The counterpart of timeAt() for the y axis. Pixels grow downwards and values upwards, so the
// share is measured from the plot's bottom.
double StripChart::valueAt(qreal viewY) const
{
    const QRectF plot = m_chart->plotArea();
    const qreal y = m_chart->mapFromScene(m_view->mapToScene(QPoint(0, int(viewY)))).y();
    const auto [low, high] = yShown();
    const double fraction = std::clamp((plot.bottom() - y) / plot.height(), 0.0, 1.0);
    return low + fraction * (high - low);
}

// The way back from a time and a value to the chart's coordinates. The time is handed on counted
// from the start of m_shownRange, and the first trace does the mapping, so there must be one.
QPointF StripChart::chartPoint(double msecs, double value) const
{
    return m_traces.front().line->position(QPointF(msecs - double(m_shownRange.first), value));
}

/* Holds the view at first to last, or follows the live end again when
 * that is what it would show. */
void StripChart::holdView(double first, double last)
{
    const auto [liveFirst, liveLast] = xRange();
    // The view may go back to the oldest kept point, or to the start of the live range where that
    // is earlier.
    const double lo = std::min(m_times.empty() ? liveFirst.msecs : m_times.front().msecs,
                               liveFirst.msecs);
    const double hi = liveLast.msecs;
    // The width is cut to the whole span before the start is clamped; otherwise hi - width could
    // fall below lo and leave clamp() no valid range. With lo = 0 and hi = 100, a wish for 80 to
    // 120 keeps its width of 40 and becomes 60 to 100.
    const double width = std::min(last - first, hi - lo);
    first = std::clamp(first, lo, hi - width);
    last = first + width;
    // Within a millisecond of the live range at both ends counts as live. With the y axis zoomed
    // the view stays held even there, until resetView().
    const bool live = !m_yZoomed && std::fabs(first - liveFirst.msecs) < 1.0 &&
                      std::fabs(last - hi) < 1.0;
    m_held = !live;
    m_viewFirst = first;
    m_viewLast = last;
    m_shownPlotted = -1;
    sync();
    viewChanged(RT_CHART_VIEW_CHANGED);
}

// Zooms about the time under the pointer, which keeps its share of the width. In a view from 0 to
// 100 with the pointer at 25, a factor of 0.8 gives a width of 80 and a share of 0.25, so 5 to 85.
// holdView() may then shift or narrow this to fit the kept span.
void StripChart::zoomTime(qreal viewX, double factor)
{
    const auto [first, last] = xRangeMsecs();
    const double at = timeAt(viewX);
    // m_gain counts in seconds here and the view in milliseconds: a gain of 0.5 allows no view
    // narrower than 2000 ms.
    const double least = kLeastStepsInView * m_gain * 1000.0;
    const double width = std::max(double(last - first) * factor, least);
    // An empty range has no share to keep; 1.0 puts the new width wholly before the time found.
    const double share = last > first ? (at - double(first)) / double(last - first) : 1.0;
    holdView(at - share * width, at + (1.0 - share) * width);
}

// Zooms the y axis about the value under the pointer: 0 to 10 with the pointer at 5 and a factor
// of 0.8 becomes 1 to 9. Unlike the time axis, the range is not held within the data.
void StripChart::zoomValue(qreal viewY, double factor)
{
    const auto [low, high] = yShown();
    const double at = valueAt(viewY);
    const double newLow = at - (at - low) * factor;
    const double newHigh = at + (high - at) * factor;
    // Refuses a range too narrow for doubles to divide well, measured against the value's size:
    // about 1000 the least height is 0.000001. Written as a negated comparison, the test also
    // turns away NaN, and the other two stop a zoom out that overflows.
    if (!(newHigh - newLow > 1e-9 * std::max(1.0, std::fabs(at))) || !std::isfinite(newLow) ||
        !std::isfinite(newHigh))
        return;
    m_yZoomed = true;
    m_yZoomMin = newLow;
    m_yZoomMax = newHigh;
    if (!m_held) {
        // A y zoom holds the time axis too, where it stands.
        const auto [first, last] = xRangeMsecs();
        m_held = true;
        m_viewFirst = double(first);
        m_viewLast = double(last);
        m_shownPlotted = -1;
    }
    showYAxis();
    sync();
    viewChanged(RT_CHART_VIEW_CHANGED);
}

// Dragging to the right shows earlier times, hence the minus sign: 40 pixels on a plot 400 wide
// showing 60 s move the view back by 6 s. At the ends of the kept span holdView() stops the view
// without changing its width.
void StripChart::panBy(qreal dx)
{
    const auto [first, last] = xRangeMsecs();
    const double shift = -dx / m_chart->plotArea().width() * double(last - first);
    holdView(double(first) + shift, double(last) + shift);
}

void StripChart::resetView()
{
    m_held = false;
    m_yZoomed = false;
    // Ends a drag in progress as well, or the next mouse move would pan and hold the view again.
    m_drag = Drag::None;
    m_shownPlotted = -1;
    showYAxis();
    sync();
    viewChanged(RT_CHART_VIEW_CHANGED);
}

// m_offset and m_offsetMsecs name the same instant on the two scales, in seconds and in
// milliseconds, so a time is converted by its distance from it. With m_offset = 1000 and
// m_offsetMsecs = 50000, 52500 ms becomes 1002.5 s.
std::pair<double, double> StripChart::shownSpan() const
{
    const auto [first, last] = xRangeMsecs();
    const auto since1900 = [this](double msecs) {
        return m_offset + (msecs - double(m_offsetMsecs)) / 1000.0;
    };
    return {since1900(double(first)), since1900(double(last))};
}

// Without a stretch it returns false and leaves both outputs untouched.
bool StripChart::stretch(double *first, double *last) const
{
    if (!m_hasStretch)
        return false;
    *first = m_offset + (m_stretchFirst - double(m_offsetMsecs)) / 1000.0;
    *last = m_offset + (m_stretchLast - double(m_offsetMsecs)) / 1000.0;
    return true;
}

// Takes the ends in either order and stores them in milliseconds, the reverse of stretch(). It
// sends no event itself; only a stretch dragged with the mouse is reported through viewChanged().
void StripChart::setStretch(double first, double last)
{
    m_hasStretch = true;
    m_stretchFirst = double(m_offsetMsecs) + (std::min(first, last) - m_offset) * 1000.0;
    m_stretchLast = double(m_offsetMsecs) + (std::max(first, last) - m_offset) * 1000.0;
    placeStretch();
    updateDescription();
}

void StripChart::clearStretch()
{
    m_hasStretch = false;
    placeStretch();
    updateDescription();
}

// Copies the first trace's points from first to last, both ends included, and returns how many.
// Both arrays need room for max entries; when more points match, the earliest plotted are the ones
// copied.
int StripChart::keptPointsBetween(double first, double last, double *times, double *values,
                                  int max) const
{
    // Every kept point is looked at: after the PC clock was set back a
    // new time base draws points at times before the newest ones, so the
    // times do not rise all the way.
    int n = 0;
    const std::deque<double> &trace = m_traces.front().values;
    for (size_t i = 0; i < m_times.size() && n < max; i++) {
        if (m_times[i].since1900 < first || m_times[i].since1900 > last)
            continue;
        times[n] = m_times[i].since1900;
        values[n] = trace[i];
        n++;
    }
    return n;
}

// The cursor is numbered by all points ever plotted, not by its place in m_times, so it stays on
// its point while older ones are dropped. With 1000 plotted and 600 kept, it may stand from 400 to
// 999.
void StripChart::moveCursorTo(long long plotIndex)
{
    if (m_times.empty())
        return;
    const long long firstKept = m_plotted - (long long)m_times.size();
    m_cursor = std::clamp(plotIndex, firstKept, m_plotted - 1);
    placeCursor();
    updateDescription();
}

void StripChart::cursorNearest(qreal viewX)
{
    if (m_times.empty())
        return;
    const double at = timeAt(viewX);
    const auto before = [](const PointTime &p, double t) { return p.msecs < t; };
    size_t i = size_t(std::lower_bound(m_times.begin(), m_times.end(), at, before) -
                      m_times.begin());
    // The search gives the first point at or after the pointer; the one before is taken if it is
    // nearer or if there is none after. With points at 10 and 20, 14 gives the first and 15, a
    // tie, the second.
    if (i == m_times.size() || (i > 0 && at - m_times[i - 1].msecs < m_times[i].msecs - at))
        --i;
    moveCursorTo(m_plotted - (long long)m_times.size() + (long long)i);
}

// An empty text means there is no cursor to show: none was set, or its point is no longer kept.
// placeCursor() and exploreDescription() rely on this.
QString StripChart::cursorText() const
{
    const long long i = m_cursor - (m_plotted - (long long)m_times.size());
    if (m_cursor < 0 || i < 0 || i >= (long long)m_times.size())
        return QString();
    const double value = m_traces.front().values[size_t(i)];
    // The three texts go in with one call to arg(), so a percent sign in the axis name is not
    // taken for a place to fill in.
    return QStringLiteral("%1, %2%3")
        .arg(clockText(m_times[size_t(i)].msecs), QString::number(value, 'f', 2),
             m_yName.isEmpty() ? QString() : QLatin1Char(' ') + m_yName);
}

void StripChart::placeCursor()
{
    const QString text = cursorText();
    if (text.isEmpty()) {
        m_readout->hide();
        m_marker->hide();
        return;
    }
    const size_t i = size_t(m_cursor - (m_plotted - (long long)m_times.size()));
    const QRectF plot = m_chart->plotArea();
    const QPointF at = chartPoint(m_times[i].msecs, m_traces.front().values[i]);
    m_marker->setPos(at);
    // A pixel of slack keeps the marker for points right on the plot's edge. When the point lies
    // out of view only the marker goes; the readout stays.
    m_marker->setVisible(plot.adjusted(-1, -1, 1, 1).contains(at));
    // Each new point comes here; the readout is laid out and repainted
    // only when its text or its place changes.
    if (m_readout->text() != text) {
        m_readout->setText(text);
        m_readout->setAccessibleDescription(text);
        m_readout->adjustSize();
    }
    // The readout is a child of the viewport, so the plot's corner is taken from the chart through
    // the scene to the viewport's coordinates.
    const QPoint corner = m_view->mapFromScene(m_chart->mapToScene(plot.topLeft()));
    if (m_readout->pos() != corner + QPoint(6, 6))
        m_readout->move(corner + QPoint(6, 6));
    m_readout->show();
}

void StripChart::placeStretch()
{
    if (!m_hasStretch) {
        m_stretchItem->hide();
        return;
    }
    const QRectF plot = m_chart->plotArea();
    // Only x is used, so the value 0 has no effect. Both edges are cut to the plot, and a stretch
    // wholly out of view ends with right not beyond left, which hides it below.
    const qreal left = std::max(plot.left(), chartPoint(m_stretchFirst, 0).x());
    const qreal right = std::min(plot.right(), chartPoint(m_stretchLast, 0).x());
    m_stretchItem->setRect(QRectF(QPointF(left, plot.top()), QPointF(right, plot.bottom())));
    m_stretchItem->setVisible(right > left);
}

// Each piece starts with its own separator, so the whole can be appended to another text, and is
// empty when there is nothing to say.
QString StripChart::exploreDescription() const
{
    QString text;
    if (m_held) {
        const auto [first, last] = xRangeMsecs();
        text += QStringLiteral("; paused view from %1 to %2")
                    .arg(clockText(double(first)), clockText(double(last)));
    }
    const QString cursor = cursorText();
    if (!cursor.isEmpty())
        text += QStringLiteral("; cursor readout: ") + cursor;
    if (m_hasStretch)
        text += QStringLiteral("; stretch from %1 to %2")
                    .arg(clockText(m_stretchFirst), clockText(m_stretchLast));
    return text;
}

void StripChart::viewChanged(int what)
{
    // Before the event, so that whoever handles it finds the description up to date.
    updateDescription();
    dispatchControlEvent(m_panel, m_control, EVENT_VAL_CHANGED, what, 0);
}

QImage StripChart::picture(qreal scale) const
{
    // The image has scale times the view's pixels, and the device pixel ratio lets the painter go
    // on in the view's own units: a 400 by 300 view at scale 2 gives 800 by 600 pixels. The fill
    // is needed because a new QImage holds undefined pixels.
    QImage image(m_view->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(m_placeholder->palette().color(QPalette::Window));
    QPainter painter(&image);
    m_view->renderWhole(&painter);
    return image;
}

// Gives the bytes of a PNG or SVG file, or an empty array if the writing fails.
QByteArray StripChart::pictureFile(bool svg, qreal scale) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!svg)
        return picture(scale).save(&buffer, "PNG") ? bytes : QByteArray();
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(m_view->size() * scale);
    generator.setViewBox(QRect(QPoint(0, 0), m_view->size() * scale));
    generator.setTitle(m_placeholder->accessibleName());
    generator.setDescription(m_description);
    QPainter painter;
    if (!painter.begin(&generator))
        return QByteArray();
    // The SVG is given the enlarged size with no pixel ratio, so the painter itself has to scale.
    painter.scale(scale, scale);
    m_view->renderWhole(&painter);
    // The generator completes the document only when painting ends, so end() has to come before
    // the bytes are returned.
    return painter.end() ? bytes : QByteArray();
}

/* The entry names a button of the window; a new text of the button (Fit
 * and Follow) shows the next time the menu opens. */
void StripChart::addMenuEntry(const QString &name)
{
    // This name stands for the chart's own action and is not looked up among the window's buttons.
    if (name == QLatin1String("resetView")) {
        QAction *reset = m_menu->addAction(QStringLiteral("Reset view"), this,
                                           [this] { resetView(); });
        reset->setEnabled(m_held || m_yZoomed);
        return;
    }
    QAbstractButton *button = m_placeholder->window()->findChild<QAbstractButton *>(name);
    if (!button)
        return;
    QString text = button->property("menuText").toString();
    if (text.isEmpty())
        text = button->text().remove(QLatin1Char('&'));
    QAction *entry = m_menu->addAction(text);
    // A click, so the entry runs the button's own commit.
    QObject::connect(entry, &QAction::triggered, button, [button] { button->click(); });
    // An entry marked for the stretch is offered only while there is one; all others follow the
    // button alone.
    const bool wanted =
        button->property("menuWhen").toString() != QLatin1String("stretch") || m_hasStretch;
    entry->setEnabled(wanted && button->isEnabled());
}

void StripChart::showMenu(const QPoint &global)
{
    // The menu is built anew each time, so its texts and enabled states are those of the moment.
    // It lives on as a member because popup() returns at once, while the menu is still open.
    delete m_menu;
    m_menu = new QMenu(m_view);
    m_menu->setObjectName(QLatin1String("rtChartMenu"));
    m_menu->setAccessibleName(m_placeholder->accessibleName() + QStringLiteral(" menu"));
    const QStringList names = m_placeholder->property("menuEntries").toString().split(
        QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : names)
        addMenuEntry(name.trimmed());
    if (!m_menu->isEmpty())
        m_menu->popup(global);
}

// At the cursor's marker if it is visible, otherwise in the middle of the plot; both are in the
// chart's coordinates.
QPoint StripChart::keyboardMenuPlace() const
{
    QPointF at = m_chart->plotArea().center();
    if (m_marker->isVisible())
        at = m_marker->pos();
    return m_view->viewport()->mapToGlobal(m_view->mapFromScene(m_chart->mapToScene(at)));
}

void StripChart::openMenuFromKeyboard()
{
    showMenu(keyboardMenuPlace());
}

namespace {

/* The chart as a screen reader meets it: where the focus goes, with the
 * placeholder's name and the context menu as its Show menu action. */
class ChartViewAccessible : public QAccessibleWidget {
public:
    ChartViewAccessible(QChartView *view, StripChart *chart)
        : QAccessibleWidget(view, QAccessible::Chart), m_chart(chart)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty() && widget()->parentWidget())
            return widget()->parentWidget()->accessibleName();
        return own;
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }

    void doAction(const QString &name) override
    {
        if (name == showMenuAction())
            m_chart->openMenuFromKeyboard();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QPointer<StripChart> m_chart;
};

} // namespace

// Finds the chart through the view's parent widget, and returns null for any object that is not a
// strip chart's view.
QAccessibleInterface *chartAccessible(QObject *object)
{
    auto *view = qobject_cast<QChartView *>(object);
    StripChart *chart = view ? chartOf(view->parentWidget()) : nullptr;
    return chart ? new ChartViewAccessible(view, chart) : nullptr;
}

bool StripChart::exploreEvent(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const long long newest = m_plotted - 1;
        if (key->key() == Qt::Key_Menu ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            openMenuFromKeyboard();
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Home:
            resetView();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // With no cursor yet, either arrow starts at the newest point. moveCursorTo() stops it
            // at the oldest and newest kept points.
            moveCursorTo(m_cursor < 0 ? newest
                                      : m_cursor + (key->key() == Qt::Key_Left ? -1 : 1));
            return true;
        default:
            return false;
        }
    }
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::ContextMenu:
        showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // With Shift some systems turn the wheel's turn sideways.
        const int delta = wheel->angleDelta().y() ? wheel->angleDelta().y()
                                                  : wheel->angleDelta().x();
        // A notch is 120 units: two notches forward give 0.64, one back gives 1.25, so turning
        // back undoes a zoom unless a limit cut it.
        const double factor = std::pow(kZoomPerNotch, delta / 120.0);
        if (wheel->modifiers() & Qt::ShiftModifier)
            zoomValue(wheel->position().y(), factor);
        else
            zoomTime(wheel->position().x(), factor);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_view->setFocus(Qt::MouseFocusReason);
        // In a pan this is the last position, moved along with each mouse move; in a stretch it
        // stays where the button went down.
        m_dragX = mouse->position().x();
        if (mouse->modifiers() & Qt::ShiftModifier) {
            m_drag = Drag::Stretch;
            // Kept as a time, so the stretch's start stays on its point even if live points move
            // the view during the drag.
            m_dragFrom = timeAt(m_dragX);
        } else {
            m_drag = Drag::Pan;
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const qreal x = mouse->position().x();
        if (m_drag == Drag::Pan) {
            panBy(x - m_dragX);
            m_dragX = x;
        } else if (m_drag == Drag::Stretch) {
            if (std::fabs(x - m_dragX) >= kLeastStretchPixels) {
                const double to = timeAt(x);
                m_hasStretch = true;
                m_stretchFirst = std::min(m_dragFrom, to);
                m_stretchLast = std::max(m_dragFrom, to);
                placeStretch();
            }
        } else {
            cursorNearest(x);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The drag is cleared before viewChanged() runs, so a handler of the event finds none in
        // progress.
        const Drag drag = m_drag;
        m_drag = Drag::None;
        if (drag == Drag::Stretch) {
            // A Shift click without a real drag removes the stretch, and this too is reported.
            if (std::fabs(mouse->position().x() - m_dragX) < kLeastStretchPixels)
                m_hasStretch = false;
            placeStretch();
            viewChanged(RT_CHART_STRETCH_CHANGED);
        }
        return true;
    }
    case QEvent::MouseButtonDblClick:
        resetView();
        return true;
    default:
        return false;
    }
}

} // namespace rt
