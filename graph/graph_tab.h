/*
 * graph_tab.h - the strip-chart view of the readings.
 */
#pragma once

void Sondrix_GraphTabInit(void);
void Sondrix_GraphTabDeviceIsConnected(void);
