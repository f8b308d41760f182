/*
 * connection_panel.h - the first tab page: connecting to the sensor,
 * its identity, the status line and the start of a baud-rate change.
 */
#pragma once

void Sondrix_MainTabInit(void);
void Sondrix_MainTabDeviceIsConnected(void);
/* Sets the status line's colour (RGB), then its text. */
void Sondrix_MainTabDisplayMessage(const char *text, int colour);
/* Copies the unit text of the readings; a null text changes nothing. */
void Sondrix_SetDeviceUnitStr(const char *text);

int CommunicateWithSensorButtonCallBack(int panel, int control, int event, void *callbackData,
                                        int eventData1, int eventData2);
int SetNewBaudRateButtonCallBack(int panel, int control, int event, void *callbackData,
                                 int eventData1, int eventData2);
