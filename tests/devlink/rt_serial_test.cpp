/*
 * rt_serial_test.cpp - the run time's COM ports: the port map, one owner
 * per device, line speeds, the receive callback's events, bytes that pass
 * through untouched, input that waits for the tick, and a bare line whose
 * far end the test holds: more output than the driver takes at once, a
 * full input queue, a far end that goes away.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "devlink_fixture.h"
#include "runtime/rt_test.h"
#include "runtime/runtime.h"

namespace {

class ComPortTest : public DevlinkTest {
protected:
    void TearDown() override
    {
        for (int port = 1; port <= 50; ++port)
            CloseCom(port);
        DevlinkTest::TearDown();
    }
    static int Open(int port, long baud = 9600)
    {
        char name[16];
        snprintf(name, sizeof name, "COM%d", port);
        return OpenComConfig(port, name, baud, 0, 8, 1, 2000, 2000);
    }
};

/* A pseudo-terminal published as a port, its far end held by the test:
 * nothing reads or answers but the test itself. */
class BareLine {
public:
    BareLine(const std::string &portsDir, int port)
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        std::filesystem::create_symlink(ptsname(m_master), sim::portLinkPath(portsDir, port));
    }
    ~BareLine() { hangUp(); }
    BareLine(const BareLine &) = delete;
    BareLine &operator=(const BareLine &) = delete;
    bool ok() const { return m_master >= 0; }
    /* What has reached the far end so far, appended to `into`. */
    void drain(std::string *into) const
    {
        char buffer[4096];
        for (ssize_t n; (n = read(m_master, buffer, sizeof buffer)) > 0;)
            into->append(buffer, size_t(n));
    }
    bool send(const std::string &bytes) const
    {
        return write(m_master, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    void hangUp()
    {
        if (m_master >= 0)
            close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
};

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

struct Received {
    std::string bytes;
    std::vector<int> masks;
};

void Collect(int port, int eventMask, void *data)
{
    auto *received = static_cast<Received *>(data);
    received->masks.push_back(eventMask);
    char buffer[64];
    for (int n = GetInQLen(port); n > 0; n = GetInQLen(port)) {
        const int got = ComRd(port, buffer, n < 64 ? n : 64);
        ASSERT_GT(got, 0);
        received->bytes.append(buffer, size_t(got));
    }
}

TEST_F(ComPortTest, PortMapDecidesWhatExists)
{
    sim::SimSensor &sensor = AddSensor(4);
    AddDeadPort(6);
    char path[256] = "";
    ASSERT_EQ(RT_ResolveComPort(4, path, sizeof path), 0);
    EXPECT_EQ(std::filesystem::canonical(path), std::filesystem::canonical(sensor.devicePath()));
    for (int port : {0, 5, 6, 51}) {
        EXPECT_EQ(RT_ResolveComPort(port, path, sizeof path), RT_ERR_PORT) << port;
        EXPECT_EQ(Open(port), RT_ERR_PORT) << port;
    }
    EXPECT_EQ(Open(4), 0);
}

TEST_F(ComPortTest, APortHasOneOwner)
{
    sim::SimSensor &sensor = AddSensor(4);
    std::filesystem::create_symlink(sensor.devicePath(), sim::portLinkPath(portsDir_, 8));
    ASSERT_EQ(Open(4), 0);
    EXPECT_EQ(Open(4), RT_ERR_PORT);   // open already
    EXPECT_EQ(Open(8), RT_ERR_PORT);   // the same device under another name
    EXPECT_EQ(CloseCom(4), 0);
    EXPECT_EQ(CloseCom(4), RT_ERR_PORT);
    EXPECT_EQ(Open(8), 0);
    EXPECT_EQ(ComWrt(4, "x", 1), RT_ERR_PORT);
    EXPECT_EQ(ComRd(4, nullptr, 0), RT_ERR_PORT);
    EXPECT_EQ(GetInQLen(4), RT_ERR_PORT);
}

TEST_F(ComPortTest, EverySupportedRateReachesTheLine)
{
    sim::SimSensor &sensor = AddSensor(2);
    for (long baud : {9600L, 14400L, 19200L, 38400L, 57600L}) {
        ASSERT_EQ(Open(2, baud), 0) << baud;
        EXPECT_EQ(sensor.hostBaud(), baud);
        ASSERT_EQ(CloseCom(2), 0);
    }
    EXPECT_EQ(OpenComConfig(2, "COM2", 9600, 0, 9, 1, 2000, 2000), RT_ERR_PORT);
    EXPECT_EQ(OpenComConfig(2, "COM2", 0, 0, 8, 1, 2000, 2000), RT_ERR_PORT);
}

TEST_F(ComPortTest, EveryByteValuePassesThroughBothWays)
{
    sim::SimSensor &sensor = AddSensor(1);
    ASSERT_EQ(Open(1), 0);
    Received received;
    ASSERT_EQ(InstallComCallback(1, LWRS_RECEIVE | LWRS_RXFLAG, 1, '\n', Collect, &received), 0);
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    sensor.injectBytes(all);
    ASSERT_TRUE(WaitFor([&] { return received.bytes.size() >= all.size(); }));
    EXPECT_EQ(received.bytes, all);

    std::string high;
    for (int b = 0x80; b < 0x100; ++b)
        high.push_back(char(b));
    const std::string line = high + "\r\n";
    EXPECT_EQ(ComWrt(1, line.data(), int(line.size())), int(line.size()));
    ASSERT_TRUE(sensor.waitForReceived(1, 5000));
    EXPECT_EQ(sensor.received().back(), high);
}

TEST_F(ComPortTest, LineFeedEventOnlyWithTheLineFeed)
{
    sim::SimSensor &sensor = AddSensor(1);
    ASSERT_EQ(Open(1), 0);
    Received received;
    ASSERT_EQ(InstallComCallback(1, LWRS_RECEIVE | LWRS_RXFLAG, 1, '\n', Collect, &received), 0);
    sensor.injectBytes("abc");
    ASSERT_TRUE(WaitFor([&] { return received.bytes == "abc"; }));
    for (int mask : received.masks)
        EXPECT_EQ(mask, LWRS_RECEIVE);
    received.masks.clear();
    sensor.injectBytes("d\n");
    ASSERT_TRUE(WaitFor([&] { return received.bytes == "abcd\n"; }));
    EXPECT_EQ(received.masks.back(), LWRS_RECEIVE | LWRS_RXFLAG);

    // Only the line-feed event asked for: plain bytes raise no callback.
    ASSERT_EQ(InstallComCallback(1, LWRS_RXFLAG, 1, '\n', Collect, &received), 0);
    received.masks.clear();
    sensor.injectBytes("ef");
    ASSERT_TRUE(WaitFor([&] { return GetInQLen(1) == 2; }));
    EXPECT_TRUE(received.masks.empty());
    ASSERT_EQ(FlushInQ(1), 0);
    EXPECT_EQ(GetInQLen(1), 0);
}

/* While a timer ticks and nothing waits for a reply, what arrives between
 * two ticks is delivered by the next tick, not as it arrives: the idle
 * program wakes once per tick, not once per line. */
struct TickedInput {
    std::string bytes;
    unsigned hookTick = 0;   // the tick whose callback ran last
    int betweenTicks = 0;    // deliveries after a tick's callback, before the next tick
};

void CollectTicked(int port, int, void *data)
{
    auto *input = static_cast<TickedInput *>(data);
    if (RT_TestTickCount() == input->hookTick)
        ++input->betweenTicks;
    char buffer[64];
    for (int n = GetInQLen(port); n > 0; n = GetInQLen(port))
        input->bytes.append(buffer, size_t(ComRd(port, buffer, n < 64 ? n : 64)));
}

TEST_F(ComPortTest, InputArrivingBetweenTicksIsDeliveredByTheNextTick)
{
    sim::SimSensor &sensor = AddSensor(1);
    ASSERT_EQ(Open(1), 0);
    TickedInput input;
    ASSERT_EQ(InstallComCallback(1, LWRS_RECEIVE | LWRS_RXFLAG, 1, '\n', CollectTicked, &input),
              0);
    // The event loop as the idle program runs it: no wait for a reply.
    const auto spinUntil = [](const std::function<bool()> &done) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    sensor.injectBytes("first\n");
    ASSERT_TRUE(spinUntil([&] { return input.bytes == "first\n"; }));

    // One line right after each of 20 ticks, as a streaming sensor sends.
    int sent = 0;
    std::string expected = input.bytes;
    input.betweenTicks = 0;
    SetTickHook([&] {
        input.hookTick = RT_TestTickCount();
        if (sent < 20) {
            const std::string line = "line " + std::to_string(sent++) + "\n";
            expected += line;
            sensor.injectBytes(line);
        }
    });
    ASSERT_TRUE(spinUntil([&] { return sent == 20 && input.bytes == expected; }));
    SetTickHook(nullptr);
    EXPECT_EQ(input.betweenTicks, 0);
}

TEST_F(ComPortTest, OutputTheDriverCannotTakeAtOnceFollowsWholeAndInOrder)
{
    BareLine line(portsDir_, 9);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(OpenComConfig(9, "COM9", 9600, 0, 8, 1, 2000, 0), 0);
    // Far more than a terminal's driver holds: most of it waits for room.
    const std::string sent = Pattern(300000);
    ASSERT_EQ(ComWrt(9, sent.data(), int(sent.size())), int(sent.size()));
    std::string arrived;
    ASSERT_TRUE(WaitFor([&] {
        line.drain(&arrived);
        return arrived.size() >= sent.size();
    })) << arrived.size() << " of " << sent.size();
    EXPECT_TRUE(arrived == sent);
    EXPECT_EQ(RT_ComPortLost(9), 0);
}

TEST_F(ComPortTest, AFullInputQueueLeavesTheRestInTheDriverUntilRead)
{
    BareLine line(portsDir_, 9);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(OpenComConfig(9, "COM9", 9600, 0, 8, 1, 100, 2000), 0);
    const std::string sent = Pattern(1000);
    ASSERT_TRUE(line.send(sent));
    ASSERT_TRUE(WaitFor([] { return GetInQLen(9) == 100; }));
    std::string read;
    ASSERT_TRUE(WaitFor([&] {
        char buffer[64];
        const int n = ComRd(9, buffer, sizeof buffer);
        if (n > 0)
            read.append(buffer, size_t(n));
        EXPECT_LE(GetInQLen(9), 100);
        return read.size() >= sent.size();
    }));
    EXPECT_TRUE(read == sent);
}

TEST_F(ComPortTest, AFarEndThatGoesAwayLosesThePortUntilItIsClosed)
{
    BareLine line(portsDir_, 9);
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(Open(9), 0);
    ASSERT_TRUE(line.send("last words\n"));
    ASSERT_TRUE(WaitFor([] { return GetInQLen(9) > 0; }));
    line.hangUp();
    ASSERT_TRUE(WaitFor([] { return RT_ComPortLost(9) == 1; }));
    EXPECT_EQ(GetInQLen(9), RT_ERR_PORT);
    EXPECT_EQ(ComWrt(9, "x", 1), RT_ERR_PORT);
    EXPECT_EQ(FlushInQ(9), RT_ERR_PORT);
    EXPECT_EQ(CloseCom(9), 0);
    EXPECT_EQ(RT_ComPortLost(9), 0);
}

} // namespace
