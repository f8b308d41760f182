/*
 * rt_files.cpp - data files and paths: the file handles of CVI_OpenFile
 * and friends, the working directory, path splitting, existence checks,
 * file identities, replacing and removing files.
 *
 * Files are binary: bytes go in and out exactly as given, CR and LF
 * included. Paths arrive as single-byte text; on Linux the bytes go to
 * the system unchanged (the local 8-bit form), on Windows they are read as
 * Latin-1.
 *
 * Every call that touches the file system asks the fault seam first
 * (rt_fault.cpp) and, when a test has armed a fault, fails the way the
 * system call would: errno set, a short write landing its first bytes.
 */
#include "runtime/runtime.h"
#include "runtime/rt_internal.h"
#include "runtime/rt_test.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <QDir>
#include <direct.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

/* A program of this kind holds a file open only within one operation;
 * a small table is plenty and keeps a leak from growing unnoticed. */
const int kMaxHandles = 32;
int gHandles[kMaxHandles] = {};
bool gHandlesReady = false;
/* The path each handle was opened with, for a fault that removes it. */
std::string gHandlePaths[kMaxHandles];

void initHandles()
{
    if (gHandlesReady)
        return;
    for (int &fd : gHandles)
        fd = -1;
    gHandlesReady = true;
}

int fdOf(int handle)
{
    initHandles();
    return handle >= 0 && handle < kMaxHandles ? gHandles[handle] : -1;
}

#ifdef _WIN32
std::wstring widePath(const char *path)
{
    return rt::fromLatin1(path).toStdWString();
}
int sysOpen(const char *path, int flags)
{
    return _wopen(widePath(path).c_str(), flags, _S_IREAD | _S_IWRITE);
}
int sysRead(int fd, char *buffer, int count) { return _read(fd, buffer, unsigned(count)); }
int sysWrite(int fd, const char *buffer, int count) { return _write(fd, buffer, unsigned(count)); }
int sysClose(int fd) { return _close(fd); }
int sysSync(int fd) { return _commit(fd); }
int sysUnlink(const char *path) { return _wremove(widePath(path).c_str()); }
#else
int sysUnlink(const char *path) { return ::unlink(path); }
int sysOpen(const char *path, int flags)
{
    return ::open(path, flags | O_CLOEXEC, 0666);
}
int sysRead(int fd, char *buffer, int count) { return int(::read(fd, buffer, size_t(count))); }
int sysWrite(int fd, const char *buffer, int count)
{
    return int(::write(fd, buffer, size_t(count)));
}
int sysClose(int fd) { return ::close(fd); }
int sysSync(int fd) { return ::fsync(fd); }
#endif

/* Copies text into a bounded buffer; false when it had to be cut. */
bool copyBounded(const char *text, size_t length, char *out, int size)
{
    if (!out || size < 1)
        return out == nullptr; // no buffer asked for is fine
    const size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
    memcpy(out, text, n);
    out[n] = '\0';
    return n == length;
}

/* Calls that may need room on the disk; the others fail for want of it
 * only as an input/output error. */
bool storesBytes(int call)
{
    return call == RT_CALL_FILE_OPEN || call == RT_CALL_FILE_WRITE || call == RT_CALL_FILE_CLOSE ||
           call == RT_CALL_FILE_LENGTH || call == RT_CALL_FILE_REPLACE;
}

/* An armed fault of the call, acted out. Returns the errno the call
 * fails with, or 0 when it goes ahead (nothing armed, the file removed
 * beforehand, a write-protected file opened to read, or a short write that
 * lets *allowed bytes through first; *allowed is -1 when all may land). */
int actOutFault(int call, const char *path, long *allowed = nullptr, bool reading = false)
{
    long bytes = 0;
    if (allowed)
        *allowed = -1;
    switch (rt::injectedFault(call, &bytes)) {
    case RT_FAULT_SHORT_WRITE:
        if (allowed && call == RT_CALL_FILE_WRITE) {
            *allowed = bytes;
            return 0;
        }
        return storesBytes(call) ? ENOSPC : EIO;
    case RT_FAULT_NO_SPACE: return storesBytes(call) ? ENOSPC : EIO;
    case RT_FAULT_NO_PERMISSION: return EACCES;
    case RT_FAULT_KILLED: return EIO;
    case RT_FAULT_READ_ONLY: return reading ? 0 : EACCES;
    case RT_FAULT_VANISHED:
        if (path && *path)
            sysUnlink(path);
        return 0;
    default: return 0;
    }
}

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

/* Opens path into a free handle, after the seam's say. */
int openHandle(const char *path, int flags, bool reading)
{
    initHandles();
    int slot = 0;
    while (slot < kMaxHandles && gHandles[slot] >= 0)
        ++slot;
    if (slot == kMaxHandles) {
        errno = EMFILE;
        return -1;
    }
    if (const int error = actOutFault(RT_CALL_FILE_OPEN, path, nullptr, reading)) {
        errno = error;
        return -1;
    }
    const int fd = sysOpen(path, flags);
    if (fd < 0)
        return -1;
    gHandles[slot] = fd;
    gHandlePaths[slot] = path;
    return slot;
}

/* The seam's say on a call: false, with errno set, when it fails. */
bool seamAllows(int call, const char *path)
{
    if (const int error = actOutFault(call, path)) {
        errno = error;
        return false;
    }
    return true;
}

const char *handlePath(int handle)
{
    return fdOf(handle) >= 0 ? gHandlePaths[handle].c_str() : nullptr;
}

} // namespace

int CVI_OpenFile(const char *path, int readWriteMode, int action, int fileType)
{
    if (!path || !*path)
        return -1;
    int flags = 0;
    switch (readWriteMode) {
    case VAL_READ_WRITE: flags = O_RDWR | O_CREAT; break;
    case VAL_READ_ONLY: flags = O_RDONLY; break;   // never creates
    case VAL_WRITE_ONLY: flags = O_WRONLY | O_CREAT; break;
    default: return -1;
    }
    if (readWriteMode != VAL_READ_ONLY) {
        switch (action) {
        case VAL_TRUNCATE: flags |= O_TRUNC; break;
        case VAL_APPEND: flags |= O_APPEND; break;
        case VAL_OPEN_AS_IS: break;
        default: return -1;
        }
    }
#ifdef _WIN32
    flags |= fileType == VAL_ASCII ? _O_TEXT : _O_BINARY;
#else
    (void)fileType; // no line-end translation exists here
#endif
    return openHandle(path, flags, readWriteMode == VAL_READ_ONLY);
}

int RT_OpenToAppend(const char *path)
{
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
#ifdef _WIN32
    return openHandle(path, _O_WRONLY | _O_APPEND | _O_BINARY, false);
#else
    return openHandle(path, O_WRONLY | O_APPEND, false);
#endif
}

int RT_CreateNewFile(const char *path)
{
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
#ifdef _WIN32
    // Windows creates no file through a link with _O_EXCL either.
    return openHandle(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, false);
#else
    return openHandle(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, false);
#endif
}

int CVI_ReadFile(int handle, char *buffer, int count)
{
    const int fd = fdOf(handle);
    if (fd < 0 || !buffer || count < 0)
        return -1;
    if (const int error = actOutFault(RT_CALL_FILE_READ, gHandlePaths[handle].c_str())) {
        errno = error;
        return -1;
    }
    int done = 0;
    while (done < count) {
        const int n = sysRead(fd, buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0) // end of file
            break;
        done += n;
    }
    return done;
}

int CVI_WriteFile(int handle, const char *buffer, int count)
{
    const int fd = fdOf(handle);
    if (fd < 0 || !buffer || count < 0)
        return -1;
    long allowed = -1;
    if (const int error = actOutFault(RT_CALL_FILE_WRITE, gHandlePaths[handle].c_str(), &allowed)) {
        errno = error;
        return -1;
    }
    // A short write stands for a disk that fills part-way: what fits
    // lands, and the call fails as the next write() would.
    const int limit = allowed >= 0 && allowed < count ? int(allowed) : count;
    int done = 0;
    while (done < limit) {
        const int n = sysWrite(fd, buffer + done, limit - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        done += n;
    }
    if (limit < count) {
        errno = ENOSPC;
        return done > 0 ? done : -1;
    }
    return done;
}

int RT_SyncFile(int handle)
{
    const int fd = fdOf(handle);
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    // A sync is the end of the writes before it: it fails as they would.
    if (const int error = actOutFault(RT_CALL_FILE_WRITE, gHandlePaths[handle].c_str())) {
        errno = error;
        return -1;
    }
    return sysSync(fd) == 0 ? 0 : -1;
}

int RT_WriteAll(int handle, const char *buffer, int count)
{
    if (count == 0)
        return 0;
    const int written = CVI_WriteFile(handle, buffer, count);
    if (written == count)
        return 0;
    if (written >= 0 && errno == 0)
        errno = EIO;
    return -1;
}

int CVI_CloseFile(int handle)
{
    const int fd = fdOf(handle);
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    const int error = actOutFault(RT_CALL_FILE_CLOSE, gHandlePaths[handle].c_str());
    gHandles[handle] = -1;
    gHandlePaths[handle].clear();
    const int closed = sysClose(fd);
    if (error) {
        errno = error;
        return -1;
    }
    return closed == 0 ? 0 : -1;
}

int RT_SetFileLength(int handle, long long length)
{
    const int fd = fdOf(handle);
    if (fd < 0 || length < 0) {
        errno = EBADF;
        return -1;
    }
    if (!seamAllows(RT_CALL_FILE_LENGTH, handlePath(handle)))
        return -1;
#ifdef _WIN32
    return _chsize_s(fd, length) == 0 ? 0 : -1;
#else
    return ::ftruncate(fd, off_t(length)) == 0 ? 0 : -1;
#endif
}

int GetDir(char *directory, int size)
{
    if (!directory || size < 1)
        return RT_ERR_BAD_ARGUMENT;
    directory[0] = '\0';
    if (!seamAllows(RT_CALL_DIR, nullptr))
        return RT_ERR_GENERAL;
#ifdef _WIN32
    const QByteArray dir = QDir::toNativeSeparators(QDir::currentPath()).toLatin1();
    return copyBounded(dir.constData(), size_t(dir.size()), directory, size) ? 0
                                                                            : RT_ERR_BAD_ARGUMENT;
#else
    std::string buffer(256, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return RT_ERR_GENERAL;
        buffer.resize(buffer.size() * 2);
    }
    const size_t length = strlen(buffer.c_str());
    if (length + 1 > size_t(size))
        return RT_ERR_BAD_ARGUMENT; // does not fit: no cut-off directory
    memcpy(directory, buffer.c_str(), length + 1);
    return 0;
#endif
}

char RT_PathSeparator(void)
{
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

int SplitPath(const char *path, char *drive, int driveSize, char *directory, int directorySize,
              char *fileName, int fileNameSize)
{
    if (drive && driveSize > 0)
        drive[0] = '\0';
    if (directory && directorySize > 0)
        directory[0] = '\0';
    if (fileName && fileNameSize > 0)
        fileName[0] = '\0';
    if (!path)
        return RT_ERR_BAD_ARGUMENT;

    const size_t length = strlen(path);
    size_t driveLength = 0;
#ifdef _WIN32
    if (length >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        driveLength = 2;
#endif
    // The directory runs to the last separator, inclusive.
    size_t fileStart = driveLength;
    for (size_t i = driveLength; i < length; ++i) {
        if (isSeparator(path[i]))
            fileStart = i + 1;
    }

    bool whole = copyBounded(path, driveLength, drive, driveSize);
    whole = copyBounded(path + driveLength, fileStart - driveLength, directory, directorySize) &&
            whole;
    whole = copyBounded(path + fileStart, length - fileStart, fileName, fileNameSize) && whole;
    return whole ? 0 : RT_ERR_BAD_ARGUMENT;
}

int FileExists(const char *path, long long *size)
{
    if (size)
        *size = 0;
    if (!path || !*path)
        return 0;
    if (!seamAllows(RT_CALL_FILE_EXISTS, path))
        return -1;
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(widePath(path).c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    if (st.st_mode & _S_IFDIR)
        return 0;
#else
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    if (S_ISDIR(st.st_mode))
        return 0; // a directory is no file to open
#endif
    if (size)
        *size = (long long)st.st_size;
    return 1;
}

#ifdef _WIN32
namespace {
int identityOfWindowsHandle(HANDLE file, RT_FileIdentity *identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return -1;
    identity->volume = info.dwVolumeSerialNumber;
    identity->file = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    identity->size = (long long)info.nFileSizeHigh << 32 | info.nFileSizeLow;
    return 1;
}
} // namespace

int RT_GetFileIdentity(const char *path, RT_FileIdentity *identity)
{
    if (!path || !*path || !identity)
        return -1;
    if (!seamAllows(RT_CALL_FILE_IDENTITY, path))
        return -1;
    HANDLE file = CreateFileW(widePath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return 0;
        errno = EACCES;
        return -1;
    }
    const int found = identityOfWindowsHandle(file, identity);
    CloseHandle(file);
    return found;
}

int RT_GetHandleIdentity(int handle, RT_FileIdentity *identity)
{
    const int fd = fdOf(handle);
    if (fd < 0 || !identity || !seamAllows(RT_CALL_FILE_IDENTITY, handlePath(handle)))
        return -1;
    return identityOfWindowsHandle(HANDLE(_get_osfhandle(fd)), identity);
}
#else
int RT_GetFileIdentity(const char *path, RT_FileIdentity *identity)
{
    if (!path || !*path || !identity)
        return -1;
    if (!seamAllows(RT_CALL_FILE_IDENTITY, path))
        return -1;
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    identity->volume = (unsigned long long)st.st_dev;
    identity->file = (unsigned long long)st.st_ino;
    identity->size = (long long)st.st_size;
    return 1;
}

int RT_GetHandleIdentity(int handle, RT_FileIdentity *identity)
{
    const int fd = fdOf(handle);
    struct stat st;
    if (fd < 0 || !identity || !seamAllows(RT_CALL_FILE_IDENTITY, handlePath(handle)) ||
        fstat(fd, &st) != 0)
        return -1;
    identity->volume = (unsigned long long)st.st_dev;
    identity->file = (unsigned long long)st.st_ino;
    identity->size = (long long)st.st_size;
    return 1;
}
#endif

int RT_ReplaceFile(const char *source, const char *target)
{
    if (!source || !*source || !target || !*target)
        return RT_ERR_BAD_ARGUMENT;
    if (const int error = actOutFault(RT_CALL_FILE_REPLACE, source)) {
        errno = error;
        return RT_ERR_GENERAL;
    }
#ifdef _WIN32
    return MoveFileExW(widePath(source).c_str(), widePath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : RT_ERR_GENERAL;
#else
    // The new content must be on disk before its name replaces the old
    // file, or a crash could leave an empty file under the old name.
    const int fd = ::open(source, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return RT_ERR_GENERAL;
    fsync(fd);
    ::close(fd);
    if (std::rename(source, target) != 0)
        return RT_ERR_GENERAL;
    // Make the rename itself durable: sync the target's directory.
    std::string dir(target);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash == 0 ? 1 : slash);
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
#endif
}

int RT_RemoveFile(const char *path)
{
    if (!path || !*path)
        return RT_ERR_BAD_ARGUMENT;
    if (!seamAllows(RT_CALL_FILE_REMOVE, path))
        return RT_ERR_GENERAL;
#ifdef _WIN32
    return _wremove(widePath(path).c_str()) == 0 ? 0 : RT_ERR_GENERAL;
#else
    return ::unlink(path) == 0 ? 0 : RT_ERR_GENERAL;
#endif
}

int RT_ResolveLinks(const char *path, char *target, int size)
{
    if (!path || !*path || !target || size < 1) {
        errno = EINVAL;
        return -1;
    }
    if (!seamAllows(RT_CALL_FILE_LINKS, path))
        return -1;
    std::string current(path);
#ifndef _WIN32
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT)
                break; // a link to nothing names the path it holds
            return -1;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (hops == 40) {
            errno = ELOOP;
            return -1;
        }
        std::string next(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(current.c_str(), next.data(), next.size());
        if (n < 0)
            return -1;
        next.resize(size_t(n));
        if (next.empty() || next[0] != '/') {
            const size_t slash = current.rfind('/');
            next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                   next;
        }
        current = next;
    }
#endif
    if (!copyBounded(current.c_str(), current.size(), target, size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

int RT_CopyFileMode(const char *from, const char *to)
{
    if (!from || !*from || !to || !*to) {
        errno = EINVAL;
        return -1;
    }
    if (!seamAllows(RT_CALL_FILE_MODE, to))
        return -1;
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(widePath(from).c_str(), &st) != 0)
        return errno == ENOENT ? 0 : -1;
    return _wchmod(widePath(to).c_str(), st.st_mode & (_S_IREAD | _S_IWRITE)) == 0 ? 1 : -1;
#else
    struct stat st;
    if (stat(from, &st) != 0)
        return errno == ENOENT ? 0 : -1;
    return chmod(to, st.st_mode & 07777) == 0 ? 1 : -1;
#endif
}
