/*
 * settings_file.h - the settings file "Sondrix_Info.txt" in the working
 * directory: the COM port, baud rate and serial number of the last
 * connection, the directory of the last data log, the optional app-mode
 * handshake texts
 * and the optional limits of a stable calibration reading.
 *
 * Results: 1 for success, -1 for failure.
 */
#pragma once

#include <stddef.h>

enum {
    INFO_COM_PORT = 0,
    INFO_BAUD_RATE = 1,
    INFO_DATALOG_DIRECTORY = 2,
    INFO_LAST_SERIAL_NUMBER = 3, /* "Last Serial Number: SN10482"; not in the default file */
    /* "Reconnect: 0": a lost sensor is not looked for again. A number, as
     * items 0 and 1; not in the default file, and without it the program
     * looks. */
    INFO_RECONNECT = 4,
    /* "Graph Y Axis Fit: 1": the graph's y axis fits the readings in view;
     * 0 or no line, it follows the readings' range as specified. A
     * number; not in the default file. */
    INFO_GRAPH_Y_AXIS_FIT = 5,
};

/* Which handshake text Sondrix_Info_GetAppModeText reads. */
enum {
    INFO_APP_MODE_OPENING_TEXT = 0,
    INFO_APP_MODE_ENTRY_TEXT = 1,
    INFO_APP_MODE_EXIT_TEXT = 2,
};

/* Reads one item: items 0 and 1 deliver *number, items 2 and 3 set *text
 * to a module copy valid until the next call. -1 for a bad item, a missing
 * destination, an unreadable file or a missing key (then *number is -1
 * and *text null, as far as given). */
int Sondrix_Info_GetItemValue(int item, int *number, char **text);

/* Rewrites one item in place (items 0 and 1 save number, items 2 and 3
 * save text); every other byte of the file stays as it was; an item the
 * file lacks is added at its end. The file (the
 * target of a symbolic link) is replaced in one step with its mode kept,
 * or rewritten in place when its folder takes no temporary file. -1 for a
 * bad item, a missing text, a text holding a line end, or a file that
 * cannot be read or that the user may not write (it is then left
 * untouched). */
int Sondrix_Info_SaveItemValue(int item, int number, const char *text);

/* A failed save not yet told: 1 with the sentence that says so in text
 * ("Settings not saved: Permission denied."), short enough
 * for a status line, bounded; each reason is given once until a save
 * works again. 0 when there is nothing to tell. */
int Sondrix_Info_TakeSaveFailure(char *text, int size);

/* The pure halves of the two calls above, on the file's bytes. */
enum {
    INFO_DIRECTORY_SIZE = 260, /* a saved directory keeps 259 characters */
    INFO_SAVED_LINE_SIZE = INFO_DIRECTORY_SIZE + 64, /* room for one item's line and a line end */
};
/* Reads one item from the length bytes of content (content[length] must
 * be a NUL); results as Sondrix_Info_GetItemValue, which calls it. */
int Sondrix_Info_ReadItemFromText(int item, const char *content, size_t length, int *number,
                                  char **text);
/* Writes into out (room for oldLength + INFO_SAVED_LINE_SIZE bytes) the
 * bytes of old with one item rewritten as Sondrix_Info_SaveItemValue
 * does it; returns their length. */
size_t Sondrix_Info_RewriteItemInText(int item, int number, const char *text, const char *old,
                                      size_t oldLength, char *out);

/* Reads an optional handshake text line of the settings file into text
 * (bounded). Returns 1 when the file has that line with a non-empty text,
 * -1 otherwise (the caller then uses the built-in value). The default file
 * has no such lines. */
int Sondrix_Info_GetAppModeText(int which, char *text, int size);

/* Which limit Sondrix_Info_GetCalibrationLimit reads: a calibration phase
 * is stable while the relative standard deviation of its readings, and
 * their drift per minute relative to their mean, are below these. */
enum {
    INFO_STABLE_RSD_PERCENT = 0,              /* "Calibration Stable RSD Percent: 0.5" */
    INFO_STABLE_DRIFT_PERCENT_PER_MINUTE = 1, /* "Calibration Stable Drift Percent Per Minute: 1" */
};

/* Reads an optional limit line into *value. 1 when the file has that line
 * with a number above 0, -1 otherwise (the caller then uses its default;
 * *value is untouched). The default file has no such lines. */
int Sondrix_Info_GetCalibrationLimit(int which, double *value);
