"""What a sysop installs: the sample files, the manual page, `cmake --install`
and the Debian package, installed with dpkg, run and purged again."""

import contextlib
import fcntl
import fnmatch
import glob
import os
import re
import shutil
import subprocess
import time

import pytest

from screen_driver import ScreenVisit
from vane_e2e import BINARY, SOURCE_DIR, Session, board, plain

DOC = os.path.join(SOURCE_DIR, "doc")


def _build_dir():
    d = os.environ.get("VANE_BUILD_DIR")
    if d:
        return d
    return os.path.dirname(os.path.abspath(BINARY))


def _sysop_command_expected():
    return os.path.exists(os.path.join(SOURCE_DIR, "src", "sysop", "main.cpp"))


def _leading_integer(text):
    """The standard decimal conversion: blanks and a sign, then digits."""
    m = re.match(r"\s*([+-]?\d+)", text)
    return int(m.group(1)) if m else 0


def _cr_lines(data):
    """Lines as VANE cuts an options file: each CR ends a line and the byte
    after it is skipped; text after the last CR is no line."""
    lines, start = [], 0
    i = 0
    while i < len(data):
        if data[i:i + 1] == b"\r":
            lines.append(data[start:i])
            start = i + 2
            i = start
            continue
        i += 1
    return lines


# --- the sample files -------------------------------------------------------

def test_sample_options_read_by_position():
    data = open(os.path.join(DOC, "VANE.CFG.sample"), "rb").read()
    assert b"\n" not in data.replace(b"\r\n", b""), "every line ends in CR LF"
    lines = _cr_lines(data[:1024])
    assert len(lines) >= 12, "lines 1 to 12 lie within the first 1,024 bytes"
    text = [line.decode("ascii") for line in lines]
    # Lines 3 to 11 are switches: each starts with its number, and the
    # sample switches the screens on and leaves both table rules off.
    switches = text[2:11]
    for line in switches:
        assert re.match(r"[01]\s", line), line
    assert [_leading_integer(line) for line in switches] == [1, 1, 1, 1, 1, 1, 1, 0, 0]
    # Line 12 is the news file's path and nothing else.
    news = text[11]
    assert news == "NEWS.TXT"
    # Every comment line sits where VANE never reads a value.
    for n, line in enumerate(text, start=1):
        if line.startswith(";"):
            assert n in (1, 2) or n > 12, n


def test_sample_greetings_and_news():
    greet = open(os.path.join(DOC, "VANEGRT.TXT.sample"), "rb").read().decode("latin-1").split("\r\n")
    count = _leading_integer(greet[0][:4])
    assert 1 <= count <= 999
    greetings = greet[1:count + 1]
    assert len(greetings) == count and all(greetings), "the count matches the greeting lines"
    assert all(len(g) <= 254 for g in greetings)
    # The notes after the counted lines are never picked.
    assert greet[count + 1] == ""

    news = open(os.path.join(DOC, "NEWS.TXT.sample"), "rb").read().decode("latin-1").split("\r\n")
    dated = [line for line in news if line.startswith("~")]
    assert len(dated) >= 2
    for line in dated:
        assert re.fullmatch(r"~\d\d/\d\d/\d\d", line), line
    first = news.index(dated[0])
    assert first > 0, "the notes stand before the first section"
    assert not any(line.startswith("~") for line in news[:first])
    assert all(len(line) <= 254 for line in news)


def test_manual_page_renders_without_warnings():
    groff = shutil.which("groff")
    if groff is None:
        pytest.skip("groff is not installed")
    r = subprocess.run([groff, "-man", "-Tutf8", "-ww", os.path.join(DOC, "vane.1")], capture_output=True)
    assert r.returncode == 0
    assert r.stderr == b""
    page = re.sub(r".\x08", "", r.stdout.decode("utf-8", "replace"))  # no overstrike
    for section in ("NAME", "SYNOPSIS", "FILES", "VANE.CFG", "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"):
        assert re.search(r"^%s$" % re.escape(section), page, re.M), section
    for word in ("VANE_SYSOP_CHANNEL", "VANE_UART", "vane-sysop"):
        assert word in page


# --- cmake --install --------------------------------------------------------

def _expected_files():
    files = ["bin/vane", "share/man/man1/vane.1.gz", "share/doc/vane/VANE.CFG.sample",
             "share/doc/vane/VANEGRT.TXT.sample", "share/doc/vane/NEWS.TXT.sample"]
    if _sysop_command_expected():
        files.append("bin/vane-sysop")
    return files


def test_cmake_install_puts_every_file_in_place(tmp_path):
    build = _build_dir()
    if not os.path.exists(os.path.join(build, "cmake_install.cmake")):
        pytest.skip("no configured build directory at %s" % build)
    prefix = tmp_path / "prefix"
    r = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], capture_output=True, text=True)
    assert r.returncode == 0, r.stdout + r.stderr
    for rel in _expected_files():
        assert (prefix / rel).is_file(), rel
    assert os.access(prefix / "bin" / "vane", os.X_OK)
    for rel in ("VANE.CFG.sample", "VANEGRT.TXT.sample", "NEWS.TXT.sample"):
        assert (prefix / "share/doc/vane" / rel).read_bytes() == open(os.path.join(DOC, rel), "rb").read()
    r = subprocess.run([str(prefix / "bin" / "vane"), "--version"], capture_output=True)
    assert (r.returncode, r.stdout) == (0, b"VANE v3.00\n")


# --- the Debian package -----------------------------------------------------

def _package_state():
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "vane"], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else "not-installed"


def _dpkg(*args):
    """dpkg, waiting while another package run holds its lock."""
    end = time.time() + 120
    while True:
        r = subprocess.run(["dpkg"] + list(args), capture_output=True, text=True,
                           env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        if r.returncode == 0 or "lock" not in r.stderr or time.time() > end:
            return r
        time.sleep(1)


def _dpkg_keeps(path):
    """Whether dpkg installs `path` here: minimal images tell it to leave out
    documentation with path-exclude lines (a later path-include wins)."""
    keep = True
    for cfg in ["/etc/dpkg/dpkg.cfg"] + sorted(glob.glob("/etc/dpkg/dpkg.cfg.d/*")):
        try:
            lines = open(cfg, encoding="utf-8", errors="replace").read().splitlines()
        except OSError:
            continue
        for line in lines:
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[0] in ("path-exclude", "path-include"):
                if fnmatch.fnmatchcase(path, parts[1].strip()):
                    keep = parts[0] == "path-include"
    return keep


@contextlib.contextmanager
def _one_package_test_at_a_time():
    with open("/tmp/vane-package-test.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def test_debian_package_installs_runs_and_purges_cleanly(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("installing a package needs root")
    for tool in ("dpkg", "dpkg-deb", "dpkg-query", "cpack"):
        if shutil.which(tool) is None:
            pytest.skip("%s is not installed" % tool)
    build = _build_dir()
    if not os.path.exists(os.path.join(build, "CPackConfig.cmake")):
        pytest.skip("no configured build directory at %s" % build)

    with _one_package_test_at_a_time():
        state = _package_state()
        if "not-installed" not in state:
            pytest.skip("a vane package is on this machine already (%s); it is left alone" % state)

        out = tmp_path / "package"
        r = subprocess.run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB",
                            "-B", str(out)], capture_output=True, text=True, cwd=build)
        assert r.returncode == 0, r.stdout + r.stderr
        debs = glob.glob(str(out / "vane_*.deb"))
        assert len(debs) == 1, debs
        deb = debs[0]

        fields = {}
        for key in ("Package", "Version", "Maintainer", "Depends", "Description"):
            fields[key] = subprocess.run(["dpkg-deb", "-f", deb, key], capture_output=True,
                                         text=True).stdout.strip()
        assert fields["Package"] == "vane"
        assert fields["Version"] == "3.0.0"
        assert re.search(r"<[^@>]+@[^>]+>", fields["Maintainer"]), fields["Maintainer"]
        assert "libc6" in fields["Depends"] and "libstdc++6" in fields["Depends"], fields["Depends"]
        assert "WWIV" in fields["Description"]

        listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True).stdout
        paths = [line.split()[-1].lstrip(".") for line in listing.splitlines()]
        paths = [p.rstrip("/") for p in paths if p.rstrip("/")]
        for rel in _expected_files():
            assert "/usr/" + rel in paths, rel
        existed_before = {p for p in paths if os.path.lexists(p)}

        b = board(tmp_path / "board", options=["0"] * 9)
        try:
            r = _dpkg("-i", deb)
            assert r.returncode == 0, r.stdout + r.stderr
            assert "install ok installed" in _package_state()
            for rel in _expected_files():
                if _dpkg_keeps("/usr/" + rel):
                    assert os.path.isfile("/usr/" + rel), rel

            r = subprocess.run(["/usr/bin/vane", "--version"], capture_output=True, timeout=60)
            assert (r.returncode, r.stdout) == (0, b"VANE v3.00\n")

            s = Session(b.root, args=["CHAIN.TXT"], binary="/usr/bin/vane")
            try:
                code = ScreenVisit(s, menu="").run()
            finally:
                s.close()
            seen = plain(s.raw)
            assert "Weathervane v3.00" in seen
            assert "Returning to Weathervane Test Board..." in seen
            assert code == 0
        finally:
            purge = _dpkg("--purge", "vane")
        assert purge.returncode == 0, purge.stdout + purge.stderr
        assert "not-installed" in _package_state()
        left = [p for p in paths if p not in existed_before and os.path.lexists(p)]
        assert left == []
