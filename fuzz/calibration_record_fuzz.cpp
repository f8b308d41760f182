// The calibration record's text, as a restore of the previous calibration
// reads it. Input: a byte choosing the sensor asked for, then the record's
// bytes. Whatever the bytes, what the restore would send follows the rule
// of what a calibration can produce, a sensor without a serial number is
// never matched, and a line named as unreadable is a line of the text.
#include <cstring>
#include <string>

#include "calibration/calibration_record.h"
#include "calibration/calibration_values.h"
#include "fuzz_input.h"

namespace {

struct Sensor {
    const char *serial, *product;
};
const Sensor kSensors[] = {{"SN10482", "SDX-200"}, {"SN1", ""}, {" ", "SDX-200"}, {"", ""}, {"S\xB5,\"1", "P,\"2"}};

bool Terminated(const char *text, size_t size)
{
    return memchr(text, '\0', size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const Sensor &sensor = kSensors[input.byte() % (sizeof kSensors / sizeof kSensors[0])];
    const std::string record = input.rest();

    CalibPrevious previous{};
    Sondrix_CalibRecordFindPreviousIn(record.data(), (long)record.size(), sensor.serial, sensor.product, &previous);
    fuzz::require(Terminated(previous.offset, sizeof previous.offset) &&
                      Terminated(previous.coefficient, sizeof previous.coefficient) &&
                      Terminated(previous.when, sizeof previous.when),
                  "an output is not bounded");
    if (previous.kind == CALIB_PREVIOUS_FOUND)
        fuzz::require(Sondrix_CalibValueTextsFollowTheRule(previous.offset, previous.coefficient),
                      "the restore would send a value outside the rule");
    if (sensor.serial[strspn(sensor.serial, " ")] == '\0')
        fuzz::require(previous.kind == CALIB_PREVIOUS_NONE, "a sensor without a serial number was matched");
    size_t lines = 1;
    for (char c : record)
        lines += c == '\n';
    fuzz::require(previous.unreadableLine >= 0 && (size_t)previous.unreadableLine <= lines,
                  "an unreadable line beyond the text");
    return 0;
}
