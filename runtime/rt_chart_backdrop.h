/*
 * rt_chart_backdrop.h - a strip chart's view, which paints the chart's
 * still parts (its background, the plot area, the grid, the axes and their
 * labels) from a picture of them, made again only when one of them
 * changes.
 */
#pragma once

#include <QChartView>
#include <QImage>

#include <functional>

namespace rt {

/* A new point moves the traces but, mostly, nothing else of the chart;
 * yet each repaint drew the grid and the axes again, line by line with
 * antialiasing, and that cost more than all the rest of a repaint. Here
 * they are drawn once into a picture, which each repaint copies, pixel
 * for pixel, beneath the items that move. The still parts are kept out of
 * the view's own painting (fully transparent items are not painted) and
 * painted into the picture item by item, as the scene paints them.
 *
 * What changes a still part must say so (stillPartsChanged): the chart's
 * layout does so by itself; the axes' ranges, their labels and the
 * colours are said by the strip chart. */
class BackdropView : public QChartView {
public:
    /* moving(item) says which of the chart's items move with the points:
     * they are drawn at each repaint, all others from the picture. */
    BackdropView(QChart *chart, QWidget *parent, std::function<bool(QGraphicsItem *)> moving);

    /* The picture is made again at the next repaint, which repaints
     * where it differs. */
    void stillPartsChanged();

    /* Draws the chart whole, the still parts too: a picture of the chart
     * at any scale, or an SVG file of it. */
    void renderWhole(QPainter *painter);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideStillParts();
    void makePicture();
    void refreshPicture();

    std::function<bool(QGraphicsItem *)> m_moving;
    QImage m_picture;
    bool m_stale = true;
    bool m_whole = false; // rendering with the still parts shown
};

} // namespace rt
