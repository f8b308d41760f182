/*
 * stream_rates.cpp - the table of the sensor's stream rates, and the check
 * of the stream-rate ring against it.
 */
#include "maintab/stream_rates.h"

#include <stdio.h>
#include <string.h>

#include "runtime/runtime.h"

// Holds the rates in code order, which the lookup by code and the ring check both rely on, as each
// takes a row by its position. Mode replies are recognised by searching them for modeText, so its
// leading word matters: without "Streaming " the text "5 seconds between readings" would also be
// found in a 15-second reply. The ring check only reads the ring and stops at the first
// difference.
const StreamRate kStreamRates[STREAM_RATE_COUNT] = {
    {1, "32 readings per second", "Streaming 32 readings per second", 1.0 / 32},
    {2, "16 readings per second", "Streaming 16 readings per second", 1.0 / 16},
    {3, "8 readings per second", "Streaming 8 readings per second", 1.0 / 8},
    {4, "4 readings per second", "Streaming 4 readings per second", 1.0 / 4},
    {5, "2 readings per second", "Streaming 2 readings per second", 1.0 / 2},
    {6, "1 reading per second", "Streaming 1 reading per second", 1},
    {7, "1 reading every 2 seconds", "Streaming 2 seconds between readings", 2},
    {8, "1 reading every 5 seconds", "Streaming 5 seconds between readings", 5},
    {9, "1 reading every 10 seconds", "Streaming 10 seconds between readings", 10},
    {10, "1 reading every 15 seconds", "Streaming 15 seconds between readings", 15},
    {11, "1 reading every 30 seconds", "Streaming 30 seconds between readings", 30},
    {12, "1 reading every minute", "Streaming 60 seconds between readings", 60},
    {13, "1 reading every 2 minutes", "Streaming 120 seconds between readings", 120},
    {14, "1 reading every 5 minutes", "Streaming 300 seconds between readings", 300},
    {15, "1 reading every 10 minutes", "Streaming 600 seconds between readings", 600},
    {16, "1 reading every 30 minutes", "Streaming 1800 seconds between readings", 1800},
    {17, "1 reading every hour", "Streaming 3600 seconds between readings", 3600},
};

const StreamRate *Sondrix_StreamRateOfCode(int code)
{
    // Code 6 gives row 5, one reading per second; 0 and 18 give nullptr before any row is indexed.
    return code >= 1 && code <= STREAM_RATE_COUNT ? &kStreamRates[code - 1] : nullptr;
}

// problem is written only when -1 is returned.
int Sondrix_StreamRateRingCheck(int panel, int ring, char *problem, size_t size)
{
    int count = 0;
    if (GetNumListItems(panel, ring, &count) < 0) {
        snprintf(problem, size, "the stream-rate ring is missing");
        return -1;
    }
    // Checked before the loop, which walks just the table's 17 rows and would not notice an 18th
    // entry in the ring.
    if (count != STREAM_RATE_COUNT) {
        snprintf(problem, size, "the stream-rate ring has %d entries, not %d", count,
                 STREAM_RATE_COUNT);
        return -1;
    }
    for (int index = 0; index < STREAM_RATE_COUNT; index++) {
        const StreamRate &rate = kStreamRates[index];
        // Label and value start afresh for each entry, so nothing read for the previous one can
        // stand in for this one.
        char label[100] = "";
        int value = 0;
        GetLabelFromIndex(panel, ring, index, label, sizeof label);
        GetValueFromIndex(panel, ring, index, &value);
        if (strcmp(label, rate.ringLabel) != 0 || value != rate.code) {
            // Entries are counted from 1 here, so the number shown equals the code expected there.
            snprintf(problem, size,
                     "the stream-rate ring's entry %d is \"%s\" (%d), not \"%s\" (%d)",
                     index + 1, label, value, rate.ringLabel, rate.code);
            return -1;
        }
    }
    return 1;
}
