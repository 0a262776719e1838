// The caller's line as a stream: standard I/O on a pipe, a socket or a
// terminal, and the connection VANE makes to a socket the host listens on.
// What each can tell of the bytes the other side has not taken yet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_stream.h"
#include "platform/socket_stream.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

// Reads exactly n bytes from fd, waiting up to a few seconds for them.
std::string take(int fd, std::size_t n) {
    std::string got;
    // Each round waits up to five seconds afresh. A timeout, an error or the end of the stream
    // returns what has arrived so far, so callers compare the result or its size to notice a short
    // read.
    while (got.size() < n) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        char buf[4096];
        // Never asks for more than is still missing, so bytes past n stay in the descriptor for
        // the next call.
        ssize_t r = ::read(fd, buf, n - got.size() < sizeof buf ? n - got.size() : sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<std::size_t>(r));
    }
    return got;
}

// A listener on the loopback address at an ephemeral port, or on a
// Unix-domain socket path.
struct Listener {
    // Leaves the listener ready for connections and its address in name, in the form
    // connect_caller_socket takes: a decimal port or a path. GoogleTest's fatal assertions cannot
    // be used in a constructor, so a failed bind aborts the program.
    explicit Listener(const std::string& path = "") {
        if (path.empty()) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
            // The port was bound as 0, which lets the system choose a free one; getsockname reads
            // back which it was.
            socklen_t size = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
            name = std::to_string(ntohs(a.sin_port));
        } else {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a {};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
            name = path;
        }
        ::listen(fd, 1);
    }
    // Closes the socket but leaves a Unix socket's file in the directory, so the same path cannot
    // be bound again until that file is gone.
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
    // Blocks until a connection is waiting, so call it after the connect has succeeded.
    int accept_one() { return ::accept(fd, nullptr, nullptr); }
    int fd;
    std::string name;
};

// VANE's connection to a host listening on `path` (empty: a TCP port),
// with the host's end accepted.
struct Connection {
    // The order matters: host is already listening when line connects, and the system queues the
    // connection until accept_one takes it, so one thread can play both ends. On failure line
    // stays null and door stays -1, which is why tests check line before using it.
    explicit Connection(const std::string& path) : host(path) {
        std::string error;
        line = connect_caller_socket(host.name, error);
        if (line == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        door = host.accept_one();
    }
    ~Connection() {
        if (door >= 0) ::close(door);
    }
    Listener host;
    std::unique_ptr<CallerStream> line;
    // The host's end, closed by the destructor. A test that closes it earlier must set it back to
    // -1.
    int door = -1;
};

// Both kinds of host socket: a TCP port (""), and a Unix socket in `dir`.
std::vector<std::string> both_kinds(const test::TempDir& dir) { return {"", dir.path() + "/wwivexec.sock"}; }

TEST(FdStream, APipeCountsWhatTheReaderHasNotTaken) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The stream writes to one end of the pipe and the test plays the caller by reading the other
    // end directly, so the count falls from 10 to 6 to 0.
    FdStream stream(fds[0], fds[1]);
    EXPECT_EQ(stream.untaken_bytes(), 0);
    ASSERT_TRUE(stream.write_bytes("0123456789", 10));
    EXPECT_EQ(stream.untaken_bytes(), 10);
    EXPECT_EQ(take(fds[0], 4), "0123");
    EXPECT_EQ(stream.untaken_bytes(), 6);
    EXPECT_EQ(take(fds[0], 6), "456789");
    EXPECT_EQ(stream.untaken_bytes(), 0);
    EXPECT_EQ(stream.blind_wait_ms(), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FdStream, ASocketCountsWhatThePeerHasNotRead) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // One descriptor serves both directions here; fds[1] is the peer.
    FdStream stream(fds[0], fds[0]);
    ASSERT_TRUE(stream.write_bytes("hello", 5));
    EXPECT_GE(stream.untaken_bytes(), 5);  // the memory the bytes hold
    EXPECT_EQ(take(fds[1], 5), "hello");
    EXPECT_EQ(stream.untaken_bytes(), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FdStream, APseudoTerminalShowsNothingAndGetsTheBlindWait) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    FdStream stream(slave, slave);
    EXPECT_TRUE(stream.input_is_terminal());
    ASSERT_TRUE(stream.write_bytes("unread", 6));
    // -1 means the count is unknown, unlike 0 for nothing waiting: six bytes are unread on the
    // master side at this point. A caller of the stream has to fall back on blind_wait_ms, which
    // is 0 for a pipe.
    EXPECT_EQ(stream.untaken_bytes(), -1);
    EXPECT_EQ(stream.blind_wait_ms(), FdStream::kTerminalWaitMs);
    EXPECT_TRUE(stream.same_as(slave));
    ::close(master);
    ::close(slave);
}

TEST(FdStream, ALongWriteReachesATerminalWholeAndInOrder) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios t {};
    // Raw mode turns off output processing, which could otherwise change a line feed into CR LF,
    // so the master would not receive the bytes as written.
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    ::cfmakeraw(&t);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
    // More than the terminal holds, in a length no piece divides, with
    // bytes that tell each place from its neighbours.
    std::string text;
    // 7919 and 100003 share no factor, so the numbers do not repeat within the first 100003: 0,
    // 7919, 15838 and so on. A lost or swapped piece therefore changes the text.
    for (std::size_t i = 0; text.size() < 5 * FdStream::kTerminalPiece * 9 + 7; ++i)
        text += std::to_string(i * 7919 % 100003) + (i % 11 == 0 ? "\r\n" : " ");
    FdStream stream(slave, slave);
    bool written = false;
    // The text is more than the terminal holds, so the write can finish only while the master is
    // being read; on a single thread it would block.
    std::thread writer([&] { written = stream.write_bytes(text.data(), text.size()); });
    std::string got = take(master, text.size());
    // Joining first also makes it valid to read written, which the other thread sets.
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    ::close(master);
    ::close(slave);
}

TEST(FdStream, TheEndOfInputIsACallerGone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    FdStream stream(fds[0], fds[1]);
    ASSERT_EQ(::write(fds[1], "k", 1), 1);
    ::close(fds[1]);
    unsigned char buf[8];
    // A byte sent before the writer closed is still delivered; only the next read reports the end,
    // as -1.
    EXPECT_EQ(stream.read_bytes(buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 'k');
    EXPECT_EQ(stream.read_bytes(buf, sizeof buf), -1);
    ::close(fds[0]);
}

TEST(SocketStream, ConnectsToATcpPortOnTheLoopbackOrAUnixSocket) {
    test::TempDir dir;
    for (const std::string& path : both_kinds(dir)) {
        SCOPED_TRACE(path.empty() ? "TCP" : path);
        Connection c(path);
        ASSERT_NE(c.line, nullptr);
        ASSERT_GE(c.door, 0);
        CallerStream* line = c.line.get();
        int door = c.door;
        // Bytes both ways.
        ASSERT_TRUE(line->write_bytes("to the caller", 13));
        EXPECT_EQ(take(door, 13), "to the caller");
        EXPECT_EQ(line->untaken_bytes(), 0);
        ASSERT_EQ(::write(door, "key", 3), 3);
        // Waits for the bytes to arrive before reading. The same pollfd serves again below, where
        // a closed peer also makes the line readable.
        struct pollfd p = {line->input_handle(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        unsigned char buf[8];
        EXPECT_EQ(line->read_bytes(buf, sizeof buf), 3);
        // The host closing its end is the caller gone.
        ::close(door);
        // Keeps the destructor from closing the same descriptor number a second time.
        c.door = -1;
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        EXPECT_EQ(line->read_bytes(buf, sizeof buf), -1);
    }
}

TEST(SocketStream, CountsWhatTheHostHasNotReadOverEitherKind) {
    test::TempDir dir;
    for (const std::string& path : both_kinds(dir)) {
        SCOPED_TRACE(path.empty() ? "TCP" : path);
        Connection c(path);
        ASSERT_NE(c.line, nullptr);
        CallerStream* line = c.line.get();
        int door = c.door;
        const std::string screen(3000, 'x');
        ASSERT_TRUE(line->write_bytes(screen.data(), screen.size()));
        // Over TCP the bytes are acknowledged at once on the loopback; they
        // still wait in the host's end until it reads them. A Unix-domain
        // socket counts the memory they hold there, not the bytes.
        const bool tcp = path.empty();
        long before = line->untaken_bytes();
        EXPECT_TRUE(tcp ? before == 3000 : before >= 3000) << before;
        EXPECT_EQ(take(door, 1000).size(), 1000u);
        long between = line->untaken_bytes();
        // After 1000 of 3000 bytes TCP reports exactly 2000. A Unix socket may keep the memory of
        // a partly read buffer, so there the test asks only for more than zero.
        EXPECT_TRUE(tcp ? between == 2000 : between > 0) << between;
        EXPECT_EQ(take(door, 2000).size(), 2000u);
        EXPECT_EQ(line->untaken_bytes(), 0);
    }
}

TEST(SocketStream, AConnectionThatCannotBeMadeSaysWhy) {
    test::TempDir dir;
    int closed_port;
    {
        // Takes a free port and gives it up at the end of the block, which leaves a port number
        // that nobody listens on.
        Listener gone;
        closed_port = std::stoi(gone.name);
    }
    struct Case {
        std::string target;
        std::string error;  // its start
    };
    // A target made of digits is taken as a port and checked against its range before any
    // connection. The last path is too long whatever the directory's name, since its final part
    // alone has 120 characters.
    const Case cases[] = {
        {std::to_string(closed_port), "Connection refused"},
        {dir.path() + "/missing.sock", "No such file or directory"},
        {"99999", "port 99999 is not between 1 and 65535"},
        {"0", "port 0 is not between 1 and 65535"},
        {dir.path() + "/" + std::string(120, 'x'), "the socket's path is longer than 107 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        std::string error;
        EXPECT_EQ(connect_caller_socket(c.target, error), nullptr);
        // Compares only the start, so the message may go on after the reason.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST(SocketStream, FindsTheHostsEndInTheSystemsListOfConnections) {
    Connection c("");
    ASSERT_NE(c.line, nullptr);
    CallerStream* line = c.line.get();
    const Listener& host = c.host;
    sockaddr_in ours {};
    socklen_t size = sizeof ours;
    ::getsockname(line->input_handle(), reinterpret_cast<sockaddr*>(&ours), &size);
    char us[16], them[16];
    // The system's table writes ports as four upper-case hex digits, so 8080 would be 1F90.
    std::snprintf(us, sizeof us, "%04X", ntohs(ours.sin_port));
    std::snprintf(them, sizeof them, "%04X", static_cast<unsigned>(std::stoi(host.name)));
    const std::string lo = "0100007F:";
    const std::string lo6 = "0000000000000000FFFF00000100007F:";
    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt\n";
    struct Case {
        const char* what;
        std::string tables;
        long unread;
    };
    // The row wanted has the host's port as local and ours as remote. Its unread count is the hex
    // number after the queue colon: 0000001F is 31 and 00000100 is 256. The mirrored row holds
    // 00000040 but describes our own end, so it must give -1, as must a list without a match.
    const Case cases[] = {
        {"the host's end, IPv4", head + "   0: " + lo + them + " " + lo + us + " 01 00000000:0000001F 00:0\n", 31},
        {"our own end is not the host's", head + "   0: " + lo + us + " " + lo + them + " 01 00000000:00000040 00:0\n",
         -1},
        {"the host's end on a dual-stack listener",
         head + "   0: " + lo6 + them + " " + lo6 + us + " 01 00000000:00000100 00:0\n", 256},
        {"another connection", head + "   0: " + lo + them + " " + lo + "1234 01 00000000:00000040 00:0\n", -1},
        {"no list", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is made up, but the descriptor is a live connection, because its real ports
        // are what the rows are matched against.
        EXPECT_EQ(tcp_peer_unread(line->input_handle(), c.tables), c.unread);
    }
}

}  // namespace
}  // namespace vane
