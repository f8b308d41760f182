/*
 * datalog.cpp - the CSV data log. The buttons are wired; logging itself
 * comes with the data pages.
 */
#include "readings/datalog.h"

static int gDataloggingInterval = 1;

bool Sondrix_DatalogIsActive(void)
{
    return false;
}

int GetCurrentDataloggingInterval(void)
{
    return gDataloggingInterval;
}

void Sondrix_DatalogRestartCadence(void) {}

void Sondrix_DatalogApplyCadence(int, const DatalogStamp *, float, const char *) {}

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
