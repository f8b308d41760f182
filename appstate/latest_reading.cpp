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

void Sondrix_ClockTextNow(char *text, int size)
{
    double now = 0.0;
    GetCurrentDateTime(&now);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    RTC_UTIL_GetDateTimeInfoSince1900((uint32_t)now, &year, &month, &day, &hour, &minute,
                                      &second);
    snprintf(text, (size_t)size, "%02d:%02d:%02d", hour, minute, second);
}

/* A value shown after a switch to one reading an hour would look as new
 * as one taken now: when it came is shown with it. */
void Sondrix_ShowLatestReading(const char *value, const char *unit)
{
    char clock[16];
    Sondrix_ClockTextNow(clock, sizeof clock);
    char when[24];
    snprintf(when, sizeof when, "at %s", clock);
    SetCtrlVal(gMainPanel, PANEL_RESULT, value);
    SetCtrlVal(gMainPanel, PANEL_UNITS, unit);
    SetCtrlVal(gMainPanel, PANEL_RESULT_TIME, when);
    SetCtrlAttributeText(gMainPanel, PANEL_RESULT, ATTR_DESCRIPTION, when);
}

void Sondrix_ClearLatestReading(void)
{
    SetCtrlVal(gMainPanel, PANEL_RESULT, "");
    SetCtrlVal(gMainPanel, PANEL_UNITS, "");
    SetCtrlVal(gMainPanel, PANEL_RESULT_TIME, "");
    SetCtrlAttributeText(gMainPanel, PANEL_RESULT, ATTR_DESCRIPTION, "");
}
