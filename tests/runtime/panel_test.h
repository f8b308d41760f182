/*
 * panel_test.h - what the run-time tests share: callbacks that log every
 * event they receive (with the control's value as the callback saw it),
 * a hook a test sets to act inside a callback, and a fixture that loads
 * the test panels RtMain.uir and RtDialog.uir.
 */
#pragma once

#include "tests/support/rt_fixture.h"

#include "RtDialog_uir.h"
#include "RtMain_uir.h"

#include <functional>
#include <vector>

struct LoggedEvent {
    int panel = 0;      /* menu events: the panel of the menu bar */
    int control = 0;    /* menu events: the item */
    int event = 0;      /* menu events: 0 */
    int data1 = 0;      /* menu events: the menu bar */
    int data2 = 0;
    int value = -999;   /* GetCtrlVal (int) when the callback ran */
    int index = -999;   /* GetCtrlIndex when the callback ran */
};

/* Every event of the test callbacks, in order. */
std::vector<LoggedEvent> &eventLog();
int countEvents(int event, int control = 0);

/* Called from inside each test callback after the event is logged. */
extern std::function<void(const LoggedEvent &)> onControlEvent;
extern std::function<void(const LoggedEvent &)> onTick;
extern std::function<void(const LoggedEvent &)> onMenu;

class PanelTest : public RtTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Copies a fixture of tests/runtime/fixtures into the working directory. */
    bool copyFixture(const std::string &name);
    std::string fixturePath(const std::string &name) const;
    /* Loads RtMain.uir (timer interval 20 ms) and fetches its page handles. */
    void loadMain();

    int main = 0;
    int pageA = 0;
    int pageB = 0;
    int pageC = 0;
};
