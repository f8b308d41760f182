/*
 * datalog.cpp - the CSV data log. The buttons are wired; logging itself
 * comes with the data pages.
 */
#include "readings/datalog.h"

int StartDataLoggingButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int StopDataLoggingButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int OkButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int CancelButtonCallBack(int, int, int, void *, int, int)
{
    return 0;
}
