/*
 * tab_switching.h - what happens when the operator changes tab pages, and
 * the switch between the table view and the graph view of the readings.
 */
#pragma once

int ApplicationTabClickedCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int DisplaySelectionCheckboxCallBack(int panel, int control, int event, void *callbackData,
                                     int eventData1, int eventData2);
/* Shows (1) or hides (0) the result area of the main panel. */
void Sondrix_ShowResultArea(int visible);
/* The data pages left for the Sensor page, as its tab leaves them (the
 * sensor told to poll); nothing while a log holds them. */
void Sondrix_LeaveDataPages(void);
