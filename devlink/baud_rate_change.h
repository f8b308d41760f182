/*
 * baud_rate_change.h - changing the sensor's serial speed: the dialog
 * that offers the five rates and the change itself.
 */
#pragma once

/* The whole change, run from the connection panel's button. */
void Sondrix_MainTabSetNewBaudRateButtonHandler(void);
