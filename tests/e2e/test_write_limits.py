"""Writes that the system refuses: a full disk and a file-size limit.

- With a file-size limit (ulimit -f) that the sysop log reaches, the entry
  past it is lost, not VANE: no death by SIGXFSZ, the session goes on to its
  normal end. A VANE file that cannot be saved under the limit reports as
  for a full disk.
- On a full disk the sysop log gets whole entries or none: never the first
  bytes of one ("\\r\\n   \\x031VAN").

The full-disk case mounts a small tmpfs and is skipped, saying so, where
the test may not mount one.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

from screen_driver import ScreenVisit
from vane_e2e import BINARY, Session, board, now, plain

USER = 1  # the sysop calling in: every screen, and the log is written
NOW = int(now())
# Runs VANE under a file-size limit of argv[1] bytes, as a shell's ulimit
# -f would (Python itself ignores SIGXFSZ, which VANE would inherit).
UNDER_LIMIT = ("import os, resource, signal, sys\n"
               "n = int(sys.argv[1])\n"
               "resource.setrlimit(resource.RLIMIT_FSIZE, (n, n))\n"
               "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
               "os.execv(sys.argv[2], sys.argv[2:])\n")


def new_board(root):
    b = board(root, user=USER, remote=1, now=NOW, last_visit=(USER, NOW - 86400 * 2))
    # The host's own entries before VANE's.
    with open(b.path("GFILES", "SYSOP.LOG"), "wb") as f:
        f.write(b"\r\nSysop Sally logged on at node 1\r\n   Ran VANE")
    return b


def log_of(b):
    with open(b.path("GFILES", "SYSOP.LOG"), "rb") as f:
        return f.read()


def run_whole(b, limit=None):
    if limit is None:
        s = Session(b.root)
    else:
        s = Session(b.root, binary=sys.executable, args=["-c", UNDER_LIMIT, str(limit), BINARY, "CHAIN.TXT"])
    try:
        visit = ScreenVisit(s)
        code = visit.run(timeout=90)
        status = s.child.signalstatus
    finally:
        s.close()
    return code, status, plain(s.raw), visit


def entries(data):
    return data.split(b"\r\n")


def assert_whole_entries(before, after, reference):
    """`after` is `before` followed by entries of the reference run's, each whole."""
    assert after.startswith(before)
    added = after[len(before):]
    assert added == b"" or added.startswith(b"\r\n"), added[:80]
    whole = set(entries(reference[len(before):]))
    for piece in entries(added)[1:]:
        assert piece in whole, (piece, added[-200:])


@pytest.fixture(scope="module")
def reference():
    """The sysop log of a whole visit where every write succeeds."""
    root = tempfile.mkdtemp(prefix="vane-limits-")
    try:
        b = new_board(root)
        before = log_of(b)
        code, _, out, _ = run_whole(b)
        assert code == 0, out[-2000:]
        return before, log_of(b)
    finally:
        shutil.rmtree(root, ignore_errors=True)


@pytest.mark.parametrize("room", [10, 200])
def test_file_size_limit_loses_the_entry_not_vane(tmp_path, reference, room):
    b = new_board(tmp_path)
    before = log_of(b)
    assert before == reference[0]
    code, status, out, visit = run_whole(b, limit=len(before) + room)
    assert status is None and code == 0, (status, out[-2000:])
    assert "Returning to Weathervane Test Board..." in out
    assert "Y" in visit.visited
    after = log_of(b)
    assert len(after) <= len(before) + room
    assert_whole_entries(before, after, reference[1])


def test_file_size_limit_below_a_record_reports_the_save(tmp_path, reference):
    # Not even VANELAST.DAT's six bytes fit: the save fails as on a full
    # disk, and the session goes on.
    b = new_board(tmp_path)
    with open(b.path("VANELAST.DAT"), "rb") as f:
        last = f.read()
    code, status, out, _ = run_whole(b, limit=3)
    assert status is None and code == 0, (status, out[-2000:])
    assert "Couldn't write to VANELAST.DAT!" in out
    assert "Returning to Weathervane Test Board..." in out
    with open(b.path("VANELAST.DAT"), "rb") as f:
        assert f.read() == last
    assert log_of(b) == reference[0]


@pytest.fixture
def small_disk():
    root = tempfile.mkdtemp(prefix="vane-full-disk-")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", root], capture_output=True, text=True)
    if r.returncode != 0:
        os.rmdir(root)
        pytest.skip("cannot mount a small tmpfs here for the full disk: " + (r.stderr.strip() or "mount failed"))
    try:
        yield root
    finally:
        subprocess.run(["umount", "-l", root], capture_output=True)
        os.rmdir(root)


def fill_disk(root):
    """Fills the file system with a filler file until nothing more fits."""
    with open(os.path.join(root, "filler"), "wb", buffering=0) as f:
        for size in (1 << 20, 4096, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError:
                pass


def test_full_disk_gives_whole_entries_or_none(small_disk, reference):
    b = new_board(os.path.join(small_disk, "board"))
    # The log's last page keeps 10 bytes free: the first entry does not fit
    # there, the closing one does.
    log = b.path("GFILES", "SYSOP.LOG")
    before = log_of(b)
    pad = (4096 - 10 - len(before)) % 4096
    before = b"X" * pad + before
    with open(log, "wb") as f:
        f.write(before)
    fill_disk(small_disk)
    code, status, out, _ = run_whole(b)
    assert status is None and code == 0, (status, out[-2000:])
    assert "Returning to Weathervane Test Board..." in out
    after = log_of(b)
    assert_whole_entries(before, after, b"X" * pad + reference[1])
