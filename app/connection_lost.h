/*
 * connection_lost.h - what the window does when the sensor's port goes
 * away while connected.
 */
#pragma once

/* Shows the lost link and puts the window back to its state before a
 * connection: red status line, link LED failed, streaming LED stopped,
 * reading display empty, the data pages left and every page but the main
 * one dimmed, Connect usable again (the ordinary search). Called by the
 * timer tick once the device link reports the loss and no command runs.
 * Unless the settings file says "Reconnect: 0", the sensor is looked for
 * instead (app/reconnect.h). */
void Sondrix_MainTabConnectionLost(void);
/* The above without the looking: also when the operator stops it. */
void Sondrix_MainTabConnectionLostForGood(void);
/* The operator frees the port (File > Disconnect, or the connect button
 * while connected): the data pages are left as their tab would leave
 * them, the sensor leaves app mode and the port is closed as Quit leaves
 * them, and the window is as before a connection. Refused with a popup
 * while a log runs; nothing while device work runs or nothing is
 * connected. */
void Sondrix_Disconnect(void);
void MenuBarFileDisconnectCallBack(int menuBar, int menuItem, void *callbackData, int panel);
