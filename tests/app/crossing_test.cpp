// Where two paths cross: an event (the cable pulled, the sensor silent,
// the program stalled, the PC clock stepped, a second copy started,
// SIGTERM) while something is open (a dialog, a question, a data page, a
// file view, a log). The walk tries every pair and checks, after each,
// that the run state's invariants hold and that the window says what is
// so; the cases before it are crossings that once showed a false state.
#include <signal.h>

#include <QDir>
#include <QProcess>
#include <QString>

#include <functional>
#include <set>
#include <string>

#include "LogIntervalSelection_uir.h"
#include "MessageBox_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "readings/datalog.h"
#include "tests/app/app_fixture.h"

namespace {

const char kResultFile[] = "Run 7\r\nDate & Time,Value\r\n03/01/2026 10:00:00,1.5\r\n";

class CrossingTest : public AppTest {
protected:
    void TearDown() override
    {
        RT_SetPopupResponder(nullptr, nullptr);
        RT_TestClearClock();
        AppTest::TearDown();
    }

    static std::string Message() { return text(gMainTabPanel, MAIN_MESSAGE); }
    static std::string DataStatus() { return text(gRealTimeTabPanel, RTDATA_DATALOG_MESSAGE); }
    static bool Looking()
    {
        return Message().rfind("The connection to the SONDRIX was lost at ", 0) == 0;
    }
    static bool FoundAgain() { return Message().rfind("Found the SONDRIX again on COM", 0) == 0; }
    /* The lost sensor, plugged in again, is found: its new port was found
     * missing before, and is tried again only half a second later, so the
     * ticks pass by hand (each probe still takes the time the sensor
     * takes to answer). */
    bool FindsTheSensorAgain()
    {
        for (int tick = 0; tick < 100 && !FoundAgain(); tick++)
            RT_TestAdvanceClock(tickMs / 1000.0);
        return waitUntil(FoundAgain, 10000);
    }

    void startConnected()
    {
        sensor = &addSensor(3);
        startApp();
        connect();
        ASSERT_EQ(Sondrix_Comm_IsDeviceConnected(), 1) << Message();
        ASSERT_TRUE(writeFile("result.csv", kResultFile));
    }

    void enterTablePage()
    {
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
        ASSERT_EQ(gShownPage, REALTIME_TAB_PAGE_INDEX);
        ASSERT_TRUE(sensor->streaming());
    }

    /* The live table's rows. */
    static int TableRows()
    {
        int rows = 0;
        GetNumTableRows(gRealTimeTabPanel, RTDATA_TABLE, &rows);
        return rows;
    }

    /* Readings as the sensor sends them once a second, each shown before
     * the next. */
    void sendReadings(int count)
    {
        for (int n = 0; n < count; n++) {
            const int rows = TableRows();
            RT_TestAdvanceClock(1.0);
            sensor->injectBytes(std::to_string(n + 1) + ".500\r\n");
            ASSERT_TRUE(waitUntil([&] { return TableRows() > rows; }, 5000)) << "reading " << n + 1;
        }
    }

    sim::SimSensor *sensor = nullptr;
};

/* Calls fn once the panel of that resource file is open, from inside its
 * loop. */
struct InsidePanel {
    const char *file;
    std::function<void(int panel)> fn;
    bool ran = false;
    int passesLeft = 10000; /* of event processing, before it gives up */

    /* A call still posted when its InsidePanel has gone does nothing. */
    static std::set<const void *> &Live()
    {
        static std::set<const void *> live;
        return live;
    }
    ~InsidePanel() { Live().erase(this); }

    static void Run(void *data)
    {
        if (Live().count(data) == 0)
            return;
        auto *self = static_cast<InsidePanel *>(data);
        const int panel = RT_TestFindPanel(self->file);
        if (panel <= 0) {
            if (--self->passesLeft > 0)
                RT_PostCall(Run, data);
            return;
        }
        self->ran = true;
        self->fn(panel);
    }
    void post()
    {
        Live().insert(this);
        RT_PostCall(Run, this);
    }
};

// The cable is pulled while the interval dialog is open; the operator
// confirms, and the sensor comes back on another COM number. The sensor is
// told to stream again and the rows reach the table and the log.
TEST_F(CrossingTest, UnplugDuringTheIntervalDialogThenReplugStreamsAndLogsAgain)
{
    startConnected();
    enterTablePage();
    InsidePanel inside{"LogIntervalSelection.uir", [&](int panel) {
                           sensor->hangUp();
                           ASSERT_TRUE(waitUntil(Looking, 5000)) << Message();
                           RT_TestTypeText(panel, INTERVAL_VALUE, "1");
                           RT_TestCommit(panel, INTERVAL_OK_BUTTON);
                       }};
    inside.post();
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("run.csv"));
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    ASSERT_TRUE(inside.ran);
    ASSERT_TRUE(Sondrix_DatalogIsActive());

    ASSERT_TRUE(sensor->plugIn(5)) << sensor->lastError();
    ASSERT_TRUE(FindsTheSensorAgain()) << Message();
    EXPECT_TRUE(sensor->streaming()) << "the sensor was not told to stream again";
    EXPECT_TRUE(gRealTimeCollecting);
    sendReadings(3);
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_STOP_DATALOGGING_BUTTON), 0);
    const std::string log = readFile("run.csv");
    EXPECT_NE(log.find(",3.50,"), std::string::npos) << log;
}

// A result file opened from the Sensor page collects nothing: a log cannot
// start there (it would write only its header while the page says the
// sensor is silent), and Get Data stays the Sensor page's.
TEST_F(CrossingTest, NoLogStartsFromAFileViewWithoutACollection)
{
    startConnected();
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    ASSERT_EQ(activeTab(), REALTIME_TAB_PAGE_INDEX);
    EXPECT_EQ(DataStatus(), "Result file: " + path("result.csv"));

    EXPECT_TRUE(dimmed(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON));
    InsidePanel dialog{"LogIntervalSelection.uir",
                       [](int panel) { RT_TestCommit(panel, INTERVAL_CANCEL_BUTTON); }, false, 50};
    dialog.post();
    EXPECT_NE(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    EXPECT_FALSE(dialog.ran) << "the interval dialog opened";
    EXPECT_FALSE(gDataLogging);
    EXPECT_FALSE(gRealTimeCollecting);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_EQ(popups.count(RT_POPUP_FILE_SELECT), 1) << "no log file was asked for";
}

// A streaming sensor keeps the data pages dimmed after Polling is chosen
// (here the sensor ignores 'P') until the task guard is done: the About
// box is done with it, and the pages come back.
TEST_F(CrossingTest, AboutReleasesTheDataPagesAStreamingSensorHeld)
{
    sensor = &addSensor(3);
    sensor->setReplyOverride('M', std::string("Streaming 2 seconds between readings"));
    startApp();
    connect();
    ASSERT_EQ(gDeviceMode, DEVICE_MODE_STREAMING);
    ASSERT_TRUE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    sensor->ignoreCommand('P', -1);
    {
        UnansweredRepliesTimeOut timeOuts(*sensor, tickMs);
        ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    }
    ASSERT_TRUE(tabDimmed(REALTIME_TAB_PAGE_INDEX));

    InsidePanel inside{"Sondrix_About.uir",
                       [](int panel) { RT_TestCommit(panel, ABOUT_QUIT_BUTTON); }};
    inside.post();
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
    ASSERT_TRUE(inside.ran);
    EXPECT_FALSE(tabDimmed(REALTIME_TAB_PAGE_INDEX));
    EXPECT_FALSE(tabDimmed(GRAPH_TAB_PAGE_INDEX));
    EXPECT_FALSE(tabDimmed(CALIBRATION_TAB_PAGE_INDEX));
}

// A file that cannot be opened leaves no earlier file named over the
// emptied graph.
TEST_F(CrossingTest, AFailedOpenOnTheGraphViewNamesNoEarlierFile)
{
    startConnected();
    enterTablePage();
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
    ASSERT_EQ(activeTab(), GRAPH_TAB_PAGE_INDEX);
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    ASSERT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "Result file: " + path("result.csv"));

    ASSERT_TRUE(writeFile("empty.csv", ""));
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("empty.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    EXPECT_EQ(popups.last(RT_POPUP_MESSAGE).message, "Error: Selected Result File is empty!!");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), "");
    EXPECT_FALSE(gDataViewsShowFile) << "live readings are shown again";
}

// While a log runs its line stays on both pages: a warning of dropped
// readings, a result file shown and a file refused are said after it.
TEST_F(CrossingTest, TheLogsLineStaysWithWarningsAndFilesShown)
{
    startConnected();
    enterTablePage();
    InsidePanel inside{"LogIntervalSelection.uir", [](int panel) {
                           RT_TestTypeText(panel, INTERVAL_VALUE, "5");
                           RT_TestCommit(panel, INTERVAL_OK_BUTTON);
                       }};
    inside.post();
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("fast.csv"));
    ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON), 0);
    const std::string logLine = "Data are being logged every 5 seconds to: fast.csv";
    ASSERT_EQ(DataStatus(), logLine);

    // Four readings at one instant: the allowance takes three.
    RT_TestSetClock(3981348123.0, 0);
    sensor->injectBytes("1.0\r\n2.0\r\n3.0\r\n4.0\r\n");
    ASSERT_TRUE(waitUntil([] { return DataStatus() != "Data are being logged every 5 seconds to: fast.csv"; }, 5000));
    EXPECT_EQ(DataStatus(), logLine + " | The SONDRIX sends faster than asked: 1 reading dropped.");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), DataStatus());

    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    EXPECT_EQ(DataStatus(), logLine + " | Result file: " + path("result.csv"));

    ASSERT_TRUE(writeFile("notes.csv", "no header here\r\n"));
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("notes.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    EXPECT_EQ(DataStatus(), logLine +
                                " | This file has no \"Date & Time\" header line, so it is not a "
                                "result file.");
    EXPECT_EQ(text(gGraphTabPanel, GRAPH_DATALOG_MESSAGE), DataStatus());
    EXPECT_TRUE(Sondrix_DatalogIsActive());
}

// A result file shown on the data pages stays named while the collection
// behind it says the sensor has gone quiet.
TEST_F(CrossingTest, TheShownFileStaysNamedWhenReadingsAreOverdue)
{
    startConnected();
    enterTablePage();
    popups.answerFile(VAL_EXISTING_FILE_SELECTED, path("result.csv"));
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN), 0);
    const std::string fileLine = "Result file: " + path("result.csv");
    ASSERT_EQ(DataStatus(), fileLine);
    sensor->injectBytes("1.0\r\n");
    ASSERT_TRUE(waitUntil([] { return gReadingsTaken > 0; }, 5000));
    for (int second = 0; second < 5; second++)
        RT_TestAdvanceClock(1.0);
    EXPECT_EQ(DataStatus().rfind(fileLine + " | No reading from the SONDRIX for ", 0), 0u)
        << DataStatus();
}

} // namespace

// ---- The walk ----------------------------------------------------------

namespace {

enum class Open {
    IntervalDialog,
    LogFileDialog,
    OpenFileDialog,
    BaudDialog,
    AboutBox,
    FactoryQuestion,
    PreviousQuestion,
    CalibBlankPrompt,
    CalibStandardPrompt,
    CalibSaveQuestion,
    TablePage,
    GraphPage,
    FileView,
    LogRunning,
};
enum class Event {
    Unplug,
    ReplugElsewhere,
    Silent10s,
    Stalled8s,
    ClockAhead1h,
    ClockBack1h,
    SecondCopy,
    Sigterm,
};

const char *NameOf(Open open)
{
    switch (open) {
    case Open::IntervalDialog: return "IntervalDialog";
    case Open::LogFileDialog: return "LogFileDialog";
    case Open::OpenFileDialog: return "OpenFileDialog";
    case Open::BaudDialog: return "BaudDialog";
    case Open::AboutBox: return "AboutBox";
    case Open::FactoryQuestion: return "FactoryQuestion";
    case Open::PreviousQuestion: return "PreviousQuestion";
    case Open::CalibBlankPrompt: return "CalibBlankPrompt";
    case Open::CalibStandardPrompt: return "CalibStandardPrompt";
    case Open::CalibSaveQuestion: return "CalibSaveQuestion";
    case Open::TablePage: return "TablePage";
    case Open::GraphPage: return "GraphPage";
    case Open::FileView: return "FileView";
    case Open::LogRunning: return "LogRunning";
    }
    return "?";
}

const char *NameOf(Event event)
{
    switch (event) {
    case Event::Unplug: return "Unplug";
    case Event::ReplugElsewhere: return "ReplugElsewhere";
    case Event::Silent10s: return "Silent10s";
    case Event::Stalled8s: return "Stalled8s";
    case Event::ClockAhead1h: return "ClockAhead1h";
    case Event::ClockBack1h: return "ClockBack1h";
    case Event::SecondCopy: return "SecondCopy";
    case Event::Sigterm: return "Sigterm";
    }
    return "?";
}

struct Crossing {
    Open open;
    Event event;
};

class CrossingWalk : public CrossingTest, public ::testing::WithParamInterface<Crossing> {
protected:
    void TearDown() override
    {
        signal(SIGTERM, SIG_DFL);
        CrossingTest::TearDown();
    }

    /* The event, from wherever the walk stands (inside a dialog's loop or
     * a question). */
    void fire()
    {
        fired = true;
        switch (GetParam().event) {
        case Event::Unplug:
        case Event::ReplugElsewhere:
            sensor->hangUp();
            EXPECT_TRUE(waitUntil(Looking, 5000)) << "the loss was not shown: " << Message();
            if (GetParam().event == Event::ReplugElsewhere) {
                EXPECT_TRUE(sensor->plugIn(7)) << sensor->lastError();
                EXPECT_TRUE(FindsTheSensorAgain()) << Message();
            }
            break;
        case Event::Silent10s:
            sensor->setSilent(true);
            for (int second = 0; second < 10; second++)
                RT_TestAdvanceClock(1.0);
            sensor->setSilent(false);
            break;
        case Event::Stalled8s: {
            RT_TestStallProgram(8.0);
            const unsigned ticks = RT_TestTickCount();
            EXPECT_TRUE(waitUntil([&] { return RT_TestTickCount() > ticks; }, 5000));
            break;
        }
        case Event::ClockAhead1h:
        case Event::ClockBack1h:
            RT_TestStepWallClock(GetParam().event == Event::ClockAhead1h ? 3600.0 : -3600.0);
            RT_TestAdvanceClock(1.0);
            break;
        case Event::SecondCopy: {
            const QString elsewhere = QString::fromStdString(path("second"));
            QDir().mkpath(elsewhere);
            QProcess second;
            second.setWorkingDirectory(elsewhere);
            second.start(QString::fromStdString(resourceDir()) + "/sondrix", {});
            EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
            EXPECT_EQ(second.exitCode(), 0);
            EXPECT_TRUE(waitUntil([] { return RT_TestRaiseRequests() >= 1; }, 5000));
            break;
        }
        case Event::Sigterm:
            raise(SIGTERM);
            EXPECT_TRUE(waitUntil([] { return Sondrix_Comm_IsQuitRequested() == 1; }, 5000));
            break;
        }
    }

    bool quitting() const { return GetParam().event == Event::Sigterm; }

    static void Respond(const RT_PopupRequest *request, RT_PopupAnswer *answer, void *data)
    {
        auto *self = static_cast<CrossingWalk *>(data);
        const Open open = self->GetParam().open;
        const bool here = (request->kind == RT_POPUP_FILE_SELECT &&
                           (open == Open::LogFileDialog || open == Open::OpenFileDialog)) ||
                          (request->kind == RT_POPUP_CONFIRM &&
                           (open == Open::FactoryQuestion ||
                            (open == Open::PreviousQuestion &&
                             std::string(request->title) == "Restoring Previous Calibration") ||
                            (open == Open::CalibSaveQuestion &&
                             std::string(request->title) == "Save New Calibrated Results")));
        /* Every popup is an open dialog of the run. */
        EXPECT_EQ(RunState_Dialog(), request->kind == RT_POPUP_FILE_SELECT ? RUN_DIALOG_FILE
                                     : request->kind == RT_POPUP_CONFIRM   ? RUN_DIALOG_QUESTION
                                                                           : RUN_DIALOG_MESSAGE)
            << request->title;
        if (here && !self->fired) {
            if (open == Open::FactoryQuestion || open == Open::PreviousQuestion) {
                EXPECT_STREQ(RunState_TaskName(RunState_Task()), "restoring");
            }
            if (open == Open::CalibSaveQuestion) {
                EXPECT_STREQ(RunState_TaskName(RunState_Task()), "calibrating");
            }
            self->fire();
        }
        if (request->kind == RT_POPUP_FILE_SELECT) {
            const bool forLog = request->allowNewFile != 0;
            answer->result = forLog ? VAL_NEW_FILE_SELECTED : VAL_EXISTING_FILE_SELECTED;
            const std::string file = self->path(forLog ? "run.csv" : "result.csv");
            snprintf(answer->path, sizeof answer->path, "%s", file.c_str());
        } else {
            /* No to every question, but a calibration is saved before a
             * restore of the previous one is asked about. */
            answer->result = open == Open::PreviousQuestion &&
                             std::string(request->title) == "Save New Calibrated Results";
        }
    }

    /* Start logging with the interval dialog answered (after the event
     * when the dialog is the place). */
    void startLogging(bool fireInDialog)
    {
        InsidePanel inside{"LogIntervalSelection.uir", [this, fireInDialog](int panel) {
                               if (fireInDialog)
                                   fire();
                               if (Sondrix_Comm_IsQuitRequested() == 1)
                                   return; /* the dialog's loop is ended */
                               RT_TestTypeText(panel, INTERVAL_VALUE, "1");
                               RT_TestCommit(panel, INTERVAL_OK_BUTTON);
                           }};
        inside.post();
        RT_TestCommit(gRealTimeTabPanel, RTDATA_START_DATALOGGING_BUTTON);
        EXPECT_TRUE(inside.ran);
    }

    /* Answers the calibration's prompts as they open: at the prompt the
     * walk stands at, the event, then Cancel; before it, OK with the
     * sensor in the solution asked for. */
    static void AnswerPrompts(void *data)
    {
        auto *self = static_cast<CrossingWalk *>(data);
        if (self->calibrationOver)
            return;
        const int box = RT_TestFindPanel("MessageBox.uir");
        if (box > 0 && box != self->promptAnswered) {
            self->promptAnswered = box;
            EXPECT_EQ(RunState_Dialog(), RUN_DIALOG_PROMPT);
            const Open open = self->GetParam().open;
            const bool here = (open == Open::CalibBlankPrompt && self->prompts == 0) ||
                              (open == Open::CalibStandardPrompt && self->prompts == 1);
            if (here && !self->fired) {
                EXPECT_STREQ(RunState_TaskName(RunState_Task()), "calibrating");
                self->fire();
            }
            if (Sondrix_Comm_IsQuitRequested() == 1)
                return;
            if (here) {
                RT_TestCommit(box, MSGBOX_CANCEL_BUTTON);
            } else {
                self->sensor->setSolution(self->prompts++ == 0 ? sim::Solution::Blank
                                                               : sim::Solution::Standard);
                RT_TestCommit(box, MSGBOX_OK_BUTTON);
            }
        }
        RT_PostCall(AnswerPrompts, data);
    }

    void calibrate()
    {
        /* The phases' 40 one-second steps pass as fast as the sensor
         * answers, and it has all the real time it needs to answer. */
        RT_TestDelaysAdvanceClock(1);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
        ASSERT_EQ(RT_TestTypeText(gCalibrationTabPanel, CALIB_CONCENTRATION, "50"), 0);
        RT_PostCall(AnswerPrompts, this);
        RT_TestCommit(gCalibrationTabPanel, CALIB_CALIBRATE_SENSOR_BUTTON);
        calibrationOver = true;
        RT_TestDelaysAdvanceClock(0);
    }

    /* Opens a dialog, fires the event inside it and closes it with the
     * button, unless the event ended its loop. */
    void fireInsideThenClose(const char *file, int closeButton, const std::function<void()> &open)
    {
        InsidePanel inside{file, [this, closeButton](int panel) {
                               fire();
                               if (Sondrix_Comm_IsQuitRequested() != 1)
                                   RT_TestCommit(panel, closeButton);
                           }};
        inside.post();
        open();
        EXPECT_TRUE(inside.ran);
    }

    /* Gets to the place and fires the event there. */
    void walk()
    {
        const Open open = GetParam().open;
        switch (open) {
        case Open::IntervalDialog:
        case Open::LogFileDialog:
            enterTablePage();
            startLogging(open == Open::IntervalDialog);
            break;
        case Open::OpenFileDialog:
            RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN);
            break;
        case Open::BaudDialog:
            fireInsideThenClose("SetNewBaudRate.uir", SETBAUD_CANCEL_BUTTON, [] {
                RT_TestCommit(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON);
            });
            break;
        case Open::AboutBox:
            fireInsideThenClose("Sondrix_About.uir", ABOUT_QUIT_BUTTON,
                                [] { RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT); });
            break;
        case Open::FactoryQuestion:
            ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
            RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_FACTORY_BUTTON);
            break;
        case Open::CalibBlankPrompt:
        case Open::CalibStandardPrompt:
        case Open::CalibSaveQuestion:
            calibrate();
            break;
        case Open::PreviousQuestion:
            calibrate(); /* saved: there is a previous calibration */
            ASSERT_FALSE(dimmed(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON));
            RT_TestCommit(gCalibrationTabPanel, CALIB_RESTORE_PREVIOUS_BUTTON);
            break;
        case Open::TablePage:
            enterTablePage();
            fire();
            break;
        case Open::GraphPage:
            enterTablePage();
            ASSERT_EQ(RT_TestCommit(gRealTimeTabPanel, RTDATA_DISPLAY_SELECTION_CHECKBOX), 0);
            fire();
            break;
        case Open::FileView:
            RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_OPEN);
            fire();
            break;
        case Open::LogRunning:
            enterTablePage();
            startLogging(false);
            ASSERT_TRUE(Sondrix_DatalogIsActive());
            fire();
            break;
        }
        EXPECT_TRUE(fired) << "the walk never stood where the event was to come";
    }

    /* What must be true after any crossing. */
    void check()
    {
        EXPECT_EQ(RunState_CheckInvariants(), 1) << RunState_FirstBrokenInvariant();
        EXPECT_EQ(RunState_Dialog(), RUN_DIALOG_NONE) << "a dialog stayed open";
        const RunLink link = RunState_Link();
        char led[64] = "";
        RT_TestAccessibleText(gMainPanel, PANEL_COMM_LED, RT_ACCESSIBLE_DESCRIPTION, led, sizeof led);
        if (quitting()) {
            EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
            EXPECT_FALSE(startedAfterQuit) << "a log started after the program was told to end";
            return;
        }
        if (link == RUN_LINK_LOOKING) {
            EXPECT_TRUE(Looking()) << Message();
            EXPECT_STREQ(led, "looking for the lost sensor");
        } else if (link == RUN_LINK_CONNECTED) {
            EXPECT_STREQ(led, "connected");
            EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
            EXPECT_FALSE(Looking()) << "the status line says a loss over a connected sensor";
        }
        EXPECT_EQ(dimmed(gMainPanel, PANEL_QUIT_BUTTON), gDataLogging)
            << "Quit is dimmed exactly while a log runs";
        if (Sondrix_DatalogIsActive()) {
            EXPECT_EQ(DataStatus().rfind("Data are being logged every second to: run.csv", 0), 0u)
                << DataStatus();
        }
        if (gDataViewsShowFile && !Sondrix_DatalogIsActive()) {
            EXPECT_EQ(DataStatus().rfind("Result file: ", 0), 0u) << DataStatus();
        }
        if (gRealTimeCollecting) {
            EXPECT_TRUE(sensor->streaming()) << "the data pages collect from a sensor not streaming";
        }
        if (RunState_Task() == RUN_TASK_DATA_PAGES || RunState_Task() == RUN_TASK_LOGGING) {
            EXPECT_TRUE(Sondrix_IsDataPage(activeTab())) << activeTab();
        }
    }

    bool fired = false;
    bool startedAfterQuit = false;
    bool calibrationOver = false;
    int promptAnswered = 0;
    int prompts = 0;
};

TEST_P(CrossingWalk, KeepsTheRunTrue)
{
    startConnected();
    RT_TestSetClock(3981348123.0, 1);
    RT_SetPopupResponder(Respond, this);
    walk();
    if (quitting())
        startedAfterQuit = Sondrix_DatalogIsActive() && GetParam().open != Open::LogRunning;
    // A little later, as the operator would see it.
    if (!quitting())
        RT_TestAdvanceClock(1.0);
    if (GetParam().event == Event::ReplugElsewhere && Looking()) {
        EXPECT_TRUE(FindsTheSensorAgain()) << Message();
    }
    check();
}

std::vector<Crossing> AllCrossings()
{
    std::vector<Crossing> all;
    for (Open open : {Open::IntervalDialog, Open::LogFileDialog, Open::OpenFileDialog,
                      Open::BaudDialog, Open::AboutBox, Open::FactoryQuestion,
                      Open::PreviousQuestion, Open::CalibBlankPrompt, Open::CalibStandardPrompt,
                      Open::CalibSaveQuestion, Open::TablePage,
                      Open::GraphPage, Open::FileView, Open::LogRunning})
        for (Event event : {Event::Unplug, Event::ReplugElsewhere, Event::Silent10s,
                            Event::Stalled8s, Event::ClockAhead1h, Event::ClockBack1h,
                            Event::SecondCopy, Event::Sigterm})
            all.push_back({open, event});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Every, CrossingWalk, ::testing::ValuesIn(AllCrossings()),
                         [](const ::testing::TestParamInfo<Crossing> &info) {
                             return std::string(NameOf(info.param.open)) + "_" +
                                    NameOf(info.param.event);
                         });

} // namespace
