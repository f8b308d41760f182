/*
 * device_search.h - finding and identifying the sensor: the saved port and
 * rate first, then every rate on that port, then ports 1 to 50 at every
 * rate, sending 'I' and waiting for the identity prefix; the identity items
 * of the sensor found (owned here: the search writes them, everything else
 * reads them); and the re-finding after a baud-rate change.
 */
#pragma once

#define SONDRIX_IDENTITY_PREFIX "Vantrel, SONDRIX, "

enum {
    COMM_FIRST_PORT = 1,
    COMM_LAST_PORT = 50,
    COMM_DEVICE_INFO_ITEMS = 8,  /* items 1..8; 8 is the baud rate */
};

/* The identity items, fields of the identity reply but the last. */
enum {
    IDENTITY_MAKER = 1,
    IDENTITY_PRODUCT = 2,
    IDENTITY_RESERVED = 3,          /* not used by any feature */
    IDENTITY_PRODUCT_ID = 4,        /* product identifier */
    IDENTITY_UNIT = 5,              /* unit of the readings, a leading u as the micro sign */
    IDENTITY_SERIAL_NUMBER = 6,
    IDENTITY_FIRMWARE_VERSION = 7,
    IDENTITY_BAUD_RATE = 8,         /* the connection's rate as decimal text */
};

/* Shown for an identity item (unit, firmware, rate) no sensor has given. */
#define IDENTITY_NOT_AVAILABLE "N/A"


/* 1 when a sensor is connected (found now or before), -1 when none was
 * found or a quit request or Sondrix_Comm_StopSearch stopped the search. */
int Sondrix_Comm_CommunicateWith_SondrixDevice(void);

/* Told before each try of a search or a re-finding: the port and rate,
 * the try's number and the most tries the search makes (a port that does
 * not exist counts as all its rates tried). Null: nobody is told. */
typedef void (*SearchProgressHook)(int port, int rate, int tryNumber, int tries);
void Sondrix_Comm_SetSearchProgressHook(SearchProgressHook hook);
/* The operator stops the search under way: it ends with -1 before its
 * next probe, the probe under way cut short. */
void Sondrix_Comm_StopSearch(void);
/* Items 1..8: 1 with *text the item, -1 with *text null when it is empty,
 * -1 with *text untouched for any other item number. Valid until the next
 * search or baud-rate change. */
int Sondrix_Comm_GetConnectedDeviceInfo(int item, char **text);
/* A probe found the sensor: connected, port and rate saved, identity items
 * taken from the reply, sensor put into polling and app mode. */
void Sondrix_Comm_SetDeviceConnected(const char *reply);
/* Items 1..7 from an identity reply: fields separated by a comma and one
 * blank, each cut to 297 characters; an item starting at or past the end,
 * and every later one, is empty; a unit starting with u gets the micro
 * sign. Item 8 stays as it is. */
void Sondrix_Comm_SplitIdentity(const char *line);
/* Item 1..7 of an identity line into out (size bytes, cut to fit), split
 * as above; "" for an item the line does not reach. The identity items
 * are left as they are. */
void Sondrix_Comm_IdentityItemOf(const char *line, int item, char *out, int size);
/* One look for a sensor on port at rate with the search's identity probe,
 * a lost link forgotten first. 1 with the identity line in reply
 * (COMM_REPLY_SIZE bytes) and the port left open (the caller takes the
 * sensor with Sondrix_Comm_SetDeviceConnected or closes the port); 0 when
 * the port opened but no sensor answered (it is closed again); -1 when the
 * port could not be opened. */
int Sondrix_Comm_ProbeForIdentity(int port, int rate, char *reply);
/* Empties the eight identity items (at start-up and before a re-finding;
 * a search that fails keeps the last sensor's). */
void Sondrix_Comm_ClearDeviceInfo(void);
/* After the sensor was told a new rate: the link is reset and the sensor
 * searched again, the new rate first on the saved port. panel is unused.
 * 1 when found and identified again, -1 otherwise. */
int Sondrix_Comm_ChangeBaudRate(int panel, int newRate);
