"""A caller who answers whatever VANE asks, so that one run goes through the
start-up report and then every screen the main menu offers, once each.

Unlike a scripted test, the driver does not know in advance what a board's
files make VANE show: it waits until the output rests at a prompt it knows,
answers it, and goes on until VANE ends. A bad file may make VANE skip a
screen, end early or show odd text; the driver follows wherever it goes.
"""

import re
import time

import pexpect

from vane_e2e import plain

LIST_NUMBER = re.compile(r"\[\s*(\d+)\]")
MENU_LETTERS = re.compile(r"Which option \[([A-Z,]*)\]:\s*$")
REQUIRED = re.compile(r"requires you read to the following bulletin\(s\):([\d,\s]*)")

# Texts at which the output rests waiting for a key, and the answer to each;
# None: the driver works the answer out.
PROMPTS = [
    ("[PAUSE]", " "),
    ("[C]ontinue or [Q]uit:", "C"),
    ("[C]ontinuous or [N]ext Page:", "C"),
    ("extended information screens?", "Y"),
    ("Do you wish to abort listing?", "N"),
    ("View which bulletin (Q=Quit)?", None),
    ("Your choice:", None),
    ("Which option [", None),
]

# Texts that belong to one screen of VANE: its own title, list heading or
# prompt. Where VANE is follows from the last of these the output showed;
# the paging prompts belong to whatever screen is showing text, so they
# never move it.
SCREEN_MARKS = [
    ("Denotes new/updated bulletin.", "reader"),
    ("View which bulletin (Q=Quit)?", "reader"),
    ("Which option [", "menu"),
    ("Your choice:", "maintenance"),
    ("extended information screens?", "information question"),
]

# How often the driver looks at the output when nothing arrives. A prompt is
# known by its whole text at the end of the output, so how long the output
# has rested decides nothing.
POLL = 0.05
# Seconds the output must rest at a text the driver does not know before it
# notes the text and answers Enter: far longer than a loaded machine makes
# VANE pause while writing, far shorter than VANE's 90 seconds to its bell.
IDLE_ANSWER = 45.0
# Bulletins the driver opens on one visit of the reader, besides required ones.
BULLETINS_PER_VISIT = 2


class ScreenVisit:
    """Drives `session` (a vane_e2e.Session) to its end. `menu` limits the
    menu letters visited (None: every one offered), in the order offered.
    `stop_at(prompt, visit)`, when given, is asked at every prompt before it
    is answered; on True the run stops there, leaving VANE waiting."""

    def __init__(self, session, menu=None, stop_at=None):
        self.s = session
        self.menu = menu
        self.stop_at = stop_at
        self.visited = []           # menu letters chosen, in order
        self.answers = []           # (prompt, keys) sent, in order
        self.unknown = []           # texts the output rested at that no prompt matched
        self.mark = 0               # plain output up to here has been answered
        self.reader_sent = {}       # bulletin number: times opened on this visit
        self.screen = None          # the screen VANE showed last (SCREEN_MARKS)
        self.reader_visits = 0      # times the bulletin reader was entered
        self.maintenance_done = False
        self.stopped = None         # the prompt stop_at stopped at

    def _read(self, timeout):
        try:
            self.s._take(self.s.child.read_nonblocking(65536, timeout=timeout))
            return True
        except pexpect.TIMEOUT:
            return False

    def _follow_screen(self, region):
        """Moves to the screen whose own text comes last in `region`; entering
        the reader from any other screen is a new visit of it."""
        last = max(((region.rfind(text), screen) for text, screen in SCREEN_MARKS), default=(-1, None))
        if last[0] < 0 or last[1] == self.screen:
            return
        self.screen = last[1]
        if self.screen == "reader":
            self.reader_visits += 1
            self.reader_sent = {}

    def _answer_for(self, prompt, region):
        self._follow_screen(region)
        if prompt == "View which bulletin (Q=Quit)?":
            return self._reader(region)
        if prompt == "Your choice:":
            if self.maintenance_done:
                return "Q"
            self.maintenance_done = True
            return "L"
        if prompt == "Which option [":
            m = MENU_LETTERS.search(region)
            offered = [c for c in (m.group(1) if m else "").split(",") if c and c != "Q"]
            for letter in offered:
                if letter not in self.visited and (self.menu is None or letter in self.menu):
                    self.visited.append(letter)
                    self.maintenance_done = False
                    return letter
            return "Q"
        return dict(PROMPTS)[prompt]

    def _reader(self, region):
        required = REQUIRED.search(region)
        numbers = [int(n) for n in required.group(1).replace(",", " ").split()] if required else []
        for n in numbers:
            if self.reader_sent.get(n, 0) < 2:
                self.reader_sent[n] = self.reader_sent.get(n, 0) + 1
                return "%d\r" % n
        listed = [int(n) for n in LIST_NUMBER.findall(region)]
        opened = [n for n in self.reader_sent]
        for n in listed:
            if n not in self.reader_sent and len(opened) < BULLETINS_PER_VISIT:
                self.reader_sent[n] = 1
                return "%d\r" % n
        return "Q\r"

    def step(self):
        """Answers the prompt the output rests at, if any. Returns the prompt
        answered, or None."""
        text = plain(self.s.raw)
        region = text[self.mark:]
        tail = region.rstrip(" \b\r\n")
        for prompt, _ in PROMPTS:
            at = tail.rfind(prompt)
            if at < 0:
                continue
            rest = tail[at + len(prompt):]
            # A prompt with its own text after it (the menu's letters) must
            # end the output; anything else must be the prompt itself.
            if prompt == "Which option [":
                if not MENU_LETTERS.search(tail[at:] + " "):
                    continue
            elif rest.strip():
                continue
            keys = self._answer_for(prompt, region)
            self.mark = len(text)
            if self.stop_at is not None and self.stop_at(prompt, self):
                self.stopped = prompt
                return prompt
            self.answers.append((prompt, keys))
            self.s.send(keys)
            return prompt
        return None

    def run(self, timeout=300, idle_answer=IDLE_ANSWER):
        """Runs to the end of VANE and returns its exit code, or None when
        stop_at stopped it (see `stopped`). When the output
        rests for `idle_answer` seconds at a text the driver does not know,
        it is noted in `unknown` and answered with Enter."""
        end = time.time() + timeout
        quiet_since = time.time()
        while time.time() < end:
            try:
                got = self._read(POLL)
            except pexpect.EOF:
                return self.s.wait_exit()
            if got:
                quiet_since = time.time()
                continue
            prompt = self.step()
            if self.stopped is not None:
                return None
            if prompt is not None:
                quiet_since = time.time()
                continue
            if time.time() - quiet_since > idle_answer:
                text = plain(self.s.raw)
                self.unknown.append(text[self.mark:][-200:])
                self.mark = len(text)
                self.s.send("\r")
                quiet_since = time.time()
        raise AssertionError("VANE did not end within %ss; answers %r; plain output:\n%s"
                             % (timeout, self.answers[-10:], plain(self.s.raw)[-3000:]))
