/*
 * reconnect.cpp - finding a lost sensor again by its serial number.
 *
 * When the link is lost the run is not given up. The port the sensor was
 * on and then every other port of the scan are probed with the search's
 * identity probe, each port opened at most once every 2 seconds: at the
 * rate the sensor had and, every fourth open, at one of the other rates in
 * turn (a sensor plugged back in keeps its rate, so that rate is tried
 * most). A missing port costs next to nothing and is tried again every
 * half second, so a sensor is found as soon as its port appears. One port
 * is probed per tick, inside the tick's event processing, so the window
 * stays live and nothing spins between ticks. Only the sensor with the
 * serial number it had is taken; another is named on the status line.
 * Found again, the sensor gets its reading mode back, the page stays as
 * it was and a running log goes on in its file.
 */
#include "app/reconnect.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "app/connection_lost.h"
#include "app/tab_switching.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/serial_channel.h"
#include "maintab/connection_panel.h"
#include "maintab/reading_modes.h"
#include "readings/datalog.h"
#include "readings/realtime_records.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

enum {
    REOPEN_TICKS = 21,     /* 2 s at the 100 ms tick and one more, so that ticks that bunch
                           * up never open a port twice within 2 s */
    BLINK_TICKS = 5,      /* the link LED changes every half second while looking */
    MISSING_TICKS = 5,    /* a port found missing is tried again after half a second */
    OTHER_RATE_EVERY = 4, /* every fourth open of a port tries one of the other rates */
};

/* What was running when the link was lost, and what is looked for.
 * Written by Sondrix_ReconnectStartLooking (and the tab change that
 * leaves the data pages); read when the sensor is found again. */
static char gSoughtSerial[SERIAL_NUMBER_SIZE] = "";
static int gLostPort = 0;
static int gLostRate = 0;
static int gModeBefore = 0;          /* DEVICE_MODE_* of the main page */
static int gStreamRingIndex = 0;     /* the stream rate chosen on the main page */
static bool gDataPagesBefore = false; /* the data pages' collection ran */
static char gLostAtText[16] = "";    /* PC clock when the loss was found, hh:mm:ss */
/* Monotonic clock at the last reading (a streaming sensor's that fell
 * silent) or else at the loss: the gap said when found again. */
static double gWithoutReadingsSince = 0.0;

/* The looking: written here only. */
static bool gLooking = false;
static bool gProbing = false;        /* a probe waits: nested ticks start none */
/* Per port: opens since the looking began, the tick of the last
 * open, and of the last try that found no port. */
enum { PORT_SLOTS = 256 }; /* COM1 to COM255: the lost port may be past the scan's 50 */
static int gOpens[PORT_SLOTS];
static unsigned gLastOpen[PORT_SLOTS];
static bool gEverMissing[PORT_SLOTS];
static unsigned gLastMissing[PORT_SLOTS];
static unsigned gTicksLooking = 0;
static char gOtherSensor[STATUS_SIZE / 2] = ""; /* the last other sensor found, said after the status */

void Sondrix_ReconnectInit(void)
{
    gLooking = false;
    gProbing = false;
}

int Sondrix_ReconnectIsWanted(void)
{
    int wanted = 1;
    return Sondrix_Info_GetItemValue(INFO_RECONNECT, &wanted, nullptr) == 1 && wanted == 0 ? 0 : 1;
}

bool Sondrix_ReconnectIsLooking(void)
{
    return gLooking;
}

static void LookingText(char *text, size_t size)
{
    /* A serial number may carry the prefix itself ("SN10482"). */
    const bool prefixed = strncmp(gSoughtSerial, "SN", 2) == 0;
    snprintf(text, size,
             "The connection to the SONDRIX was lost at %s; looking for %s%s on every port.%s%s",
             gLostAtText, prefixed ? "" : "SN ", gSoughtSerial,
             gOtherSensor[0] != '\0' ? " " : "", gOtherSensor);
}

/* The window as while looking, its status lines saying so. */
static void ShowLooking(void)
{
    char text[STATUS_SIZE];
    LookingText(text, sizeof text);
    Sondrix_MainTabShowLooking(text);
    if (gDataPagesBefore)
        Sondrix_DataPagesShowStatus(text);
}

void Sondrix_ReconnectStartLooking(void)
{
    gLooking = true;
    gProbing = false;
    Sondrix_CopyText(gSoughtSerial, sizeof gSoughtSerial, gSerialNumber);
    gLostPort = gCommPortNumber;
    gLostRate = gCommBaudRate;
    gModeBefore = gDeviceMode;
    GetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, &gStreamRingIndex);
    /* What runs, not whether the collection is paused just now (a dialog
     * of the data log may be open). */
    gDataPagesBefore = (RunState_Task() == RUN_TASK_DATA_PAGES ||
                        RunState_Task() == RUN_TASK_LOGGING) &&
                       Sondrix_IsDataPage(gShownPage);
    Sondrix_ClockTextNow(gLostAtText, sizeof gLostAtText);
    const double lastReading = Sondrix_ReconnectLastReadingAt();
    gWithoutReadingsSince = lastReading >= 0 ? lastReading : RT_MonotonicSeconds();
    gOtherSensor[0] = '\0';

    /* Nothing arrives meanwhile, and the collection stops with the link:
     * it must not take the probes' replies. */
    Sondrix_DatalogWritePendingRowsNow();
    ShowLooking();

    for (int port = 0; port < PORT_SLOTS; port++) {
        gOpens[port] = 0;
        gEverMissing[port] = false;
    }
    gTicksLooking = 0;
}

/* The port of the look-th try of a walk over the ports: the lost port
 * first, then ports 1 to 50 without it; 0 for none (the lost port's own
 * place). */
static int PortOfLook(int look)
{
    if (look == 0)
        return gLostPort;
    return look == gLostPort ? 0 : look;
}

/* The rate of a port's next open: the lost rate, and every fourth open
 * one of the other rates in turn. */
static int RateOfOpen(int opens)
{
    if (opens % OTHER_RATE_EVERY != OTHER_RATE_EVERY - 1)
        return gLostRate;
    int others[COMM_BAUD_RATE_COUNT];
    int count = 0;
    for (int rate : kCommBaudRates)
        if (rate != gLostRate)
            others[count++] = rate;
    return count > 0 ? others[(opens / OTHER_RATE_EVERY) % count] : gLostRate;
}

static void EndLooking(void)
{
    gLooking = false;
    Sondrix_MainTabShowConnectButton();
}

static void RestoreTheRun(void)
{
    if (gDataPagesBefore) {
        Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
        Sondrix_RealTimeDataTabResumeAfterGap();
        Sondrix_EndDeviceWork();
        return;
    }
    if (gModeBefore == DEVICE_MODE_STREAMING) {
        SetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, gStreamRingIndex);
        ModeStreamingCheckBoxCallBack(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX, EVENT_COMMIT,
                                      nullptr, 0, 0);
    }
}

static void TakeTheSensor(const char *identity)
{
    EndLooking();
    Sondrix_Comm_SetDeviceConnected(identity); /* port and rate saved, polling, app mode */

    char foundAtText[16];
    Sondrix_ClockTextNow(foundAtText, sizeof foundAtText);
    const long gap = (long)(RT_MonotonicSeconds() - gWithoutReadingsSince);
    char text[STATUS_SIZE];
    snprintf(text, sizeof text, "Found the SONDRIX again on COM%d at %s, after %ld s without readings.",
             gCommPortNumber, foundAtText, gap);

    /* The collection waits until the sensor streams again: the drain takes
     * no reply of the exchanges meanwhile. */
    RunState_PauseCollection();
    Sondrix_MainTabShowConnectedAgain(text);
    if (gDataPagesBefore)
        Sondrix_DataPagesShowStatus(text);
    RestoreTheRun();
    RunState_ResumeCollection();
}

static void NameTheOtherSensor(const char *serial)
{
    snprintf(gOtherSensor, sizeof gOtherSensor, "COM%d has SN %s, another sensor: not taken.",
             gCommPortNumber, serial);
    char text[STATUS_SIZE];
    LookingText(text, sizeof text);
    RunState_SayLink(RUN_LINK_LOOKING, text, true);
    if (gDataPagesBefore)
        Sondrix_DataPagesShowStatus(text);
}

/* A port may be tried: not opened within the last 2 s, and not found
 * missing within the last half second. */
static bool MayTry(int port)
{
    if (port < 1 || port >= PORT_SLOTS)
        return false;
    if (gOpens[port] > 0 && !IsSystemTimerExpired(gLastOpen[port], REOPEN_TICKS - 1))
        return false;
    return !gEverMissing[port] || IsSystemTimerExpired(gLastMissing[port], MISSING_TICKS - 1);
}

/* One try; true when the port opened (this tick has done its share). */
static bool LookAt(int port)
{
    char identity[COMM_REPLY_SIZE] = "";
    gProbing = true;
    const int found = Sondrix_Comm_ProbeForIdentity(port, RateOfOpen(gOpens[port]), identity);
    gProbing = false;
    if (found == -1) {
        gEverMissing[port] = true;
        gLastMissing[port] = TakeSystemTimeStamp();
        return false;
    }
    gOpens[port]++;
    gLastOpen[port] = TakeSystemTimeStamp();
    if (found == 1 && !gLooking) { /* Stop looking was clicked meanwhile */
        SerialCom_Close();
        return true;
    }
    if (found != 1)
        return true;

    char serial[SERIAL_NUMBER_SIZE];
    Sondrix_Comm_IdentityItemOf(identity, IDENTITY_SERIAL_NUMBER, serial, sizeof serial);
    if (strcmp(serial, gSoughtSerial) == 0) {
        TakeTheSensor(identity);
        return true;
    }
    SerialCom_Close();
    NameTheOtherSensor(serial);
    return true;
}

static void BlinkSlowly(void)
{
    if (++gTicksLooking % BLINK_TICKS == 0)
        Sondrix_MainTabSetComm_LED_State();
}

void Sondrix_ReconnectTick(void)
{
    if (!gLooking || gProbing || Sondrix_Comm_IsQuitRequested())
        return;
    BlinkSlowly();
    /* A port that does not open costs next to nothing, so missing ports
     * are tried often: a sensor plugged in is found within a tick or two
     * of its port appearing. A port that opens is opened again only after
     * 2 s. One port is probed per tick. */
    for (int look = 0; gLooking && look <= COMM_LAST_PORT; look++) {
        const int port = PortOfLook(look);
        if (port != 0 && MayTry(port) && LookAt(port))
            return;
    }
}

void Sondrix_ReconnectStopLooking(void)
{
    if (!gLooking)
        return;
    EndLooking();
    /* As when no one looks: the collection and the log end, the main page. */
    Sondrix_MainTabConnectionLostForGood();
}

void Sondrix_ReconnectTabChanged(int page)
{
    if (page == MAIN_TAB_PAGE_INDEX && Sondrix_IsDataPage(gShownPage) &&
        !Sondrix_DatalogIsActive()) {
        /* The operator leaves the data pages: their collection ends
         * without a word to the sensor, and found again the sensor polls. */
        Sondrix_RealTimeDataTabLinkLost();
        gDataPagesBefore = false;
        gModeBefore = DEVICE_MODE_POLLING;
        RunState_LeaveDataPages(MAIN_TAB_PAGE_INDEX);
        Sondrix_ShowResultArea(1);
        ShowLooking();
    }
    SetActiveTabPage(gMainPanel, MAIN_PANEL_TAB, gShownPage);
}

int ConnectOrStopLookingButtonCallBack(int panel, int control, int event, void *callbackData,
                                       int eventData1, int eventData2)
{
    if (event == EVENT_COMMIT && gLooking) {
        Sondrix_ReconnectStopLooking();
        return 0;
    }
    if (event == EVENT_COMMIT && gDeviceConnected) { /* it reads Disconnect */
        Sondrix_Disconnect();
        return 0;
    }
    return CommunicateWithSensorButtonCallBack(panel, control, event, callbackData, eventData1,
                                               eventData2);
}
