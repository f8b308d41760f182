// A reading's text: the number it starts with. The text is given without
// a terminator (a byte past it is a heap overflow); a value read is finite
// and is what strtof reads from the same characters.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "appstate/number_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string text = input.rest();
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());

    float value = 99.0f;
    bool read = Sondrix_ReadLeadingNumber(exact.get(), text.size(), &value);
    if (!read) {
        fuzz::require(value == 99.0f, "a value written for a text without a number");
        return 0;
    }
    fuzz::require(std::isfinite(value), "a reading that is not finite");
    // strtof also reads hexadecimal; the reading texts are decimal.
    std::string terminated(text.c_str());
    if (terminated.find_first_of("xX") == std::string::npos) {
        float expected = strtof(terminated.c_str(), nullptr);
        fuzz::require(value == expected, "a reading other than the number the text starts with");
    }
    return 0;
}
