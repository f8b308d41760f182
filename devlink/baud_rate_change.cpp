/*
 * baud_rate_change.cpp - the baud-rate change. The button is wired; the
 * dialog and the change itself come with their own work.
 */
#include "devlink/baud_rate_change.h"

void Sondrix_MainTabSetNewBaudRateButtonHandler(void)
{
}
