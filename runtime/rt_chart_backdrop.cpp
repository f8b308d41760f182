/*
 * rt_chart_backdrop.cpp - a strip chart's view (rt_chart_backdrop.h).
 */
#include "runtime/rt_chart_backdrop.h"

#include <QChart>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>

namespace rt {

BackdropView::BackdropView(QChart *chart, QWidget *parent,
                           std::function<bool(QGraphicsItem *)> moving)
    : QChartView(chart, parent), m_moving(std::move(moving))
{
    chart->installEventFilter(this);
}

void BackdropView::stillPartsChanged()
{
    if (m_stale)
        return;
    m_stale = true;
    // The still parts are transparent to the view, so it hears nothing
    // of their changes: the whole is painted anew.
    viewport()->update();
}

bool BackdropView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == chart() && event->type() == QEvent::LayoutRequest)
        stillPartsChanged();
    return QChartView::eventFilter(watched, event);
}

void BackdropView::showStillParts(bool shown)
{
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items) {
        if (!m_moving(item))
            item->setOpacity(shown ? 1.0 : 0.0);
    }
}

void BackdropView::makePicture()
{
    const qreal ratio = viewport()->devicePixelRatioF();
    m_picture = QImage(viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    // The moving items out of it, the still ones in, all as the view
    // would paint them.
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items)
        item->setOpacity(m_moving(item) ? 0.0 : 1.0);
    {
        QPainter painter(&m_picture);
        painter.setRenderHints(renderHints());
        const QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
        scene()->render(&painter, area, mapToScene(viewport()->rect()).boundingRect(),
                        Qt::IgnoreAspectRatio);
    }
    for (QGraphicsItem *item : items)
        item->setOpacity(m_moving(item) ? 1.0 : 0.0);
    m_stale = false;
}

void BackdropView::renderWhole(QPainter *painter)
{
    m_whole = true;
    showStillParts(true);
    render(painter);
    showStillParts(false);
    m_whole = false;
}

void BackdropView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawBackground(painter, rect);
    if (m_whole)
        return;
    if (m_stale || m_picture.size() != viewport()->size() * viewport()->devicePixelRatioF())
        makePicture();
    painter->save();
    painter->resetTransform();
    painter->drawImage(QPointF(0, 0), m_picture);
    painter->restore();
}

} // namespace rt
