/*
 * reading_records.h - the list of reading records collected while a data
 * page is active: one record per reading, appended at the tail, the
 * oldest dropped one by one once the collection holds all it keeps, and
 * freed all together.
 *
 * The real-time collection (readings/realtime_records) fills the list; the
 * table, the chart and the data log read it, each with a cursor of its
 * own, and opening a result file frees it. It lives here, below the pages,
 * because every one of them reads it.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#define DATA_RESULT_UNITS_SIZE 20 /* 19 characters and the terminator */

typedef struct DataResultRec {
    int32_t sequence;   /* reading number since the data page was entered, from 1 */
    uint32_t timeStamp; /* seconds since 1 January 2000, local time */
    int32_t reserved;   /* always 0 */
    float value;        /* the reading */
    char units[DATA_RESULT_UNITS_SIZE]; /* the unit text at the time of the reading */
    struct DataResultRec *next; /* the next record in arrival order; none for the newest */
} DataResultRec;

/* First and last record; both none when the list is empty. Written only by
 * the list's calls below. */
extern DataResultRec *gDataResultRecHead;
extern DataResultRec *gDataResultRecTail;
/* The latest reading (its next is not used); its sequence is the running
 * reading counter. Written only by the real-time collection's line
 * processor and its entering of the data pages (readings/realtime_records);
 * zero at start-up. */
extern DataResultRec gCurrentDataResultRec;

/* Appends a copy of *record (next set to none) at the tail. Returns 1, or
 * -1 when no memory could be had for it (the list is then unchanged). */
int Sondrix_AppendDataResultRec(const DataResultRec *record);
/* Frees every record; head and tail become none. */
void Sondrix_FreeDataResultRecs(void);
/* Frees the oldest record (the head); its next becomes the head. Whoever
 * holds a cursor on it must have let go of it first. Nothing when empty. */
void Sondrix_DropOldestDataResultRec(void);
/* Records in the list. */
long Sondrix_DataResultRecCount(void);
