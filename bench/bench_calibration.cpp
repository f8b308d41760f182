/*
 * bench_calibration.cpp - one whole calibration at real speed: its wall
 * time and the CPU while the blank is measured.
 */
#include <stdio.h>

#include <string>

#include <QProcess>
#include <QTimer>

#include "MessageBox_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"

#include "bench_figures.h"
#include "bench_support.h"

namespace bench {

/* One whole calibration at real speed against the sondrix-sim program:
 * its wall time, and the CPU of the user-interface thread while the blank
 * is measured (one 'R' and one one-second wait per step). The prompts are
 * answered at once, moving the simulated sensor into the named solution
 * through its standard input; the new values are saved. A short timer
 * watches for the prompts and the phase; its own wake-ups are counted in
 * the CPU figure. */
void BenchCalibration(const QString &binDir)
{
    Scratch scratch;
    QProcess sensor;
    sensor.start(binDir + "/sondrix-sim",
                 {"--port", "1", "--ports-dir", QString::fromStdString(scratch.portsDir())});
    if (!sensor.waitForStarted(10000) || !sensor.waitForReadyRead(10000) ||
        !sensor.readLine().startsWith("ready")) {
        fprintf(stderr, "calibration: sondrix-sim did not start\n");
        return;
    }
    if (!StartConnected("calibration")) {
        sensor.kill();
        sensor.waitForFinished(5000);
        return;
    }
    RT_SetPopupResponder(
        [](const RT_PopupRequest *, RT_PopupAnswer *answer, void *) { answer->result = 1; },
        nullptr);
    RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX);
    RT_TestTypeText(gCalibrationTabPanel, CALIB_CONCENTRATION, "50");

    const std::string blankMeasuring = "SONDRIX Calibration: Setting SONDRIX Blank: Please wait...";
    int prompts = 0, lastBox = 0;
    bool inBlank = false, blankDone = false;
    double blankCpu0 = 0, blankCpu = 0;
    Clock::time_point blankFrom, blankTo;
    QTimer watcher;
    watcher.setInterval(250);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        bool measuring = Text(gCalibrationTabPanel, CALIB_STATUS) == blankMeasuring;
        if (measuring && !inBlank && !blankDone) {
            inBlank = true;
            blankCpu0 = ThreadCpuSeconds();
            blankFrom = Clock::now();
        } else if (!measuring && inBlank) {
            inBlank = false;
            blankDone = true;
            blankCpu = ThreadCpuSeconds() - blankCpu0;
            blankTo = Clock::now();
        }
        int box = RT_TestFindPanel("MessageBox.uir");
        if (box <= 0 || box == lastBox) {
            lastBox = box;
            return;
        }
        lastBox = box;
        sensor.write(prompts++ == 0 ? "solution blank\n" : "solution standard\n");
        sensor.waitForBytesWritten(1000);
        RunFor(0.05); // the sensor reads its input on its own time
        RT_TestCommit(box, MSGBOX_OK_BUTTON);
    });
    watcher.start();
    auto from = Clock::now();
    RT_TestCommit(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON);
    double wall = Seconds(from, Clock::now());
    watcher.stop();

    if (Text(gCalibrationTabPanel, CALIB_STATUS) != "SONDRIX Calibration Done..." || !blankDone) {
        fprintf(stderr, "calibration: the procedure did not complete (%s)\n",
                Text(gCalibrationTabPanel, CALIB_STATUS).c_str());
    } else {
        Report("calibration_measuring_phase_cpu", 100.0 * blankCpu / Seconds(blankFrom, blankTo),
               "% of a core");
        Report("calibration_wall_time", wall, "s");
    }
    StopApp();
    sensor.write("quit\n");
    if (!sensor.waitForFinished(5000))
        sensor.kill();
}

} // namespace bench
