// Every file call of a data log's run (the settings read and rewrite that
// start it, the log file's creation, every write of its rows, and the
// look-ups, closes and removals around them) and of opening a result
// file, failed in turn in each way a disk fails: the
// program goes on, the window says what happened when it matters, and no
// logged row is lost or doubled.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "readings/csv_writer.h"
#include "settings/settings_file.h"
#include "tests/app/datalog_fixture.h"

namespace {

using namespace datalog_fixture;

struct Fault {
    int call;
    int fault;
    long bytes;
};

const char *FaultName(int fault)
{
    switch (fault) {
    case RT_FAULT_SHORT_WRITE: return "short write";
    case RT_FAULT_NO_SPACE: return "no space";
    case RT_FAULT_NO_PERMISSION: return "no permission";
    case RT_FAULT_VANISHED: return "vanished";
    default: return "none";
    }
}

/* The ways each kind of call fails. */
std::vector<Fault> FaultsOf(int call)
{
    std::vector<Fault> faults;
    for (int fault : {RT_FAULT_SHORT_WRITE, RT_FAULT_NO_SPACE, RT_FAULT_NO_PERMISSION,
                      RT_FAULT_VANISHED}) {
        if (fault == RT_FAULT_SHORT_WRITE && call != RT_CALL_FILE_WRITE)
            continue;
        faults.push_back({call, fault, 7});
    }
    return faults;
}

const int kFileCalls[] = {RT_CALL_FILE_OPEN,     RT_CALL_FILE_WRITE,    RT_CALL_FILE_READ,
                          RT_CALL_FILE_REPLACE,  RT_CALL_FILE_CLOSE,    RT_CALL_FILE_LENGTH,
                          RT_CALL_FILE_IDENTITY, RT_CALL_FILE_REMOVE,   RT_CALL_FILE_EXISTS,
                          RT_CALL_DIR,           RT_CALL_FILE_LINKS,    RT_CALL_FILE_MODE};
/* Every run makes these; the others only when something is amiss. */
bool AlwaysCalled(int call)
{
    return call == RT_CALL_FILE_OPEN || call == RT_CALL_FILE_WRITE || call == RT_CALL_FILE_READ ||
           call == RT_CALL_FILE_REPLACE || call == RT_CALL_FILE_CLOSE ||
           call == RT_CALL_FILE_IDENTITY || call == RT_CALL_FILE_EXISTS || call == RT_CALL_DIR ||
           call == RT_CALL_FILE_LINKS || call == RT_CALL_FILE_MODE;
}
const int kRows = 125;

/* What one run left: what the window said after each step, and the files
 * of the run's folder by name. */
struct Outcome {
    bool started = false;
    unsigned calls[RT_CALL_KINDS] = {}; /* of each kind, in the run */
    std::vector<std::string> said;
    std::map<std::string, std::string> files;
};

class FileFaultWalk : public DatalogTest {
protected:
    void note(Outcome &outcome)
    {
        outcome.said.push_back(statusLines());
        outcome.said.push_back(text(gMainTabPanel, MAIN_MESSAGE));
    }

    /* A log's run into a folder of its own: start, a minute's rows (the
     * first write), another minute's (the second), three more, stop (the
     * last). A stop that cannot write saves the rows to another file. */
    /* Over an existing run.csv (overwriting it as confirmed) when
     * overExisting is set, else into a new one. */
    Outcome runLog(const std::string &folder, const Fault *fault, int nth)
    {
        Outcome outcome;
        mkdir(path(folder).c_str(), 0700);
        if (overExisting) {
            EXPECT_TRUE(writeFile(folder + "/run.csv", kOldLog));
        }
        popups.clear();
        SetCtrlVal(gMainTabPanel, MAIN_MESSAGE, "");
        RT_TestClearFaults();
        /* A save that works: each run's settings failure is its own news. */
        Sondrix_Info_SaveItemValue(INFO_BAUD_RATE, 9600, nullptr);
        if (fault != nullptr) {
            EXPECT_EQ(RT_TestArmFault(fault->call, nth, fault->fault, fault->bytes, 1), 0);
        }
        answer.text = "1";
        answer.popups = &popups;
        RT_PostCall(IntervalAnswer::Answer, &answer);
        if (overExisting) {
            popups.answerFile(VAL_EXISTING_FILE_SELECTED, path(folder + "/run.csv"));
            popups.answerConfirm(1);
        } else {
            popups.answerFile(VAL_NEW_FILE_SELECTED, path(folder + "/run.csv"));
        }
        commitStart();
        outcome.started = Sondrix_DatalogIsActive();
        note(outcome);
        if (outcome.started) {
            feed(61);
            note(outcome);
            feed(61, 12.3f, "N/A", 62);
            note(outcome);
            feed(3, 12.3f, "N/A", 123);
            popups.answerConfirm(1);
            popups.answerFile(VAL_NEW_FILE_SELECTED, path(folder + "/saved.csv"));
            commitStop();
            note(outcome);
        }
        for (const RecordedPopup &p : popups.all())
            outcome.said.push_back(p.message);
        for (int call = 0; call < RT_CALL_KINDS; call++)
            outcome.calls[call] = RT_TestCallCount(call);
        RT_TestClearFaults();
        if (DIR *d = opendir(path(folder).c_str())) {
            while (dirent *entry = readdir(d)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    outcome.files[name] = readFile(folder + "/" + name);
            }
            closedir(d);
        }
        return outcome;
    }

    static bool Says(const Outcome &outcome, const char *what)
    {
        for (const std::string &text : outcome.said)
            if (text.find(what) != std::string::npos)
                return true;
        return false;
    }
    static bool SaysAFailure(const Outcome &outcome)
    {
        for (const char *what : {"cannot be written", "deleted or replaced", "could not be",
                                 "not saved", "Unable to Create"})
            if (Says(outcome, what))
                return true;
        return false;
    }

    /* The logged rows of the run in the order its files were made. */
    static std::string RowsOf(const Outcome &outcome, bool *headed)
    {
        std::string rows;
        *headed = true;
        std::vector<std::string> order = {"run.csv"};
        for (int n = 2; n <= CSV_NEW_FILE_LIMIT; n++)
            order.push_back("run-" + std::to_string(n) + ".csv");
        order.push_back("saved.csv");
        for (const std::string &name : order) {
            auto file = outcome.files.find(name);
            if (file == outcome.files.end() || file->second.empty())
                continue;
            const std::string &bytes = file->second;
            if (bytes.compare(0, strlen(kUnknownHeader), kUnknownHeader) != 0) {
                *headed = false;
                continue;
            }
            rows += bytes.substr(strlen(kUnknownHeader));
        }
        return rows;
    }

    static constexpr const char *kOldLog = "an older log\r";
    bool overExisting = false;

    std::string savedDirectory(const std::string &folder)
    {
        return "Datalog Directory: " + path(folder) + "/\r\n";
    }

    void walkLogRuns();
};

TEST_F(FileFaultWalk, EveryCallOfALogsRunFailsInTurnAndNoRowIsLostOrDoubled)
{
    walkLogRuns();
}

/* The same over an existing file: a start that fails leaves its content. */
TEST_F(FileFaultWalk, EveryCallOfALogsRunOverAnExistingFileFailsInTurn)
{
    overExisting = true;
    walkLogRuns();
}

void FileFaultWalk::walkLogRuns()
{
    const Outcome calm = runLog("calm", nullptr, 0);
    const unsigned *calls = calm.calls;
    ASSERT_EQ(calm.files.size(), 1u);
    ASSERT_EQ(calm.files.at("run.csv"), kUnknownHeader + LoggedRows(1, kRows));
    ASSERT_FALSE(SaysAFailure(calm));
    const std::string allRows = LoggedRows(1, kRows);

    int runs = 0;
    for (int call : kFileCalls) {
        if (AlwaysCalled(call)) {
            ASSERT_GT(calls[call], 0u) << call;
        }
        for (const Fault &fault : FaultsOf(call)) {
            for (unsigned nth = 1; nth <= calls[call]; nth++) {
                const std::string folder = "run" + std::to_string(++runs);
                const std::string what = "call kind " + std::to_string(call) + " #" +
                                         std::to_string(nth) + ", " + FaultName(fault.fault);
                Outcome outcome = runLog(folder, &fault, (int)nth);
                const bool settingsKept =
                    readFile("Sondrix_Info.txt").find(savedDirectory(folder)) != std::string::npos;
                for (const auto &file : outcome.files) {
                    EXPECT_EQ(file.first.find(".new"), std::string::npos)
                        << what << ": " << file.first << " left behind";
                }
                if (!outcome.started) {
                    EXPECT_TRUE(Says(outcome, "Error: Unable to Create a Log File!!")) << what;
                    if (overExisting && fault.fault != RT_FAULT_VANISHED) {
                        EXPECT_EQ(outcome.files["run.csv"], kOldLog) << what;
                    }
                    continue;
                }
                bool headed = false;
                const std::string rows = RowsOf(outcome, &headed);
                EXPECT_TRUE(headed) << what << ": every file of the log starts with the header";
                if (fault.fault == RT_FAULT_VANISHED) {
                    /* Rows in a file removed by someone else go with it; all
                     * after them are kept, once. */
                    EXPECT_EQ(allRows.compare(allRows.size() - rows.size(), rows.size(), rows), 0)
                        << what << "\n" << rows;
                } else {
                    EXPECT_EQ(rows, allRows) << what;
                }
                const bool differs = outcome.files != calm.files || !settingsKept;
                if (differs) {
                    EXPECT_TRUE(SaysAFailure(outcome)) << what << ": nothing said";
                }
                EXPECT_EQ(CSV_PendingRowCount(), 0) << what;
            }
        }
    }
    EXPECT_GT(runs, 100);
}

/* Opening a result file with each of its calls failing in turn: the
 * program goes on, never shows rows the file does not hold, and a read
 * that fails is said (a popup, or the data pages' status line). */
TEST_F(FileFaultWalk, EveryCallOfOpeningAResultFileFailsInTurn)
{
    const std::string result = "Run 7\r\nDate & Time,Value\r\na,1\r\nb,2\r\n";
    ASSERT_TRUE(writeFile("result.csv", result));
    auto openResult = [&](const Fault *fault, int nth, unsigned *calls) {
        popups.clear();
        SetCtrlVal(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE, "");
        RT_TestClearFaults();
        if (fault != nullptr) {
            EXPECT_EQ(RT_TestArmFault(fault->call, nth, fault->fault, 0, 1), 0);
        }
        popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
        EXPECT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
        for (int call = 0; call < RT_CALL_KINDS; call++)
            calls[call] = RT_TestCallCount(call);
        RT_TestClearFaults();
        int rows = -1;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
        return rows;
    };
    unsigned calm[RT_CALL_KINDS];
    ASSERT_EQ(openResult(nullptr, 0, calm), 2);
    ASSERT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
    for (int call :
         {RT_CALL_FILE_OPEN, RT_CALL_FILE_READ, RT_CALL_FILE_EXISTS, RT_CALL_FILE_CLOSE}) {
        for (const Fault &fault : FaultsOf(call)) {
            for (unsigned nth = 1; nth <= calm[call]; nth++) {
                const std::string what = "call kind " + std::to_string(call) + " #" +
                                         std::to_string(nth) + ", " + FaultName(fault.fault);
                ASSERT_TRUE(writeFile("result.csv", result));
                unsigned calls[RT_CALL_KINDS];
                const int rows = openResult(&fault, (int)nth, calls);
                EXPECT_TRUE(rows == 0 || rows == 2) << what << ": " << rows << " rows";
                if (rows != 2) {
                    EXPECT_TRUE(popups.count(RT_POPUP_MESSAGE) > 0 ||
                                !text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE).empty())
                        << what << ": nothing said";
                }
            }
        }
    }
}

} // namespace
