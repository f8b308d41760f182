/*
 * status_leds.cpp - the main panel's two status LEDs, the link LED
 * (PANEL_COMM_LED) and the streaming LED (PANEL_STREAMING_LED).
 *
 * Each is a small state machine advanced by its update function; the
 * blinking states move one phase per call, which the timer tick makes
 * once per tick. Each update also gives screen readers the LED's state
 * in words.
 */
#include "appstate/app_state.h"

#include "Sondrix_uir.h"
#include "runtime/runtime.h"

/* Whether each LED was last lit. */
static bool gCommLedLit = false;
static bool gStreamLedLit = false;

/* The states 1 to 4 follow one table for both LEDs. */
static void LedShow(int control, bool lit, bool *phase)
{
    SetCtrlVal(gMainPanel, control, lit ? 1 : 0);
    *phase = lit;
}

static void SetBlinkColours(int control)
{
    SetCtrlAttribute(gMainPanel, control, ATTR_ON_COLOR, COLOR_GREEN);
    SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_WHITE);
}

/* One phase further in the blink colours. */
static void LedBlinkPhase(int control, bool *phase)
{
    SetBlinkColours(control);
    LedShow(control, !*phase, phase);
}

/* Shows the state; the state that follows it. */
static LedState LedUpdate(int control, LedState state, bool *phase)
{
    switch (state) {
    case LED_INIT:
        SetCtrlAttribute(gMainPanel, control, ATTR_ON_COLOR, COLOR_GREEN);
        SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_RED);
        LedShow(control, false, phase);
        return LED_IDLE;
    case LED_START_BLINK:
        SetBlinkColours(control);
        LedShow(control, false, phase);
        return LED_BLINKING;
    case LED_BLINKING:
        LedShow(control, !*phase, phase);
        break;
    default:
        break;
    }
    return state;
}

static void LedShowFailed(int control, bool *phase)
{
    SetCtrlAttribute(gMainPanel, control, ATTR_OFF_COLOR, COLOR_RED);
    LedShow(control, false, phase);
}

/* What a screen reader says of an LED; null for a state the LED does not
 * have (its description then stays as it was). */
static const char *CommLedWords(LedState state)
{
    switch (state) {
    case COMM_LED_INIT:
    case COMM_LED_IDLE:
        return "not connected";
    case COMM_LED_START_BLINK:
    case COMM_LED_BLINKING:
        return "searching";
    case COMM_LED_CONNECTED:
        return "connected";
    case COMM_LED_FAILED:
        return "failed";
    case COMM_LED_LOOKING:
        return "looking for the lost sensor";
    default:
        return nullptr;
    }
}

static const char *StreamLedWords(LedState state)
{
    switch (state) {
    case STREAM_LED_INIT:
    case STREAM_LED_IDLE:
        return "idle";
    case STREAM_LED_START_BLINK:
    case STREAM_LED_BLINKING:
        return "streaming";
    case STREAM_LED_STOPPED:
        return "stopped";
    default:
        return nullptr;
    }
}

static void LedDescribe(int control, const char *words)
{
    if (words != nullptr)
        SetCtrlAttributeText(gMainPanel, control, ATTR_DESCRIPTION, words);
}

void Sondrix_StreamingData_LED_State(void)
{
    if (gStreamLedState == STREAM_LED_STOPPED)
        LedShowFailed(PANEL_STREAMING_LED, &gStreamLedLit);
    else
        RunState_StreamLedStepped(LedUpdate(PANEL_STREAMING_LED, gStreamLedState, &gStreamLedLit));
    LedDescribe(PANEL_STREAMING_LED, StreamLedWords(gStreamLedState));
}

void Sondrix_MainTabSetComm_LED_State(void)
{
    if (gCommLedState == COMM_LED_CONNECTED)
        LedShow(PANEL_COMM_LED, true, &gCommLedLit);
    else if (gCommLedState == COMM_LED_FAILED)
        LedShowFailed(PANEL_COMM_LED, &gCommLedLit);
    else if (gCommLedState == COMM_LED_LOOKING)
        LedBlinkPhase(PANEL_COMM_LED, &gCommLedLit);
    else
        RunState_CommLedStepped(LedUpdate(PANEL_COMM_LED, gCommLedState, &gCommLedLit));
    LedDescribe(PANEL_COMM_LED, CommLedWords(gCommLedState));
}
