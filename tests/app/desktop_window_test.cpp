// The main window as a desktop's window manager and keyboard meet it:
// dialogs that leave it where it is, a focus that never falls onto Quit
// when its control is dimmed, and prompts whose close box is their safe
// answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>

#include "LogIntervalSelection_uir.h"
#include "MessageBox_uir.h"
#include "SetNewBaudRate_uir.h"
#include "Sondrix_About_uir.h"
#include "Sondrix_uir.h"
#include "app/reconnect.h"
#include "app/sondrix_main.h"
#include "appstate/app_state.h"
#include "devlink/device_session.h"
#include "maintab/baud_rate_dialog.h"
#include "maintab/connection_panel.h"
#include "msgbox/message_box.h"
#include "readings/datalog.h"
#include "runtime/rt_internal.h"
#include "tests/app/app_fixture.h"

namespace {

using DesktopWindowTest = AppTest;

/* Counts what a window manager would see of the main window: hides
 * (unmaps), a new native window, a move. */
class WindowWatch : public QObject {
public:
    explicit WindowWatch(QWidget *window) : m_window(window), m_pos(window->pos())
    {
        m_handle = window->windowHandle();
        window->installEventFilter(this);
    }
    ~WindowWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    int hides = 0;
    bool moved() const { return m_window->pos() != m_pos; }
    bool recreated() const { return m_window->windowHandle() != m_handle; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            hides++;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_pos;
    QWindow *m_handle;
};

/* Runs inside a dialog's loop: notes how the dialog stands to the main
 * window, then closes it by its close box. */
struct DialogProbe {
    const char *resource;
    bool seen = false, transient = false, centred = false, fixedSize = false, closed = false;

    static void Run(void *data)
    {
        auto *self = static_cast<DialogProbe *>(data);
        const int panel = RT_TestFindPanel(self->resource);
        if (panel == 0) {
            RT_PostCall(Run, data);
            return;
        }
        QWidget *dialog = rt::panelWidget(panel);
        QWidget *main = rt::panelWidget(gMainPanel);
        self->seen = true;
        self->transient = dialog->parentWidget() == main && dialog->windowHandle() &&
                          dialog->windowHandle()->transientParent() == main->windowHandle();
        const QPoint offset = dialog->frameGeometry().center() - main->frameGeometry().center();
        self->centred = offset.manhattanLength() <= 4; // frames the platform adds
        self->fixedSize = dialog->minimumSize() == dialog->maximumSize() &&
                          dialog->minimumSize() == dialog->size();
        self->closed = RT_TestClosePanel(panel) == 0;
    }
};

TEST_F(DesktopWindowTest, DialogsOpenCentredOnTheWindowAndLeaveItWhereItIs)
{
    startApp();
    QWidget *main = rt::panelWidget(gMainPanel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QPoint place(10, 10); // the offscreen screen is hardly larger than the window
    main->move(place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->pos() == place; }))
        << "a window manager placed the window";
    const struct {
        const char *resource;
        void (*open)();
    } dialogs[] = {
        {"Sondrix_About.uir", [] { RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT); }},
        {"MessageBox.uir", [] { MessageBoxMain("Setting Blank", "Put the sensor in the blank."); }},
        {"SetNewBaudRate.uir", [] { SetNewBaudRateMain(9600); }},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.resource);
        WindowWatch watch(main);
        DialogProbe probe{d.resource};
        RT_PostCall(DialogProbe::Run, &probe);
        d.open();
        ASSERT_TRUE(probe.seen);
        EXPECT_TRUE(probe.transient) << "a transient child of the main window";
        EXPECT_TRUE(probe.centred);
        EXPECT_TRUE(probe.fixedSize) << "nothing to maximize";
        EXPECT_TRUE(probe.closed) << "the close box is there and ends the dialog";
        EXPECT_EQ(RT_TestFindPanel(d.resource), 0);
        EXPECT_EQ(watch.hides, 0) << "the main window was never unmapped";
        EXPECT_FALSE(watch.recreated());
        EXPECT_FALSE(watch.moved());
    }
}

TEST_F(DesktopWindowTest, APromptsCloseBoxIsCancel)
{
    startApp();
    DialogProbe probe{"MessageBox.uir"};
    RT_PostCall(DialogProbe::Run, &probe);
    MessageBoxMain("Setting Blank", "Put the sensor in the blank.");
    ASSERT_TRUE(probe.closed);
    EXPECT_EQ(DidUserClickOkToCloseMsgBox(), 0);
}

/* Runs inside the search that Space started: where the focus went when
 * the connect button dimmed, and a second Space there. */
struct SecondSpace {
    QPointer<QWidget> focused;
    bool pressed = false;

    static void Run(void *data)
    {
        auto *self = static_cast<SecondSpace *>(data);
        // The window's focus: whether the window manager keeps the window
        // active meanwhile is its own business.
        self->focused = rt::panelWidget(gMainPanel)->focusWidget();
        if (self->focused) {
            QTest::keyClick(self->focused.data(), Qt::Key_Space);
            self->pressed = true;
        }
    }
};

TEST_F(DesktopWindowTest, TwoSpacesOnConnectNeverReachQuit)
{
    startApp();
    addSensor(1).setSilent(true); // the search waits on it
    QWidget *main = activateMainWindow();
    ASSERT_NE(main, nullptr);
    QWidget *connectButton = rt::controlWidget(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    connectButton->setFocus(Qt::TabFocusReason);

    SecondSpace second;
    RT_PostCall(SecondSpace::Run, &second);
    QTest::keyClick(connectButton, Qt::Key_Space); // the search runs and fails
    ASSERT_TRUE(second.pressed) << "the focus stayed somewhere";
    EXPECT_NE(second.focused.data(), rt::controlWidget(gMainPanel, PANEL_QUIT_BUTTON));
    EXPECT_TRUE(rt::panelWidget(gMainTabPanel)->isAncestorOf(second.focused) ||
                qobject_cast<QTabBar *>(second.focused.data()))
        << "the focus stayed on the page: " << second.focused->objectName().toStdString();
    EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 0) << "the program did not quit";
}

TEST_F(DesktopWindowTest, DimmingTheFocusedControlMovesTheFocusWithinItsGroupOrPage)
{
    startApp();
    addSensor(1);
    connect();
    QWidget *main = activateMainWindow();
    ASSERT_NE(main, nullptr);

    // Polling and streaming share a group: one dimmed gives the focus to
    // the other.
    QWidget *polling = rt::controlWidget(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX);
    polling->setFocus(Qt::TabFocusReason);
    SetInputMode(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX, 0);
    EXPECT_EQ(main->focusWidget(), rt::controlWidget(gMainTabPanel, MAIN_MODE_STREAMING_CHECKBOX));
    SetInputMode(gMainTabPanel, MAIN_MODE_POLLING_CHECKBOX, 1);

    // A page dimmed with the focus in it leaves the focus on the tabs.
    ASSERT_EQ(RT_TestSelectTab(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX), 0);
    rt::controlWidget(gCalibrationTabPanel, CALIB_CONCENTRATION)->setFocus(Qt::TabFocusReason);
    SetTabPageAttribute(gMainPanel, MAIN_PANEL_TAB, CALIBRATION_TAB_PAGE_INDEX, ATTR_DIMMED, 1);
    EXPECT_TRUE(qobject_cast<QTabBar *>(main->focusWidget()));
}

// The cable is pulled with the focus on a control the loss dims: the focus
// moves on, but not onto "Stop looking", so a stray Space or Enter does not
// stop the looking the operator did not ask to stop.
TEST_F(DesktopWindowTest, AFocusDisplacedByALostLinkNeverStopsTheLooking)
{
    for (int control : {MAIN_MODE_POLLING_CHECKBOX, MAIN_STREAM_RATE_RING, MAIN_SET_NEW_BAUD_RATE_BUTTON}) {
        SCOPED_TRACE(control);
        sim::SimSensor &sensor = addSensor(1);
        startApp();
        connect();
        QWidget *main = activateMainWindow();
        ASSERT_NE(main, nullptr);
        rt::controlWidget(gMainTabPanel, control)->setFocus(Qt::TabFocusReason);
        sensor.hangUp();
        ASSERT_TRUE(waitUntil([] { return Sondrix_ReconnectIsLooking(); }, 5000));
        QWidget *focused = main->focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, rt::controlWidget(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
        EXPECT_NE(focused, rt::controlWidget(gMainPanel, PANEL_QUIT_BUTTON));
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(main->focusWidget(), key);
            QApplication::processEvents();
        }
        EXPECT_TRUE(Sondrix_ReconnectIsLooking()) << "a stray key stopped the looking";
        EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 0) << "a stray key ended the program";
        EXPECT_EQ(Sondrix_ShutDown(), 0);
        started = false;
        sensors.clear();
    }
}

/* Runs inside the About box's loop: the box takes the activation, as a
 * window manager gives it, and Escape closes it. */
void EscapeTheAboutBox(void *data)
{
    const int panel = RT_TestFindPanel("Sondrix_About.uir");
    if (panel == 0) {
        RT_PostCall(EscapeTheAboutBox, data);
        return;
    }
    QWidget *box = rt::panelWidget(panel);
    QApplication::setActiveWindow(box);
    QWidget *target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, Qt::Key_Escape);
    *static_cast<bool *>(data) = true;
}

TEST_F(DesktopWindowTest, EscapeAtADialogGivesTheFocusBack)
{
    startApp();
    QWidget *main = activateMainWindow();
    ASSERT_NE(main, nullptr);
    QWidget *connectButton = rt::controlWidget(gMainTabPanel, MAIN_COMMUNICATE_BUTTON);
    connectButton->setFocus(Qt::TabFocusReason);

    bool escaped = false;
    RT_PostCall(EscapeTheAboutBox, &escaped);
    ASSERT_EQ(RT_TestSelectMenuItem(gMenuBar, MENUBAR_HELP_ABOUT), 0);
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->focusWidget() == connectButton; }))
        << "the focus is back on the control that had it";
    // Whether a window manager lets the window be active again is its own
    // policy; without one the window is.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_EQ(QApplication::focusWidget(), connectButton);
    }
}

double Luminance(QColor c)
{
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/* The status line as the screen shows it: the colour most of its pixels
 * have (what lies behind the text) and the contrast of the text's pixel
 * that stands out most from it. */
double ShownContrast(QWidget *window, QWidget *label)
{
    const QImage shown =
        window->grab(QRect(label->mapTo(window, QPoint(0, 0)), label->size())).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < shown.height(); y++)
        for (int x = 0; x < shown.width(); x++)
            ++counts[shown.pixel(x, y)];
    const QColor behind(std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                            return a.second < b.second;
                        })->first);
    double most = 1.0;
    for (const auto &[pixel, n] : counts)
        most = std::max(most, Contrast(QColor(pixel), behind));
    return most;
}

TEST_F(DesktopWindowTest, StatusTextsReadOnTheTabPaneInLightAndDarkPalettes)
{
    for (int dark : {0, 1}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RT_TestUseDarkPalette(dark);
        startApp();
        QWidget *window = rt::panelWidget(gMainPanel);
        QWidget *label = rt::controlWidget(gMainTabPanel, MAIN_MESSAGE);
        for (int colour : {COLOR_DARK_BLUE, COLOR_DARK_GREEN, COLOR_DARK_RED}) {
            SCOPED_TRACE(colour);
            Sondrix_MainTabDisplayMessage("Communicating with a SONDRIX, please wait", colour);
            QApplication::processEvents();
            EXPECT_GE(ShownContrast(window, label), 4.5);
        }
        EXPECT_EQ(Sondrix_ShutDown(), 0);
        started = false;
        RT_TestUseDarkPalette(0);
    }
}

} // namespace
