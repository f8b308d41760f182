/*
 * device_access.h - serial devices a test takes away from the program as
 * a lab's machine would: one this user may not open, one another program
 * holds.
 */
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSerialPort>
#include <QString>
#include <memory>
#include <string>

#include "runtime/rt_test.h"

/* What an ordinary user's access check says about a device whose mode
 * has no read or write bit at all. */
inline int DeviceAccessByModeBits(const char *devicePath)
{
    struct stat info;
    if (stat(devicePath, &info) != 0)
        return errno;
    return (info.st_mode & 0666) == 0 ? EACCES : 0;
}

/* chmod 000 on the device. The superuser opens it all the same, so then
 * the run time's access check is replaced by the mode-bit rule above.
 * Returns false when the mode could not be changed. */
inline bool MakeDeviceUnreadable(const std::string &devicePath)
{
    if (chmod(devicePath.c_str(), 0) != 0)
        return false;
    if (geteuid() == 0)
        RT_TestSetDeviceAccessCheck(DeviceAccessByModeBits);
    return true;
}

/* Another program holding the device: an open port with its lock file,
 * as a terminal program keeps it. Null when it could not be opened. */
inline std::unique_ptr<QSerialPort> HoldDevice(const std::string &devicePath)
{
    auto holder = std::make_unique<QSerialPort>(QString::fromStdString(devicePath));
    if (!holder->open(QIODevice::ReadWrite))
        return nullptr;
    return holder;
}
