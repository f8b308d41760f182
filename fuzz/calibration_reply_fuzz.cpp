// The reply to 'C' read as "offset, coefficient". At most two values; the
// offset is the reply's leading number as strtof reads it, and values the
// reply does not hold stay as they were.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/calibration_tab.h"
#include "fuzz_input.h"

static bool Same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string reply = input.rest();
    reply.resize(strlen(reply.c_str()));

    float offset = 12.5f, coefficient = -7.25f;
    int got = Sondrix_CalibrationReadReplyValues(reply.c_str(), &offset, &coefficient);
    fuzz::require(got >= 0 && got <= 2, "more values than the reply has");
    char *end = nullptr;
    float leading = strtof(reply.c_str(), &end);
    if (got >= 1)
        fuzz::require(Same(offset, leading), "the offset is not the leading number");
    else
        fuzz::require(offset == 12.5f, "an offset written from a reply without one");
    if (got < 2)
        fuzz::require(coefficient == -7.25f, "a coefficient written from a reply without one");
    return 0;
}
