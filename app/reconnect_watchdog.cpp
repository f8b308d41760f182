/*
 * reconnect_watchdog.cpp - readings that are overdue while the sensor
 * streams.
 *
 * While the sensor streams (on the main page, or for the data pages) every
 * tick looks at how long the last reading is ago, on the monotonic clock
 * (a PC clock that is set meanwhile says nothing of the sensor). Three
 * periods without one (at least 3 s; 1.5 periods for rates slower than
 * one a minute) the status line says so (the main page's in amber, or
 * the data pages' lines) and the streaming LED
 * stops blinking; the next reading puts both back. Nothing is shown for
 * the gap itself. Ten periods without one the sensor is asked for its
 * mode; no reply, and the link counts as lost, as if the cable had gone.
 */
#include "app/reconnect.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "maintab/connection_panel.h"
#include "maintab/reading_modes.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"

/* The data pages have the sensor stream once a second. */
static const double kDataPagesPeriod = 1.0;

/* The watch: written only here. */
static bool gWatching = false;         /* the sensor streams and a reading was seen or awaited */
static unsigned long gLastCount = 0;   /* gReadingsTaken at the last reading */
static double gLastReadingAt = 0.0;    /* monotonic clock then */
static bool gProbed = false;           /* the sensor was asked since the last reading */
static long gOverdueShownSeconds = -1; /* the N said, -1 while nothing is said */
/* What the data pages' line said before the overdue text, put back after
 * it (the main page's line is the run state's). */
static char gDataPagesTextBefore[STATUS_SIZE] = "";

static bool OnTheDataPages(void)
{
    return gRealTimeCollecting;
}

static bool SensorStreams(void)
{
    return gDeviceConnected && !Sondrix_ReconnectIsLooking() &&
           (OnTheDataPages() ||
            (gDeviceMode == DEVICE_MODE_STREAMING && gShownPage == MAIN_TAB_PAGE_INDEX));
}

static double StreamPeriod(void)
{
    if (OnTheDataPages())
        return kDataPagesPeriod;
    int index = 0;
    int code = STREAM_RATE_DEFAULT_CODE;
    GetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, &index);
    GetValueFromIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, index, &code);
    const StreamRate *rate = Sondrix_StreamRateOfCode(code);
    return rate != nullptr ? rate->periodSeconds : kDataPagesPeriod;
}

static double OverdueAfter(double period)
{
    if (period > 60)
        return 1.5 * period;
    return 3 * period > 3 ? 3 * period : 3;
}

/* One text for saying it and for finding it said again. */
static void OverdueText(long seconds, char *text, size_t size)
{
    snprintf(text, size, "No reading from the SONDRIX for %ld s.", seconds);
}

static void ShowOverdue(long seconds)
{
    if (seconds == gOverdueShownSeconds)
        return;
    char text[STATUS_SIZE];
    OverdueText(seconds, text, sizeof text);
    if (gOverdueShownSeconds < 0)
        Sondrix_CopyText(gDataPagesTextBefore, sizeof gDataPagesTextBefore,
                         Sondrix_DataPagesStatus());
    gOverdueShownSeconds = seconds;
    /* Said where the operator looks: the data pages have status lines of
     * their own; on the Sensor page the streaming LED goes off too. */
    if (OnTheDataPages())
        Sondrix_DataPagesShowStatus(text);
    else
        RunState_ReadingsOverdue(text);
}

/* A text the overdue one replaced comes back unless something else was
 * said meanwhile; the streaming LED blinks again while the sensor still
 * streams. */
static void EndOverdue(void)
{
    if (gOverdueShownSeconds < 0)
        return;
    char said[STATUS_SIZE];
    OverdueText(gOverdueShownSeconds, said, sizeof said);
    if (strcmp(Sondrix_DataPagesStatus(), said) == 0)
        Sondrix_DataPagesShowStatus(gDataPagesTextBefore);
    RunState_ReadingsOverdue(nullptr);
    gOverdueShownSeconds = -1;
}

/* 1 when the sensor answers a mode question. The collection must not take
 * the reply meanwhile. */
static bool SensorAnswers(void)
{
    RunState_PauseCollection();
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    const bool answered =
        Sondrix_Comm_Exchange(SONDRIX_CMD_MODE, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    Sondrix_EndDeviceWork();
    RunState_ResumeCollection();
    return answered;
}

double Sondrix_ReconnectLastReadingAt(void)
{
    return gWatching ? gLastReadingAt : -1.0;
}

void Sondrix_ReconnectWatchReadings(void)
{
    if (!SensorStreams()) {
        EndOverdue();
        gWatching = false;
        return;
    }
    const double now = RT_MonotonicSeconds();
    if (!gWatching || gReadingsTaken != gLastCount) {
        EndOverdue();
        gWatching = true;
        gLastCount = gReadingsTaken;
        gLastReadingAt = now;
        gProbed = false;
        return;
    }
    const double silent = now - gLastReadingAt;
    const double period = StreamPeriod();
    const double overdue = OverdueAfter(period);
    if (silent < overdue)
        return;
    ShowOverdue((long)silent);
    const double askAfter = 10 * period > overdue ? 10 * period : overdue;
    if (silent >= askAfter && !gProbed && Sondrix_IsDeviceBusy() == 0 && !gResultProcessing &&
        !gGetDisplaceDataRunning) {
        gProbed = true;
        if (!SensorAnswers())
            Sondrix_Comm_DeclareLinkLost();
    }
}
