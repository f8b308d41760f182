/*
 * controls_test.cpp - control values by kind, Latin-1 text, attributes,
 * rings, the LED lamp, and the operator's commits through the real widget
 * signals (while the program's own changes send nothing).
 */
#include "runtime/rt_internal.h"
#include "runtime/rt_ui.h"
#include "tests/runtime/panel_test.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <vector>

class ControlTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // No ticks in the log: these tests count every event.
        ASSERT_TRUE(copyWithTimerInterval(fixturePath("RtMain.uir"), "RtMain.uir", 3600000,
                                          "TEST_TIMER"));
        loadMain();
        DisplayPanel(main);
    }
};

/* A wrapped label keeps its heights: after each change of what it shows
 * or how, it must answer as a label of Qt's own asked afresh. */
TEST_F(ControlTest, AWrappedLabelsHeightFollowsWhatItShowsAndHow)
{
    auto *label = static_cast<QLabel *>(rt::controlWidget(main, TEST_MESSAGE));
    label->setWordWrap(true);
    const char *longText = "a message long enough to wrap over several lines of a narrow label";
    const struct {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"long text", [&] { SetCtrlVal(main, TEST_MESSAGE, longText); }},
        {"short text", [&] { SetCtrlVal(main, TEST_MESSAGE, "short"); }},
        {"long text again", [&] { SetCtrlVal(main, TEST_MESSAGE, longText); }},
        {"larger font", [&] {
             QFont font = label->font();
             font.setPointSize(font.pointSize() * 2);
             label->setFont(font);
         }},
        {"margin", [&] { label->setMargin(9); }},
        {"indent", [&] { label->setIndent(30); }},
        {"contents margins", [&] { label->setContentsMargins(5, 6, 40, 8); }},
        {"minimum size", [&] { label->setMinimumSize(0, 200); }},
        {"style sheet padding", [&] { label->setStyleSheet("padding: 3px 25px;"); }},
    };
    for (const auto &step : steps) {
        step.change();
        QLabel fresh;
        fresh.setWordWrap(true);
        fresh.setTextFormat(label->textFormat());
        fresh.setText(label->text());
        fresh.setFont(label->font());
        fresh.setMargin(label->margin());
        fresh.setIndent(label->indent());
        fresh.setContentsMargins(label->contentsMargins());
        fresh.setMinimumSize(label->minimumSize());
        for (int width : {80, 160, 400, 80})
            EXPECT_EQ(fresh.heightForWidth(width), label->heightForWidth(width))
                << "after the " << step.name << ", at " << width << " px";
    }
}

TEST_F(ControlTest, TextValuesRoundTripByKind)
{
    const struct {
        int control;
        const char *set;
        const char *expected;
    } cases[] = {
        {TEST_DISPLAY, "12.34", "12.34"},
        {TEST_ENTRY, "typed", "typed"},
        {TEST_MESSAGE, "<b>not markup</b>", "<b>not markup</b>"},
        {TEST_TEXTBOX, "line 1\r\nline 2", "line 1\nline 2"},
        {TEST_DISPLAY, "", ""},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, SetCtrlVal(main, c.control, c.set)) << c.control;
        char text[64] = "unchanged";
        ASSERT_EQ(0, GetCtrlVal(main, c.control, text, sizeof text)) << c.control;
        EXPECT_STREQ(c.expected, text) << c.control;
    }
    EXPECT_EQ(Qt::PlainText,
              static_cast<QLabel *>(rt::controlWidget(main, TEST_MESSAGE))->textFormat());
}

TEST_F(ControlTest, NumberValuesRoundTripByKind)
{
    const struct {
        int control;
        int set;
        int expected;
    } cases[] = {
        {TEST_CHECKBOX, 1, 1}, {TEST_CHECKBOX, 0, 0}, {TEST_LED, 5, 1},
        {TEST_LED, 0, 0},      {TEST_RING, 30, 30},   {TEST_PLAIN_RING, 1, 1},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, SetCtrlVal(main, c.control, c.set)) << c.control;
        int value = -1;
        ASSERT_EQ(0, GetCtrlVal(main, c.control, &value)) << c.control;
        EXPECT_EQ(c.expected, value) << c.control;
    }
    int index = -1;
    GetCtrlIndex(main, TEST_RING, &index);
    EXPECT_EQ(2, index); // value 30 is the third entry
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, SetCtrlVal(main, TEST_RING, 7));

    double d = 0;
    ASSERT_EQ(0, SetCtrlVal(main, TEST_NUMERIC, 12.5));
    ASSERT_EQ(0, GetCtrlVal(main, TEST_NUMERIC, &d));
    EXPECT_DOUBLE_EQ(12.5, d);
}

TEST_F(ControlTest, AValueOfTheWrongKindIsRefused)
{
    char text[16];
    int value = 0;
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, SetCtrlVal(main, TEST_CHECKBOX, "1"));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, SetCtrlVal(main, TEST_DISPLAY, 1));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, SetCtrlVal(main, TEST_BUTTON, 1));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, GetCtrlVal(main, TEST_LED, text, sizeof text));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, GetCtrlVal(main, TEST_DISPLAY, &value));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetCtrlVal(main, 999, 1));
    EXPECT_EQ(RT_ERR_BAD_PANEL, SetCtrlVal(9999, TEST_LED, 1));
}

TEST_F(ControlTest, TextIsLatin1BothWays)
{
    // The sensor's micro sign is the byte 0xB5.
    ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, "\xB5g/L"));
    auto *display = static_cast<QLineEdit *>(rt::controlWidget(main, TEST_DISPLAY));
    EXPECT_EQ(QString::fromUtf8("µg/L"), display->text());
    char text[16] = "";
    ASSERT_EQ(0, GetCtrlVal(main, TEST_DISPLAY, text, sizeof text));
    EXPECT_STREQ("\xB5g/L", text);

    // The operator's text comes back as single bytes too.
    ASSERT_EQ(0, RT_TestTypeText(main, TEST_ENTRY, "25 \xB5S"));
    ASSERT_EQ(0, GetCtrlVal(main, TEST_ENTRY, text, sizeof text));
    EXPECT_STREQ("25 \xB5S", text);
}

TEST_F(ControlTest, TextIsCutToTheCallersBuffer)
{
    SetCtrlVal(main, TEST_DISPLAY, "abcdefgh");
    char text[8];
    std::memset(text, 'X', sizeof text);
    ASSERT_EQ(0, GetCtrlVal(main, TEST_DISPLAY, text, 4));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ('X', text[4]); // nothing written past the size given
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, GetCtrlVal(main, TEST_DISPLAY, text, 0));
}

TEST_F(ControlTest, TheProgramsOwnChangesSendNoEvent)
{
    SetCtrlVal(main, TEST_CHECKBOX, 1);
    SetCtrlVal(main, TEST_RING, 12);
    SetCtrlIndex(main, TEST_RING, 2);
    SetCtrlVal(main, TEST_ENTRY, "text");
    SetCtrlVal(main, TEST_LED, 1);
    SetActiveTabPage(main, TEST_TAB, 1);
    SetCtrlVal(main, TEST_TAB, 2);
    SetTabPageAttribute(main, TEST_TAB, 2, ATTR_VISIBLE, 0);
    SetCtrlAttribute(main, TEST_BUTTON, ATTR_DIMMED, 1);
    ProcessSystemEvents();
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(ControlTest, OperatorCommitsArriveAfterTheChange)
{
    ASSERT_EQ(0, RT_TestCommit(main, TEST_BUTTON));
    ASSERT_EQ(0, RT_TestCommit(main, TEST_CHECKBOX)); // 0 -> 1
    ASSERT_EQ(0, RT_TestCommit(main, TEST_CHECKBOX)); // 1 -> 0
    ASSERT_EQ(0, RT_TestSelectRingIndex(main, TEST_RING, 1));
    ASSERT_EQ(0, RT_TestTypeText(main, TEST_ENTRY, "5"));
    ASSERT_EQ(0, RT_TestCommit(main, TEST_ENTRY)); // Enter

    const std::vector<LoggedEvent> &log = eventLog();
    ASSERT_EQ(5u, log.size());
    for (const LoggedEvent &e : log) {
        EXPECT_EQ(main, e.panel);
        EXPECT_EQ(EVENT_COMMIT, e.event);
    }
    EXPECT_EQ(TEST_BUTTON, log[0].control);
    EXPECT_EQ(1, log[1].value);
    EXPECT_EQ(0, log[2].value);
    EXPECT_EQ(TEST_RING, log[3].control);
    EXPECT_EQ(1, log[3].index);
    EXPECT_EQ(12, log[3].value);
    EXPECT_EQ(TEST_ENTRY, log[4].control);
}

TEST_F(ControlTest, WhatTheOperatorCannotReachIsRefused)
{
    SetInputMode(main, TEST_BUTTON, 0);
    SetCtrlAttribute(main, TEST_CHECKBOX, ATTR_VISIBLE, 0);
    SetCtrlAttribute(main, TEST_RING, ATTR_CTRL_MODE, VAL_INDICATOR);
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestCommit(main, TEST_BUTTON));
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestCommit(main, TEST_CHECKBOX));
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestSelectRingIndex(main, TEST_RING, 0));
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestTypeText(main, TEST_DISPLAY, "x")); // a display
    EXPECT_EQ(RT_ERR_GENERAL, RT_TestCommit(pageB, PAGE_B_BUTTON));      // page not shown
    EXPECT_EQ(RT_ERR_BAD_CONTROL, RT_TestCommit(main, 999));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, RT_TestCommit(main, TEST_LED));
    EXPECT_TRUE(eventLog().empty());

    SetInputMode(main, TEST_BUTTON, 1);
    SetCtrlAttribute(main, TEST_RING, ATTR_CTRL_MODE, VAL_HOT);
    EXPECT_EQ(0, RT_TestCommit(main, TEST_BUTTON));
    EXPECT_EQ(0, RT_TestSelectRingIndex(main, TEST_RING, 0));
    EXPECT_EQ(2u, eventLog().size());
}

TEST_F(ControlTest, AttributesReadBackAsSet)
{
    const struct {
        int control, attribute, value;
    } cases[] = {
        {TEST_BUTTON, ATTR_DIMMED, 1},
        {TEST_BUTTON, ATTR_DIMMED, 0},
        {TEST_LED, ATTR_VISIBLE, 0},
        {TEST_LED, ATTR_VISIBLE, 1},
        {TEST_MESSAGE, ATTR_TEXT_COLOR, 0x800000},
        {TEST_DISPLAY, ATTR_TEXT_COLOR, 0x008000},
        {TEST_LED, ATTR_ON_COLOR, 0x00FF00},
        {TEST_LED, ATTR_OFF_COLOR, 0xFFFFFF},
        {TEST_ENTRY, ATTR_CTRL_MODE, VAL_INDICATOR},
        {TEST_ENTRY, ATTR_CTRL_MODE, VAL_HOT},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0, SetCtrlAttribute(main, c.control, c.attribute, c.value)) << c.control;
        int value = -1;
        ASSERT_EQ(0, GetCtrlAttribute(main, c.control, c.attribute, &value)) << c.control;
        EXPECT_EQ(c.value, value) << c.control << " attribute " << c.attribute;
    }
    EXPECT_EQ(QColor(0x80, 0, 0),
              rt::controlWidget(main, TEST_MESSAGE)->palette().color(QPalette::WindowText));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, SetCtrlAttribute(main, TEST_BUTTON, ATTR_ON_COLOR, 0));
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE, SetCtrlAttribute(main, TEST_BUTTON, 12345, 0));

    // A control's own state, not its page's or window's.
    int value = -1;
    SetTabPageAttribute(main, TEST_TAB, 1, ATTR_DIMMED, 1);
    GetCtrlAttribute(pageB, PAGE_B_BUTTON, ATTR_DIMMED, &value);
    EXPECT_EQ(0, value);
    GetCtrlAttribute(pageB, PAGE_B_BUTTON, ATTR_VISIBLE, &value);
    EXPECT_EQ(1, value);
    // On a panel never displayed, Qt calls every child hidden; the control
    // itself is visible until the program hides it.
    const int notShown = LoadPanel(0, "RtMain.uir", 1);
    ASSERT_GT(notShown, 0);
    GetCtrlAttribute(notShown, TEST_BUTTON, ATTR_VISIBLE, &value);
    EXPECT_EQ(1, value);
    SetCtrlAttribute(notShown, TEST_BUTTON, ATTR_VISIBLE, 0);
    GetCtrlAttribute(notShown, TEST_BUTTON, ATTR_VISIBLE, &value);
    EXPECT_EQ(0, value);
}

/* The status colours (work, success, failure) as the operator sees them:
 * as set in the light palette, and in a dark one of the same hue, readable
 * and still apart. The program reads back what it set either way. */
TEST_F(ControlTest, StatusColoursStayReadableAndApartInADarkPalette)
{
    const int colours[] = {0x000080, 0x008000, 0x800000};
    for (int dark : {0, 1}) {
        SCOPED_TRACE(dark);
        RT_TestUseDarkPalette(dark);
        std::vector<QColor> shown;
        for (int rgb : colours) {
            ASSERT_EQ(0, SetCtrlAttribute(main, TEST_MESSAGE, ATTR_TEXT_COLOR, rgb));
            int value = -1;
            GetCtrlAttribute(main, TEST_MESSAGE, ATTR_TEXT_COLOR, &value);
            EXPECT_EQ(rgb, value);
            const QPalette palette = rt::controlWidget(main, TEST_MESSAGE)->palette();
            const QColor text = palette.color(QPalette::WindowText);
            const QColor background = palette.color(QPalette::Window);
            // WCAG contrast of text on its background: 4.5:1 (AA) for text of any size.
            auto lum = [](const QColor &c) {
                auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
                return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
            };
            auto contrast = [&](const QColor &a, const QColor &b) {
                const double l1 = lum(a), l2 = lum(b);
                return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
            };
            // A colour that reads already is shown as the program gave it.
            if (contrast(QColor::fromRgb(QRgb(rgb)), background) >= 4.5) {
                EXPECT_EQ(QColor::fromRgb(QRgb(rgb)).name().toStdString(), text.name().toStdString())
                    << "on " << background.name().toStdString();
            }
            EXPECT_GE(contrast(text, background), 4.5) << std::hex << rgb;
            const QColor original = QColor::fromRgb(QRgb(rgb));
            EXPECT_NEAR(original.hslHue(), text.hslHue(), 2) << std::hex << rgb;
            shown.push_back(text);
        }
        for (size_t i = 0; i < shown.size(); i++)
            for (size_t j = i + 1; j < shown.size(); j++)
                EXPECT_GT(std::abs(shown[i].hslHue() - shown[j].hslHue()), 60);
    }
}

TEST_F(ControlTest, LabelText)
{
    ASSERT_EQ(0, SetCtrlAttributeText(main, TEST_BUTTON, ATTR_LABEL_TEXT, "Connect"));
    EXPECT_EQ("Connect", static_cast<QAbstractButton *>(rt::controlWidget(main, TEST_BUTTON))
                             ->text()
                             .toStdString());
    EXPECT_EQ(RT_ERR_BAD_ATTRIBUTE,
              SetCtrlAttributeText(main, TEST_DISPLAY, ATTR_LABEL_TEXT, "x"));
}

TEST_F(ControlTest, LedIsPaintedInItsOnOrOffColour)
{
    SetCtrlAttribute(main, TEST_LED, ATTR_ON_COLOR, 0x00FF00);
    SetCtrlAttribute(main, TEST_LED, ATTR_OFF_COLOR, 0xFF0000);
    QWidget *led = rt::controlWidget(main, TEST_LED);
    const auto centre = [led] {
        const QImage image = led->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    SetCtrlVal(main, TEST_LED, 0);
    const QColor off = centre();
    SetCtrlVal(main, TEST_LED, 1);
    const QColor on = centre();
    // The centre of the lamp is the colour itself, shaded a little.
    EXPECT_GT(off.red(), 200);
    EXPECT_LT(off.green(), 60);
    EXPECT_GT(on.green(), 200);
    EXPECT_LT(on.red(), 60);
    // The corner is outside the round lamp.
    const QImage image = led->grab().toImage();
    EXPECT_NE(on, image.pixelColor(0, 0));
}

TEST_F(ControlTest, RingEntries)
{
    int count = 0, value = 0;
    ASSERT_EQ(0, GetNumListItems(main, TEST_RING, &count));
    EXPECT_EQ(3, count);
    const int expected[] = {6, 12, 30};
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(0, GetValueFromIndex(main, TEST_RING, i, &value));
        EXPECT_EQ(expected[i], value);
    }
    // Without ringValues the values are the indices.
    ASSERT_EQ(0, GetValueFromIndex(main, TEST_PLAIN_RING, 1, &value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, SetCtrlIndex(main, TEST_RING, 3));
    EXPECT_EQ(RT_ERR_BAD_ARGUMENT, GetValueFromIndex(main, TEST_RING, -1, &value));
    EXPECT_EQ(RT_ERR_BAD_CONTROL, SetCtrlIndex(main, TEST_BUTTON, 0));
    ASSERT_EQ(0, SetCtrlIndex(main, TEST_RING, 1));
    GetCtrlVal(main, TEST_RING, &value);
    EXPECT_EQ(12, value);
}

/* Displays and lamps paint over a picture of what lies beneath them; the
 * window must look exactly as Qt paints it without those pictures, under
 * a style sheet like the program's (rounded, large, bold), for texts that
 * fit, that do not, and that need QLineEdit's own paint. */
struct DisplayLook {
    const char *name;
    const char *text;
    Qt::Alignment alignment;
    bool placedByRunTime; /* the picture path draws this text itself */
};

void PrintTo(const DisplayLook &look, std::ostream *out)
{
    *out << look.name;
}

class DisplayPaintTest : public ControlTest, public ::testing::WithParamInterface<DisplayLook> {
protected:
    QLineEdit *styledDisplay(const char *fontSize = "26pt", const char *fontStyle = "normal")
    {
        auto *display = static_cast<QLineEdit *>(rt::controlWidget(main, TEST_DISPLAY));
        display->window()->setStyleSheet(
            QString("QMainWindow { background: #eef1f4; }"
                    "QLineEdit#TEST_DISPLAY { font-size: %1; font-style: %2; font-weight: bold;"
                    " color: #12355b; background: #ffffff; border: 1px solid #b8c2cc;"
                    " border-radius: 6px; }")
                .arg(fontSize, fontStyle));
        display->setMinimumHeight(56);
        return display;
    }

    bool picturesTaken(QWidget *display)
    {
        QWidget *led = rt::controlWidget(main, TEST_LED);
        led->update(); // the lamp takes its picture on its first paint
        return waitUntil(
            [&] {
                return display->testAttribute(Qt::WA_OpaquePaintEvent) &&
                       led->testAttribute(Qt::WA_OpaquePaintEvent);
            },
            5000);
    }

    /* The window with the pictures, and as Qt paints it without them. */
    std::pair<QImage, QImage> bothLooks(QWidget *window)
    {
        const QImage withPictures = window->grab().toImage();
        rt::setBackdropsEnabled(false);
        const QImage asQtPaints = window->grab().toImage();
        rt::setBackdropsEnabled(true);
        return {withPictures, asQtPaints};
    }
};

TEST_P(DisplayPaintTest, LooksAsQtPaintsIt)
{
    const DisplayLook &look = GetParam();
    QLineEdit *display = styledDisplay();
    display->setAlignment(look.alignment | Qt::AlignVCenter);
    ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, look.text));
    SetCtrlVal(main, TEST_LED, 1);
    ASSERT_TRUE(picturesTaken(display));

    const int placedBefore = rt::displayTextsPlaced();
    const auto [withPictures, asQtPaints] = bothLooks(display->window());
    EXPECT_EQ(look.placedByRunTime, rt::displayTextsPlaced() > placedBefore);
    ASSERT_EQ(asQtPaints.size(), withPictures.size());
    EXPECT_TRUE(asQtPaints == withPictures) << "the window looks different with the pictures";
}

/* A display keeps the layouts of the texts it showed last, and a lamp
 * its pictures over what lies beneath it: a text shown again or in a new
 * font, and a lamp in new colours, must look as fresh ones. */
TEST_F(DisplayPaintTest, KeptPicturesLookAsQtPaintsThem)
{
    QLineEdit *display = styledDisplay();
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ASSERT_TRUE(picturesTaken(display));
    for (const char *text : {"12.391", "12.388", "12.391"}) {
        ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, text));
        display->window()->grab();
    }
    auto [withPictures, asQtPaints] = bothLooks(display->window());
    EXPECT_TRUE(asQtPaints == withPictures) << "a text shown again looks different";

    styledDisplay("14pt");
    ASSERT_TRUE(picturesTaken(display));
    std::tie(withPictures, asQtPaints) = bothLooks(display->window());
    EXPECT_TRUE(asQtPaints == withPictures) << "a text in a new font looks different";

    ASSERT_TRUE(picturesTaken(display)); // taken again after the comparison
    for (int lit : {0, 1, 0}) {
        SetCtrlVal(main, TEST_LED, lit);
        display->window()->grab();
    }
    SetCtrlAttribute(main, TEST_LED, ATTR_OFF_COLOR, 0x0000FF);
    std::tie(withPictures, asQtPaints) = bothLooks(display->window());
    EXPECT_TRUE(asQtPaints == withPictures) << "a lamp in a new colour looks different";
}

/* A text of digits shown before is drawn from kept pictures of each
 * glyph: in new orders and places they must look as Qt paints the text. */
TEST_F(DisplayPaintTest, DigitsShownBeforeLookAsQtPaintsThemInNewOrders)
{
    QLineEdit *display = styledDisplay();
    for (Qt::Alignment alignment : {Qt::AlignRight, Qt::AlignHCenter}) {
        display->setAlignment(alignment | Qt::AlignVCenter);
        for (const char *text : {"21.913", "9.1123", "-3.0012", "12.391"}) {
            ASSERT_TRUE(picturesTaken(display));
            for (const char *before : {"12.391", "39.2107", "-0.5"}) {
                ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, before));
                display->window()->grab();
            }
            ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, text));
            const auto [withPictures, asQtPaints] = bothLooks(display->window());
            EXPECT_TRUE(asQtPaints == withPictures) << text << " looks different";
        }
    }
}

/* A new reading repaints only where the old and the new text stand: the
 * screen must then hold what a whole fresh paint of the window shows,
 * whatever the texts' widths, and in a slanted font, whose glyphs reach
 * beyond their advances. */
TEST_F(DisplayPaintTest, ANewTextLeavesNothingOfTheOldOnTheScreen)
{
    QLineEdit *display = styledDisplay();
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget *window = display->window();
    if (window->devicePixelRatioF() != 1.0)
        GTEST_SKIP() << "the offscreen screen's grab is in logical pixels, the window's in device pixels";
    const auto screenIsFresh = [&] { return screenShowsFreshPaint(window); };
    QTimer wake; // the screen changes when the loop goes to sleep: look again soon after
    wake.start(5);
    for (const char *style : {"normal", "italic"}) {
        styledDisplay("26pt", style);
        ASSERT_TRUE(picturesTaken(display));
        for (const char *text : {"12.391", "-0.5", "W", "1234.5678", "7", "fff", "12.391"}) {
            ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, text));
            EXPECT_TRUE(waitUntil(screenIsFresh, 2000)) << style << ": after " << text;
        }
    }
}

/* Once a stream of readings has shown how the font lays out each pair
 * of neighbouring characters, a new reading is placed from its glyphs'
 * kept advances and repaints only the glyphs that changed: in new
 * orders, and after texts that Qt has to lay out, the window must look
 * as Qt paints it, on the screen too. */
TEST_F(DisplayPaintTest, ReadingsPlacedFromKeptAdvancesLookAsQtPaintsThem)
{
    QLineEdit *display = styledDisplay();
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget *window = display->window();
    ASSERT_TRUE(picturesTaken(display));
    QTimer wake; // the screen changes when the loop goes to sleep: look again soon after
    wake.start(5);
    for (int i = 0; i < 100; ++i) { // every pair of digits, and around the point
        const QByteArray reading = QByteArray::number(i / 10) + QByteArray::number(i % 10) +
                                   "." + QByteArray::number((i * 7) % 10) +
                                   QByteArray::number(i % 10) + QByteArray::number(i / 10);
        ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, reading.constData()));
        window->grab();
    }
    const int fromAdvances = rt::displayTextsFromAdvances();
    const char *texts[] = {"98.7654", "98.7655", "10.0101", "-3.0012", "7.25", "99.9999", "12.391"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(picturesTaken(display));
        if (window->devicePixelRatioF() == 1.0) {
            // The screen shows the text before, painted from its pictures.
            ASSERT_TRUE(waitUntil([&] { return screenShowsFreshPaint(window); }, 2000));
        }
        ASSERT_EQ(0, SetCtrlVal(main, TEST_DISPLAY, text));
        if (window->devicePixelRatioF() == 1.0) {
            EXPECT_TRUE(waitUntil([&] { return screenShowsFreshPaint(window); }, 2000));
        }
        const auto [withPictures, asQtPaints] = bothLooks(window);
        EXPECT_TRUE(asQtPaints == withPictures) << "the window looks different with the pictures";
    }
    if (window->devicePixelRatioF() == 1.0) {
        EXPECT_GE(rt::displayTextsFromAdvances() - fromAdvances, 4)
            << "readings of digits seen before are placed from their advances";
    }
}

/* A label whose text changes while it is shown (the time of the latest
 * reading) takes its new texts without the window being laid out again
 * and paints over a picture of what lies beneath it: after each text it
 * must stand where a fresh layout puts it, a wider text included, and
 * look as Qt paints it, on the screen too. */
TEST_F(DisplayPaintTest, ALabelShownAgainAndAgainSitsAndLooksAsQtHasIt)
{
    QLineEdit *display = styledDisplay();
    auto *label = static_cast<QLabel *>(rt::controlWidget(main, TEST_MESSAGE));
    QWidget *window = label->window();
    const bool sameScale = window->devicePixelRatioF() == 1.0;
    QTimer wake; // the screen changes when the loop goes to sleep: look again soon after
    wake.start(5);
    const char *texts[] = {"at 10:02:03", "at 10:02:04", "at 10:02:05",
                           "at 10:02:05, and then a text that is a good deal wider than the whole window "
                           "was before it came, so that the window must grow",
                           "at 10:02:06", ""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        // A layout that grows the window settles over a few passes.
        const auto settle = [] {
            for (int pass = 0; pass < 4; ++pass)
                QCoreApplication::processEvents();
        };
        ASSERT_EQ(0, SetCtrlVal(main, TEST_MESSAGE, text));
        settle();
        const QRect placed = label->geometry();
        const QSize windowSize = window->size();
        label->updateGeometry();
        settle();
        EXPECT_EQ(placed, label->geometry()) << "a fresh layout moves the label";
        EXPECT_EQ(windowSize, window->size()) << "a fresh layout resizes the window";
        if (sameScale) {
            EXPECT_TRUE(waitUntil([&] { return screenShowsFreshPaint(window); }, 2000));
        }
        ASSERT_TRUE(picturesTaken(display));
        const auto [withPictures, asQtPaints] = bothLooks(window);
        EXPECT_TRUE(asQtPaints == withPictures) << "the window looks different with the pictures";
    }
    EXPECT_TRUE(waitUntil([&] { return label->testAttribute(Qt::WA_OpaquePaintEvent); }, 2000))
        << "the label paints over its picture";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayPaintTest,
    ::testing::Values(DisplayLook{"ReadingRight", "12.391", Qt::AlignRight, true},
                      DisplayLook{"NegativeLeft", "-0.507", Qt::AlignLeft, true},
                      DisplayLook{"UnitCentred", "mg/L", Qt::AlignHCenter, true},
                      DisplayLook{"Latin1Text", "\xB5g/L  \xC4quivalent", Qt::AlignRight, true},
                      DisplayLook{"Empty", "", Qt::AlignRight, false},
                      DisplayLook{"WiderThanTheBox",
                                  "123456789012345678901234567890123456789012345678901234567890",
                                  Qt::AlignRight, false}),
    [](const ::testing::TestParamInfo<DisplayLook> &info) { return std::string(info.param.name); });
