/*
 * rt_chart_backdrop.cpp - a strip chart's view (rt_chart_backdrop.h).
 */
#include "runtime/rt_chart_backdrop.h"

#include <QChart>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cstring>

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
    // The still parts are transparent to the view, so it hears nothing of
    // their changes. The next repaint, after the change is laid out, makes
    // the picture again and repaints where it differs; a pixel's repaint
    // makes sure there is one.
    viewport()->update(QRect(0, 0, 1, 1));
}

bool BackdropView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == chart() && event->type() == QEvent::LayoutRequest)
        stillPartsChanged();
    return QChartView::eventFilter(watched, event);
}

void BackdropView::hideStillParts()
{
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items) {
        if (!m_moving(item))
            item->setOpacity(0.0);
    }
}

namespace {

/* Paints an item and its children as the scene paints them, from scene
 * to device by `toDevice`, at `opacity` (the item's own times its
 * parents'). */
void paintTree(QPainter *painter, QGraphicsItem *item, const QTransform &toDevice, qreal opacity)
{
    if (!item->isVisible() || opacity <= 0.0)
        return;
    const QList<QGraphicsItem *> children = item->childItems(); // in stacking order
    const auto behind = [](const QGraphicsItem *child) {
        return (child->flags() & QGraphicsItem::ItemStacksBehindParent) ||
               ((child->flags() & QGraphicsItem::ItemNegativeZStacksBehindParent) &&
                child->zValue() < 0);
    };
    const auto paintChildren = [&](bool behindParent) {
        for (QGraphicsItem *child : children) {
            if (behind(child) != behindParent)
                continue;
            painter->save();
            if (item->flags() & QGraphicsItem::ItemClipsChildrenToShape) {
                painter->setWorldTransform(item->sceneTransform() * toDevice);
                painter->setClipPath(item->shape(), Qt::IntersectClip);
            }
            paintTree(painter, child, toDevice, opacity * child->opacity());
            painter->restore();
        }
    };
    paintChildren(true);
    if (!(item->flags() & QGraphicsItem::ItemHasNoContents)) {
        painter->save();
        painter->setWorldTransform(item->sceneTransform() * toDevice);
        if (item->flags() & QGraphicsItem::ItemClipsToShape)
            painter->setClipPath(item->shape(), Qt::IntersectClip);
        painter->setOpacity(opacity);
        QStyleOptionGraphicsItem option;
        option.state = item->isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        option.rect = item->boundingRect().toAlignedRect();
        option.exposedRect = item->boundingRect();
        item->paint(painter, &option, nullptr);
        painter->restore();
    }
    paintChildren(false);
}

} // namespace

void BackdropView::makePicture()
{
    const qreal ratio = viewport()->devicePixelRatioF();
    m_picture = QImage(viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    painter.setRenderHints(renderHints());
    // The still parts, each at the opacity it has in the view's eyes,
    // which is 1; items Qt Charts added since are hidden from now on.
    hideStillParts();
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items) {
        if (!m_moving(item))
            paintTree(&painter, item, viewportTransform(), 1.0);
    }
    m_stale = false;
}

/* Where two pictures of one size differ, in device pixels; a picture of
 * another size differs everywhere. */
static QRect differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QRect(QPoint(0, 0), b.size());
    int left = a.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        if (std::memcmp(p, q, size_t(a.width()) * sizeof(QRgb)) == 0)
            continue;
        int x = 0;
        while (x < a.width() && p[x] == q[x])
            ++x;
        if (x == a.width())
            continue;
        int last = a.width() - 1;
        while (p[last] == q[last])
            --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = top < 0 ? y : top;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void BackdropView::refreshPicture()
{
    const QImage shown = m_picture;
    makePicture();
    const QRect changed = differing(shown, m_picture);
    if (changed.isEmpty())
        return;
    const qreal ratio = m_picture.devicePixelRatio();
    QRect where = QRectF(QPointF(changed.topLeft()) / ratio, QSizeF(changed.size()) / ratio)
                      .toAlignedRect();
    // A moving item the part repainted crosses is repainted whole: an
    // antialiased line cut by the edge of a repaint is shaded there a
    // level or so unlike the same line painted whole.
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items) {
        if (!m_moving(item) || !item->isVisible())
            continue;
        const QRect bounds =
            mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(-1, -1, 1, 1);
        if (bounds.intersects(where))
            where |= bounds;
    }
    viewport()->update(where);
}

void BackdropView::renderWhole(QPainter *painter)
{
    const QList<QGraphicsItem *> items = chart()->childItems();
    for (QGraphicsItem *item : items)
        item->setOpacity(1.0);
    m_whole = true;
    render(painter);
    m_whole = false;
    hideStillParts();
}

void BackdropView::drawBackground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawBackground(painter, rect);
    if (m_whole)
        return;
    if (m_picture.size() != viewport()->size() * viewport()->devicePixelRatioF())
        m_stale = true;
    if (m_stale)
        refreshPicture();
    painter->save();
    painter->resetTransform();
    painter->drawImage(QPointF(0, 0), m_picture);
    painter->restore();
}

} // namespace rt
