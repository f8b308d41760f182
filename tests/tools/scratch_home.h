/*
 * scratch_home.h - the picture tools run the real program in a folder of
 * their own: a fresh working directory with its own port map and runtime
 * folder, so they never touch the user's settings, ports or running copy;
 * and they let the window run for a while before a picture.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "runtime/rt_test.h"
#include "runtime/runtime.h"

/* Makes the scratch folder the working directory, with XDG_CONFIG_HOME
 * (the port map is config/sondrix/ports) and XDG_RUNTIME_DIR inside it.
 * False when it cannot. */
inline bool EnterScratchHome(const QTemporaryDir &scratch)
{
    if (!scratch.isValid())
        return false;
    QDir().mkpath(scratch.path() + "/config/sondrix/ports");
    QDir().mkpath(scratch.path() + "/runtime");
    QFile::setPermissions(scratch.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_CONFIG_HOME", (scratch.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch.path() + "/runtime").toLocal8Bit().constData(), 1);
    return chdir(scratch.path().toLocal8Bit().constData()) == 0;
}

/* Runs the event loop's work for about `seconds`, sleeping between events. */
inline void ProcessFor(double seconds)
{
    const double start = RT_MonotonicSeconds();
    do {
        RT_WaitForNextEvent(50);
    } while (RT_MonotonicSeconds() - start < seconds);
}
