/*
 * graph_tab.cpp - the graph page: start-up and the connected state of its
 * controls. Plotting comes with the data pages.
 */
#include "graph/graph_tab.h"

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "runtime/runtime.h"

void Sondrix_GraphTabInit(void)
{
    SetCtrlVal(gGraphTabPanel, GRAPH_DATALOG_MESSAGE, "");
}

void Sondrix_GraphTabDeviceIsConnected(void)
{
    SetInputMode(gGraphTabPanel, GRAPH_DISPLAY_SELECTION_CHECKBOX, 1);
}

/* Still to be filled by the live plotting. */
void Sondrix_GraphTabInitGraphTrace(void) {}
void Sondrix_GraphSetBeginTimeFromDataline(const DataResultRec *) {}
void Sondrix_PlotDataGraph(void)
{
    if (gDataViewsShowFile)
        return; /* a result file is shown */
}
void Sondrix_GraphWithDataFromFile(const char *) {}
