// The real program binary: its exit status without its main panel, and a
// second copy that only brings the first one's window to the front.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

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

} // namespace
