/*
 * app_fixture.h - a running SONDRIX host for tests: the real start-up with
 * the real resource files (the timer's tick shortened so time-outs pass
 * quickly), simulated sensors published in the test's own port map, and
 * small readers for what the operator sees.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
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
    /* Until the condition holds (false at the deadline), the clocks move
     * `step` seconds at a time, every tick on the way delivered: for a
     * wait in which nothing is asked of a sensor, or whose questions
     * count their time-outs in ticks. */
    static bool advanceUntil(const std::function<bool()> &condition, double step,
                             int timeoutMs = 5000);

protected:

    std::vector<std::unique_ptr<sim::SimSensor>> sensors;
    bool started = false;
    int tickMs = 0; /* of the main panel's timer, as started */
};

/* While it lives, a frame the sensor leaves without a reply (silent, or a
 * command it ignores) has its reply's time-out pass at once: the clocks
 * move by the time-out while the program waits for it. So a reply that
 * comes may take all the real time a loaded machine needs, and one that
 * never comes costs none: a calibration with missing readings or an
 * unconfirmed write runs on a clock at real speed and still quickly. For
 * a test whose program talks to this one sensor only. */
class UnansweredRepliesTimeOut {
public:
    /* tickMs: the main panel's tick, as given to startApp. */
    UnansweredRepliesTimeOut(const sim::SimSensor &sensor, int tickMs);
    ~UnansweredRepliesTimeOut();
    UnansweredRepliesTimeOut(const UnansweredRepliesTimeOut &) = delete;
    UnansweredRepliesTimeOut &operator=(const UnansweredRepliesTimeOut &) = delete;

private:
    void poll();

    const sim::SimSensor &m_sensor;
    const double m_timeOutSeconds;
    const double m_quietStepSeconds = 0.05; /* each millisecond of the timer */
    std::size_t m_passed;
    std::size_t m_framesAtTimeOut = 0;
    double m_quietLeft = 0; /* from a time-out to the next frame */
    bool m_moving = false;
    std::unique_ptr<QTimer> m_timer;
};

/* While it lives, the program's clocks and the sensor's move only in
 * lockstep (RT_TestLockstepClock, SimSensor::setTestClock): whenever the
 * line is idle, the sensor having taken every command and the program
 * every byte that is due, both go on to the next moment something falls
 * due, the sensor's next byte or the program's next tick. So a gap the
 * sensor leaves on the line, a reply's lateness or a silence the program
 * measures is exactly that much time of the clocks, however long a loaded
 * machine takes to move the bytes; and none of it is waited for. For a
 * test whose program talks to this one sensor only. */
class LineLockstep {
public:
    explicit LineLockstep(sim::SimSensor &sensor);
    ~LineLockstep();
    LineLockstep(const LineLockstep &) = delete;
    LineLockstep &operator=(const LineLockstep &) = delete;

    /* The program stands still for `seconds` (a long callback, a suspended
     * machine) while the sensor goes on sending: what it sends meanwhile
     * waits in the driver. */
    void stallProgram(double seconds);

private:
    void step();

    sim::SimSensor &m_sensor;
    std::unique_ptr<QTimer> m_timer;
};

/* Answers the datalogging interval dialog with one second (every reading
 * logged), from inside the dialog's loop: post it before the commit that
 * opens the dialog. */
void AnswerIntervalOfOneSecond(void *data);
