#include "platform/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <ctime>
#include <string>

#include "platform/fd_stream.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unix_socket.h"
#include "tests/support/write_wakeup.h"

namespace vane {
namespace {

struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        r = fds[0];
        w = fds[1];
    }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    void close_reader() {
        if (r >= 0) ::close(r);
        r = -1;
    }
    void close_writer() {
        if (w >= 0) ::close(w);
        w = -1;
    }
    int r, w;
};

struct Pty {
    Pty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
    }
    ~Pty() {
        close_master();
        if (slave >= 0) ::close(slave);
    }
    void close_master() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    int master, slave;
};

void put(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// What arrives on fd within `ms` milliseconds of quiet.
std::string drain(int fd, int ms = 100) {
    std::string got;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Reads `n` keys, waiting up to a second for each.
std::string keys(PosixConsole& console, std::size_t n) {
    std::string got;
    while (got.size() < n) {
        if (!console.wait_for_key(1000)) break;
        got += static_cast<char>(console.read_byte());
    }
    return got;
}

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

class PosixConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        reset_termination_request();
    }
    Pipe out;
    Pipe err;
};

TEST_F(PosixConsoleTest, ARemoteCallersBytesAreNeverDecoded) {
    Pty pty;
    PosixConsole console(pty.slave, out.w, err.w);
    console.prepare_terminal();
    console.set_remote(true);
    EXPECT_FALSE(console.decodes_input());
    put(pty.master, std::string("\x1b[21~a\0b\r\0\x1bOS", 14));
    EXPECT_EQ(keys(console, 11), "\x1b[21~ab\r\x1bOS");
    EXPECT_FALSE(console.key_waiting());
}

TEST_F(PosixConsoleTest, TheLocalTerminalIsTheSysopsKeyboard) {
    Pty pty;
    {
        PosixConsole console(pty.slave, out.w, err.w);
        console.prepare_terminal();
        console.set_remote(false);
        EXPECT_TRUE(console.decodes_input());
        struct termios t;
        ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        put(pty.master, "\x1b[18~\x1b[19~\x1bOQ\x1b[[Ex\x7f");
        EXPECT_EQ(keys(console, 10), ext(0x41) + ext(0x42) + ext(0x3C) + ext(0x3F) + "x\b");
    }
    // The terminal is given back when the console goes.
    struct termios t;
    ASSERT_EQ(::tcgetattr(pty.slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    EXPECT_NE(t.c_lflag & ECHO, 0u);
}

TEST_F(PosixConsoleTest, UntilTheChainFileIsReadInputIsTheCallers) {
    Pty pty;
    PosixConsole console(pty.slave, out.w, err.w);
    console.prepare_terminal();
    put(pty.master, "\x1b[21~");
    EXPECT_EQ(keys(console, 5), "\x1b[21~");
}

TEST_F(PosixConsoleTest, ALoneEscapeIsTheEscapeKeyAfterAShortMoment) {
    Pty pty;
    PosixConsole console(pty.slave, out.w, err.w);
    console.prepare_terminal();
    console.set_remote(false);
    put(pty.master, "\x1b");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(console.wait_for_key(60000));
    EXPECT_LT(elapsed_ms(start), 30000);  // not the whole wait
    EXPECT_EQ(console.read_byte(), 27);
    EXPECT_FALSE(console.key_waiting());
}

TEST_F(PosixConsoleTest, ALocalRunFedByAPipeTakesBytesAsTheyCome) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.prepare_terminal();
    EXPECT_FALSE(console.input_is_terminal());
    console.set_remote(false);
    EXPECT_FALSE(console.decodes_input());
    put(in.w, std::string("\0\x44\x1b[A", 5));
    EXPECT_EQ(keys(console, 5), std::string("\0\x44\x1b[A", 5));
}

TEST_F(PosixConsoleTest, EndOfInputMeansTheCallerIsGone) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.set_remote(true);
    put(in.w, "a");
    in.close_writer();
    EXPECT_EQ(console.read_byte(), 'a');
    EXPECT_EQ(console.read_byte(), -1);
    EXPECT_TRUE(console.caller_lost());
    EXPECT_FALSE(console.key_waiting());
    EXPECT_FALSE(console.wait_for_key(1000));
}

TEST_F(PosixConsoleTest, AClosedTerminalMeansTheCallerIsGone) {
    Pty pty;
    PosixConsole console(pty.slave, out.w, err.w);
    console.set_remote(true);
    pty.close_master();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.wait_for_key(60000));
    EXPECT_LT(elapsed_ms(start), 30000);
    EXPECT_TRUE(console.caller_lost());
}

TEST_F(PosixConsoleTest, AWriteErrorMeansTheCallerIsGone) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    out.close_reader();
    console.write_caller("hello", 5);
    EXPECT_FALSE(console.caller_lost());  // collected, not yet written
    console.flush();
    EXPECT_TRUE(console.caller_lost());
    // Nothing more is collected for a caller who is gone.
    console.write_caller("more", 4);
    console.flush();
    EXPECT_TRUE(console.caller_lost());
}

// Collected output that fills up is written at once and the display goes
// on, the write's wakeup still running; a flush (as before every wait)
// ends the burst, so no wakeup can come during what follows.
TEST_F(PosixConsoleTest, TheWakeupOfTheWritesRunsUntilTheOutputIsFlushed) {
    test::AlarmHeld held;
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    const std::string display(PosixConsole::kOutputChunk + 100, 'a');
    console.write_caller(display.data(), display.size());
    EXPECT_EQ(drain(out.r, 0).size(), PosixConsole::kOutputChunk);
    EXPECT_TRUE(test::wakeup_due());
    console.flush();
    EXPECT_FALSE(test::wakeup_timer_runs());
    EXPECT_EQ(drain(out.r), std::string(100, 'a'));
    // A flush with nothing left to write ends it too.
    console.write_caller(display.data(), PosixConsole::kOutputChunk);
    EXPECT_TRUE(test::wakeup_due());
    console.flush();
    EXPECT_FALSE(test::wakeup_timer_runs());
}

TEST_F(PosixConsoleTest, OutputLeavesBeforeEveryWait) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.write_caller("prompt: ", 8);
    EXPECT_EQ(drain(out.r, 20), "");
    EXPECT_FALSE(console.wait_for_key(10));
    EXPECT_EQ(drain(out.r), "prompt: ");
}

// A display writes a character and tests for a key, over and over. A key
// typed meanwhile is found by those tests alone (no wait among them), and
// what was written before it is on the screen by the time it is found.
TEST_F(PosixConsoleTest, KeyTestsDuringOutputFindATypedKey) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.set_remote(true);
    for (int i = 0; i < 1000; ++i) {
        console.write_caller("a", 1);
        EXPECT_FALSE(console.key_waiting());
    }
    put(in.w, "x");
    bool found = false;
    std::string written;
    std::size_t bs = 0;
    // Tests as a display makes them, a character apart (the screen read
    // as it goes); thirty seconds of them at the most, for a machine busy
    // enough to hold the test up.
    auto start = std::chrono::steady_clock::now();
    while (!found && elapsed_ms(start) < 30000) {
        console.write_caller("b", 1);
        ++bs;
        found = console.key_waiting();
        written += drain(out.r, 0);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(written, std::string(1000, 'a') + std::string(bs, 'b'));
    EXPECT_EQ(console.read_byte(), 'x');
    EXPECT_FALSE(console.key_waiting());
}

TEST_F(PosixConsoleTest, AWaitSleepsForItsTime) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    EXPECT_FALSE(console.wait_for_key(300));
    EXPECT_GE(elapsed_ms(start), 290);
    // Asleep in the kernel, not polling in a loop.
    EXPECT_LT(static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC, 0.1);
}

TEST_F(PosixConsoleTest, TheLocalScreenIsNotTheRemoteCallersLine) {
    Pipe in;
    {
        PosixConsole console(in.r, out.w, err.w);
        console.set_remote(true);
        console.write_local("ATH\r\n", 5);
        EXPECT_EQ(drain(err.r), "ATH\r\n");
    }
    {
        // Standard error is the caller's own stream: only the channel shows it.
        PosixConsole console(in.r, out.w, out.w);
        console.set_remote(true);
        console.write_caller("bye", 3);
        console.write_local("ATH\r\n", 5);
        EXPECT_EQ(drain(out.r), "bye");
        console.set_remote(false);
        console.write_local("ATH\r\n", 5);
        EXPECT_EQ(drain(out.r), "ATH\r\n");
    }
}

using test::connect_to;

TEST_F(PosixConsoleTest, TheSysopChannelCarriesKeysInAndTheScreenOut) {
    test::TempDir dir;
    std::string channel = dir.path() + "/channel";
    Pty pty;
    PosixConsole console(pty.slave, out.w, err.w);
    console.prepare_terminal();
    console.set_remote(true);
    ASSERT_TRUE(console.open_sysop_channel(channel));
    EXPECT_EQ(drain(err.r, 10), "");

    console.write_caller("old screen\x1b[2Jbanner\r\n", 22);
    console.flush();
    EXPECT_EQ(drain(out.r), "old screen\x1b[2Jbanner\r\n");

    // Nobody attached: waits cost nothing and see no keys.
    EXPECT_FALSE(console.wait_for_key(20));

    int sysop = connect_to(channel + "/sysop.sock");
    ASSERT_GE(sysop, 0);
    EXPECT_FALSE(console.wait_for_key(50));  // takes the connection
    EXPECT_TRUE(console.sysop_channel().attached());
    // A sysop who attaches sees the screen since the last clear.
    EXPECT_EQ(drain(sysop), "\x1b[2Jbanner\r\n");

    // The sysop's keys are decoded like the local keyboard; the caller's
    // bytes on the same session are not.
    put(sysop, "\x1b[21~hi");
    put(pty.master, "\x1b[21~");
    std::string got = keys(console, 9);
    EXPECT_NE(got.find(ext(0x44) + "hi"), std::string::npos) << testing::PrintToString(got);
    EXPECT_NE(got.find("\x1b[21~"), std::string::npos) << testing::PrintToString(got);

    // Everything the caller is sent is copied to the sysop.
    console.write_caller("Chat Mode Engaged", 17);
    EXPECT_FALSE(console.wait_for_key(10));
    EXPECT_EQ(drain(sysop), "Chat Mode Engaged");
    EXPECT_EQ(drain(out.r), "Chat Mode Engaged");

    // A second sysop is turned away.
    int second = connect_to(channel + "/sysop.sock");
    ASSERT_GE(second, 0);
    EXPECT_FALSE(console.wait_for_key(50));
    EXPECT_NE(drain(second).find("another sysop"), std::string::npos);
    ::close(second);

    // The sysop leaves: the session goes on, waits still sleep.
    ::close(sysop);
    EXPECT_FALSE(console.wait_for_key(50));
    EXPECT_FALSE(console.sysop_channel().attached());
    EXPECT_FALSE(console.caller_lost());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.wait_for_key(200));
    EXPECT_GE(elapsed_ms(start), 190);
}

TEST_F(PosixConsoleTest, ALooseChannelIsRefusedAndTheSessionGoesOn) {
    test::TempDir dir;
    std::string channel = dir.path() + "/channel";
    ASSERT_EQ(::mkdir(channel.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(channel.c_str(), 0755), 0);
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    EXPECT_FALSE(console.open_sysop_channel(channel));
    std::string message = drain(err.r);
    EXPECT_NE(message.find("vane: sysop channel refused: "), std::string::npos) << message;
    EXPECT_NE(message.find("0755"), std::string::npos) << message;
    EXPECT_FALSE(console.sysop_channel().is_open());
    struct stat st {};
    EXPECT_NE(::lstat((channel + "/sysop.sock").c_str(), &st), 0);
    put(in.w, "k");
    EXPECT_EQ(keys(console, 1), "k");
}

TEST_F(PosixConsoleTest, TheChannelsSocketGoesWithTheConsole) {
    test::TempDir dir;
    std::string channel = dir.path() + "/channel";
    Pipe in;
    {
        PosixConsole console(in.r, out.w, err.w);
        ASSERT_TRUE(console.open_sysop_channel(channel));
        struct stat st {};
        ASSERT_EQ(::lstat((channel + "/sysop.sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::lstat(channel.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    struct stat st {};
    EXPECT_NE(::lstat((channel + "/sysop.sock").c_str(), &st), 0);
}

// A stream over one end of a socket pair, as the host's socket modes give
// VANE its caller: the test holds the other end.
std::unique_ptr<CallerStream> socket_line(int& host_end) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    host_end = fds[1];
    return std::make_unique<FdStream>(fds[0], fds[0]);
}

TEST_F(PosixConsoleTest, OnASocketOfItsOwnARemoteSessionLeavesStandardInputAlone) {
    Pty keyboard;
    int host = -1;
    PosixConsole console(keyboard.slave, out.w, err.w);
    console.use_stream(socket_line(host));
    console.prepare_terminal();
    console.set_remote(true);
    EXPECT_FALSE(console.decodes_input());
    // The terminal is not made raw, and what is typed there is not read.
    struct termios t;
    ASSERT_EQ(::tcgetattr(keyboard.slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    put(keyboard.master, "\x1b[21~y\n");
    put(host, std::string("\x1b[21~a\0b", 8));
    EXPECT_EQ(keys(console, 7), "\x1b[21~ab");
    EXPECT_FALSE(console.wait_for_key(200));
    // Output goes to the socket, not to standard output.
    console.write_caller("screen", 6);
    console.flush();
    EXPECT_EQ(drain(host), "screen");
    EXPECT_EQ(drain(out.r, 10), "");
    ::close(host);
}

TEST_F(PosixConsoleTest, OnASocketOfItsOwnALocalSessionReadsTheTerminalAsTheSysopsKeyboard) {
    Pty keyboard;
    int host = -1;
    {
        PosixConsole console(keyboard.slave, out.w, err.w);
        console.use_stream(socket_line(host));
        console.prepare_terminal();
        console.set_remote(false);
        EXPECT_TRUE(console.decodes_input());
        struct termios t;
        ASSERT_EQ(::tcgetattr(keyboard.slave, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        put(keyboard.master, "\x1b[21~");
        EXPECT_EQ(keys(console, 2), ext(0x44));
        // The socket's bytes come as they are.
        put(host, "\x1b[A");
        EXPECT_EQ(keys(console, 3), "\x1b[A");
    }
    struct termios t;
    ASSERT_EQ(::tcgetattr(keyboard.slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    ::close(host);
}

TEST_F(PosixConsoleTest, TheWayOutWaitsUntilTheCallersSideHasTakenTheOutput) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.write_caller("Returning to the board...\r\n", 27);
    std::string taken;
    std::thread host([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        taken = drain(out.r, 50);
    });
    console.finish();
    // finish() came back only once the reader had everything.
    int left = -1;
    ASSERT_EQ(::ioctl(out.w, FIONREAD, &left), 0);
    EXPECT_EQ(left, 0);
    host.join();
    EXPECT_EQ(taken, "Returning to the board...\r\n");
}

TEST_F(PosixConsoleTest, TheWayOutWaitsAtMostABoundedTime) {
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.write_caller("nobody reads this", 17);
    auto start = std::chrono::steady_clock::now();
    console.finish();
    long took = elapsed_ms(start);
    EXPECT_GE(took, PosixConsole::kFinishMs - 50);
    EXPECT_LT(took, PosixConsole::kFinishMs + 5000);
}

TEST_F(PosixConsoleTest, TheWayOutDoesNotWaitForACallerWhoIsGone) {
    // The caller's input ends with output still unread on the line.
    Pipe in;
    Pipe line;
    PosixConsole console(in.r, line.w, err.w);
    console.write_caller("unread", 6);
    console.flush();
    in.close_writer();
    EXPECT_EQ(console.read_byte(), -1);
    console.write_caller("more", 4);
    // A wait long enough that no busy machine is mistaken for it.
    console.set_finish_wait_ms(60000);
    auto start = std::chrono::steady_clock::now();
    console.finish();
    EXPECT_LT(elapsed_ms(start), 30000);
}

TEST_F(PosixConsoleTest, ACallerWhoGoesDuringTheWayOutEndsTheWait) {
    // Nobody reads the output; the caller's input is at its end.
    Pipe in;
    PosixConsole console(in.r, out.w, err.w);
    console.write_caller("unread", 6);
    put(in.w, "late keys");
    in.close_writer();
    console.set_finish_wait_ms(60000);
    auto start = std::chrono::steady_clock::now();
    console.finish();
    EXPECT_LT(elapsed_ms(start), 30000);
    EXPECT_TRUE(console.caller_lost());
}

TEST_F(PosixConsoleTest, ATerminalGetsItsMomentAfterTheLastWriteOnly) {
    Pty pty;
    PosixConsole console(pty.slave, pty.slave, err.w);
    console.prepare_terminal();
    console.write_caller("last line\r\n", 11);
    auto start = std::chrono::steady_clock::now();
    console.finish();
    EXPECT_GE(elapsed_ms(start), FdStream::kTerminalWaitMs - 50);
    EXPECT_EQ(drain(pty.master), "last line\r\n");
    // A moment no busy machine could be mistaken for, over once its time
    // has gone by since the last write, however recent the call.
    console.set_terminal_wait_ms(60000);
    console.set_finish_wait_ms(60000);
    console.write_caller("more\r\n", 6);
    console.flush();
    console.advance_clock_ms(60000);
    start = std::chrono::steady_clock::now();
    console.finish();
    EXPECT_LT(elapsed_ms(start), 30000);
    EXPECT_EQ(drain(pty.master), "more\r\n");
    // With nothing written since, the moment has passed as well.
    start = std::chrono::steady_clock::now();
    console.finish();
    EXPECT_LT(elapsed_ms(start), 30000);
}

}  // namespace
}  // namespace vane
