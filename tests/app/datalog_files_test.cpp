// The data log's files as an operator meets them when the disk fills or
// the log's folder is tampered with: kept rows saved onto their own log or
// onto another file, a log that goes on beside a planted link, files that
// a failure would have left empty, and a log killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "appstate/app_state.h"
#include "readings/csv_writer.h"
#include "tests/app/datalog_fixture.h"

namespace {

using namespace datalog_fixture;

class DatalogFilesTest : public DatalogTest {
protected:
    /* A log into run.csv with its first minute on disk (rows 1 to 61) and
     * rows 62 to 70 pending; the stop's write then fails for want of
     * space, and the operator says yes to saving the kept rows. */
    void stopWithKeptRows()
    {
        startLogging(1, "run.csv");
        feed(70);
        ASSERT_EQ(readFile("run.csv"), kUnknownHeader + LoggedRows(1, 61));
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 1), 0);
        popups.answerConfirm(1);
    }

    /* The start button pressed, interval 1, and the file dialog answered
     * with name: new, or existing and overwriting confirmed. */
    void tryStart(int chosen, const std::string &name)
    {
        answer.text = "1";
        answer.popups = &popups;
        RT_PostCall(IntervalAnswer::Answer, &answer);
        popups.answerFile(chosen, path(name));
        if (chosen == VAL_EXISTING_FILE_SELECTED)
            popups.answerConfirm(1);
        commitStart();
    }

    bool isLink(const std::string &name) const
    {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    /* The questions asked after the file dialog, title and text. */
    std::vector<std::string> questions() const
    {
        std::vector<std::string> asked;
        for (const RecordedPopup &p : popups.all())
            if (p.kind == RT_POPUP_CONFIRM && p.title != "Unwritten Rows" &&
                p.title != "Discard Rows")
                asked.push_back(p.title + ": " + p.message);
        return asked;
    }
};

/* The operator saves the kept rows onto the log they belong to: they go at
 * its end, after the rows already safe there, with no second header. */
TEST_F(DatalogFilesTest, KeptRowsSavedOntoTheirOwnLogAreAppendedWithoutASecondHeader)
{
    stopWithKeptRows();
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("run.csv"));
    commitStop();
    EXPECT_EQ(readFile("run.csv"), kUnknownHeader + LoggedRows(1, 70));
    EXPECT_TRUE(questions().empty()) << "nothing to ask: nothing is destroyed";
    EXPECT_EQ(statusLines(), "9 logged rows were saved to: run.csv");
    EXPECT_EQ(CSV_PendingRowCount(), 0);
}

/* The log's own file was written by someone else meanwhile: the kept rows
 * saved onto it follow the log into the file it goes on in, and the
 * status line names that file. */
TEST_F(DatalogFilesTest, KeptRowsSavedOntoTheirLogFollowItWhenItMovesOn)
{
    stopWithKeptRows();
    {
        FILE *other = fopen(path("run.csv").c_str(), "ab");
        ASSERT_NE(other, nullptr);
        fputs("someone else's row\r", other);
        fclose(other);
    }
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("run.csv"));
    commitStop();
    EXPECT_EQ(readFile("run-2.csv"), kUnknownHeader + LoggedRows(62, 70));
    EXPECT_EQ(readFile("run.csv"), kUnknownHeader + LoggedRows(1, 61) + "someone else's row\r");
    EXPECT_EQ(statusLines(), "9 logged rows were saved to: run-2.csv");
}

/* Onto another existing file the operator is asked to append or replace,
 * and told what replacing destroys; a replace is written beside the file
 * first, so a failure leaves the file as it was. */
TEST_F(DatalogFilesTest, KeptRowsOntoAnotherFileAreAppendedOrReplaceItWhole)
{
    const std::string old = "an older log\r";
    const std::string appendQuestion =
        "Existing File: other.csv already exists. Add the 9 logged rows at its end, with the "
        "log's header before them?";
    const std::string replaceQuestion = "Replace File: Replace other.csv by the 9 logged rows? "
                                        "Everything it holds now (13 bytes) is lost.";
    struct Case {
        const char *name;
        std::vector<int> answers; // after the yes to saving
        bool writeFails;          // the save's first write finds the disk full
        std::string after;
        std::vector<std::string> asked;
    };
    const std::string rows = kUnknownHeader + LoggedRows(62, 70);
    const Case cases[] = {
        {"append", {1}, false, old + rows, {appendQuestion}},
        {"replace", {0, 1}, false, rows, {appendQuestion, replaceQuestion}},
        {"neither, then discarded", {0, 0, 0, 1}, false, old, {appendQuestion, replaceQuestion}},
        {"append fails", {1, 0, 1}, true, old, {appendQuestion}},
        {"replace fails", {0, 1, 0, 1}, true, old, {appendQuestion, replaceQuestion}},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        popups.clear();
        ASSERT_TRUE(writeFile("other.csv", old));
        const std::string log = "run" + std::to_string(run++) + ".csv";
        startLogging(1, log);
        feed(70);
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, c.writeFails ? 2 : 1),
                  0);
        popups.answerConfirm(1);
        for (int answer : c.answers)
            popups.answerConfirm(answer);
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("other.csv"));
        commitStop();
        RT_TestClearFaults();
        EXPECT_EQ(readFile("other.csv"), c.after);
        EXPECT_EQ(questions(), c.asked);
        EXPECT_EQ(readFile(log), kUnknownHeader + LoggedRows(1, 61)) << "the log is left alone";
        EXPECT_FALSE(FileExists(path("other.csv.new").c_str(), nullptr));
        EXPECT_EQ(CSV_PendingRowCount(), 0);
    }
}

/* A replace follows a link as the dialog shows it: the file it names gets
 * the rows, the link stays. */
TEST_F(DatalogFilesTest, ReplacingThroughALinkReplacesTheFileItNames)
{
    mkdir(path("shared").c_str(), 0700);
    ASSERT_TRUE(writeFile("shared/other.csv", "old\r"));
    ASSERT_EQ(symlink("shared/other.csv", path("other.csv").c_str()), 0);
    stopWithKeptRows();
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("other.csv"));
    popups.answerConfirm(0);
    popups.answerConfirm(1);
    commitStop();
    EXPECT_TRUE(isLink("other.csv"));
    EXPECT_EQ(readFile("shared/other.csv"), kUnknownHeader + LoggedRows(62, 70));
}

/* run.csv is replaced by a link, and a dangling link run-2.csv points out
 * of the folder: the log goes on in run-3.csv, nothing is created through
 * either link, and the stop says where the rows went. */
TEST_F(DatalogFilesTest, ALogGoesOnBesidePlantedLinksAndNeverThroughThem)
{
    mkdir(path("elsewhere").c_str(), 0700);
    ASSERT_TRUE(writeFile("elsewhere/other.txt", "not a log\r"));
    startLogging(1, "run.csv");
    feed(61);
    unlink(path("run.csv").c_str());
    ASSERT_EQ(symlink("elsewhere/other.txt", path("run.csv").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/victim.txt", path("run-2.csv").c_str()), 0);
    feed(61, 12.3f, "N/A", 62);
    EXPECT_EQ(statusLines(), "Data are now logged to: run-3.csv (run.csv was deleted or replaced)");
    EXPECT_FALSE(FileExists(path("elsewhere/victim.txt").c_str(), nullptr));
    EXPECT_EQ(readFile("elsewhere/other.txt"), "not a log\r");
    EXPECT_EQ(readFile("run-3.csv"), kUnknownHeader + LoggedRows(62, 122));

    commitStop();
    EXPECT_EQ(statusLines(),
              "Datalogging stopped. The rows went on in: run-3.csv (run.csv was deleted or "
              "replaced)");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

/* A new name in the file dialog is made new: a link to nothing standing
 * there is no free name, and nothing is created where it points. */
TEST_F(DatalogFilesTest, ANewLogIsNeverCreatedThroughADanglingLink)
{
    mkdir(path("elsewhere").c_str(), 0700);
    ASSERT_EQ(symlink("elsewhere/victim.txt", path("run.csv").c_str()), 0);
    tryStart(VAL_NEW_FILE_SELECTED, "run.csv");
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Unable to Create a Log File!!");
    EXPECT_FALSE(FileExists(path("elsewhere/victim.txt").c_str(), nullptr));
}

/* Overwriting an existing file, as confirmed, takes its content only once
 * the new header is on disk: a header that does not fit leaves the old
 * content. A link to the file is followed and stays a link. */
TEST_F(DatalogFilesTest, AnOverwrittenFileKeepsItsContentUntilTheHeaderIsOnDisk)
{
    mkdir(path("shared").c_str(), 0700);
    ASSERT_TRUE(writeFile("shared/old.csv", "old rows\r"));
    ASSERT_EQ(symlink("shared/old.csv", path("old.csv").c_str()), 0);
    // What a replace killed on its way leaves: not ours, and no obstacle.
    ASSERT_TRUE(writeFile("shared/old.csv.new", "left\r"));
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 0), 0);
    tryStart(VAL_EXISTING_FILE_SELECTED, "old.csv");
    RT_TestClearFaults();
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Unable to Create a Log File!!");
    EXPECT_EQ(readFile("shared/old.csv"), "old rows\r");
    EXPECT_FALSE(FileExists(path("shared/old.csv-2.new").c_str(), nullptr));

    tryStart(VAL_EXISTING_FILE_SELECTED, "old.csv");
    ASSERT_TRUE(Sondrix_DatalogIsActive());
    feed(2);
    commitStop();
    EXPECT_TRUE(isLink("old.csv"));
    EXPECT_EQ(readFile("shared/old.csv"), kUnknownHeader + LoggedRows(1, 2));
    EXPECT_EQ(readFile("shared/old.csv.new"), "left\r");
}

/* A log file whose header does not fit is removed when the start made it;
 * a failed save of kept rows to a new name leaves no file of that name. */
TEST_F(DatalogFilesTest, AFailureRemovesTheEmptyFileItMade)
{
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 0), 0);
    tryStart(VAL_NEW_FILE_SELECTED, "run.csv");
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Unable to Create a Log File!!");
    EXPECT_FALSE(FileExists(path("run.csv").c_str(), nullptr));

    RT_TestClearFaults();
    popups.clear();
    stopWithKeptRows();
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 2), 0);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("saved.csv"));
    popups.answerConfirm(0); // then not saved again, but discarded
    popups.answerConfirm(1);
    commitStop();
    EXPECT_FALSE(FileExists(path("saved.csv").c_str(), nullptr));
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).title, "Discard Rows");
}

/* The program killed (kill -9) at a random moment of a log's run, many
 * times at each interval: every row stamped a minute or more before the
 * last reading is on disk, whole and once, after the header. */
class DatalogKillTest : public DatalogTest, public ::testing::WithParamInterface<int> {};

TEST_P(DatalogKillTest, EveryRowIsOnDiskWithinAMinuteOfItsStamp)
{
    const int interval = GetParam();
    std::mt19937 random{unsigned(interval)};
    auto *done = static_cast<std::atomic<int> *>(mmap(nullptr, sizeof(std::atomic<int>),
                                                      PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(done, MAP_FAILED);
    for (int round = 0; round < 12; round++) {
        const std::string name = "kill" + std::to_string(round) + ".csv";
        startLogging(interval, name);
        Sondrix_DatalogRestartCadence();
        new (done) std::atomic<int>(0);
        // Killed somewhere in the log's first 20 minutes of readings.
        const int target = 1 + int(random() % 1200);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = 1; n < target + 100000; n++) {
                Sondrix_DatalogApplyCadence(n, At(n - 1), 12.3f, "N/A");
                done->store(n);
            }
            _exit(0);
        }
        // The child wakes nothing here, so the wait polls its count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done->load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const int last = done->load();
        ASSERT_GE(last, target) << "the logging child never got there";

        std::string expected = kUnknownHeader;
        std::string required = kUnknownHeader;
        for (int n = 1; n <= last + 1; n += interval) {
            expected += LoggedRows(n, n);
            if (n + 60 <= last)
                required = expected;
        }
        const std::string file = readFile(name);
        EXPECT_EQ(expected.compare(0, file.size(), file), 0)
            << "interval " << interval << ", killed after reading " << last
            << ": rows whole, once and in order";
        EXPECT_GE(file.size(), required.size())
            << "interval " << interval << ", killed after reading " << last << ": "
            << rows(required) - rows(file) << " rows older than a minute were not on disk";
        commitStop();
    }
    munmap(done, sizeof(std::atomic<int>));
}

INSTANTIATE_TEST_SUITE_P(Intervals, DatalogKillTest, ::testing::Values(1, 60, 300),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Every" + std::to_string(info.param) + "s";
                         });

/* The Python blocks of the README's section on reading a log, in order. */
std::vector<std::string> ReadmeRecipes()
{
    std::ifstream in(SONDRIX_README, std::ios::binary);
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> recipes;
    const size_t section = readme.find("## Reading a log");
    const size_t end = readme.find("\n## ", section + 1);
    for (size_t at = readme.find("```python\n", section); at < end;
         at = readme.find("```python\n", at)) {
        at += strlen("```python\n");
        const size_t close = readme.find("```", at);
        recipes.push_back(readme.substr(at, close - at));
        at = close;
    }
    return recipes;
}

/* Exit code of a Python program when the module it needs is missing. */
const int kModuleMissing = 77;

/* Runs `program` after `needs` (an import) in the first Python that
 * has the module: its exit code, or kModuleMissing when none has it (or
 * none starts). The output goes to `output`. */
int RunPython(const char *needs, const std::string &program, std::string *output)
{
    const std::string guarded = std::string("import sys\ntry:\n    ") + needs +
                                "\nexcept ImportError:\n    sys.exit(" +
                                std::to_string(kModuleMissing) + ")\n" + program;
    for (const char *python : {"/usr/bin/python3", "python3"}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(python, {"-c", QString::fromStdString(guarded)});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() == kModuleMissing)
            continue;
        *output = process.readAll().toStdString();
        return process.exitCode();
    }
    return kModuleMissing;
}

/* What each recipe must find in a log of two readings in µg/L. */
const char *const kRecipeChecks[] = {
    "assert header == ['Date', 'Time', 'Datapoint Value', 'Units'], header\n"
    "assert data == [['03/03/2021', '08:15:42', '12.30', '\\u00b5g/L'],\n"
    "                ['03/03/2021', '08:15:43', '12.30', '\\u00b5g/L']], data\n",
    "assert list(log.columns[:4]) == ['Date', 'Time', 'Datapoint Value', 'Units']\n"
    "assert [str(t) for t in log['Stamp']] == ['2021-03-03 08:15:42', '2021-03-03 08:15:43']\n"
    "assert list(log['Units']) == ['\\u00b5g/L'] * 2, list(log['Units'])\n"
    "assert abs(log['Datapoint Value'].sum() - 24.6) < 1e-9\n",
};

TEST_F(DatalogFilesTest, TheReadmesRecipesReadALogTheProgramWrote)
{
    Sondrix_CopyText(gDeviceUnitStr, sizeof gDeviceUnitStr, "\xB5g/L");
    startLogging(1, "run.csv");
    feed(2, 12.3f, "\xB5g/L");
    commitStop();
    const std::vector<std::string> recipes = ReadmeRecipes();
    ASSERT_EQ(recipes.size(), 2u) << "the csv and the pandas recipe";
    const char *const needs[] = {"import csv", "import pandas"};
    for (size_t i = 0; i < recipes.size(); i++) {
        std::string program = recipes[i];
        for (size_t at = program.find("\"run.csv\""); at != std::string::npos;
             at = program.find("\"run.csv\"", at + 1))
            program.replace(at, strlen("\"run.csv\""), "\"" + path("run.csv") + "\"");
        program += kRecipeChecks[i];
        std::string output;
        const int exitCode = RunPython(needs[i], program, &output);
        if (exitCode == kModuleMissing)
            GTEST_SKIP() << "no Python here runs " << needs[i];
        EXPECT_EQ(exitCode, 0) << needs[i] << ":\n" << output << "\n" << program;
    }
}

} // namespace
