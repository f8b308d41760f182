/*
 * result_file.h - File > Open: showing a saved result file in the data
 * views.
 */
#pragma once

void MenuBarFileOpenCallBack(int menuBar, int menuItem, void *callbackData, int panel);
