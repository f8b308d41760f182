/*
 * app_fixture.h - a running SONDRIX host for tests: the real start-up with
 * the real resource files (the timer's tick shortened so time-outs pass
 * quickly), simulated sensors published in the test's own port map, and
 * small readers for what the operator sees.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

#include "sim/sim_sensor.h"
#include "tests/support/rt_fixture.h"

class AppTest : public RtTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Starts the program in the test's working directory. */
    void startApp(int tickMs = 20);
    /* A simulated sensor on COM<port> of the test's port map. */
    sim::SimSensor &addSensor(int port, sim::SimConfig config = {});
    std::string portsDir() const { return configDir() + "/sondrix/ports"; }

    /* "Reconnect: 0" in the settings file: a lost sensor is not looked
     * for (the tests of the window a lost link leaves). */
    void keepLostLinksLost();
    /* The operator presses the connect button; returns when the search and
     * everything after it have ended. */
    void connect();

public:
    /* Readers of what the operator sees (also for posted calls). */
    static std::string text(int panel, int control);
    static bool dimmed(int panel, int control);
    static bool tabDimmed(int page);
    static bool tabVisible(int page);
    static int activeTab();
    /* The main window made the active one, as a click on it makes it;
     * null when it did not become active by the deadline. */
    static QWidget *activateMainWindow();
    static int value(int panel, int control);
    static int attribute(int panel, int control, int attr);
    std::string readFile(const std::string &name) const;
    /* Waits until an LED of the main panel has changed at least `changes`
     * times; false at the deadline. */
    static bool waitForLedChanges(int led, int changes, int timeoutMs = 5000);

protected:

    std::vector<std::unique_ptr<sim::SimSensor>> sensors;
    bool started = false;
};

/* Answers the datalogging interval dialog with one second (every reading
 * logged), from inside the dialog's loop: post it before the commit that
 * opens the dialog. */
void AnswerIntervalOfOneSecond(void *data);
