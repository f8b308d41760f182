/*
 * realtime_records.cpp - the real-time collection's life cycle.
 *
 * Start-up and the connected state of the data pages' controls. The
 * records themselves, the device commands that start and stop the
 * one-per-second stream and the drain on every tick come with the data
 * pages.
 */
#include "readings/realtime_records.h"

#include <stdbool.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "readings/current_table.h"
#include "runtime/runtime.h"

int gGetDisplaceDataRunning = 0;
bool gFirstDataline = false;
static bool gRealTimeTabActive = false;

void Sondrix_RealTimeDataTabInit(void)
{
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 0);
    SetInputMode(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON, 0);
    Sondrix_CurrentDataTabInit();
    gRealTimeTabActive = false;
    gGetDisplaceDataRunning = 0;
}

void Sondrix_RealTimeDataTabDeviceIsConnected(void)
{
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, 1);
    SetInputMode(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX, 1);
}

void Sondrix_RealTimeDataTabIsActiveHandler(void)
{
    gRealTimeTabActive = true;
    gDataViewsShowFile = false;
}

void Sondrix_RealTimeDataTabIsInactiveHandler(void)
{
    gRealTimeTabActive = false;
}

void Sondrix_RealTimeDataTabFreeMemDataResultRec(void)
{
}

void Sondrix_RealTimeDataTabAppClosing(void)
{
    Sondrix_RealTimeDataTabFreeMemDataResultRec();
}

int Sondrix_RealTimeDataTabGetDisplaceData(void)
{
    return 1;
}
