/*
 * Line speed of a serial device, read and set through the kernel's termios2
 * interface, which carries arbitrary rates (14400 among them) as plain
 * numbers.
 *
 * The implementation includes <asm/termbits.h>, whose definitions clash with
 * <termios.h>; this header includes neither, so callers may use <termios.h>
 * freely.
 */
#pragma once

namespace sim {

// The output speed in baud set on the terminal open as fd, or -1 when it
// cannot be read.
int readLineSpeed(int fd);

// Sets input and output speed of the terminal open as fd to baud (any
// positive rate). Returns false when the driver refuses.
bool setLineSpeed(int fd, int baud);

}  // namespace sim
