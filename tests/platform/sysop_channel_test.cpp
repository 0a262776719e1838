/*
 * Exercises the Unix socket through which a sysop sees a session's screen and sends it keys, using
 * real directories and sockets under a temporary directory. The directory is checked first, then
 * open() puts the socket in it, and accept_sysop() takes or turns away a client that has
 * connected. Output copied before the client attaches is replayed to it, and its bytes come back
 * through read_sysop() as decoded keys. The tests wait with readable() before each accept or read,
 * so that the other side's action has arrived.
 */
#include "platform/sysop_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/unix_socket.h"

namespace vane {
namespace {

using test::connect_to;

// A hang-up counts as readable too, which lets a test wait for the other end to close. A timeout
// or a poll error gives false.
bool readable(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

class SysopChannelTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return dir.path() + "/" + name; }
    test::TempDir dir;
};

TEST_F(SysopChannelTest, TheDirectoryMustBeTheAccountsOwnWithMode0700) {
    struct Case {
        const char* name;
        int make;  // 0: missing, 1: directory, 2: plain file, 3: link to a good directory
        mode_t mode;
        bool owner_other;
        bool ok;
        const char* reason;
    } cases[] = {
        {"missing, made", 0, 0, false, true, ""},
        {"0700", 1, 0700, false, true, ""},
        {"0750", 1, 0750, false, false, "has mode 0750; it must be 0700"},
        {"0755", 1, 0755, false, false, "has mode 0755"},
        {"0707", 1, 0707, false, false, "has mode 0707"},
        {"1700", 1, 01700, false, false, "has mode 1700"},
        {"0500", 1, 0500, false, false, "has mode 0500"},
        {"another owner", 1, 0700, true, false, "belongs to user 65534"},
        {"a file", 2, 0600, false, false, "is not a directory"},
        {"a symbolic link", 3, 0700, false, false, "is not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = path(c.name);
        if (c.make == 1) {
            ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
            // The umask can take bits away from mkdir's mode, so chmod sets the exact one.
            ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        } else if (c.make == 2) {
            dir.write(c.name, "x");
        } else if (c.make == 3) {
            // The target would pass by itself, so the refusal shows that the link is not followed.
            std::string target = p + ".target";
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
        }
        if (c.owner_other) {
            if (::geteuid() != 0) continue;  // only root can give a directory away
            // The mode stays 0700, leaving the owner as the one thing wrong.
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        }
        std::string error;
        EXPECT_EQ(check_channel_directory(p, true, error), c.ok) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        if (c.ok) {
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

TEST_F(SysopChannelTest, AMissingDirectoryIsMadeOnlyWhenAsked) {
    std::string error;
    EXPECT_FALSE(check_channel_directory(path("none"), false, error));
    EXPECT_NE(error.find("cannot examine"), std::string::npos);
    // A missing parent cannot be made.
    EXPECT_FALSE(check_channel_directory(path("no/such/parent"), true, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

TEST_F(SysopChannelTest, AStaleSocketIsReplacedAndALiveOneRefused) {
    std::string channel = path("ch");
    {
        SysopChannel first;
        std::string error;
        ASSERT_TRUE(first.open(channel, error)) << error;
        SysopChannel second;
        EXPECT_FALSE(second.open(channel, error));
        EXPECT_NE(error.find("in use by another session"), std::string::npos) << error;
        EXPECT_TRUE(first.is_open());
    }
    // A socket file left behind by a run that died.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string sock = sysop_socket_path(channel);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", sock.c_str());
    // This gives the socket file mode 0600. Closing the descriptor does not remove the file, so a
    // name stays behind with nobody listening. The bind also needs the first channel's socket file
    // to be gone, or it fails with EADDRINUSE.
    mode_t old = ::umask(0177);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::umask(old);
    ::close(fd);
    SysopChannel again;
    std::string error;
    EXPECT_TRUE(again.open(channel, error)) << error;
}

TEST_F(SysopChannelTest, AForeignFileInTheChannelIsLeftAlone) {
    std::string channel = path("ch");
    ASSERT_EQ(::mkdir(channel.c_str(), 0700), 0);
    dir.write("ch/sysop.sock", "not a socket");
    SysopChannel ch;
    std::string error;
    EXPECT_FALSE(ch.open(channel, error));
    EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;
    EXPECT_EQ(dir.read("ch/sysop.sock"), "not a socket");
}

TEST_F(SysopChannelTest, TooLongAPathIsRefused) {
    // A name of 120 characters is fine for a directory but exceeds the 108 bytes a Linux socket
    // address has for its path.
    std::string channel = path(std::string(120, 'd').c_str());
    SysopChannel ch;
    std::string error;
    EXPECT_FALSE(ch.open(channel, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST_F(SysopChannelTest, AnotherAccountCannotAttach) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    std::string channel = path("ch");
    SysopChannel ch;
    std::string error;
    ASSERT_TRUE(ch.open(channel, error)) << error;
    // Open the way on purpose, as a careless change might: the peer check
    // still turns a stranger away.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    // Search permission on both directories and write permission on the socket are what another
    // account needs to connect.
    ASSERT_EQ(::chmod(channel.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(sysop_socket_path(channel).c_str(), 0666), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Each
        // exit code names the step that failed, and _exit skips the exit handlers and stdio
        // buffers copied from the parent.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = connect_to(sysop_socket_path(channel));
        if (fd < 0) ::_exit(3);
        char c;
        // Turned away: the connection closes without a byte.
        ::_exit(::read(fd, &c, 1) == 0 ? 0 : 4);
    }
    // The child's connect finishes as soon as it is queued, before any accept; the child then
    // waits in read until accept_sysop closes the connection.
    ASSERT_TRUE(readable(ch.listen_fd(), 5000));
    ch.accept_sysop();
    EXPECT_FALSE(ch.attached());
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SysopChannelTest, TheSysopsKeysAreDecodedAndTheScreenKeptSinceTheLastClear) {
    std::string channel = path("ch");
    SysopChannel ch;
    std::string error;
    ASSERT_TRUE(ch.open(channel, error)) << error;
    // Form feed and ESC [2J both clear the screen. The replay starts with the last clear itself,
    // so "one" and "two" are dropped and the later " four" is joined on.
    ch.copy_output("one\x0ctwo", 7);
    ch.copy_output("\x1b[2Jthree", 9);
    ch.copy_output(" four", 5);
    int fd = connect_to(sysop_socket_path(channel));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(readable(ch.listen_fd(), 5000));
    ch.accept_sysop();
    ASSERT_TRUE(ch.attached());
    char buf[64];
    ASSERT_TRUE(readable(fd, 5000));
    ssize_t n = ::read(fd, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0)), "\x1b[2Jthree four");

    // ESC [19~ is F8, which becomes a zero byte and scan code 0x42. The sixth byte is a lone ESC
    // that could begin another sequence, so it stays pending until flush_decoder delivers it as
    // 27.
    ASSERT_EQ(::write(fd, "\x1b[19~\x1b", 6), 6);
    ASSERT_TRUE(readable(ch.sysop_fd(), 5000));
    std::deque<unsigned char> keys;
    ch.read_sysop(keys);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), std::string("\0\x42", 2));
    EXPECT_TRUE(ch.decoder_pending());
    ch.flush_decoder(keys);
    EXPECT_EQ(keys.back(), 27);

    ::close(fd);
    // The closed client makes the descriptor readable at end of file, and read_sysop detaches on
    // finding it.
    ASSERT_TRUE(readable(ch.sysop_fd(), 5000));
    ch.read_sysop(keys);
    EXPECT_FALSE(ch.attached());
}

}  // namespace
}  // namespace vane
