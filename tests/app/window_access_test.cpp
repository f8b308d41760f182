// The main window as a screen reader or automation meets it, through
// Qt's accessibility interfaces only: the status line and the LEDs say
// what the window shows, and actions on the controls run the program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "runtime/rt_internal.h"
#include "tests/app/app_fixture.h"

namespace {

using WindowAccessTest = AppTest;

QAccessibleInterface *Accessible(int panel, int control)
{
    return QAccessible::queryAccessibleInterface(rt::controlWidget(panel, control));
}

std::string ReadText(int panel, int control)
{
    QAccessibleTextInterface *t = Accessible(panel, control)->textInterface();
    return t ? t->text(0, t->characterCount()).toStdString() : std::string("(no text)");
}

std::string Description(int led)
{
    return Accessible(gMainPanel, led)->text(QAccessible::Description).toStdString();
}

void Act(int panel, int control, const QString &action)
{
    QAccessibleActionInterface *a = Accessible(panel, control)->actionInterface();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->actionNames().contains(action)) << action.toStdString();
    a->doAction(action);
}

TEST_F(WindowAccessTest, EachLedStateIsSaidInWords)
{
    startApp();
    /* Each state as the run's transitions bring it, in turn; `blinked`:
     * the tick's update has moved a blink on once. */
    const struct {
        int led;
        void (*reach)();
        bool blinked;
        const char *words;
    } cases[] = {
        {PANEL_COMM_LED, [] {}, false, "not connected"},
        {PANEL_COMM_LED, [] { RunState_SearchBegins(""); }, false, "searching"},
        {PANEL_COMM_LED, [] {}, true, "searching"},
        {PANEL_COMM_LED, [] { RunState_Connected(); }, false, "connected"},
        {PANEL_STREAMING_LED, [] {}, false, "idle"},
        {PANEL_STREAMING_LED, [] { RunState_StreamingChosen(); }, false, "streaming"},
        {PANEL_STREAMING_LED, [] {}, true, "streaming"},
        {PANEL_STREAMING_LED, [] { RunState_PollingChosen(); }, false, "stopped"},
        {PANEL_COMM_LED, [] { RunState_LinkLooking(""); }, false, "looking for the lost sensor"},
        {PANEL_COMM_LED, [] { RunState_LinkLost(""); }, false, "failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        c.reach();
        if (c.blinked && c.led == PANEL_COMM_LED)
            Sondrix_MainTabSetComm_LED_State();
        else if (c.blinked)
            Sondrix_StreamingData_LED_State();
        EXPECT_EQ(Description(c.led), c.words);
        // A reader speaks a label's name: the lamp is one, named with its state.
        EXPECT_EQ(Accessible(gMainPanel, c.led)->role(), QAccessible::StaticText);
        const std::string lamp = c.led == PANEL_COMM_LED ? "Sensor link" : "Streaming";
        EXPECT_EQ(Accessible(gMainPanel, c.led)->text(QAccessible::Name).toStdString(),
                  lamp + ": " + c.words);
    }
}

TEST_F(WindowAccessTest, AReaderConnectsAndSwitchesModesByActionsAlone)
{
    // The program's clocks and the sensor's stream twenty times as fast as
    // real: the first streamed reading is not waited for a second. Ticks
    // wait for the sensor to take each command (the fixture's gate).
    RT_TestSetClockSpeed(20);
    sim::SimSensor &sensor = addSensor(1);
    sensor.setClockSpeed(20);
    startApp();
    EXPECT_EQ(Description(PANEL_COMM_LED), "not connected");
    EXPECT_EQ(Description(PANEL_STREAMING_LED), "idle");

    Act(gMainTabPanel, MAIN_COMMUNICATE_BUTTON, QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([] { return gDeviceConnected && gDeviceBusy == 0; }, 10000));
    EXPECT_EQ(ReadText(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(Accessible(gMainTabPanel, MAIN_MESSAGE)->text(QAccessible::Name).toStdString(),
              "Status");
    EXPECT_EQ(Description(PANEL_COMM_LED), "connected");

    // Toggle, as a screen reader does it, runs the checkbox's command.
    Act(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(sensor.streaming());
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 0);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 1);
    EXPECT_EQ(Description(PANEL_STREAMING_LED), "streaming");
    ASSERT_TRUE(waitUntil([] { return !text(gMainPanel, PANEL_RESULT).empty(); }, 5000));
    EXPECT_EQ(Accessible(gMainPanel, PANEL_RESULT)->text(QAccessible::Value).toStdString(),
              text(gMainPanel, PANEL_RESULT));

    Act(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(sensor.streaming());
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX), 1);
    EXPECT_EQ(value(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX), 0);
    EXPECT_EQ(Description(PANEL_STREAMING_LED), "stopped");
}

TEST_F(WindowAccessTest, EveryButtonAndBoxIsNamedAsItIsLabelled)
{
    addSensor(1);
    startApp();
    connect();
    for (QAbstractButton *button : rt::panelWidget(gMainPanel)->findChildren<QAbstractButton *>()) {
        if (button->objectName().isEmpty() || button->text().isEmpty())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        const QString shown = QString(button->text()).remove(QLatin1Char('&'));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), shown);
    }
}

TEST_F(WindowAccessTest, TheLatestReadingSaysWhenItCame)
{
    addSensor(1);
    startApp();
    connect();
    RT_TestSetClock(3981348123.0, 0); // 10:02:03 on 1 March 2026
    RT_TestCommit(gMainPanel, PANEL_GET_DATA_BUTTON);
    RT_TestClearClock();
    ASSERT_FALSE(text(gMainPanel, PANEL_RESULT).empty());
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT_TIME), "at 10:02:03");
    EXPECT_EQ(Accessible(gMainPanel, PANEL_RESULT)->text(QAccessible::Description).toStdString(),
              "at 10:02:03");

    RT_TestCommit(gMainPanel, PANEL_CLEAR_BUTTON);
    EXPECT_EQ(text(gMainPanel, PANEL_RESULT_TIME), "");
    EXPECT_EQ(Accessible(gMainPanel, PANEL_RESULT)->text(QAccessible::Description).toStdString(),
              "");
}

std::vector<QAccessible::Event> g_statusEvents;

void KeepStatusEvents(QAccessibleEvent *event)
{
    if (event->object() == rt::controlWidget(gMainTabPanel, MAIN_MESSAGE))
        g_statusEvents.push_back(event->type());
}

TEST_F(WindowAccessTest, StatusChangesAreSentAsStatusAndFailuresAsAlerts)
{
    RT_TestSetClockSpeed(5); // the unanswered waits' time-outs
    startApp();
    g_statusEvents.clear();
    rt::setAccessibleEventObserver(KeepStatusEvents);
    EXPECT_EQ(Accessible(gMainTabPanel, MAIN_MESSAGE)->role(), QAccessible::StatusBar);
    connect(); // no sensor: the search, then its failure
    rt::setAccessibleEventObserver(nullptr);
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE).rfind("Failed to connect to a SONDRIX.", 0), 0u);
    // The search's texts in blue are news; the failure in red is an alert too.
    ASSERT_GE(g_statusEvents.size(), 3u);
    EXPECT_EQ(std::count(g_statusEvents.begin(), g_statusEvents.end(), QAccessible::Alert), 1);
    EXPECT_EQ(g_statusEvents.back(), QAccessible::Alert);
    EXPECT_EQ(g_statusEvents[g_statusEvents.size() - 2], QAccessible::ValueChanged);
    EXPECT_EQ(g_statusEvents.front(), QAccessible::ValueChanged);
}

} // namespace
