/*
 * default_icon_test.cpp - a window whose icon file is missing shows the
 * run time's default icon (the installed theme icon), not an empty one
 * that would hide it.
 */
#include "runtime/rt_internal.h"
#include "tests/runtime/panel_test.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

TEST_F(PanelTest, MissingIconFileLeavesTheDefaultIcon)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QIcon before = QGuiApplication::windowIcon();
    const QIcon theDefault(QPixmap::fromImage(image));
    QGuiApplication::setWindowIcon(theDefault);
    loadMain();

    EXPECT_EQ(0, RT_SetPanelIconFromFile(main, path("Sondrix_Icon.ico").c_str()));
    EXPECT_EQ(0, RT_TestPanelHasFileIcon(main));
    EXPECT_EQ(rt::panelWidget(main)->windowIcon().cacheKey(), theDefault.cacheKey());
    QGuiApplication::setWindowIcon(before);
}

} // namespace
