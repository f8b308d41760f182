// The link layer's two assemblers over any byte stream in any chunking.
// Input: a mode byte (bit 0: the initial assembler; bit 1: receive
// overflows at chunk starts), a chunking seed, then the received bytes.
// Every line handed up is a NUL-terminated text shorter than the packet
// limit that starts with a letter or digit (or, for the ordinary
// assembler, a reading's point or sign) and holds no line end; without overflows, the lines and the
// wrong-speed verdicts do not depend on how the bytes were chunked.
#include <cstring>
#include <string>
#include <vector>

#include "devlink/link_layer.h"
#include "fuzz_input.h"
#include "serial_bytes.h"

namespace {

// What the assemblers hand up, in order: lines, and "<wrong speed>".
using Events = std::vector<std::string>;

void CheckLine(const char *line, bool initial)
{
    size_t length = strlen(line);
    fuzz::require(length >= 1 && length < HOST_RX_PACKET_LIMIT, "a line's length");
    unsigned char first = (unsigned char)line[0];
    bool letterOrDigit = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                         (first >= '0' && first <= '9');
    bool readingStart = first == '.' || first == '-' || first == '+';
    fuzz::require(letterOrDigit || (!initial && readingStart), "a line's first byte");
    fuzz::require(strpbrk(line, "\r\n") == nullptr, "a line end inside a line");
}

// Takes every packet the bytes given so far complete.
void Drain(bool initial, Events *events)
{
    for (;;) {
        int built = initial ? HOST_DEV_COMM_BuildInitialRXPacket() : HOST_DEV_COMM_BuildRXPacket();
        if (built == 0)
            return;
        if (built < 0) {
            events->push_back("<wrong speed>");
            HOST_DEV_COMM_InitialRxBufInit();
            continue;
        }
        char *line = HOST_DEV_COMM_ProcessRXPacket();
        fuzz::require(line != nullptr, "a completed packet without text");
        CheckLine(line, initial);
        events->push_back(line);
    }
}

Events Run(const std::string &bytes, bool initial, bool overflows, uint32_t seed)
{
    HOST_DEV_COMM_Init();
    Events events;
    const unsigned char *p = (const unsigned char *)bytes.data();
    size_t left = bytes.size();
    uint32_t state = seed | 1;
    while (left > 0) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        size_t chunk = seed == 0 ? left : 1 + state % 64;
        if (chunk > left)
            chunk = left;
        FuzzSerial_Give(p, chunk, overflows && (state & 0x300) == 0);
        Drain(initial, &events);
        p += chunk;
        left -= chunk;
    }
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    uint8_t mode = input.byte();
    uint32_t seed = input.word();
    std::string bytes = input.rest();
    bool initial = mode & 1;
    bool overflows = mode & 2;
    Events chunked = Run(bytes, initial, overflows, seed | 2);
    if (!overflows)
        fuzz::require(Run(bytes, initial, false, 0) == chunked, "the lines depend on the chunking");
    return 0;
}
