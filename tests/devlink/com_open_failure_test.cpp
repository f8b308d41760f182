/*
 * com_open_failure_test.cpp - each COM number keeps why its latest open
 * failed: absent, denied to this user, held by another program, claimed
 * by the lock file of an ended program, refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devlink_fixture.h"
#include "runtime/runtime.h"
#include "tests/support/device_access.h"

namespace {

class ComOpenFailureTest : public DevlinkTest {
protected:
    void TearDown() override
    {
        for (int port = 1; port <= 50; ++port)
            CloseCom(port);
        DevlinkTest::TearDown();
    }
    static int Open(int port, int dataBits = 8)
    {
        char name[16];
        snprintf(name, sizeof name, "COM%d", port);
        return OpenComConfig(port, name, 9600, 0, dataBits, 1, 2000, 2000);
    }
    static std::string Device(int port)
    {
        char device[256];
        RT_GetComOpenFailure(port, device, sizeof device);
        return device;
    }
};

TEST_F(ComOpenFailureTest, EachOpenLeavesWhyItFailed)
{
    const std::string denied = AddSensor(2).devicePath();
    const std::string held = AddSensor(3).devicePath();
    AddDeadPort(6);
    ASSERT_TRUE(MakeDeviceUnreadable(denied));
    // Another program holds it as this one would: by its entry in the map.
    auto holder = HoldDevice(portsDir_ + "/COM3");
    ASSERT_TRUE(holder) << "the test could not hold " << held;

    const std::string canonicalDenied = std::filesystem::canonical(denied);
    const std::string canonicalHeld = std::filesystem::canonical(held);
    struct Case {
        int port;
        int reason;
        std::string device;
    } cases[] = {
        {2, RT_COM_DENIED, canonicalDenied},
        {3, RT_COM_BUSY, canonicalHeld},
        {5, RT_COM_ABSENT, ""},  // no entry in the map
        {6, RT_COM_ABSENT, ""},  // an entry leading nowhere
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Open(c.port), RT_ERR_PORT) << "COM" << c.port;
        EXPECT_EQ(RT_GetComOpenFailure(c.port, nullptr, 0), c.reason) << "COM" << c.port;
        EXPECT_EQ(Device(c.port), c.device) << "COM" << c.port;
    }

    // Given back, the ports open and their failures are forgotten.
    ASSERT_EQ(chmod(denied.c_str(), 0620), 0);
    holder.reset();
    for (int port : {2, 3}) {
        EXPECT_EQ(Open(port), 0) << "COM" << port;
        EXPECT_EQ(RT_GetComOpenFailure(port, nullptr, 0), RT_COM_OPENED) << "COM" << port;
    }
    EXPECT_EQ(Open(7, 9), RT_ERR_PORT) << "nine data bits";
    EXPECT_EQ(RT_GetComOpenFailure(7, nullptr, 0), RT_COM_REFUSED);
}

TEST_F(ComOpenFailureTest, ALockLeftByAnEndedProgramIsToldApartFromAHolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can stand in for another user's lock";
    const std::string stale = AddSensor(2).devicePath();
    const std::string foreign = AddSensor(3).devicePath();
    const std::string held = AddSensor(4).devicePath();
    // A pseudo-terminal is locked by its entry in the map (the terminal's
    // own number is soon another terminal's).
    auto left = std::make_unique<LeftLock>(portsDir_ + "/COM2", LeftLock::OfEndedProgram());
    // A lock of another machine's process cannot be judged from here.
    LeftLock otherMachine(portsDir_ + "/COM3",
                          std::to_string(EndedProcess()) + "\nsondrix\nlab-pc-7\n");
    auto holder = HoldDevice(portsDir_ + "/COM4");
    ASSERT_TRUE(holder) << "the test could not hold " << held;
    const std::vector<std::string> reachable = {dir(), configDir(), configDir() + "/sondrix",
                                                portsDir_, stale, foreign, held};
    {
        AsOrdinaryUser user(reachable);
        ASSERT_TRUE(AsOrdinaryUser::Works());
        struct Case {
            int port;
            int reason;
            std::string lockFile;
        } cases[] = {
            {2, RT_COM_STALE_LOCK, left->path()},
            {3, RT_COM_BUSY, ""},
            {4, RT_COM_BUSY, ""},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(Open(c.port), RT_ERR_PORT) << "COM" << c.port;
            EXPECT_EQ(RT_GetComOpenFailure(c.port, nullptr, 0), c.reason) << "COM" << c.port;
            char lockFile[256] = "x";
            EXPECT_EQ(RT_GetComStaleLock(c.port, lockFile, sizeof lockFile),
                      c.lockFile.empty() ? RT_ERR_PORT : 0)
                << "COM" << c.port;
            EXPECT_EQ(std::string(lockFile), c.lockFile) << "COM" << c.port;
        }
    }

    // Its file removed, the port opens for that user.
    left.reset();
    AsOrdinaryUser user(reachable);
    EXPECT_EQ(Open(2), 0);
    EXPECT_EQ(RT_GetComStaleLock(2, nullptr, 0), RT_ERR_PORT);
}

TEST_F(ComOpenFailureTest, DevicePathIsCutToTheCallersBuffer)
{
    const std::string device = AddSensor(2).devicePath();
    ASSERT_TRUE(MakeDeviceUnreadable(device));
    ASSERT_EQ(Open(2), RT_ERR_PORT);
    char cut[6] = "xxxxx";
    EXPECT_EQ(RT_GetComOpenFailure(2, cut, sizeof cut), RT_COM_DENIED);
    EXPECT_EQ(std::string(cut), std::filesystem::canonical(device).string().substr(0, 5));
    EXPECT_EQ(RT_GetComOpenFailure(51, cut, sizeof cut), RT_COM_ABSENT);
    EXPECT_EQ(std::string(cut), "");
}

} // namespace
