/*
 * devlink_fixture.cpp - the shared setup of the device-link tests. The
 * ticks come from a small panel whose timer control ticks every 20 ms, as
 * the main window's timer does every 100 ms.
 */
#include "devlink_fixture.h"

#include <filesystem>

#include "devlink/device_commands.h"
#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"
#include "settings/settings_file.h"

namespace fs = std::filesystem;

static std::function<void()> gTickHook;

static int DevlinkTickCallback(int, int, int event, void *, int, int)
{
    if (event == EVENT_TIMER_TICK) {
        SystemTimerTick();
        if (gTickHook)
            gTickHook();
    }
    return 0;
}

static const RT_CallbackEntry kCallbacks[] = {
    {"DevlinkTickCallback", DevlinkTickCallback, nullptr},
};

void DevlinkTest::SetTickHook(std::function<void()> hook)
{
    gTickHook = std::move(hook);
}

void DevlinkTest::SetUp()
{
    RtTest::SetUp();
    portsDir_ = configDir() + "/sondrix/ports";
    fs::create_directories(portsDir_);

    RT_RegisterCallbacks(kCallbacks, 1);
    const int panel = LoadPanel(0, DEVLINK_TICK_PANEL_FILE, 1);
    ASSERT_GT(panel, 0) << DEVLINK_TICK_PANEL_FILE;
    DisplayPanel(panel);

    SerialCom_SetPortOps(nullptr);
    SystemTimerInit();
    Sondrix_Comm_Init();
    Sondrix_Comm_ClearDeviceInfo();
    gCommAppMode = false;
}

void DevlinkTest::TearDown()
{
    gTickHook = nullptr;
    RT_TestSetTickGate(nullptr, nullptr);
    HOST_DEV_COMM_Shutdown();
    sensors_.clear();
    ProcessSystemEvents();
    RtTest::TearDown();
}

void DevlinkTest::TicksWaitForTheSensors()
{
    RT_TestSetTickGate(
        [](void *data) {
            for (const auto &sensor : static_cast<DevlinkTest *>(data)->sensors_)
                if (sensor->inputUntaken() || !sensor->outputSent())
                    return 1;
            return 0;
        },
        this);
}

sim::SimSensor &DevlinkTest::AddSensor(int com, sim::SimConfig config)
{
    sensors_.push_back(std::make_unique<sim::SimSensor>(std::move(config)));
    sim::SimSensor &sensor = *sensors_.back();
    EXPECT_TRUE(sensor.start(portsDir_, com)) << sensor.lastError();
    return sensor;
}

void DevlinkTest::AddDeadPort(int com)
{
    fs::create_symlink(path("no-such-device"), sim::portLinkPath(portsDir_, com));
}

void DevlinkTest::WriteSettings(int port, int baud, const std::string &extraLines)
{
    ASSERT_TRUE(writeFile("Sondrix_Info.txt",
                          "Sondrix Information\r\n\r\nCom Port: " + std::to_string(port) +
                              "\r\nBaud Rate: " + std::to_string(baud) +
                              "\r\nDatalog Directory: c:\r\n" + extraLines));
}

int DevlinkTest::SavedItem(int item)
{
    int value = -1;
    return Sondrix_Info_GetItemValue(item, &value, nullptr) == 1 ? value : -1;
}
