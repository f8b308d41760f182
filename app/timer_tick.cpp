/*
 * timer_tick.cpp - what every tick of PANEL_TIMER does.
 *
 * The tick advances the device link's tick counter (every reply time-out
 * is counted in ticks), feeds the real-time records while a data page is
 * active, otherwise shows streamed readings when no command is talking to
 * the sensor, blinks the LEDs, and shows a link that went away. Ticks
 * keep coming while a command waits inside event processing, so the
 * communication LED blinks during a search and time-outs run out.
 */
#include "app/timer_tick.h"

#include "app/connection_lost.h"
#include "app/reconnect.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/reading_modes.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"

int SondrixTimerCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_TIMER_TICK)
        return 0;

    SystemTimerTick();

    /* A command running inside this tick's nesting ends on its own (its
     * waits fail at once); the loss is shown once it has, or while the
     * work that holds the device only waits on the operator. */
    if (gDeviceConnected && (Sondrix_IsDeviceBusy() == 0 || Sondrix_DeviceWorkAwaitsOperator()) &&
        Sondrix_Comm_IsLinkLost() == 1)
        Sondrix_MainTabConnectionLost();

    if (gRealTimeCollecting) {
        if (!gGetDisplaceDataRunning)
            Sondrix_RealTimeDataTabGetDisplaceData();
    } else if (Sondrix_IsDeviceBusy() == 0 && !gResultProcessing && gDeviceMode == DEVICE_MODE_STREAMING) {
        Sondrix_ProcessResultData();
        Sondrix_StreamingData_LED_State();
    }

    Sondrix_ReconnectWatchReadings();
    Sondrix_ReconnectTick();

    if (gCommLedState == COMM_LED_BLINKING)
        Sondrix_MainTabSetComm_LED_State();
    return 0;
}
