/*
 * link_layer_test.cpp - reply assembly (both assemblers, fed through the
 * serial channel's receive ring) and command frames, byte for byte on a
 * scripted port and as the simulated sensor receives them over a real
 * pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlink/link_layer.h"
#include "devlink/serial_channel.h"
#include "devlink_fixture.h"
#include "fake_port.h"
#include "runtime/runtime.h"

namespace {

// Checks the link layer from received bytes to packets and from commands to frames. Receive()
// queues bytes in port_ and raises the receive callback, which moves them into the channel's ring;
// Packets() then lets one of the two assemblers empty that ring line by line. The link layer and
// the channel keep their state outside the fixture, so SetUp() starts with Init and an open, and
// loops over receive cases repeat both. The last fixture has no scripted port and sends its frames
// to a simulated sensor.
class AssemblerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakePortInstall(&port_);
        HOST_DEV_COMM_Init();
        ASSERT_EQ(SerialCom_Open(1, 9600), 1);
    }
    void TearDown() override
    {
        // Shut down while the scripted port is still in place, so any port call this makes lands
        // in port_ and not in the run time.
        HOST_DEV_COMM_Shutdown();
        FakePortInstall(nullptr);
    }
    void Receive(const std::string &bytes)
    {
        port_.inQueue = bytes;
        SerialCom_Callback(1, LWRS_RECEIVE, nullptr);
    }
    /* Every packet the assembler completes from what is in the ring. */
    std::vector<std::string> Packets(bool initial)
    {
        std::vector<std::string> packets;
        for (;;) {
            int built = initial ? HOST_DEV_COMM_BuildInitialRXPacket() : HOST_DEV_COMM_BuildRXPacket();
            // Both 0 (no complete line yet) and -1 (the initial assembler gave up) end the loop.
            if (built != 1)
                break;
            const char *packet = HOST_DEV_COMM_ProcessRXPacket();
            EXPECT_NE(packet, nullptr);
            packets.push_back(packet ? packet : "");
        }
        return packets;
    }
    FakePort port_;
};

struct AssemblyCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> ordinary;
    std::vector<std::string> initial;
};

TEST_F(AssemblerTest, LinesBecomePackets)
{
    const std::string longest(297, '7');
    const std::string tooLong(298, '8');
    // Each row gives one input and the packets expected of either assembler. In "%s%n%x" the first
    // % cannot start a line, so "s%n%x" remains. The literal "A\xB5" "B" is split because B would
    // otherwise be read as a further hex digit, and the explicit length 5 keeps the NUL inside the
    // string.
    const AssemblyCase cases[] = {
        {"leading line end skipped", "\r\nPolling\r\n", {"Polling"}, {"Polling"}},
        {"sign starts only the ordinary", "-1.5\r\n+2\r\n", {"-1.5", "+2"}, {"1.5", "2"}},
        {"dot starts only the ordinary", ".25\r\n", {".25"}, {"25"}},
        {"single line end swallows the next line", "ABC\nDEF\r\n", {"ABC"}, {"ABC"}},
        {"two lines", "12.3\r\n45.6\r\n", {"12.3", "45.6"}, {"12.3", "45.6"}},
        {"297 characters delivered", longest + "\r\n", {longest}, {longest}},
        {"298 characters dropped, next line kept", tooLong + "\r\nOK\r\n", {"OK"}, {"OK"}},
        {"high-bit bytes kept only by the ordinary", "A\xB5" "B\r\n", {"A\xB5" "B"}, {"AB"}},
        {"format text is plain text", "%s%n%x\r\n", {"s%n%x"}, {"s%n%x"}},
        {"NUL ends the text", std::string("A\0B\r\n", 5), {"A"}, {"A"}},
        {"noise only", "!!  \t\r\n\r\n", {}, {}},
        {"line never ends", "12345678", {}, {}},
    };
    for (const AssemblyCase &c : cases) {
        for (bool initial : {false, true}) {
            HOST_DEV_COMM_Init();
            ASSERT_EQ(SerialCom_Open(1, 9600), 1);
            Receive(c.bytes);
            EXPECT_EQ(Packets(initial), initial ? c.initial : c.ordinary)
                << c.name << (initial ? " (initial)" : " (ordinary)");
        }
    }
}

// What the line cut or dropped: deliveries with the silence the line stood
// before each (the bound is 100 ms at 9600 baud), the lines handed up
// ("*" before one the link layer marked) and the bytes it dropped.
TEST_F(AssemblerTest, SilencesLossesAndMarks)
{
    struct Delivery {
        int quietBeforeMs;
        std::string bytes;
    };
    // Dropped bytes count text, not line ends or leading blanks: the over-long line loses 298 + 6
    // = 304, and "205.5", NUL, "0" loses the NUL and the 0, so 2. Junk on the same line as a
    // reading marks it; junk cut off by a silence over the bound or by a line end does not.
    const struct {
        const char *name;
        std::vector<Delivery> deliveries;
        std::vector<std::string> lines;
        unsigned long dropped;
    } cases[] = {
        {"a stray digit between lines", {{0, "12.345\r\n"}, {50, "7"}, {950, "12.346\r\n"}},
         {"12.345", "12.346"}, 1},
        {"a stray sign between lines", {{0, "1.5\r\n-"}, {950, "2.5\r\n"}}, {"1.5", "2.5"}, 1},
        {"junk that stood apart", {{0, "*;"}, {200, "2.5\r\n"}}, {"2.5"}, 2},
        {"a line in pieces within the bound", {{0, "12."}, {20, "3"}, {99, "45\r\n"}}, {"12.345"}, 0},
        {"a line end that waits is no noise", {{0, "1.5\r"}, {500, "\n"}}, {"1.5"}, 0},
        {"junk on the line before it", {{0, ";98.468\r\n*12.5\r\n"}}, {"*98.468", "*12.5"}, 2},
        {"junk on a line of its own", {{0, "*\r\n12.5\r\n"}}, {"12.5"}, 1},
        {"blanks before a line are padding", {{0, "  12.5\r\n"}}, {"12.5"}, 0},
        {"a NUL cuts the text", {{0, std::string("205.5\0" "0\r\n", 9)}}, {"*205.5"}, 2},
        {"an over-long line goes whole", {{0, std::string(298, 'Z') + "211.50\r\n1.5\r\n"}},
         {"1.5"}, 304},
        {"a 1000-character line goes whole", {{0, std::string(994, '0') + "210.50\r\n"}}, {}, 1000},
        {"297 letters and a reading go whole", {{0, std::string(297, 'A') + "99.999\r\n"}}, {}, 303},
        {"the line after a lone line end", {{0, "ABC\nDEF\r\n"}}, {"ABC"}, 3},
    };
    for (const auto &c : cases) {
        HOST_DEV_COMM_Init();
        ASSERT_EQ(SerialCom_Open(1, 9600), 1);
        std::vector<std::string> lines;
        for (const Delivery &d : c.deliveries) {
            // The silence is set before the bytes come in, so the channel can see it with the
            // delivery: "7" followed by 950 ms is dropped as 1 byte. It goes back to 0 before
            // assembly, because a build that sees a silence over the bound drops an unfinished
            // line.
            port_.quietMs = d.quietBeforeMs;
            Receive(d.bytes);
            port_.quietMs = 0;
            while (HOST_DEV_COMM_BuildRXPacket() == 1) {
                const char *line = HOST_DEV_COMM_ProcessRXPacket();
                lines.push_back((HOST_DEV_COMM_RxPacketIsMarked() ? "*" : "") + std::string(line));
            }
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(HOST_DEV_COMM_DroppedByteCount(), c.dropped) << c.name;
    }
}

// A line that falls silent is dropped once the silence is seen, without
// waiting for the next bytes: a reply that stopped half-way ends a wait.
TEST_F(AssemblerTest, ALineThatFallsSilentIsDroppedWhenTheSilenceIsSeen)
{
    Receive("12.3");
    EXPECT_EQ(HOST_DEV_COMM_BuildRXPacket(), 0);
    EXPECT_EQ(HOST_DEV_COMM_IsLineArriving(), 1);
    // One millisecond past the 100 ms bound: the next build drops the four characters of "12.3"
    // although no new byte came.
    port_.quietMs = 101;
    EXPECT_EQ(HOST_DEV_COMM_BuildRXPacket(), 0);
    EXPECT_EQ(HOST_DEV_COMM_IsLineArriving(), 0);
    EXPECT_EQ(HOST_DEV_COMM_DroppedByteCount(), 4u);
    EXPECT_EQ(HOST_DEV_COMM_SilenceBoundMs(), 100);
    HOST_DEV_COMM_Shutdown();
    // Four characters of 10 bits each take 40 / 300 s = 133.3 ms, rounded up to 134. At 9600 baud
    // they take about 4 ms, so the 100 ms figure holds there.
    ASSERT_EQ(SerialCom_Open(1, 300), 1);
    EXPECT_EQ(HOST_DEV_COMM_SilenceBoundMs(), 134) << "four character times at 300 baud";
}

// A flood overflows the ring: the oldest unread bytes go, and what is left
// of the line they began is not a reading.
TEST_F(AssemblerTest, AfterAnOverflowAssemblyResumesAtTheNextLine)
{
    std::string flood;
    for (int i = 0; i < 300; ++i)
        flood += "99.999\r\n";  // 2400 bytes: the ring keeps the newest 1999
    for (bool initial : {false, true}) {
        HOST_DEV_COMM_Init();
        ASSERT_EQ(SerialCom_Open(1, 9600), 1);
        Receive("4");  // a line already begun when the flood arrives
        Receive(flood);
        const std::vector<std::string> packets = Packets(initial);
        // The kept 1999 bytes are 249 lines of 8 and 7 bytes over. Those 7 are "9.999\r\n", the
        // tail of a cut line that looks like a reading, so it must be skipped and 249 packets
        // remain.
        EXPECT_EQ(packets, std::vector<std::string>(249, "99.999")) << (initial ? "initial" : "ordinary");
        Receive("1.5\r\n");
        EXPECT_EQ(Packets(initial), std::vector<std::string>{"1.5"}) << "no overflow: nothing skipped";
    }
}

TEST_F(AssemblerTest, BytesAfterACompletedPacketStayInTheRing)
{
    Receive("A1\r\nB2\r\n");
    ASSERT_EQ(HOST_DEV_COMM_BuildRXPacket(), 1);
    EXPECT_STREQ(HOST_DEV_COMM_ProcessRXPacket(), "A1");
    EXPECT_STREQ(HOST_DEV_COMM_ProcessRXPacket(), "A1");  // handed over again until the next one
    // The assembler stops at the line feed that ends A1, so the next byte taken straight from the
    // ring is the B.
    unsigned char next = 0;
    ASSERT_EQ(SerialCom_GetChar(&next), 1);
    EXPECT_EQ(next, 'B');
}

TEST_F(AssemblerTest, InitialAssemblerGivesUpOnTheEleventhHighBitByte)
{
    Receive(std::string(10, '\xFF'));
    EXPECT_EQ(HOST_DEV_COMM_BuildInitialRXPacket(), 0);
    Receive("OK\r\n");  // a completed packet does not reset the count
    EXPECT_EQ(HOST_DEV_COMM_BuildInitialRXPacket(), 1);
    Receive("\xFF" "AB");
    EXPECT_EQ(HOST_DEV_COMM_BuildInitialRXPacket(), -1);
    Receive("\xFF");
    EXPECT_EQ(HOST_DEV_COMM_BuildInitialRXPacket(), -1);  // each further one again

    // Starts the count over, so ten more high-bit bytes pass, and the letters AB received earlier
    // do not turn up in the next packet.
    HOST_DEV_COMM_InitialRxBufInit();
    Receive(std::string(10, '\xFF') + "OK\r\n");
    EXPECT_EQ(HOST_DEV_COMM_BuildInitialRXPacket(), 1);
    EXPECT_STREQ(HOST_DEV_COMM_ProcessRXPacket(), "OK");
}

TEST_F(AssemblerTest, FramesAreExactBytesAndEndAtANulInTheParameters)
{
    // A letter command becomes the letter, its parameters and "!\r\n"; 250 and 252 send the
    // parameters and a line end alone. A NUL ends the frame where it stands, so "1", NUL, "2"
    // after S gives "S1" with no "!" or line end, and a leading NUL gives nothing.
    struct {
        unsigned char command;
        std::string parameters;
        std::string frame;
    } cases[] = {
        {'M', "", "M!\r\n"},
        {250, "ENTERAPPMD", "ENTERAPPMD\r\n"},
        {252, "XY", "XY\r\n"},
        {'S', std::string("1\0" "2", 3), "S1"},
        {250, std::string("\0AB", 3), ""},
    };
    for (const auto &c : cases) {
        // The port appends every write to this string, so each case must empty it first.
        port_.written.clear();
        HOST_DEV_COMM_BuildAndSendReqCommand(c.command, c.parameters.data(),
                                             (unsigned char)c.parameters.size());
        HOST_DEV_COMM_SendDataInTXQueue();
        EXPECT_EQ(port_.written, c.frame) << int(c.command);
    }
    port_.written.clear();
    HOST_DEV_COMM_BuildAndSendReqCommand('R', nullptr, 0);
    HOST_DEV_COMM_SendDataInTXQueue();
    EXPECT_EQ(port_.written, "R!\r\n");
}

class FramesOnTheLineTest : public DevlinkTest {};

TEST_F(FramesOnTheLineTest, SensorReceivesEachFrame)
{
    sim::SimSensor &sensor = AddSensor(1);
    ASSERT_EQ(SerialCom_Open(1, 9600), 1);
    const struct {
        unsigned char command;
        const char *parameters;
        const char *received;
    } cases[] = {
        {'M', "", "M!"},
        {'S', "6", "S6!"},
        {'O', "0.123", "O0.123!"},
        {250, APP_MODE_OPENING_TEXT_DEFAULT, APP_MODE_OPENING_TEXT_DEFAULT},
        {'B', "19200", "B19200!"},  // last: the sensor changes its speed after it
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        HOST_DEV_COMM_BuildAndSendReqCommand(c.command, c.parameters,
                                             (unsigned char)strlen(c.parameters));
        HOST_DEV_COMM_SendDataInTXQueue();
        expected.push_back(c.received);
        // The sensor must have counted this frame before the next goes out, so a lost frame fails
        // at its own case and not in the final comparison.
        ASSERT_TRUE(WaitFor([&] { return sensor.receivedCount() >= expected.size(); }))
            << c.received;
    }
    EXPECT_EQ(sensor.received(), expected);
}

} // namespace
