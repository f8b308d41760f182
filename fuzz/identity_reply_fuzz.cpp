// The identity reply split into the sensor's items. Every item 1..7 is a
// text shorter than a reply line, holds no comma, and stands in the reply
// at or after the end of the item before it (the unit's leading micro
// sign aside); the baud-rate item is never touched.
#include <algorithm>
#include <cstring>
#include <string>

#include "devlink/device_search.h"
#include "devlink/link_layer.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string reply = input.rest();
    reply.resize(strlen(reply.c_str())); // the device's text ends at a NUL

    Sondrix_Comm_ClearDeviceInfo();
    Sondrix_Comm_SplitIdentity(reply.c_str());
    size_t searchFrom = 0;
    for (int item = 1; item < IDENTITY_BAUD_RATE; ++item) {
        char *text = nullptr;
        if (Sondrix_Comm_GetConnectedDeviceInfo(item, &text) != 1)
            continue;
        std::string value = text;
        fuzz::require(value.size() < HOST_RX_PACKET_LIMIT, "an item longer than a reply line");
        fuzz::require(value.find(',') == std::string::npos, "a comma inside an item");
        size_t at = reply.find(value, searchFrom);
        if (item == IDENTITY_UNIT && (unsigned char)value[0] == 0xB5) {
            std::string asSent = "u" + value.substr(1); // the micro sign stands for a leading u
            at = std::min(at, reply.find(asSent, searchFrom));
        }
        fuzz::require(at != std::string::npos, "an item that is not in the reply, in order");
        searchFrom = at + value.size();
    }
    char *rate = nullptr;
    fuzz::require(Sondrix_Comm_GetConnectedDeviceInfo(IDENTITY_BAUD_RATE, &rate) == -1,
                  "the identity wrote the baud-rate item");
    return 0;
}
