"""The sysop's --help and --version, as run from a shell."""

import os
import subprocess

import pytest

from vane_e2e import BINARY, Session, board


def _snapshot(root):
    """Every file under root with its size and modification time."""
    seen = {}
    for folder, _, files in os.walk(root):
        for name in files:
            p = os.path.join(folder, name)
            st = os.stat(p)
            seen[os.path.relpath(p, root)] = (st.st_size, st.st_mtime_ns)
    return seen


USAGE = ("Usage: %s [path to BBS drop file]\n"
         "       %s --socket [port or socket path] [path to BBS drop file]\n"
         "       %s --handle [socket handle] [path to BBS drop file]\n" % (BINARY, BINARY, BINARY))


@pytest.mark.parametrize("arg, expected", [
    # The usage lines, then what --help adds about --check.
    ("--help", USAGE + "       %s --check [path to BBS drop file]\n" % BINARY),
    ("--version", "VANE v3.00\n"),
])
def test_help_and_version_answer_and_touch_nothing(tmp_path, arg, expected):
    # Run inside a board, so that a run that mistook the option for a chain
    # file would show in the board's files.
    b = board(tmp_path)
    before = _snapshot(b.root)
    r = subprocess.run([BINARY, arg], capture_output=True, cwd=b.root, timeout=60)
    assert r.returncode == 0
    assert r.stdout == expected.encode() if arg == "--version" else r.stdout.startswith(expected.encode())
    assert r.stderr == b""
    assert _snapshot(b.root) == before


@pytest.mark.parametrize("args", [[], ["--help", "CHAIN.TXT"], ["CHAIN.TXT", "--version"], ["a", "b", "c"],
                                  ["--socket"], ["--socket", "40123"]])
def test_any_other_count_is_the_usage_line_and_code_1(tmp_path, args):
    r = subprocess.run([BINARY] + args, capture_output=True, cwd=tmp_path, timeout=60)
    assert r.returncode == 1
    assert r.stdout == USAGE.encode()


def test_version_in_a_terminal(tmp_path):
    # At a sysop's shell standard input is a terminal.
    s = Session(tmp_path, args=["--version"])
    s.expect("VANE v3.00")
    assert s.wait_exit() == 0
    assert b"\x1b[" not in s.raw
