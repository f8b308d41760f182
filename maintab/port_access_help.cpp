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
    char holder[2 * DEVICE_PATH_SIZE];
    if (reason == RT_COM_STALE_LOCK) {
        snprintf(line, (size_t)size, "\nCOM%d: a lock left by an ended program (%s) blocks it",
                 port, lockFile);
    } else if (reason == RT_COM_BUSY && RT_GetComLockHolder(port, holder, sizeof holder) == 0) {
        /* A long holder's name is cut at the line's end. */
        snprintf(line, (size_t)size, "\nCOM%d (%s): in use by ", port, device[0] ? device : "?");
        AppendText(line, size, holder);
    } else {
        snprintf(line, (size_t)size, "\nCOM%d (%s): %s", port, device[0] ? device : "?",
                 ReasonText(reason));
    }
}

/* The groups that own the devices this user may not open, each once
 * ("dialout", "dialout uucp"); dialout, Debian's, when none is known. */
static void DeniedGroups(char *groups, int size)
{
    groups[0] = '\0';
    for (int port = COMM_FIRST_PORT; port <= COMM_LAST_PORT; port++) {
        char device[DEVICE_PATH_SIZE], group[64];
        if (RT_GetComOpenFailure(port, device, sizeof device) != RT_COM_DENIED ||
            RT_GetDeviceGroup(device, group, sizeof group) != 0)
            continue;
        char word[66];
        snprintf(word, sizeof word, " %s ", group);
        char padded[HELP_TEXT_SIZE];
        snprintf(padded, sizeof padded, " %s ", groups);
        if (strstr(padded, word) != nullptr)
            continue;
        if (groups[0] != '\0')
            AppendText(groups, size, " ");
        AppendText(groups, size, group);
    }
    if (groups[0] == '\0')
        snprintf(groups, (size_t)size, "dialout");
}

/* The advice for devices this user may not open, naming their groups. */
static void AppendPermissionAdvice(char *text, int size)
{
    char groups[256];
    DeniedGroups(groups, sizeof groups);
    const bool several = strchr(groups, ' ') != nullptr;
    char advice[1024];
    snprintf(advice, sizeof advice,
             "\n\nPermission denied: your user may not use the device. Add yourself to the "
             "group%s that own%s it (%s):",
             several ? "s" : "", several ? "" : "s", groups);
    AppendText(text, size, advice);
    char rest[sizeof groups];
    snprintf(rest, sizeof rest, "%s", groups);
    for (char *group = strtok(rest, " "); group != nullptr; group = strtok(nullptr, " ")) {
        char command[128];
        snprintf(command, sizeof command, "\n    sudo adduser $USER %s", group);
        AppendText(text, size, command);
    }
    AppendText(text, size, "\nthen log out and log in again, and press Connect to sensor.");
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

/* "COM1, COM3 and COM4" of the ports whose latest open ended so (or,
 * for RT_COM_OPENED, opened), into list; how many there are. */
static int ListPorts(int reason, char *list, int size)
{
    list[0] = '\0';
    int ports[COMM_LAST_PORT + 1];
    int count = 0;
    for (int port = COMM_FIRST_PORT; port <= COMM_LAST_PORT; port++)
        if (RT_GetComOpenFailure(port, nullptr, 0) == reason)
            ports[count++] = port;
    for (int i = 0; i < count; i++) {
        char name[24];
        snprintf(name, sizeof name, "%sCOM%d", i == 0 ? "" : i == count - 1 ? " and " : ", ",
                 ports[i]);
        AppendText(list, size, name);
    }
    return count;
}

void Sondrix_MainTabDescribeFailedSearch(char *text, int size)
{
    char list[HELP_TEXT_SIZE];
    char piece[HELP_TEXT_SIZE + 128];
    const int silent = ListPorts(RT_COM_OPENED, list, sizeof list);
    if (silent > 0) {
        snprintf(piece, sizeof piece, " No answer at any rate from %s.", list);
        AppendText(text, size, piece);
    }
    static const int kRefusals[] = {RT_COM_DENIED, RT_COM_BUSY, RT_COM_STALE_LOCK, RT_COM_REFUSED};
    for (int reason : kRefusals) {
        const int n = ListPorts(reason, list, sizeof list);
        if (n == 0)
            continue;
        const char *why = reason == RT_COM_DENIED       ? "permission denied"
                          : reason == RT_COM_BUSY       ? "in use by another program"
                          : reason == RT_COM_STALE_LOCK ? "a lock left by an ended program"
                                                        : "refused its settings";
        snprintf(piece, sizeof piece, " %s could not be opened (%s).", list, why);
        AppendText(text, size, piece);
    }
    /* Map entries that name a device that is not there. */
    int absent = 0;
    for (int port = COMM_FIRST_PORT; port <= COMM_LAST_PORT; port++) {
        if (RT_GetComOpenFailure(port, nullptr, 0) != RT_COM_ABSENT)
            continue;
        char target[DEVICE_PATH_SIZE];
        if (RT_GetComMapEntry(port, target, sizeof target) == 1) {
            snprintf(piece, sizeof piece, " COM%d points to %s, which does not exist.", port,
                     target);
            AppendText(text, size, piece);
        } else {
            absent++;
        }
    }
    if (absent > 0) {
        snprintf(piece, sizeof piece, " %d of the numbers COM%d to COM%d have no port.", absent,
                 COMM_FIRST_PORT, COMM_LAST_PORT);
        AppendText(text, size, piece);
    }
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
        char line[3 * DEVICE_PATH_SIZE + 64]; /* a device, a lock holder and the words between */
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
        AppendPermissionAdvice(text, sizeof text);
    if (busy > 0)
        AppendText(text, sizeof text,
                   "\n\nIn use: another program holds the port. Close that program "
                   "(a terminal, another sensor tool), then press Connect to sensor again.");
    if (lockRemovals[0])
        AppendLockRemoval(text, sizeof text, lockRemovals);
    MessagePopup(kHelpTitle, text);
}
