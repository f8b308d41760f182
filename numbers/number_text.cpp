/*
 * number_text.cpp - the leading number of a text, bounded and independent
 * of the locale (std::from_chars).
 */
#include "numbers/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool Sondrix_ReadLeadingNumber(const char *text, size_t length, float *value)
{
    if (text == nullptr || value == nullptr)
        return false;
    const char *p = text;
    const char *end = text + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    /* Digits or a point and a digit: from_chars alone would also take
     * "inf", "nan" and a second sign. */
    const bool digitFirst = p < end && IsDigit(*p);
    const bool pointFirst = p + 1 < end && *p == '.' && IsDigit(p[1]);
    if (!digitFirst && !pointFirst)
        return false;
    float parsed = 0.0f;
    const std::from_chars_result result =
        std::from_chars(p, end, parsed, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    *value = negative ? -parsed : parsed;
    return true;
}
