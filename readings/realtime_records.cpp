/*
 * realtime_records.cpp - the readings collected while a data page (table
 * or graph view) is active.
 *
 * Entering the data pages empties the record list, the table and the
 * chart and tells the sensor to stream one reading a second; every timer
 * tick drains the lines that have arrived, and each becomes one record,
 * handed on in a fixed order: the data log's cadence, the chart, the
 * table. Leaving tells the sensor to poll again; the records are freed by
 * a separate call that follows.
 *
 * Time base: the first reading after entering (or after datalogging
 * starts) takes the PC clock; every further line the sensor sends, a
 * reading or not, takes the next second, as the sensor was told to send
 * one a second (but for readings a flood brings beyond the allowance
 * below). A reading whose stamp would run more than MAX_STAMP_LEAD
 * seconds ahead of the PC clock starts a new time base from the clock (the
 * clock was set back, or the sensor's second is shorter than the PC's), and
 * so does the newest reading received whose stamp would fall more than
 * MAX_STAMP_LAG seconds behind it (lines lost on the line, a sensor whose
 * second is longer); readings that waited in a backlog behind it keep
 * their seconds, so a stalled program catches up without a new time base.
 * The time base is held as a 64-bit count of seconds since 1900, so it
 * does not wrap in February 2036; the records carry seconds since 2000,
 * which last until February 2136.
 *
 * Readings beyond one a second are the sensor's fault, not the
 * collection's: a flooding sensor would fill the list, the table and the
 * log with readings stamped days ahead. Readings are counted against the
 * time the stream has run: an allowance gains a reading per second and
 * holds at most FLOOD_WINDOW seconds' worth plus FLOOD_SLACK, so the
 * readings a program stalled for up to a minute finds waiting are all
 * kept; a reading that finds none left is dropped, counted and said on the
 * status lines. The list keeps at most KEPT_RECORDS, the oldest dropped.
 *
 * A line that is not a reading (devlink/reading_reply.h), or one the link
 * layer cut (it says the noise it dropped instead), makes no record, row,
 * point or log row, is counted (Sondrix_RealTimeDataTabIgnoredLineCount)
 * and is said on the data pages' status lines until the next reading.
 */
#include "readings/realtime_records.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "msgbox/message_box.h"
#include "records/reading_records.h"
#include "datetime/rtc_util.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/reading_reply.h"
#include "graph/graph_tab.h"
#include "readings/current_table.h"
#include "readings/datalog.h"
#include "readings/datalog_cadence.h"
#include "runtime/runtime.h"

enum {
    REALTIME_STREAM_RATE_CODE = 6, /* one reading per second */
    SETTLE_EVENT_PASSES = 5,
    MAX_STAMP_LEAD = 2,            /* seconds a stamp may be ahead of the PC clock */
    MAX_STAMP_LAG = 2,             /* seconds the newest stamp may be behind it */
    FLOOD_WINDOW = 60,             /* seconds of readings the allowance holds */
    FLOOD_SLACK = 3,               /* readings it holds beyond them, and at the start */
    KEPT_RECORDS = 24 * 60 * 60,   /* the last 24 hours at one a second */
};

/* Seconds since 1900 of the last instant a record's 32-bit count since 2000
 * holds (7 February 2136, 06:28:15). */
static const uint64_t kLastStampSince1900 =
    (uint64_t)RTC_UTIL_SECONDS_1900_TO_2000 + (uint64_t)UINT32_MAX;

int gGetDisplaceDataRunning = 0;
bool gFirstDataline = false;
uint64_t gReadingTime1900 = 0;
int gReadingNumber = 0;
static bool gRealTimeTabActive = false;
/* The next reading is stamped from the PC clock while the reading number,
 * the log cadence and the chart go on: readings resume after a gap in
 * the link. Set by Sondrix_RealTimeDataTabResumeAfterGap, cleared by the
 * reading. */
static bool gStampNextFromClock = false;
static unsigned long gIgnoredLines = 0;

/* The allowance of readings (see above): what it holds, and the monotonic
 * clock when it was last filled (0: not since entering).
 * Written by TakeReadingAllowance and on entering. */
static double gReadingAllowance = FLOOD_SLACK;
static double gAllowanceClock = 0.0;
/* Readings dropped for coming faster than one a second since entering,
 * and the count the status lines show. */
static unsigned long gFasterDropped = 0;
static unsigned long gFasterDroppedShown = 0;
/* The link layer's count of dropped bytes when the status lines last said
 * it (or when the data pages were entered). */
static unsigned long gNoiseSaid = 0;

/* A warning about the collection stands on the data pages' status lines.
 * A line that was no reading is said until the next reading, and the text
 * the lines showed before comes back then unless something else was said
 * meanwhile; the count of readings dropped stays. Written only by the two
 * functions below. */
static char gWarningText[STATUS_SIZE] = "";
static char gTextBeforeWarning[STATUS_SIZE] = "";
static bool gWarningEndsWithReading = false;

static void ShowCollectionWarning(const char *text, bool endsWithReading)
{
    gWarningEndsWithReading = endsWithReading;
    if (strcmp(gWarningText, text) == 0 && strcmp(Sondrix_DataPagesStatus(), text) == 0)
        return; /* a flood of bad lines costs no repaint per line */
    if (gWarningText[0] == '\0')
        Sondrix_CopyText(gTextBeforeWarning, sizeof gTextBeforeWarning, Sondrix_DataPagesStatus());
    Sondrix_CopyText(gWarningText, sizeof gWarningText, text);
    Sondrix_DataPagesShowStatus(gWarningText);
}

static void EndCollectionWarning(void)
{
    if (gWarningText[0] == '\0' || !gWarningEndsWithReading)
        return;
    if (strcmp(Sondrix_DataPagesStatus(), gWarningText) == 0)
        Sondrix_DataPagesShowStatus(gTextBeforeWarning);
    gWarningText[0] = '\0';
}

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
    /* A log that ran on through a gap in the link is still running. */
    SetInputMode(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON, Sondrix_DatalogIsActive() ? 0 : 1);
    SetInputMode(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX, 1);
}

static void StreamForTheDataPages(void)
{
    char rate[16];
    snprintf(rate, sizeof rate, "%d", REALTIME_STREAM_RATE_CODE);
    /* Unconfirmed, the pages stay all the same and say so until a reading
     * comes; a link that is gone is found by the overdue watch. */
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_STREAMING, rate, nullptr, 0, rate, nullptr) != 1)
        ShowCollectionWarning("The SONDRIX did not confirm streaming once a second.", true);
}

void Sondrix_RealTimeDataTabIsActiveHandler(void)
{
    if (gRealTimeTabActive)
        return;
    gRealTimeTabActive = true;
    RunState_FileViewEnds();

    memset(&gCurrentDataResultRec, 0, sizeof gCurrentDataResultRec);
    Sondrix_FreeDataResultRecs();
    gFirstDataline = true;
    gReadingAllowance = FLOOD_SLACK;
    gAllowanceClock = 0.0;
    gFasterDropped = 0;
    gFasterDroppedShown = 0;
    gNoiseSaid = HOST_DEV_COMM_DroppedByteCount();
    gWarningText[0] = '\0';
    Sondrix_CurrentDataTabInit();
    Sondrix_GraphTabInitGraphTrace();

    for (int pass = 0; pass < SETTLE_EVENT_PASSES; pass++)
        ProcessSystemEvents();

    StreamForTheDataPages();
}

void Sondrix_RealTimeDataTabResumeAfterGap(void)
{
    if (!gRealTimeTabActive)
        return;
    gStampNextFromClock = true;
    StreamForTheDataPages();
}

int Sondrix_RealTimeDataTabIsInactiveHandler(void)
{
    if (!gRealTimeTabActive)
        return 1;
    gRealTimeTabActive = false;
    return Sondrix_Comm_Exchange(SONDRIX_CMD_POLLING, nullptr, nullptr, 0, COMM_REPLY_POLLING,
                                 nullptr);
}

void Sondrix_RealTimeDataTabFreeMemDataResultRec(void)
{
    Sondrix_FreeDataResultRecs();
}

void Sondrix_RealTimeDataTabLinkLost(void)
{
    gRealTimeTabActive = false;
    Sondrix_RealTimeDataTabFreeMemDataResultRec();
}

void Sondrix_RealTimeDataTabAppClosing(void)
{
    Sondrix_RealTimeDataTabFreeMemDataResultRec();
}

static bool ProcessLine(const char *line);
static void SayLineNoise(void);
static void ShowFasterDropped(void);

int Sondrix_RealTimeDataTabGetDisplaceData(void)
{
    gGetDisplaceDataRunning = 1;
    ProcessSystemEvents();
    /* Bounded per pass and ended by a quit request, so that a flooding
     * sensor cannot hold the tick, and Quit with it. */
    int lines = 0;
    for (const char *line = Sondrix_Comm_NextReceivedLine(); line != nullptr;
         line = Sondrix_Comm_NextReceivedLine()) {
        const bool recorded = ProcessLine(line);
        if (!Sondrix_Comm_DrainMayContinue(++lines))
            break;
        if (recorded) { /* a dropped line changes nothing on the screen */
            ProcessDrawEvents();
            ProcessSystemEvents();
        }
    }
    ShowFasterDropped();
    SayLineNoise();
    gGetDisplaceDataRunning = 0;
    return 1;
}

/* The record's count since 2000 for a time since 1900; an instant before
 * 2000 is stamped as 2000 and one past 2136 as the last second the count
 * holds. */
static uint32_t StampSince2000(uint64_t since1900)
{
    if (since1900 < RTC_UTIL_SECONDS_1900_TO_2000)
        return 0;
    if (since1900 > kLastStampSince1900)
        return UINT32_MAX;
    return (uint32_t)(since1900 - RTC_UTIL_SECONDS_1900_TO_2000);
}

/* True when a reading now is within one a second: the allowance grows
 * by the time passed on the monotonic clock, so a PC clock that is set
 * meanwhile neither drops readings nor lets a flood through, and the
 * reading takes one. */
static bool TakeReadingAllowance(void)
{
    const double now = RT_MonotonicSeconds();
    if (gAllowanceClock != 0.0 && now > gAllowanceClock)
        gReadingAllowance =
            fmin(FLOOD_WINDOW + FLOOD_SLACK, gReadingAllowance + (now - gAllowanceClock));
    gAllowanceClock = now;
    if (gReadingAllowance < 1.0)
        return false;
    gReadingAllowance -= 1.0;
    return true;
}

/* The status lines say how many readings were dropped, once per drain. */
static void ShowFasterDropped(void)
{
    if (gFasterDropped == gFasterDroppedShown)
        return;
    gFasterDroppedShown = gFasterDropped;
    char text[STATUS_SIZE];
    snprintf(text, sizeof text, "The SONDRIX sends faster than asked: %lu %s dropped.",
             gFasterDropped, gFasterDropped == 1 ? "reading" : "readings");
    ShowCollectionWarning(text, false);
}

/* The oldest record goes once the list holds all it keeps; the views let
 * go of it first. */
static void KeepTheNewestRecords(void)
{
    while (Sondrix_DataResultRecCount() > KEPT_RECORDS) {
        Sondrix_CurrentDataTabOldestRecordGoes();
        Sondrix_GraphOldestRecordGoes();
        Sondrix_DropOldestDataResultRec();
    }
}

int Sondrix_RealTimeDataTabProcessDatalineRec(const char *line)
{
    ProcessLine(line);
    return 0;
}

/* A line that made no reading still took its second of the time base. */
static void LineTakesItsSecond(void)
{
    if (!gFirstDataline)
        gReadingTime1900++;
}

/* The stamp of the next reading: the time base's next second, or the PC
 * clock when a new time base starts (*fresh set then). */
static uint64_t NextStamp(uint64_t clock, bool *fresh)
{
    const uint64_t next = gReadingTime1900 + 1;
    *fresh = gFirstDataline || next > clock + MAX_STAMP_LEAD ||
             (next + MAX_STAMP_LAG < clock && Sondrix_Comm_LineWaits() == 0);
    return *fresh || gStampNextFromClock ? clock : next;
}

/* The noise the link layer dropped since it was last said, said once:
 * while its text stands, more noise only counts. */
static void SayLineNoise(void)
{
    if (Sondrix_Comm_TakeNewLineNoise(&gNoiseSaid) != 1)
        return;
    /* Standing only while the status lines still show it: the sensor
     * found again, or lost, says so in its place. */
    if (Sondrix_Comm_IsLineNoiseText(Sondrix_DataPagesStatus()) == 1)
        return;
    char noise[STATUS_SIZE];
    if (Sondrix_Comm_LineNoiseText(noise, (int)sizeof noise) == 1)
        ShowCollectionWarning(noise, false);
}

/* What the status lines say of a line that made no reading, until the
 * next reading: a line the link layer cut is said as the noise it was. */
static void SayLineIsNoReading(void)
{
    char noise[STATUS_SIZE];
    if (HOST_DEV_COMM_RxPacketIsMarked() == 1 &&
        Sondrix_Comm_LineNoiseText(noise, (int)sizeof noise) == 1) {
        gNoiseSaid = HOST_DEV_COMM_DroppedByteCount();
        ShowCollectionWarning(noise, true);
        return;
    }
    ShowCollectionWarning(SONDRIX_NOT_A_READING_TEXT, true);
}

/* The line processor; true when the line became a record. */
static bool ProcessLine(const char *line)
{
    float value = 0.0f;
    if (Sondrix_Comm_TakenLineIsReading(line, &value) != 1) {
        gIgnoredLines++;
        LineTakesItsSecond();
        SayLineIsNoReading();
        return false;
    }
    double now = 0.0;
    GetCurrentDateTime(&now);
    if (!TakeReadingAllowance()) {
        /* Only a flood runs out of a minute's allowance: its lines are not
         * seconds of the sensor's, and take none. */
        gFasterDropped++;
        return false;
    }
    EndCollectionWarning();

    const uint64_t clock = now > 0.0 ? (uint64_t)trunc(now) : 0;
    bool firstOfTimeBase = false;
    gReadingTime1900 = NextStamp(clock, &firstOfTimeBase);
    gStampNextFromClock = false;
    gReadingsTaken++;

    const uint32_t stamp = StampSince2000(gReadingTime1900);
    gCurrentDataResultRec.timeStamp = stamp;
    gCurrentDataResultRec.reserved = 0;
    gCurrentDataResultRec.value = value;
    Sondrix_CopyText(gCurrentDataResultRec.units, sizeof gCurrentDataResultRec.units,
                     gDeviceUnitStr);

    if (firstOfTimeBase) {
        Sondrix_GraphSetBeginTimeFromDataline(&gCurrentDataResultRec);
        gFirstDataline = false;
        Sondrix_DatalogRestartCadence();
        gReadingNumber = 1;
    } else {
        gReadingNumber++;
    }
    gCurrentDataResultRec.sequence++;

    if (Sondrix_DatalogIsActive())
        Sondrix_DatalogApplyCadence(gReadingNumber, stamp, value, gCurrentDataResultRec.units);

    if (Sondrix_AppendDataResultRec(&gCurrentDataResultRec) != 1) {
        RunState_DialogOpens(RUN_DIALOG_MESSAGE);
        MessageBoxMain("Fatal Error", "Unable to allocate memory for Real Time data record!!");
        RunState_DialogCloses();
        return false;
    }
    KeepTheNewestRecords();
    Sondrix_PlotDataGraph();
    Sondrix_CurrentDataDisplay(&gCurrentDataResultRec);
    return true;
}

unsigned long Sondrix_RealTimeDataTabIgnoredLineCount(void)
{
    return gIgnoredLines;
}
