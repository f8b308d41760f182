/*
 * datalog.h - the CSV data log: start and stop buttons and the interval
 * dialog, the cadence that picks the readings to log, and the buffered
 * CSV writer.
 */
#pragma once

#include <stdbool.h>

/* The calendar fields of one reading's time, as its log row shows them. */
typedef struct {
    int year, month, day, hour, minute, second;
} DatalogStamp;

/* True while rows are being logged. */
bool Sondrix_DatalogIsActive(void);
/* The interval chosen in the interval dialog, 1 to 300 seconds. */
int GetCurrentDataloggingInterval(void);
/* A new time base starts: the cadence takes the interval afresh and has
 * logged no reading yet. The real-time collection calls it. */
void Sondrix_DatalogRestartCadence(void);
/* One reading while logging runs (readingNumber counts from 1 within the
 * time base): the cadence may add one row for it. */
void Sondrix_DatalogApplyCadence(int readingNumber, const DatalogStamp *stamp, float value,
                                 const char *units);

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int StopDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int CancelButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
