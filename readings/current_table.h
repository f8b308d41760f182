/*
 * current_table.h - the table of live readings on the real-time page.
 */
#pragma once

#include "appstate/reading_records.h"

void Sondrix_CurrentDataTabInit(void);
/* Adds a row for every record after the table's cursor (the argument is
 * not used). Still to be filled by the live table. */
void Sondrix_CurrentDataDisplay(const DataResultRec *record);
int RealTimeDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
int DataViewDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
