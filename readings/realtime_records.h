/*
 * realtime_records.h - the reading records collected while a data page
 * (table or graph view) is active: the life cycle the frame drives, the
 * drain of received lines on every tick and the line processor.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

/* 1 while the drain of received lines runs; the timer tick does not start
 * a second one. Written only by the drain and the collection's init. */
extern int gGetDisplaceDataRunning;
/* The next reading starts a new time base (PC clock read again, reading
 * number and log cadence restarted). Set on entering the data pages; the
 * data log sets it when logging starts, after it has discarded the lines
 * that arrived meanwhile. Written by those two and the line processor,
 * which clears it at the first reading of a time base. */
extern bool gFirstDataline;
/* Time of the latest reading, seconds since 1 January 1900 (64-bit: it
 * does not wrap in 2036). Written only by the line processor. */
extern uint64_t gReadingTime1900;
/* Readings since the current time base started, 1 for its first. Written
 * only by the line processor. */
extern int gReadingNumber;

void Sondrix_RealTimeDataTabInit(void);
/* After a successful connection: the logging button and the view
 * selection become usable. */
void Sondrix_RealTimeDataTabDeviceIsConnected(void);
/* Entering the data pages from page 0 or 1: empties records, table and
 * chart and tells the sensor to stream once a second (unconfirmed, the
 * status lines say so until a reading comes). Again while active:
 * nothing. */
void Sondrix_RealTimeDataTabIsActiveHandler(void);
/* The sensor is back after a gap in the link while the data pages stayed
 * active: it is told to stream once a second again, and the next reading
 * is stamped from the PC clock (the gap shows in the times); records,
 * table, chart, reading number and log cadence go on. Nothing when the
 * pages are not active. */
void Sondrix_RealTimeDataTabResumeAfterGap(void);
/* Leaving the data pages: tells the sensor to poll ('P' once per leave).
 * 1 when the sensor confirmed it (or the pages were not active), -1 when
 * it did not. */
int Sondrix_RealTimeDataTabIsInactiveHandler(void);
void Sondrix_RealTimeDataTabFreeMemDataResultRec(void);
/* The sensor went away while the data pages collected: the collection
 * ends and its records are freed, with nothing sent to the port. */
void Sondrix_RealTimeDataTabLinkLost(void);
void Sondrix_RealTimeDataTabAppClosing(void);
/* Drains every complete received line into the records. Returns 1. */
int Sondrix_RealTimeDataTabGetDisplaceData(void);
/* One received line: a reading if it starts with a finite number (stamped,
 * stored, handed to the log cadence, the chart and the table); otherwise
 * counted and dropped. Returns 0. */
int Sondrix_RealTimeDataTabProcessDatalineRec(const char *line);

/* Lines dropped because they did not start with a finite number, since
 * the program started. */
unsigned long Sondrix_RealTimeDataTabIgnoredLineCount(void);
