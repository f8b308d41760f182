/* idle_callbacks.cpp - callbacks with nothing to do. */
#include "app/idle_callbacks.h"

int DataTableCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int BaudRateRingCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int SaveNewCalibValueCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int SyncDeviceTimeCallBack(int, int, int, void *, int, int)
{
    return 0;
}

int SerialCommunicationDisconnectedCallBack(int, int, int, void *, int, int)
{
    return 0;
}
