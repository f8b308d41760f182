// The host's end of a simulated sensor's line, as the tests use it: the
// slave device opened raw at a chosen speed, with reads bounded by
// deadlines. Also a private temporary folder per test.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace simtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class HostLine {
public:
    // Opens device raw at baud; with baud 0 the line settings are left as
    // they are.
    HostLine(const std::string& device, int baud);
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool setBaud(int baud);
    // Drops what has arrived and not been read, as a host does when it
    // changes the line speed or opens the port.
    void discardInput();
    void close();

    // Writes frame followed by CR LF.
    void send(const std::string& frame) { sendBytes(frame + "\r\n"); }
    void sendBytes(const std::string& bytes);

    // The next line without its CR LF; nullopt when none is complete in time.
    std::optional<std::string> readLine(int timeoutMs = 2000);
    // The next line with its line-end bytes, up to and including LF.
    std::optional<std::string> readRawLine(int timeoutMs = 2000);
    // Bytes as they come, until `count` have arrived or the time is up.
    std::string readBytes(std::size_t count, int timeoutMs);
    // Sends frame and returns the next line.
    std::optional<std::string> ask(const std::string& frame, int timeoutMs = 2000)
    {
        send(frame);
        return readLine(timeoutMs);
    }
    // Sends frame and returns the first line that is not a concentration
    // reading, which may come in between while the sensor streams.
    std::optional<std::string> askPastReadings(const std::string& frame, int timeoutMs = 2000);

    // Waits until reading the line reports a hang-up (end of file, EIO or
    // POLLHUP); false when the deadline passes first.
    bool waitForHangUp(int timeoutMs);

private:
    // Reads what is there into buffer_, waiting at most until deadline;
    // false on time-out or hang-up.
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string buffer_;
};

// "12.345", "-0.5": a streamed or polled concentration reading.
bool isReading(const std::string& line);

int highBitCount(const std::string& bytes);

}  // namespace simtest
