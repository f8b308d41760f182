/*
 * fake_port.h - a scripted COM port put in place of the run time's serial
 * calls, recording every block the serial channel reads and writes.
 */
#pragma once

#include <string>
#include <vector>

struct FakePort {
    int openResult = 0;
    std::string openedName;
    long openedBaud = 0;
    std::string inQueue;            // bytes waiting to be read
    std::vector<int> reads;         // count asked of every read
    std::vector<int> writes;        // count given to every write
    std::string written;            // bytes the writes took
    std::vector<int> acceptPerWrite;  // bytes each write takes, in turn; empty: all
    int closes = 0;
    int quietMs = 0;                // silence the line has stood since its last bytes
};

/* Puts port in place of the run time (null restores the run time). */
void FakePortInstall(FakePort *port);
