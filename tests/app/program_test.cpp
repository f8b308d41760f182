// The real program binary: its exit status without its main panel, and a
// second copy that only brings the first one's window to the front.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "app/sondrix_main.h"
#include "devlink/device_session.h"
#include "tests/app/app_fixture.h"

namespace {

class ProgramTest : public AppTest {
protected:
    static QString ProgramPath() { return QString::fromStdString(resourceDir()) + "/sondrix"; }
};

TEST_F(ProgramTest, ExitsWithMinusOneWithoutItsMainPanel)
{
    // A copy of the program with no resource files beside it, run in a
    // working directory that has none either.
    QString copy = QString::fromStdString(path("sondrix"));
    ASSERT_TRUE(QFile::copy(ProgramPath(), copy));
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(dir()));
    program.start(copy, {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 255) << "exit status -1";
}

TEST_F(ProgramTest, SecondCopyRaisesTheFirstAndEndsWithZero)
{
    startApp();
    QString elsewhere = QString::fromStdString(path("second"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    QProcess second;
    second.setWorkingDirectory(elsewhere);
    second.start(ProgramPath(), {});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return RT_TestRaiseRequests() >= 1; }, 5000));
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        << "the second copy touches no file";
}

// SIGTERM, SIGINT and SIGHUP end the program through its ordinary quit and
// shutdown, with status 0.
class ProgramSignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProgramSignalTest, EndsTheProgramTheOrdinaryWay)
{
    // The instance lock is taken right after the signals are caught; the
    // watcher wakes the wait when it appears.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(runtimeDir())));
    QFileSystemWatcher watcher({QString::fromStdString(runtimeDir())});
    const QString lock = QString::fromStdString(runtimeDir()) + "/sondrix.lock";

    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(dir()));
    program.start(ProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(lock); }, 30000));

    ASSERT_EQ(::kill(pid_t(program.processId()), GetParam()), 0);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Inside a dialog's own loop the signal first ends the dialog, then the
// main loop, as Quit would once the dialog was closed. Should the main loop
// go on, the watch ends it after a second of ticks and says so.
struct SignalInDialog {
    unsigned signalledAt = 0;
    bool signalled = false;
    bool mainLoopEnded = false;
    bool watchEndedIt = false;
};

void WatchTheMainLoop(void *data)
{
    auto *s = static_cast<SignalInDialog *>(data);
    if (s->mainLoopEnded)
        return;
    if (TakeSystemTimeStamp() - s->signalledAt > 50) {
        s->watchEndedIt = true;
        QuitUserInterface(0);
        return;
    }
    RT_PostCall(WatchTheMainLoop, s);
}

void SignalOnceTheAboutBoxIsOpen(void *data)
{
    auto *s = static_cast<SignalInDialog *>(data);
    if (RT_TestFindPanel("Sondrix_About.uir") <= 0) {
        RT_PostCall(SignalOnceTheAboutBoxIsOpen, s);
        return;
    }
    s->signalledAt = TakeSystemTimeStamp();
    s->signalled = true;
    RT_PostCall(WatchTheMainLoop, s);
    raise(SIGTERM);
}

void OpenTheAboutBox(void *data)
{
    RT_PostCall(SignalOnceTheAboutBoxIsOpen, data);
    RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT);
}

TEST_F(ProgramTest, SignalDuringADialogEndsTheDialogAndThenTheMainLoop)
{
    startApp();
    SignalInDialog s;
    RT_PostCall(OpenTheAboutBox, &s);
    Sondrix_RunMainLoop();
    s.mainLoopEnded = true;
    ASSERT_TRUE(s.signalled);
    EXPECT_FALSE(s.watchEndedIt) << "the main loop went on after the dialog";
    EXPECT_EQ(RT_TestFindPanel("Sondrix_About.uir"), 0);
    EXPECT_EQ(Sondrix_Comm_IsQuitRequested(), 1);
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             switch (info.param) {
                             case SIGTERM: return "SIGTERM";
                             case SIGINT: return "SIGINT";
                             default: return "SIGHUP";
                             }
                         });

} // namespace
