/*
 * graph_tab.h - the strip-chart view of the readings.
 */
#pragma once

#include "appstate/reading_records.h"

void Sondrix_GraphTabInit(void);
void Sondrix_GraphTabDeviceIsConnected(void);

/* Entry points of the live and file plotting; their bodies come with the
 * data pages. */
void Sondrix_GraphTabInitGraphTrace(void);
void Sondrix_GraphSetBeginTimeFromDataline(const DataResultRec *record);
void Sondrix_PlotDataGraph(void);
void Sondrix_GraphWithDataFromFile(const char *line);
