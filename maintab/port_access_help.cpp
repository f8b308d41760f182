/*
 * port_access_help.cpp - explains ports that could not be opened.
 *
 * The search itself stays silent about single ports: it moves on to the
 * next one. On Linux the usual reason a lab's USB adapter is never found
 * is that the user is not in the dialout group, or that another program
 * (a terminal, a second tool) holds the port; the status line's "Failed to
 * connect" does not say so. The run time keeps the outcome of the latest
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

void Sondrix_MainTabExplainUnopenedPorts(void)
{
    if (Sondrix_Comm_IsQuitRequested())
        return;
    char text[HELP_TEXT_SIZE] = "No SONDRIX was found. These serial ports could not be opened:\n";
    int denied = 0, busy = 0, listed = 0;
    for (int port = COMM_FIRST_PORT; port <= COMM_LAST_PORT; port++) {
        char device[DEVICE_PATH_SIZE];
        const int reason = RT_GetComOpenFailure(port, device, sizeof device);
        if (reason != RT_COM_DENIED && reason != RT_COM_BUSY)
            continue;
        if (reason == RT_COM_DENIED)
            denied++;
        else
            busy++;
        if (++listed > HELP_LISTED_PORTS)
            continue;
        char line[DEVICE_PATH_SIZE + 64];
        snprintf(line, sizeof line, "\nCOM%d (%s): %s", port, device[0] ? device : "?",
                 ReasonText(reason));
        AppendText(text, sizeof text, line);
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
    MessagePopup(kHelpTitle, text);
}
