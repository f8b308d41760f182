/*
 * current_table.h - the table of live readings on the real-time page.
 */
#pragma once

void Sondrix_CurrentDataTabInit(void);
int RealTimeDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
int DataViewDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
