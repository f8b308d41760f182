/*
 * datalog.h - the CSV data log: start and stop buttons and the interval
 * dialog, the cadence that picks the readings to log, and the buffered
 * CSV writer.
 *
 * The log file: single-byte text, fields separated by one comma, every
 * row (the last one too) ending in one carriage return, no byte-order
 * mark. Three one-field rows (product id, serial number, calibration),
 * the column row Date,Time,Datapoint Value,Units, then one row per logged
 * reading: 03/03/2021,08:15:42,12.30,N/A.
 *
 * Rows are kept in memory and appended to the file (open, write, close)
 * when the pending text would pass 4999 characters, when the oldest
 * pending row has waited 60 seconds of reading time, at stop, when the
 * link is lost and when the program ends. A row that cannot be written is
 * never dropped: it stays pending and is tried again at the next write.
 */
#pragma once

#include <stdbool.h>

/* The calendar fields of one reading's time, as its log row shows them. */
typedef struct {
    int year, month, day, hour, minute, second;
} DatalogStamp;

enum {
    CSV_ROW_LIMIT = 499,     /* characters of one row, fields and commas */
    CSV_PENDING_LIMIT = 4999, /* pending characters before a write */
    CSV_PENDING_MAX_AGE = 60, /* seconds a pending row may wait */
    DATALOG_INTERVAL_MIN = 1,
    DATALOG_INTERVAL_MAX = 300,
};

/* Where the file dialogs of the data log and of File > Open start: the
 * folder of the last log, or else the working directory. */
void Sondrix_DatalogStartingDirectory(char *directory, int size);

/* True while rows are being logged. */
bool Sondrix_DatalogIsActive(void);
/* The interval chosen in the interval dialog, 1 to 300 seconds. */
int GetCurrentDataloggingInterval(void);
/* 1 when the last interval dialog was closed by OK, 0 for Cancel. */
int DidUserSelectToLogData(void);
/* A new time base starts: the cadence takes the interval afresh and has
 * logged no reading yet. The real-time collection calls it. */
void Sondrix_DatalogRestartCadence(void);
/* One reading while logging runs (readingNumber counts from 1 within the
 * time base): the cadence may add one row for it. The stamp is also the
 * log's clock for the 60-second write. */
void Sondrix_DatalogApplyCadence(int readingNumber, const DatalogStamp *stamp, float value,
                                 const char *units);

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

/* The interval dialog: 0 once closed, -1 when the panel cannot be loaded. */
int DataLoggingIntervalMain(void);

/* The CSV writer; all return 1 on success, -1 on refusal or failure. */
int CSV_LogDataInit(void);
/* Adds a field (endOfRow not 1) or ends the row (endOfRow 1, text
 * optional). A field that would make the row pass 499 characters is
 * refused and the row stays as it was. */
int CSV_AddDataToRowInfo(const char *path, const char *text, int endOfRow);
/* Takes one complete row into the pending text, writing to the file when
 * the pending text would pass 4999 characters. -1 when that write failed
 * (the row is kept pending all the same). */
int CSV_LogDataToLogFile(const char *path, const char *rowText);
/* Writes the pending text; -1 with the text kept when that failed. */
int CSV_LogAllDataToLogFile(const char *path);
/* Rows completed since the pending text was last written. */
int CSV_PendingRowCount(void);

int StartDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                   int eventData1, int eventData2);
int StopDataLoggingButtonCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int OkButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
int CancelButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
