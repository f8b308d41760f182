/*
 * devlink_fixture.h - what the device-link tests share, on top of the run
 * time's test fixture (own working directory, settings file and port map
 * per test): simulated sensors published in the port map, a 20 ms timer
 * tick that drives the tick counter, and a hook that acts on a tick as an
 * operator would while a wait runs.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_sensor.h"
#include "tests/support/rt_fixture.h"

/* Ticks are short so that time-outs (counted in ticks) end quickly. */
#define DEVLINK_TEST_TICK_MS 20

class DevlinkTest : public RtTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /* A sensor published as COM<com> in this test's port map. */
    sim::SimSensor &AddSensor(int com, sim::SimConfig config = {});
    /* COM<com> in the map, leading nowhere: a name that cannot be opened. */
    void AddDeadPort(int com);

    /* Runs hook after every tick, once the tick counter has advanced. */
    static void SetTickHook(std::function<void()> hook);
    /* From now on no tick comes while a sensor has not yet read what the
     * host wrote or not yet sent all it made of it: a reply time-out never
     * runs out on a reply still on its way, however fast the clock runs
     * and however loaded the machine. Not for a sensor whose replies are
     * delayed on purpose (ticks would wait for them). */
    void TicksWaitForTheSensors();

    /* Processes events until cond() holds; false at the deadline. */
    static bool WaitFor(const std::function<bool()> &cond) { return waitUntil(cond, 5000); }

    /* The settings file with these values (and extra lines). */
    void WriteSettings(int port, int baud, const std::string &extraLines = "");
    /* An integer item of the settings file, or -1. */
    static int SavedItem(int item);

    std::string portsDir_;
    std::vector<std::unique_ptr<sim::SimSensor>> sensors_;
};
