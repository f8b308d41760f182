// After a search that found no sensor, one popup names the ports that
// could not be opened (permission, another program) and how to fix that;
// the search itself runs and ends as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Sondrix_uir.h"
#include "appstate/app_state.h"
#include "tests/app/app_fixture.h"
#include "tests/support/device_access.h"

namespace {

using PortAccessTest = AppTest;

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(PortAccessTest, UnopenablePortsAreNamedAfterTheFailureText)
{
    sim::SimSensor &denied = addSensor(2);  // the sensor is there, but not for this user
    sim::SimSensor &held = addSensor(5);    // another copy of the program has it
    sim::SimSensor &silent = addSensor(4);
    silent.setSilent(true);
    ASSERT_TRUE(MakeDeviceUnreadable(denied.devicePath()));
    auto holder = HoldDevice(portsDir() + "/COM5");  // through its entry, as a copy holds it
    ASSERT_TRUE(holder);
    startApp(10);
    connect();

    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX.");
    EXPECT_EQ(attribute(gMainTabPanel, MAIN_MESSAGE, ATTR_TEXT_COLOR), COLOR_DARK_RED);
    EXPECT_FALSE(dimmed(gMainTabPanel, MAIN_COMMUNICATE_BUTTON));
    EXPECT_FALSE(silent.received().empty()) << "the search went on past the refused ports";
    EXPECT_TRUE(denied.received().empty());
    EXPECT_TRUE(held.received().empty());

    ASSERT_EQ(popups.count(RT_POPUP_MESSAGE), 1);
    const RecordedPopup popup = popups.last(RT_POPUP_MESSAGE);
    EXPECT_EQ(popup.title, "Serial Port Access");
    const std::string deniedDevice = std::filesystem::canonical(denied.devicePath());
    const std::string heldDevice = std::filesystem::canonical(held.devicePath());
    EXPECT_TRUE(Contains(popup.message, "COM2 (" + deniedDevice + "): permission denied"))
        << popup.message;
    EXPECT_TRUE(Contains(popup.message, "COM5 (" + heldDevice + "): in use by another program"))
        << popup.message;
    EXPECT_FALSE(Contains(popup.message, "COM4")) << "a port that opened is not named";
    EXPECT_TRUE(Contains(popup.message, "sudo adduser $USER dialout")) << popup.message;
    EXPECT_TRUE(Contains(popup.message, "log in again")) << popup.message;
    EXPECT_TRUE(Contains(popup.message, "Close that program")) << popup.message;
}

TEST_F(PortAccessTest, ALockLeftByAnEndedProgramIsNamedWithItsRemoval)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can stand in for another user's lock";
    sim::SimSensor &locked = addSensor(2);
    LeftLock left(portsDir() + "/COM2", LeftLock::OfEndedProgram());  // its map entry's lock
    startApp(10);
    {
        AsOrdinaryUser user({dir(), configDir(), configDir() + "/sondrix", portsDir(),
                             locked.devicePath()});
        ASSERT_TRUE(AsOrdinaryUser::Works());
        connect();
    }

    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX.");
    EXPECT_TRUE(locked.received().empty());
    ASSERT_EQ(popups.count(RT_POPUP_MESSAGE), 1);
    const std::string message = popups.last(RT_POPUP_MESSAGE).message;
    EXPECT_TRUE(Contains(message, "COM2: a lock left by an ended program (" + left.path() +
                                      ") blocks it"))
        << message;
    EXPECT_FALSE(Contains(message, "in use")) << message;
    EXPECT_TRUE(Contains(message, "\n    sudo rm " + left.path() + "\n")) << message;
}

TEST_F(PortAccessTest, NoPopupWhenNothingWasRefusedOrTheSensorWasFound)
{
    // Absent and silent ports are a normal search: no popup.
    addSensor(4).setSilent(true);
    startApp(10);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX.");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);

    // A refused port does not matter once the sensor is found elsewhere.
    ASSERT_TRUE(MakeDeviceUnreadable(addSensor(2).devicePath()));
    addSensor(7);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

} // namespace
