/*
 * device_access.h - serial devices a test takes away from the program as
 * a lab's machine would: one this user may not open, one another program
 * holds, one the lock file of an ended program claims.
 */
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLockFile>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

/* The lock file a device has in the lock folder looked in first:
 * /var/lock/LCK..ttyUSB0, /var/lock/LCK.._tmp_x_ports_COM2. */
inline std::string LockFileOf(const std::string &devicePath)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    for (char &c : name)
        c = c == '/' ? '_' : c;
    return "/var/lock/LCK.." + name;
}

/* Another program holding the device as a terminal program keeps it:
 * opened exclusively, with its lock file. */
class HeldDevice {
public:
    explicit HeldDevice(const std::string &devicePath)
        : m_lock(QString::fromStdString(LockFileOf(devicePath)))
    {
        if (!m_lock.tryLock())
            return;
        m_fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0 && ioctl(m_fd, TIOCEXCL) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldDevice()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HeldDevice(const HeldDevice &) = delete;
    HeldDevice &operator=(const HeldDevice &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    QLockFile m_lock;
    int m_fd = -1;
};

/* Null when the device could not be held. */
inline std::unique_ptr<HeldDevice> HoldDevice(const std::string &devicePath)
{
    auto holder = std::make_unique<HeldDevice>(devicePath);
    return holder->held() ? std::move(holder) : nullptr;
}

/* The number of a process that has ended: a child that exited at once. */
inline pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return child;
}

/* A lock file for the device in the lock folder the serial library looks
 * in first, as a program leaves it that was killed while it held the
 * port: its process number, program and machine on three lines. Owned by
 * the superuser; removed again with the object. */
class LeftLock {
public:
    LeftLock(const std::string &devicePath, const std::string &text)
    {
        m_path = LockFileOf(devicePath);
        if (FILE *file = fopen(m_path.c_str(), "w")) {
            fputs(text.c_str(), file);
            fclose(file);
        }
    }
    ~LeftLock() { unlink(m_path.c_str()); }
    LeftLock(const LeftLock &) = delete;
    LeftLock &operator=(const LeftLock &) = delete;
    const std::string &path() const { return m_path; }
    /* The text of a lock of an ended process of this machine. */
    static std::string OfEndedProgram()
    {
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        return std::to_string(EndedProcess()) + "\nsondrix\n" + host + "\n";
    }

private:
    std::string m_path;
};

/* While it lives, this thread reaches files as an ordinary user (nobody)
 * would, so that a superuser's lock file in the sticky lock folder cannot
 * be removed; the given paths (devices, the test's folders) are opened to
 * everyone meanwhile, and get their modes back afterwards. */
class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const std::vector<std::string> &paths)
    {
        for (const std::string &path : paths) {
            struct stat info;
            if (stat(path.c_str(), &info) == 0) {
                m_modes[path] = info.st_mode & 07777;
                chmod(path.c_str(), S_ISDIR(info.st_mode) ? 0777 : 0666);
            }
        }
        setfsuid(65534);
    }
    ~AsOrdinaryUser()
    {
        setfsuid(0);
        for (const auto &[path, mode] : m_modes)
            chmod(path.c_str(), mode);
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;
    /* False where the thread kept the superuser's file access. */
    static bool Works() { return setfsuid(-1) == 65534; }

private:
    std::unordered_map<std::string, mode_t> m_modes;
};
