/*
 * look_test.cpp - the run time's style: a panel that asks for its look
 * paints to the pixel as the style sheet it replaced painted it, light and
 * dark, a dialog over it and a dimmed page included; a standard icon it
 * reads only when drawn still draws as the desktop style's own.
 */
#include "runtime/rt_test.h"
#include "tests/runtime/panel_test.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

/* The style sheet the look replaced, as the main window carried it. */
const char kSheet[] =
    "QGroupBox { font-weight: bold; border: 1px solid palette(mid); border-radius: 6px;"
    " margin-top: 10px; padding: 10px 8px 8px 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px;"
    " color: palette(window-text); }"
    "QLineEdit[readOnly=\"true\"] { color: palette(text); background: palette(alternate-base);"
    " border: 1px solid palette(mid); border-radius: 3px; padding: 2px 4px; }"
    "QFrame#CARD { background: palette(base); border: 1px solid palette(mid);"
    " border-radius: 8px; }"
    "QLineEdit#READING { font-size: 30pt; font-weight: bold; color: palette(text);"
    " background: palette(base); border: 1px solid palette(mid); border-radius: 6px; }"
    "QLineEdit#UNIT { font-size: 16pt; color: palette(text); background: transparent;"
    " border: none; }"
    "QPushButton { padding: 5px 14px; }";

QLineEdit *display(const char *name, const char *text, QWidget *parent)
{
    auto *edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

/* A window with what the look draws: a titled group of displays and a
 * button, a dimmed group, and a card with the reading and its unit. */
std::unique_ptr<QMainWindow> window(bool look)
{
    auto w = std::make_unique<QMainWindow>();
    auto *central = new QWidget(w.get());
    auto *column = new QVBoxLayout(central);
    for (bool dimmed : {false, true}) {
        auto *group = new QGroupBox(QStringLiteral("Sensor &identity"), central);
        auto *grid = new QGridLayout(group);
        grid->addWidget(new QLabel(QStringLiteral("Serial number:"), group), 0, 0);
        grid->addWidget(display("SERIAL", "SN10482", group), 0, 1);
        grid->addWidget(new QPushButton(QStringLiteral("Change &baud rate..."), group), 1, 1);
        group->setEnabled(!dimmed);
        column->addWidget(group);
    }
    auto *card = new QFrame(central);
    card->setObjectName(QStringLiteral("CARD"));
    auto *inCard = new QVBoxLayout(card);
    QLineEdit *reading = display("READING", "12.346", card);
    QLineEdit *unit = display("UNIT", "mg/L", card);
    reading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inCard->addWidget(reading);
    inCard->addWidget(unit);
    inCard->addWidget(new QPushButton(QStringLiteral("&Get Data"), card));
    column->addWidget(card);
    w->setCentralWidget(central);
    if (look) {
        w->setProperty("rtLook", QStringLiteral("panel"));
        card->setProperty("rtLook", QStringLiteral("card"));
        reading->setProperty("rtLook", QStringLiteral("reading"));
        unit->setProperty("rtLook", QStringLiteral("unit"));
        QFont big = reading->font();
        big.setPointSize(30);
        big.setBold(true);
        reading->setFont(big);
        QFont medium = unit->font();
        medium.setPointSize(16);
        unit->setFont(medium);
    } else {
        w->setStyleSheet(QString::fromLatin1(kSheet));
    }
    w->resize(420, 480);
    return w;
}

/* A dialog standing on the window, with a display and a button. */
std::unique_ptr<QWidget> dialogOn(QWidget *window)
{
    auto d = std::make_unique<QWidget>(window, Qt::Dialog);
    auto *row = new QVBoxLayout(d.get());
    row->addWidget(display("VALUE", "1", d.get()));
    row->addWidget(new QPushButton(QStringLiteral("OK"), d.get()));
    d->resize(200, 100);
    return d;
}

QImage shown(QWidget *w)
{
    w->show();
    return w->grab().toImage();
}

TEST_F(PanelTest, TheLookPaintsAsTheStyleSheetItReplaced)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RT_TestUseDarkPalette(dark);
        const auto sheet = window(false);
        const auto look = window(true);
        const QImage bySheet = shown(sheet.get());
        const QImage byLook = shown(look.get());
        ASSERT_EQ(bySheet.size(), byLook.size());
        EXPECT_TRUE(bySheet == byLook);
        const auto sheetDialog = dialogOn(sheet.get());
        const auto lookDialog = dialogOn(look.get());
        EXPECT_TRUE(shown(sheetDialog.get()) == shown(lookDialog.get()));
    }
    RT_TestUseDarkPalette(0);
}

TEST_F(PanelTest, StandardIconsDrawAsTheDesktopStylesOwn)
{
    loadMain();
    const auto *look = qobject_cast<QProxyStyle *>(QApplication::style());
    ASSERT_NE(look, nullptr);
    for (QStyle::StandardPixmap which :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_ToolBarHorizontalExtensionButton,
          QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(int(which));
        const QIcon shown = look->standardIcon(which);
        const QIcon own = look->baseStyle()->standardIcon(which);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.availableSizes(), own.availableSizes());
        EXPECT_EQ(shown.pixmap(32).toImage(), own.pixmap(32).toImage());
    }
}

} // namespace
