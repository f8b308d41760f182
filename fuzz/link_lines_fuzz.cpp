// The link layer's two assemblers over any byte stream in any chunking,
// with any silence between the chunks.
// Input: a mode byte (bit 0: the initial assembler; bit 1: receive
// overflows at chunk starts), a chunking seed, a silence byte (the longest
// silence between chunks, in steps of 2 ms), then the received bytes.
// Every line handed up is a NUL-terminated text shorter than the packet
// limit that starts with a letter or digit (or, for the ordinary
// assembler, a reading's point or sign) and holds no line end; a line the
// link layer did not mark stands in the bytes as it was received, ended
// by a line end. Without overflows, the lines, their marks and the
// wrong-speed verdicts depend on where the silences longer than the bound
// fall, not on how the bytes between them were chunked.
#include <cstring>
#include <string>
#include <vector>

#include "devlink/link_layer.h"
#include "fuzz_input.h"
#include "serial_bytes.h"

namespace {

// What the assemblers hand up, in order: lines (a marked one after "*"),
// and "<wrong speed>".
using Events = std::vector<std::string>;

// One delivery: its bytes and the silence before it.
struct Chunk {
    size_t size;
    int quietBeforeMs;
};

void CheckLine(const char *line, bool initial, bool marked, const std::string &bytes)
{
    size_t length = strlen(line);
    fuzz::require(length >= 1 && length < HOST_RX_PACKET_LIMIT, "a line's length");
    unsigned char first = (unsigned char)line[0];
    bool letterOrDigit = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                         (first >= '0' && first <= '9');
    bool readingStart = first == '.' || first == '-' || first == '+';
    fuzz::require(letterOrDigit || (!initial && readingStart), "a line's first byte");
    fuzz::require(strpbrk(line, "\r\n") == nullptr, "a line end inside a line");
    if (!marked)
        fuzz::require(bytes.find(std::string(line) + "\r") != std::string::npos ||
                          bytes.find(std::string(line) + "\n") != std::string::npos,
                      "an unmarked line that was not received whole");
}

// Takes every packet the bytes given so far complete.
void Drain(bool initial, const std::string &bytes, Events *events)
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
        const bool marked = HOST_DEV_COMM_RxPacketIsMarked() == 1;
        CheckLine(line, initial, marked, bytes);
        events->push_back(std::string(marked ? "*" : "") + line);
    }
}

// The chunks the seed cuts the bytes into (seed 0: one chunk), each with
// a silence of up to maxQuietMs before it.
std::vector<Chunk> Plan(size_t size, uint32_t seed, int maxQuietMs)
{
    std::vector<Chunk> chunks;
    uint32_t state = seed | 1;
    for (size_t left = size; left > 0;) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        size_t chunk = seed == 0 ? left : 1 + state % 64;
        if (chunk > left)
            chunk = left;
        const int quiet = maxQuietMs > 0 ? (int)((state >> 8) % (uint32_t)(maxQuietMs + 1)) : 0;
        chunks.push_back({chunk, chunks.empty() ? 0 : quiet});
        left -= chunk;
    }
    return chunks;
}

// The same bytes with the chunks between two silences longer than the
// bound joined into one.
std::vector<Chunk> JoinWithinBound(const std::vector<Chunk> &chunks, int boundMs)
{
    std::vector<Chunk> joined;
    for (const Chunk &c : chunks) {
        if (!joined.empty() && c.quietBeforeMs <= boundMs)
            joined.back().size += c.size;
        else
            joined.push_back(c);
    }
    return joined;
}

Events Run(const std::string &bytes, bool initial, bool overflows,
           const std::vector<Chunk> &chunks, uint32_t seed)
{
    HOST_DEV_COMM_Init();
    Events events;
    const unsigned char *p = (const unsigned char *)bytes.data();
    uint32_t state = seed | 1;
    unsigned long dropped = 0;
    for (const Chunk &c : chunks) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        FuzzSerial_Give(p, c.size, overflows && (state & 0x300) == 0, c.quietBeforeMs);
        Drain(initial, bytes, &events);
        fuzz::require(HOST_DEV_COMM_DroppedByteCount() >= dropped, "the dropped count went back");
        dropped = HOST_DEV_COMM_DroppedByteCount();
        p += c.size;
    }
    fuzz::require(dropped <= bytes.size(), "more bytes dropped than received");
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    uint8_t mode = input.byte();
    uint32_t seed = input.word();
    int maxQuietMs = 2 * input.byte();
    std::string bytes = input.rest();
    bool initial = mode & 1;
    bool overflows = mode & 2;
    HOST_DEV_COMM_Init();
    const int bound = HOST_DEV_COMM_SilenceBoundMs();
    const std::vector<Chunk> chunks = Plan(bytes.size(), seed | 2, maxQuietMs);
    Events chunked = Run(bytes, initial, overflows, chunks, seed);
    if (!overflows)
        fuzz::require(Run(bytes, initial, false, JoinWithinBound(chunks, bound), seed) == chunked,
                      "the lines depend on the chunking between silences");
    return 0;
}
