// The data log: its file byte for byte, the cadence, the interval dialog's
// texts, the file dialog's questions, and that no logged row is lost when
// the file cannot be written or logging ends another way than by Stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "LogIntervalSelection_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "records/reading_records.h"
#include "datetime/rtc_util.h"
#include "devlink/device_session.h"
#include "readings/csv_writer.h"
#include "readings/datalog.h"
#include "readings/datalog_cadence.h"
#include "tests/app/datalog_fixture.h"

namespace {

using namespace datalog_fixture;

TEST_F(DatalogTest, FileHoldsTheHeaderAndRowsByteForByte)
{
    startLogging(1);
    EXPECT_EQ(readFile("log.csv"), kUnknownHeader) << "the header is on disk from the start";
    Sondrix_DatalogRestartCadence();
    Sondrix_DatalogApplyCadence(1, At(0), 12.3f, "N/A");
    Sondrix_DatalogApplyCadence(2, At(1), 7.5f, "");
    commitStop();

    EXPECT_EQ(readFile("log.csv"), std::string(kUnknownHeader) +
                                       "03/03/2021,08:15:42,12.30,N/A\r"
                                       "03/03/2021,08:15:43,7.50,\r");
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(statusLines(), "");
    EXPECT_FALSE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
    EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON));
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_FALSE(gDataLogging);
    EXPECT_EQ(gLockedTab, -1);
}

TEST_F(DatalogTest, HeaderOfAConnectedSensorNamesItsProductAndCalibration)
{
    addSensor(1);
    connect();
    ASSERT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    startLogging(1);
    commitStop();
    EXPECT_EQ(readFile("log.csv"),
              "Product Id: SONDRIX (SDX-200)\r"
              "Serial Number: SN10482\r"
              "Calibration Information: Offset = 0.08 Volts; Calibration Coefficient = 50.00 "
              "mg/L per Volt\r"
              "Date,Time,Datapoint Value,Units\r");
}

TEST_F(DatalogTest, WhileLoggingTheDataPageIsLockedAndQuitDimmed)
{
    startLogging(1);
    EXPECT_TRUE(gDataLogging);
    EXPECT_EQ(gLockedTab, REALTIME_TAB_PAGE_INDEX);
    EXPECT_TRUE(tabDimmed(MAIN_TAB_PAGE_INDEX));
    EXPECT_TRUE(tabDimmed(CALIBRATION_TAB_PAGE_INDEX));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_TRUE(gRealTimeCollecting);
    EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
    EXPECT_FALSE(dimmed(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON));
    /* The settings keep the log's folder for the next file dialog. */
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Datalog Directory: " + dir() + "/\r\n"),
              std::string::npos);
}

struct CadenceCase {
    int interval;
    int readings;
    const char *status;
    std::vector<std::string> times;
};

void PrintTo(const CadenceCase &c, std::ostream *out)
{
    *out << "interval " << c.interval;
}

class DatalogCadenceTest : public DatalogTest, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(DatalogCadenceTest, LogsTheFirstReadingThenEveryNth)
{
    const CadenceCase &c = GetParam();
    startLogging(c.interval);
    EXPECT_EQ(statusLines(), c.status);
    Sondrix_DatalogRestartCadence();
    feed(c.readings);
    commitStop();

    std::string expected = kUnknownHeader;
    for (const std::string &time : c.times)
        expected += "03/03/2021," + time + ",12.30,N/A\r";
    EXPECT_EQ(readFile("log.csv"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, DatalogCadenceTest,
    ::testing::Values(
        CadenceCase{1, 3, "Data are being logged every second to: log.csv",
                    {"08:15:42", "08:15:43", "08:15:44"}},
        CadenceCase{5, 12, "Data are being logged every 5 seconds to: log.csv",
                    {"08:15:42", "08:15:47", "08:15:52"}}),
    [](const ::testing::TestParamInfo<CadenceCase> &info) {
        return "Every" + std::to_string(info.param.interval);
    });

TEST_F(DatalogTest, NewTimeBaseRestartsTheCadence)
{
    startLogging(5);
    Sondrix_DatalogRestartCadence();
    feed(3);           /* reading 1 logged */
    Sondrix_DatalogRestartCadence();
    feed(1, 7.5f);     /* a new time base: its first reading is logged at once */
    commitStop();
    std::string file = readFile("log.csv");
    EXPECT_EQ(rows(file), 4 + 2);
    EXPECT_NE(file.find("08:15:42,7.50,N/A\r"), std::string::npos);
}

struct IntervalTextCase {
    const char *name;
    const char *text;
    int accepted; /* the interval, or 0 when refused */
    const char *message;
};

void PrintTo(const IntervalTextCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class IntervalTextTest : public DatalogTest,
                         public ::testing::WithParamInterface<IntervalTextCase> {};

TEST_P(IntervalTextTest, IsAcceptedOrRefusedWithItsMessage)
{
    const IntervalTextCase &c = GetParam();
    IntervalAnswer reply{c.text, &popups};
    RT_PostCall(IntervalAnswer::Answer, &reply);
    ASSERT_EQ(DataLoggingIntervalMain(), 0);
    EXPECT_EQ(RT_TestFindPanel("LogIntervalSelection.uir"), 0) << "the dialog is discarded";
    if (c.accepted) {
        EXPECT_FALSE(reply.refused);
        EXPECT_EQ(DidUserSelectToLogData(), 1);
        EXPECT_EQ(GetCurrentDataloggingInterval(), c.accepted);
    } else {
        ASSERT_TRUE(reply.refused);
        EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Datalogging Setup Error");
        EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, c.message);
        EXPECT_EQ(DidUserSelectToLogData(), 0);
    }
}

const char kBelow[] =
    "Datalogging interval can not be less than 1 second.\r\nPlease edit this value to continue.";
const char kAbove[] = "Datalogging interval can not be more than 300 seconds.\r\n"
                      "Please edit this value to continue.";
const char kInvalid[] = "Invalid character(s) in the datalogging interval field.\r\n"
                        "Please edit this value to continue.";

INSTANTIATE_TEST_SUITE_P(
    Texts, IntervalTextTest,
    ::testing::Values(
        IntervalTextCase{"Zero", "0", 0, kBelow}, IntervalTextCase{"TwoZeros", "00", 0, kBelow},
        IntervalTextCase{"Max", "300", 300, ""}, IntervalTextCase{"LeadingZero", "0300", 300, ""},
        IntervalTextCase{"AboveMax", "301", 0, kAbove},
        IntervalTextCase{"Fraction", "1.5", 0, kInvalid},
        IntervalTextCase{"Negative", "-3", 0, kInvalid},
        IntervalTextCase{"TrailingBlank", "5 ", 0, kInvalid},
        IntervalTextCase{"Empty", "", 0,
                         "Please enter datalogging interval information to continue."}),
    [](const ::testing::TestParamInfo<IntervalTextCase> &info) { return info.param.name; });

TEST_F(DatalogTest, IntervalDialogOffersTheLastIntervalAndCancelStartsNothing)
{
    startLogging(7);
    commitStop();
    struct Probe {
        std::string shown;
        static void CheckAndCancel(void *data)
        {
            int panel = RT_TestFindPanel("LogIntervalSelection.uir");
            if (panel == 0) {
                RT_PostCall(CheckAndCancel, data);
                return;
            }
            static_cast<Probe *>(data)->shown = AppTest::text(panel, INTERVAL_VALUE);
            RT_TestCommit(panel, INTERVAL_CANCEL_BUTTON);
        }
    } probe;
    RT_PostCall(Probe::CheckAndCancel, &probe);
    commitStart();
    EXPECT_EQ(probe.shown, "7");
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(popups.count(RT_POPUP_FILE_SELECT), 1) << "only the first start asked for a file";
    EXPECT_FALSE(gDataLogging);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_FALSE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
}

TEST_F(DatalogTest, ExistingFileIsEmptiedOnlyWhenOverwritingIsConfirmed)
{
    for (int yes : {0, 1}) {
        writeFile("old.csv", "keep me\r");
        answer = {"1", &popups};
        RT_PostCall(IntervalAnswer::Answer, &answer);
        popups.answerFile(VAL_NEW_FILE_SELECTED, "old.csv"); /* a bare name: the start folder */
        popups.answerConfirm(yes);
        commitStart();
        EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).title, "Overwritten Confirmation");
        EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).message,
                  "Selected file is already existed. Do you want to overwrite its contents?");
        EXPECT_EQ(Sondrix_DatalogIsActive(), yes == 1);
        commitStop();
        EXPECT_EQ(readFile("old.csv"), yes ? std::string(kUnknownHeader) : "keep me\r");
    }
}

TEST_F(DatalogTest, FileThatCannotBeCreatedIsReported)
{
    answer = {"1", &popups};
    RT_PostCall(IntervalAnswer::Answer, &answer);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("no-such-folder/log.csv"));
    commitStart();
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).title, "Log File Error");
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Unable to Create a Log File!!");
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_FALSE(gDataLogging);
    EXPECT_EQ(gLockedTab, -1);
    EXPECT_FALSE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
    EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON));
}

TEST_F(DatalogTest, RowsThatCannotBeAppendedAreKeptAndWrittenLater)
{
    startLogging(1);
    Sondrix_DatalogRestartCadence();
    feed(50); /* still below 4999 characters: nothing written yet */
    BlockOpens();
    feed(250, 12.3f, "N/A", 51); /* overflows: every write fails meanwhile */
    EXPECT_NE(statusLines().find("cannot be written (Permission denied)"), std::string::npos)
        << statusLines();
    EXPECT_EQ(CSV_PendingRowCount(), 300);

    RT_TestClearFaults();
    feed(1, 12.3f, "N/A", 301); /* the next write takes everything */
    EXPECT_EQ(statusLines(), "Data are being logged every second to: log.csv");
    EXPECT_EQ(rows(readFile("log.csv")), 4 + 301);

    /* A stop whose write fails says how many rows did not reach the file. */
    feed(5, 12.3f, "N/A", 302);
    BlockOpens();
    popups.answerConfirm(0); /* not saved elsewhere ... */
    popups.answerConfirm(1); /* ... but knowingly discarded */
    commitStop();
    EXPECT_EQ(popups.all().at(popups.all().size() - 3).message,
              "Error: 5 logged rows could not be written to " + path("log.csv") + "!!");
    EXPECT_EQ(popups.all().at(popups.all().size() - 3).title, "Log File Error");
}

/* A write the disk cuts short or refuses, once, at the first write of a
 * log's rows (the first minute's): the next write sends only what did not
 * land, so the file ends byte for byte as an undisturbed log would, with
 * no row torn or doubled. */
TEST_F(DatalogTest, AWriteCutShortOrRefusedLeavesTheFileAsAnUndisturbedLog)
{
    startLogging(1, "calm.csv");
    feed(70);
    commitStop();
    const std::string calm = readFile("calm.csv");
    const long row = long(LoggedRows(1, 1).size());
    ASSERT_EQ(calm, kUnknownHeader + LoggedRows(1, 70));

    struct Cut {
        int call;
        int fault;
        long bytes;
    };
    const Cut cuts[] = {
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 1},
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, row - 1},
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, row},
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, row + 1},
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 2 * row},
        {RT_CALL_FILE_WRITE, RT_FAULT_SHORT_WRITE, 60 * row + 7},
        {RT_CALL_FILE_WRITE, RT_FAULT_NO_SPACE, 0},
        {RT_CALL_FILE_OPEN, RT_FAULT_NO_PERMISSION, 0},
    };
    int n = 0;
    for (const Cut &cut : cuts) {
        const std::string name = "cut" + std::to_string(n++) + ".csv";
        startLogging(1, name);
        ASSERT_EQ(RT_TestArmFault(cut.call, 1, cut.fault, cut.bytes, 1), 0);
        feed(61); /* the first write: the oldest row has waited a minute */
        EXPECT_NE(statusLines().find("cannot be written"), std::string::npos)
            << name << ": " << statusLines();
        const std::string landed = readFile(name);
        EXPECT_TRUE(calm.compare(0, landed.size(), landed) == 0 && landed.back() == '\r')
            << name << " holds whole rows only, meanwhile";
        const int whole = cut.fault == RT_FAULT_SHORT_WRITE ? int(cut.bytes / row) : 0;
        EXPECT_EQ(CSV_PendingRowCount(), 61 - whole) << name << " counts what is kept";
        feed(9, 12.3f, "N/A", 62);
        commitStop();
        EXPECT_EQ(readFile(name), calm) << name << " after " << cut.bytes << " bytes";
        EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0) << name;
        RT_TestClearFaults();
    }
}

enum class Loss { Deleted, ReplacedByAFile, ReplacedByAFolder, VanishesAtTheWrite,
                  VanishesAtTheOpen, DeletedBesideATakenName };

struct LossCase {
    const char *name;
    Loss loss;
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class DatalogLossTest : public DatalogTest, public ::testing::WithParamInterface<LossCase> {};

/* The log's file goes away or another takes its path while rows are
 * logged: the next write notices, says so on both data pages, and goes on
 * in a new file that starts with the header, leaving any other file as it
 * was. The rows of the write that noticed are all in the new file. */
TEST_P(DatalogLossTest, LogGoesOnInANewFileWithTheHeader)
{
    const LossCase &c = GetParam();
    startLogging(1, "run.csv");
    feed(61); /* the first minute's rows reach run.csv */
    ASSERT_EQ(readFile("run.csv"), kUnknownHeader + LoggedRows(1, 61));
    std::string newName = "run-2.csv";
    switch (c.loss) {
    case Loss::Deleted: unlink(path("run.csv").c_str()); break;
    case Loss::ReplacedByAFile:
        unlink(path("run.csv").c_str());
        writeFile("run.csv", "someone else's\r");
        break;
    case Loss::ReplacedByAFolder:
        unlink(path("run.csv").c_str());
        mkdir(path("run.csv").c_str(), 0700);
        break;
    case Loss::VanishesAtTheWrite:
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_VANISHED, 0, 1), 0);
        break;
    case Loss::VanishesAtTheOpen:
        ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_OPEN, 1, RT_FAULT_VANISHED, 0, 1), 0);
        break;
    case Loss::DeletedBesideATakenName:
        unlink(path("run.csv").c_str());
        writeFile("run-2.csv", "taken\r");
        newName = "run-3.csv";
        break;
    }
    feed(61, 12.3f, "N/A", 62); /* the next write, a minute later */
    EXPECT_EQ(statusLines(),
              "Data are now logged to: " + newName + " (run.csv was deleted or replaced)");
    EXPECT_EQ(readFile(newName), kUnknownHeader + LoggedRows(62, 122));
    feed(3, 12.3f, "N/A", 123);
    commitStop();
    EXPECT_EQ(readFile(newName), kUnknownHeader + LoggedRows(62, 125));
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
    if (c.loss == Loss::ReplacedByAFile) {
        EXPECT_EQ(readFile("run.csv"), "someone else's\r");
    }
    if (c.loss == Loss::DeletedBesideATakenName) {
        EXPECT_EQ(readFile("run-2.csv"), "taken\r");
    }
    if (c.loss == Loss::VanishesAtTheOpen) {
        EXPECT_FALSE(FileExists(path("run.csv").c_str(), nullptr))
            << "no headless file is left where the old one was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DatalogLossTest,
    ::testing::Values(LossCase{"Deleted", Loss::Deleted},
                      LossCase{"ReplacedByAFile", Loss::ReplacedByAFile},
                      LossCase{"ReplacedByAFolder", Loss::ReplacedByAFolder},
                      LossCase{"VanishesAtTheWrite", Loss::VanishesAtTheWrite},
                      LossCase{"VanishesAtTheOpen", Loss::VanishesAtTheOpen},
                      LossCase{"DeletedBesideATakenName", Loss::DeletedBesideATakenName}),
    [](const ::testing::TestParamInfo<LossCase> &info) { return info.param.name; });

/* The log's folder goes away: the status lines say the rows cannot be
 * written while it is missing; once it is back, the rows kept meanwhile
 * go into a new file with the header. */
TEST_F(DatalogTest, ALogWhoseFolderWasRemovedGoesOnOnceTheFolderIsBack)
{
    mkdir(path("runs").c_str(), 0700);
    startLogging(1, "runs/run.csv");
    feed(30);
    ASSERT_EQ(rename(path("runs").c_str(), path("runs.old").c_str()), 0);
    feed(31, 12.3f, "N/A", 31); /* the write at a minute fails */
    EXPECT_EQ(statusLines(), "The data log run.csv cannot be written (No such file or "
                             "directory); 61 rows are kept and tried again.");
    mkdir(path("runs").c_str(), 0700);
    feed(60, 12.3f, "N/A", 62); /* the next try, a minute later */
    EXPECT_EQ(statusLines(), "Data are now logged to: run-2.csv (run.csv was deleted or replaced)");
    EXPECT_EQ(readFile("runs/run-2.csv"), kUnknownHeader + LoggedRows(1, 121));
    EXPECT_EQ(readFile("runs.old/run.csv"), kUnknownHeader);
    commitStop();
}

/* Stop while the log cannot be written: the rows stay until they are
 * saved to another file through the file dialog, or discarded after a
 * second question; a save that fails asks again. */
TEST_F(DatalogTest, StopWithUnwritableRowsKeepsThemUntilSavedOrDiscarded)
{
    startLogging(1);
    feed(5);
    /* The stop's write fails, then the first save's. */
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 2), 0);
    /* Not saved, not discarded, saved; saved again: the failed save left
     * no file behind, so the name is new again. */
    for (int answer : {0, 0, 1, 1})
        popups.answerConfirm(answer);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("saved.csv"));
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("saved.csv"));
    commitStop();

    std::vector<std::string> asked;
    for (const RecordedPopup &p : popups.all())
        if (p.kind != RT_POPUP_FILE_SELECT || asked.size() > 0)
            asked.push_back(p.title + ": " + p.message);
    const std::string lost = "Log File Error: Error: 5 logged rows could not be written to ";
    const std::string save =
        "Unwritten Rows: Save the 5 logged rows that could not be written to another file?";
    const std::vector<std::string> expected = {
        lost + path("log.csv") + "!!",
        save,
        "Discard Rows: Discard the 5 logged rows? They are in no file and cannot be recovered.",
        save,
        "Select File Name: ",
        lost + path("saved.csv") + "!!",
        save,
        "Select File Name: ",
    };
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(readFile("saved.csv"), kUnknownHeader + LoggedRows(1, 5));
    EXPECT_EQ(readFile("log.csv"), kUnknownHeader);
    EXPECT_EQ(statusLines(), "5 logged rows were saved to: saved.csv");
    EXPECT_EQ(CSV_PendingRowCount(), 0);

    /* Discarded knowingly: nothing else is asked and nothing is kept. */
    startLogging(1, "second.csv");
    feed(3);
    BlockOpens();
    popups.answerConfirm(0);
    popups.answerConfirm(1);
    const int files = popups.count(RT_POPUP_FILE_SELECT);
    commitStop();
    EXPECT_EQ(popups.last(RT_POPUP_CONFIRM).title, "Discard Rows");
    EXPECT_EQ(popups.count(RT_POPUP_FILE_SELECT), files);
    EXPECT_EQ(CSV_PendingRowCount(), 0);
}

TEST_F(DatalogTest, PendingRowsReachTheFileOnceTheOldestWaitedAMinute)
{
    startLogging(300);
    Sondrix_DatalogRestartCadence();
    feed(60); /* reading 1 is logged; 59 seconds later it still waits */
    EXPECT_EQ(readFile("log.csv"), kUnknownHeader);
    feed(1, 12.3f, "N/A", 61);
    EXPECT_EQ(readFile("log.csv"), std::string(kUnknownHeader) + "03/03/2021,08:15:42,12.30,N/A\r");
    EXPECT_TRUE(Sondrix_DatalogIsActive());
}

enum class Ending { StopButton, LinkLost, Shutdown, Sigterm, Logout, WindowDestroyed };

const char *EndingName(Ending ending)
{
    switch (ending) {
    case Ending::StopButton: return "StopButton";
    case Ending::LinkLost: return "LinkLost";
    case Ending::Sigterm: return "Sigterm";
    case Ending::Logout: return "Logout";
    case Ending::WindowDestroyed: return "WindowDestroyed";
    default: return "Shutdown";
    }
}

void PrintTo(Ending ending, std::ostream *out)
{
    *out << EndingName(ending);
}

class DatalogEndingTest : public DatalogTest, public ::testing::WithParamInterface<Ending> {};

// The window's close item while a log runs: refused, with the reason in a
// popup; once the log is stopped it quits as Quit does.
// The About box opened while a log runs gives Quit and the Sensor and
// Calibration pages back dimmed.
TEST_F(DatalogTest, AboutWhileLoggingKeepsQuitDimmed)
{
    startLogging(1);
    ASSERT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    ASSERT_TRUE(tabDimmed(MAIN_TAB_PAGE_INDEX));
    RT_PostCall([](void *) { RT_TestCommit(RT_TestFindPanel("Sondrix_About.uir"), ABOUT_QUIT_BUTTON); },
                nullptr);
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
    EXPECT_EQ(RT_TestFindPanel("Sondrix_About.uir"), 0);
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_TRUE(tabDimmed(MAIN_TAB_PAGE_INDEX));
    EXPECT_TRUE(tabDimmed(CALIBRATION_TAB_PAGE_INDEX));
    EXPECT_TRUE(Sondrix_DatalogIsActive());
}

TEST_F(DatalogTest, ClosingTheWindowWhileLoggingIsRefusedWithAWord)
{
    startLogging(1);
    ASSERT_EQ(RT_TestClosePanel(gMainPanel), 0);
    ASSERT_EQ(popups.count(RT_POPUP_MESSAGE), 1);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message,
              "Datalogging is running: stop logging before closing the window.");
    EXPECT_EQ(statusLines(), "Data are being logged every second to: log.csv")
        << "the log's line stays as it was";
    EXPECT_TRUE(Sondrix_DatalogIsActive());
    EXPECT_EQ(Sondrix_Comm_IsQuitRequested(), 0);

    commitStop();
    ASSERT_EQ(RT_TestClosePanel(gMainPanel), 0);
    EXPECT_EQ(Sondrix_Comm_IsQuitRequested(), 1);
}

TEST_P(DatalogEndingTest, WritesEveryPendingRow)
{
    startLogging(1);
    Sondrix_DatalogRestartCadence();
    feed(10);
    switch (GetParam()) {
    case Ending::StopButton:
        commitStop();
        break;
    case Ending::LinkLost:
        Sondrix_DatalogStopBecauseLinkLost();
        EXPECT_EQ(statusLines(), "Datalogging stopped: the link to the sensor was lost.");
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
        EXPECT_FALSE(gDataLogging);
        EXPECT_EQ(gLockedTab, -1);
        EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON));
        break;
    case Ending::Shutdown:
        Sondrix_Comm_ReqToQuit();
        Sondrix_ShutDown();
        started = false;
        break;
    case Ending::Sigterm:
        /* The signal ends the main loop as Quit would (even though Quit is
         * dimmed while logging), and the ordinary shutdown follows. */
        raise(SIGTERM);
        Sondrix_RunMainLoop();
        Sondrix_ShutDown();
        started = false;
        break;
    case Ending::Logout:
        RT_TestSessionLogout();
        Sondrix_RunMainLoop();
        Sondrix_ShutDown();
        started = false;
        break;
    case Ending::WindowDestroyed:
        ASSERT_EQ(RT_TestDestroyWindow(gMainPanel), 0);
        Sondrix_RunMainLoop();
        Sondrix_ShutDown();
        started = false;
        break;
    }
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_EQ(rows(readFile("log.csv")), 4 + 10);
}

INSTANTIATE_TEST_SUITE_P(Ways, DatalogEndingTest,
                         ::testing::Values(Ending::StopButton, Ending::LinkLost, Ending::Shutdown,
                                           Ending::Sigterm, Ending::Logout,
                                           Ending::WindowDestroyed),
                         [](const ::testing::TestParamInfo<Ending> &info) {
                             return std::string(EndingName(info.param));
                         });

TEST_F(DatalogTest, AFieldBeyondTheRowLimitIsLeftOut)
{
    startLogging(1);
    std::string longUnit(CSV_ROW_LIMIT, 'u');
    Sondrix_DatalogRestartCadence();
    Sondrix_DatalogApplyCadence(1, At(0), 1.0f, longUnit.c_str());
    commitStop();
    EXPECT_EQ(readFile("log.csv"), std::string(kUnknownHeader) + "03/03/2021,08:15:42,1.00\r");
}

/* The row whose end overflows the pending text into a write that fails
 * says so; it stays pending and goes with the next write. */
TEST_F(DatalogTest, AnEndedRowWhoseWriteFailedGivesMinusOne)
{
    startLogging(1);
    const std::string field(90, 'f');
    const std::string row = field + "\r";
    std::string rows;
    ASSERT_EQ(RT_TestArmFault(RT_CALL_FILE_WRITE, 1, RT_FAULT_NO_SPACE, 0, 1), 0);
    int result = 1, n = 0;
    while (result == 1 && n++ < 100) {
        result = CSV_AddDataToRowInfo(Sondrix_DatalogFilePath(), field.c_str(), 1);
        rows += row;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(n, CSV_PENDING_LIMIT / int(row.size()) + 1) << "the row that overflowed";
    EXPECT_EQ(CSV_AddDataToRowInfo(Sondrix_DatalogFilePath(), field.c_str(), 1), 1);
    commitStop();
    EXPECT_EQ(readFile("log.csv"), kUnknownHeader + rows + row);
}

/* The whole road: the table page collects from a streaming sensor, the
 * cadence logs what the collection hands it, and a sensor that goes away
 * mid-log ends the log with every row on disk and the window as before a
 * connection. */
TEST_F(DatalogTest, StreamedReadingsAreLoggedAndALostLinkEndsTheLogWithItsRows)
{
    keepLostLinksLost();
    sim::SimSensor &sensor = addSensor(1);
    connect();
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    startLogging(1);
    ASSERT_TRUE(gRealTimeCollecting) << "collection goes on once the dialogs are closed";
    RT_TestSetClock(3823748142.0, 1);
    // Ticks five times as often, a reading taken at the next one; the
    // rows' minute in waiting stays far off however slow the machine.
    RT_TestSetClockSpeed(5);
    sensor.setWireRateStream(true);
    /* The header is on disk already: only readings are pending. One
     * reading a second is taken at most, and stamps keep with the clock: a
     * second passes with every reading taken. */
    ASSERT_TRUE(waitUntil([] {
        static unsigned long taken = 0;
        if (gReadingsTaken != taken)
            RT_TestAdvanceClock(1.0);
        taken = gReadingsTaken;
        return CSV_PendingRowCount() >= 20;
    }, 10000)) << CSV_PendingRowCount();

    sensor.hangUp();
    ASSERT_TRUE(waitUntil([] { return !gDeviceConnected; }, 5000));
    EXPECT_FALSE(Sondrix_DatalogIsActive());
    EXPECT_FALSE(gDataLogging);
    EXPECT_FALSE(gRealTimeCollecting);
    EXPECT_EQ(gDataResultRecHead, nullptr);
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_EQ(statusLines(), "Datalogging stopped: the link to the sensor was lost.");
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "The connection to the SONDRIX was lost. "
              "Datalogging stopped: the link to the sensor was lost.");

    const std::string log = readFile("log.csv");
    const int logged = rows(log) - 4;
    EXPECT_GE(logged, 20);
    EXPECT_EQ(CSV_PendingRowCount(), 0) << "nothing left unwritten";
    /* A data row: date, time, the reading with two decimals, the unit. */
    const size_t firstRow = log.find("Units\r") + 6;
    const std::string row = log.substr(firstRow, log.find('\r', firstRow) - firstRow);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 3) << row;
    EXPECT_EQ(row.substr(row.rfind(',') + 1), "mg/L") << row;
    RT_TestClearClock();
}

} // namespace
