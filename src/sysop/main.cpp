// vane-sysop: attaches the sysop's terminal to a VANE session.
//
//   vane-sysop [CHANNEL-DIRECTORY]      (default: $VANE_SYSOP_CHANNEL)
//
// Shows the caller's screen as VANE draws it and sends the sysop's keys to
// VANE, which reads them as the local keyboard: F7 and F8 take and give
// five minutes, F10 starts and ends chat, and in chat the sysop types like
// the caller. Ctrl-] detaches and leaves the session running. The terminal
// is in raw mode while attached and given back on every way out. When no
// session is running on the channel yet, vane-sysop waits for one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sysop_channel.h"
#include "platform/sysop_terminal.h"

int main(int argc, char** argv) {
    const char* directory = argc > 1 ? argv[1] : std::getenv(vane::kSysopChannelVariable);
    if (argc > 2 || directory == nullptr || directory[0] == '\0' || std::strcmp(directory, "--help") == 0) {
        (void)std::fprintf(stderr,
                           "Usage: %s [CHANNEL-DIRECTORY]\n"
                           "Attaches this terminal to the VANE session on the sysop channel (default: $%s).\n"
                           "F7/F8 take/give five minutes, F10 starts and ends chat, Ctrl-] detaches.\n",
                           argv[0], vane::kSysopChannelVariable);
        return 2;
    }
    return vane::attach_sysop_terminal(directory);
}
