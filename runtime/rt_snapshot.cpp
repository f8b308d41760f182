/*
 * rt_snapshot.cpp - saving a picture of a panel's window, as it is drawn
 * now, for the documentation's screenshots.
 */
#include <QPixmap>
#include <QWidget>

#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

int RT_SavePanelImage(int panel, const char *pngPath)
{
    QWidget *widget = rt::panelWidget(panel);
    if (widget == nullptr || pngPath == nullptr)
        return RT_ERR_BAD_PANEL;
    QWidget *window = widget->window();
    QPixmap picture = window->grab();
    return picture.save(QString::fromLocal8Bit(pngPath), "PNG") ? 0 : RT_ERR_FILE;
}
