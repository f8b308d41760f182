/*
 * connection_panel.h - the first tab page: connecting to the sensor,
 * its identity, the status line and the start of a baud-rate change.
 */
#pragma once

void Sondrix_MainTabInit(void);
/* The baud-rate button, the two mode boxes and the rate ring: 1 usable,
 * 0 dimmed. */
void Sondrix_MainTabSetModeControlsUsable(int usable);
void Sondrix_MainTabDeviceIsConnected(void);
/* The window as before a connection, after a lost link or a failed
 * search: nothing connected, identity emptied, the mode controls, Get
 * Data, Clear and the other pages dimmed, Connect usable, the link LED
 * red, and `message` in dark red on the status line. */
void Sondrix_MainTabShowNotConnected(const char *message);
/* The link is down and the lost sensor is looked for: as not connected,
 * but the identity stays shown, the page shown stays usable, the link LED
 * blinks slowly (its caller updates it), the connect button reads
 * "Stop looking" and the status line says `message`. */
void Sondrix_MainTabShowLooking(const char *message);
/* The connect button reads "Connect to sensor" again. */
void Sondrix_MainTabShowConnectButton(void);
/* The lost sensor is on the link again (Sondrix_Comm_SetDeviceConnected
 * done): the window as after a connection, with message in green. */
void Sondrix_MainTabShowConnectedAgain(const char *message);
/* 1 while the device link still has its sensor; asking takes a vanished
 * port's link down. */
int Sondrix_MainTabSensorIsStillThere(void);
/* A connection made: the text in green, and over it, when the port and
 * rate could not be saved and that has not been said, that and why, in
 * red (the lamp says the sensor is connected). */
void Sondrix_MainTabDisplayConnected(const char *text);
/* Copies the unit text of the readings; a null text changes nothing. */
void Sondrix_SetDeviceUnitStr(const char *text);

int CommunicateWithSensorButtonCallBack(int panel, int control, int event, void *callbackData,
                                        int eventData1, int eventData2);
int SetNewBaudRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2);
