/*
 * datalog.h - the data log as the data pages see it: the start and stop
 * buttons, the interval dialog, the log file with its header, and the
 * endings of a log other than Stop (a lost link, the program's end).
 *
 * A log file holds three one-field rows (product id, serial number,
 * calibration), the column row Date,Time,Datapoint Value,Units, then one
 * row per logged reading (datalog_cadence.h), all written by the CSV
 * writer (csv_writer.h). Pending rows reach the file when the pending
 * text would pass 4999 characters, when the oldest has waited 60 seconds
 * of reading time, at stop, when the link is lost and when the program
 * ends.
 */
#pragma once

#include <stdbool.h>

enum {
    DATALOG_INTERVAL_MIN = 1,
    DATALOG_INTERVAL_MAX = 300,
};

/* Where the file dialogs of the data log and of File > Open start: the
 * folder of the last log, or else the working directory. */
void Sondrix_DatalogStartingDirectory(char *directory, int size);

/* The log header's one-field rows, as a log file begins with them, without
 * their line ends: 0 the product id, 1 the serial number, 2 the
 * calibration. The column row follows them. */
enum { DATALOG_HEADER_TEXT_ROWS = 3 };
void Sondrix_DatalogHeaderRow(int row, char *text, int size);

/* True while rows are being logged. */
bool Sondrix_DatalogIsActive(void);
/* The interval chosen in the interval dialog, 1 to 300 seconds. */
int GetCurrentDataloggingInterval(void);
/* 1 when the last interval dialog was closed by OK, 0 for Cancel. */
int DidUserSelectToLogData(void);
/* The file rows are logged to ("" before the first log). */
const char *Sondrix_DatalogFilePath(void);

/* The start handler: interval dialog, file dialog, file creation and
 * header. 1 when logging has started, -1 when cancelled or failed. */
int Sondrix_RealTimeDataTabStartDataloggingButtonHandler(void);
/* Stops logging and writes what is pending; a write that fails says in a
 * popup how many rows did not reach the file. */
void Sondrix_RealTimeDataTabStopDataloggingButtonHandler(void);
/* The program ends: the pending rows are written (a failure goes to
 * stderr, there is no window left to say it in). */
void Sondrix_DatalogAppClosing(void);
/* The link to the sensor is gone: logging stops as the stop button would
 * stop it, the quit button is usable again and both data pages' status
 * lines say why. Nothing happens when no log runs. */
void Sondrix_DatalogStopBecauseLinkLost(void);
/* The link to the sensor is gone and the sensor is being looked for: the
 * pending rows are written now and the log stays started. */
void Sondrix_DatalogWritePendingRowsNow(void);
/* The operator tried to close the window while a log runs: the status
 * lines say the log must be stopped first. */
void Sondrix_DatalogRefuseClosing(void);

/* The interval dialog's check of its text: null with *seconds set for
 * whole seconds from 1 to 300, else the message that says what is wrong. */
const char *Sondrix_DataloggingIntervalProblem(const char *text, int *seconds);
/* The interval dialog: 0 once closed, -1 when the panel cannot be loaded. */
int DataLoggingIntervalMain(void);

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int StopDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int CancelButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
