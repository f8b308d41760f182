// The sondrix-sim program as a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host_line.h"
#include "sim_sensor.h"

// Runs the simulator as a real child process and checks what a script or a user would meet: ready
// lines, exit statuses, port links and steering through standard input. Program spawns it with
// three pipes, and pump() moves whatever arrives on the two output pipes into out and err.
// readLine() takes lines from out, while waitExit() pumps until both pipes close and then reaps
// the child. The tests read a ready line before they open the port, since the link can be relied
// on from then on. HostLine plays the host on that link.
extern char** environ;

namespace {

using simtest::HostLine;
using Clock = std::chrono::steady_clock;

// A running sondrix-sim with pipes on its standard streams.
class Program {
public:
    // Starts the program with args. A non-empty xdgConfigHome becomes the child's XDG_CONFIG_HOME;
    // an empty one leaves the variable out of its environment altogether.
    explicit Program(const std::vector<std::string>& args, const std::string& xdgConfigHome = {})
    {
        int in[2], out[2], err[2];
        // Close-on-exec keeps the pipe ends out of the child except for the three that dup2 puts
        // on 0, 1 and 2. Otherwise the child would hold the write end of its own standard input
        // and could not see it close.
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        std::vector<std::string> argStore{SONDRIX_SIM_PROGRAM};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers go into the strings of argStore, so they are taken after the last
        // insertion; a later one could move the strings. envStore and envp below follow the same
        // order.
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        std::vector<std::string> envStore;
        // The inherited setting is filtered out before the test's own is added, so the child
        // cannot find two. The 16 is the length of the prefix with its equals sign.
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                envStore.emplace_back(*e);
        if (!xdgConfigHome.empty())
            envStore.push_back("XDG_CONFIG_HOME=" + xdgConfigHome);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        // The parent drops its copies of the child's ends. With out[1] or err[1] still open here,
        // the pipes would not report end of file after the child exits, and waitExit() would run
        // to its deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }

    ~Program()
    {
        // waitExit() sets pid_ to -1 once it has reaped the child, so this kills and reaps a child
        // only when a test left early or the wait timed out.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0)
                ::close(fd);
    }

    bool started() const { return pid_ > 0; }
    void signal(int sig) { kill(pid_, sig); }
    void write(const std::string& text) { [[maybe_unused]] auto n = ::write(in_, text.data(), text.size()); }

    // The next line of standard output, without its LF.
    std::optional<std::string> readLine(int timeoutMs = 5000)
    {
        // The deadline is fixed once, so output that trickles in without an LF cannot extend the
        // wait. Text after the LF stays in out for the next call: "a\nb" gives "a" and leaves "b".
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (auto eol = out.find('\n'); eol != std::string::npos) {
                std::string line = out.substr(0, eol);
                out.erase(0, eol + 1);
                return line;
            }
            if (!pump(deadline))
                return std::nullopt;
        }
    }

    // Waits for the program to end and returns its exit status, or -1 when
    // it did not end in time (it is then killed).
    int waitExit(int timeoutMs = 5000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Reading both pipes while waiting keeps the child from blocking on a full one. Closed
        // pipes are the sign that it is ending, and by then out and err hold all it wrote.
        while (out_ >= 0 || err_ >= 0) {
            // pump() also returns false when poll() fails, for example on an interrupting signal,
            // so giving up needs the clock to agree. The pid is kept on this path for the
            // destructor to kill.
            if (!pump(deadline) && Clock::now() >= deadline)
                return -1;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // An end by signal gives -1 too, so a test that expects 0 after SIGTERM proves that the
        // program handled the signal and exited by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Output not yet taken by readLine(). err below is not consumed, so it holds the whole error
    // text for failure messages.
    std::string out;
    std::string err;

private:
    // Reads whatever the program wrote; false when nothing came in time.
    bool pump(Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A passed deadline must not reach poll(), where a negative time-out means to wait without
        // end.
        if (left <= 0)
            return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left)) <= 0)
            return false;
        int* fdOf[2] = {&out_, &err_};
        std::string* textOf[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            // Revents is tested as a whole because a closed pipe may report POLLHUP without
            // POLLIN; the read then returns 0 and the descriptor is closed below.
            if (!fds[i].revents)
                continue;
            char buf[1024];
            const ssize_t n = ::read(*fdOf[i], buf, sizeof buf);
            if (n > 0) {
                textOf[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(*fdOf[i]);
                *fdOf[i] = -1;  // end of file: poll ignores -1
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

TEST(SimProgram, PublishesThePortAndCleansUpOnSigterm)
{
    simtest::TempDir config;  // stands in for ~/.config
    Program sim({"--port", "5", "--baud", "19200", "--serial", "SN777", "--product-id", "SDX-9"}, config.path());
    ASSERT_TRUE(sim.started());
    const auto ready = sim.readLine();
    ASSERT_TRUE(ready) << sim.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*ready, m, std::regex(R"(ready COM5 (/dev/pts/[0-9]+))"))) << *ready;

    // No --ports-dir is given here, so the link must appear under the configuration folder taken
    // from XDG_CONFIG_HOME.
    const std::string link = config.path() + "/sondrix/ports/COM5";
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), m[1].str());
    HostLine host(link, 19200);
    ASSERT_TRUE(host.isOpen());
    EXPECT_EQ(host.ask("I!"), "Vantrel, SONDRIX, Concentration Sensor, SDX-9, mg/L, SN777, 2.04");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.waitExit(), 0) << sim.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    // readLine() removed the ready line from out and waitExit() read to end of file, so anything
    // left is extra output.
    EXPECT_EQ(sim.out, "") << "more than the ready line on stdout";
}

TEST(SimProgram, RefusesAPortThatIsLive)
{
    simtest::TempDir dir;
    sim::SimSensor holder;
    ASSERT_TRUE(holder.start(dir.path(), 6)) << holder.lastError();
    // The link's target is noted first, to show that the refused program neither removed nor
    // redirected it.
    const std::string before = std::filesystem::read_symlink(holder.linkPath()).string();

    Program sim({"--port", "6", "--ports-dir", dir.path()});
    EXPECT_EQ(sim.waitExit(), 2);
    EXPECT_NE(sim.err.find("in use"), std::string::npos) << sim.err;
    EXPECT_EQ(std::filesystem::read_symlink(holder.linkPath()).string(), before);
}

TEST(SimProgram, UsageErrors)
{
    simtest::TempDir dir;
    const std::vector<std::vector<std::string>> bad = {
        {"--ports-dir", dir.path()},                                       // no port
        {"--port", "x", "--ports-dir", dir.path()},
        {"--port", "3", "--baud", "12345", "--ports-dir", dir.path()},
        {"--port", "3", "--streaming", "18", "--ports-dir", dir.path()},
        {"--port", "3", "--bogus", "--ports-dir", dir.path()},
        {"--port", "3", "--unplug-after", "-0.5", "--ports-dir", dir.path()},
    };
    for (const auto& args : bad) {
        Program sim(args);
        EXPECT_EQ(sim.waitExit(), 2) << args[1];
        EXPECT_FALSE(sim.err.empty());
    }
    // A rejected command line must fail before it creates anything in the ports folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    Program help({"--help"});
    EXPECT_EQ(help.waitExit(), 0);
    EXPECT_NE(help.out.find("--ports-dir"), std::string::npos);
}

TEST(SimProgram, SteeredFromStandardInput)
{
    simtest::TempDir dir;
    Program sim({"--port", "7", "--ports-dir", dir.path()});
    ASSERT_TRUE(sim.readLine()) << sim.err;
    const std::string link = sim::portLinkPath(dir.path(), 7);
    HostLine first(link, 9600);
    ASSERT_TRUE(first.isOpen());

    // The solution is chosen before the hang-up and must survive it: the first reading after the
    // replug is 14107, the standard's count.
    sim.write("solution standard\nhangup\n");
    EXPECT_TRUE(first.waitForHangUp(5000));
    sim.write("replug\n");
    const auto ready = sim.readLine();
    ASSERT_TRUE(ready) << sim.err;
    // rfind with position 0 matches at the start of the string only, which makes it a prefix test.
    // The pts number varies and is left open.
    EXPECT_EQ(ready->rfind("ready COM7 /dev/pts/", 0), 0u) << *ready;

    HostLine host(link, 9600);
    // U! turns on calibration mode, in which R! answers with raw counts, so the effect of each
    // input line can be read back.
    EXPECT_EQ(host.ask("U!"), "U");
    host.send("R!");
    EXPECT_EQ(host.readLine(), "14107");
    // New counts, and back into the blank, between two readings.
    sim.write("counts 2000 30000\nsolution blank\n");
    // The program reads its standard input on a thread of its own: under
    // load the new counts may take a while, so wait with a deadline.
    std::optional<std::string> count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Older values may come first: 14107 before either line is handled, 30000 between the two,
    // then 2000. An empty count compares unequal, so a missed reply just leads to another try.
    while (count != "2000" && std::chrono::steady_clock::now() < deadline) {
        host.send("R!");
        count = host.readLine();
    }
    EXPECT_EQ(count, "2000");
    host.send("R!");
    EXPECT_EQ(host.readLine(), "2000");
    sim.write("solution standard\n");
    // Count still holds "2000" here, so the loop asks at least once. It shares the ten-second
    // deadline with the loop above.
    while (count != "30000" && std::chrono::steady_clock::now() < deadline) {
        host.send("R!");
        count = host.readLine();
    }
    EXPECT_EQ(count, "30000");

    sim.signal(SIGINT);
    EXPECT_EQ(sim.waitExit(), 0) << sim.err;
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// Moved to another socket: by a line on standard input, and on its own by
// the timed options.
TEST(SimProgram, UnpluggedAndPluggedInOnAnotherPort)
{
    simtest::TempDir dir;
    const std::string com7 = sim::portLinkPath(dir.path(), 7);
    const std::string com9 = sim::portLinkPath(dir.path(), 9);
    {
        Program sim({"--port", "7", "--ports-dir", dir.path()});
        ASSERT_TRUE(sim.readLine()) << sim.err;
        HostLine first(com7, 9600);
        sim.write("unplug\n");
        EXPECT_TRUE(first.waitForHangUp(5000));
        sim.write("replug 9\n");
        const auto ready = sim.readLine();
        ASSERT_TRUE(ready) << sim.err;
        EXPECT_EQ(ready->rfind("ready COM9 /dev/pts/", 0), 0u) << *ready;
        EXPECT_FALSE(std::filesystem::is_symlink(com7));
        HostLine moved(com9, 9600);
        EXPECT_EQ(moved.ask("M!"), "Polling");
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.waitExit(), 0) << sim.err;
    }
    {
        Program sim({"--port", "7", "--ports-dir", dir.path(), "--unplug-after", "0", "--replug-after", "0.1",
                     "--replug-port", "9"});
        // This takes the ready line for COM7; the next one can come only from the timed replug,
        // and it must name COM9.
        ASSERT_TRUE(sim.readLine()) << sim.err;
        const auto ready = sim.readLine();
        ASSERT_TRUE(ready) << sim.err;
        EXPECT_EQ(ready->rfind("ready COM9 ", 0), 0u) << *ready;
        EXPECT_FALSE(std::filesystem::is_symlink(com7));
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.waitExit(), 0) << sim.err;
    }
}

}  // namespace
