// The simulated sensor in-process: the test is the host, on the pty's slave.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host_line.h"
#include "sim_sensor.h"

namespace {

using simtest::HostLine;
using simtest::highBitCount;
using simtest::isReading;
using Clock = std::chrono::steady_clock;

// Checks the simulated sensor from the host's side: commands and replies, streaming, calibration,
// line speed, injected faults and the port link. Each fixture test calls startSim(), which starts
// a SimSensor in a private folder and opens a HostLine on its link. The test then changes the
// sensor through its setters and reads the result both on the line and from its getters. Sensor
// and host run concurrently, so where no reply can be awaited, tests wait for received frames
// before checking state. Tests for missing replies send one more command and expect its reply
// first.
const std::string kIdentity = "Vantrel, SONDRIX, Concentration Sensor, SDX-200, mg/L, SN10482, 2.04";

class SimTest : public ::testing::Test {
protected:
    // Starts a sensor as COM3 and opens the host's end at hostBaud.
    void startSim(sim::SimConfig config = {}, int hostBaud = 9600)
    {
        // The sensor has to be running before the host opens, since the link path comes from it.
        // hostBaud is separate from the configured speed so that a test can begin with a mismatch.
        sensor = std::make_unique<sim::SimSensor>(std::move(config));
        ASSERT_TRUE(sensor->start(dir.path(), 3)) << sensor->lastError();
        host = std::make_unique<HostLine>(sensor->linkPath(), hostBaud);
        ASSERT_TRUE(host->isOpen());
    }

    // Members are destroyed in reverse order: the host closes its end, the sensor goes next, and
    // the folder that holds the link goes last.
    simtest::TempDir dir;
    std::unique_ptr<sim::SimSensor> sensor;
    std::unique_ptr<HostLine> host;
};

// ---- commands ----

TEST_F(SimTest, AnswersEveryCommandInTurn)
{
    startSim();
    struct Step {
        const char* send;
        const char* reply;
    };
    // The steps depend on their order: O and L change what the second C! reports, and F! brings
    // back the values of the first. Stream codes run from 1 to 17, so S0 and S18 are refused.
    const Step steps[] = {
        {"I!", kIdentity.c_str()},
        {"M!", "Polling"},
        {"P!", "P"},
        {"C!", "0.076, 50.000"},
        {"O0.123!", "0.123"},
        {"L45.500!", "45.500"},
        {"C!", "0.123, 45.500"},
        {"F!", "F"},
        {"C!", "0.076, 50.000"},
        {"U!", "U"},
        {"X!", "X"},
        // Not understood.
        {"Z!", "Unknown Command"},
        {"hello", "Unknown Command"},
        {"!", "Unknown Command"},
        {"I", "Unknown Command"},
        {"S!", "Unknown Command"},
        {"S0!", "Unknown Command"},
        {"S18!", "Unknown Command"},
        {"S-1!", "Unknown Command"},
        {"B12345!", "Unknown Command"},
        {"Oabc!", "Unknown Command"},
        {"PX!", "Unknown Command"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(host->ask(step.send), step.reply) << "after sending " << step.send;
    // The refused S and B commands must also have left the state alone.
    EXPECT_EQ(sensor->baud(), 9600);
    EXPECT_FALSE(sensor->streaming());
}

TEST_F(SimTest, IdentityFollowsConfigurationAndOverride)
{
    sim::SimConfig config;
    config.id.productId = "SDX-310";
    config.id.unit = "ug/L";
    config.id.serial = "SN777";
    config.id.firmware = "3.10";
    startSim(config);
    EXPECT_EQ(host->ask("I!"), "Vantrel, SONDRIX, Concentration Sensor, SDX-310, ug/L, SN777, 3.10");

    sensor->setIdentityLine("Vantrel, SONDRIX, A");
    EXPECT_EQ(host->ask("I!"), "Vantrel, SONDRIX, A");
    // An empty string is still an override and gives an empty line, which readLine() returns as ""
    // and not as nullopt. Only nullopt brings the configured identity back.
    sensor->setIdentityLine(std::string());
    EXPECT_EQ(host->ask("I!"), "");
    sensor->setIdentityLine(std::nullopt);
    EXPECT_EQ(host->ask("I!"), "Vantrel, SONDRIX, Concentration Sensor, SDX-310, ug/L, SN777, 3.10");
}

TEST_F(SimTest, StreamingCodesAndModeTexts)
{
    startSim();
    struct Case {
        int code;
        const char* mode;
    };
    const Case cases[] = {
        {1, "Streaming 32 readings per second"},
        {5, "Streaming 2 readings per second"},
        {6, "Streaming 1 reading per second"},
        {7, "Streaming 2 seconds between readings"},
        {12, "Streaming 60 seconds between readings"},
        {17, "Streaming 3600 seconds between readings"},
    };
    for (const Case& c : cases) {
        const std::string code = std::to_string(c.code);
        // At code 1 a reading is due about every 31 ms and may arrive ahead of a reply, so replies
        // are looked for past the readings while the stream runs.
        EXPECT_EQ(host->askPastReadings("S" + code + "!"), code);
        EXPECT_EQ(host->askPastReadings("M!"), c.mode);
        EXPECT_TRUE(sensor->streaming());
        EXPECT_EQ(sensor->streamCode(), c.code);

        // 'P' stops the stream: nothing comes between its reply and the next.
        EXPECT_EQ(host->askPastReadings("P!"), "P");
        // Plain send and readLine() are used here on purpose: askPastReadings() would skip a stray
        // reading and hide a stream that had not stopped.
        host->send("M!");
        EXPECT_EQ(host->readLine(), "Polling") << "readings still streaming after P at code " << c.code;
    }
}

TEST_F(SimTest, StreamedReadingsKeepTheirPeriod)
{
    startSim();
    host->send("S1!");  // 32 a second
    ASSERT_EQ(host->readLine(), "1");
    // The clock starts once the reply to S1! is in. Eight periods make 250 ms, and the bound of
    // 225 leaves some slack for a late start. There is no upper bound, so a loaded machine does
    // not fail the test.
    const auto start = Clock::now();
    for (int i = 0; i < 8; ++i) {
        const auto line = host->readLine(3000);
        ASSERT_TRUE(line) << "reading " << i << " did not arrive";
        EXPECT_TRUE(isReading(*line)) << *line;
    }
    // Eight periods of 31.25 ms cannot pass in less time.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(225));
}

TEST_F(SimTest, ReadingsAreRepeatableAndScriptable)
{
    startSim();
    // The twin has the default configuration, hence the same seed as the fixture's sensor; the
    // other one differs in its seed alone. All three share a folder, so they need different COM
    // numbers.
    sim::SimSensor twin;
    ASSERT_TRUE(twin.start(dir.path(), 4)) << twin.lastError();
    HostLine twinHost(twin.linkPath(), 9600);
    sim::SimConfig reseeded;
    reseeded.seed = 99;
    sim::SimSensor other(reseeded);
    ASSERT_TRUE(other.start(dir.path(), 5)) << other.lastError();
    HostLine otherHost(other.linkPath(), 9600);

    bool anyDifferent = false;
    for (int i = 0; i < 5; ++i) {
        host->send("R!");
        twinHost.send("R!");
        otherHost.send("R!");
        const auto a = host->readLine(), b = twinHost.readLine(), c = otherHost.readLine();
        ASSERT_TRUE(a && b && c);
        EXPECT_TRUE(isReading(*a)) << *a;
        EXPECT_EQ(*a, *b) << "same seed, reading " << i;
        EXPECT_NEAR(std::stod(*a), 12.345, 0.06);
        // Single readings may coincide under different seeds, so one difference in five is enough.
        anyDifferent |= *a != *c;
    }
    EXPECT_TRUE(anyDifferent) << "another seed gave the same readings";

    sensor->setReadings({"1.500", "-2.000"});
    // The third request finds the script of two used up and gets its first value again.
    for (const char* expected : {"1.500", "-2.000", "1.500"}) {
        host->send("R!");
        EXPECT_EQ(host->readLine(), expected);
    }
}

TEST_F(SimTest, CalibrationModeReportsRawCounts)
{
    startSim();
    EXPECT_EQ(host->ask("U!"), "U");
    EXPECT_TRUE(sensor->calibrationMode());

    auto reading = [&] {
        host->send("R!");
        return host->readLine();
    };
    EXPECT_EQ(reading(), "1000");
    sensor->setSolution(sim::Solution::Standard);
    EXPECT_EQ(reading(), "14107");
    sensor->setRawCounts(200, 3000);
    // The standard is still selected, so the second of the two counts applies and not the 200 for
    // the blank.
    EXPECT_EQ(reading(), "3000");
    sensor->setRawCountScript({5, 70000});
    // A script takes precedence over the counts set before. 70000 does not fit in 16 bits and is
    // held at 65535, and the third reading starts the script again.
    EXPECT_EQ(reading(), "5");
    EXPECT_EQ(reading(), "65535");  // a 16-bit converter
    EXPECT_EQ(reading(), "5");

    EXPECT_EQ(host->ask("X!"), "X");
    EXPECT_FALSE(sensor->calibrationMode());
    // The count script is still set, yet outside calibration mode R! gives a concentration again.
    const auto normal = reading();
    ASSERT_TRUE(normal);
    EXPECT_TRUE(isReading(*normal)) << *normal;
}

TEST_F(SimTest, StoredCalibrationFollowsWritesFaultsAndFactoryRestore)
{
    sim::SimConfig config;
    // These differ from the defaults 0.076 and 50.000, so F! can be seen to restore the configured
    // factory values and not fixed ones.
    config.factoryOffset = 0.5f;
    config.factoryCoefficient = 12.25f;
    startSim(config);
    EXPECT_EQ(host->ask("C!"), "0.500, 12.250");
    EXPECT_EQ(host->ask("U!"), "U");
    sensor->ignoreCommand('O', 1);
    host->send("O0.076!");  // lost: no reply, nothing stored
    // If the lost O had been answered, its 0.076 would arrive here in place of 50.000. The fault
    // counts down, so the second O below works.
    EXPECT_EQ(host->ask("L50.000!"), "50.000");
    EXPECT_EQ(host->ask("C!"), "0.500, 50.000");
    EXPECT_EQ(host->ask("O0.076!"), "0.076");
    EXPECT_EQ(host->ask("X!"), "X");
    EXPECT_EQ(host->ask("C!"), "0.076, 50.000") << "kept outside calibration mode";
    EXPECT_EQ(host->ask("F!"), "F");
    EXPECT_EQ(host->ask("C!"), "0.500, 12.250");
    EXPECT_FLOAT_EQ(sensor->coefficient(), 12.25f);
}

// ---- app-mode handshake ----

TEST_F(SimTest, HandshakeEntersAndLeavesAppMode)
{
    sim::SimConfig config;
    config.appModeGuard = true;
    startSim(config);
    EXPECT_EQ(host->ask("U!"), "Unknown Command");  // guarded outside app mode

    EXPECT_EQ(host->ask(APP_MODE_OPENING_TEXT_DEFAULT), "Ack");
    // The opening text alone is acknowledged but does not change the mode; the entry text that
    // follows does.
    EXPECT_FALSE(sensor->appMode());
    EXPECT_EQ(host->ask(APP_MODE_ENTRY_TEXT_DEFAULT), "Done");
    EXPECT_TRUE(sensor->appMode());
    EXPECT_EQ(host->ask("U!"), "U");
    EXPECT_EQ(host->ask("X!"), "X");

    EXPECT_EQ(host->ask(APP_MODE_OPENING_TEXT_DEFAULT), "Ack");
    EXPECT_EQ(host->ask(APP_MODE_EXIT_TEXT_DEFAULT), "Done");
    EXPECT_FALSE(sensor->appMode());
    // "LEAVEAPPMD" starts with L but is no coefficient command.
    EXPECT_FLOAT_EQ(sensor->coefficient(), 50.0f);
}

TEST_F(SimTest, HandshakeTextsAreConfigurable)
{
    sim::SimConfig config;
    config.openingText = "ABCDEFGHIJKLMNO";
    config.entryText = "ENTERENTER";
    config.exitText = "EXITEXITEX";
    startSim(config);
    // Configured texts replace the defaults, so the default entry text is now just an unknown
    // command.
    EXPECT_EQ(host->ask(APP_MODE_ENTRY_TEXT_DEFAULT), "Unknown Command");
    EXPECT_EQ(host->ask("ABCDEFGHIJKLMNO"), "Ack");
    EXPECT_EQ(host->ask("ENTERENTER"), "Done");
    EXPECT_TRUE(sensor->appMode());
    EXPECT_EQ(host->ask("EXITEXITEX"), "Done");
    EXPECT_FALSE(sensor->appMode());
}

// ---- line speed ----

TEST_F(SimTest, SensorReadsTheSpeedTheHostSet)
{
    startSim();
    for (int baud : {9600, 14400, 19200, 38400, 57600}) {
        // Both ends move together. hostBaud() must follow what the host set, and a readable reply
        // shows that the sensor treats the speeds as equal.
        sensor->setBaud(baud);
        ASSERT_TRUE(host->setBaud(baud));
        EXPECT_EQ(sensor->hostBaud(), baud);
        EXPECT_EQ(host->ask("M!"), "Polling") << "at " << baud;
    }
}

TEST_F(SimTest, WrongSpeedGarblesReplies)
{
    startSim({}, 38400);  // sensor at 9600
    host->send("P!");
    const std::string bytes = host->readBytes(12, 2000);
    // A clean reply would be three bytes, P CR LF. Twelve are requested, and at least eleven of
    // them must have the high bit set.
    EXPECT_GT(highBitCount(bytes), 10) << "a short reply must still show more than ten bad bytes";
    EXPECT_EQ(bytes.find("P\r\n"), std::string::npos);
    // The command itself was understood.
    ASSERT_TRUE(sensor->waitForReceived(1, 2000));
    EXPECT_EQ(sensor->received().front(), "P!");

    host->setBaud(9600);
    EXPECT_EQ(host->ask("M!"), "Polling");
}

TEST_F(SimTest, PacedOutputForTheOldHostSpeedIsDroppedWhenTheHostChangesIt)
{
    startSim({}, 38400);  // sensor at 9600: 960 bytes a second when paced
    // Paced at 960 bytes a second, some 70 bytes take about 73 ms. Most of the reply is therefore
    // still in the sensor when the host has read its twelve bytes.
    sensor->setWireRateStream(true);
    host->send("I!");  // about 70 garbled bytes, paced
    EXPECT_GT(highBitCount(host->readBytes(12, 2000)), 10);

    // What the line had delivered before the change is the host's to drop;
    // what the sensor still held must not follow at the new speed.
    host->setBaud(9600);
    // The order matters: the speed changes first, so that the sensor drops what it holds, and then
    // the host discards what had already arrived.
    host->discardInput();
    EXPECT_EQ(host->ask("M!"), "Polling") << "nothing of the garbled reply is left";
}

TEST_F(SimTest, BaudChangeRepliesAtOldRateThenSwitches)
{
    startSim();
    // The reply is readable at 9600, so the sensor switches only after it has answered. The host
    // stays at the old speed for the next check.
    EXPECT_EQ(host->ask("B14400!"), "14400");
    EXPECT_EQ(sensor->baud(), 14400);

    host->send("I!");
    // The two extra bytes are the CR LF. Reading this much takes the garbled reply off the line
    // before the speeds match again.
    EXPECT_GT(highBitCount(host->readBytes(kIdentity.size() + 2, 2000)), 10);

    ASSERT_TRUE(host->setBaud(14400));
    EXPECT_EQ(host->ask("I!"), kIdentity);

    sensor->ignoreCommand('B', -1);  // a sensor that ignores B keeps its rate
    // No reply comes to wait for, so M! follows at once. Its readable answer at 14400 shows that
    // the speed did not change.
    host->send("B57600!");
    host->send("M!");
    EXPECT_EQ(host->readLine(), "Polling");
    EXPECT_EQ(sensor->baud(), 14400);
}

// ---- record of received frames ----

TEST_F(SimTest, RecordsEveryFrameInOrder)
{
    startSim();
    // Three kinds of input in one write: frames ended by CR LF, one ended by LF alone, and an
    // empty line, which is recorded as an empty frame.
    host->sendBytes("R!\r\n" APP_MODE_OPENING_TEXT_DEFAULT "\r\nM!\n\r\n");
    ASSERT_TRUE(sensor->waitForReceived(4, 2000));
    EXPECT_EQ(sensor->received(), (std::vector<std::string>{"R!", APP_MODE_OPENING_TEXT_DEFAULT, "M!", ""}));
    // A short wait for a fifth frame that must not come, as it would if CR and LF each ended a
    // frame.
    EXPECT_FALSE(sensor->waitForReceived(5, 50));

    // Each frame got its reply, the one ended by LF alone too; the empty
    // line got none.
    const auto reading = host->readLine();
    ASSERT_TRUE(reading);
    EXPECT_TRUE(isReading(*reading)) << *reading;
    EXPECT_EQ(host->readLine(), "Ack");
    EXPECT_EQ(host->readLine(), "Polling");
    sensor->clearReceived();
    EXPECT_EQ(sensor->receivedCount(), 0u);
}

// ---- faults ----

// A reply that never came shows as the next reply arriving first.
TEST_F(SimTest, SilentSensorAnswersNothing)
{
    startSim();
    sensor->setSilent(true);
    host->send("I!");
    host->send("S1!");
    // A silent sensor still records frames. Both must have been taken in before silence ends, or
    // the sensor could answer one of them after all.
    ASSERT_TRUE(sensor->waitForReceived(2, 2000));
    EXPECT_FALSE(sensor->streaming()) << "a silent sensor does not act on commands";
    sensor->setSilent(false);
    host->send("M!");
    EXPECT_EQ(host->readLine(), "Polling");
}

TEST_F(SimTest, IgnoredCommandsGetNoReplyAndNoEffect)
{
    startSim();
    sensor->ignoreCommand('S', 1);
    // A count of -1 ignores the frame until further notice, and 0 further down lifts that; a
    // positive count runs out by itself.
    sensor->ignoreCommand(sim::kEntryFrame, -1);
    host->send("S6!");
    host->send(APP_MODE_ENTRY_TEXT_DEFAULT);
    host->send("M!");
    EXPECT_EQ(host->readLine(), "Polling");
    EXPECT_FALSE(sensor->appMode());

    EXPECT_EQ(host->ask("S17!"), "17");  // ignored once only
    EXPECT_EQ(host->ask("P!"), "P");
    host->send(APP_MODE_ENTRY_TEXT_DEFAULT);
    // Six frames have been sent by now: S6, entry, M, S17, P and entry. The last gets no reply, so
    // the record is what shows that it was handled.
    ASSERT_TRUE(sensor->waitForReceived(6, 2000));
    EXPECT_FALSE(sensor->appMode());
    sensor->ignoreCommand(sim::kEntryFrame, 0);
    EXPECT_EQ(host->ask(APP_MODE_ENTRY_TEXT_DEFAULT), "Done");
}

TEST_F(SimTest, DroppedRepliesStillTakeEffect)
{
    startSim();
    // The two lost replies are those to B and S17. Code 17 leaves 3600 seconds between readings,
    // which keeps the stream out of the reply to C! read below.
    sensor->dropReplies(2);
    host->send("B19200!");
    host->send("S17!");
    host->send("C!");
    // C's reply comes garbled at the new rate: the B took effect.
    EXPECT_GT(highBitCount(host->readBytes(15, 2000)), 10);
    EXPECT_TRUE(sensor->streaming());
    EXPECT_EQ(sensor->baud(), 19200);
}

TEST_F(SimTest, ReplyDelay)
{
    startSim();
    sensor->setReplyDelayMs(100);
    const auto start = Clock::now();
    EXPECT_EQ(host->ask("M!"), "Polling");
    // Five milliseconds of slack are left below the delay of 100.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(95));
}

TEST_F(SimTest, LineShapeFaults)
{
    startSim();

    sensor->setNoiseBeforeLines(true);
    host->send("M!");
    // The raw form is needed, as the test looks at the bytes ahead of the text and at the line end
    // itself.
    auto raw = host->readRawLine();
    ASSERT_TRUE(raw);
    const std::size_t text = raw->find("Polling\r\n");
    ASSERT_NE(text, std::string::npos) << *raw;
    EXPECT_GE(text, 1u) << "no noise before the line";
    for (std::size_t i = 0; i < text; ++i) {
        const unsigned char c = static_cast<unsigned char>((*raw)[i]);
        // Noise must not look like part of a value, end a line early or have the high bit set,
        // which the other tests count as a sign of a wrong speed.
        EXPECT_FALSE(std::isalnum(c) || c == '.' || c == '-' || c == '+' || c == '\r' || c == '\n' || c >= 0x80) << "noise byte " << int(c);
    }
    sensor->setNoiseBeforeLines(false);

    sensor->setSingleLineEnds(true);
    host->send("P!");
    EXPECT_EQ(host->readRawLine(), "P\n");
    sensor->setSingleLineEnds(false);

    sensor->sendOverlongLine(300);
    const auto longLine = host->readLine();
    ASSERT_TRUE(longLine);
    EXPECT_EQ(longLine->size(), 300u);

    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The space also ends the hex escape, which would otherwise take in the letters a and b.
    sensor->injectBytes(std::string("\xFF\x00 ab", 5));
    EXPECT_EQ(host->readBytes(5, 2000), std::string("\xFF\x00 ab", 5));
}

TEST_F(SimTest, ReplyOverrideKeepsTheEffect)
{
    startSim();
    // The stream is started so that the effect of P! can be seen even though its reply is
    // replaced. Code 17 keeps readings from coming between the replies.
    EXPECT_EQ(host->ask("S17!"), "17");
    sensor->setReplyOverride('P', "Q");
    sensor->setReplyOverride(sim::kOpeningFrame, "Nak");
    EXPECT_EQ(host->ask("P!"), "Q");
    EXPECT_FALSE(sensor->streaming());
    EXPECT_EQ(host->ask(APP_MODE_OPENING_TEXT_DEFAULT), "Nak");
    sensor->setReplyOverride('P', std::nullopt);
    EXPECT_EQ(host->ask("P!"), "P");
}

TEST_F(SimTest, WireRateStreamIsPacedByTheBaudRate)
{
    sim::SimConfig config;
    config.baud = 57600;  // 5760 bytes a second
    startSim(config, 57600);
    sensor->setReadings({"12.345"});  // eight bytes a line
    const auto start = Clock::now();
    sensor->setWireRateStream(true);
    // Code 17 alone would give one reading an hour. With the wire-rate stream on, lines follow
    // each other as fast as the baud rate allows.
    sensor->setStreaming(true, 17);

    std::size_t bytes = 0;
    for (int lines = 0; lines < 300; ++lines) {
        const auto line = host->readRawLine(3000);
        ASSERT_TRUE(line) << "only " << lines << " lines arrived";
        EXPECT_EQ(*line, "12.345\r\n");
        bytes += line->size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // 300 lines of eight bytes are 2400 bytes, about 0.42 seconds at 5760 a second. The five per
    // cent and 64 bytes allow for timing error and a first burst.
    EXPECT_LE(static_cast<double>(bytes), seconds * 5760.0 * 1.05 + 64) << "faster than the line can carry";
}

// ---- the port ----

TEST_F(SimTest, HostMayCloseAndReopen)
{
    startSim();
    host->close();
    HostLine again(sensor->linkPath(), 9600);
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.ask("M!"), "Polling");
}

TEST_F(SimTest, LineIsRawBeforeTheHostConfiguresIt)
{
    sensor = std::make_unique<sim::SimSensor>();
    ASSERT_TRUE(sensor->start(dir.path(), 3)) << sensor->lastError();
    HostLine plain(sensor->linkPath(), 0);  // opened without touching the line settings
    ASSERT_TRUE(plain.isOpen());
    // The host set no speed, so the sensor takes over whatever the line has; otherwise the reply
    // would be garbled.
    sensor->setBaud(sensor->hostBaud());
    plain.send("M!");
    // No echo of "M!", no CR added before LF, no CR turned into LF.
    EXPECT_EQ(plain.readBytes(9, 2000), "Polling\r\n");
    ASSERT_TRUE(sensor->waitForReceived(1, 2000));
    EXPECT_EQ(sensor->received(), std::vector<std::string>{"M!"});
}

// A host that locked the line and died must not keep the next one out. A
// non-root host's open fails until the lock is gone; root's succeeds, so the
// flag itself is checked too.
TEST_F(SimTest, ExclusiveLockDiesWithTheHost)
{
    startSim();
    ASSERT_EQ(ioctl(host->fd(), TIOCEXCL), 0);
    host->close();  // without TIOCNXCL, as a crash would

    bool unlocked = false;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!unlocked && Clock::now() < deadline) {
        HostLine next(sensor->linkPath(), 9600);
        // Starts as locked, so that a failed query cannot pass for a free line. Each try opens the
        // device afresh and closes it at the end of the round.
        int exclusive = 1;
        unlocked = next.isOpen() && ioctl(next.fd(), TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
        if (!unlocked)
            poll(nullptr, 0, 5);
    }
    EXPECT_TRUE(unlocked);
}

TEST_F(SimTest, HangUpIsSeenByTheHostAndRemovesTheLink)
{
    startSim();
    // The path is copied while the sensor is plugged in, as the checks below need it after the
    // hang-up.
    const std::string link = sensor->linkPath();
    sensor->hangUp();
    EXPECT_TRUE(host->waitForHangUp(2000));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(sensor->devicePath(), "");

    // Plugged in again: a new device behind the same name.
    ASSERT_TRUE(sensor->start(dir.path(), 3)) << sensor->lastError();
    HostLine again(link, 9600);
    EXPECT_EQ(again.ask("M!"), "Polling");

    // Unplugged once more and back under another name: COM3 stays gone.
    sensor->hangUp();
    EXPECT_TRUE(again.waitForHangUp(2000));
    // plugIn() takes just a number and uses the folder from the earlier start(). It fails on a
    // sensor that is running or was never started, as the checks below show.
    ASSERT_TRUE(sensor->plugIn(5)) << sensor->lastError();
    EXPECT_EQ(sensor->comNumber(), 5);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    HostLine moved(sim::portLinkPath(dir.path(), 5), 9600);
    EXPECT_EQ(moved.ask("M!"), "Polling");
    EXPECT_FALSE(sensor->plugIn(6)) << "a running sensor was plugged in twice";

    sim::SimSensor neverStarted;
    EXPECT_FALSE(neverStarted.plugIn(4));
}

TEST_F(SimTest, PortMapLinks)
{
    startSim();
    EXPECT_EQ(std::filesystem::read_symlink(sensor->linkPath()).string(), sensor->devicePath());

    sim::SimSensor second;
    // The refused start leaves the object usable: the same sensor starts on COM8 further down.
    EXPECT_FALSE(second.start(dir.path(), 3)) << "a live COM3 was taken over";
    EXPECT_NE(second.lastError().find("in use"), std::string::npos) << second.lastError();

    // A dangling link from a sensor that died is replaced.
    const std::string stale = sim::portLinkPath(dir.path(), 8);
    // The target does not exist, so the link dangles. Such a link does not count as in use and may
    // be replaced.
    std::filesystem::create_symlink("/dev/pts/no-such-device", stale);
    EXPECT_FALSE(sim::portInUse(dir.path(), 8));
    ASSERT_TRUE(second.start(dir.path(), 8)) << second.lastError();
    EXPECT_EQ(std::filesystem::read_symlink(stale).string(), second.devicePath());

    // Something that is not a link is left alone.
    std::ofstream(sim::portLinkPath(dir.path(), 9)) << "x";
    sim::SimSensor third;
    EXPECT_FALSE(third.start(dir.path(), 9));

    // A missing ports folder is created.
    sim::SimSensor fourth;
    ASSERT_TRUE(fourth.start(dir.path() + "/sub/ports", 1)) << fourth.lastError();
    fourth.stop();
    EXPECT_FALSE(std::filesystem::exists(sim::portLinkPath(dir.path() + "/sub/ports", 1)));
}

}  // namespace
