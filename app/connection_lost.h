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
