/*
 * window_icon.cpp - the window icon from the working directory's icon
 * file, and the main panel's title-bar close item, which takes the icon
 * again when it comes back.
 */
#include "appstate/app_state.h"

#include <stdio.h>

#include "runtime/runtime.h"

static const char kIconFileName[] = "Sondrix_Icon.ico";

void Sondrix_LoadPanelIcon(int panel)
{
    char dir[RT_PATH_SIZE];
    char path[RT_PATH_SIZE];
    if (GetDir(dir, sizeof dir) < 0)
        return;
    int n = snprintf(path, sizeof path, "%s%c%s", dir, RT_PathSeparator(), kIconFileName);
    if (n < 0 || n >= (int)sizeof path)
        return; /* a path that does not fit keeps the default icon */
    RT_SetPanelIconFromFile(panel, path);
}

void SondrixDisablePanelAttribute(void)
{
    SetPanelAttribute(gMainPanel, ATTR_CLOSE_ITEM_VISIBLE, 0);
}

void SondrixEnablePanelAttribute(void)
{
    SetPanelAttribute(gMainPanel, ATTR_CLOSE_ITEM_VISIBLE, 1);
    Sondrix_LoadPanelIcon(gMainPanel);
}
