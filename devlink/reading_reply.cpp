/*
 * reading_reply.cpp - the shape of a reading line, checked character by
 * character before std::from_chars converts it, so that nothing the
 * conversion would also take ("inf", "0x1p3", a second sign) or leave
 * over counts as a reading.
 */
#include "devlink/reading_reply.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static const char *SkipSign(const char *p, const char *end)
{
    return p < end && (*p == '+' || *p == '-') ? p + 1 : p;
}

static const char *SkipDigits(const char *p, const char *end)
{
    while (p < end && IsDigit(*p))
        p++;
    return p;
}

/* True when [begin, end) is sign, digits with an optional point among or
 * after them (at least one digit: "12.", ".25"), and an optional exponent. */
static bool HasReadingShape(const char *begin, const char *end)
{
    const char *mantissa = SkipSign(begin, end);
    const char *p = SkipDigits(mantissa, end);
    int digits = (int)(p - mantissa);
    if (p < end && *p == '.') {
        const char *fraction = p + 1;
        p = SkipDigits(fraction, end);
        digits += (int)(p - fraction);
    }
    if (digits == 0)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char *exponent = SkipSign(p + 1, end);
        p = SkipDigits(exponent, end);
        if (p == exponent)
            return false;
    }
    return p == end;
}

bool Sondrix_Comm_ParseReading(const char *text, float *value)
{
    if (text == nullptr)
        return false;
    const char *begin = text;
    const char *end = text + strlen(text);
    while (begin < end && IsBlank(*begin))
        begin++;
    while (end > begin && IsBlank(end[-1]))
        end--;
    if (!HasReadingShape(begin, end))
        return false;
    if (*begin == '+')  /* from_chars takes a minus only */
        begin++;
    float parsed = 0.0f;
    const std::from_chars_result result =
        std::from_chars(begin, end, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    if (value != nullptr)
        *value = parsed;
    return true;
}
