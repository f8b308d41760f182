/*
 * reading_records.cpp - the list of reading records: append at the tail,
 * free all together. Nothing walks the list here.
 */
#include "records/reading_records.h"

#include <stdlib.h>

DataResultRec *gDataResultRecHead = nullptr;
DataResultRec *gDataResultRecTail = nullptr;
DataResultRec gCurrentDataResultRec = {};
bool gDataViewsShowFile = false;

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
    return 1;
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
}
