/*
 * rt_chart_trace.h - one trace of a strip chart: the line through its
 * points, drawn by the chart itself over the plot area.
 */
#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QChart;

namespace rt {

/* A trace drawn as a chart's line series draws one, to the pixel: the
 * points placed by the axes' ranges over the plot area, each segment a
 * line of the pen, clipped to the plot. What a series adds and a strip
 * chart does not need is left out: the outline of the whole line stroked
 * anew at every change for hit tests, and hover handling at every move of
 * the mouse. It repaints, as a series does, the bounds of its line. */
class ChartTrace : public QGraphicsItem {
public:
    explicit ChartTrace(QGraphicsItem *chart);

    void setPen(const QPen &pen);
    const QPen &pen() const { return m_pen; }

    /* The plot area, in the chart's coordinates, and the ranges of the
     * time and the value axis over it. */
    void setFrame(const QRectF &plot, double xMin, double xMax, double yMin, double yMax);

    /* The points, in the axes' values, all anew. */
    void setPoints(QList<QPointF> points);
    /* Points added at the end, and the first `dropped` ones gone. */
    void append(const QList<QPointF> &points, qsizetype dropped);

    qsizetype count() const { return m_points.size(); }
    QPointF at(qsizetype i) const { return m_points[i]; }
    const QList<QPointF> &points() const { return m_points; }
    /* Where a point of the axes' values lies, in the chart's coordinates. */
    QPointF position(const QPointF &value) const { return mapToParent(place(value)); }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override;

private:
    /* A value's place in the item, the plot's top left at 0, 0, worked
     * out as the chart's own series place their points. */
    QPointF place(const QPointF &value) const;
    void placeAll();
    /* Adds a placed point, and to the line's bounds. */
    void take(const QPointF &at);
    /* How far a segment's pixels may reach beyond its ends. */
    qreal reach() const { return m_pen.widthF() * 1.42 + 1.0; }

    QPen m_pen;
    QSizeF m_size;
    double m_xMin = 0, m_xMax = 1, m_yMin = 0, m_yMax = 1;
    QList<QPointF> m_points; // in the axes' values
    QList<QPointF> m_placed; // the same, in the item's coordinates
    QRectF m_bounds;         // of m_placed, when there are any
};

/* The chart's index-th trace (0 the first), or null. */
ChartTrace *chartTrace(QChart *chart, int index);

} // namespace rt
