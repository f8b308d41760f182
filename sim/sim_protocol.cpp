// The fixed parts of the sensor's protocol as the simulated sensor uses
// them: the stream-rate table, the accepted line speeds, the mode and
// calibration reply texts, decimal parameters, and the garbling of bytes
// sent at the wrong speed.
#include "sim_protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace sim {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Stateless conversions between protocol values and text, called by the sensor's thread and by the
// command line. streamRate is both the lookup into this table and the test for a valid code.
// parseDecimal's -1 is no stream code and no supported rate, so callers can pass its result
// straight on without a check of their own.
const std::array<StreamRate, 17> kRates{{
    {1, "32 readings per second", nanoseconds(31'250'000)},
    {2, "16 readings per second", nanoseconds(62'500'000)},
    {3, "8 readings per second", milliseconds(125)},
    {4, "4 readings per second", milliseconds(250)},
    {5, "2 readings per second", milliseconds(500)},
    {6, "1 reading per second", seconds(1)},
    {7, "2 seconds between readings", seconds(2)},
    {8, "5 seconds between readings", seconds(5)},
    {9, "10 seconds between readings", seconds(10)},
    {10, "15 seconds between readings", seconds(15)},
    {11, "30 seconds between readings", seconds(30)},
    {12, "60 seconds between readings", seconds(60)},
    {13, "120 seconds between readings", seconds(120)},
    {14, "300 seconds between readings", seconds(300)},
    {15, "600 seconds between readings", seconds(600)},
    {16, "1800 seconds between readings", seconds(1800)},
    {17, "3600 seconds between readings", seconds(3600)},
}};

}  // namespace

const StreamRate* streamRate(int code)
{
    if (code < kFirstStreamCode || code > kLastStreamCode)
        return nullptr;
    // The entries must stay in code order without gaps, since the code minus one is the index:
    // code 6 reads kRates[5].
    return &kRates[static_cast<std::size_t>(code - 1)];
}

bool isSupportedBaud(int baud)
{
    return baud == 9600 || baud == 14400 || baud == 19200 || baud == 38400 || baud == 57600;
}

std::string modeReply(bool streaming, int code)
{
    if (!streaming)
        return "Polling";
    const StreamRate* rate = streamRate(code);
    // A code outside the table is described with the text of code 6 instead of dereferencing a
    // null pointer.
    return std::string("Streaming ") + (rate ? rate->text : streamRate(6)->text);
}

std::string calibrationReply(float offset, float coefficient)
{
    char text[96];
    std::snprintf(text, sizeof text, "%1.3f, %1.3f", static_cast<double>(offset),
                  static_cast<double>(coefficient));
    return text;
}

int parseDecimal(std::string_view text)
{
    // Seven digits reach at most 9,999,999, so the sum below can't overflow an int. Leading zeros
    // count towards the length.
    if (text.empty() || text.size() > 7)
        return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 1'000'000 ? value : -1;
}

std::string garble(std::string_view bytes)
{
    std::string out;
    out.reserve(std::max(bytes.size(), kMinGarbledBytes));
    for (char c : bytes)
        out.push_back(static_cast<char>(static_cast<unsigned char>(c) | 0x80u));
    if (out.size() < kMinGarbledBytes) {
        // Pad inside the line, ahead of its (garbled) line end.
        const std::size_t tail = std::min<std::size_t>(2, out.size());
        // "P" CR LF becomes D0 8D 8A; nine FF bytes go in at index 1, giving twelve with 8D 8A
        // still last.
        out.insert(out.size() - tail, kMinGarbledBytes - out.size(), '\xFF');
    }
    return out;
}

}  // namespace sim
