// Changing the sensor's baud rate from the connection panel, against the
// simulated sensor: what is sent, where the sensor is found again, and
// what the page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SetNewBaudRate_uir.h"
#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/connection_panel.h"
#include "tests/app/app_fixture.h"

namespace {

const int kRateBoxes[] = {SETBAUD_9600_CHECKBOX, SETBAUD_14400_CHECKBOX, SETBAUD_19200_CHECKBOX,
                          SETBAUD_38400_CHECKBOX, SETBAUD_57600_CHECKBOX};

/* Answers the dialog from inside its loop: notes which boxes were ticked
 * when it opened, clicks a box (if any), then OK or Cancel. */
struct BaudDialog {
    int click = 0;
    int button = SETBAUD_OK_BUTTON;
    std::vector<int> tickedOnOpen;
    std::function<void()> whileOpen; // what happens meanwhile, before the button

    static void Answer(void *data)
    {
        auto *self = static_cast<BaudDialog *>(data);
        int panel = RT_TestFindPanel("SetNewBaudRate.uir");
        if (panel == 0) {
            RT_PostCall(Answer, data);
            return;
        }
        for (int box : kRateBoxes)
            self->tickedOnOpen.push_back(AppTest::value(panel, box));
        if (self->click)
            RT_TestCommit(panel, self->click);
        if (self->whileOpen)
            self->whileOpen();
        RT_TestCommit(panel, self->button);
    }
};

class BaudRateTest : public AppTest {
protected:
    sim::SimSensor &connectSensor()
    {
        // The second the program gives the sensor to switch its line
        // passes at once; the time-outs of a sensor that does not answer
        // pass five times as fast as real.
        RT_TestSetClockSpeed(5);
        RT_TestDelaysAdvanceClock(1);
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
        sensor.clearReceived();
        // The time-outs of commands it ignores, or of a silent search,
        // pass at once.
        timeOuts.emplace(sensor, tickMs);
        return sensor;
    }
    void TearDown() override
    {
        timeOuts.reset();
        AppTest::TearDown();
    }
    std::optional<UnansweredRepliesTimeOut> timeOuts;

    /* The operator's press of the button (also while streaming has dimmed
     * it, to reach the handler's streaming path). */
    void change(BaudDialog &dialog)
    {
        RT_PostCall(BaudDialog::Answer, &dialog);
        press();
    }
    static void press()
    {
        SetNewBaudRateButtonCallBack(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON, EVENT_COMMIT,
                                     nullptr, 0, 0);
    }

    void expectConnectedAgain()
    {
        EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX device is connected.");
        EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_GREEN);
        EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
        EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
        EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON));
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
        EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
        EXPECT_EQ(gLockedTab, -1);
    }

    /* Index of the first frame at or after `from` that starts with text. */
    static size_t find(const std::vector<std::string> &frames, const std::string &text,
                       size_t from = 0)
    {
        for (size_t i = from; i < frames.size(); i++)
            if (frames[i].rfind(text, 0) == 0)
                return i;
        return std::string::npos;
    }
};

struct UnchangedCase {
    const char *name;
    int click;
    int button;
};

void PrintTo(const UnchangedCase &c, std::ostream *out)
{
    *out << c.name;
}

class BaudRateUnchangedTest : public BaudRateTest,
                              public ::testing::WithParamInterface<UnchangedCase> {};

TEST_P(BaudRateUnchangedTest, SendsNothing)
{
    sim::SimSensor &sensor = connectSensor();
    BaudDialog dialog{GetParam().click, GetParam().button, {}, {}};
    change(dialog);
    EXPECT_EQ(dialog.tickedOnOpen, (std::vector<int>{1, 0, 0, 0, 0})) << "the current rate";
    EXPECT_EQ(RT_TestFindPanel("SetNewBaudRate.uir"), 0) << "the dialog is discarded";
    EXPECT_EQ(sensor.receivedCount(), 0u);
    expectConnectedAgain();
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "9600");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BaudRateUnchangedTest,
    ::testing::Values(UnchangedCase{"CancelAfterTickingAnother", SETBAUD_57600_CHECKBOX,
                                    SETBAUD_CANCEL_BUTTON},
                      UnchangedCase{"OkWithTheCurrentRate", 0, SETBAUD_OK_BUTTON},
                      UnchangedCase{"OkAfterClickingTheTickedBox", SETBAUD_9600_CHECKBOX,
                                    SETBAUD_OK_BUTTON}),
    [](const ::testing::TestParamInfo<UnchangedCase> &info) { return info.param.name; });

TEST_F(BaudRateTest, FromStreamingAt9600To57600)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    ASSERT_TRUE(sensor.streaming());
    std::string streamFrame = sensor.received().back();
    sensor.clearReceived();

    BaudDialog dialog{SETBAUD_57600_CHECKBOX, SETBAUD_OK_BUTTON, {}, {}};
    change(dialog);

    std::vector<std::string> frames = sensor.received();
    size_t polling = find(frames, "P!");
    size_t baud = find(frames, "B57600!", polling);
    size_t identity = find(frames, "I!", baud);
    ASSERT_NE(identity, std::string::npos) << "'P', then 'B', then the search";
    EXPECT_EQ(sensor.hostBaud(), 57600);
    EXPECT_EQ(sensor.baud(), 57600);
    EXPECT_EQ(frames.back(), streamFrame) << "streaming resumes at the ring's rate";
    EXPECT_TRUE(sensor.streaming());
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "57600");
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Baud Rate: 57600\r\n"), std::string::npos);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX device is connected.");
    EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
}

TEST_F(BaudRateTest, SensorThatIgnoresTheRateIsFoundAgainAtItsOldRate)
{
    sim::SimSensor &sensor = connectSensor();
    sensor.ignoreCommand('B', -1);
    BaudDialog dialog{SETBAUD_38400_CHECKBOX, SETBAUD_OK_BUTTON, {}, {}};
    change(dialog);
    EXPECT_NE(find(sensor.received(), "B38400!"), std::string::npos);
    EXPECT_EQ(sensor.baud(), 9600);
    expectConnectedAgain();
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "9600");
    EXPECT_NE(readFile("Sondrix_Info.txt").find("Baud Rate: 9600\r\n"), std::string::npos);
}

// A streaming sensor that does not stop for the change keeps its rate,
// and nothing more is sent; one that does not stream again afterwards is
// said to.
TEST_F(BaudRateTest, StreamingSensorThatDoesNotStopKeepsItsRate)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    sensor.ignoreCommand('P', -1);
    sensor.clearReceived();
    BaudDialog dialog{SETBAUD_57600_CHECKBOX, SETBAUD_OK_BUTTON, {}, {}};
    change(dialog);
    EXPECT_EQ(find(sensor.received(), "B57600!"), std::string::npos);
    EXPECT_EQ(sensor.baud(), 9600);
    EXPECT_TRUE(sensor.streaming());
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "The SONDRIX did not stop streaming; its baud rate stays.");
    EXPECT_EQ(gCommLedState, COMM_LED_CONNECTED);
}

TEST_F(BaudRateTest, StreamingThatDoesNotResumeAfterTheChangeIsSaid)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_EQ(RT_TestCommit(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    sensor.ignoreCommand('S', 3); // each of the three tries of an exchange
    BaudDialog dialog{SETBAUD_57600_CHECKBOX, SETBAUD_OK_BUTTON, {}, {}};
    change(dialog);
    EXPECT_EQ(sensor.baud(), 57600);
    EXPECT_FALSE(sensor.streaming());
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "The SONDRIX did not confirm streaming mode.");
    EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_STREAM_RATE_RING)) << "the ring is for polling";
}

// A change whose search fails: the window is as after any failed
// connection, and never says connected.
using BaudRateSensorGoneTest = BaudRateTest;

TEST_F(BaudRateSensorGoneTest, SilentDuringTheSearchLeavesTheWindowAsAfterAFailedConnection)
{
    sim::SimSensor &sensor = connectSensor();
    sensor.setSilent(true);
    BaudDialog dialog{SETBAUD_19200_CHECKBOX, SETBAUD_OK_BUTTON, {}, {}};
    change(dialog);

    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "Error");
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX device.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_EQ(gCommLedState, COMM_LED_FAILED);
    EXPECT_EQ(value(gMainPanel, PANEL_COMM_LED), 0);
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 0);
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    EXPECT_EQ(text(gMainTabPanel, MAIN_SERIAL_NUMBER), "");
    EXPECT_EQ(text(gMainTabPanel, MAIN_PRODUCT_ID), "");
    for (int control : {MAIN_SET_NEW_BAUD_RATE_BUTTON, MAIN_MODE_STREAMING_CHECKBOX,
                        MAIN_MODE_POLLING_CHECKBOX, MAIN_STREAM_RATE_RING})
        EXPECT_TRUE(dimmed(gMainTabPanel, control)) << control;
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_TRUE(dimmed(gMainPanel, PANEL_CLEAR_BUTTON));
    for (int page = CALIBRATION_TAB_PAGE_INDEX; page <= GRAPH_TAB_PAGE_INDEX; page++)
        EXPECT_TRUE(tabDimmed(page)) << "page " << page;
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    // Nothing says the lost link a second time over the failure.
    const unsigned since = TakeSystemTimeStamp();
    ASSERT_TRUE(waitUntil([&] { return TakeSystemTimeStamp() - since >= 3; }, 5000));
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX device.");

    // Connect runs the ordinary search.
    sensor.setSilent(false);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_GET_DATA_BUTTON));
    EXPECT_FALSE(tabDimmed(CALIBRATION_TAB_PAGE_INDEX));
}

// The cable is pulled while the dialog is open: the window shows the loss
// at once, the dialog still open, and the operator's answer afterwards
// sends nothing, neither to the sensor gone nor to one found again
// meanwhile; the run goes on as after any loss.
const char kNotChanged[] = "The baud rate was not changed: the link to the sensor was lost.";
const char kLookingFrom[] = "The connection to the SONDRIX was lost at ";
const char kLostForGood[] = "The connection to the SONDRIX was lost.";
const char kFoundAgainOn5[] = "Found the SONDRIX again on COM5";

struct LossCase {
    const char *name;
    bool looking; // a lost sensor is looked for
    bool replug;  // and found again on COM5 before the answer
    int button;
    const char *messageAfter; // the status line once the dialog has closed begins so
};

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

class BaudRateLostWhileOpenTest : public BaudRateTest,
                                  public ::testing::WithParamInterface<LossCase> {
protected:
    static std::string Message() { return text(gMainTabPanel, MAIN_MESSAGE); }
    static std::string Led()
    {
        char words[64] = "";
        RT_TestAccessibleText(gMainPanel, PANEL_COMM_LED, RT_ACCESSIBLE_DESCRIPTION, words,
                              sizeof words);
        return words;
    }
    /* The looking's ticks pass by hand: a port found missing is tried
     * again half a second later. */
    bool findsTheSensorAgain()
    {
        return advanceUntil([] { return Message().rfind("Found the SONDRIX again on COM", 0) == 0; },
                            tickMs / 1000.0, 10000);
    }
};

TEST_P(BaudRateLostWhileOpenTest, IsShownAtOnceAndTheAnswerSendsNothing)
{
    const LossCase &c = GetParam();
    if (!c.looking)
        keepLostLinksLost();
    sim::SimSensor &sensor = connectSensor();
    std::string messageAtLoss, ledAtLoss;
    bool openAtLoss = false;
    BaudDialog dialog{SETBAUD_57600_CHECKBOX, c.button, {}, {}};
    dialog.whileOpen = [&] {
        sensor.hangUp();
        ASSERT_TRUE(waitUntil([] { return !gDeviceConnected; }, 5000)) << "the loss was not shown";
        messageAtLoss = Message();
        ledAtLoss = Led();
        openAtLoss = RT_TestFindPanel("SetNewBaudRate.uir") != 0;
        if (c.replug) {
            ASSERT_TRUE(sensor.plugIn(5)) << sensor.lastError();
            ASSERT_TRUE(findsTheSensorAgain()) << Message();
            EXPECT_TRUE(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON))
                << "a second change offered while the dialog is open";
        }
    };
    change(dialog);

    EXPECT_TRUE(openAtLoss);
    EXPECT_EQ(messageAtLoss.rfind(c.looking ? kLookingFrom : kLostForGood, 0), 0u) << messageAtLoss;
    EXPECT_EQ(ledAtLoss, c.looking ? "looking for the lost sensor" : "failed");
    EXPECT_EQ(RT_TestFindPanel("SetNewBaudRate.uir"), 0) << "the dialog is discarded";
    EXPECT_EQ(Message().rfind(c.messageAfter, 0), 0u) << Message();
    EXPECT_EQ(find(sensor.received(), "B"), std::string::npos) << "the new rate was sent";
    EXPECT_EQ(sensor.baud(), 9600);
    EXPECT_EQ(gDeviceConnected, c.replug);
    EXPECT_EQ(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON), !c.replug);
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_EQ(RunState_CheckInvariants(), 1) << RunState_FirstBrokenInvariant();

    // The run goes on: a sensor looked for is found when plugged in again,
    // one lost for good by Connect.
    if (!c.replug) {
        ASSERT_TRUE(sensor.plugIn(1)) << sensor.lastError();
        if (c.looking) {
            EXPECT_TRUE(findsTheSensorAgain()) << Message();
        } else {
            connect();
            EXPECT_EQ(Message(), "SONDRIX is connected.");
        }
        EXPECT_TRUE(gDeviceConnected);
        EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_SET_NEW_BAUD_RATE_BUTTON));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BaudRateLostWhileOpenTest,
    ::testing::Values(
        LossCase{"LookingThenOk", true, false, SETBAUD_OK_BUTTON, kNotChanged},
        LossCase{"LookingThenCancel", true, false, SETBAUD_CANCEL_BUTTON, kLookingFrom},
        LossCase{"FoundAgainThenOk", true, true, SETBAUD_OK_BUTTON, kNotChanged},
        LossCase{"FoundAgainThenCancel", true, true, SETBAUD_CANCEL_BUTTON, kFoundAgainOn5},
        LossCase{"LostForGoodThenOk", false, false, SETBAUD_OK_BUTTON, kNotChanged},
        LossCase{"LostForGoodThenCancel", false, false, SETBAUD_CANCEL_BUTTON, kLostForGood}),
    [](const ::testing::TestParamInfo<LossCase> &info) { return info.param.name; });

TEST_F(BaudRateTest, DialogThatCannotBeLoadedSendsNothing)
{
    sim::SimSensor &sensor = connectSensor();
    ASSERT_TRUE(writeFile("SetNewBaudRate.uir", "not a panel"));
    press();
    EXPECT_EQ(sensor.receivedCount(), 0u);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "The baud-rate dialog could not be opened; the sensor stays connected.");
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);
    EXPECT_EQ(text(gMainTabPanel, MAIN_BAUD_RATE), "9600");
    EXPECT_FALSE(dimmed(gMainPanel, PANEL_QUIT_BUTTON));
}

} // namespace
