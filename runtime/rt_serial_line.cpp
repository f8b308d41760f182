/*
 * rt_serial_line.cpp - the kernel side of a serial device (rt_serial_line.h).
 *
 * Linux only: the rate goes through termios2 with BOTHER, as Linux
 * drivers accept any rate that way (14400 has no B constant). Kept apart
 * from every file that includes <termios.h>: <asm/termbits.h> defines
 * struct termios and the same macros differently.
 */
#include "runtime/rt_serial_line.h"

#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace rt::line {

int open(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    if (::ioctl(fd, TIOCEXCL) != 0) {  // also how a file that is no terminal shows
        const int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

long configure(int fd, long rate, int parity, int dataBits, int stopBits)
{
    static const tcflag_t kSize[] = {CS5, CS6, CS7, CS8};
    static const tcflag_t kParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                       PARENB | CMSPAR};
    if (parity < 0 || parity > 4 || dataBits < 5 || dataBits > 8 || rate <= 0)
        return -EINVAL;
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return -errno;
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                             IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD |
                             (CBAUD << IBSHIFT));
    tio.c_cflag |= kSize[dataBits - 5] | kParity[parity] | (stopBits == 2 ? CSTOPB : 0) |
                   CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed_t(rate);
    tio.c_ospeed = speed_t(rate);
    // A read of an empty driver then fails with EAGAIN: an end of file
    // (read returns 0) is only ever a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &tio) != 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return -errno;
    return long(tio.c_ospeed);
}

int flush(int fd, bool input)
{
    return ::ioctl(fd, TCFLSH, input ? TCIFLUSH : TCOFLUSH) == 0 ? 0 : -errno;
}

bool isPhantomUart(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct serial_struct info {};
    const bool phantom = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type == PORT_UNKNOWN;
    ::close(fd);
    return phantom;
}

} // namespace rt::line
