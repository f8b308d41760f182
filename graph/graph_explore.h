/*
 * graph_explore.h - what the operator does with the graph beyond watching
 * it: the y axis that fits the readings in view or follows their range,
 * the line that says a held view is paused, and saving the graph as a
 * picture.
 */
#pragma once

#include <stdbool.h>

/* Reads the y-axis mode from the settings file and shows it. Start-up. */
void Sondrix_GraphExploreInit(void);
/* True while the y axis fits the readings in view ("Fit"); false while
 * it follows their range as the reset and rescale say ("Follow"). */
bool Sondrix_GraphYAxisFits(void);
/* Switches the mode, shows it and keeps it in the settings file. */
void Sondrix_GraphSetYAxisFit(bool fit);
/* Shows, under the graph's bar, whether the view is paused and where. */
void Sondrix_GraphShowViewMessage(void);

int GraphFitButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                           int eventData2);
int SaveGraphButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2);
