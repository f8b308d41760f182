/*
 * utf8_text.cpp - Latin-1 texts as UTF-8 (utf8_text.h).
 */
#include "numbers/utf8_text.h"

// Copies ASCII bytes as they are and splits higher ones in two.
void Sondrix_AppendLatin1AsUtf8(std::string &out, const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p != '\0'; p++) {
        if (*p < 0x80) {
            out += (char)*p;
        } else {
            // For example, 0xB0 gives 0xC2, then 0xB0.
            out += (char)(0xC0 | (*p >> 6));
            out += (char)(0x80 | (*p & 0x3F));
        }
    }
}
