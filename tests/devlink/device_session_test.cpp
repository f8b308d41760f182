/*
 * device_session_test.cpp - the exchange and its two waits, the retry
 * pattern, the tick arithmetic, and a sensor that vanishes, against the
 * simulated sensor on a real pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <string>

#include "devlink/device_search.h"
#include "devlink/device_session.h"
#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "devlink_fixture.h"
#include "runtime/runtime.h"

namespace {

class SessionTest : public DevlinkTest {
protected:
    sim::SimSensor &Connect(sim::SimConfig config = {})
    {
        sim::SimSensor &sensor = AddSensor(1, std::move(config));
        EXPECT_EQ(SerialCom_Open(1, 9600), 1);
        return sensor;
    }
    /* Sets a request once the wait has run for a few ticks, as the quit or
     * cancel button would. */
    void RequestDuringWait(void (*request)(void))
    {
        const unsigned at = TakeSystemTimeStamp() + 3;
        SetTickHook([=] {
            if (TakeSystemTimeStamp() == at)
                request();
        });
    }
};

/* How much faster the clock runs where only the time-outs take time:
 * ticks wait for the sensor, so no reply on its way is timed out. */
constexpr double kFastClockSpeed = 20;

struct WaitCase {
    const char *name;
    int connected;
    unsigned char command;
    const char *expected;
    const char *override;  // the sensor's reply to the command instead of its own
    bool silent;
    int result;
    const char *reply;     // null: no reply
};

TEST_F(SessionTest, ExchangeOutcomes)
{
    const WaitCase cases[] = {
        {"matching reply", 1, 'P', "P", nullptr, false, 1, "P"},
        {"any reply", 1, 'R', nullptr, "12.345", false, 1, "12.345"},
        {"expected text later in a line that starts otherwise", 1, 'M', "P", "Polling", false, 1,
         "Polling"},
        {"unknown command while connected is dropped", 1, 'Z', "Done", nullptr, false, -1, nullptr},
        {"unknown command while not connected", 0, 'Z', "Done", nullptr, false, 2,
         "Unknown Command"},
        {"text inside, wrong first character, connected", 1, 'P', "Ack", "OKAck", false, -1,
         nullptr},
        {"text inside, wrong first character, not connected", 0, 'P', "Ack", "OKAck", false, 2,
         "OKAck"},
        {"silent, connected", 1, 'P', "P", nullptr, true, -1, nullptr},
        {"silent, not connected", 0, 'P', "P", nullptr, true, -1, nullptr},
    };
    sim::SimSensor &sensor = Connect();
    TicksWaitForTheSensors();
    RT_TestSetClockSpeed(kFastClockSpeed);
    for (const WaitCase &c : cases) {
        gCommDeviceConnected = c.connected;
        sensor.setSilent(c.silent);
        sensor.setReplyOverride(c.command, c.override ? std::optional<std::string>(c.override)
                                                      : std::nullopt);
        char *reply = (char *)"untouched";
        const int result =
            Sondrix_Comm_SendToDeviceAndWaitForRespond(c.command, nullptr, 0, &reply, c.expected, 5);
        EXPECT_EQ(result, c.result) << c.name;
        if (c.reply)
            EXPECT_STREQ(reply, c.reply) << c.name;
        else
            EXPECT_EQ(reply, nullptr) << c.name;
        sensor.setReplyOverride(c.command, std::nullopt);
    }
}

TEST_F(SessionTest, QuitOrCancelDuringAWaitEndsItWithoutAReply)
{
    sim::SimSensor &sensor = Connect();
    sensor.setSilent(true);
    RT_TestSetClockSpeed(kFastClockSpeed);
    for (int connected : {1, 0}) {
        gCommDeviceConnected = connected;
        for (auto request : {Sondrix_Comm_ReqToCancelCurCommSession, Sondrix_Comm_ReqToQuit}) {
            RequestDuringWait(request);
            char *reply = (char *)"untouched";
            // A time-out far beyond the test's deadline: only the request can end it.
            EXPECT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 100000),
                      1);
            EXPECT_EQ(reply, nullptr);
            EXPECT_EQ(Sondrix_Comm_IsAllCommCancelled(), 1);
            HOST_DEV_COMM_Shutdown();
            Sondrix_Comm_Init();  // clears both requests
            ASSERT_EQ(SerialCom_Open(1, 9600), 1);
        }
    }
}

TEST_F(SessionTest, RetryPatternAttempts)
{
    sim::SimSensor &sensor = Connect();
    gCommDeviceConnected = 1;
    char reply[COMM_REPLY_SIZE] = "untouched";
    TicksWaitForTheSensors();
    RT_TestSetClockSpeed(kFastClockSpeed);

    sensor.setSilent(true);
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('R', nullptr, 0, reply, sizeof reply, nullptr, 3, nullptr), -1);
    EXPECT_STREQ(reply, "");
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"R!", "R!", "R!"}));

    sensor.setSilent(false);
    sensor.clearReceived();
    sensor.ignoreCommand('P', 1);
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('P', nullptr, 0, reply, sizeof reply, "P", 3, nullptr), 1);
    EXPECT_STREQ(reply, "P");
    EXPECT_EQ(sensor.receivedCount(), 2u);

    // While a cancellation stands every wait ends at once, yet each of the
    // three exchanges still sends its command.
    sensor.clearReceived();
    sensor.setSilent(true);
    Sondrix_Comm_ReqToCancelCurCommSession();
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('X', nullptr, 0, reply, sizeof reply, "X", 100000, nullptr), -1);
    ASSERT_TRUE(sensor.waitForReceived(3, 5000));
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"X!", "X!", "X!"}));
    Sondrix_Comm_ReqToClearCommCancelation();
    sensor.setSilent(false);

    // A stop check that holds sends nothing at all.
    sensor.clearReceived();
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('P', nullptr, 0, reply, sizeof reply, "P", 3, [] { return 1; }),
              -1);
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('R', nullptr, 0, reply, sizeof reply, nullptr, 3, nullptr), 1);
    EXPECT_EQ(sensor.received(), (std::vector<std::string>{"R!"}));
}

int gStopChecks = 0;
int ClearCancelAndGoOn(void)
{
    ++gStopChecks;
    Sondrix_Comm_ReqToClearCommCancelation();
    return 0;
}

TEST_F(SessionTest, FurtherWaitsCatchAReplyAfterACancelledWait)
{
    sim::SimSensor &sensor = Connect();
    gCommDeviceConnected = 1;
    sensor.setReplyDelayMs(10 * DEVLINK_TEST_TICK_MS);
    RequestDuringWait(Sondrix_Comm_ReqToCancelCurCommSession);
    char reply[COMM_REPLY_SIZE] = "";
    gStopChecks = 0;
    EXPECT_EQ(Sondrix_Comm_ExchangeWithRetries('P', nullptr, 0, reply, sizeof reply, "P", 100000,
                                               ClearCancelAndGoOn),
              1);
    EXPECT_STREQ(reply, "P");
    EXPECT_EQ(gStopChecks, 2);  // before the exchange and before the one further wait
    EXPECT_EQ(sensor.receivedCount(), 1u);
}

TEST_F(SessionTest, WrongLineSpeedEndsTheInitialWaitAndLeavesTheReply)
{
    sim::SimConfig config;
    config.baud = 38400;
    Connect(config);
    char *reply = (char *)"untouched";
    EXPECT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('I', nullptr, 0, &reply, "Vantrel", 50), -1);
    EXPECT_STREQ(reply, "untouched");
}

TEST_F(SessionTest, NextReceivedLineTakesOnlyCompleteLinesAlreadyReceived)
{
    sim::SimSensor &sensor = Connect();
    EXPECT_EQ(Sondrix_Comm_NextReceivedLine(), nullptr);

    sensor.injectBytes("1.5\r\n2.");
    ASSERT_TRUE(WaitFor([] { return SerialCom_GetRxCount() >= 7; }));
    const char *line = Sondrix_Comm_NextReceivedLine();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "1.5");
    EXPECT_EQ(Sondrix_Comm_NextReceivedLine(), nullptr) << "half a line is no line";

    // The rest of it completes the same line, nothing lost.
    sensor.injectBytes("5\r\n");
    ASSERT_TRUE(WaitFor([&] { return (line = Sondrix_Comm_NextReceivedLine()) != nullptr; }));
    EXPECT_STREQ(line, "2.5");
}

TEST_F(SessionTest, TimerExpiryAcrossTheWrap)
{
    const struct {
        unsigned start, duration, now;
        int expired;
    } cases[] = {
        {5, 10, 5, 0},
        {5, 10, 15, 0},
        {5, 10, 16, 1},
        {5, 10, 1000, 1},
        {20, 10, 10, 0},                       // stamp ahead of the counter
        {0x80000005u, 10, 5, 0},               // 2^31 ahead: still ahead
        {0x80000006u, 10, 5, 1},               // just over: the counter wrapped
        {0xFFFFFFF0u, 100, 20, 0},             // 15 + 20 ticks
        {0xFFFFFFF0u, 100, 85, 0},             // 15 + 85
        {0xFFFFFFF0u, 100, 86, 1},             // 15 + 86
        {0xFFFFFFF0u, 100, 90, 1},
        {0xFFFFFFF0u, 10, 3, 1},               // more than the duration before the wrap
    };
    for (const auto &c : cases) {
        SystemTimerSetCount(c.now);
        EXPECT_EQ(IsSystemTimerExpired(c.start, c.duration), c.expired)
            << c.start << " + " << c.duration << " at " << c.now;
    }
}

TEST_F(SessionTest, TimeOutOfTenEndsAfterTheEleventhTick)
{
    sim::SimSensor &sensor = Connect();
    sensor.setSilent(true);
    RT_TestSetClockSpeed(kFastClockSpeed);
    gCommDeviceConnected = 1;
    const unsigned start = TakeSystemTimeStamp();
    char *reply = nullptr;
    EXPECT_EQ(Sondrix_Comm_WaitForDeviceRespond(&reply, "P", 10), -1);
    EXPECT_GE(TakeSystemTimeStamp() - start, 11u);  // never before the eleventh tick
}

TEST_F(SessionTest, DroppingReceivedRepliesReturnsUnderAFlood)
{
    sim::SimSensor &sensor = Connect();
    sensor.flood(64u << 20);
    ASSERT_TRUE(WaitFor([] { return SerialCom_GetRxCount() > 0; }));
    Sondrix_Comm_EmptyRXBuffer();
    EXPECT_GT(sensor.floodRemaining(), 0u) << "returned while the flood goes on";
    sensor.flood(0);
}

TEST_F(SessionTest, VanishedSensorTakesTheLinkDownAndExchangesEndAtOnce)
{
    sim::SimSensor &sensor = Connect();
    gCommDeviceConnected = 1;
    char *reply = nullptr;
    ASSERT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 10), 1);

    // A silent sensor is not a lost one.
    sensor.setSilent(true);
    EXPECT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 2), -1);
    EXPECT_EQ(Sondrix_Comm_IsLinkLost(), 0);
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 1);

    sensor.hangUp();
    // The run time notices on its own, without a write, and closes the port.
    ASSERT_TRUE(WaitFor([] { return RT_ComPortLost(1) == 1; }));
    EXPECT_EQ(GetInQLen(1), RT_ERR_PORT);
    EXPECT_EQ(ComWrt(1, "P!\r\n", 4), RT_ERR_PORT);

    // Nothing will come: the exchange does not wait out its time-out.
    const unsigned start = TakeSystemTimeStamp();
    EXPECT_EQ(Sondrix_Comm_SendToDeviceAndWaitForRespond('P', nullptr, 0, &reply, "P", 20), -1);
    EXPECT_EQ(reply, nullptr);
    EXPECT_LE(TakeSystemTimeStamp() - start, 1u);

    // Asked, the session takes the link down and keeps saying so.
    EXPECT_EQ(Sondrix_Comm_IsLinkLost(), 1);
    EXPECT_EQ(Sondrix_Comm_IsDeviceConnected(), 0);
    EXPECT_EQ(SerialCom_IsPortOpen(), 0);
    EXPECT_EQ(RT_ComPortLost(1), 0) << "closed by the link";
    EXPECT_EQ(Sondrix_Comm_IsLinkLost(), 1);

    // The next search starts afresh.
    EXPECT_EQ(Sondrix_Comm_CommunicateWith_SondrixDevice(), -1);
    EXPECT_EQ(Sondrix_Comm_IsLinkLost(), 0);
}

} // namespace
