/*
 * dialog_screenshots_main.cpp - sondrix-dialog-screenshots DIR [dark]:
 * pictures of the datalogging interval dialog, the baud-rate dialog, the
 * About box, the message box and the live table showing a result file,
 * saved into DIR as interval-dialog.png, baud-rate-dialog.png,
 * about-box.png, message-box.png and result-file.png, and the result
 * file opened before any sensor is connected (result-file-no-sensor.png)
 * and on the graph page (result-file-graph.png); with "dark" in a dark
 * desktop's palette.
 *
 * It runs the real start-up in a scratch folder with a simulated sensor on
 * COM1, connects, and opens each dialog as the operator would; each
 * picture is taken from inside the dialog's own loop, then the dialog is
 * cancelled.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LogIntervalSelection_uir.h"
#include "MessageBox_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "msgbox/message_box.h"
#include "devlink/device_session.h"
#include "maintab/baud_rate_dialog.h"
#include "readings/datalog.h"
#include "readings/result_file.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"
#include "tests/tools/scratch_home.h"

static QByteArray gOutDir;
static int gSaved = 0;

struct Shot {
    const char *resource;
    const char *file;
    int cancel;
};

static void TakeAndCancel(void *data)
{
    const Shot *shot = static_cast<const Shot *>(data);
    int panel = RT_TestFindPanel(shot->resource);
    if (panel == 0) {
        RT_PostCall(TakeAndCancel, data);
        return;
    }
    ProcessFor(0.3);
    QByteArray path = gOutDir + "/" + shot->file;
    gSaved += RT_SavePanelImage(panel, path.constData()) == 0;
    RT_TestCommit(panel, shot->cancel);
}

static void Respond(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
{
    if (request->kind == RT_POPUP_FILE_SELECT) {
        snprintf(answer->path, sizeof answer->path, "%s", static_cast<const char *>(data));
        answer->result = VAL_EXISTING_FILE_SELECTED;
    }
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: sondrix-dialog-screenshots DIR [dark]\n");
        return 2;
    }
    gOutDir = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])).toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(gOutDir));

    QTemporaryDir scratch;
    if (!EnterScratchHome(scratch))
        return 1;

    sim::SimSensor sensor;
    if (!sensor.start((scratch.path() + "/config/sondrix/ports").toStdString(), 1)) {
        fprintf(stderr, "sondrix-dialog-screenshots: %s\n", sensor.lastError().c_str());
        return 1;
    }
    RT_TestUseDarkPalette(argc > 2 && strcmp(argv[2], "dark") == 0);
    if (Sondrix_StartUp(argc, argv) != 1)
        return 1;
    ProcessFor(0.3);

    QFile result(scratch.path() + "/result.csv");
    result.open(QIODevice::WriteOnly);
    result.write("Run 12\r\nDate & Time,Conc,Temp,Cond,Scale,Flow,Batch,Operator\r\n");
    for (int i = 0; i < 40; i++)
        result.write(QString("03/03/2021 08:%1:00,%2,21.5,1.20,50,0.8,B7,ana\r\n")
                         .arg(10 + i)
                         .arg(12.0 + i * 0.05, 0, 'f', 2)
                         .toLatin1());
    result.close();
    QByteArray resultPath = (scratch.path() + "/result.csv").toLocal8Bit();
    const auto openResultFile = [&](const char *picture) {
        RT_SetPopupResponder(Respond, resultPath.data());
        RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN);
        ProcessFor(0.3);
        gSaved += RT_SavePanelImage(gMainPanel, (gOutDir + "/" + picture).constData()) == 0;
        RT_SetPopupResponder(nullptr, nullptr);
    };
    openResultFile("result-file-no-sensor.png");
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    ProcessFor(0.1);

    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);

    static const Shot baud = {"SetNewBaudRate.uir", "baud-rate-dialog.png", SETBAUD_CANCEL_BUTTON};
    RT_PostCall(TakeAndCancel, (void *)&baud);
    RT_TestCommit(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON);

    static const Shot about = {"Sondrix_About.uir", "about-box.png", ABOUT_QUIT_BUTTON};
    RT_PostCall(TakeAndCancel, (void *)&about);
    RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT);

    static const Shot message = {"MessageBox.uir", "message-box.png", MSGBOX_CANCEL_BUTTON};
    RT_PostCall(TakeAndCancel, (void *)&message);
    MessageBoxMain("Setting Blank", "Please insert SONDRIX into Blank Solution and click OK.");

    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
    ProcessFor(0.3);
    static const Shot interval = {"LogIntervalSelection.uir", "interval-dialog.png",
                                  INTERVAL_CANCEL_BUTTON};
    RT_PostCall(TakeAndCancel, (void *)&interval);
    RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON);

    openResultFile("result-file.png");
    RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, MAIN_TAB_PAGE_INDEX);
    ProcessFor(0.3);
    openResultFile("result-file-graph.png");

    Sondrix_Comm_ReqToQuit();
    Sondrix_ShutDown();
    RT_Close();
    if (gSaved != 7)
        fprintf(stderr, "sondrix-dialog-screenshots: %d of 7 pictures saved\n", gSaved);
    return gSaved == 7 ? 0 : 1;
}
