/*
 * reconnect.h - finding a lost sensor again by its serial number, on the
 * port it was on or on any other, and carrying the run across the gap.
 */
#pragma once

#include <stdbool.h>

/* At start-up: nothing is looked for. */
void Sondrix_ReconnectInit(void);
/* 1 unless the settings file says "Reconnect: 0". */
int Sondrix_ReconnectIsWanted(void);
/* The link was lost while connected: the window shows that it looks for
 * the sensor (red status, slowly blinking link LED, Connect becomes Stop
 * looking), a running log writes its pending rows and stays started, and
 * the page shown stays. The looking itself runs on the timer tick. */
void Sondrix_ReconnectStartLooking(void);
/* True while a lost sensor is looked for. */
bool Sondrix_ReconnectIsLooking(void);
/* From every timer tick: one step of the looking (at most one probe). */
void Sondrix_ReconnectTick(void);
/* The operator clicked Stop looking: the window is left as after a lost
 * link without looking. */
void Sondrix_ReconnectStopLooking(void);
/* A tab change while looking (page: the one clicked): only from a data
 * page without a running log to the main page; any other goes back to
 * the page shown. */
void Sondrix_ReconnectTabChanged(int page);
/* From every timer tick: while the sensor streams, a reading three
 * periods overdue is said in amber and the streaming LED stops blinking
 * until the next one; ten periods without one and no reply to a question
 * count as a lost link (app/reconnect_watchdog.cpp). */
void Sondrix_ReconnectWatchReadings(void);
/* While the watch watches a stream: the monotonic clock's reading at the
 * last reading (or at the start of the watch); else -1. */
double Sondrix_ReconnectLastReadingAt(void);
/* The connect button: Stop looking while looking, Disconnect while
 * connected, else the search. */
int ConnectOrStopLookingButtonCallBack(int panel, int control, int event, void *callbackData,
                                       int eventData1, int eventData2);
