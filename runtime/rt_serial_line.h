/*
 * rt_serial_line.h - a serial device as the kernel sees it: open it
 * exclusively, set its line (rate, parity, data and stop bits), count and
 * drop what its driver holds. No Qt; rt_serial.cpp builds the ports on it.
 * Every call returns 0 (or the count it names) on success and -errno on
 * failure.
 */
#pragma once

namespace rt::line {

/* Opens the device to read and write, non-blocking, not as the controlling
 * terminal, and claims it (TIOCEXCL) so that no other program opens it
 * while this one holds it. Returns the descriptor. */
int open(const char *path);

/* Raw mode: `rate` any speed the driver takes (termios2, so 14400 is as
 * good as 9600), parity 0-4 (none, odd, even, mark, space), 5-8 data bits,
 * 1 or 2 stop bits, no flow control. Returns the rate the driver reports
 * back, which a driver that cannot make the speed reports otherwise. */
long configure(int fd, long rate, int parity, int dataBits, int stopBits);

/* Drops what the driver holds in one direction. */
int flush(int fd, bool input);

/* True for a legacy UART node with no chip behind it (most ttyS*). */
bool isPhantomUart(const char *path);

} // namespace rt::line
