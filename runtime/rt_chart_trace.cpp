/*
 * rt_chart_trace.cpp - one trace of a strip chart (rt_chart_trace.h).
 */
#include "runtime/rt_chart_trace.h"

#include <QChart>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace rt {

namespace {

/* Where the chart's series stand among its items: over the grid and the
 * axes' lines. */
constexpr qreal kSeriesZ = 4;

} // namespace

ChartTrace::ChartTrace(QGraphicsItem *chart) : QGraphicsItem(chart)
{
    setZValue(kSeriesZ);
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

void ChartTrace::setPen(const QPen &pen)
{
    if (pen == m_pen)
        return;
    prepareGeometryChange();
    m_pen = pen;
    update();
}

void ChartTrace::setFrame(const QRectF &plot, double xMin, double xMax, double yMin, double yMax)
{
    if (plot.topLeft() == pos() && plot.size() == m_size && xMin == m_xMin && xMax == m_xMax &&
        yMin == m_yMin && yMax == m_yMax)
        return;
    m_size = plot.size();
    m_xMin = xMin;
    m_xMax = xMax;
    m_yMin = yMin;
    m_yMax = yMax;
    setPos(plot.topLeft());
    placeAll();
}

void ChartTrace::setPoints(QList<QPointF> points)
{
    if (points.isEmpty() && m_points.isEmpty())
        return;
    m_points = std::move(points);
    placeAll();
}

void ChartTrace::append(const QList<QPointF> &points, qsizetype dropped)
{
    dropped = std::min(dropped, m_points.size());
    m_points.remove(0, dropped);
    m_points.append(points);
    if (dropped > 0) {
        placeAll();
        return;
    }
    // The whole line is repainted, not its new segments alone: a segment
    // cut by the edge of the part repainted would blend there a shade
    // unlike a whole one.
    prepareGeometryChange();
    for (const QPointF &value : points)
        take(place(value));
    update();
}

void ChartTrace::take(const QPointF &at)
{
    // By hand: to QRectF a rect of no size is null, and null rects unite
    // to nothing.
    if (m_placed.isEmpty())
        m_bounds = QRectF(at, at);
    else
        m_bounds.setCoords(std::min(m_bounds.left(), at.x()), std::min(m_bounds.top(), at.y()),
                           std::max(m_bounds.right(), at.x()), std::max(m_bounds.bottom(), at.y()));
    m_placed.append(at);
}

QPointF ChartTrace::place(const QPointF &value) const
{
    const qreal deltaX = m_size.width() / (m_xMax - m_xMin);
    const qreal deltaY = m_size.height() / (m_yMax - m_yMin);
    return QPointF((value.x() - m_xMin) * deltaX, (value.y() - m_yMin) * -deltaY + m_size.height());
}

void ChartTrace::placeAll()
{
    prepareGeometryChange();
    m_placed.clear();
    m_placed.reserve(m_points.size());
    for (const QPointF &value : m_points)
        take(place(value));
    update();
}

QRectF ChartTrace::boundingRect() const
{
    if (m_placed.isEmpty())
        return QRectF();
    return m_bounds.adjusted(-reach(), -reach(), reach(), reach());
}

void ChartTrace::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (m_placed.size() < 2)
        return;
    // Lines along the plot's edges are drawn whole, and none beyond them:
    // the clip reaches out to the next whole pixel where the plot's edges
    // fall between pixels.
    QRectF clip(QPointF(0, 0), m_size);
    const qreal x1 = pos().x() - int(pos().x());
    const qreal y1 = pos().y() - int(pos().y());
    const qreal x2 = (clip.width() + 0.5) - int(clip.width() + 0.5);
    const qreal y2 = (clip.height() + 0.5) - int(clip.height() + 0.5);
    clip.adjust(-x1, -y1, std::max(x1, x2), std::max(y1, y2));

    // Only the segments that reach into the part exposed are drawn; a
    // segment's pixels are the same whichever others are drawn with it.
    const QRectF exposed = option->exposedRect.isEmpty()
                               ? boundingRect()
                               : option->exposedRect.adjusted(-reach(), -reach(), reach(), reach());
    painter->save();
    painter->setPen(m_pen);
    painter->setClipRect(clip);
    for (qsizetype i = 1; i < m_placed.size(); ++i) {
        const QPointF &a = m_placed[i - 1];
        const QPointF &b = m_placed[i];
        if (std::max(a.x(), b.x()) < exposed.left() || std::min(a.x(), b.x()) > exposed.right())
            continue;
        painter->drawLine(a, b);
    }
    painter->restore();
}

ChartTrace *chartTrace(QChart *chart, int index)
{
    QList<QGraphicsItem *> items = chart->childItems();
    for (QGraphicsItem *item : items) {
        auto *trace = dynamic_cast<ChartTrace *>(item);
        if (trace && index-- == 0)
            return trace;
    }
    return nullptr;
}

} // namespace rt
