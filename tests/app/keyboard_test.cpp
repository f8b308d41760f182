// The window from the keyboard alone: Enter and Escape in the dialogs,
// the menu's shortcuts, and a focus the operator can see wherever Tab
// takes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "LogIntervalSelection_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/baud_rate_dialog.h"
#include "readings/datalog.h"
#include "runtime/rt_internal.h"
#include "tests/app/app_fixture.h"

namespace {

using KeyboardTest = AppTest;

/* Runs inside a dialog's loop: does `before` with its panel, then presses
 * the key where the keyboard focus is. */
struct KeyPress {
    const char *resource;
    int key;
    void (*before)(int panel) = nullptr;
    // Stays false if the dialog returns before Run has reached it. The tests assert it after each
    // dialog, so one that closed by itself is not taken for the key's doing.
    bool pressed = false;

    // Post this before the call that opens the dialog: that call returns only once the dialog has
    // ended. The KeyPress must outlive the call, as only its address is passed.
    static void Run(void *data)
    {
        auto *self = static_cast<KeyPress *>(data);
        int panel = RT_TestFindPanel(self->resource);
        // The dialog is not up yet, so the call queues itself again and tries on a later pass of
        // the event loop.
        if (panel == 0) {
            RT_PostCall(Run, data);
            return;
        }
        if (self->before)
            self->before(panel);
        QWidget *window = rt::panelWidget(panel);
        // Read after `before` has run, since that may move the focus. With no focus inside the
        // dialog the window itself gets the key.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, self->key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, self->key, Qt::NoModifier);
        // sendEvent delivers before it returns and takes no ownership, so both events can live on
        // the stack.
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
        self->pressed = true;
    }
};

TEST_F(KeyboardTest, EnterAcceptsAndEscapeCancelsTheBaudRateDialog)
{
    startApp();
    // Qt has separate codes for the main Return key and the keypad's Enter; both must keep the
    // ticked 38400, while Escape must leave the 9600 passed in.
    const struct {
        int key;
        int rate;
    } cases[] = {{Qt::Key_Return, 38400}, {Qt::Key_Enter, 38400}, {Qt::Key_Escape, 9600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        KeyPress press{"SetNewBaudRate.uir", c.key};
        // Space ticks the box in focus, then the key ends the dialog.
        press.before = [](int panel) {
            // `before` is a plain function pointer, so this lambda can capture nothing and finds
            // the box through the panel it is given.
            QWidget *box = rt::controlWidget(panel, SETBAUD_38400_CHECKBOX);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        };
        RT_PostCall(KeyPress::Run, &press);
        ASSERT_EQ(SetNewBaudRateMain(9600), 0);
        ASSERT_TRUE(press.pressed);
        EXPECT_EQ(NewBaudRateSelctedByUser(), c.rate);
    }
}

TEST_F(KeyboardTest, EnterInTheIntervalAcceptsItAndEscapeCancels)
{
    startApp();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        KeyPress press{"LogIntervalSelection.uir", key};
        press.before = [](int panel) {
            // With the focus in the number box, Return has to take the 12 still being edited as
            // well as end the dialog.
            rt::controlWidget(panel, INTERVAL_VALUE)->setFocus();
            RT_TestTypeText(panel, INTERVAL_VALUE, "12");
        };
        RT_PostCall(KeyPress::Run, &press);
        ASSERT_EQ(DataLoggingIntervalMain(), 0);
        ASSERT_TRUE(press.pressed);
        EXPECT_EQ(DidUserSelectToLogData(), key == Qt::Key_Return ? 1 : 0);
        // After Escape only the refusal is checked, not which interval is left behind.
        if (key == Qt::Key_Return) {
            EXPECT_EQ(GetCurrentDataloggingInterval(), 12);
        }
    }
}

TEST_F(KeyboardTest, EnterAndEscapeCloseTheAboutBox)
{
    startApp();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        KeyPress press{"Sondrix_About.uir", key};
        RT_PostCall(KeyPress::Run, &press);
        ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
        ASSERT_TRUE(press.pressed);
        EXPECT_EQ(RT_TestFindPanel("Sondrix_About.uir"), 0) << "the box is closed";
    }
}

TEST_F(KeyboardTest, EscapeOnTheMainWindowQuitsNothing)
{
    startApp();
    QWidget *window = rt::panelWidget(gMainPanel);
    QTest::keyClick(window, Qt::Key_Escape);
    // The same flag turns 1 when Ctrl+Q quits in the next test, so 0 here means that no exit
    // began.
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 0);
}

TEST_F(KeyboardTest, CtrlOOpensAResultFileAndCtrlQQuitsUnlessTheFileMenuRests)
{
    startApp();
    // Qt fires a window's shortcuts only while that window is active.
    QWidget *window = activateMainWindow();
    ASSERT_NE(window, nullptr);

    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(popups.count(RT_POPUP_FILE_SELECT), 1) << "File > Open asked for a file";

    // While logging the File menu rests, and its shortcuts with it.
    SetMenuBarAttribute(gMenuBar, MENUBAR_FILE, ATTR_DIMMED, 1);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 0) << "no quit while the menu rests";
    // Still the one request from the first Ctrl+O; a second would make this 2.
    EXPECT_EQ(popups.count(RT_POPUP_FILE_SELECT), 1);

    SetMenuBarAttribute(gMenuBar, MENUBAR_FILE, ATTR_DIMMED, 0);
    // The main loop returns only on quitting, so the key press is queued first and happens inside
    // it.
    RT_PostCall([](void *) {
        QTest::keyClick(rt::panelWidget(gMainPanel), Qt::Key_Q, Qt::ControlModifier);
    }, nullptr);
    Sondrix_RunMainLoop();
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 1) << "Ctrl+Q is File > Exit";
    EXPECT_EQ(Sondrix_ShutDown(), 0);
    // The test has shut the program down itself, so the fixture must no longer count it as
    // running.
    started = false;
}

TEST_F(KeyboardTest, AltAndALetterPressTheMainButtons)
{
    sim::SimSensor &sensor = addSensor(1);
    startApp();
    QWidget *window = activateMainWindow();
    ASSERT_NE(window, nullptr);

    QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
    // Being connected is not enough: the next key waits until the connect command has finished
    // too.
    ASSERT_TRUE(waitUntil([] { return gDeviceConnected && gDeviceBusy == 0; }, 10000))
        << "Alt+C is Connect to sensor";
    // Counted after connecting, so the commands of the search cannot pass for the one Get Data
    // sends.
    const size_t before = sensor.received().size();
    QTest::keyClick(window, Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return sensor.received().size() > before; }, 5000))
        << "Alt+G is Get Data";

    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, REALTIME_TAB_PAGE_INDEX), 0);
    // Starting a log asks for an interval and a file, so both answers are set up before the key is
    // pressed.
    RT_PostCall(AnswerIntervalOfOneSecond, nullptr);
    popups.answerFile(VAL_NEW_FILE_SELECTED, path("log.csv"));
    QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([] { return gDataLogging != 0; }, 5000)) << "Alt+S is Start logging";
}

} // namespace

namespace {

/* Every control Tab can reach on the shown page and around it looks
 * different with the focus than without it, also when the focus came by
 * a click (Qt's styles then show none). The picture is the control's
 * place in the window with a margin, where a ring may be drawn. */
std::vector<std::string> ControlsWithoutAFocusRing(QWidget *window)
{
    std::vector<std::string> unseen;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // The Tab bit leaves out controls that take the focus by click alone. One with a focus
        // proxy hands its focus on, so its own picture would prove nothing.
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy() || !w->isVisibleTo(window))
            continue;
        // Four pixels on each side: a 100 by 20 control at (50, 30) gives a 108 by 28 picture from
        // (46, 26).
        const QRect place(w->mapTo(window, QPoint(-4, -4)), w->size() + QSize(8, 8));
        // Takes the focus off the control first. If it already had it, both pictures would be
        // alike and a good control would be reported.
        window->setFocus();
        QApplication::processEvents();
        const QImage without = window->grab(place).toImage();
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const QImage with = window->grab(place).toImage();
        // A control that did not keep the focus is reported as well, even if its picture changed.
        if (!w->hasFocus() || with == without)
            unseen.push_back(w->objectName().toStdString() + " (" + w->metaObject()->className() +
                             ")");
    }
    return unseen;
}

} // namespace

TEST_F(KeyboardTest, EveryControlShowsItsFocus)
{
    startApp();
    addSensor(1);
    // Without a connection the other tabs are dimmed, and the helper passes over disabled
    // controls.
    connect();
    QWidget *window = activateMainWindow();
    ASSERT_NE(window, nullptr);
    for (int page : {MAIN_TAB_PAGE_INDEX, CALIBRATION_TAB_PAGE_INDEX, REALTIME_TAB_PAGE_INDEX}) {
        SCOPED_TRACE(page);
        ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, page), 0);
        for (const std::string &name : ControlsWithoutAFocusRing(window))
            ADD_FAILURE() << name << " shows no focus";
    }
}
