/*
 * graph_explore.cpp - the graph's y-axis mode, its paused-view line and
 * saving it as a picture (graph_explore.h).
 *
 * "Fit" gives the y axis to the chart, which scales it to the readings in
 * view with a margin; "Follow" gives it back to the graph page's range
 * rule. The mode is the settings file's optional "Graph Y Axis Fit" line;
 * nothing else of the file, the sensor or the log changes with it.
 */
#include "graph/graph_explore.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/run_state.h"
#include "graph/graph_tab.h"
#include "settings/settings_file.h"
#include "runtime/runtime.h"

static bool gGraphYAxisFit = false; /* written by Sondrix_GraphSetYAxisFit and the start-up */

static const char kFitText[] = "Fit";
static const char kFollowText[] = "Follow";

/* The button offers the other mode. */
static void ShowYAxisMode(void)
{
    const char *offer = gGraphYAxisFit ? kFollowText : kFitText;
    SetCtrlAttributeText(gGraphTabPanel, GRAPH_FIT_BUTTON, ATTR_LABEL_TEXT, offer);
    SetCtrlAttributeText(gGraphTabPanel, GRAPH_FIT_BUTTON, ATTR_DESCRIPTION,
                         gGraphYAxisFit ? "The y axis fits the readings in view"
                                        : "The y axis follows the readings' range");
}

static void ApplyYAxisMode(void)
{
    if (gGraphYAxisFit) {
        ClearAxisItems(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS);
        SetAxisScalingMode(gGraphTabPanel, GRAPH_STRIP_CHART, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0, 0);
    } else {
        Sondrix_GraphFollowRange();
    }
}

void Sondrix_GraphExploreInit(void)
{
    int fit = 0;
    gGraphYAxisFit = Sondrix_Info_GetItemValue(INFO_GRAPH_Y_AXIS_FIT, &fit, nullptr) == 1 && fit == 1;
    ShowYAxisMode();
    ApplyYAxisMode();
    SetCtrlVal(gGraphTabPanel, GRAPH_VIEW_MESSAGE, "");
}

bool Sondrix_GraphYAxisFits(void)
{
    return gGraphYAxisFit;
}

void Sondrix_GraphSetYAxisFit(bool fit)
{
    gGraphYAxisFit = fit;
    ShowYAxisMode();
    ApplyYAxisMode();
    /* Not kept is worth a word where the graph's own lines are. */
    char why[STATUS_SIZE];
    if (Sondrix_Info_SaveItemValue(INFO_GRAPH_Y_AXIS_FIT, fit ? 1 : 0, nullptr) != 1 &&
        Sondrix_Info_TakeSaveFailure(why, sizeof why) == 1)
        SetCtrlVal(gGraphTabPanel, GRAPH_VIEW_MESSAGE, why);
}

/* "14:02" of a count of seconds since 1900. */
static void FormatClock(double since1900, char *text, size_t size)
{
    const long long seconds = (long long)since1900;
    const int minuteOfDay = (int)((seconds / 60) % (24 * 60));
    snprintf(text, size, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
}

void Sondrix_GraphShowViewMessage(void)
{
    int held = 0;
    double first = 0.0, last = 0.0;
    if (RT_GetChartView(gGraphTabPanel, GRAPH_STRIP_CHART, &held, &first, &last) < 0 || !held) {
        SetCtrlVal(gGraphTabPanel, GRAPH_VIEW_MESSAGE, "");
        return;
    }
    char from[16], to[16], text[96];
    FormatClock(first, from, sizeof from);
    FormatClock(last, to, sizeof to);
    snprintf(text, sizeof text, "Paused view: %s to %s. Home returns to the live end.", from, to);
    SetCtrlVal(gGraphTabPanel, GRAPH_VIEW_MESSAGE, text);
}

int GraphFitButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                           int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT)
        Sondrix_GraphSetYAxisFit(!gGraphYAxisFit);
    return 0;
}

/* A name that ends in ".png" or ".svg", whatever case. */
static bool NamesAPicture(const char *path)
{
    const size_t length = strlen(path);
    if (length < 4)
        return false;
    char end[5];
    for (int i = 0; i < 4; i++)
        end[i] = (char)tolower((unsigned char)path[length - 4 + i]);
    end[4] = '\0';
    return strcmp(end, ".png") == 0 || strcmp(end, ".svg") == 0;
}

int SaveGraphButtonCallBack(int panel, int control, int event, void *callbackData, int eventData1,
                            int eventData2)
{
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT)
        return 0;
    char path[RT_PATH_SIZE] = "";
    RunState_DialogOpens(RUN_DIALOG_FILE);
    const int chosen = FileSelectPopup("", "*.png", "*.png;*.svg", "Save graph as...", 0, 0, 1, 1,
                                       1, path, sizeof path);
    const int twice = chosen == VAL_NO_FILE_SELECTED
                          ? 0
                          : ConfirmPopupWithDefault("Save graph as...",
                                                    "Save the picture at twice the window's "
                                                    "scale?",
                                                    0);
    RunState_DialogCloses();
    if (chosen == VAL_NO_FILE_SELECTED)
        return 0;
    if (!NamesAPicture(path)) {
        MessagePopup("Save Graph Error", "The graph is saved as a PNG or an SVG picture: give "
                                         "a name ending in .png or .svg.");
        return 0;
    }
    if (RT_SaveChartPicture(gGraphTabPanel, GRAPH_STRIP_CHART, path, twice == 1 ? 2 : 1) < 0) {
        char text[RT_PATH_SIZE + 64];
        snprintf(text, sizeof text, "The graph could not be saved to %s.", path);
        MessagePopup("Save Graph Error", text);
    }
    return 0;
}
