/*
 * look_test.cpp - the run time's style: a standard icon it reads only
 * when drawn still draws as the desktop style's own.
 */
#include "tests/runtime/panel_test.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QProxyStyle>
#include <QStyle>

namespace {

TEST_F(PanelTest, StandardIconsDrawAsTheDesktopStylesOwn)
{
    loadMain();
    const auto *look = qobject_cast<QProxyStyle *>(QApplication::style());
    ASSERT_NE(look, nullptr);
    for (QStyle::StandardPixmap which :
         {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
          QStyle::SP_MessageBoxQuestion, QStyle::SP_ToolBarHorizontalExtensionButton}) {
        SCOPED_TRACE(int(which));
        const QIcon shown = look->standardIcon(which);
        const QIcon own = look->baseStyle()->standardIcon(which);
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.availableSizes(), own.availableSizes());
        EXPECT_EQ(shown.pixmap(32).toImage(), own.pixmap(32).toImage());
    }
}

} // namespace
