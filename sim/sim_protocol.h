/*
 * Fixed parts of the sensor's serial protocol: stream rates, line speeds,
 * reply texts and what a wrong line speed does to the bytes.
 */
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace sim {

inline constexpr int kFirstStreamCode = 1;
inline constexpr int kLastStreamCode = 17;

struct StreamRate {
    int code;                        // 1..17, as sent with 'S'
    const char* text;                // e.g. "1 reading per second"
    std::chrono::nanoseconds period; // time between two streamed readings
};

// The rate of a stream code, or nullptr for a code outside 1..17.
const StreamRate* streamRate(int code);

// True for 9600, 14400, 19200, 38400 and 57600.
bool isSupportedBaud(int baud);

inline constexpr const char* kUnknownCommandReply = "Unknown Command";
inline constexpr const char* kAckReply = "Ack";
inline constexpr const char* kDoneReply = "Done";

// The reply to 'M': "Polling", or "Streaming " and the rate text.
std::string modeReply(bool streaming, int code);

// The reply to 'C': offset and coefficient as "%1.3f, %1.3f".
std::string calibrationReply(float offset, float coefficient);

// A decimal number made of digits only ("6", "19200"); -1 for anything else
// (empty, signs, blanks, values above one million).
int parseDecimal(std::string_view text);

// What a line sent at one speed looks like to a receiver at another: every
// byte with its high bit set, padded with 0xFF bytes to at least
// kMinGarbledBytes so that even "P" CR LF shows plenty of damage.
inline constexpr std::size_t kMinGarbledBytes = 12;
std::string garble(std::string_view bytes);

}  // namespace sim
