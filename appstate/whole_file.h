/*
 * whole_file.h - a file the program writes at one go (the data log's
 * first rows, kept rows, a saved picture, saved rows): it reaches the
 * disk whole or not at all.
 *
 * A file the program makes is made new (never over a name in use or
 * through a link) and removed again when it cannot be finished. An
 * existing file loses its content only to a whole new file, written
 * beside it with its mode, that takes its place in one step.
 */
#pragma once

#include <stddef.h>

#include "runtime/runtime.h"

/* Writes count bytes into `file`, just made new at path, and closes it;
 * the file is removed again when that fails.
 * @return true, or false with errno saying why. */
bool WholeFile_Fill(int file, const char *path, const char *bytes, size_t count);
/* A file the program made and cannot finish: closed (not when file is
 * -1) and removed, errno kept.
 * @return -1. */
int WholeFile_Abandon(int file, const char *path);
/* Puts the bytes in the place of what path names (a link is followed):
 * the old content goes only once the new is on disk. *identity, when not
 * null: the new file's.
 * @return 0, or -1 with errno and the old file as it was. */
int WholeFile_Replace(const char *path, const char *bytes, size_t count,
                      RT_FileIdentity *identity);
/* The bytes as the file `path`: made new when nothing is there, else
 * replaced as above.
 * @return 0, or -1 with errno, leaving no partial file. */
int WholeFile_Save(const char *path, const char *bytes, size_t count);
