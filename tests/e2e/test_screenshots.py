"""tools/screenshots: one run of the real binary gives a picture of every
screen, each the screen it names, drawn in the terminal's colours, and the
README shows every picture the script makes."""

import os
import subprocess
import sys
import types

import pytest

from vane_e2e import BINARY, SOURCE_DIR

SCRIPT = os.path.join(SOURCE_DIR, "tools", "screenshots")

pytest.importorskip("PIL", reason="Pillow (python3-pil) is not installed")
from PIL import Image  # noqa: E402


def load_script():
    """The script as a module (it has no .py name to import it by)."""
    module = types.ModuleType("vane_screenshots")
    module.__file__ = SCRIPT
    with open(SCRIPT, encoding="utf-8") as f:
        exec(compile(f.read(), SCRIPT, "exec"), module.__dict__)
    return module


shots = load_script()
if not os.path.exists(shots.FONT):
    pytest.skip("no DejaVu Sans Mono (fonts-dejavu-core)", allow_module_level=True)

# Texts each screen must hold: the picture is of the screen its name says.
MARKERS = {
    "greeting": ["Weathervane v3.00", "caller today.", "person to visit to date.", "[PAUSE]"],
    "news": ["Weathervane Test Board System News", "New message bases are open!", "[C]ontinue or [Q]uit:"],
    "bulletins": ["Denotes new/updated bulletin.", "Rules of the board", "View which bulletin (Q=Quit)?"],
    "required-reading": ["Sysop Sally requires you read to the following bulletin(s):"],
    "bulletin": ["Rules of the board", "Line 1 of bulletin 1", "[C]ontinuous or [N]ext Page:"],
    "menu": ["[B]ulletin Maintenance", "[Y]our Statistics", "Which option [B,N,P,R,S,T,Y,Q]:"],
    "today": ["-[ Weathervane Test Board Statistics for", "Total Users     :", "Chat Between    :"],
    "past-30-days": ["-[ Past 30 Days Activity for Weathervane Test Board ]-", "(HH:MM) %Active"],
    "top-ten": ["Top Ten Posters", "Top Ten E-Mailers", "[PAUSE]"],
    "your-statistics": ["Your Handle   : SYSOP SALLY", "Gold            :"],
    "network": ["Network Statistics for", "WWIVnet Node", "DEAD"],
    "maintenance": ["[A]dd Bulletin Entry", "[M]odify Bulletin Entry", "Your choice:"],
    "bulletin-editor": ["Bulletin # 1", "[2] Bulletin Path : BULLETIN/BULL1.TXT", "Which area (Q=Quit):"],
}

GREEN = shots.PALETTE["green"][0]
BRIGHT_GREEN = shots.PALETTE["green"][1]
BRIGHT_YELLOW = shots.PALETTE["brown"][1]
BRIGHT_WHITE = shots.PALETTE["white"][1]
BLUE = shots.PALETTE["blue"][0]

# Colours that must appear: the menu's green brackets, bright yellow keys and
# bright green words (bold drawn bright); the titles' bright white on blue.
COLOURS = {
    "menu": [GREEN, BRIGHT_YELLOW, BRIGHT_GREEN],
    "today": [BLUE, BRIGHT_WHITE, BRIGHT_GREEN, BRIGHT_YELLOW],
    "bulletins": [BLUE, BRIGHT_WHITE],
}


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    out = tmp_path_factory.mktemp("screens")
    r = subprocess.run([sys.executable, SCRIPT, "--binary", BINARY, "--text", str(out)], capture_output=True,
                       timeout=300)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    listed = r.stdout.decode().split()
    assert listed == [os.path.join(str(out), name + ".png") for name, _ in shots.SCREENS]
    return out


def test_every_screen_is_pictured_and_is_that_screen(folder):
    assert set(MARKERS) == {name for name, _ in shots.SCREENS}
    renderer = shots.Renderer()
    size = (80 * renderer.cw + 2 * renderer.margin, 25 * renderer.ch + 2 * renderer.margin)
    for name, markers in MARKERS.items():
        with open(os.path.join(folder, name + ".txt"), encoding="utf-8") as f:
            text = f.read()
        for marker in markers:
            assert marker in text, (name, marker, text)
        image = Image.open(os.path.join(folder, name + ".png"))
        assert image.format == "PNG" and image.size == size, name
        colours = {rgb for _, rgb in image.convert("RGB").getcolors(maxcolors=1 << 20)}
        for rgb in COLOURS.get(name, []):
            assert rgb in colours, (name, rgb)


def test_a_cleared_screen_starts_at_the_top(folder):
    # The menu, the caller's statistics and a shown bulletin each begin with
    # a cleared screen, which a caller's terminal draws from the top line.
    with open(os.path.join(folder, "menu.txt"), encoding="utf-8") as f:
        menu = f.read().split("\n")
    assert menu[1] == "[B]ulletin Maintenance"
    with open(os.path.join(folder, "bulletin.txt"), encoding="utf-8") as f:
        assert f.read().split("\n")[0].strip() == "Rules of the board"


def test_the_readme_shows_every_picture():
    readme = open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8").read()
    for name, _ in shots.SCREENS:
        assert "doc/screens/%s.png" % name in readme, name
        assert os.path.exists(os.path.join(SOURCE_DIR, "doc", "screens", name + ".png")), name
