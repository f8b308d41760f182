// The reply to 'M' read as a mode. "Polling" anywhere means polling, else
// "Streaming " means streaming with a rate-ring index from the table or
// the unknown entry; anything else is no mode.
#include <cstring>
#include <string>

#include "appstate/app_state.h"
#include "fuzz_input.h"
#include "maintab/reading_modes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string reply = input.rest();
    reply.resize(strlen(reply.c_str()));

    int ringIndex = -1;
    int mode = Sondrix_MainTabModeOfReply(reply.c_str(), &ringIndex);
    if (reply.find("Polling") != std::string::npos) {
        fuzz::require(mode == DEVICE_MODE_POLLING, "Polling not recognised");
    } else if (reply.find("Streaming ") != std::string::npos) {
        fuzz::require(mode == DEVICE_MODE_STREAMING, "Streaming not recognised");
        fuzz::require(ringIndex >= 0 && ringIndex <= STREAM_RATE_COUNT, "a ring index out of range");
    } else {
        fuzz::require(mode == 0, "a mode read from a reply that names none");
    }
    return 0;
}
