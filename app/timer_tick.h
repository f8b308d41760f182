/*
 * timer_tick.h - the main window's timer tick: the application's clock.
 */
#pragma once

int SondrixTimerCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);
