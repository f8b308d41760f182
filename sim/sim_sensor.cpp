// The simulated sensor's thread: the pseudo-terminal and its COM<n> link
// in the port map, frame assembly from the host's bytes, the replies to
// each command, streamed readings, paced output at the line's speed, and
// garbling whatever goes out at a speed other than the sensor's own.
#include "sim_sensor.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "sim_line_speed.h"
#include "sim_protocol.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr std::size_t kMaxFrameLength = 4096;      // longer input is cut
constexpr std::size_t kMaxPendingOutput = 64 * 1024;  // streamed lines dropped past this
constexpr std::size_t kWireRateLowWater = 16;     // refill the wire-rate stream below this
constexpr std::size_t kFloodLowWater = 4096;      // refill a flood below this
constexpr long long kPaceMinBurstBytes = 16;      // credit an idle paced line may build up,
constexpr long long kPaceBurstsPerSecond = 500;   // or 2 ms worth of bytes at high rates

// splitmix64: small, fast and identical everywhere, so readings depend only
// on the seed.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)

private:
    std::uint64_t state_;
};

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Milliseconds until `d` has passed, rounded up so that a wake-up is never
// early; -1 (no time-out) for none.
int pollTimeout(std::optional<Clock::duration> d)
{
    if (!d)
        return -1;
    if (*d <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*d).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// Bytes wait to be read from fd. Unlike FIONREAD, poll first lets the
// pty hand over what is still on its way to the other side, so bytes just
// written are never missed.
bool readable(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace

std::string defaultPortsDir()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/sondrix/ports";
}

std::string portLinkPath(const std::string& portsDir, int comNumber)
{
    return (std::filesystem::path(portsDir) / ("COM" + std::to_string(comNumber))).string();
}

bool portInUse(const std::string& portsDir, int comNumber)
{
    const std::string link = portLinkPath(portsDir, comNumber);
    struct stat st {};
    if (lstat(link.c_str(), &st) != 0)
        return false;  // nothing there
    if (!S_ISLNK(st.st_mode))
        return true;   // not ours to replace
    return stat(link.c_str(), &st) == 0;  // a link is live while its target exists
}

struct SimSensor::Impl {
    // One queued reply: sent at `due`, then `after` runs (even when the
    // reply itself is dropped or suppressed).
    struct Pending {
        Clock::time_point due;
        std::string text;
        std::function<void()> after;
        bool raw = false;  // bytes as they are, no line end (a stray byte)
    };

    explicit Impl(SimConfig c)
        : cfg(std::move(c)),
          baud(cfg.baud),
          streaming(cfg.streaming),
          streamCode(streamRate(cfg.streamCode) ? cfg.streamCode : 6),
          offset(cfg.factoryOffset),
          coefficient(cfg.factoryCoefficient),
          blankCount(cfg.blankCount),
          standardCount(cfg.standardCount),
          solution(cfg.solution),
          readingRng(cfg.seed),
          noiseRng(static_cast<std::uint64_t>(cfg.seed) ^ 0x6E6F697365ull)
    {
        if (cfg.identityLine)
            overrides['I'] = *cfg.identityLine;
    }

    SimConfig cfg;

    mutable std::mutex mu;
    mutable std::condition_variable receivedCv;

    // Port.
    int masterFd = -1;
    int slaveFd = -1;  // kept open: the master never sees a hang-up, and the host's speed is read here
    int wakeFd = -1;
    int closeWatchFd = -1;  // inotify: the host closed the slave
    std::string slavePath;
    std::string link;
    std::string portsDir;  // of the last start, for plugIn
    int comNumber = 0;     // of the last start
    std::string lastError;
    std::thread io;
    bool running = false;
    bool stopRequested = false;

    // Sensor state.
    int baud;
    bool appMode = false;
    bool streaming;
    int streamCode;
    bool calibration = false;
    float offset;
    float coefficient;

    // Readings.
    unsigned blankCount;
    unsigned standardCount;
    Solution solution;
    std::vector<std::string> readingScript;
    std::size_t readingPos = 0;
    std::vector<std::string> rawScript;  // calibration-mode 'R' replies in turn
    std::size_t rawPos = 0;
    unsigned readingsSinceU = 0;  // raw readings reported since the last 'U'

    std::uint64_t readingIndex = 0;
    Rng readingRng;
    Rng noiseRng;

    // Faults.
    bool silent = false;
    std::map<char, int> ignores;
    std::size_t unanswered = 0;  // frames left without a reply: silent or ignored
    std::map<char, int> answersBeforeIgnoring;  // frames of a command still answered before its ignores
    bool keepsModesAcrossHangUp = false;
    int replyDelayMs = 0;
    int dropCount = 0;
    bool noise = false;
    bool singleLineEnds = false;
    bool echo = false;
    std::map<char, std::string> overrides;
    bool wireRate = false;
    std::size_t floodLeft = 0;
    std::string strayBytes;      // sent this long after every line
    int strayDelayMs = 0;
    int byteDelayMs = 0;         // nonzero: every output byte takes this long
    double clockSpeed = 1.0;     // streamed periods are this many times shorter
    // setTestClock: the sensor's time is the host's test clock, moved by
    // the test; unset, it is real steady time.
    std::optional<Clock::time_point> testNow;
    std::map<char, std::pair<int, int>> lateReplies;  // command: delay, replies left
    std::map<char, int> doubledReplies;               // command: replies left

    // Input.
    std::string inLine;
    std::vector<std::string> frames;
    Clock::time_point inputPausedUntil{};

    // Output.
    std::deque<Pending> pending;
    std::string out;             // bytes not yet taken by the pty
    int outHostSpeed = -1;       // the host's line speed those bytes were made for
    bool outBlocked = false;     // the pty refused more; wait for POLLOUT
    bool streamArmed = false;    // a stream schedule is running
    Clock::time_point streamEpoch{};
    std::uint64_t streamTick = 0;
    Clock::time_point paceNext{};

    // ---- helpers, all called with mu held ----

    // The sensor's time: when replies, readings and paced bytes fall due.
    Clock::time_point now() const { return testNow ? *testNow : Clock::now(); }

    void wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
        }
    }

    int hostSpeed() const { return readLineSpeed(slaveFd); }

    // True while key has some of its count left in counts; takes one.
    static bool takeOne(std::map<char, int>& counts, char key)
    {
        auto it = counts.find(key);
        if (it == counts.end())
            return false;
        if (--it->second <= 0)
            counts.erase(it);
        return true;
    }

    // True while frames of key are still to be answered before its ignores
    // begin; counts this frame.
    bool answerBeforeIgnoring(char key) { return takeOne(answersBeforeIgnoring, key); }

    bool paced() const { return (wireRate && baud > 0) || byteDelayMs > 0; }
    long long paceBurst() const
    {
        if (byteDelayMs > 0)
            return 1;
        return std::max(kPaceMinBurstBytes, baud / 10 / kPaceBurstsPerSecond);
    }
    Clock::duration byteTime() const
    {
        if (byteDelayMs > 0)
            return std::chrono::milliseconds(byteDelayMs);
        return std::chrono::duration_cast<Clock::duration>(nanoseconds(10'000'000'000LL / std::max(baud, 1)));
    }

    void armStream(Clock::time_point now)
    {
        streamArmed = streaming;
        streamEpoch = now;
        streamTick = 1;
    }

    Clock::time_point nextStreamTime() const
    {
        return streamEpoch + streamPeriod() * static_cast<long long>(streamTick);
    }

    nanoseconds streamPeriod() const
    {
        return nanoseconds(static_cast<long long>(double(streamRate(streamCode)->period.count()) / clockSpeed));
    }

    std::string identityReply() const
    {
        const SimIdentity& id = cfg.id;
        return id.maker + ", " + id.product + ", " + id.field3 + ", " + id.productId + ", " + id.unit +
               ", " + id.serial + ", " + id.firmware;
    }

    std::string nextReading()
    {
        ++readingIndex;
        if (calibration) {
            if (!rawScript.empty()) {
                std::string text = rawScript[rawPos];
                rawPos = (rawPos + 1) % rawScript.size();
                return text;
            }
            Solution in = solution;
            if (cfg.followCalibrationBlankReadings > 0)
                in = readingsSinceU < cfg.followCalibrationBlankReadings ? Solution::Blank
                                                                          : Solution::Standard;
            ++readingsSinceU;
            const unsigned count = in == Solution::Blank ? blankCount : standardCount;
            return std::to_string(std::min(count, 65535u));
        }
        if (!readingScript.empty()) {
            std::string text = readingScript[readingPos];
            readingPos = (readingPos + 1) % readingScript.size();
            return text;
        }
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(readingIndex % 3600) / 3600.0;
        const double value = cfg.readingBase + cfg.readingDrift * std::sin(phase) +
                             cfg.readingNoise * (2.0 * readingRng.unit() - 1.0);
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", value);
        return text;
    }

    std::string noiseBytes()
    {
        // No sign among them: a sign before a reading is the reading's.
        static constexpr char kNoise[] = {'\x00', '\x07', '\x1B', ' ', '#', '*', '~', '\x7F', ',', ';'};
        std::string bytes(1 + noiseRng.next() % 4, ' ');
        for (char& c : bytes)
            c = kNoise[noiseRng.next() % sizeof kNoise];
        return bytes;
    }

    // Bytes still queued when the host sets another speed were shaped for
    // the old one (garbled or not); a real line would deliver what the
    // sensor sends from now on at the new speed, not the old garbage, so
    // they go.
    void dropOutputOfAnotherSpeed(int host)
    {
        if (host == outHostSpeed)
            return;
        out.clear();
        outHostSpeed = host;
    }

    // Puts one line on the wire as the line speed leaves it.
    void emitLine(const std::string& text)
    {
        std::string line = text + (singleLineEnds ? "\n" : "\r\n");
        const int host = hostSpeed();
        dropOutputOfAnotherSpeed(host);
        if (host > 0 && host != baud)
            line = garble(line);
        if (noise)
            out += noiseBytes();
        out += line;
        if (!strayBytes.empty())
            queue({now() + std::chrono::milliseconds(strayDelayMs), strayBytes, {}, true});
    }

    // Keeps `pending` in the order of its due times.
    void queue(Pending p)
    {
        auto at = std::find_if(pending.begin(), pending.end(),
                               [&](const Pending& q) { return q.due > p.due; });
        pending.insert(at, std::move(p));
    }

    // The delay of the next reply to key: a late reply set for it, or the
    // sensor's own.
    int replyDelayFor(char key)
    {
        auto it = lateReplies.find(key);
        if (it == lateReplies.end())
            return replyDelayMs;
        const int delay = it->second.first;
        if (--it->second.second <= 0)
            lateReplies.erase(it);
        return delay;
    }

    void queueReply(char key, std::string text, std::function<void()> after = {})
    {
        const auto due = now() + std::chrono::milliseconds(std::max(replyDelayFor(key), 0));
        if (takeOne(doubledReplies, key))
            queue({due, text, {}});
        queue({due, std::move(text), std::move(after)});
    }

    // One frame from the host.
    void handleFrame(std::string frame)
    {
        frames.push_back(frame);
        receivedCv.notify_all();
        if (frame.empty())
            return;
        if (silent) {
            unanswered++;
            return;
        }
        if (echo)
            emitLine(frame);

        char key = 0;
        std::string param;
        if (frame == cfg.openingText)
            key = kOpeningFrame;
        else if (frame == cfg.entryText)
            key = kEntryFrame;
        else if (frame == cfg.exitText)
            key = kExitFrame;
        else if (frame.size() >= 2 && frame.back() == '!') {
            key = frame[0];
            param = frame.substr(1, frame.size() - 2);
        }

        if (key != 0) {
            if (auto it = ignores.find(key); it != ignores.end() && !answerBeforeIgnoring(key)) {
                if (it->second > 0 && --it->second == 0)
                    ignores.erase(it);
                unanswered++;
                return;
            }
        }

        std::function<void()> after;
        std::string reply = execute(key, param, after);
        if (key != 0) {
            if (auto it = overrides.find(key); it != overrides.end())
                reply = it->second;
        }
        queueReply(key, std::move(reply), std::move(after));
    }

    // Carries out one command and returns its reply: state changes that
    // happen at once are made here, those that follow the reply go into
    // `after`.
    std::string execute(char key, const std::string& param, std::function<void()>& after)
    {
        const std::string unknown = kUnknownCommandReply;
        const bool plain = param.empty();
        const bool guarded = cfg.appModeGuard && !appMode;
        switch (key) {
        case kOpeningFrame:
            return kAckReply;
        case kEntryFrame:
            appMode = true;
            return kDoneReply;
        case kExitFrame:
            appMode = false;
            return kDoneReply;
        case 'I':
            return plain ? identityReply() : unknown;
        case 'M':
            return plain ? modeReply(streaming, streamCode) : unknown;
        case 'P':
            if (!plain)
                return unknown;
            streaming = false;
            streamArmed = false;
            return "P";
        case 'S': {
            const int code = parseDecimal(param);
            if (!streamRate(code))
                return unknown;
            streaming = true;
            streamCode = code;
            streamArmed = false;  // the schedule starts once the reply is out
            after = [this] { armStream(now()); };
            return std::to_string(code);
        }
        case 'R':
            return plain ? nextReading() : unknown;
        case 'C':
            return plain ? calibrationReply(offset, coefficient) : unknown;
        case 'F':
            if (!plain || guarded)
                return unknown;
            offset = cfg.factoryOffset;
            coefficient = cfg.factoryCoefficient;
            return "F";
        case 'U':
        case 'X':
            if (!plain || guarded)
                return unknown;
            calibration = key == 'U';
            readingsSinceU = 0;
            return std::string(1, key);
        case 'O':
        case 'L': {
            if (plain || guarded)
                return unknown;
            char* end = nullptr;
            const float value = std::strtof(param.c_str(), &end);
            if (end != param.c_str() + param.size())
                return unknown;
            (key == 'O' ? offset : coefficient) = value;
            return param;
        }
        case 'B': {
            const int rate = parseDecimal(param);
            if (!isSupportedBaud(rate))
                return unknown;
            after = [this, rate] { baud = rate; };  // the reply still goes out at the old rate
            return param;
        }
        default:
            return unknown;
        }
    }

    void takeInput(const char* data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\n') {
                std::string frame;
                frame.swap(inLine);
                if (!frame.empty() && frame.back() == '\r')
                    frame.pop_back();
                handleFrame(std::move(frame));
            } else if (inLine.size() < kMaxFrameLength) {
                inLine.push_back(c);
            }
        }
    }

    // Sends every reply and streamed reading that is due.
    void produce(Clock::time_point now)
    {
        while (!pending.empty() && pending.front().due <= now) {
            Pending p = std::move(pending.front());
            pending.pop_front();
            if (p.raw) {
                if (!silent)
                    out += p.text;
            } else if (!silent) {
                if (dropCount > 0)
                    --dropCount;
                else
                    emitLine(p.text);
            }
            if (p.after)
                p.after();
        }

        while (floodLeft > 0 && out.size() < kFloodLowWater) {
            static constexpr char kFloodLine[] = "99.999";
            emitLine(kFloodLine);
            floodLeft -= std::min(floodLeft, sizeof kFloodLine + 1);  // the text and CR LF
        }

        if (!streaming || !streamArmed || silent)
            return;
        if (wireRate) {
            while (out.size() < kWireRateLowWater)
                emitLine(nextReading());
            return;
        }
        const nanoseconds period = streamPeriod();
        while (nextStreamTime() <= now) {
            if (out.size() < kMaxPendingOutput)
                emitLine(nextReading());
            ++streamTick;
            if (!testNow && now - nextStreamTime() > 2 * period) {
                // Far behind (a stalled machine): skip the missed readings
                // instead of sending a burst.
                streamTick = static_cast<std::uint64_t>((now - streamEpoch) / period) + 1;
            }
        }
    }

    // Hands queued bytes to the pty, paced in wire-rate mode.
    void flush(Clock::time_point now)
    {
        if (!out.empty())
            dropOutputOfAnotherSpeed(hostSpeed());
        while (!out.empty() && masterFd >= 0) {
            std::size_t allowed = std::min<std::size_t>(out.size(), 4096);
            Clock::time_point base{};
            if (paced()) {
                base = std::max<Clock::time_point>(paceNext, now - byteTime() * paceBurst());
                if (base > now)
                    return;
                const long long credit = (now - base) / byteTime() + 1;
                allowed = std::min<std::size_t>(allowed, static_cast<std::size_t>(std::min(credit, paceBurst())));
            }
            const ssize_t n = write(masterFd, out.data(), allowed);
            if (n > 0) {
                out.erase(0, static_cast<std::size_t>(n));
                if (paced())
                    paceNext = base + byteTime() * n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                outBlocked = true;
                return;
            }
            out.clear();  // the line is gone
            return;
        }
    }

    void run()
    {
        std::unique_lock lock(mu);
        while (!stopRequested) {
            const Clock::time_point now = this->now();
            produce(now);
            flush(now);

            // When to look again.
            std::optional<Clock::time_point> wakeAt;
            auto consider = [&](Clock::time_point t) {
                if (!wakeAt || t < *wakeAt)
                    wakeAt = t;
            };
            if (!pending.empty())
                consider(pending.front().due);
            const bool streamOn = streaming && streamArmed && !silent;
            if (streamOn && !wireRate)
                consider(nextStreamTime());
            // Paced output goes on at paceNext; the wire-rate stream also
            // needs that wake-up to refill once a flush has emptied `out`.
            if (paced() && !outBlocked && (!out.empty() || streamOn))
                consider(paceNext);
            if (floodLeft > 0 && !outBlocked)
                consider(now);  // refill as soon as the pty has taken the last lines
            // On the test clock nothing falls due until the test moves it.
            if (testNow && wakeAt && *wakeAt > now)
                wakeAt.reset();
            const Clock::time_point realNow = Clock::now();
            const bool inputPaused = realNow < inputPausedUntil;
            if (inputPaused)  // real time: the host's hang-up is no event of the sensor's
                consider(inputPausedUntil - realNow + now);

            pollfd fds[3] = {{wakeFd, POLLIN, 0}, {masterFd, 0, 0}, {closeWatchFd, POLLIN, 0}};
            if (!inputPaused)
                fds[1].events |= POLLIN;
            if (outBlocked)
                fds[1].events |= POLLOUT;
            if (fds[1].events == 0)
                fds[1].fd = -1;  // nothing wanted: keep a hung-up master from waking us
            const int timeout = pollTimeout(wakeAt ? std::optional(*wakeAt - now) : std::nullopt);

            lock.unlock();
            const int ready = poll(fds, 3, timeout);
            lock.lock();
            if (ready < 0)
                continue;  // EINTR

            if (fds[0].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
            }
            if (fds[2].revents & POLLIN)
                hostClosed();
            if (fds[1].revents & POLLOUT)
                outBlocked = false;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[512];
                const ssize_t n = read(masterFd, buf, sizeof buf);
                if (n > 0)
                    takeInput(buf, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    inputPausedUntil = Clock::now() + std::chrono::milliseconds(20);
            }
        }
    }

    // A host that set the line exclusive (TIOCEXCL, as serial port libraries
    // do) and died without clearing it would lock every later open out with
    // EBUSY: the pty outlives the host. Like a real port after its last
    // close, the line is made shareable again.
    void hostClosed()
    {
        char events[4096];
        while (read(closeWatchFd, events, sizeof events) > 0) {
        }
        ioctl(slaveFd, TIOCNXCL);
    }

    void closeAll()
    {
        for (int* fd : {&masterFd, &slaveFd, &wakeFd}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
        // Closing an inotify descriptor waits out a grace period of the
        // kernel's (15 to 20 ms): nothing reads it any more, so it closes
        // in the background and a hang-up returns at once.
        if (closeWatchFd >= 0)
            std::thread([fd = closeWatchFd] { close(fd); }).detach();
        closeWatchFd = -1;
    }

    void removeLink()
    {
        if (link.empty())
            return;
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath)
            unlink(link.c_str());
    }
};

SimSensor::SimSensor(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

SimSensor::~SimSensor()
{
    stop();
}

bool SimSensor::start(const std::string& portsDir, int comNumber)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    if (d.running) {
        d.lastError = "already running on " + d.link;
        return false;
    }
    auto fail = [&](std::string why) {
        d.lastError = std::move(why);
        d.closeAll();
        return false;
    };

    std::error_code ec;
    std::filesystem::create_directories(portsDir, ec);
    if (ec)
        return fail("cannot create " + portsDir + ": " + ec.message());
    const std::string link = portLinkPath(portsDir, comNumber);
    if (portInUse(portsDir, comNumber)) {
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        return fail(link + " is in use" + (n > 0 ? " (" + std::string(target, static_cast<std::size_t>(n)) + ")" : ""));
    }

    d.masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d.masterFd < 0)
        return fail(errnoText("posix_openpt"));
    char name[256];
    if (grantpt(d.masterFd) != 0 || unlockpt(d.masterFd) != 0 || ptsname_r(d.masterFd, name, sizeof name) != 0)
        return fail(errnoText("pty setup"));
    d.slaveFd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d.slaveFd < 0)
        return fail(errnoText("open slave"));
    termios tio{};
    if (tcgetattr(d.slaveFd, &tio) != 0)
        return fail(errnoText("tcgetattr"));
    cfmakeraw(&tio);  // nothing is echoed or translated before the host configures the line
    if (tcsetattr(d.slaveFd, TCSANOW, &tio) != 0)
        return fail(errnoText("tcsetattr"));
    d.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.wakeFd < 0)
        return fail(errnoText("eventfd"));

    d.closeWatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d.closeWatchFd >= 0 && inotify_add_watch(d.closeWatchFd, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(d.closeWatchFd);  // not vital: only a crashed host's lock stays
        d.closeWatchFd = -1;
    }

    unlink(link.c_str());  // a dangling link, if any (a live one was refused above)
    if (symlink(name, link.c_str()) != 0)
        return fail(errnoText(("symlink " + link).c_str()));

    d.slavePath = name;
    d.link = link;
    d.portsDir = portsDir;
    d.comNumber = comNumber;
    d.lastError.clear();
    d.stopRequested = false;
    if (!d.keepsModesAcrossHangUp) {
        d.appMode = false;
        d.calibration = false;
    }
    d.inLine.clear();
    d.pending.clear();
    d.out.clear();
    d.outBlocked = false;
    d.armStream(d.now());
    d.running = true;
    d.io = std::thread([&d] { d.run(); });
    return true;
}

void SimSensor::stop()
{
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mu);
        if (!d.running)
            return;
        d.stopRequested = true;
        d.wake();
    }
    d.io.join();
    std::lock_guard lock(d.mu);
    d.removeLink();
    d.closeAll();
    d.slavePath.clear();
    d.link.clear();
    d.running = false;
}

void SimSensor::hangUp()
{
    stop();
}

bool SimSensor::plugIn(int comNumber)
{
    std::string portsDir;
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->portsDir.empty()) {
            impl_->lastError = "never started: no port map to plug into";
            return false;
        }
        portsDir = impl_->portsDir;
    }
    return start(portsDir, comNumber);
}

int SimSensor::comNumber() const { std::lock_guard lock(impl_->mu); return impl_->comNumber; }


bool SimSensor::running() const { std::lock_guard lock(impl_->mu); return impl_->running; }
std::string SimSensor::devicePath() const { std::lock_guard lock(impl_->mu); return impl_->slavePath; }
std::string SimSensor::linkPath() const { std::lock_guard lock(impl_->mu); return impl_->link; }
std::string SimSensor::lastError() const { std::lock_guard lock(impl_->mu); return impl_->lastError; }

int SimSensor::baud() const { std::lock_guard lock(impl_->mu); return impl_->baud; }
int SimSensor::hostBaud() const { std::lock_guard lock(impl_->mu); return impl_->hostSpeed(); }
bool SimSensor::appMode() const { std::lock_guard lock(impl_->mu); return impl_->appMode; }
bool SimSensor::streaming() const { std::lock_guard lock(impl_->mu); return impl_->streaming; }
int SimSensor::streamCode() const { std::lock_guard lock(impl_->mu); return impl_->streamCode; }
bool SimSensor::calibrationMode() const { std::lock_guard lock(impl_->mu); return impl_->calibration; }
float SimSensor::offset() const { std::lock_guard lock(impl_->mu); return impl_->offset; }
float SimSensor::coefficient() const { std::lock_guard lock(impl_->mu); return impl_->coefficient; }

std::vector<std::string> SimSensor::received() const { std::lock_guard lock(impl_->mu); return impl_->frames; }
std::size_t SimSensor::unansweredFrames() const { std::lock_guard lock(impl_->mu); return impl_->unanswered; }
std::size_t SimSensor::receivedCount() const { std::lock_guard lock(impl_->mu); return impl_->frames.size(); }
void SimSensor::clearReceived() { std::lock_guard lock(impl_->mu); impl_->frames.clear(); }

bool SimSensor::waitForReceived(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(impl_->mu);
    return impl_->receivedCv.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                      [&] { return impl_->frames.size() >= count; });
}

void SimSensor::setSilent(bool on) { std::lock_guard lock(impl_->mu); impl_->silent = on; impl_->wake(); }

void SimSensor::ignoreCommand(char cmd, int times)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.answersBeforeIgnoring.erase(cmd);
    if (times == 0)
        d.ignores.erase(cmd);
    else
        d.ignores[cmd] = times < 0 ? -1 : times;
}

void SimSensor::ignoreCommandAfter(char cmd, int answered, int times)
{
    ignoreCommand(cmd, times);
    std::lock_guard lock(impl_->mu);
    if (answered > 0 && times != 0)
        impl_->answersBeforeIgnoring[cmd] = answered;
}

void SimSensor::setKeepsModesAcrossHangUp(bool on)
{
    std::lock_guard lock(impl_->mu);
    impl_->keepsModesAcrossHangUp = on;
}

void SimSensor::setEcho(bool on) { std::lock_guard lock(impl_->mu); impl_->echo = on; }
void SimSensor::setReplyDelayMs(int ms) { std::lock_guard lock(impl_->mu); impl_->replyDelayMs = std::max(ms, 0); }
void SimSensor::setStrayAfterLines(std::string bytes, int delayMs)
{
    std::lock_guard lock(impl_->mu);
    impl_->strayBytes = std::move(bytes);
    impl_->strayDelayMs = std::max(delayMs, 0);
}
void SimSensor::setByteDelayMs(int ms) { std::lock_guard lock(impl_->mu); impl_->byteDelayMs = std::max(ms, 0); impl_->wake(); }
void SimSensor::delayReplies(char cmd, int ms, int times)
{
    std::lock_guard lock(impl_->mu);
    if (times <= 0)
        impl_->lateReplies.erase(cmd);
    else
        impl_->lateReplies[cmd] = {std::max(ms, 0), times};
}
void SimSensor::doubleReplies(char cmd, int times)
{
    std::lock_guard lock(impl_->mu);
    if (times <= 0)
        impl_->doubledReplies.erase(cmd);
    else
        impl_->doubledReplies[cmd] = times;
}
void SimSensor::dropReplies(int n) { std::lock_guard lock(impl_->mu); impl_->dropCount = std::max(n, 0); }
void SimSensor::setNoiseBeforeLines(bool on) { std::lock_guard lock(impl_->mu); impl_->noise = on; }
void SimSensor::setSingleLineEnds(bool on) { std::lock_guard lock(impl_->mu); impl_->singleLineEnds = on; }

void SimSensor::setReplyOverride(char cmd, std::optional<std::string> text)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    if (text)
        d.overrides[cmd] = std::move(*text);
    else
        d.overrides.erase(cmd);
}

void SimSensor::setIdentityLine(std::optional<std::string> line)
{
    setReplyOverride('I', std::move(line));
}

void SimSensor::sendOverlongLine(std::size_t n)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    std::string line(n, '0');
    for (std::size_t i = 0; i < n; ++i)
        line[i] = static_cast<char>('0' + i % 10);
    d.emitLine(line);
    d.wake();
}

void SimSensor::injectBytes(const std::string& bytes)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.dropOutputOfAnotherSpeed(d.hostSpeed());
    d.out += bytes;
    d.wake();
}

void SimSensor::flood(std::size_t bytes)
{
    std::lock_guard lock(impl_->mu);
    impl_->floodLeft = bytes;
    impl_->wake();
}

std::size_t SimSensor::floodRemaining() const { std::lock_guard lock(impl_->mu); return impl_->floodLeft; }

bool SimSensor::inputUntaken() const
{
    std::lock_guard lock(impl_->mu);
    const Impl &d = *impl_;
    if (!d.running || d.stopRequested || d.masterFd < 0 || Clock::now() < d.inputPausedUntil)
        return false;
    return readable(d.masterFd);
}

void SimSensor::setTestClock(double seconds)
{
    std::lock_guard lock(impl_->mu);
    Impl &d = *impl_;
    const Clock::time_point t(std::chrono::round<Clock::duration>(std::chrono::duration<double>(seconds)));
    if (!d.testNow) {
        // What was scheduled in real time keeps its distance from now.
        const Clock::duration shift = t - Clock::now();
        for (Impl::Pending &p : d.pending)
            p.due += shift;
        d.streamEpoch += shift;
        d.paceNext += shift;
        d.testNow = t;
    } else if (t > *d.testNow) {
        d.testNow = t;
    }
    d.wake();
}

std::optional<double> SimSensor::nextSendMoment() const
{
    std::lock_guard lock(impl_->mu);
    const Impl &d = *impl_;
    if (!d.running)
        return std::nullopt;
    std::optional<Clock::time_point> at;
    auto consider = [&](Clock::time_point t) {
        if (!at || t < *at)
            at = t;
    };
    if (!d.pending.empty())
        consider(d.pending.front().due);
    if (d.streaming && d.streamArmed && !d.silent && !d.wireRate)
        consider(d.nextStreamTime());
    if (d.paced() && !d.out.empty())
        consider(d.paceNext);
    if (!at)
        return std::nullopt;
    return std::chrono::duration<double>(at->time_since_epoch()).count();
}

bool SimSensor::outputTaken() const
{
    std::lock_guard lock(impl_->mu);
    const Impl &d = *impl_;
    if (!d.running || d.masterFd < 0)
        return true;
    const Clock::time_point now = d.now();
    if (!d.pending.empty() && d.pending.front().due <= now)
        return false;
    if (d.streaming && d.streamArmed && !d.silent && !d.wireRate && d.nextStreamTime() <= now)
        return false;
    if (!d.out.empty() && (!d.paced() || d.paceNext <= now))
        return false;
    return !readable(d.slaveFd);
}

bool SimSensor::outputSent() const
{
    std::lock_guard lock(impl_->mu);
    return impl_->out.empty() && impl_->pending.empty();
}

void SimSensor::setReadings(std::vector<std::string> script)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.readingScript = std::move(script);
    d.readingPos = 0;
}

void SimSensor::setCalibration(float offset, float coefficient)
{
    std::lock_guard lock(impl_->mu);
    impl_->offset = offset;
    impl_->coefficient = coefficient;
}

void SimSensor::setRawCounts(unsigned blank, unsigned standard)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.blankCount = blank;
    d.standardCount = standard;
}

void SimSensor::setSolution(Solution solution) { std::lock_guard lock(impl_->mu); impl_->solution = solution; }

void SimSensor::setRawCountScript(std::vector<unsigned> counts)
{
    std::vector<std::string> replies;
    for (unsigned count : counts)
        replies.push_back(std::to_string(std::min(count, 65535u)));
    setRawReplyScript(std::move(replies));
}

void SimSensor::setRawReplyScript(std::vector<std::string> replies)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.rawScript = std::move(replies);
    d.rawPos = 0;
}

void SimSensor::setStreaming(bool on, int code)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.streaming = on;
    if (streamRate(code))
        d.streamCode = code;
    d.armStream(d.now());
    d.wake();
}

void SimSensor::setBaud(int baud) { std::lock_guard lock(impl_->mu); if (baud > 0) impl_->baud = baud; }

void SimSensor::setClockSpeed(double speed)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.clockSpeed = speed >= 1.0 ? speed : 1.0;
    if (d.streaming)
        d.armStream(d.now());
    d.wake();
}

void SimSensor::setWireRateStream(bool on)
{
    std::lock_guard lock(impl_->mu);
    Impl& d = *impl_;
    d.wireRate = on;
    d.paceNext = d.now();
    d.wake();
}


}  // namespace sim
