/*
 * connection_panel.h - the first tab page: connecting to the sensor,
 * its identity, the status line and the start of a baud-rate change.
 */
#pragma once

void Sondrix_MainTabInit(void);
void Sondrix_MainTabDeviceIsConnected(void);
/* Sets the status line's colour (RGB), then its text. */
void Sondrix_MainTabDisplayMessage(const char *text, int colour);
/* A connection made: the text in green, or, when the port and rate could
 * not be saved and that has not been said, the text and why, in red. */
void Sondrix_MainTabDisplayConnected(const char *text);
/* Copies the unit text of the readings; a null text changes nothing. */
void Sondrix_SetDeviceUnitStr(const char *text);

int CommunicateWithSensorButtonCallBack(int panel, int control, int event, void *callbackData,
                                        int eventData1, int eventData2);
int SetNewBaudRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2);
