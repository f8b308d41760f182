// The data log's interval text. It is accepted exactly when it is digits
// only and their value is 1 to 300, and then gives that value; every
// refusal carries one of the dialog's messages.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "readings/datalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::string text = input.rest();
    text.resize(strlen(text.c_str()));

    bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    long value = -1;
    if (digitsOnly) {
        size_t first = text.find_first_not_of('0');
        std::string digits = first == std::string::npos ? "0" : text.substr(first);
        value = digits.size() > 4 ? 100000 : std::stol(digits);
    }
    int seconds = -1;
    const char *problem = Sondrix_DataloggingIntervalProblem(text.c_str(), &seconds);
    if (digitsOnly && value >= 1 && value <= 300) {
        fuzz::require(problem == nullptr, "a good interval refused");
        fuzz::require(seconds == value, "an interval other than the text's");
    } else {
        fuzz::require(problem != nullptr && problem[0] != '\0', "a bad interval accepted");
        fuzz::require(seconds == -1, "seconds written for a refused interval");
    }
    return 0;
}
