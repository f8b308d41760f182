/*
 * screenshot_main.cpp - sondrix-screenshot OUT.png: pictures of the main
 * window for the documentation, drawn by the program itself.
 *
 * It runs the real start-up in a scratch folder with a simulated sensor on
 * COM3, connects as an operator would, takes a reading, and saves the
 * window. Further arguments name further pictures, in this order: the
 * window while the sensor streams, the calibration page, the live table,
 * the live graph, the calibration page while a calibration measures the blank, the
 * page after that calibration was saved (on a clock ten times faster; the
 * pictures are the same), and the page as the save question is asked (the
 * question itself is answered by the run time's popup hook, so only what
 * accompanies it on the page is drawn). With --dark first the window has a
 * dark desktop's palette; QT_SCALE_FACTOR=2 draws it at twice the size.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "MessageBox_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "devlink/device_session.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"
#include "tests/tools/scratch_home.h"

/* Where the picture of the save question goes, and whether it was saved. */
struct QuestionPicture {
    QByteArray path;
    int result = 0;
};

/* Runs one calibration of 40 mg/L, answering the prompts at once; saves
 * the page while the blank's seventh step runs, when `question` is given
 * as the save question is asked, and when `after` is given once the new
 * values are saved. The sensor's counts wander a little, as a real
 * sensor's do. */
static int CalibrationPictures(sim::SimSensor &sensor, const QString &during, const QString &after,
                               const QString &question)
{
    RT_TestSetClockSpeed(10);
    std::vector<unsigned> counts;
    for (int i = 0; i < 20; i++)
        counts.push_back((unsigned)(1000 + std::lround(12 * std::sin(i * 1.3)) + (i < 8 ? 3 * (8 - i) : 0)));
    for (int i = 0; i < 20; i++)
        counts.push_back((unsigned)(14107 + std::lround(9 * std::sin(i * 0.9))));
    sensor.setRawCountScript(counts);
    static QuestionPicture picture;
    picture.path = question.toLocal8Bit();
    RT_SetPopupResponder(
        [](const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data) {
            auto *shot = static_cast<QuestionPicture *>(data);
            if (request->kind == RT_POPUP_CONFIRM && !shot->path.isEmpty())
                shot->result = RT_SavePanelImage(gMainPanel, shot->path.constData());
            answer->result = 1;
        },
        &picture);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX);
    RT_TestTypeText(gCalibrationTabPanel, CALIB_CONCENTRATION, "40");
    int result = -1, prompts = 0, lastBox = 0;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        int step = -1;
        GetCtrlIndex(gCalibrationTabPanel, CALIB_PROGRESS_RING, &step);
        if (result != 0 && prompts == 1 && step == 6)
            result = RT_SavePanelImage(gMainPanel, during.toLocal8Bit().constData());
        int box = RT_TestFindPanel("MessageBox.uir");
        if (box > 0 && box != lastBox) {
            sensor.setSolution(prompts++ == 0 ? sim::Solution::Blank : sim::Solution::Standard);
            RT_TestCommit(box, MSGBOX_OK_BUTTON);
        }
        lastBox = box;
    });
    watcher.start();
    RT_TestCommit(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON);
    watcher.stop();
    if (result == 0)
        result = picture.result;
    if (result == 0 && !after.isEmpty()) {
        ProcessFor(0.3);
        result = RT_SavePanelImage(gMainPanel, after.toLocal8Bit().constData());
    }
    return result;
}

int main(int argc, char **argv)
{
    const bool dark = argc > 1 && strcmp(argv[1], "--dark") == 0;
    if (dark) {
        argv[1] = argv[0];
        argv++;
        argc--;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: sondrix-screenshot [--dark] OUT.png [STREAMING.png [CALIBRATION.png "
                        "[TABLE.png [GRAPH.png [CALIBRATING.png [CALIBRATED.png [SAVE-QUESTION.png]]]]]]]\n");
        return 2;
    }
    QString first = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    auto picture = [&](int n) {
        return argc > n ? QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[n]))
                        : QString();
    };
    QString second = picture(2), calibration = picture(3), table = picture(4),
            graph = picture(5);
    QString calibrating = picture(6), calibrated = picture(7), question = picture(8);

    QTemporaryDir scratch;
    if (!EnterScratchHome(scratch))
        return 1;

    sim::SimConfig config;
    config.baud = 19200;
    config.id.serial = "SN10482";
    config.id.productId = "SDX-200";
    sim::SimSensor sensor(config);
    if (!sensor.start((scratch.path() + "/config/sondrix/ports").toStdString(), 3)) {
        fprintf(stderr, "sondrix-screenshot: %s\n", sensor.lastError().c_str());
        return 1;
    }
    sensor.setReadings({"12.346"});

    RT_TestUseDarkPalette(dark);
    if (Sondrix_StartUp(argc, argv) != 1)
        return 1;
    ProcessFor(0.3);
    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON);
    ProcessFor(0.5);
    int result = RT_SavePanelImage(gMainPanel, first.toLocal8Bit().constData());

    if (result == 0 && !second.isEmpty()) {
        sensor.setReadings({});
        RT_TestSelectRingIndex(gMainTabPanel, MAIN_STREAM_RATE_RING, 3);
        RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX);
        ProcessFor(1.2);
        result = RT_SavePanelImage(gMainPanel, second.toLocal8Bit().constData());
        RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX);
    }
    if (result == 0 && !calibration.isEmpty()) {
        RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX);
        ProcessFor(0.3);
        result = RT_SavePanelImage(gMainPanel, calibration.toLocal8Bit().constData());
    }
    if (result == 0 && !table.isEmpty()) {
        // A slow drift with a little noise, a few minutes' worth of
        // readings: sixteen a second, with the program's clocks and the
        // sensor's stream sixteen times as fast, so that the collection
        // takes each as the one a second it asked for.
        std::vector<std::string> drift;
        for (int i = 0; i < 400; i++) {
            char text[16];
            snprintf(text, sizeof text, "%.3f",
                     12.3 + 0.6 * std::sin(i / 40.0) + 0.05 * std::sin(i * 1.7));
            drift.push_back(text);
        }
        sensor.setReadings(drift);
        RT_TestSetClockSpeed(16);
        sensor.setClockSpeed(16);
        RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX);
        sensor.setStreaming(true, 6);
        for (int waited = 0; waited < 8000; waited++) { /* 400 s of the fast clock */
            int rows = 0;
            GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
            if (rows >= 300)
                break;
            ProcessFor(0.05);
        }
        sensor.setStreaming(false, 6);
        ProcessFor(0.3);
        result = RT_SavePanelImage(gMainPanel, table.toLocal8Bit().constData());
        if (result == 0 && !graph.isEmpty()) {
            RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX);
            ProcessFor(0.3);
            result = RT_SavePanelImage(gMainPanel, graph.toLocal8Bit().constData());
        }
        RT_TestSetClockSpeed(1);
        sensor.setClockSpeed(1);
    }

    if (result == 0 && !calibrating.isEmpty())
        result = CalibrationPictures(sensor, calibrating, calibrated, question);

    Sondrix_Comm_ReqToQuit();
    Sondrix_ShutDown();
    RT_Close();
    if (result != 0)
        fprintf(stderr, "sondrix-screenshot: could not save the picture\n");
    return result == 0 ? 0 : 1;
}
