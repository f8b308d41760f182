/*
 * utf8_text.h - the program's single-byte Latin-1 texts (the sensor's
 * unit and identity) as UTF-8, for the files written for other programs.
 */
#pragma once

#include <string>

/* Appends text, Latin-1, to out as UTF-8: each byte from 0x80 up becomes
 * two bytes. */
void Sondrix_AppendLatin1AsUtf8(std::string &out, const char *text);
