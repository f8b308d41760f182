/*
 * latest_reading.cpp - the latest reading on the main window: its value,
 * its unit and the time of day it came, and the clock text the status
 * lines use.
 */
#include <stdint.h>
#include <stdio.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "datetime/rtc_util.h"
#include "runtime/runtime.h"

/* The time of day of a PC clock reading, as "hh:mm:ss". */
static void ClockText(uint32_t since1900, char *text, int size)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RTC_UTIL_GetDateTimeInfoSince1900(since1900, &year, &month, &day, &hour, &minute, &second);
    snprintf(text, (size_t)size, "%02d:%02d:%02d", hour, minute, second);
}

void Sondrix_ClockTextNow(char *text, int size)
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    ClockText((uint32_t)now, text, size);
}

/* The words of the time shown with a reading, and the second they say: a
 * stream shows ten readings a second, and the words change once. */
static char gWhen[24];
static bool gWhenMade = false;
static uint32_t gWhenMadeFor = 0;

/* A value shown after a switch to one reading an hour would look as new
 * as one taken now: when it came is shown with it. */
void Sondrix_ShowLatestReading(const char *value, const char *unit)
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    if (!gWhenMade || (uint32_t)now != gWhenMadeFor) {
        char clock[16];
        ClockText((uint32_t)now, clock, sizeof clock);
        snprintf(gWhen, sizeof gWhen, "at %s", clock);
        gWhenMade = true;
        gWhenMadeFor = (uint32_t)now;
    }
    SetCtrlVal(gMainPanel, PANEL_RESULT, value);
    SetCtrlVal(gMainPanel, PANEL_UNITS, unit);
    SetCtrlVal(gMainPanel, PANEL_RESULT_TIME, gWhen);
    SetCtrlAttributeText(gMainPanel, PANEL_RESULT, ATTR_DESCRIPTION, gWhen);
}

void Sondrix_ClearLatestReading(void)
{
    SetCtrlVal(gMainPanel, PANEL_RESULT, "");
    SetCtrlVal(gMainPanel, PANEL_UNITS, "");
    SetCtrlVal(gMainPanel, PANEL_RESULT_TIME, "");
    SetCtrlAttributeText(gMainPanel, PANEL_RESULT, ATTR_DESCRIPTION, "");
}
