/*
 * device_commands.cpp - the app-mode handshake. Its three texts are a key
 * shared with the sensor: they come from optional lines of the settings
 * file and fall back to the built-in values.
 *
 * Each handshake has two steps, every step up to 3 attempts of the retry
 * pattern with a quit check before each attempt and each further wait. The
 * second step runs whatever the first one got.
 */
#include "devlink/device_commands.h"

#include <stdio.h>
#include <string.h>

#include "devlink/device_session.h"
#include "settings/settings_file.h"

bool gCommAppMode = false;

enum { APP_MODE_TEXT_SIZE = 64 };

/* The handshake text from the settings file, else the built-in one. */
static void AppModeText(int which, char *text, int size)
{
    const char *builtIn = which == INFO_APP_MODE_OPENING_TEXT ? APP_MODE_OPENING_TEXT_DEFAULT
                          : which == INFO_APP_MODE_ENTRY_TEXT ? APP_MODE_ENTRY_TEXT_DEFAULT
                                                              : APP_MODE_EXIT_TEXT_DEFAULT;
    if (Sondrix_Info_GetAppModeText(which, text, size) != 1 || text[0] == '\0')
        snprintf(text, (size_t)size, "%s", builtIn);
}

int Sondrix_Comm_Exchange(unsigned char command, const char *parameter, char *reply,
                          int replySize, const char *expected, int (*stopCheck)(void))
{
    size_t length = parameter ? strlen(parameter) : 0;
    if (length > COMM_PARAMETER_LIMIT)
        length = COMM_PARAMETER_LIMIT;
    return Sondrix_Comm_ExchangeWithRetries(command, parameter, (unsigned char)length, reply,
                                            replySize, expected, COMM_REPLY_TIMEOUT, stopCheck);
}

/* One step: the raw text out, expecting token. 1 when the sensor gave it. */
static int HandshakeStep(int which, const char *token)
{
    char text[APP_MODE_TEXT_SIZE];
    AppModeText(which, text, sizeof text);
    return Sondrix_Comm_Exchange(HOST_RAW_TEXT_COMMAND, text, nullptr, 0, token,
                                 Sondrix_Comm_IsQuitRequested);
}

int Sondrix_Comm_GoIntoVantrelAppMode(void)
{
    HandshakeStep(INFO_APP_MODE_OPENING_TEXT, COMM_REPLY_ACK);
    if (HandshakeStep(INFO_APP_MODE_ENTRY_TEXT, COMM_REPLY_DONE) == 1)
        gCommAppMode = true;
    return 1;
}

int Sondrix_Comm_ExitVantrelAppMode(void)
{
    if (!gCommAppMode)
        return 1;
    if (HandshakeStep(INFO_APP_MODE_OPENING_TEXT, COMM_REPLY_ACK) == 1)
        gCommAppMode = false;
    if (HandshakeStep(INFO_APP_MODE_EXIT_TEXT, COMM_REPLY_DONE) == 1)
        gCommAppMode = false;
    return 1;
}
