// Feeding the link layer's assemblers from memory (serial_bytes.cpp).
#pragma once

#include <cstddef>

// The next bytes the channel hands out; with overflowBefore the channel
// reports a receive overflow before the first of them.
// quietBeforeMs is the silence the line stood before the chunk.
void FuzzSerial_Give(const unsigned char *bytes, size_t count, bool overflowBefore,
                     int quietBeforeMs);
