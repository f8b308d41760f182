/*
 * number_text.h - reading the number a text starts with, as the sensor's
 * reading lines and the result files' fields carry it.
 *
 * The text may start with spaces or tabs, then a decimal number with an
 * optional sign, fraction and exponent; whatever follows the number is
 * ignored, as the sensor may append to it. The decimal point is always
 * '.', whatever the PC's locale. A text that does not start with a number,
 * and a number that is not finite in single precision (nan, inf, 1e39),
 * give no value: a reading is never stored as something it was not.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>

/* True with *value set when text[0..length) starts with a finite number;
 * false with *value untouched otherwise. Reads at most length bytes; the
 * text need not be terminated. */
bool Sondrix_ReadLeadingNumber(const char *text, size_t length, float *value);
