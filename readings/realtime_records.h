/*
 * realtime_records.h - the reading records collected while a data page
 * (table or graph view) is active.
 */
#pragma once

#include <stdbool.h>

/* 1 while the drain of received lines runs; the timer tick does not start
 * a second one. */
extern int gGetDisplaceDataRunning;
/* The next reading starts a new time base (the data log sets it when it
 * starts). */
extern bool gFirstDataline;

void Sondrix_RealTimeDataTabInit(void);
void Sondrix_RealTimeDataTabDeviceIsConnected(void);
void Sondrix_RealTimeDataTabIsActiveHandler(void);
void Sondrix_RealTimeDataTabIsInactiveHandler(void);
void Sondrix_RealTimeDataTabFreeMemDataResultRec(void);
void Sondrix_RealTimeDataTabAppClosing(void);
int Sondrix_RealTimeDataTabGetDisplaceData(void);
