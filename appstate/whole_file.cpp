/*
 * whole_file.cpp - files written whole or not at all (whole_file.h).
 */
#include "appstate/whole_file.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>

enum { WHOLE_FILE_TEMP_LIMIT = 99 }; /* "-2.new" to "-99.new" beside the target */

int WholeFile_Abandon(int file, const char *path)
{
    int error = errno;
    if (file >= 0)
        CVI_CloseFile(file);
    RT_RemoveFile(path);
    errno = error;
    return -1;
}

bool WholeFile_Fill(int file, const char *path, const char *bytes, size_t count)
{
    bool written = count <= (size_t)INT_MAX && RT_WriteAll(file, bytes, (int)count) == 0;
    int error = count <= (size_t)INT_MAX ? errno : EFBIG;
    if (CVI_CloseFile(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        errno = error;
        WholeFile_Abandon(-1, path);
    }
    return written;
}

int WholeFile_Replace(const char *path, const char *bytes, size_t count,
                      RT_FileIdentity *identity)
{
    char target[RT_PATH_SIZE];
    char temporary[RT_PATH_SIZE + 16];
    if (RT_ResolveLinks(path, target, sizeof target) != 0)
        return -1;
    /* A free name beside it: one left by a killed program is not ours to
     * remove, and must not stop the replace. */
    int file = -1;
    for (int n = 1; file < 0 && n <= WHOLE_FILE_TEMP_LIMIT; n++) {
        if (n == 1)
            snprintf(temporary, sizeof temporary, "%s.new", target);
        else
            snprintf(temporary, sizeof temporary, "%s-%d.new", target, n);
        errno = 0;
        file = RT_CreateNewFile(temporary);
        if (file < 0 && errno != EEXIST)
            return -1;
    }
    if (file < 0)
        return -1;
    /* The mode first, so a private file's content is never readable by
     * others on the way. */
    RT_FileIdentity made;
    if (RT_GetHandleIdentity(file, &made) != 1 || RT_CopyFileMode(target, temporary) < 0)
        return WholeFile_Abandon(file, temporary);
    if (!WholeFile_Fill(file, temporary, bytes, count))
        return -1;
    if (RT_ReplaceFile(temporary, target) != 0)
        return WholeFile_Abandon(-1, temporary);
    made.size = (long long)count;
    if (identity)
        *identity = made;
    return 0;
}

int WholeFile_Save(const char *path, const char *bytes, size_t count)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    errno = 0;
    const int exists = FileExists(path, nullptr);
    if (exists < 0)
        return -1;
    if (exists == 1)
        return WholeFile_Replace(path, bytes, count, nullptr);
    const int file = RT_CreateNewFile(path);
    if (file < 0)
        return -1;
    return WholeFile_Fill(file, path, bytes, count) ? 0 : -1;
}
