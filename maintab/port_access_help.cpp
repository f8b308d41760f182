/*
 * port_access_help.cpp - explains ports that could not be opened.
 *
 * The search itself stays silent about single ports: it moves on to the
 * next one. On Linux the usual reason a lab's USB adapter is never found
 * is that the user is not in the dialout group, or that another program
 * (a terminal, a second tool) holds the port, or that a program that was
 * killed left its lock file behind for another user; the status line's
 * "Failed to connect" does not say so. The run time keeps the outcome of the latest
 * attempt for each COM number; a failed search tries every number, so the
 * outcomes read here are those of the search that just ended.
 */
#include "maintab/port_access_help.h"

#include <stdio.h>
#include <string.h>

#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "runtime/runtime.h"

enum { HELP_TEXT_SIZE = 3000, DEVICE_PATH_SIZE = 260, HELP_LISTED_PORTS = 10 };

static const char kHelpTitle[] = "Serial Port Access";

/* Appends a piece of text, cut at the end of the buffer. */
static void AppendText(char *text, int size, const char *piece)
{
    const int used = (int)strlen(text);
    if (used < size - 1)
        snprintf(text + used, (size_t)(size - used), "%s", piece);
}

static const char *ReasonText(int reason)
{
    return reason == RT_COM_DENIED ? "permission denied" : "in use by another program";
}

/* The list's line for one refused port. */
static void DescribePort(int port, int reason, const char *device, const char *lockFile,
                         char *line, int size)
{
    if (reason == RT_COM_STALE_LOCK) {
        snprintf(line, (size_t)size, "\nCOM%d: a lock left by an ended program (%s) blocks it",
                 port, lockFile);
    } else {
        snprintf(line, (size_t)size, "\nCOM%d (%s): %s", port, device[0] ? device : "?",
                 ReasonText(reason));
    }
}

/* The fix for a lock left behind: removing its file, one command a lock. */
static void AppendLockRemoval(char *text, int size, const char *commands)
{
    AppendText(text, size,
               "\n\nA lock left by an ended program: the program that locked the port was "
               "ended without removing its lock file, which you may not remove yourself. "
               "Remove it as its owner or with sudo:");
    AppendText(text, size, commands);
    AppendText(text, size, "\nthen press Connect to sensor again.");
}

void Sondrix_MainTabExplainUnopenedPorts(void)
{
    if (Sondrix_Comm_IsQuitRequested())
        return;
    char text[HELP_TEXT_SIZE] = "No SONDRIX was found. These serial ports could not be opened:\n";
    char lockRemovals[HELP_TEXT_SIZE] = "";
    int denied = 0, busy = 0, listed = 0;
    for (int port = COMM_FIRST_PORT; port <= COMM_LAST_PORT; port++) {
        char device[DEVICE_PATH_SIZE];
        const int reason = RT_GetComOpenFailure(port, device, sizeof device);
        if (reason != RT_COM_DENIED && reason != RT_COM_BUSY && reason != RT_COM_STALE_LOCK)
            continue;
        if (reason == RT_COM_DENIED)
            denied++;
        else if (reason == RT_COM_BUSY)
            busy++;
        if (++listed > HELP_LISTED_PORTS)
            continue;
        char lockFile[DEVICE_PATH_SIZE];
        RT_GetComStaleLock(port, lockFile, sizeof lockFile);
        char line[2 * DEVICE_PATH_SIZE + 64];
        DescribePort(port, reason, device, lockFile, line, sizeof line);
        AppendText(text, sizeof text, line);
        if (reason == RT_COM_STALE_LOCK) {
            char command[DEVICE_PATH_SIZE + 16];
            snprintf(command, sizeof command, "\n    sudo rm %s", lockFile);
            AppendText(lockRemovals, sizeof lockRemovals, command);
        }
    }
    if (listed == 0)
        return;
    if (listed > HELP_LISTED_PORTS) {
        char more[48];
        snprintf(more, sizeof more, "\n... and %d more", listed - HELP_LISTED_PORTS);
        AppendText(text, sizeof text, more);
    }
    if (denied > 0)
        AppendText(text, sizeof text,
                   "\n\nPermission denied: your user may not use the device. On Debian, add "
                   "yourself to the dialout group:\n    sudo adduser $USER dialout\n"
                   "then log out and log in again, and press Connect to sensor.");
    if (busy > 0)
        AppendText(text, sizeof text,
                   "\n\nIn use: another program holds the port. Close that program "
                   "(a terminal, another sensor tool), then press Connect to sensor again.");
    if (lockRemovals[0])
        AppendLockRemoval(text, sizeof text, lockRemovals);
    MessagePopup(kHelpTitle, text);
}
