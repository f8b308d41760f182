/*
 * calibration_values.cpp - the rule for a calibration's offset and
 * coefficient, and the texts they are sent as.
 */
#include "calibration/calibration_values.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns two numbers, or two text fields, into texts with exactly three decimals, and checks such
// texts. Fields are parsed first and then take the same path as numbers. The formatted result goes
// back through the text check, so the limits hold for the rounded values as well as for those
// given. No state is kept between calls.
enum { FIELD_DIGITS_MAX = 32, DECIMALS = 3 };

static const double kOffsetMaxVolts = 5.0;

static bool FollowsTheRule(double offset, double coefficient)
{
    // NaN fails these comparisons and is refused; the upper bound keeps the coefficient within a
    // float's range.
    return offset >= 0.0 && offset <= kOffsetMaxVolts && coefficient > 0.0 && coefficient <= FLT_MAX;
}

/* Digits, then optionally a point and digits: exactly `decimals` of them
 * when decimals is not negative. */
static bool IsPlainDecimal(const char *text, int decimals)
{
    const char *p = text;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        p++;
    // A whole number such as "50" passes for -1 but not when three decimals are required.
    if (*p == '\0')
        return decimals <= 0;
    if (*p++ != '.')
        return false;
    const char *fraction = p;
    while (*p >= '0' && *p <= '9')
        p++;
    int got = (int)(p - fraction);
    // Text left after the digits, or a point with none after it ("5."), is refused.
    return *p == '\0' && got > 0 && (decimals < 0 || got == decimals);
}

bool Sondrix_CalibFormatValues(double offset, double coefficient, char *offsetText, char *coefficientText,
                               int size)
{
    offsetText[0] = coefficientText[0] = '\0';
    if (!FollowsTheRule(offset, coefficient))
        return false;
    // Local buffers keep the caller's texts empty on failure. A number too long for them is cut,
    // loses decimals and fails the check below.
    char a[CALIB_VALUE_TEXT_SIZE], b[CALIB_VALUE_TEXT_SIZE];
    snprintf(a, sizeof a, "%1.*f", DECIMALS, offset);
    snprintf(b, sizeof b, "%1.*f", DECIMALS, coefficient);
    /* A coefficient under 0.0005 would be sent as 0.000. */
    if (!Sondrix_CalibValueTextsFollowTheRule(a, b) || (int)strlen(a) >= size || (int)strlen(b) >= size)
        return false;
    snprintf(offsetText, (size_t)size, "%s", a);
    snprintf(coefficientText, (size_t)size, "%s", b);
    return true;
}

bool Sondrix_CalibValueTextsFollowTheRule(const char *offsetText, const char *coefficientText)
{
    if (offsetText == nullptr || coefficientText == nullptr || strlen(offsetText) >= CALIB_VALUE_TEXT_SIZE ||
        strlen(coefficientText) >= CALIB_VALUE_TEXT_SIZE || !IsPlainDecimal(offsetText, DECIMALS) ||
        !IsPlainDecimal(coefficientText, DECIMALS))
        return false;
    return FollowsTheRule(strtod(offsetText, nullptr), strtod(coefficientText, nullptr));
}

static bool FieldValue(const char *field, double *value)
{
    if (field == nullptr || strlen(field) > FIELD_DIGITS_MAX || !IsPlainDecimal(field, -1))
        return false;
    *value = strtod(field, nullptr);
    return isfinite(*value);
}

bool Sondrix_CalibValuesOfFields(const char *offsetField, const char *coefficientField, char *offsetText,
                                 char *coefficientText, int size)
{
    double offset = 0.0, coefficient = 0.0;
    offsetText[0] = coefficientText[0] = '\0';
    // Fields "1.2" and "50" come out as "1.200" and "50.000"; if either field is refused, both
    // texts stay empty.
    return FieldValue(offsetField, &offset) && FieldValue(coefficientField, &coefficient) &&
           Sondrix_CalibFormatValues(offset, coefficient, offsetText, coefficientText, size);
}
