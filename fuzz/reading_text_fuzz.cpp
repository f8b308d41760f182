// A reading's text, two ways. As the sensor's reply to 'R' or a streamed
// line (the whole line must be a number): a value read is finite and is
// what strtof reads from the whole line, blanks aside. As a field of a
// result file (the number a text starts with, given without a terminator,
// so a byte read past it is a heap overflow): a value read is finite and
// is what strtof reads from the same characters.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "numbers/number_text.h"
#include "devlink/reading_reply.h"
#include "fuzz_input.h"

namespace {

void CheckReply(const std::string &text)
{
    std::string line = text.c_str(); // a reply line ends at its NUL
    float value = 99.0f;
    if (!Sondrix_Comm_ParseReading(line.c_str(), &value)) {
        fuzz::require(value == 99.0f, "a value written for a line that is not a reading");
        return;
    }
    fuzz::require(std::isfinite(value), "a reading that is not finite");
    size_t first = line.find_first_not_of(" \t");
    size_t last = line.find_last_not_of(" \t");
    std::string number = line.substr(first, last - first + 1);
    char *end = nullptr;
    float expected = strtof(number.c_str(), &end);
    fuzz::require(*end == '\0', "a reading with more than a number on its line");
    fuzz::require(value == expected, "a reading other than its line's number");
}

void CheckField(const std::string &text)
{
    std::unique_ptr<char[]> exact(new char[text.size()]);
    memcpy(exact.get(), text.data(), text.size());
    float value = 99.0f;
    if (!Sondrix_ReadLeadingNumber(exact.get(), text.size(), &value)) {
        fuzz::require(value == 99.0f, "a value written for a text without a number");
        return;
    }
    fuzz::require(std::isfinite(value), "a field's number that is not finite");
    // strtof also reads hexadecimal; these texts are decimal.
    std::string terminated(text.c_str());
    if (terminated.find_first_of("xX") == std::string::npos)
        fuzz::require(value == strtof(terminated.c_str(), nullptr),
                      "a field's number other than the one the text starts with");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string text = input.rest();
    CheckReply(text);
    CheckField(text);
    return 0;
}
