/*
 * instance_test.cpp - one copy per user, and starting without a display.
 * The other copy is a real second process (rt_helper).
 */
#include "tests/runtime/panel_test.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>

namespace {

QStringList entries(const std::string &dir)
{
    return QDir(QString::fromStdString(dir))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class InstanceTest : public PanelTest {
protected:
    /* Starts rt_helper in its own empty working directory, with this
     * test's environment (so the same runtime directory). */
    void startHelper(QProcess &helper, const char *mode, const QProcessEnvironment &env)
    {
        helperDir = path("helper-cwd");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(helperDir)));
        helper.setWorkingDirectory(QString::fromStdString(helperDir));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(RT_HELPER_PROGRAM), {QString::fromLatin1(mode)});
        ASSERT_TRUE(helper.waitForStarted(10000));
    }
    /* Waits for it while this copy goes on serving events. */
    bool finished(QProcess &helper)
    {
        return waitUntil([&] { return helper.state() == QProcess::NotRunning; }, 20000);
    }

    std::string helperDir;
};

TEST_F(InstanceTest, ASecondCopyBringsTheFirstForwardAndTouchesNothing)
{
    const int dialog = LoadPanel(0, "RtDialog.uir", 1);
    ASSERT_GT(dialog, 0);
    DisplayPanel(dialog);
    int found = -1;
    ASSERT_EQ(0, CheckForDuplicateAppInstance(1, &found));
    EXPECT_EQ(0, found);
    const QStringList runtimeBefore = entries(runtimeDir());
    EXPECT_TRUE(runtimeBefore.contains(QStringLiteral("sondrix.lock")));

    // The first copy may have run for days: an old lock of a live copy holds.
    QFile lock(QString::fromStdString(runtimeDir() + "/sondrix.lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                 QFileDevice::FileModificationTime));
    lock.close();

    const unsigned raisesBefore = RT_TestRaiseRequests();
    QProcess second;
    startHelper(second, "second-copy", QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(QProcess::NormalExit, second.exitStatus());
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_EQ(0, second.exitCode()) << second.readAllStandardOutput().toStdString() << said;
    ASSERT_TRUE(waitUntil([&] { return RT_TestRaiseRequests() > raisesBefore; }, 10000));
    // It ends with a word, once the first copy has answered.
    EXPECT_NE(std::string::npos,
              said.find("SONDRIX is already running: its window was brought to the front."))
        << said;
    EXPECT_TRUE(entries(helperDir).isEmpty());
    EXPECT_EQ(runtimeBefore, entries(runtimeDir()));

    // Asking again in the first copy finds only itself.
    ASSERT_EQ(0, CheckForDuplicateAppInstance(1, &found));
    EXPECT_EQ(0, found);
}

TEST_F(InstanceTest, ASecondCopyThatCannotReachTheFirstSaysSoAndEnds)
{
    int found = -1;
    ASSERT_EQ(0, CheckForDuplicateAppInstance(1, &found));
    ASSERT_EQ(0, found);
    // The first copy still holds its lock, but its socket has gone (a
    // cleaner emptied the runtime directory's sockets, say).
    ASSERT_TRUE(QFile::remove(QString::fromStdString(runtimeDir() + "/sondrix.socket")));

    const unsigned raisesBefore = RT_TestRaiseRequests();
    QProcess second;
    startHelper(second, "second-copy", QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(finished(second));
    const std::string said = second.readAllStandardError().toStdString();
    EXPECT_EQ(0, second.exitCode()) << said;
    EXPECT_NE(std::string::npos,
              said.find("SONDRIX is already running, but its window could not be reached."))
        << said;
    EXPECT_EQ(raisesBefore, RT_TestRaiseRequests());
    EXPECT_TRUE(entries(helperDir).isEmpty());
}

TEST_F(InstanceTest, ALockLeftByADeadCopyDoesNotBlockANewStart)
{
    QProcess dying;
    startHelper(dying, "hold-and-die", QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(finished(dying));
    ASSERT_EQ(0, dying.exitCode()) << dying.readAllStandardOutput().toStdString();
    ASSERT_TRUE(entries(runtimeDir()).contains(QStringLiteral("sondrix.lock")));

    int found = -1;
    ASSERT_EQ(0, CheckForDuplicateAppInstance(1, &found));
    EXPECT_EQ(0, found);
}

TEST_F(InstanceTest, StartingWithoutADisplayFailsCleanly)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    QProcess start;
    startHelper(start, "no-display", env);
    ASSERT_TRUE(finished(start));
    EXPECT_EQ(QProcess::NormalExit, start.exitStatus()); // no abort
    EXPECT_EQ(0, start.exitCode());
}
