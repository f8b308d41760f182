// sondrix-sim: a simulated SONDRIX sensor published as a COM port.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim_protocol.h"
#include "sim_sensor.h"

namespace {

// Runs one simulated sensor from the command line: parse turns the arguments into Options, main
// builds a SimSensor from them, and announce starts it and prints the "ready" line. The sensor
// answers the host on its own thread, while main waits in poll for a signal, a steering line or a
// timed unplug or replug. steer turns each input line into calls on the sensor, whose settings
// outlast an unplug because the object lives until main returns. The fault settings are made
// before the first start, so they hold from the first byte. Once the sensor has started, the ways
// out of the loop end in sensor.stop(), which removes the link.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;  // also: the port is taken

// The raw string is closed and reopened around the three APP_MODE defaults, so those macros must
// be string literals: adjacent literals are joined at compile time, and a variable would not fit
// there.
const char* const kHelp = R"(Usage: sondrix-sim --port N [options]

Simulates a SONDRIX sensor on a pseudo-terminal and publishes it as COM<N>:
<ports dir>/COM<N> becomes a link to the terminal device. Once a host can open
it, prints one line "ready COM<N> <device path>" on standard output. Runs until
SIGINT or SIGTERM, then removes the link and exits 0. Exits 2 on a usage error
or when COM<N> already exists and points to a live device, 1 on other failures.

Port and line:
  --port N               COM port number to publish (1..255), required
  --baud RATE            the sensor's own rate: 9600 (default), 14400, 19200,
                         38400 or 57600
  --ports-dir DIR        port map folder, created when missing
                         (default $XDG_CONFIG_HOME/sondrix/ports, with
                         XDG_CONFIG_HOME defaulting to ~/.config)

Identity (reply to I: maker, product, field 3, product id, unit, serial,
firmware, joined with ", "):
  --maker TEXT           default Vantrel
  --product TEXT         default SONDRIX
  --field3 TEXT          default "Concentration Sensor"
  --product-id TEXT      default SDX-200
  --unit TEXT            default mg/L
  --serial TEXT          default SN10482
  --firmware TEXT        default 2.04
  --identity-line TEXT   reply TEXT to I instead of the fields above

Readings:
  --streaming CODE       stream from the start at rate code 1..17
  --wire-rate            while streaming, send readings as fast as the rate
                         carries them (baud/10 bytes a second)
  --readings LIST        comma-separated reading texts, used in turn
  --reading-base X       centre of the modelled concentration (12.345)
  --seed N               seed of the modelled noise (1)
  --blank-count N        raw count in the blank solution (1000)
  --standard-count N     raw count in the standard solution (14107)
  --solution S           blank (default) or standard
  --follow-calibration N after each U, report the blank for N raw readings,
                         then the standard (a calibration without hands)
  --raw-counts LIST      comma-separated raw counts, used in turn in
                         calibration mode
  --factory-offset X     offset restored by F (0.076)
  --factory-coefficient X  coefficient restored by F (50.000)

App mode:
  --opening-text TEXT    default )" APP_MODE_OPENING_TEXT_DEFAULT R"(
  --entry-text TEXT      default )" APP_MODE_ENTRY_TEXT_DEFAULT R"(
  --exit-text TEXT       default )" APP_MODE_EXIT_TEXT_DEFAULT R"(
  --app-mode-guard       refuse U, X, O, L and F outside app mode

Faults:
  --silent               receive but never answer
  --delay-ms N           delay every reply by N milliseconds
  --drop-replies N       lose the first N replies
  --noise                line noise before every line
  --single-line-ends     end lines with LF alone
  --stray TEXT           send TEXT (no line end) 50 ms after every line
  --byte-delay-ms N      a slow sensor: every byte it sends takes N ms
  --echo                 send every frame back, as an echoing adapter does
  --ignore C             never answer command character C (repeatable)
  --ignore-baud-change   never answer B and keep the rate

Unplugging (as a USB adapter that is bumped or moved to another socket):
  --unplug-after SECONDS   unplug SECONDS after the start (close the device
                           and remove the link); decimals allowed
  --replug-after SECONDS   plug in again SECONDS after an unplug, printing a
                           new "ready" line
  --replug-port N          plug in again as COM<N> (default: the port it had)

  --help                 this text

Lines on standard input steer a running sensor:
  solution blank|standard   (the solution the sensor stands in: in
                            calibration mode R reports its raw count)
  counts BLANK STANDARD     (raw counts of the two solutions)
  silent on|off   stream CODE|off   baud RATE
  flood BYTES|off (reading lines as fast as the host takes them)
  unplug or hangup (close the device and remove the link)
  replug [N] (plug in again, as COM<N> when given)   quit
)";

// What parse collected. config goes to the SimSensor constructor whole; the fault settings and
// scripts beside it are handed over by setters in main, and the port, folder and timing values are
// used by main and announce themselves.
struct Options {
    sim::SimConfig config;
    int port = 0;
    std::string portsDir;
    bool silent = false;
    int delayMs = 0;
    int dropReplies = 0;
    bool noise = false;
    bool singleLineEnds = false;
    std::string stray;
    int byteDelayMs = 0;
    bool echo = false;
    bool wireRate = false;
    std::vector<char> ignored;
    std::vector<std::string> readings;
    std::vector<unsigned> rawCounts;
    double unplugAfterS = -1;  // seconds; negative: never on its own
    double replugAfterS = -1;
    int replugPort = 0;     // 0: the port it had
};

// Leaves with status 2 from inside parse, before a sensor exists, so no link or thread is left
// behind. Because it never returns, the conversion functions below can call it without giving back
// a value.
[[noreturn]] void usageError(const std::string& message)
{
    std::cerr << "sondrix-sim: " << message << "\nTry 'sondrix-sim --help'.\n";
    std::exit(kExitUsage);
}

// Converts the whole text or exits through usageError; lo and hi are both allowed values.
long toNumber(const std::string& flag, const std::string& text, long lo, long hi)
{
    char* end = nullptr;
    // strtol reports an overflow only through errno and doesn't clear it on success, so an older
    // error has to be wiped first.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // end stops at the first character that isn't part of the number: "12x" leaves it on 'x' and
    // is refused. Empty text needs its own test, since end then points at the terminating NUL just
    // as it does after a good number.
    if (text.empty() || *end != '\0' || errno != 0 || value < lo || value > hi)
        usageError(flag + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   ", not '" + text + "'");
    return value;
}

// Seconds from 0 to a day, decimals allowed (0.2 is a fifth of a second).
double toSeconds(const std::string& flag, const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The range is written as a negated "inside" test so that "nan" is refused too: comparisons
    // with it are false. The upper bound of 86400 s is 86,400,000 ms, which fits the int that poll
    // takes as its time-out.
    if (text.empty() || *end != '\0' || errno != 0 || !(value >= 0 && value <= 86'400))
        usageError(flag + " needs a number of seconds from 0 to 86400, not '" + text + "'");
    return value;
}

float toFloat(const std::string& flag, const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // As in toNumber, the text must be used up entirely, so "12.3mg" is refused rather than read
    // as 12.3. No range is applied here.
    if (text.empty() || *end != '\0')
        usageError(flag + " needs a number, not '" + text + "'");
    return value;
}

// Blanks and empty items in the middle are kept: "1.0,,2.0" gives three items, the second empty. A
// comma at the very end adds no item, and empty text gives an empty list.
std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        items.push_back(item);
    return items;
}

// Reads the arguments from left to right, so a repeated option normally replaces its earlier
// value; --ignore and --raw-counts add to their lists instead. A bad argument ends the program at
// once, so the caller gets only complete Options.
Options parse(int argc, char** argv)
{
    Options o;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        std::optional<std::string> inlineValue;
        // "--port=7" is split into the flag "--port" and the inline value "7". The value is copied
        // before resize cuts it off, and the comparisons and messages below then see the bare
        // flag.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = flag.substr(eq + 1);
            flag.resize(eq);
        }
        // Takes the inline value if there is one, even an empty one as in "--stray=", and
        // otherwise the next argument. Taking the next argument advances i, so the loop doesn't
        // read it again as a flag; call this once per option.
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                usageError(flag + " needs a value");
            return argv[++i];
        };
        // Refuses "--echo=off", which would otherwise switch the echo on with its value ignored.
        auto noValue = [&] {
            if (inlineValue)
                usageError(flag + " takes no value");
        };
        sim::SimConfig& c = o.config;
        if (flag == "--help" || flag == "-h") {
            // Help is printed as soon as the flag is reached, so it works without --port; a bad
            // argument further left still ends in a usage error first.
            std::cout << kHelp;
            std::exit(kExitOk);
        } else if (flag == "--port") {
            o.port = static_cast<int>(toNumber(flag, value(), 1, 255));
            havePort = true;
        } else if (flag == "--baud") {
            c.baud = static_cast<int>(toNumber(flag, value(), 1, 1'000'000));
            // The range in toNumber only bounds the number; the sensor accepts just five rates, so
            // 12000 passes the first check and is stopped here.
            if (!sim::isSupportedBaud(c.baud))
                usageError("--baud must be 9600, 14400, 19200, 38400 or 57600");
        } else if (flag == "--ports-dir") {
            o.portsDir = value();
        } else if (flag == "--maker") {
            c.id.maker = value();
        } else if (flag == "--product") {
            c.id.product = value();
        } else if (flag == "--field3") {
            c.id.field3 = value();
        } else if (flag == "--product-id") {
            c.id.productId = value();
        } else if (flag == "--unit") {
            c.id.unit = value();
        } else if (flag == "--serial") {
            c.id.serial = value();
        } else if (flag == "--firmware") {
            c.id.firmware = value();
        } else if (flag == "--identity-line") {
            c.identityLine = value();
        } else if (flag == "--streaming") {
            c.streamCode = static_cast<int>(toNumber(flag, value(), sim::kFirstStreamCode, sim::kLastStreamCode));
            c.streaming = true;
        } else if (flag == "--wire-rate") {
            noValue();
            o.wireRate = true;
        } else if (flag == "--readings") {
            o.readings = splitCommas(value());
        } else if (flag == "--reading-base") {
            c.readingBase = toFloat(flag, value());
        } else if (flag == "--seed") {
            c.seed = static_cast<unsigned>(toNumber(flag, value(), 0, 0x7FFFFFFF));
        } else if (flag == "--blank-count") {
            c.blankCount = static_cast<unsigned>(toNumber(flag, value(), 0, 65535));
        } else if (flag == "--standard-count") {
            c.standardCount = static_cast<unsigned>(toNumber(flag, value(), 0, 65535));
        } else if (flag == "--solution") {
            const std::string s = value();
            if (s != "blank" && s != "standard")
                usageError("--solution must be blank or standard");
            c.solution = s == "blank" ? sim::Solution::Blank : sim::Solution::Standard;
        } else if (flag == "--follow-calibration") {
            c.followCalibrationBlankReadings = static_cast<unsigned>(toNumber(flag, value(), 1, 65535));
        } else if (flag == "--raw-counts") {
            // Each item goes through toNumber, so an empty one, as in "100,,200", is an error
            // here, while --readings keeps it as an empty reading text.
            for (const std::string& item : splitCommas(value()))
                o.rawCounts.push_back(static_cast<unsigned>(toNumber(flag, item, 0, 65535)));
        } else if (flag == "--factory-offset") {
            c.factoryOffset = toFloat(flag, value());
        } else if (flag == "--factory-coefficient") {
            c.factoryCoefficient = toFloat(flag, value());
        } else if (flag == "--opening-text") {
            c.openingText = value();
        } else if (flag == "--entry-text") {
            c.entryText = value();
        } else if (flag == "--exit-text") {
            c.exitText = value();
        } else if (flag == "--app-mode-guard") {
            noValue();
            c.appModeGuard = true;
        } else if (flag == "--silent") {
            noValue();
            o.silent = true;
        } else if (flag == "--delay-ms") {
            o.delayMs = static_cast<int>(toNumber(flag, value(), 0, 600'000));
        } else if (flag == "--drop-replies") {
            o.dropReplies = static_cast<int>(toNumber(flag, value(), 0, 1'000'000));
        } else if (flag == "--noise") {
            noValue();
            o.noise = true;
        } else if (flag == "--single-line-ends") {
            noValue();
            o.singleLineEnds = true;
        } else if (flag == "--stray") {
            o.stray = value();
        } else if (flag == "--byte-delay-ms") {
            o.byteDelayMs = static_cast<int>(toNumber(flag, value(), 0, 10'000));
        } else if (flag == "--echo") {
            noValue();
            o.echo = true;
        } else if (flag == "--ignore") {
            const std::string ch = value();
            if (ch.size() != 1)
                usageError("--ignore needs one command character");
            o.ignored.push_back(ch[0]);
        } else if (flag == "--ignore-baud-change") {
            noValue();
            // Shares the list of --ignore. An ignored frame is dropped before the command is
            // carried out, so the sensor also keeps its rate.
            o.ignored.push_back('B');
        } else if (flag == "--unplug-after") {
            o.unplugAfterS = toSeconds(flag, value());
        } else if (flag == "--replug-after") {
            o.replugAfterS = toSeconds(flag, value());
        } else if (flag == "--replug-port") {
            o.replugPort = static_cast<int>(toNumber(flag, value(), 1, 255));
        } else {
            usageError("unknown option '" + flag + "'");
        }
    }
    // Checked after the loop so that --port may stand anywhere among the options.
    if (!havePort)
        usageError("--port is required");
    if (o.portsDir.empty())
        o.portsDir = sim::defaultPortsDir();
    return o;
}

// Used for the first start and for each replug. start() has opened the terminal and made the link
// by the time it returns true, so whoever reads the "ready" line can open the port at once. On
// failure the reason goes to standard error, and the caller decides whether to end: main does at
// the first start, a replug leaves the program running.
bool announce(sim::SimSensor& sensor, const Options& o, int port)
{
    if (!sensor.start(o.portsDir, port)) {
        std::cerr << "sondrix-sim: " << sensor.lastError() << "\n";
        return false;
    }
    std::printf("ready COM%d %s\n", port, sensor.devicePath().c_str());
    // Standard output is fully buffered when it is a pipe; without the flush a program waiting for
    // the "ready" line could wait indefinitely.
    std::fflush(stdout);
    return true;
}

// One steering line from standard input; false on "quit".
bool steer(sim::SimSensor& sensor, const Options& o, const std::string& line)
{
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    if (word == "quit")
        return false;
    unsigned blank = 0, standard = 0;
    // The first matching branch wins, and a line that fits none is reported without ending the
    // program; an empty line does nothing. atoi gives 0 for text that isn't a number, which is
    // neither a stream code nor a supported rate, so "stream fast" falls through to the message.
    // "stream off" passes the present code back so that the rate is kept. "replug" counts only
    // while unplugged, and without a number it takes the port of the last successful start, which
    // may differ from --port.
    if (word == "solution" && (arg == "blank" || arg == "standard"))
        sensor.setSolution(arg == "blank" ? sim::Solution::Blank : sim::Solution::Standard);
    else if (word == "counts" && std::sscanf(line.c_str(), "counts %u %u", &blank, &standard) == 2 &&
             blank <= 65535 && standard <= 65535)
        sensor.setRawCounts(blank, standard);
    else if (word == "silent" && (arg == "on" || arg == "off"))
        sensor.setSilent(arg == "on");
    else if (word == "stream" && arg == "off")
        sensor.setStreaming(false, sensor.streamCode());
    else if (word == "stream" && sim::streamRate(std::atoi(arg.c_str())))
        sensor.setStreaming(true, std::atoi(arg.c_str()));
    else if (word == "baud" && sim::isSupportedBaud(std::atoi(arg.c_str())))
        sensor.setBaud(std::atoi(arg.c_str()));
    else if (word == "flood" && !arg.empty() && std::strtoull(arg.c_str(), nullptr, 10) > 0)
        sensor.flood(static_cast<std::size_t>(std::strtoull(arg.c_str(), nullptr, 10)));
    else if (word == "flood" && arg == "off")
        sensor.flood(0);
    else if (word == "hangup" || word == "unplug")
        sensor.hangUp();
    else if (word == "replug" && !sensor.running() && arg.empty())
        announce(sensor, o, sensor.comNumber());
    else if (word == "replug" && !sensor.running() && std::atoi(arg.c_str()) >= 1 && std::atoi(arg.c_str()) <= 255)
        announce(sensor, o, std::atoi(arg.c_str()));
    else if (!word.empty())
        std::cerr << "sondrix-sim: cannot do '" << line << "'\n";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);

    // Tested before anything is created, so a taken port gives status 2 with nothing to undo. A
    // link whose target is gone doesn't count as taken; start() replaces it.
    if (sim::portInUse(o.portsDir, o.port)) {
        std::cerr << "sondrix-sim: COM" << o.port << " is already in use: " << sim::portLinkPath(o.portsDir, o.port)
                  << " points to a live device\n";
        return kExitUsage;
    }

    // Signals are taken through a descriptor; block them before the sensor's
    // thread exists so that it inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // signalfd delivers only signals that are blocked. Unblocked, SIGTERM would end the process by
    // its default action and leave the COM link in the folder.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int sigFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (sigFd < 0) {
        std::perror("sondrix-sim: signalfd");
        return kExitFailure;
    }
    // Should the reader of the output go away, printing the "ready" line of a later replug must
    // fail as an ordinary write error instead of killing the process before the link is removed.
    signal(SIGPIPE, SIG_IGN);
    // Started in the background of a terminal, a read of standard input
    // would stop the process; ignored, it fails and steering is just off.
    signal(SIGTTIN, SIG_IGN);

    // The constructor only stores the configuration; the thread begins in start(), called by
    // announce. Settings made between the two, such as the number of replies to drop, therefore
    // cover the first frame too.
    sim::SimSensor sensor(o.config);
    sensor.setSilent(o.silent);
    sensor.setReplyDelayMs(o.delayMs);
    sensor.dropReplies(o.dropReplies);
    sensor.setNoiseBeforeLines(o.noise);
    sensor.setSingleLineEnds(o.singleLineEnds);
    sensor.setStrayAfterLines(o.stray, 50);
    sensor.setByteDelayMs(o.byteDelayMs);
    sensor.setEcho(o.echo);
    sensor.setWireRateStream(o.wireRate);
    // A count of -1 is never used up, so these commands stay unanswered for the whole run.
    for (char c : o.ignored)
        sensor.ignoreCommand(c, -1);
    // An empty list is not passed on, and the sensor goes on with its modelled readings.
    if (!o.readings.empty())
        sensor.setReadings(o.readings);
    if (!o.rawCounts.empty())
        sensor.setRawCountScript(o.rawCounts);

    // Another process may have taken the port since the check above, so it is checked again to
    // choose the status: 2 when the port is now in use, 1 for other failures.
    if (!announce(sensor, o, o.port))
        return sim::portInUse(o.portsDir, o.port) ? kExitUsage : kExitFailure;

    // The timed unplug and replug, once each, on the steady clock; kNever
    // while one is not due (no clock reading reaches it).
    using Clock = std::chrono::steady_clock;
    constexpr Clock::time_point kNever = Clock::time_point::max();
    Clock::time_point unplugAt = kNever, replugAt = kNever;
    auto afterSeconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    // Set after announce has returned, so the seconds count from the "ready" line and not from the
    // program's start. Zero is a valid time and unplugs in the first pass of the loop.
    if (o.unplugAfterS >= 0)
        unplugAt = Clock::now() + afterSeconds(o.unplugAfterS);
    auto msUntil = [](Clock::time_point t) {
        // Rounded up: a wake-up a fraction of a millisecond early would
        // poll again at once until the time came.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
        // A moment already past gives a negative count, which poll would take as "wait without
        // limit"; it becomes 0 instead. With 0.3 ms left, the rounding above gives 1.
        return static_cast<int>(std::max<long long>(0, ms));
    };

    std::string input;
    bool stdinOpen = true;
    for (;;) {
        // The moment is cleared before acting, so the unplug happens once. The replug is timed
        // from here, and with --replug-after 0 it is already due at the next test in the same
        // pass.
        if (Clock::now() >= unplugAt) {
            unplugAt = kNever;
            sensor.hangUp();
            if (o.replugAfterS >= 0)
                replugAt = Clock::now() + afterSeconds(o.replugAfterS);
        }
        if (Clock::now() >= replugAt) {
            replugAt = kNever;
            // A "replug" line may have brought the sensor back in the meantime; a second start
            // would only fail as already running.
            if (!sensor.running())
                announce(sensor, o, o.replugPort != 0 ? o.replugPort : o.port);
        }
        // At most one of the two is pending, because replugAt is set only once unplugAt has been
        // cleared. kNever must not reach msUntil: its distance in milliseconds doesn't fit an int.
        // With neither pending, -1 waits for a signal or input alone.
        const int timeoutMs = unplugAt != kNever   ? msUntil(unplugAt)
                              : replugAt != kNever ? msUntil(replugAt)
                                                   : -1;
        // poll skips an entry whose descriptor is -1. After standard input has ended, leaving it
        // in would make every poll return at once and keep the loop spinning.
        pollfd fds[2] = {{sigFd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, timeoutMs);
        // An interrupted poll is simply repeated. Any other failure leaves the loop, so the link
        // is still removed below.
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Time ran out: the tests at the top of the loop do what has fallen due.
        if (ready == 0)
            continue;
        if (fds[0].revents & POLLIN)
            break;  // SIGINT, SIGTERM or SIGHUP
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buf[256];
            // A hang-up can arrive with bytes still unread, so it is read like ordinary input
            // until read returns 0. POLLNVAL means the descriptor isn't open, and is treated as
            // the end of input without reading.
            const ssize_t n = (fds[1].revents & POLLNVAL) ? 0 : read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;  // no steering; keep running until a signal
                continue;
            }
            // A read may end in the middle of a line: "silent o" stays in input until "n" and the
            // line end arrive. One read may also bring several lines, which the loop below runs in
            // order. Text with no line end is never carried out.
            input.append(buf, static_cast<std::size_t>(n));
            bool quit = false;
            for (std::size_t eol; !quit && (eol = input.find('\n')) != std::string::npos;) {
                quit = !steer(sensor, o, input.substr(0, eol));
                input.erase(0, eol + 1);
            }
            // A break inside the inner loop would leave only that loop, so the wish to quit is
            // carried out here through the flag. Lines after "quit" are not run.
            if (quit)
                break;
        }
    }
    // Waits for the sensor's thread to end, then removes the link and closes the terminal; it does
    // nothing if the sensor is already unplugged. The link goes only if it still points to this
    // sensor's device.
    sensor.stop();
    close(sigFd);
    return kExitOk;
}
