/*
 * rt_display.cpp - the displays that change many times a second: a
 * picture of what lies beneath such a widget, so that it can paint as an
 * opaque widget, and the read-only text box drawn from that picture.
 *
 * Qt paints every widget under a transparent one again whenever it
 * changes: under a reading shown ten times a second that is the window,
 * its central widget and the styled frame of the reading area, each with
 * its style sheet, and under a blinking LED the same again. A widget with
 * a backdrop paints a copy of them instead: the picture is drawn once, by
 * rendering the window where the widget stands with the widget's own
 * painting left out, and again only when the widget or one of its
 * ancestors is moved, resized or restyled. Until the picture exists the
 * widget is painted as a transparent one, so nothing on the screen
 * differs either way.
 *
 * What is painted behind a widget, for choosing a text colour that reads
 * on it, comes from the same kind of picture: the ancestor that paints
 * there (a tab control's pane, whose colour a style may choose apart from
 * the window's), drawn without its children.
 *
 * A read-only text box (a display) draws its frame from the picture as
 * well and its text, placed exactly where QLineEdit places it, from a
 * picture of its own kept for each of the last texts shown; a new text
 * repaints only where the old and the new text stand, and is put together
 * from kept pictures of its glyphs where they stand apart over one colour
 * (drawn alone, each glyph gives the same pixels as in the line). Whatever that
 * placement does not cover (a text wider than the box, a selection,
 * focus, a placeholder, right-to-left text) is painted by QLineEdit itself
 * over the picture of what lies beneath.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTabWidget>
#include <QTimer>
#include <QImage>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

/* QWidget::render first sends every move and resize still pending in the
 * tree it renders, those of hidden widgets too: at start-up a picture of
 * the main page laid out every page behind it (the strip chart's among
 * them) at a size it is never shown at, a tenth of the start-up. A widget
 * hidden on purpose paints nothing in the picture, so its pending events
 * wait for its show, as they would without the picture. */
void renderWithoutHidden(QWidget *from, QPaintDevice *target, const QRegion &region,
                         QWidget::RenderFlags flags)
{
    struct Held {
        QPointer<QWidget> widget;
        bool move, resize;
    };
    std::vector<Held> held;
    std::vector<std::pair<QWidget *, bool>> walk{{from, false}}; /* and whether hidden */
    while (!walk.empty()) {
        const auto [w, hidden] = walk.back();
        walk.pop_back();
        const bool move = w->testAttribute(Qt::WA_PendingMoveEvent);
        const bool resize = w->testAttribute(Qt::WA_PendingResizeEvent);
        if (hidden && (move || resize)) {
            held.push_back({w, move, resize});
            w->setAttribute(Qt::WA_PendingMoveEvent, false);
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
        for (QObject *o : w->children()) {
            auto *child = qobject_cast<QWidget *>(o);
            if (child && !child->isWindow())
                walk.emplace_back(child, hidden || (child->isHidden() &&
                                                    child->testAttribute(Qt::WA_WState_ExplicitShowHide)));
        }
    }
    from->render(target, QPoint(), region, flags);
    // What the rendering itself left pending stays pending.
    for (const Held &h : held) {
        if (!h.widget)
            continue;
        if (h.move)
            h.widget->setAttribute(Qt::WA_PendingMoveEvent, true);
        if (h.resize)
            h.widget->setAttribute(Qt::WA_PendingResizeEvent, true);
    }
}

bool g_backdropsEnabled = true;
std::vector<rt::Backdrop *> g_backdrops;
int g_textsPlaced = 0;
int g_textsFromAdvances = 0;

} // namespace

namespace rt {

Backdrop::Backdrop(QWidget *owner, PaintBase paintBase)
    : m_owner(owner), m_paintBase(std::move(paintBase))
{
    owner->installEventFilter(this);
    watchAncestors();
    g_backdrops.push_back(this);
}

Backdrop::~Backdrop()
{
    g_backdrops.erase(std::remove(g_backdrops.begin(), g_backdrops.end(), this), g_backdrops.end());
}

bool Backdrop::ready() const
{
    return g_backdropsEnabled && !m_base.isNull();
}

void Backdrop::watchAncestors()
{
    for (const QPointer<QWidget> &ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    for (QWidget *w = m_owner->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_ancestors.emplace_back(w);
        if (w->isWindow())
            break;
    }
}

bool Backdrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_owner)
            watchAncestors();
        invalidate();
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ScreenChangeInternal:
        invalidate();
        break;
    default:
        break;
    }
    return false;
}

void Backdrop::invalidate()
{
    m_under = m_base = QPixmap();
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_rebuildPending || !g_backdropsEnabled)
        return;
    m_rebuildPending = true;
    // Not now: this may be inside a paint or a layout of the window.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

void Backdrop::rebuild()
{
    QWidget *window = m_owner->window();
    if (!g_backdropsEnabled || !m_owner->isVisible() || m_owner->size().isEmpty() || !window)
        return;
    const qreal ratio = m_owner->devicePixelRatioF();
    QPixmap under(m_owner->size() * ratio);
    under.setDevicePixelRatio(ratio);
    // The window's background covers the picture: an opaque one is copied
    // onto the screen's image, a transparent one would be blended pixel by
    // pixel at every paint.
    if (window->testAttribute(Qt::WA_TranslucentBackground))
        under.fill(Qt::transparent);
    else
        under.fill(window->palette().color(QPalette::Window));
    const QRect where(m_owner->mapTo(window, QPoint(0, 0)), m_owner->size());
    m_building = true;
    renderWithoutHidden(window, &under, QRegion(where),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_building = false;
    QPixmap base = under;
    if (m_paintBase) {
        QPainter painter(&base);
        m_paintBase(&painter);
    }
    m_under = under;
    m_base = base;
    m_owner->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void setBackdropsEnabled(bool enabled)
{
    g_backdropsEnabled = enabled;
    for (Backdrop *backdrop : g_backdrops)
        backdrop->invalidate();
}

int displayTextsPlaced()
{
    return g_textsPlaced;
}

int displayTextsFromAdvances()
{
    return g_textsFromAdvances;
}

/* QLineEdit lays out every new text as it is set, and shaping it (kerning
 * and ligatures, which digits hardly have) was most of what a new reading
 * cost. Scripts that cannot be read without shaping are still shaped. The
 * font is the class default of text boxes, so that a font that a resource
 * or a parent sets still reaches them; should the desktop change the
 * application's font later, Qt drops class defaults and text boxes are
 * shaped again, which costs time and nothing else. */
void installTextBoxFont()
{
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    QApplication::setFont(font, "QLineEdit");
}

} // namespace rt

namespace {

/* A QLineEdit of a resource. */
class DisplayEdit : public QLineEdit {
public:
    explicit DisplayEdit(QWidget *parent)
        : QLineEdit(parent), m_backdrop(this, [this](QPainter *painter) { paintPanel(painter); })
    {
    }

    /* A new text repaints only where the old or the new text stands: the
     * rest of the display, and the panels behind its frame, look as they
     * did, and drawing them again for every reading of a stream was most
     * of what showing the stream cost. */
    void showText(const QString &text)
    {
        const QRect before = m_paintedText;
        std::vector<Cell> shown;
        if (m_paintedCells) {
            shown = std::move(m_cells.cells);
            m_cellsValid = false;
        }
        setAttribute(Qt::WA_UpdatesDisabled, true);
        setText(text);
        setAttribute(Qt::WA_UpdatesDisabled, false);
        if (m_paintedCells) {
            if (const CellText *now = cellText()) {
                // Only where cells changed: a new reading mostly keeps its
                // first digits where they stood.
                QRect changed;
                for (const Cell &cell : shown)
                    if (std::find(now->cells.begin(), now->cells.end(), cell) == now->cells.end())
                        changed |= cell.rect();
                for (const Cell &cell : now->cells)
                    if (std::find(shown.begin(), shown.end(), cell) == shown.end())
                        changed |= cell.rect();
                update(changed);
                return;
            }
        }
        update(before.united(textArea()));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_backdrop.building())
            return; // the window is being drawn for the picture: leave this out
        m_paintedText = rect(); // unless the text is placed below
        m_paintedCells = false;
        if (!m_backdrop.ready()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        if (const CellText *cells = cellText()) {
            ++g_textsPlaced;
            // The paint is clipped to its region: one copy of the panel covers it.
            const QRect bounds = event->region().boundingRect();
            painter.drawPixmap(bounds, m_backdrop.base(), bounds);
            QRect area;
            for (const Cell &cell : cells->cells) {
                if (bounds.intersects(cell.rect()))
                    painter.drawPixmap(cell.at, cell.picture, cell.source);
                area |= cell.rect();
            }
            m_paintedText = area;
            m_paintedCells = true;
            return;
        }
        QPoint at;
        QRect clip;
        LaidOutText *entry = placeText(&at, &clip);
        if (!entry) {
            painter.drawPixmap(0, 0, m_backdrop.under());
            painter.end();
            QLineEdit::paintEvent(event);
            return;
        }
        ++g_textsPlaced;
        const QRect area = textAreaOf(*entry, at, clip);
        m_paintedText = area;
        const QPixmap &picture = textPicture(entry, at, clip, area);
        // The text's picture holds the panel beneath the text: the panel is
        // copied only where the repaint reaches beyond it.
        const QRegion panel =
            picture.hasAlphaChannel() ? event->region() : event->region().subtracted(area);
        if (!panel.isEmpty()) {
            painter.setClipRegion(panel);
            painter.drawPixmap(0, 0, m_backdrop.base());
            painter.setClipping(false);
        }
        painter.drawPixmap(area.topLeft(), picture);
    }

private:
    /* A glyph's kept picture where it is drawn. */
    struct Cell {
        QPoint at;
        QPixmap picture;
        QRect source;

        QRect rect() const { return QRect(at, source.size()); }
        bool operator==(const Cell &o) const
        {
            return at == o.at && source == o.source && picture.cacheKey() == o.picture.cacheKey();
        }
    };

    /* The shown text as cells, and what they were placed for. */
    struct CellText {
        QString text;
        qint64 base = 0;
        QRgb colour = 0;
        QRect contents;
        Qt::Alignment alignment;
        std::vector<Cell> cells;
    };

    /* What a Latin-1 character's glyph is in the display's font. */
    struct CharGlyph {
        quint32 glyph = 0;
        qreal advance = 0;
        QRectF ink;
    };

    QStyleOptionFrame panelOption() const
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        return option;
    }

    void paintPanel(QPainter *painter)
    {
        const QStyleOptionFrame option = panelOption();
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, painter, this);
    }

    /* A text's layout and picture, kept: a stream of readings shows the
     * same few texts again and again. */
    struct LaidOutText {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        QRect ink; /* the glyphs' boxes about the baseline's start, as QLineEdit measures them */
        /* The text drawn over the panel's picture, cut to where it stands:
         * drawing a large text blends every pixel of its glyphs. */
        QPixmap picture;
        QRect pictureArea;
        QPoint pictureAt;
        QRgb pictureColour = 0;
    };
    static constexpr size_t kKeptLayouts = 32;

    /* The layout of a text in the display's font, from the kept ones. */
    /* A text laid out in one line in the display's font, as QLineEdit
     * lays it out. */
    std::unique_ptr<QTextLayout> lineLayout(const QString &text) const
    {
        auto layout = std::make_unique<QTextLayout>(text, font());
        layout->setCacheEnabled(true); // drawn as laid out, not shaped again
        QTextOption option = layout->textOption();
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout->setTextOption(option);
        layout->beginLayout();
        layout->createLine();
        layout->endLayout();
        return layout;
    }

    LaidOutText &laidOut(const QString &text)
    {
        for (size_t i = 0; i < m_laidOut.size(); ++i) {
            if (m_laidOut[i].text == text) {
                std::rotate(m_laidOut.begin(), m_laidOut.begin() + i, m_laidOut.begin() + i + 1);
                return m_laidOut.front();
            }
        }
        LaidOutText entry;
        entry.text = text;
        entry.layout = lineLayout(text);
        entry.ink = fontMetrics().boundingRect(text);
        if (m_laidOut.size() == kKeptLayouts)
            m_laidOut.pop_back();
        m_laidOut.insert(m_laidOut.begin(), std::move(entry));
        return m_laidOut.front();
    }

    /* Where the style puts the text, asked again only when the panel's
     * picture is new (a new size, style, font or state). */
    QRect contentsRect()
    {
        const qint64 key = m_backdrop.base().cacheKey();
        if (key != m_contentsFor) {
            const QStyleOptionFrame option = panelOption();
            m_contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
            m_contentsFor = key;
            m_laidOut.clear(); // the font may be another
            m_glyphs.clear();
            m_cellsValid = false;
            if (font() != m_learntFont || logicalDpiY() != m_learntDpi) {
                m_learntFont = font();
                m_learntDpi = logicalDpiY();
                m_raw = QRawFont();
                m_charGlyphs.clear();
                m_laidOutPairs.clear();
                m_laidOutLast.clear();
                m_advancesUnfit = false;
            }
            m_flatFor = QRect();
        }
        return m_contents.marginsRemoved(textMargins());
    }

    /* The text's layout and place as QLineEdit's own paint has them, or
     * null where that paint does more than draw the text. */
    LaidOutText *placeText(QPoint *at, QRect *clip)
    {
        const QString shown = text();
        if (!placeable(shown))
            return nullptr;
        const QRect r = contentsRect();
        LaidOutText &entry = laidOut(shown);
        const QTextLine line = entry.layout->lineAt(0);
        if (!line.isValid() ||
            !placeLine(r, line.naturalTextWidth(), line.ascent(), entry.ink.height(), at))
            return nullptr;
        *clip = r;
        return &entry;
    }

    /* Whether QLineEdit's own paint does no more than draw the text. */
    bool placeable(const QString &shown) const
    {
        return isReadOnly() && !hasFocus() && !hasSelectedText() &&
               echoMode() == QLineEdit::Normal && !shown.isEmpty() && !isRightToLeft() &&
               !shown.isRightToLeft();
    }

    /* Where QLineEdit draws a line of text of the given width, ascent and
     * ink height in the contents r; false where it scrolls the line. */
    bool placeLine(const QRect &r, qreal naturalWidth, qreal ascent, int inkHeight, QPoint *at)
    {
        const QFontMetrics metrics = fontMetrics();
        const int height = qMax(inkHeight, metrics.height());
        const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
        constexpr int kHorizontalMargin = 2, kVerticalMargin = 1; // QLineEdit's own
        int top;
        if (alignment & Qt::AlignBottom)
            top = r.y() + r.height() - height - kVerticalMargin;
        else if (alignment & Qt::AlignTop)
            top = r.y() + kVerticalMargin;
        else
            top = r.y() + (r.height() - height + 1) / 2;
        const QRect lineRect(r.x() + kHorizontalMargin, top, r.width() - 2 * kHorizontalMargin,
                             height);
        const int widthUsed = qRound(naturalWidth) + 1;
        if (widthUsed > lineRect.width())
            return false; // scrolled: QLineEdit keeps that state itself
        int scroll = 0;
        if (alignment & Qt::AlignRight)
            scroll = widthUsed - lineRect.width() + 1;
        else if (alignment & Qt::AlignHCenter)
            scroll = (widthUsed - lineRect.width()) / 2;
        *at = lineRect.topLeft() - QPoint(scroll, qRound(ascent) - metrics.ascent());
        return true;
    }

    static constexpr int kEdge = 2; // antialiased edges beyond the glyphs' boxes

    /* Where a placed text's glyphs stand. */
    static QRect textAreaOf(const LaidOutText &entry, QPoint at, const QRect &clip)
    {
        const QPoint baseline = at + QPoint(0, qRound(entry.layout->lineAt(0).ascent()));
        return entry.ink.translated(baseline).adjusted(-kEdge, -kEdge, kEdge, kEdge) & clip;
    }

    /* Where the shown text's glyphs stand, or the whole display where
     * QLineEdit paints it some other way. */
    QRect textArea()
    {
        QPoint at;
        QRect clip;
        const LaidOutText *entry = placeText(&at, &clip);
        return entry ? textAreaOf(*entry, at, clip) : rect();
    }

    /* The kept picture of a placed text, drawn again when its place or
     * colour is another (a new panel picture drops the kept texts). */
    const QPixmap &textPicture(LaidOutText *entry, QPoint at, const QRect &clip, const QRect &area)
    {
        const QRgb colour = palette().text().color().rgba();
        if (entry->pictureArea == area && entry->pictureAt == at &&
            entry->pictureColour == colour && !entry->picture.isNull())
            return entry->picture;
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(area.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        if (!picture.isNull()) {
            QPainter painter(&picture);
            painter.translate(-area.topLeft());
            painter.drawPixmap(0, 0, m_backdrop.base());
            if (!drawKeptGlyphs(&painter, *entry, at, clip, colour)) {
                painter.setClipRect(clip);
                painter.setPen(QColor::fromRgba(colour));
                entry->layout->draw(&painter, at);
            }
        }
        entry->picture = picture;
        entry->pictureArea = area;
        entry->pictureAt = at;
        entry->pictureColour = colour;
        return entry->picture;
    }

    /* A picture whose opaque pixels read as 0xAARRGGBB words, converted
     * only where it is not already so. */
    static QImage asOpaqueWords(const QImage &image)
    {
        switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return image;
        default:
            return image.convertToFormat(QImage::Format_ARGB32);
        }
    }

    /* The part of the panel's picture inside the text's clip that is all
     * one colour, found once per picture; empty where there is none. */
    QRect flatPart(const QRect &clip, QRgb *colour)
    {
        if (m_flatFor != clip) {
            m_flatFor = clip;
            m_flat = QRect();
            const QImage panel = asOpaqueWords(m_backdrop.base().toImage());
            QRect r = clip & panel.rect();
            if (!r.isEmpty() && panel.devicePixelRatio() == 1.0) {
                const auto at = [&](int x, int y) {
                    return reinterpret_cast<const QRgb *>(panel.constScanLine(y))[x];
                };
                m_flatColour = at(r.center().x(), r.center().y());
                const auto flatRow = [&](int y) {
                    for (int x = r.left(); x <= r.right(); ++x)
                        if (at(x, y) != m_flatColour)
                            return false;
                    return true;
                };
                const auto flatColumn = [&](int x) {
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        if (at(x, y) != m_flatColour)
                            return false;
                    return true;
                };
                // Rounded corners and frames reach in from the edges.
                for (bool moved = true; moved && !r.isEmpty();) {
                    moved = false;
                    for (; !r.isEmpty() && !flatRow(r.top()); moved = true)
                        r.setTop(r.top() + 1);
                    for (; !r.isEmpty() && !flatRow(r.bottom()); moved = true)
                        r.setBottom(r.bottom() - 1);
                    for (; !r.isEmpty() && !flatColumn(r.left()); moved = true)
                        r.setLeft(r.left() + 1);
                    for (; !r.isEmpty() && !flatColumn(r.right()); moved = true)
                        r.setRight(r.right() - 1);
                }
                bool flat = !r.isEmpty() && qAlpha(m_flatColour) == 255;
                for (int y = r.top(); flat && y <= r.bottom(); ++y)
                    flat = flatRow(y);
                if (flat)
                    m_flat = r;
            }
        }
        *colour = m_flatColour;
        return m_flat;
    }

    /* A glyph alone over the flat panel, at its place within its cell. */
    struct GlyphPicture {
        QPixmap picture;
        QRect drawn; /* within the picture, where the glyph changed a pixel */
    };
    using GlyphKey = std::tuple<quint32, qreal, qreal, int, int, QRgb, QRgb>;
    static constexpr size_t kKeptGlyphs = 128;

    const GlyphPicture &glyphPicture(const QRawFont &font, quint32 glyph, QPointF at, QSize size,
                                QRgb colour, QRgb behind)
    {
        const GlyphKey key{glyph, at.x(), at.y(), size.width(), size.height(), colour, behind};
        const auto kept = m_glyphs.find(key);
        if (kept != m_glyphs.end())
            return kept->second;
        QPixmap picture(size);
        picture.fill(QColor::fromRgba(behind));
        QPainter painter(&picture);
        painter.setPen(QColor::fromRgba(colour));
        QGlyphRun one;
        one.setRawFont(font);
        one.setGlyphIndexes({glyph});
        one.setPositions({at});
        painter.drawGlyphRun(QPointF(0, 0), one);
        painter.end();
        const QImage drawn = asOpaqueWords(picture.toImage());
        QRect changed;
        for (int y = 0; y < drawn.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            int left = 0, right = drawn.width() - 1;
            while (left <= right && line[left] == behind)
                ++left;
            while (right >= left && line[right] == behind)
                --right;
            if (left <= right)
                changed |= QRect(left, y, right - left + 1, 1);
        }
        return m_glyphs.emplace(key, GlyphPicture{picture, changed}).first->second;
    }

    /* Draws a placed text from kept pictures of its glyphs, each drawn
     * alone over the panel's colour: a stream of readings shows the same
     * ten digits in ever new orders, and blending each glyph's every pixel
     * again was most of a new text's cost. Where that cannot give the
     * line's own pixels (keptCells), nothing is drawn and false is
     * returned. */
    bool drawKeptGlyphs(QPainter *painter, const LaidOutText &entry, QPoint at, const QRect &clip,
                        QRgb colour)
    {
        std::vector<Cell> cells;
        const QList<QGlyphRun> runs = entry.layout->glyphRuns();
        if (runs.size() != 1)
            return false;
        const QGlyphRun &run = runs.front();
        if (run.overline() || run.underline() || run.strikeOut() ||
            !keptCells(run.rawFont(), run.glyphIndexes(), run.positions(), at, clip, colour, &cells))
            return false;
        for (const Cell &cell : cells)
            painter->drawPixmap(cell.at, cell.picture, cell.source);
        return true;
    }

    /* Where each glyph of a line placed at `at` is drawn from its kept
     * picture. The pixels are those of drawing the line only where the
     * pixels each glyph changes stand apart from the others' over a part
     * of the panel of one colour; where not, false. */
    bool keptCells(const QRawFont &font, const QList<quint32> &glyphs,
                   const QList<QPointF> &positions, QPoint at, const QRect &clip, QRgb colour,
                   std::vector<Cell> *cells)
    {
        if (devicePixelRatioF() != 1.0)
            return false;
        QRgb behind = 0;
        const QRect flat = flatPart(clip, &behind);
        if (flat.isEmpty() || glyphs.size() != positions.size() ||
            size_t(glyphs.size()) > kKeptGlyphs)
            return false;
        // The pictures stay where they are while this text is drawn.
        if (m_glyphs.size() + size_t(glyphs.size()) > kKeptGlyphs)
            m_glyphs.clear();
        cells->clear();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF ink = font.boundingRect(glyphs[i]);
            if (ink.isEmpty())
                continue; // a space draws nothing
            const QPointF where = positions[i] + QPointF(at);
            const QRect cell =
                ink.translated(where).toAlignedRect().adjusted(-kEdge, -kEdge, kEdge, kEdge);
            const GlyphPicture &picture = glyphPicture(
                font, glyphs[i], where - QPointF(cell.topLeft()), cell.size(), colour, behind);
            const QRect drawn = picture.drawn.translated(cell.topLeft());
            if (drawn.isEmpty())
                continue;
            if (!flat.contains(drawn))
                return false;
            for (const Cell &other : *cells)
                if (other.rect().intersects(drawn))
                    return false;
            cells->push_back({drawn.topLeft(), picture.picture, picture.drawn});
        }
        return true;
    }

    /* The shown text as kept glyph pictures in their cells, or null where
     * it is drawn another way. */
    const CellText *cellText()
    {
        const QString shown = text();
        if (!m_backdrop.ready() || devicePixelRatioF() != 1.0 || !placeable(shown) ||
            m_backdrop.base().hasAlphaChannel())
            return nullptr;
        const QRect r = contentsRect(); // a new panel picture drops what was kept
        const QRgb colour = palette().text().color().rgba();
        const qint64 base = m_backdrop.base().cacheKey();
        const Qt::Alignment alignment = this->alignment();
        if (m_cellsValid && m_cells.text == shown && m_cells.base == base &&
            m_cells.colour == colour && m_cells.contents == r && m_cells.alignment == alignment)
            return &m_cells;
        m_cellsValid = false;
        CellText next{shown, base, colour, r, alignment, {}};
        if (!cellsFromAdvances(shown, r, colour, &next.cells) &&
            !cellsFromLayout(shown, r, colour, &next.cells))
            return nullptr;
        m_cells = std::move(next);
        m_cellsValid = true;
        return &m_cells;
    }

    /* The cells of a text laid out by Qt, whose glyphs' places teach the
     * advances below. */
    bool cellsFromLayout(const QString &shown, const QRect &r, QRgb colour, std::vector<Cell> *cells)
    {
        LaidOutText &entry = laidOut(shown);
        const QTextLine line = entry.layout->lineAt(0);
        QPoint at;
        if (!line.isValid() ||
            !placeLine(r, line.naturalTextWidth(), line.ascent(), entry.ink.height(), &at))
            return false;
        const QList<QGlyphRun> runs = entry.layout->glyphRuns();
        if (runs.size() != 1)
            return false;
        const QGlyphRun &run = runs.front();
        if (run.overline() || run.underline() || run.strikeOut())
            return false;
        learnAdvances(shown, run, line);
        return keptCells(run.rawFont(), run.glyphIndexes(), run.positions(), at, r, colour, cells);
    }

    /* A text of Latin-1 characters is laid out without shaping (the text
     * boxes' font), each glyph after the one before by its advance, unless
     * the font kerns the pair. Qt's layout of each new reading was most of
     * what its text cost, so a text whose every neighbouring pair, and its
     * last character, Qt was seen to lay out that way is placed from the
     * kept advances; any other is laid out by Qt. A font whose layout ever
     * differs from its advances is laid out by Qt from then on. */
    bool cellsFromAdvances(const QString &shown, const QRect &r, QRgb colour,
                           std::vector<Cell> *cells)
    {
        if (m_advancesUnfit || !m_raw.isValid() || size_t(shown.size()) > kKeptGlyphs ||
            !m_laidOutLast.count(shown.back().unicode()))
            return false;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(shown.size());
        positions.reserve(shown.size());
        qreal x = 0, top = 0, bottom = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i > 0 && !m_laidOutPairs.count(pairKey(shown[i - 1], shown[i])))
                return false;
            const CharGlyph *glyph = charGlyph(shown[i]);
            if (!glyph)
                return false;
            glyphs.append(glyph->glyph);
            positions.append(QPointF(x, m_baseline));
            x += glyph->advance;
            top = qMin(top, glyph->ink.top());
            bottom = qMax(bottom, glyph->ink.bottom());
        }
        // The line's height is the font's, unless the glyphs reach beyond it.
        if (std::ceil(bottom - top) + 2 >= fontMetrics().height())
            return false;
        QPoint at;
        if (!placeLine(r, x, m_ascent, 0, &at) ||
            !keptCells(m_raw, glyphs, positions, at, r, colour, cells))
            return false;
        ++g_textsFromAdvances;
        return true;
    }

    const CharGlyph *charGlyph(QChar c)
    {
        if (c.unicode() >= 0x100 || !m_raw.isValid())
            return nullptr;
        auto found = m_charGlyphs.find(c.unicode());
        if (found == m_charGlyphs.end()) {
            std::optional<CharGlyph> glyph;
            const QList<quint32> indexes = m_raw.glyphIndexesForString(QString(c));
            if (indexes.size() == 1 && indexes[0] != 0) {
                const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(indexes);
                if (advances.size() == 1)
                    glyph = CharGlyph{indexes[0], advances[0].x(), m_raw.boundingRect(indexes[0])};
            }
            found = m_charGlyphs.emplace(c.unicode(), glyph).first;
        }
        return found->second ? &*found->second : nullptr;
    }

    static quint32 pairKey(QChar a, QChar b) { return quint32(a.unicode()) << 16 | b.unicode(); }

    /* Learns at once how the font lays out every pair of the characters
     * readings are written in, and each of them last, from Qt's layout of
     * them all: the first readings of a stream are then placed from the
     * kept advances too. */
    void learnReadingCharacters()
    {
        const QString characters = QStringLiteral("0123456789.-");
        QString pairs;
        for (QChar first : characters)
            for (QChar second : characters)
                pairs.append(first).append(second);
        learnFromLayout(pairs);
        for (QChar last : characters)
            learnFromLayout(QString(last));
    }

    void learnFromLayout(const QString &text)
    {
        const std::unique_ptr<QTextLayout> layout = lineLayout(text);
        const QList<QGlyphRun> runs = layout->glyphRuns();
        if (runs.size() == 1 && layout->lineAt(0).isValid())
            learnAdvances(text, runs.front(), layout->lineAt(0));
    }

    /* Compares Qt's layout of a text with the kept advances: the pairs and
     * the last character it shows to be laid out by their advances. */
    void learnAdvances(const QString &shown, const QGlyphRun &run, const QTextLine &line)
    {
        if (m_advancesUnfit)
            return;
        const QRawFont font = run.rawFont();
        if (!m_raw.isValid()) {
            m_raw = font;
            m_ascent = line.ascent();
            m_baseline = run.positions().value(0).y();
            learnReadingCharacters();
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.size() != shown.size() || positions.size() != shown.size())
            return; // not a glyph for each character: nothing to learn
        std::vector<const CharGlyph *> chars;
        for (QChar c : shown) {
            chars.push_back(charGlyph(c));
            if (!chars.back())
                return; // beyond Latin-1 or not in the font
        }
        bool fits = font == m_raw && line.ascent() == m_ascent;
        qreal x = 0;
        for (qsizetype i = 0; fits && i < shown.size(); ++i) {
            fits = chars[i]->glyph == glyphs[i] && positions[i] == QPointF(x, m_baseline);
            x += chars[i]->advance;
        }
        if (!fits) {
            m_advancesUnfit = true;
            return;
        }
        for (qsizetype i = 1; i < shown.size(); ++i)
            m_laidOutPairs.insert(pairKey(shown[i - 1], shown[i]));
        if (line.naturalTextWidth() == x)
            m_laidOutLast.insert(shown.back().unicode());
    }

    rt::Backdrop m_backdrop;
    /* Where the last paint drew the text (the whole display where QLineEdit
     * drew it): a new text repaints there, whatever has moved it since. */
    QRect m_paintedText;
    std::vector<LaidOutText> m_laidOut; /* the most recently shown first */
    QRect m_contents;
    qint64 m_contentsFor = 0; /* the panel picture m_contents was asked for */
    std::map<GlyphKey, GlyphPicture> m_glyphs;
    CellText m_cells;
    bool m_cellsValid = false;
    bool m_paintedCells = false; /* the last paint drew m_cells */
    /* What Qt's layouts taught of the display's font (cellsFromAdvances). */
    QFont m_learntFont;
    int m_learntDpi = 0;
    QRawFont m_raw;
    qreal m_ascent = 0, m_baseline = 0;
    std::map<char16_t, std::optional<CharGlyph>> m_charGlyphs;
    std::set<quint32> m_laidOutPairs;
    std::set<char16_t> m_laidOutLast;
    bool m_advancesUnfit = false;
    QRect m_flatFor; /* the clip m_flat was found in, for the panel picture of m_contentsFor */
    QRect m_flat;
    QRgb m_flatColour = 0;
};

} // namespace

namespace rt {

QColor paintedBehind(const QWidget *w)
{
    // The nearest ancestor that paints where w stands: a tab control's
    // pane, a widget that fills its background, the window.
    QWidget *base = w->parentWidget();
    while (base && !base->isWindow() && !qobject_cast<QTabWidget *>(base) &&
           !base->autoFillBackground() && !base->testAttribute(Qt::WA_StyledBackground))
        base = base->parentWidget();
    if (!base || w->size().isEmpty())
        return w->palette().color(QPalette::Window);
    const QRect where(w->mapTo(base, QPoint(0, 0)), w->size());
    QImage picture(where.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(base->palette().color(QPalette::Window));
    // The base alone, none of its children (w's own text among them).
    renderWithoutHidden(base, &picture, QRegion(where), QWidget::DrawWindowBackground);
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2) {
        const QRgb *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); x += 2)
            ++counts[line[x] | 0xFF000000u];
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    return most == counts.end() ? base->palette().color(QPalette::Window) : QColor(most->first);
}

/* Whether a label's text measures as the sum of its glyphs' advances:
 * one plain line, no mnemonic, nothing trailing that the measure leaves
 * out. */
static bool measuresByAdvance(const QLabel *label, const QString &text)
{
    if (label->textFormat() != Qt::PlainText || label->buddy() || text.isEmpty() ||
        text.back().isSpace())
        return false;
    for (QChar c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return false;
    return true;
}

/* QLabel asks the window to lay itself out again for every new text, and
 * for the time of the latest reading, new every second, that pass over
 * every page was the largest part of what showing a stream cost. A widget
 * that is hidden asks nothing of its layout, so the text is set while the
 * label reads as hidden; where its size hints then differ, the layout is
 * asked as Qt would have asked it. A new line of the same advance as the
 * one shown has the same hints, and measuring its advance is a third of
 * asking the hints. The label repaints as setText has it repaint. A
 * wrapped label's height follows its text, so it is left to Qt. */
void setLabelTextInPlace(QLabel *label, const QString &text, LabelMeasure *shown)
{
    if (label->wordWrap() || label->isHidden()) {
        label->setText(text);
        return;
    }
    LabelMeasure now{text, label->font(), -1};
    if (shown && measuresByAdvance(label, text))
        now.advance = QFontMetricsF(label->fontMetrics()).horizontalAdvance(text);
    const bool sameAdvance = shown && now.advance >= 0 && shown->advance == now.advance &&
                             shown->text == label->text() && shown->font == now.font;
    QSize hint, least;
    if (!sameAdvance) {
        hint = label->sizeHint();
        least = label->minimumSizeHint();
    }
    label->setAttribute(Qt::WA_WState_Hidden, true);
    label->setText(text);
    label->setAttribute(Qt::WA_WState_Hidden, false);
    if (!sameAdvance && (label->sizeHint() != hint || label->minimumSizeHint() != least))
        label->updateGeometry();
    if (shown)
        *shown = std::move(now);
}

QWidget *createLineEdit(QWidget *parent)
{
    return new DisplayEdit(parent);
}

void setDisplayText(QLineEdit *edit, const QString &text)
{
    if (edit->text() == text)
        return;
    auto *display = dynamic_cast<DisplayEdit *>(edit);
    if (!display || !edit->isVisible() || edit->testAttribute(Qt::WA_UpdatesDisabled)) {
        edit->setText(text);
        return;
    }
    display->showText(text);
}

} // namespace rt
