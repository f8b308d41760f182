/*
 * reading_modes.cpp - how the operator takes readings.
 *
 * In polling mode the sensor sends one reading per 'R'; in streaming mode
 * it sends readings by itself at one of 17 rates, and every timer tick
 * shows those that have arrived. Every exchange runs inside a device-work
 * bracket so the tick's display loop never takes a reply meant for a
 * command; the loop checks the device is idle after each pass of event
 * processing, so a command started from inside it stops it.
 */
#include "maintab/reading_modes.h"

#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_commands.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/reading_reply.h"
#include "devlink/serial_channel.h"
#include "maintab/connection_panel.h"
#include "runtime/runtime.h"

/* Entry shown for a streaming reply whose rate text is none of the 17. */
enum { UNKNOWN_RATE_RING_INDEX = STREAM_RATE_DEFAULT_CODE - 1 };

/* The controls show a mode change whether or not the sensor took it, and
 * a reading that did not come, or came as something else, leaves the
 * display as it was; the status line says so, and is put back once a
 * later mode change, or reading, of the same kind succeeds. */
typedef enum { WARNING_NONE, WARNING_MODE, WARNING_READING, WARNING_NOISE } WarningKind;
static WarningKind gWarningShown = WARNING_NONE;
/* The link layer's count of dropped bytes when the status line last said
 * it. Noise is said once: while its text stands, more noise only counts. */
static unsigned long gNoiseSaid = 0;

static void ShowOutcome(WarningKind kind, bool succeeded, const char *failureText)
{
    if (!succeeded) {
        Sondrix_MainTabDisplayMessage(failureText, COLOR_DARK_RED);
        gWarningShown = kind;
    } else if (gWarningShown == kind) {
        Sondrix_MainTabWithdrawMessage();
        gWarningShown = WARNING_NONE;
    }
}

/* The noise the link layer dropped since it was last said, said once
 * while its text stands. */
static void SayLineNoise(void)
{
    if (Sondrix_Comm_TakeNewLineNoise(&gNoiseSaid) != 1)
        return;
    /* Another text (a loss, the sensor found again) may have taken the
     * status line since: then the noise is said afresh. */
    const bool standing =
        gWarningShown == WARNING_NOISE && Sondrix_Comm_IsLineNoiseText(RunState_MainLine()) == 1;
    char text[128] = "";
    if (standing || Sondrix_Comm_LineNoiseText(text, (int)sizeof text) != 1)
        return;
    Sondrix_MainTabDisplayMessage(text, COLOR_DARK_RED);
    gWarningShown = WARNING_NOISE;
}

/* A reply or line that is no reading: a line the link layer cut is said as
 * the noise it was, anything else as no reading; a later reading puts the
 * status back. */
static void SayNoReading(bool marked)
{
    char text[128];
    if (marked && Sondrix_Comm_LineNoiseText(text, (int)sizeof text) == 1) {
        gNoiseSaid = HOST_DEV_COMM_DroppedByteCount();
        ShowOutcome(WARNING_READING, false, text);
        return;
    }
    ShowOutcome(WARNING_READING, false, SONDRIX_NOT_A_READING_TEXT);
}

/* One 'R': the reading shown, or the status line saying why not. A lost
 * port is left to the tick, which says the link is gone. */
static void TakeOneReading(void)
{
    char reply[COMM_REPLY_SIZE];
    if (Sondrix_Comm_Exchange(SONDRIX_CMD_READING, nullptr, reply, sizeof reply, nullptr,
                              nullptr) != 1) {
        if (SerialCom_IsPortLost() != 1)
            ShowOutcome(WARNING_READING, false, "No reply from the SONDRIX.");
        return;
    }
    if (Sondrix_Comm_TakenLineIsReading(reply, nullptr) != 1) {
        SayNoReading(HOST_DEV_COMM_RxPacketIsMarked() == 1);
        return;
    }
    Sondrix_CalculateDisplayResultData(reply);
    ShowOutcome(WARNING_READING, true, nullptr);
}

void Sondrix_CalculateDisplayResultData(const char *text)
{
    Sondrix_ShowLatestReading(text != nullptr ? text : "", gDeviceUnitStr);
    ProcessDrawEvents();
}

int GetDataButtonClickCallBack(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_GET_DATA);
    TakeOneReading();
    Sondrix_EndDeviceWork();
    return 0;
}

int ClearTableDataButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    Sondrix_ClearLatestReading();
    Sondrix_EndDeviceWork();
    return 0;
}

static void ShowModeBoxes(int panel, bool streaming)
{
    SetCtrlVal(panel, MAIN_MODE_POLLING_CHECKBOX, streaming ? 0 : 1);
    SetCtrlVal(panel, MAIN_MODE_STREAMING_CHECKBOX, streaming ? 1 : 0);
}

void Sondrix_MainTabStreamingCheckBoxHandler(void)
{
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 0);
    gDeviceMode = DEVICE_MODE_STREAMING;
    ShowModeBoxes(gMainTabPanel, true);
    SetInputMode(gMainTabPanel, MAIN_STREAM_RATE_RING, 0);

    int index = 0;
    int rateCode = STREAM_RATE_DEFAULT_CODE;
    GetCtrlIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, &index);
    GetValueFromIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, index, &rateCode);
    char parameter[16];
    snprintf(parameter, sizeof parameter, "%d", rateCode);
    const bool confirmed = Sondrix_Comm_Exchange(SONDRIX_CMD_STREAMING, parameter, nullptr, 0,
                                                 parameter, nullptr) == 1;
    ShowOutcome(WARNING_MODE, confirmed, "The SONDRIX did not confirm streaming mode.");
    Sondrix_EndDeviceWork();
}

int ModeStreamingCheckBoxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 0);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 0);
    Sondrix_MainTabStreamingCheckBoxHandler();
    RunState_StreamingChosen();
    Sondrix_EndDeviceWork();
    return 0;
}

void Sondrix_MainTabPollingCheckBoxHandler(void)
{
    gDeviceMode = DEVICE_MODE_POLLING;
    ShowModeBoxes(gMainTabPanel, false);
    SetInputMode(gMainTabPanel, MAIN_STREAM_RATE_RING, 1);
    const bool confirmed = Sondrix_Comm_Exchange(SONDRIX_CMD_POLLING, nullptr, nullptr, 0,
                                                 COMM_REPLY_POLLING, nullptr) == 1;
    ShowOutcome(WARNING_MODE, confirmed, "The SONDRIX did not confirm polling mode.");
    SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 1);
}

int ModePollingCheckBoxCallBack(int panel, int control, int event, void *callbackData,
                                int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_MainTabChoosePolling();
    return 0;
}

void Sondrix_MainTabChoosePolling(void)
{
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    Sondrix_MainTabPollingCheckBoxHandler();
    SetInputMode(gMainPanel, PANEL_GET_DATA_BUTTON, 1);
    SetInputMode(gMainPanel, PANEL_CLEAR_BUTTON, 1);
    RunState_PollingChosen();
    Sondrix_EndDeviceWork();
}

/* Sends nothing: the ring is usable only in polling mode, and its rate
 * takes effect the next time streaming is chosen. */
void Sondrix_MainTabStreamingRateRingHandler(void)
{
}

int StreamRateRingCallBack(int panel, int control, int event, void *callbackData,
                           int eventData1, int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    Sondrix_BeginDeviceWork(DEVICE_WORK_DIMS_NOTHING);
    Sondrix_MainTabStreamingRateRingHandler();
    Sondrix_EndDeviceWork();
    return 0;
}

static int RingIndexOfModeReply(const char *reply)
{
    for (int index = 0; index < STREAM_RATE_COUNT; index++)
        if (strstr(reply, kStreamRates[index].modeText) != nullptr)
            return index;
    return UNKNOWN_RATE_RING_INDEX;
}

int Sondrix_MainTabModeOfReply(const char *reply, int *ringIndex)
{
    if (reply == nullptr)
        return 0;
    if (strstr(reply, "Polling") != nullptr)
        return DEVICE_MODE_POLLING;
    if (strstr(reply, "Streaming ") != nullptr) {
        if (ringIndex != nullptr)
            *ringIndex = RingIndexOfModeReply(reply);
        return DEVICE_MODE_STREAMING;
    }
    return 0;
}

int Sondrix_MainTabDisplayDeviceMode(int panel, const char *reply)
{
    int ringIndex = UNKNOWN_RATE_RING_INDEX;
    const int mode = Sondrix_MainTabModeOfReply(reply, &ringIndex);
    if (mode == DEVICE_MODE_POLLING) {
        gDeviceMode = DEVICE_MODE_POLLING;
        ShowModeBoxes(panel, false);
        SetInputMode(panel, MAIN_STREAM_RATE_RING, 1);
        SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 1);
        return 1;
    }
    if (mode == DEVICE_MODE_STREAMING) {
        gDeviceMode = DEVICE_MODE_STREAMING;
        ShowModeBoxes(panel, true);
        SetInputMode(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, 0);
        SetInputMode(panel, MAIN_STREAM_RATE_RING, 0);
        SetCtrlIndex(panel, MAIN_STREAM_RATE_RING, ringIndex);
        return 1;
    }
    return -1;
}

static bool ResultLoopMayRun(void)
{
    return Sondrix_IsDeviceBusy() == 0 && gDeviceMode != DEVICE_MODE_POLLING;
}

/* What a drain pass took from the lines already received. */
typedef struct {
    bool anyLine;     /* it took at least one line */
    bool anyReading;  /* newest holds the last reading among them */
    bool lastIsReading;
    bool lastIsMarked;  /* the link layer cut it */
} TakenLines;

/* Takes the lines already received, at most as many as the drain may
 * take; newest gets the last reading among them. */
static TakenLines TakeNewestReading(char *newest, int size)
{
    TakenLines taken = {false, false, false, false};
    char *line;
    for (int lines = 0; Sondrix_Comm_DrainMayContinue(lines) &&
                        (line = Sondrix_Comm_NextReceivedLine()) != nullptr;
         ++lines) {
        taken.anyLine = true;
        taken.lastIsReading = Sondrix_Comm_TakenLineIsReading(line, nullptr) == 1;
        taken.lastIsMarked = HOST_DEV_COMM_RxPacketIsMarked() == 1;
        if (taken.lastIsReading) {
            Sondrix_CopyText(newest, size, line);
            taken.anyReading = true;
        }
    }
    return taken;
}

void Sondrix_ProcessResultData(void)
{
    gResultProcessing = true;
    /* One pass of event processing takes all that has arrived: the run
     * time reads what waits on the line into the input queue at once, so
     * a second pass would find only what came in the microseconds since,
     * and that is shown by the next tick, as is a line still on its way.
     * The drain is bounded, so that a flooding sensor cannot hold the tick
     * (and Quit) for as long as it floods. The lines that arrived together
     * are shown as the newest of them: the window paints once per frame,
     * so the display's earlier texts would never reach the screen, and
     * laying each of them out was most of what showing the stream cost
     * besides the paint. */
    char newest[HOST_RX_PACKET_LIMIT];
    if (ResultLoopMayRun())
        ProcessSystemEvents();
    if (ResultLoopMayRun()) {
        const TakenLines taken = TakeNewestReading(newest, (int)sizeof newest);
        if (taken.anyReading) {
            gReadingsTaken++;
            Sondrix_CalculateDisplayResultData(newest);
        }
        if (taken.anyLine && taken.lastIsReading)
            ShowOutcome(WARNING_READING, true, nullptr);
        else if (taken.anyLine)
            SayNoReading(taken.lastIsMarked);
        SayLineNoise();
    }
    gResultProcessing = false;
}
