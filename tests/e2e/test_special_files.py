"""Things that are not files where VANE expects a file: a directory, a FIFO,
an endless device. VANE reads only regular files; anything else counts as
the file missing, with the same message and the same exit code, and never
holds VANE (a FIFO without a writer would block open(2) for ever, /dev/zero
never ends).

The damaged-file matrix (test_bad_files) puts these in place of every host
file and of VANE's own; the cases here are the files it does not cover: the
chain file given on the command line, the news file, and the sysop log that
VANE appends to.
"""

import concurrent.futures
import os
import shutil
import stat
import tempfile

import pytest

from screen_driver import ScreenVisit
from vane_e2e import Session, board, now, plain

USER = 1
NOW = int(now())


def put_in_place(path, kind):
    """Replaces the file at `path` with `kind`: directory, fifo, or a link
    to a device (zero, urandom)."""
    if os.path.lexists(path):
        os.remove(path)
    if kind == "directory":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "missing":
        pass
    else:
        os.symlink("/dev/" + kind, path)


def new_board():
    return board(tempfile.mkdtemp(prefix="vane-special-"), user=USER, remote=1, now=NOW,
                 last_visit=(USER, NOW - 86400 * 2))


def run_whole(b, timeout=90):
    s = Session(b.root)
    try:
        visit = ScreenVisit(s)
        code = visit.run(timeout=timeout)
    finally:
        s.close()
    return code, plain(s.raw), visit


CHAIN_KINDS = ["missing", "directory", "fifo", "zero"]


@pytest.mark.parametrize("kind", CHAIN_KINDS)
def test_chain_file_that_is_not_a_file(kind):
    b = new_board()
    try:
        put_in_place(b.path("CHAIN.TXT"), kind)
        s = Session(b.root)
        try:
            s.expect("Cant't open CHAIN.TXT", timeout=20)
            assert s.wait_exit(timeout=20) == 1
        finally:
            s.close()
    finally:
        shutil.rmtree(b.root, ignore_errors=True)


NEWS_KINDS = ["missing", "directory", "fifo", "zero", "urandom"]


@pytest.fixture(scope="module")
def news_runs():
    def one(kind):
        b = new_board()
        put_in_place(b.path("NEWS.TXT"), kind)
        try:
            return run_whole(b)
        finally:
            shutil.rmtree(b.root, ignore_errors=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=len(NEWS_KINDS)) as pool:
        futures = {kind: pool.submit(one, kind) for kind in NEWS_KINDS}
        results = {}
        for kind, f in futures.items():
            try:
                results[kind] = f.result()
            except Exception as e:  # the test of that kind reports it
                results[kind] = e
        return results


@pytest.mark.parametrize("kind", NEWS_KINDS)
def test_news_file_that_is_not_a_file(news_runs, kind):
    r = news_runs[kind]
    if isinstance(r, Exception):
        raise r
    code, out, visit = r
    assert code == 0, out[-3000:]
    # As with no news file: no news heading, every screen, the way back.
    assert "Weathervane Test Board System News" not in out
    assert "Y" in visit.visited
    assert "Returning to Weathervane Test Board..." in out


@pytest.mark.parametrize("kind", ["directory", "fifo"])
def test_sysop_log_that_is_not_a_file(kind):
    b = new_board()
    try:
        log = b.path("GFILES", "SYSOP.LOG")
        put_in_place(log, kind)
        code, out, visit = run_whole(b)
        assert code == 0, out[-3000:]
        assert "Returning to Weathervane Test Board..." in out
        # The entries are lost; what stood there is left as it was.
        mode = os.lstat(log).st_mode
        assert stat.S_ISDIR(mode) if kind == "directory" else stat.S_ISFIFO(mode)
    finally:
        shutil.rmtree(b.root, ignore_errors=True)
