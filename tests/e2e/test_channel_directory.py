"""The sysop channel's directory between its check and the socket.

VANE checks the channel directory (a real directory of this account, mode
0700) and then makes its socket there. Another account that can write the
directory's parent could swap the directory for a link in between; the
socket must still be made in the directory that was checked, never where
the link leads. The swap is made to happen at the worst moment: a small
library preloaded into VANE renames the directory and puts the link in
its place just before bind(2).

A directory whose socket path would be too long is refused before
anything is created.
"""

import os
import shutil
import subprocess

import pytest

from vane_e2e import Session, board

SWAP_AT_BIND = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int bind(int fd, const struct sockaddr* address, socklen_t length) {
    int (*real)(int, const struct sockaddr*, socklen_t) =
        (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
    const char* dir = getenv("SWAP_DIR");
    const char* to = getenv("SWAP_TO");
    if (dir != NULL && to != NULL && address->sa_family == AF_UNIX) {
        char moved[4096];
        snprintf(moved, sizeof moved, "%s.checked", dir);
        if (rename(dir, moved) == 0 && symlink(to, dir) == 0) unsetenv("SWAP_DIR");
    }
    return real(fd, address, length);
}
"""


@pytest.fixture
def swap_library(tmp_path):
    source = tmp_path / "swap.c"
    source.write_text(SWAP_AT_BIND)
    library = tmp_path / "swap.so"
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler to build the preloaded library")
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(library), str(source), "-ldl"], check=True)
    return str(library)


def start(b, channel, extra_env=None):
    env = {"VANE_SYSOP_CHANNEL": channel}
    env.update(extra_env or {})
    return Session(b.root, env=env)


def test_a_directory_swapped_for_a_link_before_bind_gets_no_socket_there(tmp_path, swap_library):
    b = board(tmp_path / "board", user=2, remote=1)
    channel = str(tmp_path / "channel")
    elsewhere = tmp_path / "elsewhere"
    os.mkdir(channel, 0o700)
    os.mkdir(elsewhere, 0o700)
    s = start(b, channel, {"LD_PRELOAD": swap_library, "SWAP_DIR": channel, "SWAP_TO": str(elsewhere),
                           # A sanitizer build lets the library come first.
                           "ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")})
    try:
        s.expect("[PAUSE]")
        # The swap happened (the library ran at bind) ...
        assert os.path.islink(channel)
        # ... and the socket is in the directory that was checked, not
        # where the link leads.
        assert os.listdir(elsewhere) == []
        assert os.path.exists(channel + ".checked/sysop.sock")
    finally:
        s.close()
    assert os.listdir(elsewhere) == []


def test_a_path_too_long_for_a_socket_is_refused_before_anything_is_made(tmp_path):
    b = board(tmp_path / "board", user=2, remote=1)
    channel = str(tmp_path / ("c" * 120))
    s = start(b, channel)
    try:
        s.expect("too long a path for the channel's socket")
        s.expect("[PAUSE]")
    finally:
        s.close()
    assert not os.path.exists(channel)
