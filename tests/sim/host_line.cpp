// The host's end of a simulated sensor's line for the sim tests: the
// slave device opened raw, speed changes, and reads of whole lines or
// raw bytes bounded by deadlines; plus a private temporary folder.
#include "host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "sim_line_speed.h"

namespace simtest {

using Clock = std::chrono::steady_clock;

// mkdtemp puts the final name into the string's own buffer. Failure throws, so a finished object
// has a folder that was really created.
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "sondrix-sim-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor; a folder that cannot be removed is simply left.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Does not throw when the device cannot be opened: fd_ is then -1, and the reading and sending
// methods return without data. A baud of 0 or less opens the device but leaves its line settings
// as they are.
HostLine::HostLine(const std::string& device, int baud)
{
    // Non-blocking, so that the waits happen in poll, where a deadline can bound them.
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || baud <= 0)
        return;
    termios tio{};
    tcgetattr(fd_, &tio);
    // Raw mode turns off echo, line editing and CR/LF translation; otherwise the bytes read could
    // differ from those sent.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &tio);
    setBaud(baud);
}

HostLine::~HostLine()
{
    close();
}

bool HostLine::setBaud(int baud)
{
    return sim::setLineSpeed(fd_, baud);
}

// Drops what the kernel holds and also what was already read into buffer_; clearing only one would
// let old input through.
void HostLine::discardInput()
{
    if (fd_ >= 0)
        tcflush(fd_, TCIFLUSH);
    buffer_.clear();
}

// May be called repeatedly: fd_ is -1 afterwards, so the destructor does not close a reused
// descriptor number.
void HostLine::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

// Continues after partial writes for about two seconds. Any other error, or the deadline, ends it
// with the rest unsent and no sign to the caller.
void HostLine::sendBytes(const std::string& bytes)
{
    std::size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (fd_ >= 0 && done < bytes.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Makes one attempt to add input to buffer_. True means that trying again makes sense, even if
// nothing came (EAGAIN, EINTR); false means the deadline, a closed line or an error.
bool HostLine::fill(Clock::time_point deadline)
{
    if (fd_ < 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0)
        return false;
    char buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        buffer_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

// Looks in buffer_ before waiting, so a complete line is returned even with a timeout of 0. On
// timeout an unfinished line stays buffered for the next call.
std::optional<std::string> HostLine::readRawLine(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto eol = buffer_.find('\n'); eol != std::string::npos) {
            std::string line = buffer_.substr(0, eol + 1);
            buffer_.erase(0, eol + 1);
            return line;
        }
        if (!fill(deadline))
            return std::nullopt;
    }
}

std::optional<std::string> HostLine::readLine(int timeoutMs)
{
    auto line = readRawLine(timeoutMs);
    if (line) {
        line->pop_back();
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
    }
    return line;
}

// Returns fewer than count bytes if the deadline comes first.
std::string HostLine::readBytes(std::size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer_.size() < count && fill(deadline)) {
    }
    std::string bytes = buffer_.substr(0, std::min(count, buffer_.size()));
    buffer_.erase(0, bytes.size());
    return bytes;
}

std::optional<std::string> HostLine::askPastReadings(const std::string& frame, int timeoutMs)
{
    send(frame);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Clamped to 0, so lines already buffered are still checked once the time is up.
        auto line = readLine(static_cast<int>(std::max<long long>(left, 0)));
        if (!line || !isReading(*line))
            return line;
    }
}

// Reads and discards pending input, bypassing buffer_, until the other end is gone.
bool HostLine::waitForHangUp(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        char buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO))
            return true;
    }
    return false;
}

// The whole line must match, without its line end: "-12.345" is a reading, "12.34" is not.
bool isReading(const std::string& line)
{
    static const std::regex reading(R"(-?[0-9]+\.[0-9]{3})");
    return std::regex_match(line, reading);
}

int highBitCount(const std::string& bytes)
{
    int count = 0;
    for (char c : bytes)
        count += (static_cast<unsigned char>(c) & 0x80u) ? 1 : 0;
    return count;
}

}  // namespace simtest
