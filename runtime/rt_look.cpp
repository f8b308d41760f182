/*
 * rt_look.cpp - the look of a panel that asks for it (its top widget's
 * rtLook property is "panel"): group boxes framed by a thin rounded line
 * with the bold title standing on it, read-only text boxes drawn as
 * rounded display boxes, roomier push buttons, and a rounded card behind
 * a frame whose rtLook is "card". A text box whose rtLook is "reading" is
 * the large reading (on the base colour), "unit" its unit (no box).
 *
 * It is a style over the desktop's own rather than a style sheet: a sheet
 * sends every widget of the window through Qt's style-sheet style, which
 * matches every rule against every widget and its ancestors at start-up
 * and on every polish, and that was a sixth of the start-up. The colours
 * are the application palette's usable ones, so that the boxes and titles
 * of a dimmed page read as those of a usable one.
 */
#include "runtime/rt_internal.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>

namespace {

enum class Part { None, GroupBox, Display, Reading, Unit, Button, Card };

/* A part's box, outside in: margins, a border of `border` pixels (rounded
 * by `radius`), paddings, then the contents. */
struct Box {
    QMargins margin;
    int border = 0;
    int radius = 0;
    QMargins padding;
    QPalette::ColorRole background = QPalette::NoRole; /* NoRole: none painted */
    bool transparent = false; /* a box that is see-through, not just unpainted */
    bool native = false; /* the border is the desktop style's, as thick as its frames */
};

Box boxOf(Part part)
{
    switch (part) {
    case Part::GroupBox: return {QMargins(0, 10, 0, 0), 1, 6, QMargins(8, 10, 8, 8)};
    case Part::Display: return {{}, 1, 3, QMargins(4, 2, 4, 2), QPalette::AlternateBase};
    case Part::Reading: return {{}, 1, 6, QMargins(4, 2, 4, 2), QPalette::Base};
    case Part::Unit: return {{}, 0, 0, QMargins(4, 2, 4, 2), QPalette::NoRole, true};
    case Part::Button: return {{}, 0, 0, QMargins(14, 5, 14, 5), QPalette::NoRole, false, true};
    case Part::Card: return {{}, 1, 8, {}, QPalette::Base};
    case Part::None: break;
    }
    return {};
}

/* The group box title: this far right of the box's left edge, with this
 * much room on either side where the frame line stops. */
constexpr int kTitleLeft = 10;
constexpr int kTitleRoom = 4;

QString lookOf(const QWidget *w)
{
    return w->property("rtLook").toString();
}

/* The look is asked for by a panel's top widget, and reaches the windows
 * that stand on it (a dialog on the main window). Only windows are asked:
 * the style is asked about every widget many times, and a property is
 * looked up by name. */
bool inLookedPanel(const QWidget *w)
{
    for (w = w->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (lookOf(w) == QLatin1String("panel"))
            return true;
    return false;
}

Part partOf(const QWidget *w)
{
    if (!w)
        return Part::None;
    Part part = Part::None;
    if (qobject_cast<const QGroupBox *>(w)) {
        part = Part::GroupBox;
    } else if (qobject_cast<const QPushButton *>(w)) {
        part = Part::Button;
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // The text box inside a combo or spin box is part of that control.
        const QWidget *parent = w->parentWidget();
        if (!edit->isReadOnly() || qobject_cast<const QComboBox *>(parent) ||
            qobject_cast<const QAbstractSpinBox *>(parent))
            return Part::None;
        const QString look = lookOf(w);
        part = look == QLatin1String("reading") ? Part::Reading
             : look == QLatin1String("unit")    ? Part::Unit
                                                : Part::Display;
    } else if (w->metaObject() == &QFrame::staticMetaObject &&
               lookOf(w) == QLatin1String("card")) {
        part = Part::Card;
    }
    return part != Part::None && inLookedPanel(w) ? part : Part::None;
}

QColor usable(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role);
}

QRect borderRect(const Box &box, const QRect &r)
{
    return r.marginsRemoved(box.margin);
}

QRect contentsRect(const Box &box, const QRect &r)
{
    const QMargins border(box.border, box.border, box.border, box.border);
    return borderRect(box, r).marginsRemoved(border).marginsRemoved(box.padding);
}

QSize boxSize(const Box &box, const QSize &contents)
{
    const QMargins all = box.margin + box.padding +
                         QMargins(box.border, box.border, box.border, box.border);
    return contents.grownBy(all);
}

/* The inside of a rounded border, for filling behind it: a path along the
 * middle of the border line. The lower left corner starts half a pixel
 * lower than the others, as the frames this look was drawn with had it. */
QPainterPath insideBorder(const QRectF &r, qreal radius)
{
    const qreal d = 2 * radius - 1; /* the corner's diameter, inside the line */
    QPainterPath path;
    qreal y = r.y() + 0.5;
    path.moveTo(r.x() + radius, y);
    path.lineTo(r.right() - radius, y);
    qreal x = r.right() - 0.5;
    path.arcTo(x - 2 * radius + 1, y, d, d, 90, -90);
    path.lineTo(x, r.bottom() - radius);
    y = r.bottom() - 0.5;
    path.arcTo(x - 2 * radius + 1, y - 2 * radius + 1, d, d, 0, -90);
    path.lineTo(r.x() + radius, y);
    x = r.x() + 0.5;
    path.arcTo(x, r.bottom() - 2 * radius + 0.5, d, d, 270, -90);
    path.lineTo(x, r.y() + radius);
    path.arcTo(x, r.y() + 0.5, d, d, 180, -90);
    path.closeSubpath();
    return path;
}

void fillBox(QPainter *p, const Box &box, const QRect &r)
{
    if (box.background == QPalette::NoRole)
        return;
    const QColor color = usable(box.background);
    if (box.border == 0 || box.radius == 0) {
        p->fillRect(r, color);
        return;
    }
    const bool antialiased = p->testRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::Antialiasing);
    p->fillPath(insideBorder(QRectF(r), box.radius), color);
    p->setRenderHint(QPainter::Antialiasing, antialiased);
}

/* A one-pixel border rounded by `radius`: each side a straight run between
 * its corners, and each corner two eighths of a circle, one drawn with
 * each side it joins (where they meet they overlap, which gives the
 * corner's middle its weight). Sides in the order bottom, right, left,
 * top, each with its corners in turn. */
void strokeBorder(QPainter *p, const QRect &rect, int radius, const QColor &color)
{
    const QRectF r(rect);
    const qreal x0 = r.x(), y0 = r.y(), x1 = r.x() + r.width(), y1 = r.y() + r.height();
    const qreal d = 2 * radius - 1;
    struct Arc {
        qreal x, y;
        int start, span; /* sixteenths of a degree */
    };
    struct Side {
        QRectF run;
        Arc first, second;
    };
    const Side sides[] = {
        {QRectF(x0 + radius, y1 - 1, r.width() - 2 * radius, 1),
         {x0 + 0.5, y1 - 2 * radius + 0.5, -90 * 16, -45 * 16},
         {x1 - 2 * radius + 0.5, y1 - 2 * radius + 0.5, -90 * 16, 45 * 16}},
        {QRectF(x1 - 1, y0 + radius, 1, r.height() - 2 * radius),
         {x1 - 2 * radius + 0.5, y0 + 0.5, 45 * 16, -45 * 16},
         {x1 - 2 * radius + 0.5, y1 - 2 * radius + 0.5, 315 * 16, 45 * 16}},
        {QRectF(x0, y0 + radius, 1, r.height() - 2 * radius),
         {x0 + 0.5, y0 + 0.5, 135 * 16, 45 * 16},
         {x0 + 0.5, y1 - 2 * radius + 0.5, 180 * 16, 45 * 16}},
        {QRectF(x0 + radius, y0, r.width() - 2 * radius, 1),
         {x0 + 0.5, y0 + 0.5, 135 * 16, -45 * 16},
         {x1 - 2 * radius + 0.5, y0 + 0.5, 45 * 16, 45 * 16}},
    };
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1, Qt::SolidLine, Qt::SquareCap);
    for (const Side &side : sides) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawRect(side.run);
        p->setBrush(Qt::NoBrush);
        p->setPen(pen);
        for (const Arc &arc : {side.first, side.second})
            p->drawArc(QRectF(arc.x, arc.y, d, d), arc.start, arc.span);
    }
    p->restore();
}

void drawBox(QPainter *p, const Box &box, const QRect &r)
{
    const QRect border = borderRect(box, r);
    fillBox(p, box, border);
    if (box.border > 0)
        strokeBorder(p, border, box.radius, usable(QPalette::Mid));
}

QFont titleFont(const QWidget *w)
{
    QFont font = w ? w->font() : QApplication::font();
    font.setBold(true);
    return font;
}

/* A standard icon read when it is first drawn or measured. Qt reads its
 * pictures through the image plugins, and finding which one reads a
 * picture loads every plugin there is (SVG, GIF, JPEG...): a menu bar
 * asks for its overflow button's icon when it is made, and that button
 * shows only on a window too narrow for the menus. It always has one. */
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(const QStyle *style, QStyle::StandardPixmap which, const QWidget *widget)
        : m_style(style), m_which(which), m_widget(widget)
    {
    }

    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(p, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    /* A standard icon is there to be drawn; asking whether it is empty
     * must not read it. */
    bool isNull() override { return m_read && m_icon.isNull(); }
    QIconEngine *clone() const override { return new DeferredIcon(*this); }

private:
    const QIcon &icon()
    {
        if (!m_read) {
            m_read = true;
            if (m_style)
                m_icon = m_style->standardIcon(m_which, nullptr, m_widget);
        }
        return m_icon;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    bool m_read = false;
    QIcon m_icon;
};

class PanelLook : public QProxyStyle {
public:
    explicit PanelLook(const QString &base) : QProxyStyle(base) {}

    void polish(QWidget *w) override
    {
        QProxyStyle::polish(w);
        const Part part = partOf(w);
        // A group box measures its frame when its title is set, which a
        // resource does before its panel asks for the look.
        if (part == Part::GroupBox) {
            QEvent restyled(QEvent::StyleChange);
            QCoreApplication::sendEvent(w, &restyled);
        }
        if (part == Part::Card)
            w->setAttribute(Qt::WA_StyledBackground, true);
        if (part == Part::Display || part == Part::Reading || part == Part::Unit)
            setBoxPalette(w, boxOf(part));
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption *opt,
                       const QWidget *w) const override
    {
        // Only the overflow buttons' icons wait: they are asked for when a
        // bar is made and seldom shown. An icon for an option in hand may
        // depend on it, and one that may turn out empty must say so.
        const bool overflow = which == SP_ToolBarHorizontalExtensionButton ||
                              which == SP_ToolBarVerticalExtensionButton;
        if (opt || !overflow)
            return QProxyStyle::standardIcon(which, opt, w);
        return QIcon(new DeferredIcon(baseStyle(), which, w));
    }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p,
                       const QWidget *w) const override
    {
        const Part part = partOf(w);
        const bool box = (pe == PE_PanelLineEdit &&
                          (part == Part::Display || part == Part::Reading || part == Part::Unit)) ||
                         (pe == PE_Widget && part == Part::Card);
        if (box) {
            drawBox(p, boxOf(part), opt->rect);
            return;
        }
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }

    void drawControl(ControlElement ce, const QStyleOption *opt, QPainter *p,
                     const QWidget *w) const override
    {
        const Part part = partOf(w);
        if (ce == CE_ShapedFrame && part == Part::Card)
            return; /* its border is drawn with its background */
        if (ce == CE_PushButton && part == Part::Button) {
            if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(opt)) {
                drawButton(button, p, w);
                return;
            }
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *opt, QPainter *p,
                            const QWidget *w) const override
    {
        const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(opt);
        if (cc == CC_GroupBox && group && partOf(w) == Part::GroupBox) {
            drawGroupBox(group, p, w);
            return;
        }
        QProxyStyle::drawComplexControl(cc, opt, p, w);
    }

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *w) const override
    {
        const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(opt);
        if (cc == CC_GroupBox && group && partOf(w) == Part::GroupBox &&
            !(group->subControls & SC_GroupBoxCheckBox)) {
            const Box box = boxOf(Part::GroupBox);
            switch (sc) {
            case SC_GroupBoxFrame: return borderRect(box, opt->rect);
            case SC_GroupBoxContents: return contentsRect(box, opt->rect);
            case SC_GroupBoxLabel:
            case SC_GroupBoxCheckBox: return titleRect(group, w);
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }

    QRect subElementRect(SubElement se, const QStyleOption *opt, const QWidget *w) const override
    {
        const Part part = partOf(w);
        const Box box = boxFor(part, w);
        switch (se) {
        case SE_PushButtonContents:
        case SE_PushButtonFocusRect:
        case SE_PushButtonBevel:
            if (part == Part::Button)
                return visualRect(opt->direction, opt->rect,
                                  se == SE_PushButtonBevel ? borderRect(box, opt->rect)
                                                           : contentsRect(box, opt->rect));
            break;
        case SE_LineEditContents:
            if (part == Part::Display || part == Part::Reading || part == Part::Unit)
                return visualRect(opt->direction, opt->rect, contentsRect(box, opt->rect));
            break;
        case SE_FrameContents:
        case SE_ShapedFrameContents:
            if (part == Part::Card)
                return visualRect(opt->direction, opt->rect, contentsRect(box, opt->rect));
            break;
        default: break;
        }
        return QProxyStyle::subElementRect(se, opt, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption *opt, const QSize &contents,
                           const QWidget *w) const override
    {
        const Part part = partOf(w);
        switch (ct) {
        case CT_PushButton:
            if (part == Part::Button)
                return boxSize(boxFor(part, w), contents);
            break;
        case CT_LineEdit:
            if (part == Part::Display || part == Part::Reading || part == Part::Unit)
                return boxSize(boxOf(part), contents);
            break;
        case CT_GroupBox:
            if (part == Part::GroupBox) {
                // The title is bold, which the group box's own measure is not.
                const auto *group = qstyleoption_cast<const QStyleOptionGroupBox *>(opt);
                if (group && !(group->subControls & SC_GroupBoxCheckBox)) {
                    const QFontMetrics fm(titleFont(w));
                    const QSize title(fm.horizontalAdvance(group->text) +
                                          fm.horizontalAdvance(QLatin1Char(' ')),
                                      fm.height());
                    return boxSize(boxOf(part), title);
                }
                return boxSize(boxOf(part), contents);
            }
            break;
        default: break;
        }
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }

    int pixelMetric(PixelMetric m, const QStyleOption *opt, const QWidget *w) const override
    {
        const Part part = partOf(w);
        switch (m) {
        case PM_DefaultFrameWidth:
            if (part == Part::GroupBox || part == Part::Display || part == Part::Reading ||
                part == Part::Unit || part == Part::Card)
                return boxOf(part).border;
            break;
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
            if (part == Part::Button)
                return 0;
            break;
        default: break;
        }
        return QProxyStyle::pixelMetric(m, opt, w);
    }

private:
    Box boxFor(Part part, const QWidget *w) const
    {
        Box box = boxOf(part);
        if (box.native)
            box.border = baseStyle()->pixelMetric(PM_DefaultFrameWidth, nullptr, w);
        return box;
    }

    /* A text box's colours as its palette, for what Qt draws of it itself
     * (its text): the usable text colour in every state, on the box's
     * background. */
    static void setBoxPalette(QWidget *w, const Box &box)
    {
        QPalette palette = w->palette();
        const QPalette own = palette;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive}) {
            if (box.background != QPalette::NoRole || box.transparent) {
                const QBrush behind = box.transparent ? QBrush(Qt::transparent)
                                                      : QBrush(usable(box.background));
                for (QPalette::ColorRole role :
                     {QPalette::Base, QPalette::Button, w->backgroundRole(), QPalette::Window})
                    palette.setBrush(group, role, behind);
            }
            const QColor ink = usable(QPalette::Text);
            for (QPalette::ColorRole role : {QPalette::ButtonText, w->foregroundRole(),
                                             QPalette::WindowText, QPalette::Text})
                if (!own.isBrushSet(group, role))
                    palette.setColor(group, role, ink);
            if (!own.isBrushSet(group, QPalette::PlaceholderText)) {
                QColor placeholder = ink;
                placeholder.setAlpha((ink.alpha() + 1) / 2);
                palette.setColor(group, QPalette::PlaceholderText, placeholder);
            }
        }
        w->setPalette(palette);
    }

    /* The title's place: its box stands kTitleLeft from the group box's
     * left edge, as wide as the bold title and the room either side. */
    QRect titleRect(const QStyleOptionGroupBox *group, const QWidget *w) const
    {
        const QFontMetrics fm(titleFont(w));
        const QSize title(fm.horizontalAdvance(group->text), fm.height());
        QRect r = alignedRect(group->direction, Qt::AlignLeft | Qt::AlignTop,
                              title + QSize(2 * kTitleRoom, 0), group->rect);
        r.translate(group->direction == Qt::LeftToRight ? kTitleLeft : -kTitleLeft, 0);
        return r.adjusted(kTitleRoom, 0, -kTitleRoom, 0);
    }

    void drawGroupBox(const QStyleOptionGroupBox *group, QPainter *p, const QWidget *w) const
    {
        const Box box = boxOf(Part::GroupBox);
        const QFont font = titleFont(w);
        const QFontMetrics fm(font);
        QRect label = titleRect(group, w);
        // The title is centred in room for it and a space after it.
        label.setSize(label.size().expandedTo(
            QSize(fm.size(Qt::TextShowMnemonic, group->text + QLatin1Char(' ')).width(),
                  fm.height())));
        const bool titled = !group->text.isEmpty();
        p->save();
        if (titled)
            p->setClipRegion(QRegion(group->rect) - label.adjusted(-kTitleRoom, 0, kTitleRoom, 0));
        strokeBorder(p, borderRect(box, group->rect), box.radius, usable(QPalette::Mid));
        p->restore();
        if (!titled)
            return;
        int alignment = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, group, w))
            alignment |= Qt::TextHideMnemonic;
        QPalette palette = group->palette;
        palette.setColor(QPalette::WindowText, usable(QPalette::WindowText));
        palette.setColor(QPalette::Text, usable(QPalette::WindowText));
        const QFont before = p->font();
        p->setFont(font);
        proxy()->drawItemText(p, label, alignment, palette, group->state & State_Enabled,
                              group->text, QPalette::WindowText);
        p->setFont(before);
        if (group->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*group);
            focus.rect = label;
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
        }
    }

    /* The desktop's bevel over the whole button, its label and focus in
     * the padded contents. */
    void drawButton(const QStyleOptionButton *button, QPainter *p, const QWidget *w) const
    {
        proxy()->drawControl(CE_PushButtonBevel, button, p, w);
        QStyleOptionButton label = *button;
        label.rect = subElementRect(SE_PushButtonContents, button, w);
        proxy()->drawControl(CE_PushButtonLabel, &label, p, w);
        if (button->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*button);
            focus.rect = subElementRect(SE_PushButtonFocusRect, button, w);
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, p, w);
        }
    }
};

} // namespace

namespace rt {

void installPanelLook()
{
    QApplication::setStyle(new PanelLook(QApplication::style()->name()));
}

} // namespace rt
