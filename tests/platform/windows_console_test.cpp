#include "platform/windows_console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows_clock.h"

namespace vane {
namespace {

// A console whose caller is on two anonymous pipes, as a host's pump
// gives it: the test types into one and reads the other.
struct PipedConsole {
    HANDLE caller_types = nullptr;  // the write end of VANE's input
    HANDLE vane_reads = nullptr;
    HANDLE vane_writes = nullptr;
    HANDLE caller_sees = nullptr;  // the read end of VANE's output
    WindowsConsole* console = nullptr;

    PipedConsole() {
        ::CreatePipe(&vane_reads, &caller_types, nullptr, 0);
        ::CreatePipe(&caller_sees, &vane_writes, nullptr, 0);
        console = new WindowsConsole(vane_reads, vane_writes, ::GetStdHandle(STD_ERROR_HANDLE));
        console->start();
    }
    ~PipedConsole() {
        hang_up();
        delete console;
        close(vane_reads);
        close(vane_writes);
        close(caller_sees);
    }
    static void close(HANDLE& h) {
        if (h != nullptr) ::CloseHandle(h);
        h = nullptr;
    }
    void type(const std::string& bytes) const {
        DWORD written = 0;
        ::WriteFile(caller_types, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    void hang_up() { close(caller_types); }
    DWORD output_waiting() const {
        DWORD available = 0;
        ::PeekNamedPipe(caller_sees, nullptr, 0, nullptr, &available, nullptr);
        return available;
    }
    std::string take_output() const {
        std::string out(output_waiting(), '\0');
        DWORD got = 0;
        if (!out.empty()) ::ReadFile(caller_sees, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
        out.resize(got);
        return out;
    }
    std::string read_keys(int n) const {
        std::string keys;
        for (int i = 0; i < n; ++i) keys += static_cast<char>(console->read_byte());
        return keys;
    }
};

double cpu_seconds() {
    FILETIME created, ended, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto value = [](FILETIME t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(value(kernel) + value(user)) / 1e7;
}

TEST(WindowsConsoleTest, KeysFromThePipeArriveInOrder) {
    PipedConsole p;
    EXPECT_FALSE(p.console->wait_for_key(0));
    p.type("ab\r");
    ASSERT_TRUE(p.console->wait_for_key(10000));
    EXPECT_EQ(p.read_keys(3), "ab\r");
    EXPECT_FALSE(p.console->caller_lost());
}

// A remote caller's NUL (telnet's CR NUL) is dropped; a local run fed by a
// pipe takes every byte as it comes; no byte ever becomes an extended key.
TEST(WindowsConsoleTest, WhoIsTypingDecidesAboutNul) {
    PipedConsole p;
    p.console->set_remote(true);
    p.type(std::string("\r\0x", 3));
    ASSERT_TRUE(p.console->wait_for_key(10000));
    EXPECT_EQ(p.read_keys(2), "\rx");
    p.console->set_remote(false);
    p.type(std::string("\0A\x1b[18~", 7));
    EXPECT_EQ(p.read_keys(7), std::string("\0A\x1b[18~", 7));
}

TEST(WindowsConsoleTest, OutputIsCollectedUntilAWaitOrAFlush) {
    PipedConsole p;
    p.console->write_caller("Hello", 5);
    p.console->write_caller("!", 1);
    EXPECT_EQ(p.output_waiting(), 0u);
    EXPECT_FALSE(p.console->wait_for_key(0));
    EXPECT_EQ(p.take_output(), "Hello!");
    p.console->write_caller("x", 1);
    p.console->flush();
    EXPECT_EQ(p.take_output(), "x");
}

// A wait sleeps until its time is up: it uses next to no processor time.
TEST(WindowsConsoleTest, AWaitWithoutKeysSleeps) {
    PipedConsole p;
    std::int64_t start = monotonic_ms();
    double cpu_before = cpu_seconds();
    EXPECT_FALSE(p.console->wait_for_key(1000));
    double cpu = cpu_seconds() - cpu_before;
    EXPECT_GE(monotonic_ms() - start, 900);
    EXPECT_LT(cpu, 0.3);
}

TEST(WindowsConsoleTest, AWaitEndsWhenAKeyArrives) {
    PipedConsole p;
    HANDLE typist = ::CreateThread(
        nullptr, 0,
        [](void* self) -> DWORD {
            ::Sleep(200);
            static_cast<PipedConsole*>(self)->type("k");
            return 0;
        },
        &p, 0, nullptr);
    EXPECT_TRUE(p.console->wait_for_key(60000));
    EXPECT_EQ(p.console->read_byte(), 'k');
    ::WaitForSingleObject(typist, INFINITE);
    ::CloseHandle(typist);
}

TEST(WindowsConsoleTest, TheEndOfThePipeIsALostCaller) {
    PipedConsole p;
    p.type("z");
    p.hang_up();
    // The key typed before the end is still read; then the caller is gone.
    EXPECT_EQ(p.console->read_byte(), 'z');
    EXPECT_EQ(p.console->read_byte(), -1);
    EXPECT_TRUE(p.console->caller_lost());
    EXPECT_FALSE(p.console->wait_for_key(1000));
}

TEST(WindowsConsoleTest, AFailedWriteIsALostCaller) {
    PipedConsole p;
    PipedConsole::close(p.caller_sees);
    p.console->write_caller("gone?", 5);
    p.console->flush();
    EXPECT_TRUE(p.console->caller_lost());
    EXPECT_EQ(p.console->read_byte(), -1);
}

}  // namespace
}  // namespace vane
