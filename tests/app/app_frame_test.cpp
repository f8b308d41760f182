// The application frame: the start state, the task guard, both LEDs, the
// timer tick, the About box, the message box and quitting.
#include <gtest/gtest.h>

#include "MessageBox_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "msgbox/message_box.h"
#include "app/sondrix_main.h"
#include "devlink/device_session.h"
#include "tests/app/app_fixture.h"

namespace {

using AppFrameTest = AppTest;

// No sensor is added and connect() is not called, so everything checked here is what start-up
// alone leaves behind.
TEST_F(AppFrameTest, StartStateIsTheNoDeviceWindow)
{
    startApp();
    EXPECT_EQ(activeTab(), MAIN_TAB_PAGE_INDEX);
    EXPECT_FALSE(tabDimmed(0));
    for (int page = 1; page <= 3; page++)
        EXPECT_TRUE(tabDimmed(page)) << "page " << page;
    // Dimming and visibility are separate attributes of a tab page, so they are checked
    // separately.
    EXPECT_TRUE(tabVisible(REALTIME_TAB_PAGE_INDEX));
    EXPECT_FALSE(tabVisible(GRAPH_TAB_PAGE_INDEX));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX));
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "N/A");
    // value() and attribute() begin from -1, so an expected 0 also shows that a value was really
    // read.
    for (int led : {PANEL_COMM_LED, PANEL_STREAMING_LED}) {
        EXPECT_EQ(value(gMainPanel, led), 0);
        EXPECT_EQ(attribute(gMainPanel, led, ATTR_OFF_COLOR), COLOR_RED);
    }
    EXPECT_EQ(gCommLedState, COMM_LED_IDLE);
    EXPECT_EQ(gStreamLedState, STREAM_LED_IDLE);
    EXPECT_EQ(gDeviceBusy, 1);
    EXPECT_STREQ(gFirmwareVersion, "N/A");

    // The timer ticks and drives the device link's clock.
    unsigned stamp = TakeSystemTimeStamp();
    // The stamp has to move on by at least three, so one late step is not enough. The 5000 ms are
    // only the limit for a loaded machine.
    EXPECT_TRUE(waitUntil([&] { return TakeSystemTimeStamp() >= stamp + 3; }, 5000));
}

// One row of the table: the kind handed to the guard and what the window must look like
// afterwards. An enabledPage of -1 equals no page from 0 to 3, so all four are then expected
// dimmed.
struct GuardCase {
    int kind;
    int enabledPage; // -1: none
    bool helpDimmed;
    // False only in the TASK_CALIBRATION row: the guard dims the window for it, yet gCurrentTask
    // goes on naming the kind before it.
    bool recorded; // the kind becomes gCurrentTask
};

class TaskGuardTest : public AppTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(TaskGuardTest, DimsAllButItsPageAndTheMenus)
{
    startApp();
    const GuardCase &c = GetParam();
    // The guard held another kind before, so that this one applies.
    const int other = c.kind == TASK_MODAL_DIALOG ? TASK_GRAPH_TAB : TASK_MODAL_DIALOG;
    Sondrix_BusyWithSomeTask(other);
    Sondrix_DoneWithTheTask();
    // Ending a task does not clear gCurrentTask; it keeps the last recorded kind. That is why
    // another kind has to be put there first: a kind equal to the recorded one would change
    // nothing in the call below.
    ASSERT_EQ(gCurrentTask, other);
    Sondrix_BusyWithSomeTask(c.kind);
    // For TASK_CALIBRATION_TAB enabledPage is 1, so pages 0, 2 and 3 must be dimmed and page 1
    // must not.
    for (int page = 0; page <= 3; page++)
        EXPECT_EQ(tabDimmed(page), page != c.enabledPage) << "page " << page;
    int fileDimmed = 0, helpDimmed = 0;
    GetMenuBarAttribute(gMenuBar, MENUBAR_FILE, ATTR_DIMMED, &fileDimmed);
    GetMenuBarAttribute(gMenuBar, MENUBAR_HELP, ATTR_DIMMED, &helpDimmed);
    EXPECT_TRUE(fileDimmed);
    EXPECT_EQ(helpDimmed != 0, c.helpDimmed);
    EXPECT_EQ(gCurrentTask, c.recorded ? c.kind : other);

    // The same kind again changes nothing; the operator's pages stay.
    if (c.recorded) {
        // Page 0 is undimmed by hand as a marker. With TASK_GRAPH_TAB, for example, the first call
        // dimmed it, and a second call that did its work again would dim it once more.
        SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, 0, ATTR_DIMMED, 0);
        Sondrix_BusyWithSomeTask(c.kind);
        EXPECT_FALSE(tabDimmed(0));
    }

    // What the end of a task gives back depends on the run state. With the link lost, page 0
    // returns and page 2 stays dimmed; once connected, all four pages return. The state is changed
    // through the RunState calls, a search before the connection, because TearDown fails a test
    // whose transitions broke an invariant.
    RunState_LinkLost("");
    Sondrix_DoneWithTheTask();
    EXPECT_FALSE(tabDimmed(0));
    EXPECT_TRUE(tabDimmed(2));
    RunState_SearchBegins("");
    RunState_Connected();
    Sondrix_DoneWithTheTask();
    for (int page = 0; page <= 3; page++)
        EXPECT_FALSE(tabDimmed(page));
    // Read again because helpDimmed still holds the value from under the guard, which is 1 for the
    // kinds that dim Help.
    GetMenuBarAttribute(gMenuBar, MENUBAR_HELP, ATTR_DIMMED, &helpDimmed);
    EXPECT_FALSE(helpDimmed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TaskGuardTest,
                         ::testing::Values(GuardCase{TASK_MAIN_TAB, 0, false, true},
                                           GuardCase{TASK_CALIBRATION_TAB, 1, false, true},
                                           GuardCase{TASK_REALTIME_TAB, 2, false, true},
                                           GuardCase{TASK_GRAPH_TAB, 3, false, true},
                                           GuardCase{TASK_MODAL_DIALOG, -1, true, true},
                                           GuardCase{TASK_CALIBRATION, 1, true, false}),
                         [](const ::testing::TestParamInfo<GuardCase> &info) {
                             // GoogleTest needs a unique name for each row; the kinds differ, so
                             // their numbers are enough.
                             return "Kind" + std::to_string(info.param.kind);
                         });

/* Each LED is brought to a state by the run's transitions: first to
 * another one, then, with its colours spoilt, into the state tested. */
struct LedCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    int led;
    // Plain function pointers: the lambdas in the table convert to them only as long as they
    // capture nothing.
    void (*before)();
    void (*into)();
    int onColour;
    int offColour;
    // The LED's value straight after the transition. A blinking LED starts dark, so it is 0 there
    // too, and only the off colour (white instead of red) tells blinking from idle.
    int lit;
    LedState next;
};

class LedTest : public AppTest, public ::testing::WithParamInterface<LedCase> {};

TEST_P(LedTest, BothLedsFollowTheirTable)
{
    startApp();
    const LedCase &c = GetParam();
    c.before();
    // No row expects this colour, so the checks below pass only if the transition itself writes
    // both colours, not if they were left over from the state before.
    SetCtrlAttribute(gMainPanel, c.led, ATTR_ON_COLOR, 0x123456);
    SetCtrlAttribute(gMainPanel, c.led, ATTR_OFF_COLOR, 0x123456);
    c.into();
    EXPECT_EQ(attribute(gMainPanel, c.led, ATTR_ON_COLOR), c.onColour);
    EXPECT_EQ(attribute(gMainPanel, c.led, ATTR_OFF_COLOR), c.offColour);
    EXPECT_EQ(value(gMainPanel, c.led), c.lit);
    EXPECT_EQ(c.led == PANEL_COMM_LED ? gCommLedState : gStreamLedState, c.next);
}

void ConnectedAndStreaming()
{
    RunState_SearchBegins("");
    RunState_Connected();
    RunState_StreamingChosen();
}

// Streaming is chosen and left again, so that choosing it in the row's second step is a real
// change of state.
void ConnectedStreamingThenPolling()
{
    ConnectedAndStreaming();
    RunState_PollingChosen();
}

// The states 1 (INIT) and 3 (START_BLINK) are alike for both LEDs; the
// end states are tested apart.
INSTANTIATE_TEST_SUITE_P(
    States, LedTest,
    ::testing::Values(
        LedCase{"CommInitOnDisconnect", PANEL_COMM_LED, ConnectedAndStreaming,
                [] { RunState_Disconnected(""); }, COLOR_GREEN, COLOR_RED, 0, COMM_LED_IDLE},
        LedCase{"CommStartBlinkOnSearch", PANEL_COMM_LED, [] { RunState_LinkLost(""); },
                [] { RunState_SearchBegins(""); }, COLOR_GREEN, COLOR_WHITE, 0,
                COMM_LED_BLINKING},
        LedCase{"StreamInitWhileOverdue", PANEL_STREAMING_LED, ConnectedAndStreaming,
                [] { RunState_ReadingsOverdue("No reading from the SONDRIX for 3 s."); },
                COLOR_GREEN, COLOR_RED, 0, STREAM_LED_IDLE},
        LedCase{"StreamStartBlinkOnStreaming", PANEL_STREAMING_LED, ConnectedStreamingThenPolling,
                [] { RunState_StreamingChosen(); }, COLOR_GREEN, COLOR_WHITE, 0,
                STREAM_LED_BLINKING}),
    [](const ::testing::TestParamInfo<LedCase> &info) { return info.param.name; });

TEST_F(AppFrameTest, BlinkingAlternatesAndEndStatesHold)
{
    startApp();
    RunState_SearchBegins(""); /* the LED starts blinking */
    int lit[4];
    // The LED starts dark and each call flips it, which gives 1, 0, 1, 0. The loop does not wait
    // between calls, since a timer tick in between would flip it once more.
    for (int &v : lit) {
        Sondrix_MainTabSetComm_LED_State();
        v = value(gMainPanel, PANEL_COMM_LED);
    }
    EXPECT_EQ(lit[0], 1);
    EXPECT_EQ(lit[1], 0);
    EXPECT_EQ(lit[2], 1);
    EXPECT_EQ(lit[3], 0);

    RunState_Connected();
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 1);

    RunState_StreamingChosen();
    // One blink step is taken first, so that choosing polling has to end a blink already under
    // way.
    Sondrix_StreamingData_LED_State();
    RunState_PollingChosen();
    EXPECT_EQ(value(gMainPanel, PANEL_STREAMING_LED), 0);
    EXPECT_EQ(attribute(gMainPanel, PANEL_STREAMING_LED, ATTR_OFF_COLOR), COLOR_RED);
    // Stopped is a state of its own: overdue readings also leave the LED dark and red, but in
    // STREAM_LED_IDLE.
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);
    Sondrix_StreamingData_LED_State(); /* the tick's update keeps it */
    EXPECT_EQ(gStreamLedState, STREAM_LED_STOPPED);

    RunState_LinkLost("");
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 0);
    EXPECT_EQ(attribute(gMainPanel, PANEL_COMM_LED, ATTR_OFF_COLOR), COLOR_RED);
    // The blink step is called once more after the loss: it must not light an LED that is no
    // longer blinking.
    Sondrix_MainTabSetComm_LED_State();
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 0);
}

TEST_F(AppFrameTest, TickBlinksTheCommLedOnlyWhileItBlinks)
{
    startApp();
    RunState_SearchBegins("");
    // Three changes mean on, off and on again, so a single switch at the start of the search does
    // not pass.
    ASSERT_TRUE(waitForLedChanges(PANEL_COMM_LED, 3));

    RunState_Connected();
    unsigned stamp = TakeSystemTimeStamp();
    ASSERT_TRUE(waitUntil([&] { return TakeSystemTimeStamp() >= stamp + 3; }, 5000));
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 1);
}

// closedBy goes in and the two texts come out. They stay empty if the posted call finds no box,
// and the test's comparisons then fail.
struct AboutProbe {
    std::string software, firmware;
    int closedBy = 0; // 0 quit button, 1 close item
};

// Runs from inside the About box's own loop, so it has to be posted before the menu item is
// selected. The texts are read before the box is closed, because its panel is gone afterwards.
void ReadAndCloseAbout(void *data)
{
    auto *probe = static_cast<AboutProbe *>(data);
    int about = RT_TestFindPanel("Sondrix_About.uir");
    if (about <= 0)
        return;
    probe->software = AppTest::text(about, ABOUT_SOFTWARE_VERSION);
    probe->firmware = AppTest::text(about, ABOUT_FIRMWARE_VERSION);
    if (probe->closedBy == 0)
        RT_TestCommit(about, ABOUT_QUIT_BUTTON);
    else
        RT_TestClosePanel(about);
}

TEST_F(AppFrameTest, AboutShowsVersionsAndRestoresTheWindow)
{
    startApp();
    for (int closedBy : {0, 1}) {
        AboutProbe probe;
        probe.closedBy = closedBy;
        RT_PostCall(ReadAndCloseAbout, &probe);
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
        EXPECT_EQ(probe.software, "SONDRIX Software Version: 1.35");
        EXPECT_EQ(probe.firmware, "SONDRIX Firmware Version: N/A");
        EXPECT_EQ(RT_TestFindPanel("Sondrix_About.uir"), 0) << "the box is discarded";
        // The kind stays recorded after the box has closed, as the end of a task does not reset
        // it; the undimmed controls show that the guard was released.
        EXPECT_EQ(gCurrentTask, TASK_MODAL_DIALOG);
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
        EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON)) << "no device connected";
        EXPECT_TRUE(tabDimmed(1));
        EXPECT_FALSE(tabDimmed(0));
    }
}

struct MessageAnswer {
    int button;
    std::string title, message;
};

// Posted before the box opens, as MessageBoxMain returns only after an answer. Title and message
// are copied first, since the commit closes the box.
void AnswerMessageBox(void *data)
{
    auto *answer = static_cast<MessageAnswer *>(data);
    int box = RT_TestFindPanel("MessageBox.uir");
    if (box <= 0)
        return;
    char title[128] = "";
    GetPanelAttributeText(box, ATTR_TITLE, title, sizeof title);
    answer->title = title;
    answer->message = AppTest::text(box, MSGBOX_MESSAGE);
    RT_TestCommit(box, answer->button);
}

TEST_F(AppFrameTest, MessageBoxKeepsTheOperatorsAnswer)
{
    startApp();
    EXPECT_EQ(DidUserClickOkToCloseMsgBox(), 0) << "Cancel before any box";
    // OK comes before Cancel on purpose: the second round then shows that an earlier 1 is replaced
    // by 0.
    for (int button : {MSGBOX_OK_BUTTON, MSGBOX_CANCEL_BUTTON}) {
        MessageAnswer answer{button, "", ""};
        RT_PostCall(AnswerMessageBox, &answer);
        // The return value is 0 for both buttons; the operator's choice is available only from
        // DidUserClickOkToCloseMsgBox().
        EXPECT_EQ(MessageBoxMain("Setting Blank", "Place the sensor."), 0);
        EXPECT_EQ(answer.title, "Setting Blank");
        EXPECT_EQ(answer.message, "Place the sensor.");
        EXPECT_EQ(DidUserClickOkToCloseMsgBox(), button == MSGBOX_OK_BUTTON ? 1 : 0);
    }
}

TEST_F(AppFrameTest, QuitButtonAndFileExitEndTheLoop)
{
    startApp();
    // The main loop blocks until the program quits, so the press is posted beforehand and
    // delivered from inside the loop.
    RT_PostCall([](void *) { RT_TestCommit(gMainPanel, PANEL_QUIT_BUTTON); }, nullptr);
    Sondrix_RunMainLoop();
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 1) << "the quit request is raised";
    EXPECT_EQ(Sondrix_ShutDown(), 0);
    // The program is already shut down here; with started still true, TearDown would do it a
    // second time.
    started = false;

    // A second start in the same process, so the shutdown above must have left the program able to
    // start again.
    startApp();
    RT_PostCall([](void *) { RT_TestSelectMenuItem(gMenuBar, MENUBAR_FILE_EXIT); }, nullptr);
    Sondrix_RunMainLoop();
    EXPECT_EQ(Sondrix_ShutDown(), 0);
    started = false;
}

TEST_F(AppFrameTest, ClosingTheWindowQuitsUnlessTheQuitButtonIsDimmed)
{
    startApp();
    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 0); // as while datalogging
    // Called directly, not posted: the refused close has no loop to end, and the cancel flag can
    // be read at once.
    RT_TestClosePanel(gMainPanel);
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 0) << "no quit while Quit is dimmed";

    SetInputMode(gMainPanel, PANEL_QUIT_BUTTON, 1);
    // With Quit enabled the same close must end the main loop, so this one is posted; the loop
    // returning is part of what is tested.
    RT_PostCall([](void *) { RT_TestClosePanel(gMainPanel); }, nullptr);
    Sondrix_RunMainLoop();
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 1);
    EXPECT_EQ(Sondrix_ShutDown(), 0);
    started = false;
}

} // namespace
