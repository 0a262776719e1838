"""vane --check CHAIN, the sysop's wiring check, as run from a shell in the
board's directory: what it reports about each file, the menu, the warnings
and its verdict, and that it writes nothing."""

import os
import re
import shutil
import subprocess
import tempfile
import time

import pytest

from vane_e2e import BINARY, Session, board, now, vane_env

REALHOST = os.environ.get("VANE_REALHOST", "/work/shared/realhost")
CAN_RUN = "VANE can run with this chain file."


@pytest.fixture
def tmp_path():
    """A board folder with a short path: the chain file holds directories
    of at most 80 characters."""
    path = tempfile.mkdtemp(prefix="vane-check-")
    yield path
    shutil.rmtree(path, ignore_errors=True)


def _snapshot(root):
    """Every file and folder under root, with the content and modification
    time of each file."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            seen[os.path.relpath(os.path.join(folder, name), root)] = "folder"
        for name in files:
            p = os.path.join(folder, name)
            with open(p, "rb") as f:
                seen[os.path.relpath(p, root)] = (f.read(), os.stat(p).st_mtime_ns)
    return seen


def check(root, chain="CHAIN.TXT"):
    """Runs the check with its output to a pipe; returns (exit code, text)."""
    before = _snapshot(root)
    r = subprocess.run([BINARY, "--check", chain], capture_output=True, cwd=root, timeout=30, env=vane_env())
    assert r.stderr == b""
    # A check reads; it creates, changes and removes nothing.
    assert _snapshot(root) == before
    return r.returncode, r.stdout.decode("latin-1")


def section(text, title):
    """The lines of one file's part of the report, from its "TITLE: path"
    line to the blank line after it."""
    lines = text.split("\n")
    at = [i for i, line in enumerate(lines) if line.startswith(title + ": ")]
    assert len(at) == 1, (title, text)
    end = lines.index("", at[0])
    return lines[at[0]:end]


def last_line(text):
    return text.rstrip("\n").split("\n")[-1]


@pytest.mark.parametrize("style", ["classic", "linux"])
def test_the_sample_board(tmp_path, style):
    b = board(tmp_path, style=style)
    code, text = check(b.root, os.path.basename(b.path("CHAIN.TXT")))
    assert code == 0, text
    assert last_line(text) == CAN_RUN
    assert "\x1b" not in text  # no colours into a pipe
    # Each file: the path as resolved, found, what VANE made of it.
    for title, path in [("Chain file", b.path("CHAIN.TXT")), ("CONFIG.DAT", b.path("CONFIG.DAT")),
                        ("STATUS.DAT", b.path("DATA", "STATUS.DAT")), ("USER.LST", b.path("DATA", "USER.LST")),
                        ("ZLOG.DAT", b.path("DATA", "ZLOG.DAT")), ("VANE.CFG", b.path("VANE.CFG")),
                        ("VANEBULL.DAT", b.path("VANEBULL.DAT")), ("NETWORKS.DAT", b.path("DATA", "NETWORKS.DAT"))]:
        part = section(text, title)
        assert part[0] == "%s: %s" % (title, path)
        assert part[1].startswith("  found"), part
    assert "  line  2  handle                JOHN SMITH" in section(text, "Chain file")
    assert "  line 18  data directory        %s" % b.dir_text("DATA") in section(text, "Chain file")
    assert "  system name           Weathervane Test Board" in section(text, "CONFIG.DAT")
    assert "  WWIVnet node          4242" in section(text, "CONFIG.DAT")
    assert "  calls today           7" in section(text, "STATUS.DAT")
    assert section(text, "USER.LST")[1] == "  found, 37 records: 35 users, 1 deleted (STATUS.DAT counts 35)"
    assert section(text, "USER.LST")[2].startswith("  the caller, user 2: JOHN SMITH, security level 100")
    assert section(text, "ZLOG.DAT")[1].startswith("  found, 40 days, 39 of them shown")
    assert re.match(r"  found, 3 sections: \d\d/\d\d/\d\d, \d\d/\d\d/\d\d, \d\d/\d\d/\d\d$",
                    section(text, "News file")[1])
    nets = section(text, "NETWORKS.DAT")
    assert nets[1] == "  found, 2 networks"
    assert re.match(r"  WWIVnet +node 4242 +directory ", nets[2])
    assert re.search(r"CALLOUT\.NET .* found, 4 nodes$", nets[3], re.I)
    assert section(text, "VANEBULL.DAT")[1] == "  found, 4 of 40 slots in use"
    assert section(text, "VANELAST.DAT")[1] == "  not found, VANE creates it at the first start-up report"
    assert "  line  3  greeting line         on" in section(text, "VANE.CFG")
    menu = text[text.index("Menu items a caller would be offered:"):text.index("Warnings:")]
    assert re.search(r"\[B\]ulletin Maintenance +not offered: the caller is not the sysop", menu)
    for item in ["[N]etwork Statistics", "[P]ast 30 Day's Statistics", "[R]ead System News/Bulletins",
                 "[S]tatistics for Today", "[T]op Ten Users Statistics", "[Y]our Statistics"]:
        assert re.search(re.escape(item) + r" +offered\n", menu), item
    assert "Warnings:\n  none\n" in text


def test_what_the_sysop_is_offered_and_why_not(tmp_path):
    # The sysop calling in; Y and P switched off; no bulletin in use.
    b = board(tmp_path, user=1, remote=1, options=["1", "1", "1", "0", "1", "1", "0", "1", "1"], bulletins=[])
    code, text = check(b.root)
    assert code == 0, text
    menu = text[text.index("Menu items a caller would be offered:"):text.index("Warnings:")]
    assert re.search(r"\[B\]ulletin Maintenance +offered\n", menu)
    assert re.search(r"\[P\]ast 30 Day's Statistics +not offered: switched off \(line 6 of VANE.CFG\)", menu)
    assert re.search(r"\[Y\]our Statistics +not offered: switched off \(line 9 of VANE.CFG\)", menu)
    assert re.search(r"\[R\]ead System News/Bulletins +not offered: no slot of VANEBULL.DAT is in use", menu)


def test_a_copy_of_the_real_hosts_board(tmp_path):
    if not os.path.isdir(REALHOST):
        pytest.skip("no board of the real host here")
    root = os.path.join(tmp_path, "board")
    shutil.copytree(os.path.join(REALHOST, "board"), root)
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            os.chmod(os.path.join(folder, name), 0o755 if name in dirs else 0o644)
    os.chmod(root, 0o755)
    with open(os.path.join(REALHOST, "chains", "06-telnet-alice-2nd-logon-stdio", "chain.txt"), "rb") as f:
        lines = f.read().replace(b"/srv/bbs/wwiv", root.encode()).split(b"\n")
    t = time.localtime(now())
    lines[23] = str(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec).encode()  # logged on just now
    with open(os.path.join(root, "chain.txt"), "wb") as f:
        f.write(b"\n".join(lines))
    code, text = check(root, "chain.txt")
    assert code == 0, text
    assert last_line(text) == CAN_RUN
    assert section(text, "CONFIG.DAT")[0] == "CONFIG.DAT: %s/config.dat" % root
    assert "  system name           Realhost Test BBS" in section(text, "CONFIG.DAT")
    assert "  line 17  text-files directory  %s/gfiles" % root in section(text, "Chain file")
    assert section(text, "STATUS.DAT")[0] == "STATUS.DAT: %s/data/status.dat" % root
    assert section(text, "USER.LST")[1] == "  found, 4 records: 3 users, 0 deleted (STATUS.DAT counts 3)"
    assert section(text, "USER.LST")[2].startswith("  the caller, user 2: ALICE ALPHA, security level 30")
    assert section(text, "ZLOG.DAT")[1].startswith("  found, 97 days")
    nets = section(text, "NETWORKS.DAT")
    assert re.match(r"  TestNet +node 1 +directory testnet", nets[2])
    assert nets[3].endswith("%s/testnet/callout.net  found, 2 nodes" % root)
    assert section(text, "Sysop log")[0] == "Sysop log: %s/gfiles/inst-002.log" % root
    # No VANE.CFG on the host's board: every switch off, and said so.
    assert section(text, "VANE.CFG")[1].startswith("  not found, every switch is off")
    assert "VANE.CFG was not found in the current directory" in text
    # The users' passwords never reach the report.
    with open(os.path.join(root, "data", "user.lst"), "rb") as f:
        users = f.read()
    for n in range(1, len(users) // 1024):
        password = users[n * 1024 + 165:n * 1024 + 174].split(b"\0")[0]
        assert password and password.decode("latin-1") not in text


# file: (path in the board, the title of its part, exit code, what the part or the verdict says)
MISSING = {
    "CONFIG.DAT": (("CONFIG.DAT",), "CONFIG.DAT", 1, "VANE cannot run: CONFIG.DAT is not in the current directory"),
    "STATUS.DAT": (("DATA", "STATUS.DAT"), "STATUS.DAT", 1,
                   "VANE cannot run: STATUS.DAT is not in the data directory of the chain file"),
    "USER.LST": (("DATA", "USER.LST"), "USER.LST", 1,
                 "VANE cannot run: USER.LST is not in the data directory of the chain file"),
    "ZLOG.DAT": (("DATA", "ZLOG.DAT"), "ZLOG.DAT", 0, "  not found, P says so and returns to the menu"),
    "NETWORKS.DAT": (("DATA", "NETWORKS.DAT"), "NETWORKS.DAT", 0,
                     "  not found, one network, WWIVnet, in CONFIG.DAT's data directory"),
    "CALLOUT.NET": (("NET1", "CALLOUT.NET"), "NETWORKS.DAT", 0, "CALLOUT.NET  %s  not found"),
    "CONTACT.NET": (("NET1", "CONTACT.NET"), "NETWORKS.DAT", 0, "CONTACT.NET  %s  not found"),
    "DEAD.NET": (("NET1", "DEAD.NET"), "NETWORKS.DAT", 0, "DEAD.NET     %s  not found"),
}


@pytest.mark.parametrize("name", list(MISSING))
def test_a_missing_host_file(tmp_path, name):
    b = board(tmp_path)
    parts, title, expected_code, says = MISSING[name]
    path = b.path(*parts)
    os.remove(path)
    code, text = check(b.root)
    assert code == expected_code, text
    if expected_code == 1:
        assert last_line(text).startswith(says), text
        assert section(text, title)[1].startswith("  not found")
    else:
        assert last_line(text) == CAN_RUN
        part = "\n".join(section(text, title))
        assert (says % path if "%s" in says else says) in part, part


def test_a_chain_file_that_cannot_be_opened(tmp_path):
    b = board(tmp_path)
    code, text = check(b.root, "NOSUCH.TXT")
    assert code == 1
    assert section(text, "Chain file")[1].startswith("  not found")
    assert last_line(text) == "VANE cannot run: the chain file NOSUCH.TXT cannot be opened"


def test_warnings_a_sysop_can_act_on(tmp_path):
    t = time.localtime(now())
    seconds_now = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec
    if seconds_now > 86399 - 120:
        pytest.skip("too close to midnight for a logon time later than now")
    b = board(tmp_path, logon_time=86399)
    # The chain file two days old, the text-files directory gone, a news
    # file without a section line, a bulletin without its text.
    with open(b.path("CHAIN.TXT"), "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[16] = os.path.join(b.root, "NOSUCHDIR").encode() + b"/"
    with open(b.path("CHAIN.TXT"), "wb") as f:
        f.write(b"\r\n".join(lines))
    two_days_ago = now() - 2 * 86400
    os.utime(b.path("CHAIN.TXT"), (two_days_ago, two_days_ago))
    with open(b.path("NEWS.TXT"), "wb") as f:
        f.write(b"Just a line of news, no date.\r\n")
    os.remove(b.path("BULLETIN", "BULL2.TXT"))
    code, text = check(b.root)
    assert code == 0, text
    warnings = text[text.index("Warnings:"):]
    assert "- the chain file was written on %s" % time.strftime("%m/%d/%y", time.localtime(two_days_ago)) in warnings
    assert "more than a day ago" in warnings
    assert "- the logon time on line 24 (23:59:59) is later than the time now" in warnings
    assert "- the sysop log %s/NOSUCHDIR/SYSOP.LOG cannot be written" % b.root in warnings
    assert "- the news file %s has no section line" % b.path("NEWS.TXT") in warnings
    assert re.search(r"- the text of bulletin 2 \(Hours of operation\), (.*[/\\])?BULL2\.TXT, is missing", warnings)
    assert section(text, "VANEBULL.DAT")[5] == "           %s  not found" % b.path("BULLETIN", "BULL2.TXT")
    assert section(text, "Sysop log")[1] == "  not found, and it cannot be created"
    assert last_line(text) == CAN_RUN


def test_colours_only_in_a_terminal(tmp_path):
    b = board(tmp_path)
    os.remove(b.path("DATA", "ZLOG.DAT"))
    s = Session(b.root, args=["--check", "CHAIN.TXT"])
    assert s.wait_exit() == 0
    assert b"\x1b[32mfound\x1b[0m" in s.raw
    assert b"\x1b[33mnot found\x1b[0m, P says so" in s.raw
    assert b"\x1b[1;32m" + CAN_RUN.encode() + b"\x1b[0m" in s.raw


def test_help_names_the_check(tmp_path):
    r = subprocess.run([BINARY, "--help"], capture_output=True, cwd=tmp_path, timeout=10, env=vane_env())
    assert r.returncode == 0
    out = r.stdout.decode()
    assert out.startswith("Usage: %s [path to BBS drop file]\n" % BINARY)
    assert "\n       %s --check [path to BBS drop file]\n" % BINARY in out
    assert "--check  the sysop's wiring check" in out


def test_a_contact_list_too_long_to_keep_is_counted_as_the_screen_reads_it(tmp_path):
    b = board(tmp_path)
    with open(b.path("NET1", "CONTACT.NET"), "wb") as f:
        f.write(bytes(34 * 20000 + 10))  # a last piece of a record is no record
    code, text = check(b.root)
    assert code == 0, text
    assert "CONTACT.NET  %s  found, 20000 nodes" % b.path("NET1", "CONTACT.NET") in "\n".join(
        section(text, "NETWORKS.DAT"))
