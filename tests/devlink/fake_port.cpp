/*
 * fake_port.cpp - the scripted COM port of the serial channel tests.
 */
#include "fake_port.h"

#include <string.h>

#include <algorithm>

#include "devlink/serial_channel.h"

// Stands in for the run time's serial calls: the static functions below act on the one FakePort
// that gPort points to. A test fills inQueue and the result fields, lets the channel run, then
// reads what was recorded. The port must outlive its installation, because only its address is
// kept.
static FakePort *gPort = nullptr;

static int Open(int, const char *name, long baud, int, int, int, int, int)
{
    gPort->openedName = name;
    gPort->openedBaud = baud;
    return gPort->openResult;
}

static int Install(int, int, int, int, void (*)(int, int, void *), void *)
{
    return 0;
}

static int InQLen(int)
{
    return int(gPort->inQueue.size());
}

static int Read(int, char *buffer, int count)
{
    gPort->reads.push_back(count);
    const int n = std::min(count, int(gPort->inQueue.size()));
    memcpy(buffer, gPort->inQueue.data(), size_t(n));
    gPort->inQueue.erase(0, size_t(n));
    return n;
}

static int Write(int, const char *buffer, int count)
{
    gPort->writes.push_back(count);
    int n = count;
    // This write was recorded just above, so its index is the size less one. With acceptPerWrite
    // {100, 40} the second write has index 1 and takes 40 bytes.
    const size_t call = gPort->writes.size() - 1;
    if (call < gPort->acceptPerWrite.size())
        n = std::min(count, gPort->acceptPerWrite[call]);
    gPort->written.append(buffer, size_t(n));
    return n;
}

static int Flush(int)
{
    return 0;
}

static int Close(int)
{
    ++gPort->closes;
    return 0;
}

static int QuietMs(int)
{
    return gPort ? gPort->quietMs : 0;
}

void FakePortInstall(FakePort *port)
{
    static const SerialComPortOps kOps = {Open,  Install, InQLen, Read,   Write,
                                          Flush, Flush,   Close,  nullptr, QuietMs};
    gPort = port;
    SerialCom_SetPortOps(port ? &kOps : nullptr);
}
