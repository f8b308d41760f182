/*
 * installed_check_main.cpp - sondrix-installed-check: run from the bin/
 * folder of an installed tree (a package unpacked with dpkg -x), it
 * checks that the tree is complete and works from any working directory:
 *
 *  1. The real start-up, in an empty working directory, loads the panel
 *     resource files from the installed share/sondrix/, shows the
 *     installed icon and connects to a simulated sensor on COM3 as an
 *     operator would.
 *  2. The installed launcher, started from the desktop entry's command
 *     with its own data folder, creates that folder and runs the installed
 *     program there; finding this copy running, that program brings this
 *     window to the front and ends with 0 (its libraries resolved, it
 *     started, it touched no file).
 *
 * Prints what failed and returns 1, or returns 0.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "sim/sim_sensor.h"

static bool WaitUntil(const std::function<bool()> &condition, double seconds)
{
    double start = 0, now = 0;
    GetCurrentDateTime(&start);
    while (!condition()) {
        GetCurrentDateTime(&now);
        if (now - start > seconds)
            return false;
        RT_WaitForNextEvent(50);
    }
    return true;
}

static std::string StatusLine()
{
    char text[512] = "";
    GetCtrlVal(gMainTabPanel, MAIN_MESSAGE, text, sizeof text);
    return text;
}

static int Fail(const char *what)
{
    fprintf(stderr, "sondrix-installed-check: %s\n", what);
    return 1;
}

/* Step 2: the launcher, while this copy holds the single-instance lock. */
static int CheckLauncher(const QString &binDir, const QString &scratch)
{
    const QString data = scratch + "/data";
    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data);
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(scratch);
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    const unsigned raisesBefore = RT_TestRaiseRequests();
    launcher.start(binDir + "/sondrix-launch", {});
    // Events keep running here, so this copy answers the launched one.
    if (!WaitUntil([&] { return launcher.state() == QProcess::NotRunning; }, 30))
        return Fail("the launched program did not end");
    if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0)
        return Fail("the launched program did not end with status 0");
    if (!WaitUntil([&] { return RT_TestRaiseRequests() > raisesBefore; }, 5))
        return Fail("the launched program did not bring the running window to the front");
    const QDir folder(data + "/sondrix");
    if (!folder.exists())
        return Fail("the launcher did not create $XDG_DATA_HOME/sondrix");
    if (!folder.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        return Fail("the second copy wrote into its data folder");
    return 0;
}

int main(int argc, char **argv)
{
    // The folder of this program, before Qt runs: the installed bin/.
    char self[PATH_MAX] = "";
    if (realpath("/proc/self/exe", self) == nullptr)
        return Fail("cannot find this program's folder");
    const QString binDir = QFileInfo(QString::fromLocal8Bit(self)).absolutePath();
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return Fail("no scratch folder");
    const QString work = scratch.path() + "/work";
    const QString ports = scratch.path() + "/config/sondrix/ports";
    QDir().mkpath(work);
    QDir().mkpath(ports);
    QDir().mkpath(scratch.path() + "/runtime");
    QFile::setPermissions(scratch.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch.path() + "/runtime").toLocal8Bit().constData(), 1);
    if (chdir(work.toLocal8Bit().constData()) != 0)
        return Fail("cannot enter the working directory");

    sim::SimConfig config;
    config.baud = 19200;
    sim::SimSensor sensor(config);
    if (!sensor.start(ports.toStdString(), 3))
        return Fail(sensor.lastError().c_str());

    // Step 1: nothing in the working directory, nothing beside the program.
    if (Sondrix_StartUp(argc, argv) != 1)
        return Fail("the program did not start: its resource files were not found");
    if (!RT_TestPanelShowsIcon(gMainPanel))
        return Fail("the main window does not show the installed icon");
    RT_TestCommit(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    int result = 0;
    if (!WaitUntil([] { return StatusLine() == "SONDRIX is connected."; }, 20)) {
        fprintf(stderr, "sondrix-installed-check: status line \"%s\"\n", StatusLine().c_str());
        result = Fail("the installed program did not connect to the simulated sensor");
    }
    if (result == 0)
        result = CheckLauncher(binDir, scratch.path());

    Sondrix_Comm_ReqToQuit();
    Sondrix_ShutDown();
    RT_Close();
    if (result == 0)
        printf("installed program started from %s and connected\n", binDir.toLocal8Bit().constData());
    return result;
}
