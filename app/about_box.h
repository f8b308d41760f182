/*
 * about_box.h - Help > About: software and firmware versions and the
 * maker's contact text, in a dialog with its own event loop.
 */
#pragma once

void MenuBarHelpAboutCallBack(int menuBar, int menuItem, void *callbackData, int panel);
int Sondrix_AboutMain(void);
int About_QuitCallback(int panel, int control, int event, void *callbackData, int eventData1,
                       int eventData2);
