/*
 * rt_accessible.cpp - what screen readers and automation see of the
 * controls that Qt's own accessibility leaves mute.
 *
 * A text message (QLabel) with an accessible name ("Status") hides its
 * text behind that name in Qt: the reader hears "Status" and never the
 * message. The run time's labels keep the name and give their text as the
 * accessible value and through a read-only text interface, and every text
 * the program sets is announced as a text update. A label the resource
 * marks as a status line (rtStatus) is a status bar to readers: each new
 * text is sent as a status change, and as an alert when it is drawn in
 * the failure colour, so that a reader speaks it as it happens. An LED is
 * a label whose name carries its state ("Sensor link: connected"): a
 * reader speaks a label's name, where it passed over an indicator's
 * description in silence. A table is rt_table_accessible.cpp's.
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"
#include "runtime/rt_ui.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <memory>
#include <utility>
#include <vector>

namespace {

RT_AnnouncementObserver g_observer = nullptr;
void *g_observerData = nullptr;
rt::AccessibleEventObserver g_eventObserver = nullptr;

/* Every QLabel of a resource is created as this class, so that the
 * interface below can tell the run time's labels from Qt's own.
 *
 * A wrapped label keeps its heights for the last widths it was asked
 * about. Qt lays the whole text out again for every such question, and a
 * window's layout asks every wrapped label of every page, shown or not,
 * whenever any label in the window changes its text (the time of the
 * latest reading does, every second): that was most of what showing a
 * stream cost. The heights are asked afresh when anything that shapes
 * the text differs from when they were kept. */
class TextLabel : public QLabel {
public:
    explicit TextLabel(QWidget *parent) : QLabel(parent) {}

    /* A label whose text the program sets again and again while it is
     * shown (the time of the latest reading) paints over a picture of
     * what lies beneath it: otherwise each new text repaints the styled
     * frames under it as well. */
    void showText(const QString &text)
    {
        rt::setLabelTextInPlace(this, text, &m_measure);
        if (!m_backdrop && isVisible() && !wordWrap() && ++m_shownChanges > 1) {
            m_backdrop = std::make_unique<rt::Backdrop>(this, nullptr);
            m_backdrop->invalidate();
        }
    }

    int heightForWidth(int width) const override
    {
        if (!wordWrap())
            return QLabel::heightForWidth(width);
        Shaping now = shaping();
        if (!(now == m_keptFor)) {
            m_keptFor = std::move(now);
            m_kept.clear();
        }
        for (const auto &[keptWidth, height] : m_kept)
            if (keptWidth == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        if (m_kept.size() == kKeptHeights)
            m_kept.erase(m_kept.begin());
        m_kept.emplace_back(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            m_kept.clear();
        QLabel::changeEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (m_backdrop && m_backdrop->building())
            return; // the window is being drawn for the picture: leave this out
        if (m_backdrop && m_backdrop->ready()) {
            QPainter painter(this);
            painter.drawPixmap(0, 0, m_backdrop->under());
        }
        QLabel::paintEvent(event);
    }

private:
    /* What a label's height for a width depends on. */
    struct Shaping {
        QString text;
        QFont font;
        QMargins margins;
        QSize minimum;
        int frame = 0, margin = 0, indent = 0;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle *style = nullptr;

        bool operator==(const Shaping &o) const
        {
            return text == o.text && font == o.font && margins == o.margins &&
                   minimum == o.minimum && frame == o.frame && margin == o.margin &&
                   indent == o.indent && alignment == o.alignment && format == o.format &&
                   direction == o.direction && style == o.style;
        }
    };

    Shaping shaping() const
    {
        return {text(),    font(),     contentsMargins(), minimumSize(), frameWidth(),
                margin(),  indent(),   alignment(),       textFormat(),  layoutDirection(),
                style()};
    }

    static constexpr size_t kKeptHeights = 4;
    mutable Shaping m_keptFor;
    mutable std::vector<std::pair<int, int>> m_kept; /* width, height; the latest last */
    int m_shownChanges = 0;
    rt::LabelMeasure m_measure; /* of the text last shown through showText */
    std::unique_ptr<rt::Backdrop> m_backdrop; /* once the text changes while shown */
};

class TextLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextLabelAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override
    {
        return rt::isStatusLine(widget()) ? QAccessible::StatusBar : QAccessible::StaticText;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? shown() : name;
        }
        case QAccessible::Value:
            return shown();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // Read-only text: no selection, no caret.
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = shown();
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    QString shown() const { return static_cast<const QLabel *>(widget())->text(); }
};

/* Every QFrame of a resource is the run time's frame; the resource may
 * mark it as an LED after the interface was made, so the role is asked
 * each time. */
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(QWidget *frame) : QAccessibleWidget(frame, QAccessible::Border) {}

    QAccessible::Role role() const override
    {
        return isLed() ? QAccessible::StaticText : QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && isLed())
            return rt::ledName(widget());
        return QAccessibleWidget::text(t);
    }

private:
    bool isLed() const { return widget()->property("rtKind").toString() == QLatin1String("led"); }
};

QAccessibleInterface *runtimeInterface(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<TextLabel *>(object))
        return new TextLabelAccessible(label);
    auto *w = qobject_cast<QWidget *>(object);
    if (w && rt::isLedWidget(w))
        return new FrameAccessible(w);
    if (QAccessibleInterface *chart = rt::chartAccessible(object))
        return chart;
    return rt::tableAccessible(object);
}

} // namespace

namespace rt {

QWidget *createTextLabel(QWidget *parent)
{
    return new TextLabel(parent);
}

void installAccessibility()
{
    // Factories are the process's, not the application object's.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(runtimeInterface);
}

void setLabelText(QLabel *label, const QString &text, Announce announce)
{
    // Device text is shown as it is, never read as markup.
    label->setTextFormat(Qt::PlainText);
    const QString old = label->text();
    if (old == text)
        return;
    if (auto *own = dynamic_cast<TextLabel *>(label))
        own->showText(text);
    else
        rt::setLabelTextInPlace(label, text);
    // Qt announces a label's new text only when the text is its name.
    QAccessibleTextUpdateEvent event(label, 0, old, text);
    QAccessible::updateAccessibility(&event);
    if (announce == Announce::No)
        return;
    if (isStatusLine(label) && !text.isEmpty())
        announceStatus(label);
    if (g_observer)
        g_observer(label, text.toLatin1().constData(), g_observerData);
}

void setDescription(QWidget *widget, const QString &description)
{
    // Qt announces the change itself, even when the words stay the same:
    // a blinking lamp would be announced at every blink.
    if (widget->accessibleDescription() == description)
        return;
    widget->setAccessibleDescription(description);
    if (isLedWidget(widget)) {
        QAccessibleEvent named(widget, QAccessible::NameChanged);
        announce(&named);
    }
}

QString ledName(const QWidget *led)
{
    const QString state = led->accessibleDescription();
    if (state.isEmpty())
        return led->accessibleName();
    return led->accessibleName() + QLatin1String(": ") + state;
}

bool isStatusLine(const QWidget *label)
{
    return label->property("rtStatus").toBool();
}

void announceStatus(QLabel *label)
{
    QAccessibleValueChangeEvent status(label, label->text());
    announce(&status);
    // Red, the failure colour: the line says that something went wrong.
    const QVariant rgb = label->property("rtTextColor");
    const QColor colour = QColor::fromRgb(QRgb(rgb.toInt()));
    const int hue = colour.hslHue();
    if (rgb.isValid() && colour.hslSaturationF() > 0.5 && (hue <= 15 || hue >= 345)) {
        QAccessibleEvent alert(label, QAccessible::Alert);
        announce(&alert);
    }
}

void announce(QAccessibleEvent *event)
{
    if (g_eventObserver)
        g_eventObserver(event);
    QAccessible::updateAccessibility(event);
}

void setAccessibleEventObserver(AccessibleEventObserver observer)
{
    g_eventObserver = observer;
}

} // namespace rt

void RT_SetAnnouncementObserver(RT_AnnouncementObserver observer, void *data)
{
    g_observer = observer;
    g_observerData = data;
}
