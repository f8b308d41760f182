// The standard's concentration as typed. It is accepted exactly when it
// is digits only with a value above 0 that is finite in single precision,
// and then gives that value.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibration/calibration_tab.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string text = input.rest();
    text.resize(strlen(text.c_str()));

    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    float expected = digitsOnly ? strtof(text.c_str(), nullptr) : 0.0f;
    bool good = digitsOnly && expected > 0.0f && std::isfinite(expected);
    float concentration = -1.0f;
    bool accepted = Sondrix_CalibrationConcentrationOfText(text.c_str(), &concentration);
    fuzz::require(accepted == good, "a concentration accepted or refused wrongly");
    if (accepted)
        fuzz::require(concentration == expected, "a concentration other than the text's");
    else
        fuzz::require(concentration == -1.0f, "a concentration written for a refused text");
    return 0;
}
