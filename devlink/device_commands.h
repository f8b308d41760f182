/*
 * device_commands.h - what the host says to the sensor: command codes,
 * reply tokens and time-outs, and the app-mode handshake that puts the
 * sensor into the mode used around identification and calibration and
 * takes it out again.
 *
 * Every command goes out through Sondrix_Comm_Exchange (the retry pattern
 * with COMM_REPLY_TIMEOUT), expecting:
 *   'P' polling           "P"
 *   'S' streaming, code   the code's text ("%d", 1..17)
 *   'M' mode              any (one exchange, then up to 5 waits)
 *   'R' reading           any
 *   'C' calibration       any ("%f, %f")
 *   'F' factory restore   any
 *   'U' / 'X'             "U" / "X" (begin / end of a calibration)
 *   'O' offset, 'L' coefficient  the value's text ("%1.3f")
 *   'B' baud rate         the rate's text ("%d")
 * 'I' (identity) is sent by the device search only; the app-mode texts go
 * out as raw text (HOST_RAW_TEXT_COMMAND).
 */
#pragma once

#include "devlink/app_mode_texts.h"
#include "devlink/link_layer.h"

enum {
    SONDRIX_CMD_IDENTITY = 'I',
    SONDRIX_CMD_POLLING = 'P',
    SONDRIX_CMD_STREAMING = 'S',
    SONDRIX_CMD_MODE = 'M',
    SONDRIX_CMD_READING = 'R',
    SONDRIX_CMD_CALIBRATION = 'C',
    SONDRIX_CMD_FACTORY_RESTORE = 'F',
    SONDRIX_CMD_CALIBRATION_BEGIN = 'U',
    SONDRIX_CMD_CALIBRATION_END = 'X',
    SONDRIX_CMD_OFFSET = 'O',
    SONDRIX_CMD_COEFFICIENT = 'L',
    SONDRIX_CMD_BAUD_RATE = 'B',
};

enum { COMM_REPLY_TIMEOUT = 10 };  /* ticks */

#define COMM_REPLY_POLLING "P"
#define COMM_REPLY_CALIBRATION_BEGIN "U"
#define COMM_REPLY_CALIBRATION_END "X"
#define COMM_REPLY_ACK "Ack"
#define COMM_REPLY_DONE "Done"
#define COMM_REPLY_UNKNOWN_COMMAND "Unknown Command"

/* The longest parameter text a frame carries; a longer one is cut. */
enum { COMM_PARAMETER_LIMIT = 255 };

/* One command with the retry pattern and the reply time-out: parameter is
 * its text (null for none), expected the text the reply must hold (null
 * for any), stopCheck as for the retry pattern (null for none). 1 with the
 * reply copied into reply (replySize bytes; reply may be null), or -1 with
 * reply empty. */
int Sondrix_Comm_Exchange(unsigned char command, const char *parameter, char *reply,
                          int replySize, const char *expected, int (*stopCheck)(void));

/* The sensor is in app mode as far as the host knows. Written only by the
 * device link: the handshakes (devlink/device_commands), the link taken
 * down (device_session) and the baud-rate change (device_search). */
extern bool gCommAppMode;

/* Entry handshake: the opening text (expecting "Ack"), then the entry text
 * (expecting "Done", which sets gCommAppMode). Always 1. */
int Sondrix_Comm_GoIntoVantrelAppMode(void);
/* Exit handshake, only when gCommAppMode is set: the opening text, then the
 * exit text; the first "Ack" or "Done" clears gCommAppMode. Always 1. */
int Sondrix_Comm_ExitVantrelAppMode(void);
