/*
 * reading_modes.h - polling and streaming, the stream rate, single
 * readings and the display of the latest reading.
 */
#pragma once

#include "maintab/stream_rates.h"

int GetDataButtonClickCallBack(int panel, int control, int event, void *callbackData,
                               int eventData1, int eventData2);
int ClearTableDataButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2);
int ModeStreamingCheckBoxCallBack(int panel, int control, int event, void *callbackData,
                                  int eventData1, int eventData2);
int ModePollingCheckBoxCallBack(int panel, int control, int event, void *callbackData,
                                int eventData1, int eventData2);
int StreamRateRingCallBack(int panel, int control, int event, void *callbackData,
                           int eventData1, int eventData2);

void Sondrix_MainTabStreamingCheckBoxHandler(void);
void Sondrix_MainTabPollingCheckBoxHandler(void);
/* All that ticking Polling does: the sensor polls, Get Data, Clear and the
 * calibration page are usable again, the streaming LED is red and the tab
 * is unlocked. */
void Sondrix_MainTabChoosePolling(void);
void Sondrix_MainTabStreamingRateRingHandler(void);
/* The mode a reply to 'M' names: DEVICE_MODE_POLLING, DEVICE_MODE_STREAMING
 * with *ringIndex (optional) the stream-rate ring's index of the rate it
 * names (the "unknown" entry for none), or 0 for neither or a null reply. */
int Sondrix_MainTabModeOfReply(const char *reply, int *ringIndex);
/* Recognises the mode in a reply to 'M' and sets the mode controls of
 * panel: 1 when recognised, -1 otherwise (also for a null reply). */
int Sondrix_MainTabDisplayDeviceMode(int panel, const char *reply);
/* Shows every streamed reading that has arrived (from the timer tick). */
void Sondrix_ProcessResultData(void);
/* Shows a reading with the unit and repaints. */
void Sondrix_CalculateDisplayResultData(const char *text);
