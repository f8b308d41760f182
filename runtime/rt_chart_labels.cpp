/*
 * rt_chart_labels.cpp - the strip chart's time labels (rt_chart_labels.h).
 */
#include "runtime/rt_chart_labels.h"

#include <QPaintEvent>

#include <algorithm>

namespace rt {

TimeLabels::TimeLabels(QWidget *viewport) : QWidget(viewport)
{
    setObjectName(QLatin1String("rtTimeLabels"));
    // Qt then clears nothing beneath the strip, so paintEvent() has to fill every pixel it is
    // asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Time axis"));
    hide();
}

// Lines already laid out keep the font they were made with; the colour, background and hints apply
// from the next paint.
void TimeLabels::setStyle(const QFont &font, const QColor &color, const QBrush &background,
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
        // all_of() is true of an empty list too, hence the second test before front() is read.
        if (plain && !stops.isEmpty())
            m_background = QBrush(stops.front().second);
    }
}

// Works out each label's text and place, then moves the strip to cover those shown. ticks needs an
// entry for every text. Labels are compared with the one of the same index in the last showing.
void TimeLabels::showLabels(const QStringList &texts, const std::vector<qreal> &ticks,
                            const Room &room, const QPoint &origin)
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
        // The label moves over with its old area and hidden flag, which the comparison further
        // down still needs.
        if (same)
            label = std::move(m_labels[i]);
        else
            fit(label, text, room.labelWidth);
        // Rounded to whole pixels: a label 31 wide on a tick at 100 would start at 84.5 and is put
        // at 85.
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
    // Set before any repaint is asked for, since paintEvent() places both the labels and the
    // background by it.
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

// The full texts, including those of labels cut short or hidden.
QStringList TimeLabels::texts() const
{
    QStringList out;
    for (const Label &label : m_labels)
        out << label.text;
    return out;
}

void TimeLabels::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(m_hints);
    // The brush starts at the chart's origin, so a gradient runs on from the chart into the strip
    // without a seam.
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

// Candidates run from longest to shortest. For "12:30" they are "12:3...", "12:...", "12..." and
// "1..."; if only the last two fit, the search tries index 1, too wide, then 2, which fits and is
// kept as best.
void TimeLabels::fit(Label &label, const QString &text, qreal maxWidth)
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
    // Laid out once more, as the last candidate tried need not be the best. With none that fits,
    // best still equals the list's size.
    layOut(label, best == candidates.size() ? QString::fromLatin1(kEllipsis) : candidates[best]);
}

void TimeLabels::layOut(Label &label, const QString &text)
{
    label.shown = text;
    label.layouts.clear();
    qreal height = 0, width = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A line is looked for in this showing, then in the last, and only then laid out. The
        // reference stores whichever is found in m_lines for the labels that follow.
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

std::shared_ptr<const QTextLayout> TimeLabels::layOutLine(const QString &line) const
{
    auto layout = std::make_shared<QTextLayout>(line, m_font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    // Keeps the shaped glyphs with the layout, so repeated drawing does not shape the text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine only = layout->createLine();
    only.setLeadingIncluded(true);
    only.setLineWidth(kUnboundedWidth);
    only.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

// Runs after m_labels has been replaced, and keeps just the lines those labels use. Shortened
// texts that fit() tried and dropped go with m_lines, so the store does not grow as time passes.
void TimeLabels::keepLines()
{
    m_kept.clear();
    for (const Label &label : m_labels) {
        for (const auto &layout : label.layouts)
            m_kept.insert(layout->text(), layout);
    }
    m_lines.clear();
}

} // namespace rt
