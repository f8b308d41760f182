/*
 * idle_callbacks.h - callbacks the panels attach that have nothing to do
 * in this program; they accept every event and return 0.
 */
#pragma once

int DataTableCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);
