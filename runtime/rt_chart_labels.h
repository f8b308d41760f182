/*
 * rt_chart_labels.h - the strip chart's time labels: a strip of their own
 * over the chart's view, laid out line by line and only drawn again when
 * a label changes.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

namespace rt {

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
    explicit TimeLabels(QWidget *viewport);

    /* Before the first labels are shown. */
    void setStyle(const QFont &font, const QColor &color, const QBrush &background,
                  QPainter::RenderHints hints);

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
                    const QPoint &origin);

    qreal width(int label) const { return m_labels[size_t(label)].size.width(); }

    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;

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
    void fit(Label &label, const QString &text, qreal maxWidth);

    /* A glyph's ink may reach a little beyond its line (the hook of a "J"):
     * the strip leaves it room to the sides and below. */
    static QRect inkOf(const QRect &area) { return area.adjusted(-kInk, 0, kInk, kInk); }

    /* Lays the text out line by line; a line already laid out for this
     * or the last showing (the date under every label, say) is taken as
     * it is. */
    void layOut(Label &label, const QString &text);

    std::shared_ptr<const QTextLayout> layOutLine(const QString &line) const;

    /* The lines laid out for the labels shown, kept for the next showing. */
    void keepLines();

    QFont m_font;
    QColor m_color;
    QBrush m_background; // the chart's, beneath the labels
    QPainter::RenderHints m_hints;
    std::vector<Label> m_labels;
    QPoint m_origin; // of the strip, in the chart's coordinates
    QHash<QString, std::shared_ptr<const QTextLayout>> m_lines; // laid out in this showing
    QHash<QString, std::shared_ptr<const QTextLayout>> m_kept;  // by the labels shown
};

} // namespace rt
