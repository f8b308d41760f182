/*
 * reading_records.cpp - the list of reading records: append at the tail,
 * drop at the head, free all together. Nothing walks the list here.
 */
#include "records/reading_records.h"

#include <stdlib.h>

DataResultRec *gDataResultRecHead = nullptr;
DataResultRec *gDataResultRecTail = nullptr;
DataResultRec gCurrentDataResultRec = {};
/* Records in the list; written by the three calls below only. */
static long gDataResultRecCount = 0;

int Sondrix_AppendDataResultRec(const DataResultRec *record)
{
    DataResultRec *copy = (DataResultRec *)malloc(sizeof *copy);
    if (copy == nullptr)
        return -1;
    *copy = *record;
    copy->next = nullptr;
    if (gDataResultRecTail == nullptr)
        gDataResultRecHead = copy;
    else
        gDataResultRecTail->next = copy;
    gDataResultRecTail = copy;
    gDataResultRecCount++;
    return 1;
}

void Sondrix_DropOldestDataResultRec(void)
{
    DataResultRec *oldest = gDataResultRecHead;
    if (oldest == nullptr)
        return;
    gDataResultRecHead = oldest->next;
    if (gDataResultRecHead == nullptr)
        gDataResultRecTail = nullptr;
    free(oldest);
    gDataResultRecCount--;
}

long Sondrix_DataResultRecCount(void)
{
    return gDataResultRecCount;
}

void Sondrix_FreeDataResultRecs(void)
{
    DataResultRec *record = gDataResultRecHead;
    while (record != nullptr) {
        DataResultRec *next = record->next;
        free(record);
        record = next;
    }
    gDataResultRecHead = nullptr;
    gDataResultRecTail = nullptr;
    gDataResultRecCount = 0;
}
