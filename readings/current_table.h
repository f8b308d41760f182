/*
 * current_table.h - the table of live readings on the real-time page.
 */
#pragma once

#include <stdbool.h>

#include "records/reading_records.h"

/* Empties the table and its datalog line, shows the four live columns
 * (Date, Time, Value, Units; columns 5 to 12 hidden) and resets the row
 * labels, the cursor and following. The result-file reader calls it
 * before it shows a file, and then shows the columns it needs with
 * SetTableColumnAttribute. */
void Sondrix_CurrentDataTabInit(void);
/* Adds a row for every record after the table's cursor, keeping the
 * newest 300 (the argument is not used). */
void Sondrix_CurrentDataDisplay(const DataResultRec *record);
/* The record behind a live row (1 is the top row), or none: a row's
 * date and time may repeat after the PC clock was set back, its record
 * does not. */
const DataResultRec *Sondrix_CurrentDataTabRowRecord(int row);
/* The oldest record is about to be freed: the cursor lets go of it (the
 * next row shown is then the new oldest's successor, as before). */
void Sondrix_CurrentDataTabOldestRecordGoes(void);
/* The follow rule, from the rows in view: scrolling away from the newest
 * rows suspends following, bringing them back into view resumes it. */
void Sondrix_RealTimeDataTableHandler(int firstVisible, int lastVisible);
/* False while following the newest row is suspended. */
bool Sondrix_CurrentDataTableIsFollowing(void);
int RealTimeDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
int DataViewDataTableCallBack(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
