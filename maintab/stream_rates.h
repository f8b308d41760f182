/*
 * stream_rates.h - the sensor's 17 stream rates, in one table: the code
 * sent with 'S', the stream-rate ring's entry, the words of the sensor's
 * reply to 'M' while it streams at that rate, and the time between its
 * readings. The main panel's ring is checked against the table when the
 * program starts.
 */
#pragma once

#include <stddef.h>

#define STREAM_RATE_COUNT 17
/* The rate code of one reading per second, the ring's default entry. */
#define STREAM_RATE_DEFAULT_CODE 6

typedef struct {
    int code;              /* the 'S' parameter, and the ring entry's value */
    const char *ringLabel; /* the ring's entry */
    const char *modeText;  /* in the reply to 'M' while streaming at it */
    double periodSeconds;  /* between two readings */
} StreamRate;

/* In ring order: entry i is code i + 1. */
extern const StreamRate kStreamRates[STREAM_RATE_COUNT];

/* The rate of a code 1 to 17, or nullptr for any other. */
const StreamRate *Sondrix_StreamRateOfCode(int code);

/* Compares the ring `ring` of `panel` with the table, entry by entry:
 * 1 when its labels and values are the table's in order, else -1 with
 * the first difference described in problem (bounded). */
int Sondrix_StreamRateRingCheck(int panel, int ring, char *problem, size_t size);
