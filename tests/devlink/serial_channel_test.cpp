/*
 * serial_channel_test.cpp - the serial channel's rings and block sizes,
 * watched through a scripted port in place of the run time.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devlink/serial_channel.h"
#include "fake_port.h"
#include "runtime/runtime.h"

namespace {

// Checks how the serial channel moves bytes between its two rings and the port. Received bytes go
// from inQueue through SerialCom_Callback into the receive ring and out by SerialCom_GetChar; sent
// ones go from SerialCom_PutChar through the transmit ring to the port on
// SerialCom_TransmitBuffer. The scripted port must be in place before the channel starts and stay
// until it has closed.
class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakePortInstall(&port_);
        SerialCom_Init();
    }
    void TearDown() override
    {
        SerialCom_Close();
        FakePortInstall(nullptr);
    }
    std::string TakeAll()
    {
        std::string out;
        unsigned char byte;
        while (SerialCom_GetChar(&byte) == 1)
            out.push_back(char(byte));
        return out;
    }
    FakePort port_;
};

std::string Pattern(size_t n)
{
    // The values repeat after 251 bytes, which shares no factor with the block size of 100, so a
    // lost or swapped block shows up in the comparison.
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char(i % 251));
    return s;
}

TEST_F(SerialChannelTest, ReceiveReadsWaitingBytesInBlocksOfAHundred)
{
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    port_.inQueue = Pattern(250);
    SerialCom_Callback(3, LWRS_RECEIVE, nullptr);
    EXPECT_EQ(port_.reads, (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(TakeAll(), Pattern(250));

    unsigned char untouched = 0x5A;
    EXPECT_EQ(SerialCom_GetChar(&untouched), -1);
    EXPECT_EQ(untouched, 0x5A);
}

TEST_F(SerialChannelTest, ReceiveActsOnlyOnByteAndLineFeedEvents)
{
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    port_.inQueue = "ab\n";
    // A mask with neither event reads nothing and leaves the bytes in the port, where the
    // line-feed event then finds all three.
    SerialCom_Callback(3, 0x0001, nullptr);
    EXPECT_TRUE(port_.reads.empty());
    SerialCom_Callback(3, LWRS_RXFLAG, nullptr);
    EXPECT_EQ(TakeAll(), "ab\n");
}

TEST_F(SerialChannelTest, OverflowKeepsTheNewest1999Bytes)
{
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    // One byte more than the ring holds: the oldest is lost, so the text from index 1 on remains.
    const std::string sent = Pattern(2000);
    port_.inQueue = sent;
    SerialCom_Callback(3, LWRS_RECEIVE, nullptr);
    EXPECT_EQ(TakeAll(), sent.substr(1));
}

TEST_F(SerialChannelTest, TransmitWritesPendingBytesInBlocksOfAHundred)
{
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    const std::string data = Pattern(230);
    for (char c : data)
        EXPECT_EQ(SerialCom_PutChar((unsigned char)c), 1);
    SerialCom_TransmitBuffer();
    EXPECT_EQ(port_.writes, (std::vector<int>{100, 100, 30}));
    EXPECT_EQ(port_.written, data);
}

TEST_F(SerialChannelTest, ShortWriteLosesItsBlockAndLeavesTheRestPending)
{
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    const std::string data = Pattern(230);
    for (char c : data)
        SerialCom_PutChar((unsigned char)c);
    // The second block offers bytes 100 to 199 and 40 are taken: bytes 140 to 199 are lost and
    // sending stops. The last 30, from 200 on, go out with the next call.
    port_.acceptPerWrite = {100, 40};
    SerialCom_TransmitBuffer();
    EXPECT_EQ(port_.writes, (std::vector<int>{100, 100}));
    port_.acceptPerWrite.clear();
    SerialCom_TransmitBuffer();
    EXPECT_EQ(port_.writes, (std::vector<int>{100, 100, 30}));
    EXPECT_EQ(port_.written, data.substr(0, 140) + data.substr(200));
}

TEST_F(SerialChannelTest, BytesPutWhileClosedGoOutAfterTheNextOpen)
{
    for (char c : std::string("R!\r\n"))
        SerialCom_PutChar(c);
    SerialCom_TransmitBuffer();
    EXPECT_TRUE(port_.writes.empty());

    // A failed open leaves the port closed and the pending bytes in the transmit ring.
    port_.openResult = RT_ERR_PORT;
    EXPECT_EQ(SerialCom_Open(4, 9600), -1);
    EXPECT_EQ(SerialCom_IsPortOpen(), 0);
    SerialCom_TransmitBuffer();
    EXPECT_TRUE(port_.writes.empty());

    port_.openResult = 0;
    ASSERT_EQ(SerialCom_Open(4, 19200), 1);
    EXPECT_EQ(port_.openedName, "COM4");
    EXPECT_EQ(port_.openedBaud, 19200);
    SerialCom_TransmitBuffer();
    EXPECT_EQ(port_.written, "R!\r\n");
}

TEST_F(SerialChannelTest, CloseEmptiesBothRingsAndIsANoOpWhenClosed)
{
    SerialCom_Close();
    EXPECT_EQ(port_.closes, 0);

    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    port_.inQueue = "unread";
    SerialCom_Callback(3, LWRS_RECEIVE, nullptr);
    SerialCom_PutChar('x');
    SerialCom_Close();
    EXPECT_EQ(port_.closes, 1);
    EXPECT_EQ(TakeAll(), "");
    // Opened again only to show that the x put before the close is gone: nothing is left to send.
    ASSERT_EQ(SerialCom_Open(3, 9600), 1);
    SerialCom_TransmitBuffer();
    EXPECT_EQ(port_.written, "");
}

} // namespace
