// After a search that found no sensor, one popup names the ports that
// could not be opened (permission, another program) and how to fix that;
// the search itself runs and ends as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string GroupOf(const std::string &device)
{
    struct stat info;
    const struct group *owner = stat(device.c_str(), &info) == 0 ? getgrgid(info.st_gid) : nullptr;
    return owner ? owner->gr_name : "?";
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
    UnansweredRepliesTimeOut timeOuts(silent, tickMs);
    connect();

    EXPECT_TRUE(Contains(text(gMainTabPanel, MAIN_MESSAGE),
                         "Failed to connect to a SONDRIX. No answer at any rate from COM4. COM2 "
                         "could not be opened (permission denied). COM5 could not be opened (in "
                         "use by another program)."));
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
    // The advice names the group that owns the device (a pseudo-terminal's is tty).
    EXPECT_TRUE(Contains(popup.message, "sudo adduser $USER " + GroupOf(deniedDevice)))
        << popup.message;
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

    EXPECT_TRUE(Contains(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX."));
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
    sim::SimSensor &silent = addSensor(4);
    silent.setSilent(true);
    startApp(10);
    {
        UnansweredRepliesTimeOut timeOuts(silent, tickMs); // the only sensor that is talked to
        connect();
    }
    EXPECT_TRUE(Contains(text(gMainTabPanel, MAIN_MESSAGE), "Failed to connect to a SONDRIX."));
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);

    // A refused port does not matter once the sensor is found elsewhere.
    // The silent port's time-outs pass five times as fast as real.
    RT_TestSetClockSpeed(5);
    ASSERT_TRUE(MakeDeviceUnreadable(addSensor(2).devicePath()));
    addSensor(7);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE), "SONDRIX is connected.");
    EXPECT_EQ(popups.count(RT_POPUP_MESSAGE), 0);
}

TEST_F(PortAccessTest, AProgramHoldingTheDeviceByItsLockIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the lock folder is the superuser's";
    sim::SimSensor &held = addSensor(3);
    // A terminal program's lock under the device's own name, the map
    // naming it otherwise: the test's parent process stands for it.
    const pid_t holder = getppid();
    LeftLock lock(std::filesystem::canonical(held.devicePath()), std::to_string(holder) + "\n");
    startApp(10);
    connect();

    EXPECT_TRUE(held.received().empty()) << "the other program's line was left alone";
    EXPECT_TRUE(Contains(text(gMainTabPanel, MAIN_MESSAGE),
                         "COM3 could not be opened (in use by another program)."));
    ASSERT_EQ(popups.count(RT_POPUP_MESSAGE), 1);
    const std::string message = popups.last(RT_POPUP_MESSAGE).message;
    EXPECT_TRUE(Contains(message, "(process " + std::to_string(holder) + ", " + lock.path() + ")"))
        << message;
}

TEST_F(PortAccessTest, AMapEntryThatPointsNowhereIsNamed)
{
    std::filesystem::create_directories(portsDir());
    std::filesystem::create_directory_symlink("/dev/ttyUSB9-not-here", portsDir() + "/COM4");
    startApp(10);
    connect();
    EXPECT_EQ(text(gMainTabPanel, MAIN_MESSAGE),
              "Failed to connect to a SONDRIX. COM4 points to /dev/ttyUSB9-not-here, which does "
              "not exist. 49 of the numbers COM1 to COM50 have no port.");
}

} // namespace
