/*
 * panel_test.cpp - logging callbacks and the panel fixture (panel_test.h).
 */
#include "tests/runtime/panel_test.h"

// Keeps one process-wide log of the events that reach the test callbacks, and hands each one on to
// a hook the test may set. A test can thus inspect the log afterwards or act while the callback is
// still running. SetUp registers the callbacks by name and empties the log and the hooks, so it
// must come before any panel is loaded.
std::function<void(const LoggedEvent &)> onControlEvent;
std::function<void(const LoggedEvent &)> onTick;
std::function<void(const LoggedEvent &)> onMenu;

std::vector<LoggedEvent> &eventLog()
{
    static std::vector<LoggedEvent> log;
    return log;
}

// Control 0 matches events of every control; any other number must match exactly.
int countEvents(int event, int control)
{
    int n = 0;
    for (const LoggedEvent &e : eventLog())
        n += e.event == event && (control == 0 || e.control == control);
    return n;
}

namespace {

LoggedEvent logControl(int panel, int control, int event, int data1, int data2)
{
    LoggedEvent e;
    e.panel = panel;
    e.control = control;
    e.event = event;
    e.data1 = data1;
    e.data2 = data2;
    GetCtrlVal(panel, control, &e.value);
    GetCtrlIndex(panel, control, &e.index);
    eventLog().push_back(e);
    return e;
}

int RtControlCallback(int panel, int control, int event, void *, int data1, int data2)
{
    // A copy, not a reference into the log: a hook that causes further events makes the vector
    // grow and may move its elements.
    const LoggedEvent e = logControl(panel, control, event, data1, data2);
    if (onControlEvent)
        onControlEvent(e);
    return 0;
}

int RtTickCallback(int panel, int control, int event, void *, int data1, int data2)
{
    const LoggedEvent e = logControl(panel, control, event, data1, data2);
    if (onTick)
        onTick(e);
    return 0;
}

void RtMenuCallback(int menuBar, int menuItem, void *, int panel)
{
    // The fields not set here keep their defaults, so a menu event has event 0 and value -999.
    LoggedEvent e;
    e.panel = panel;
    e.control = menuItem;
    e.data1 = menuBar;
    eventLog().push_back(e);
    if (onMenu)
        onMenu(e);
}

const RT_CallbackEntry kCallbacks[] = {
    {"RtControlCallback", RtControlCallback, nullptr},
    {"RtTickCallback", RtTickCallback, nullptr},
    {"RtMenuCallback", nullptr, RtMenuCallback},
};

} // namespace

void PanelTest::SetUp()
{
    RtTest::SetUp();
    RT_RegisterCallbacks(kCallbacks, int(sizeof kCallbacks / sizeof kCallbacks[0]));
    eventLog().clear();
    onControlEvent = nullptr;
    onTick = nullptr;
    onMenu = nullptr;
    ASSERT_TRUE(copyFixture("RtMain.uir"));
    ASSERT_TRUE(copyFixture("RtDialog.uir"));
}

void PanelTest::TearDown()
{
    // Hooks may hold references to locals of the test body, which are gone by now.
    onControlEvent = nullptr;
    onTick = nullptr;
    onMenu = nullptr;
    RtTest::TearDown();
}

std::string PanelTest::fixturePath(const std::string &name) const
{
    return std::string(RT_FIXTURE_DIR) + "/" + name;
}

bool PanelTest::copyFixture(const std::string &name)
{
    return copyFile(fixturePath(name), name);
}

void PanelTest::loadMain()
{
    // A failed ASSERT leaves only this function; the calling test goes on with handles that are
    // still 0.
    main = LoadPanel(0, "RtMain.uir", 1);
    ASSERT_GT(main, 0);
    ASSERT_EQ(0, GetPanelHandleFromTabPage(main, TEST_TAB, 0, &pageA));
    ASSERT_EQ(0, GetPanelHandleFromTabPage(main, TEST_TAB, 1, &pageB));
    ASSERT_EQ(0, GetPanelHandleFromTabPage(main, TEST_TAB, 2, &pageC));
}
