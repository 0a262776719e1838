#include "platform/stream_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/posix_console.h"
#include "tests/support/write_wakeup.h"

namespace vane {
namespace {

// A pipe whose reading end nobody reads: a write larger than its buffer
// blocks part way.
struct FullPipe {
    int r = -1;
    int w = -1;
    FullPipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            r = fds[0];
            w = fds[1];
            ::fcntl(w, F_SETPIPE_SZ, 4096);
        }
    }
    ~FullPipe() {
        ::close(r);
        ::close(w);
    }
};

// Called in a thread beside the writing one: the write's wake-up signal is
// for the writing thread.
void leave_the_wakeup_to_the_writer() {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
}

class StreamOutputTest : public ::testing::Test {
protected:
    void SetUp() override { reset_termination_request(); }
    void TearDown() override { reset_termination_request(); }
    const std::string big = std::string(256 * 1024, 'x');
};

TEST_F(StreamOutputTest, AStreamThatTakesEverythingIsWritten) {
    FullPipe pipe;
    EXPECT_EQ(write_to_stream(pipe.w, "hello", 5), StreamWrite::kWritten);
    char buf[8] = {};
    EXPECT_EQ(::read(pipe.r, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf), "hello");
}

TEST_F(StreamOutputTest, OutputWithoutProgressForTheStallTimeIsAStall) {
    FullPipe pipe;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_to_stream(pipe.w, big.data(), big.size(), 1500), StreamWrite::kStalled);
    // Not before the whole time has gone by without progress.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

// Progress part way through a held write starts the time without progress
// again: the write is a stall only once the whole time has gone by after it.
TEST_F(StreamOutputTest, ProgressPartWayStartsTheStallTimeAgain) {
    FullPipe pipe;
    std::chrono::steady_clock::time_point taken;
    std::thread reader([&] {
        leave_the_wakeup_to_the_writer();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        char buf[4096];
        taken = std::chrono::steady_clock::now();
        EXPECT_GT(::read(pipe.r, buf, sizeof buf), 0);
    });
    const StreamWrite result = write_to_stream(pipe.w, big.data(), big.size(), 1000);
    const auto ended = std::chrono::steady_clock::now();
    reader.join();
    EXPECT_EQ(result, StreamWrite::kStalled);
    // Measured from the moment the room was made, not from the write's start.
    EXPECT_GE(ended - taken, std::chrono::milliseconds(1000));
}

TEST_F(StreamOutputTest, ATerminationSignalEndsABlockedWriteThatMadeProgress) {
    FullPipe pipe;
    FullPipe console_lines;
    PosixConsole console(console_lines.r, console_lines.w, console_lines.w);
    console.start();  // the handlers of the termination signals
    // Part of the write goes through (the pipe's room), then it blocks; the
    // termination request comes while it is held.
    std::thread signaller([] {
        leave_the_wakeup_to_the_writer();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::raise(SIGTERM);
    });
    auto start = std::chrono::steady_clock::now();
    StreamWrite result = write_to_stream(pipe.w, big.data(), big.size(), 600 * 1000);
    signaller.join();
    EXPECT_EQ(result, StreamWrite::kTerminated);
    // Seen at the next wake-up at the latest, long before the stall time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A burst of writes starts the wakeup once: it runs on from one write to
// the next until the writer ends the burst.
TEST_F(StreamOutputTest, TheWakeupRunsOnFromWriteToWriteUntilTheBurstEnds) {
    test::AlarmHeld held;
    FullPipe pipe;
    ASSERT_EQ(write_to_stream(pipe.w, "one", 3), StreamWrite::kWritten);
    EXPECT_TRUE(test::wakeup_due());
    ASSERT_EQ(write_to_stream(pipe.w, "two", 3), StreamWrite::kWritten);
    EXPECT_TRUE(test::wakeup_due());
    end_write_wakeup();
    EXPECT_FALSE(test::wakeup_timer_runs());
}

// A write that does not get through ends the burst itself.
TEST_F(StreamOutputTest, AFailedOrCutShortWriteEndsTheBurst) {
    test::AlarmHeld held;
    ::signal(SIGPIPE, SIG_IGN);
    FullPipe open_pipe;
    ASSERT_EQ(write_to_stream(open_pipe.w, "x", 1), StreamWrite::kWritten);
    FullPipe closed;
    ::close(closed.r);
    closed.r = -1;
    EXPECT_EQ(write_to_stream(closed.w, "x", 1), StreamWrite::kFailed);
    EXPECT_FALSE(test::wakeup_timer_runs());
    ASSERT_EQ(write_to_stream(open_pipe.w, "x", 1), StreamWrite::kWritten);
    // Non-blocking, so that the write returns with its signal held back.
    FullPipe stalled;
    ::fcntl(stalled.w, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(write_to_stream(stalled.w, big.data(), big.size(), 0), StreamWrite::kStalled);
    EXPECT_FALSE(test::wakeup_timer_runs());
}

TEST_F(StreamOutputTest, AClosedStreamFails) {
    ::signal(SIGPIPE, SIG_IGN);
    FullPipe pipe;
    ::close(pipe.r);
    pipe.r = -1;
    EXPECT_EQ(write_to_stream(pipe.w, "x", 1), StreamWrite::kFailed);
}

}  // namespace
}  // namespace vane
