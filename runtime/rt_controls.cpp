/*
 * rt_controls.cpp - values and attributes of controls: texts, checkboxes,
 * LEDs, rings, numerics; dimming, visibility, text colour, control mode,
 * labels. The LED lamp is painted here.
 *
 * Every change made here is the program's own: it runs under
 * ProgrammaticChange, so no widget signal it causes reaches a callback.
 * Tables and strip charts answer their own attributes (rt_table.cpp,
 * rt_chart.cpp); the generic calls hand those on first.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QPlainTextEdit>
#include <QRadialGradient>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using rt::Control;
using rt::Kind;

namespace {

QColor colorFromRgb(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int rgbFromColor(const QColor &c)
{
    return (c.red() << 16) | (c.green() << 8) | c.blue();
}

/* Every QFrame of a resource; one marked rtKind "led" is drawn as a round
 * lamp in its on or off colour, any other is a plain frame.
 *
 * A lamp looks the same from one blink to the next, so each state is drawn
 * once into a picture that later paints copy; the pictures are drawn again
 * when the lamp's size, colours, style or state change. A lamp is painted
 * over a picture of what lies beneath it (rt_display.cpp), so that its
 * blink repaints only itself. A frame that holds others (a styled one:
 * rounded background and border) is drawn for each paint, over the part
 * being painted only: what it holds paints over pictures of its own, so
 * the frame is hardly ever painted again, and a picture kept of it would
 * hold a whole frame's pixels (more than half a megabyte for the result
 * area) for nothing. */
class LedFrame : public QFrame {
public:
    explicit LedFrame(QWidget *parent) : QFrame(parent) {}

    bool lit = false;
    int onRgb = 0x00FF00;
    int offRgb = 0x404040;

    void forgetPictures()
    {
        m_lamp[0] = m_lamp[1] = QPixmap();
        m_shown[0] = m_shown[1] = QPixmap();
        update();
    }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QFrame::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
            // A style sheet's background is drawn into the picture instead.
            m_styledBackground = testAttribute(Qt::WA_StyledBackground);
            setAttribute(Qt::WA_StyledBackground, false);
            forgetPictures();
            break;
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::Resize:
            forgetPictures();
            break;
        default:
            break;
        }
        return handled;
    }

    void paintEvent(QPaintEvent *event) override
    {
        const bool isLed = m_backdrop || property("rtKind").toString() == QLatin1String("led");
        if (!isLed) {
            QPainter(this).drawPixmap(event->rect().topLeft(), drawFrame(event->rect()));
            return;
        }
        if (!m_backdrop) {
            // A lamp blinks: what lies beneath it is copied, not painted again.
            m_backdrop = std::make_unique<rt::Backdrop>(this, nullptr);
            m_backdrop->invalidate();
        }
        if (m_backdrop->building())
            return;
        QPixmap &picture = m_lamp[lit ? 1 : 0];
        if (picture.isNull() || picture.devicePixelRatio() != devicePixelRatioF())
            picture = drawLamp(colorFromRgb(lit ? onRgb : offRgb));
        QPainter painter(this);
        if (m_backdrop->ready())
            painter.drawPixmap(0, 0, litOverBackdrop(lit ? 1 : 0, picture));
        else
            painter.drawPixmap(0, 0, picture);
    }

private:
    /* The lamp drawn over what lies beneath it, once for each state and
     * backdrop: a blink is then one opaque copy. */
    const QPixmap &litOverBackdrop(int state, const QPixmap &lamp)
    {
        const QPixmap &under = m_backdrop->under();
        if (m_shown[state].isNull() || m_shownUnder[state] != under.cacheKey()) {
            QPixmap shown = under;
            QPainter painter(&shown);
            painter.drawPixmap(0, 0, lamp);
            painter.end();
            m_shown[state] = shown;
            m_shownUnder[state] = under.cacheKey();
        }
        return m_shown[state];
    }

    QPixmap blankPicture(const QSize &size) const
    {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        return picture;
    }

    QPixmap drawLamp(const QColor &base) const
    {
        QPixmap picture = blankPicture(size());
        const qreal d = qMin(width(), height()) - 2.0;
        if (d <= 0)
            return picture;
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF lamp((width() - d) / 2.0, (height() - d) / 2.0, d, d);
        // A light spot up left makes it read as a lamp, not a flat disc.
        QRadialGradient shade(lamp.center() - QPointF(d * 0.18, d * 0.18), d * 0.7);
        shade.setColorAt(0.0, base.lighter(170));
        shade.setColorAt(0.5, base);
        shade.setColorAt(1.0, base.darker(150));
        painter.setPen(QPen(QColor(60, 60, 60), 1.0));
        painter.setBrush(shade);
        painter.drawEllipse(lamp);
        return picture;
    }

    /* The part of the frame in the area, drawn as over the whole frame (a
     * transparent picture, then copied), so that its edges look the same
     * whichever part is painted. */
    QPixmap drawFrame(const QRect &area)
    {
        QPixmap picture = blankPicture(area.size());
        QPainter painter(&picture);
        painter.translate(-area.topLeft());
        if (m_styledBackground) {
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        }
        QFrame::drawFrame(&painter);
        return picture;
    }

    QPixmap m_lamp[2]; /* off, on */
    QPixmap m_shown[2]; /* the lamps over the backdrop */
    qint64 m_shownUnder[2] = {0, 0}; /* the backdrop each was drawn over */
    bool m_styledBackground = false;
    std::unique_ptr<rt::Backdrop> m_backdrop; /* a lamp's; none for a frame that holds others */
};

LedFrame *led(QWidget *w)
{
    return dynamic_cast<LedFrame *>(w);
}

/* What a control call acts on: the control and its widget, or the error
 * for a call that names no control (or one of another kind than it needs). */
struct Target {
    Control *c = nullptr;
    QWidget *w = nullptr;
    int error = 0;
};

Target lookup(int panel, int control, std::optional<Kind> needed = std::nullopt)
{
    Control *c = rt::findControl(panel, control);
    if (!c)
        return {nullptr, nullptr, rt::findPanel(panel) ? RT_ERR_BAD_CONTROL : RT_ERR_BAD_PANEL};
    if (needed && c->kind != *needed)
        return {nullptr, nullptr, RT_ERR_BAD_CONTROL};
    return {c, qobject_cast<QWidget *>(c->object.data()), 0};
}

bool isIndicatorKind(Kind kind)
{
    switch (kind) {
    case Kind::StringDisplay:
    case Kind::TextMessage:
    case Kind::Led:
    case Kind::Decoration:
        return true;
    default:
        return false;
    }
}

/* WCAG's relative luminance and contrast ratio of two colours. */
double luminance(const QColor &c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* The program's colour as it can be read on `background`: unchanged where
 * it reads well (the light palettes it was chosen for), else of the same
 * hue, lightened on a dark background (darkened on a light one) until it
 * does, so dark blue, green and red stay blue, green and red. */
QColor readableOn(const QColor &color, const QColor &background)
{
    constexpr double READABLE = 4.5; // WCAG AA for text of any size
    if (contrast(color, background) >= READABLE)
        return color;
    const bool lighten = luminance(background) < 0.18;
    float h = 0, sat = 0, light = 0, alpha = 0;
    color.getHslF(&h, &sat, &light, &alpha);
    QColor best = color;
    for (int step = 1; step <= 20; ++step) {
        const float l = std::clamp(lighten ? light + step * 0.05f : light - step * 0.05f, 0.0f, 1.0f);
        best = QColor::fromHslF(h, sat, l, alpha).toRgb();
        if (contrast(best, background) >= READABLE)
            break;
    }
    return best;
}

void setTextColor(QWidget *w, int rgb)
{
    // Text boxes draw on their base, labels and buttons on the window.
    const bool onBase = qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
                        qobject_cast<QTextEdit *>(w);
    QPalette palette = w->palette();
    // A label is read on whatever is painted behind it: on a tab page that
    // is the pane, which a style colours apart from the window.
    const QColor background = onBase ? palette.color(QPalette::Active, QPalette::Base)
                                     : rt::paintedBehind(w);
    const QColor color = readableOn(colorFromRgb(rgb), background);
    // The dimmed look stays Qt's own; only the usable states take the colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    w->setPalette(palette);
    w->setProperty("rtTextColor", rgb);
}

int textColor(const QWidget *w)
{
    const QVariant set = w->property("rtTextColor");
    if (set.isValid())
        return set.toInt();
    QPalette::ColorRole role = QPalette::WindowText;
    if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
        qobject_cast<const QTextEdit *>(w))
        role = QPalette::Text;
    else if (qobject_cast<const QAbstractButton *>(w))
        role = QPalette::ButtonText;
    return rgbFromColor(w->palette().color(QPalette::Active, role));
}

void setControlMode(Control &c, QWidget *w, bool indicator)
{
    w->setProperty("rtIndicator", indicator);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setReadOnly(indicator);
        c.kind = indicator ? Kind::StringDisplay : Kind::StringEntry;
        return;
    }
    if (auto *box = qobject_cast<QPlainTextEdit *>(w)) {
        box->setReadOnly(indicator);
        return;
    }
    if (auto *box = qobject_cast<QTextEdit *>(w)) {
        box->setReadOnly(indicator);
        return;
    }
    // Buttons, checkboxes, rings: shown as they are, deaf to the operator.
    if (!w->property("rtFocusPolicy").isValid())
        w->setProperty("rtFocusPolicy", int(w->focusPolicy()));
    w->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
    w->setFocusPolicy(indicator ? Qt::NoFocus
                                : Qt::FocusPolicy(w->property("rtFocusPolicy").toInt()));
}

int controlMode(const Control &c, const QWidget *w)
{
    const QVariant set = w->property("rtIndicator");
    if (set.isValid())
        return set.toBool() ? VAL_INDICATOR : VAL_HOT;
    return isIndicatorKind(c.kind) ? VAL_INDICATOR : VAL_HOT;
}

/* Text boxes take CR LF line ends as the program writes them. */
QString boxText(const char *text)
{
    QString s = rt::fromLatin1(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

namespace rt {

QWidget *createLed(QWidget *parent)
{
    return new LedFrame(parent);
}

bool isLedWidget(QWidget *widget)
{
    return led(widget) != nullptr;
}

void setLedState(QWidget *widget, bool lit)
{
    if (LedFrame *l = led(widget)) {
        if (l->lit != lit) {
            l->lit = lit;
            l->update();
        }
    }
}

bool ledState(QWidget *widget)
{
    LedFrame *l = led(widget);
    return l && l->lit;
}

void setLedColors(QWidget *widget, int onRgb, int offRgb)
{
    if (LedFrame *l = led(widget)) {
        if (l->onRgb == (onRgb & 0xFFFFFF) && l->offRgb == (offRgb & 0xFFFFFF))
            return;
        l->onRgb = onRgb & 0xFFFFFF;
        l->offRgb = offRgb & 0xFFFFFF;
        l->forgetPictures();
    }
}

int ledOnColor(QWidget *widget)
{
    LedFrame *l = led(widget);
    return l ? l->onRgb : 0;
}

int ledOffColor(QWidget *widget)
{
    LedFrame *l = led(widget);
    return l ? l->offRgb : 0;
}

bool ownVisible(const QWidget *widget)
{
    // A child of a window not yet shown is "hidden" to Qt without anyone
    // having hidden it; only an explicit hide counts.
    return !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

bool ownDimmed(const QWidget *widget)
{
    return widget->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace rt

int SetCtrlVal(int panel, int control, const char *text)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    rt::ProgrammaticChange programmatic;
    switch (c->kind) {
    case Kind::StringDisplay:
        rt::setDisplayText(static_cast<QLineEdit *>(w), rt::fromLatin1(text));
        return 0;
    case Kind::StringEntry:
        static_cast<QLineEdit *>(w)->setText(rt::fromLatin1(text));
        return 0;
    case Kind::TextMessage:
        rt::setLabelText(static_cast<QLabel *>(w), rt::fromLatin1(text));
        return 0;
    case Kind::TextBox:
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            plain->setPlainText(boxText(text));
        else
            static_cast<QTextEdit *>(w)->setPlainText(boxText(text));
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int RT_SetCtrlValQuietly(int panel, int control, const char *text)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (c->kind != Kind::TextMessage)
        return SetCtrlVal(panel, control, text);
    if (!text)
        return RT_ERR_BAD_ARGUMENT;
    rt::ProgrammaticChange programmatic;
    rt::setLabelText(static_cast<QLabel *>(w), rt::fromLatin1(text), rt::Announce::No);
    return 0;
}

int SetCtrlVal(int panel, int control, int value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    rt::ProgrammaticChange programmatic;
    switch (c->kind) {
    case Kind::Checkbox:
        static_cast<QAbstractButton *>(w)->setChecked(value != 0);
        return 0;
    case Kind::Led:
        rt::setLedState(w, value != 0);
        return 0;
    case Kind::Ring: {
        auto *combo = static_cast<QComboBox *>(w);
        const int index = combo->findData(value);
        if (index < 0)
            return RT_ERR_BAD_ARGUMENT;
        combo->setCurrentIndex(index);
        return 0;
    }
    case Kind::Numeric:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(value);
        else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w))
            dspin->setValue(value);
        else
            return RT_ERR_BAD_ATTRIBUTE;
        return 0;
    case Kind::Tab: {
        auto *tab = static_cast<QTabWidget *>(w);
        if (value < 0 || value >= tab->count())
            return RT_ERR_BAD_ARGUMENT;
        tab->setCurrentIndex(value);
        return 0;
    }
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int SetCtrlVal(int panel, int control, double value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    rt::ProgrammaticChange programmatic;
    if (c->kind != Kind::Numeric)
        return RT_ERR_BAD_ATTRIBUTE;
    if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w))
        dspin->setValue(value);
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
        spin->setValue(int(std::lround(value)));
    else
        return RT_ERR_BAD_ATTRIBUTE;
    return 0;
}

int GetCtrlVal(int panel, int control, char *text, int size)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!text || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    QString value;
    switch (c->kind) {
    case Kind::StringDisplay:
    case Kind::StringEntry:
        value = static_cast<QLineEdit *>(w)->text();
        break;
    case Kind::TextMessage:
        value = static_cast<QLabel *>(w)->text();
        break;
    case Kind::TextBox:
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            value = plain->toPlainText();
        else
            value = static_cast<QTextEdit *>(w)->toPlainText();
        break;
    case Kind::Ring:
        value = static_cast<QComboBox *>(w)->currentText();
        break;
    default:
        text[0] = '\0';
        return RT_ERR_BAD_ATTRIBUTE;
    }
    rt::copyLatin1(value, text, size);
    return 0;
}

int GetCtrlVal(int panel, int control, int *value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    switch (c->kind) {
    case Kind::Checkbox:
        *value = static_cast<QAbstractButton *>(w)->isChecked() ? 1 : 0;
        return 0;
    case Kind::Led:
        *value = rt::ledState(w) ? 1 : 0;
        return 0;
    case Kind::Ring: {
        auto *combo = static_cast<QComboBox *>(w);
        if (combo->currentIndex() < 0)
            return RT_ERR_GENERAL;
        *value = combo->currentData().toInt();
        return 0;
    }
    case Kind::Numeric:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            *value = spin->value();
        else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w))
            *value = int(std::lround(dspin->value()));
        else
            return RT_ERR_BAD_ATTRIBUTE;
        return 0;
    case Kind::Tab:
        *value = static_cast<QTabWidget *>(w)->currentIndex();
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int GetCtrlVal(int panel, int control, double *value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    if (c->kind != Kind::Numeric)
        return RT_ERR_BAD_ATTRIBUTE;
    if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w))
        *value = dspin->value();
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
        *value = spin->value();
    else
        return RT_ERR_BAD_ATTRIBUTE;
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!w || c->kind == Kind::Panel || c->kind == Kind::TabPage)
        return RT_ERR_BAD_CONTROL;
    rt::ProgrammaticChange programmatic;
    int result = 0;
    if (c->kind == Kind::Table && rt::tableSetAttribute(w, attribute, value, &result))
        return result;
    if (c->kind == Kind::StripChart && rt::stripChartSetAttribute(w, attribute, value, &result))
        return result;
    switch (attribute) {
    case ATTR_DIMMED:
        if (value != 0)
            rt::moveFocusOffDimmed(c->owner, w);
        w->setEnabled(value == 0);
        return 0;
    case ATTR_VISIBLE:
        if (c->kind == Kind::Timer)
            return RT_ERR_BAD_ATTRIBUTE; // a timer is never seen
        w->setVisible(value != 0);
        return 0;
    case ATTR_TEXT_COLOR:
        setTextColor(w, value & 0xFFFFFF);
        return 0;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
        if (c->kind != Kind::Led)
            return RT_ERR_BAD_ATTRIBUTE;
        if (attribute == ATTR_ON_COLOR)
            rt::setLedColors(w, value, rt::ledOffColor(w));
        else
            rt::setLedColors(w, rt::ledOnColor(w), value);
        return 0;
    case ATTR_CTRL_MODE:
        if (value != VAL_HOT && value != VAL_INDICATOR)
            return RT_ERR_BAD_ARGUMENT;
        setControlMode(*c, w, value == VAL_INDICATOR);
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

/* A button's accessible name follows a label the program gives it, so that
 * a screen reader says what the button now does; its own label back, it
 * gets its own name back. */
static void setButtonLabel(QAbstractButton *button, const QString &label)
{
    if (!button->property("rtOwnLabel").isValid()) {
        button->setProperty("rtOwnLabel", button->text());
        button->setProperty("rtOwnName", button->accessibleName());
        button->setProperty("rtOwnShortcut", button->shortcut());
    }
    button->setText(rt::keepMnemonic(button->property("rtOwnLabel").toString(), label));
    // A new text sets the button's shortcut to its mnemonic; a key the
    // resource gave the button stays its key.
    const QKeySequence own = button->property("rtOwnShortcut").value<QKeySequence>();
    if (button->shortcut().isEmpty() && !own.isEmpty())
        button->setShortcut(own);
    if (label == button->property("rtOwnLabel").toString())
        button->setAccessibleName(button->property("rtOwnName").toString());
    else if (!button->property("rtOwnName").toString().isEmpty())
        button->setAccessibleName(QString(label).remove(QLatin1Char('&')));
}

int SetCtrlAttributeText(int panel, int control, int attribute, const char *text)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!w || (attribute != ATTR_LABEL_TEXT && attribute != ATTR_DESCRIPTION))
        return RT_ERR_BAD_ATTRIBUTE;
    rt::ProgrammaticChange programmatic;
    const QString label = rt::fromLatin1(text);
    if (attribute == ATTR_DESCRIPTION) {
        rt::setDescription(w, label);
        return 0;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        setButtonLabel(button, label);
    else if (auto *group = qobject_cast<QGroupBox *>(w))
        group->setTitle(label);
    else if (auto *message = qobject_cast<QLabel *>(w))
        rt::setLabelText(message, label);
    else
        return RT_ERR_BAD_ATTRIBUTE;
    return 0;
}

int SetCtrlAttributeDouble(int panel, int control, int attribute, double value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    int result = 0;
    rt::ProgrammaticChange programmatic;
    if (c->kind == Kind::StripChart && rt::stripChartSetAttribute(w, attribute, value, &result))
        return result;
    return RT_ERR_BAD_ATTRIBUTE;
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    if (!w || c->kind == Kind::Panel || c->kind == Kind::TabPage)
        return RT_ERR_BAD_CONTROL;
    int result = 0;
    if (c->kind == Kind::Table && rt::tableGetAttribute(w, attribute, value, &result))
        return result;
    if (c->kind == Kind::StripChart) {
        double d = 0;
        if (rt::stripChartGetAttribute(w, attribute, &d, &result)) {
            if (result == 0)
                *value = int(std::lround(d));
            return result;
        }
    }
    switch (attribute) {
    case ATTR_DIMMED:
        *value = rt::ownDimmed(w) ? 1 : 0;
        return 0;
    case ATTR_VISIBLE:
        *value = c->kind != Kind::Timer && rt::ownVisible(w) ? 1 : 0;
        return 0;
    case ATTR_TEXT_COLOR:
        *value = textColor(w);
        return 0;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
        if (c->kind != Kind::Led)
            return RT_ERR_BAD_ATTRIBUTE;
        *value = attribute == ATTR_ON_COLOR ? rt::ledOnColor(w) : rt::ledOffColor(w);
        return 0;
    case ATTR_CTRL_MODE:
        *value = controlMode(*c, w);
        return 0;
    default:
        return RT_ERR_BAD_ATTRIBUTE;
    }
}

int GetCtrlAttributeDouble(int panel, int control, int attribute, double *value)
{
    const auto [c, w, error] = lookup(panel, control);
    if (error)
        return error;
    if (!value)
        return RT_ERR_BAD_ARGUMENT;
    int result = 0;
    if (c->kind == Kind::StripChart &&
        rt::stripChartGetAttribute(w, attribute, value, &result))
        return result;
    return RT_ERR_BAD_ATTRIBUTE;
}

int SetInputMode(int panel, int control, int mode)
{
    return SetCtrlAttribute(panel, control, ATTR_DIMMED, mode == 0 ? 1 : 0);
}

/* Rings */

int SetCtrlIndex(int panel, int control, int index)
{
    const auto [c, w, error] = lookup(panel, control, Kind::Ring);
    if (error)
        return error;
    auto *combo = static_cast<QComboBox *>(w);
    if (index < 0 || index >= combo->count())
        return RT_ERR_BAD_ARGUMENT;
    rt::ProgrammaticChange programmatic;
    combo->setCurrentIndex(index);
    return 0;
}

int GetCtrlIndex(int panel, int control, int *index)
{
    const auto [c, w, error] = lookup(panel, control, Kind::Ring);
    if (error)
        return error;
    auto *combo = static_cast<QComboBox *>(w);
    if (!index)
        return RT_ERR_BAD_ARGUMENT;
    *index = combo->currentIndex();
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    const auto [c, w, error] = lookup(panel, control, Kind::Ring);
    if (error)
        return error;
    auto *combo = static_cast<QComboBox *>(w);
    if (!value || index < 0 || index >= combo->count())
        return RT_ERR_BAD_ARGUMENT;
    *value = combo->itemData(index).toInt();
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char *label, int size)
{
    const auto [c, w, error] = lookup(panel, control, Kind::Ring);
    if (error)
        return error;
    auto *combo = static_cast<QComboBox *>(w);
    if (!label || size < 1 || index < 0 || index >= combo->count())
        return RT_ERR_BAD_ARGUMENT;
    rt::copyLatin1(combo->itemText(index), label, size);
    return 0;
}

int GetNumListItems(int panel, int control, int *count)
{
    const auto [c, w, error] = lookup(panel, control, Kind::Ring);
    if (error)
        return error;
    auto *combo = static_cast<QComboBox *>(w);
    if (!count)
        return RT_ERR_BAD_ARGUMENT;
    *count = combo->count();
    return 0;
}
