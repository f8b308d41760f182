// The serial channel as the link-layer target sees it: the bytes of the
// current chunk, handed out one at a time, and an overflow the target may
// announce before a chunk. Nothing is sent anywhere.
#include "serial_bytes.h"

#include "devlink/serial_channel.h"

namespace {

const unsigned char *gChunk = nullptr; // the chunk being handed out
size_t gChunkLeft = 0;                 // its bytes not yet taken
bool gOverflowPending = false;         // reported once by the next take
int gQuietBeforeMs = 0;                // silence before the chunk's first byte
bool gChunkStarted = false;            // its first byte has been taken

} // namespace

void FuzzSerial_Give(const unsigned char *bytes, size_t count, bool overflowBefore,
                     int quietBeforeMs)
{
    gChunk = bytes;
    gChunkLeft = count;
    gOverflowPending = overflowBefore;
    gQuietBeforeMs = quietBeforeMs;
    gChunkStarted = false;
}

void SerialCom_Init(void) { FuzzSerial_Give(nullptr, 0, false, 0); }
int SerialCom_Open(int, int) { return 1; }
void SerialCom_Close(void) { FuzzSerial_Give(nullptr, 0, false, 0); }
int SerialCom_QuietBeforeNextMs(void)
{
    return gChunkStarted ? 0 : gQuietBeforeMs;
}
int SerialCom_GetBaudRate(void) { return 9600; }
int SerialCom_RxHoldsLineEnd(void) { return 0; }
void SerialCom_Callback(int, int, void *) {}
void SerialCom_DiscardReceived(void) { gChunkLeft = 0; }
int SerialCom_GetRxCount(void) { return (int)gChunkLeft; }
int SerialCom_TakeRxOverflow(void)
{
    bool overflow = gOverflowPending;
    gOverflowPending = false;
    return overflow ? 1 : 0;
}
int SerialCom_GetChar(unsigned char *out)
{
    if (gChunkLeft == 0)
        return 0;
    *out = *gChunk++;
    --gChunkLeft;
    gChunkStarted = true;
    return 1;
}
int SerialCom_PutChar(int) { return 1; }
void SerialCom_TransmitBuffer(void) {}
int SerialCom_IsPortOpen(void) { return 1; }
int SerialCom_IsPortLost(void) { return 0; }
void SerialCom_SetPortOps(const SerialComPortOps *) {}
