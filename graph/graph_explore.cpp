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
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "appstate/run_state.h"
#include "appstate/whole_file.h"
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

/* The picture format a name asks for by its end (".png" or ".svg", any
 * case), or -1 for any other name. */
static int PictureFormat(const char *path)
{
    const size_t length = strlen(path);
    if (length < 4)
        return -1;
    char end[5];
    for (int i = 0; i < 4; i++)
        end[i] = (char)tolower((unsigned char)path[length - 4 + i]);
    end[4] = '\0';
    if (strcmp(end, ".png") == 0)
        return RT_PICTURE_PNG;
    return strcmp(end, ".svg") == 0 ? RT_PICTURE_SVG : -1;
}

/* Draws the chart in memory and writes it whole, so a full disk leaves no
 * half picture. 0, or -1 with errno (0 when it could not be drawn). */
static int SavePicture(const char *path, int format, int scale)
{
    const int size = RT_GetChartPicture(gGraphTabPanel, GRAPH_STRIP_CHART, format, scale,
                                        nullptr, 0);
    std::vector<char> bytes((size_t)(size > 0 ? size : 0));
    if (size <= 0 || RT_GetChartPicture(gGraphTabPanel, GRAPH_STRIP_CHART, format, scale,
                                        bytes.data(), size) != size) {
        errno = 0;
        return -1;
    }
    return WholeFile_Save(path, bytes.data(), bytes.size());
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
    const int format = PictureFormat(path);
    if (format < 0) {
        MessagePopup("Save Graph Error", "The graph is saved as a PNG or an SVG picture: give "
                                         "a name ending in .png or .svg.");
        return 0;
    }
    if (SavePicture(path, format, twice == 1 ? 2 : 1) != 0) {
        char text[RT_PATH_SIZE + 128];
        snprintf(text, sizeof text, "The graph could not be saved to %s: %s.", path,
                 errno ? strerror(errno) : "it could not be drawn");
        MessagePopup("Save Graph Error", text);
    }
    return 0;
}
