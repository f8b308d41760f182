/*
 * device_work.cpp - the device-work bracket: the nesting count of commands
 * that talk to the sensor, the hold from start-up or a lost connection
 * until a connection succeeds, and the main panel's controls each open
 * bracket dims.
 */
#include "appstate/app_state.h"

#include "Sondrix_uir.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

/* The start-up or lost-connection hold is on; it is one of gDeviceBusy's
 * counts. */
static bool gDeviceWorkHeld = true;

/* The dims of each open bracket, innermost last. Brackets nest only as
 * deep as callbacks run inside one another's waits, and each callback
 * dims its own control, so a handful is the most ever seen. */
enum { DEVICE_WORK_MAX_DEPTH = 16 };
static int gDeviceWorkDims[DEVICE_WORK_MAX_DEPTH];
static int gDeviceWorkDepth = 0;

/* gDeviceBusy when the work holding the device began to wait on the
 * operator, 0 while none waits. */
static int gBusyAtOperatorWait = 0;

/* How many open brackets dim each DEVICE_WORK_DIMS_* control. */
typedef struct {
    int dim;
    int openBrackets;
} DeviceWorkDimCount;
static DeviceWorkDimCount gDeviceWorkDimCounts[] = {
    {DEVICE_WORK_DIMS_GET_DATA, 0},
    {DEVICE_WORK_DIMS_CLEAR, 0},
    {DEVICE_WORK_DIMS_QUIT, 0},
    {DEVICE_WORK_DIMS_CLOSE_ITEM, 0},
};

static bool ResultButtonsMayBeUsed(void)
{
    return Sondrix_Comm_IsDeviceConnected() == 1;
}

static void SetDimmed(int dim, bool dimmed)
{
    switch (dim) {
    case DEVICE_WORK_DIMS_GET_DATA:
        if (dimmed || ResultButtonsMayBeUsed())
            SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, dimmed ? 0 : 1);
        break;
    case DEVICE_WORK_DIMS_CLEAR:
        if (dimmed || ResultButtonsMayBeUsed())
            SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, dimmed ? 0 : 1);
        break;
    case DEVICE_WORK_DIMS_QUIT:
        RunState_Refresh(); /* Quit is also held by a log and some dialogs */
        break;
    case DEVICE_WORK_DIMS_CLOSE_ITEM:
        if (dimmed)
            SondrixDisablePanelAttribute();
        else
            SondrixEnablePanelAttribute();
        break;
    default:
        break;
    }
}

void Sondrix_BeginDeviceWork(int dims)
{
    if (gDeviceWorkDepth == DEVICE_WORK_MAX_DEPTH)
        dims = DEVICE_WORK_DIMS_NOTHING; /* counted, but dims what it cannot record */
    else
        gDeviceWorkDims[gDeviceWorkDepth] = dims;
    gDeviceWorkDepth++;
    gDeviceBusy++;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if ((dims & count.dim) != 0 && count.openBrackets++ == 0)
            SetDimmed(count.dim, true);
}

void Sondrix_EndDeviceWork(void)
{
    if (gDeviceWorkDepth == 0)
        return;
    gDeviceWorkDepth--;
    gDeviceBusy--;
    int dims = gDeviceWorkDepth < DEVICE_WORK_MAX_DEPTH ? gDeviceWorkDims[gDeviceWorkDepth]
                                                        : DEVICE_WORK_DIMS_NOTHING;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if ((dims & count.dim) != 0 && --count.openBrackets == 0)
            SetDimmed(count.dim, false);
}

void Sondrix_InitDeviceWork(void)
{
    gDeviceWorkDepth = 0;
    for (DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        count.openBrackets = 0;
    gDeviceWorkHeld = true;
    gDeviceBusy = 1;
    gBusyAtOperatorWait = 0;
}

void Sondrix_BeginOperatorWait(void)
{
    gBusyAtOperatorWait = gDeviceBusy;
}

void Sondrix_EndOperatorWait(void)
{
    gBusyAtOperatorWait = 0;
}

bool Sondrix_DeviceWorkAwaitsOperator(void)
{
    return gBusyAtOperatorWait > 0 && gDeviceBusy == gBusyAtOperatorWait;
}

bool Sondrix_LinkLostSince(unsigned losses)
{
    return RunState_LinkLosses() != losses || Sondrix_Comm_IsLinkLost() == 1 ||
           Sondrix_Comm_IsDeviceConnected() != 1;
}

void Sondrix_HoldDeviceWorkUntilConnected(void)
{
    if (gDeviceWorkHeld)
        return;
    gDeviceWorkHeld = true;
    gDeviceBusy++;
}

void Sondrix_ReleaseDeviceWorkHold(void)
{
    if (!gDeviceWorkHeld)
        return;
    gDeviceWorkHeld = false;
    gDeviceBusy--;
}

int Sondrix_IsDeviceBusy(void)
{
    return gDeviceBusy > 0 ? 1 : 0;
}

bool Sondrix_DeviceWorkHoldsQuit(void)
{
    for (const DeviceWorkDimCount &count : gDeviceWorkDimCounts)
        if (count.dim == DEVICE_WORK_DIMS_QUIT)
            return count.openBrackets > 0;
    return false;
}
