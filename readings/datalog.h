/*
 * datalog.h - the CSV data log: start and stop buttons and the interval
 * dialog.
 */
#pragma once

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int StopDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int CancelButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
