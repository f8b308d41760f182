/*
 * calibration_values.h - the rule for what may be written into the
 * sensor as its calibration: what a calibration can produce, an offset of
 * 0 to 5 V (the converter's range) and a coefficient above 0 and finite in
 * the sensor's single precision, each sent as "%1.3f". Pure: no window,
 * no sensor, no file.
 */
#pragma once

/* Room for a value as it is sent ("%1.3f" of a single-precision number). */
enum { CALIB_VALUE_TEXT_SIZE = 64 };

/* The offset and coefficient as they are sent, each "%1.3f" of the
 * value. True when both follow the rule; false (texts empty) otherwise. */
bool Sondrix_CalibFormatValues(double offset, double coefficient, char *offsetText,
                               char *coefficientText, int size);

/* True when both texts are what Sondrix_CalibFormatValues writes for
 * values that follow the rule: digits, a point and three digits, nothing
 * else, in range. Every write of 'O' and 'L' is checked with it. */
bool Sondrix_CalibValueTextsFollowTheRule(const char *offsetText, const char *coefficientText);

/* A value as a record's field holds it, plainly decimal ("0.5", "50",
 * "0.076"; no sign, blank, exponent, hexadecimal or name, at most 32
 * characters), turned into the texts it would be sent as. True when both
 * fields are such numbers and follow the rule. */
bool Sondrix_CalibValuesOfFields(const char *offsetField, const char *coefficientField, char *offsetText,
                                 char *coefficientText, int size);
