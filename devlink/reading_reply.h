/*
 * reading_reply.h - what a reading from the sensor looks like: the reply
 * to 'R' and every streamed line.
 *
 * A reading is the whole line, blanks (spaces, tabs) at either end aside:
 * an optional sign, digits with an optional point among or after them
 * (".25" and "12." as %f takes them), and optionally an exponent (e or E,
 * an optional sign, digits). Its value must be finite in single
 * precision. Anything else (".", "12. 355",
 * "4.212.385", an echoed "R!") is no reading: a reply the sensor garbled
 * or gave to another question. The point is always '.', whatever the PC's
 * locale.
 */
#pragma once

/* What the status lines say of a line that should have been a reading. */
#define SONDRIX_NOT_A_READING_TEXT "The SONDRIX sent a reply that is not a reading."

/* True when text is a reading, with *value (optional) set to it; false
 * with *value untouched otherwise (text null included). */
bool Sondrix_Comm_ParseReading(const char *text, float *value);
