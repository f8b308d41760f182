// Kept apart from every file that includes <termios.h>: <asm/termbits.h>
// defines struct termios and the same macros differently.
#include "sim_line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

int readLineSpeed(int fd)
{
    struct termios2 tio {};
    if (fd < 0 || ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    // The kernel fills c_ospeed for standard rate codes as well as BOTHER.
    return static_cast<int>(tio.c_ospeed);
}

bool setLineSpeed(int fd, int baud)
{
    if (fd < 0 || baud <= 0)
        return false;
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace sim
