/*
 * Simulated SONDRIX sensor on a pseudo-terminal.
 *
 * A SimSensor owns one pty and publishes its slave device as COM<n> in a
 * port map folder: <portsDir>/COM<n> is a symbolic link to the slave path
 * (such as /dev/pts/7). The host opens that path as a serial port, sets
 * 8N1 and a speed, and talks to the simulated sensor as to the real one.
 *
 * Host to sensor, one frame a line ending in CR LF (LF alone is accepted):
 *   ordinary frame: command character, parameter text, "!"   ("S6!")
 *   raw frame:      one of the three app-mode handshake texts
 * Sensor to host: text lines ending in CR LF.
 *
 * Commands: I identity, M mode, P polling, S<code> streaming (codes 1..17),
 * R reading, C calibration values, F factory calibration, U / X enter and
 * leave calibration mode, O<value> offset, L<value> coefficient,
 * B<rate> line speed (replied at the old speed, then switched). Anything
 * else gets "Unknown Command".
 *
 * Line speed: before every line it sends, the sensor reads the speed the
 * host set on the line. When it differs from the sensor's own rate the
 * line goes out garbled (every byte with its high bit set, at least 12
 * bytes), as on a real line at the wrong speed. Received frames are always
 * understood.
 *
 * All I/O runs on a thread of the sensor's own; every member function may
 * be called from any thread.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devlink/app_mode_texts.h"

namespace sim {

// Keys for the three handshake frames, accepted wherever a command
// character is (ignoreCommand, setReplyOverride).
inline constexpr char kOpeningFrame = '\x01';
inline constexpr char kEntryFrame = '\x02';
inline constexpr char kExitFrame = '\x03';

// Which solution the sensor is standing in; selects the raw count that 'R'
// reports in calibration mode.
enum class Solution { Blank, Standard };

// The seven fields of the identity reply, joined with ", ".
struct SimIdentity {
    std::string maker = "Vantrel";
    std::string product = "SONDRIX";
    std::string field3 = "Concentration Sensor";
    std::string productId = "SDX-200";
    std::string unit = "mg/L";
    std::string serial = "SN10482";
    std::string firmware = "2.04";
};

struct SimConfig {
    SimIdentity id;
    // Replaces the whole identity reply when set (missing, empty or
    // over-long fields).
    std::optional<std::string> identityLine;

    int baud = 9600;          // the sensor's own line speed
    bool streaming = false;   // stream from the start
    int streamCode = 6;       // 1..17

    std::string openingText = APP_MODE_OPENING_TEXT_DEFAULT;
    std::string entryText = APP_MODE_ENTRY_TEXT_DEFAULT;
    std::string exitText = APP_MODE_EXIT_TEXT_DEFAULT;
    // When set, U, X, O, L and F are answered "Unknown Command" outside
    // app mode.
    bool appModeGuard = false;

    // Calibration restored by 'F' and held at start.
    float factoryOffset = 0.076f;
    float factoryCoefficient = 50.0f;

    // Concentration model for 'R' and streamed readings: base value, a slow
    // sine drift of this amplitude over 3600 readings, and uniform noise of
    // this half-width; printed with three decimals.
    double readingBase = 12.345;
    double readingDrift = 0.05;
    double readingNoise = 0.005;

    // Raw converter counts reported in calibration mode.
    unsigned blankCount = 1000;
    unsigned standardCount = 14107;  // blank + 1.0 V
    Solution solution = Solution::Blank;
    // Nonzero: the sensor follows a calibration by itself, as an operator
    // moving it between the solutions would: the first this many raw
    // readings after each 'U' come from the blank, the rest from the
    // standard (the solution above then does not matter).
    unsigned followCalibrationBlankReadings = 0;

    unsigned seed = 1;  // readings and noise bytes repeat for the same seed
};

// <$XDG_CONFIG_HOME or ~/.config>/sondrix/ports
std::string defaultPortsDir();

// The path of COM<n> in a port map folder.
std::string portLinkPath(const std::string& portsDir, int comNumber);

// True when <portsDir>/COM<n> exists and is not a dangling link: something
// else holds that port.
bool portInUse(const std::string& portsDir, int comNumber);

class SimSensor {
public:
    explicit SimSensor(SimConfig config = {});
    ~SimSensor();  // stop()
    SimSensor(const SimSensor&) = delete;
    SimSensor& operator=(const SimSensor&) = delete;

    // Creates the pty (slave in raw mode), starts the I/O thread and
    // publishes COM<n>, creating portsDir when missing. A dangling COM<n>
    // link is replaced; a live one makes start fail. False on failure, with
    // the reason in lastError(). A stopped sensor may be started again
    // (like a sensor plugged back in: app mode and calibration mode are
    // off, everything else is kept).
    bool start(const std::string& portsDir, int comNumber);
    // Ends the I/O thread, closes the pty (the host sees a hang-up) and
    // removes the COM<n> link if it still points at this sensor.
    void stop();
    bool running() const;
    std::string devicePath() const;  // slave path; empty when stopped
    std::string linkPath() const;    // <portsDir>/COM<n>; empty when stopped
    std::string lastError() const;

    // State.
    int baud() const;      // the sensor's own rate
    int hostBaud() const;  // the speed the host set on the line; -1 unknown
    bool appMode() const;
    bool streaming() const;
    int streamCode() const;
    bool calibrationMode() const;
    float offset() const;
    float coefficient() const;

    // Every frame received, in order, without its line end (raw frames and
    // empty lines included).
    std::vector<std::string> received() const;
    // Frames received and left without a reply because the sensor was
    // silent or ignored them, since it started.
    std::size_t unansweredFrames() const;
    std::size_t receivedCount() const;
    void clearReceived();
    // Waits until at least count frames have been received; false when
    // timeoutMs ran out first.
    bool waitForReceived(std::size_t count, int timeoutMs) const;

    // Faults.
    // A silent sensor records frames but neither acts on them nor sends
    // anything (no replies, no streamed readings).
    void setSilent(bool on);
    // Records but ignores (no action, no reply) the next `times` frames of
    // command cmd (or a handshake key); -1 ignores it always, 0 clears.
    void ignoreCommand(char cmd, int times);
    // As ignoreCommand, but the next `answered` frames of cmd are still
    // answered first (a sensor that answers 5 readings, then no more).
    void ignoreCommandAfter(char cmd, int answered, int times);
    // A sensor on its own power: a hang-up and a new start leave its app
    // mode and calibration mode as they were (the default forgets both, as
    // a sensor powered by its cable does).
    void setKeepsModesAcrossHangUp(bool on);
    void setReplyDelayMs(int ms);
    // The next n replies are lost; their commands still take effect.
    void dropReplies(int n);
    // A few bytes of line noise (no letters, digits, signs, points, line
    // ends or high-bit bytes) before every line.
    void setNoiseBeforeLines(bool on);
    // Lines end in LF alone.
    void setSingleLineEnds(bool on);
    // `bytes` (no line end) go out delayMs after every line, as a bounce
    // on the cable or noise between lines would; empty stops them.
    void setStrayAfterLines(std::string bytes, int delayMs);
    // A slow sensor: every byte it sends takes ms (0: the line's own pace).
    void setByteDelayMs(int ms);
    // The next `times` replies to cmd (or a handshake key) come ms late
    // instead of after the reply delay; 0 times clears.
    void delayReplies(char cmd, int ms, int times);
    // The next `times` replies to cmd go out twice; 0 clears.
    void doubleReplies(char cmd, int times);
    // Every frame received (not while silent) goes back as a line of its
    // own, at once, before whatever the frame brings.
    void setEcho(bool on);
    // Replies text instead of the normal reply to cmd (or a handshake key);
    // the command still takes effect. nullopt restores the normal reply.
    void setReplyOverride(char cmd, std::optional<std::string> text);
    void setIdentityLine(std::optional<std::string> line);  // override of 'I'
    // Sends one line of n digits now.
    void sendOverlongLine(std::size_t n);
    // Sends bytes exactly as given, never garbled.
    void injectBytes(const std::string& bytes);
    // Floods the line: reading lines ("99.999" CR LF) as fast as the host
    // takes them, unpaced, until about `bytes` bytes have gone out (0
    // stops a flood). Replies still go out between the lines.
    void flood(std::size_t bytes);
    // Bytes of the flood not yet sent; 0 when no flood runs.
    std::size_t floodRemaining() const;
    // True while the host has written bytes this sensor has not yet taken
    // in: it owes them its reaction, which a loaded machine may delay.
    bool inputUntaken() const;
    // True once every byte produced so far has gone into the pty (the
    // host may not have read it yet).
    bool outputSent() const;

    // The test's time base. From the first call on, the sensor's time is
    // the host's test clock as the test gives it (seconds, the host's
    // RT_MonotonicSeconds): it stands at `seconds` until the next call
    // moves it on (never back), and every reply delay, stream period, stray
    // byte and paced byte falls due on it. What is due when the clock
    // jumps goes out at once and in order, none skipped, as a sensor sends
    // while a stalled host reads nothing. With RT_TestLockstepClock the
    // test moves both clocks only once outputTaken() and !inputUntaken():
    // every gap on the line is then exactly the time it moved.
    void setTestClock(double seconds);
    // When on the test clock the sensor next sends something: a reply, a
    // streamed reading, a stray byte or the next paced byte; none when
    // nothing is scheduled.
    std::optional<double> nextSendMoment() const;
    // Everything due by the sensor's time has been sent, and the host has
    // read every byte of it.
    bool outputTaken() const;
    // The cable is pulled: same as stop().
    void hangUp();
    // Plugged in again, as COM<n> of the port map it was last started in
    // (the adapter came back under another name, or the same one). False
    // when it never ran, still runs, or start fails (lastError()).
    bool plugIn(int comNumber);
    // The COM number it was last started as; 0 before the first start.
    int comNumber() const;

    // Readings.
    // 'R' and streamed readings take these texts in turn (repeating) instead
    // of the model; empty restores the model.
    void setReadings(std::vector<std::string> script);
    void setRawCounts(unsigned blank, unsigned standard);
    // The calibration it holds, as if another program had written it.
    void setCalibration(float offset, float coefficient);
    void setSolution(Solution solution);
    // Calibration-mode counts in turn (repeating) instead of blank/standard;
    // empty restores them.
    void setRawCountScript(std::vector<unsigned> counts);
    // Calibration-mode 'R' replies in turn, as given (texts that are not
    // counts); empty restores the counts.
    void setRawReplyScript(std::vector<std::string> replies);

    // Mode and line.
    void setStreaming(bool on, int code);  // as after 'S'/'P', no reply
    void setBaud(int baud);                // the sensor's own rate
    // While streaming, readings follow each other as fast as the sensor's
    // rate carries them (baud/10 bytes a second, about 720 eight-byte lines
    // a second at 57600) instead of at the stream code's period. All output
    // is paced at that byte rate while this is on.
    void setWireRateStream(bool on);
    // Streamed readings follow each other `speed` times as fast as their
    // stream code's period (1 <= speed), as for a host whose test clock
    // runs that much faster (RT_TestSetClockSpeed): the host then sees the
    // period it asked for. The stream starts its periods afresh.
    void setClockSpeed(double speed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
