"""What a test sees and does on the session's X display, through the ordinary
X tools (xdotool, xwininfo, xprop, ImageMagick's import) and the tests' own
screen_watch, which captures the screen over one X connection."""

import os
import re
import subprocess
import time
from typing import NamedTuple

import numpy as np

from waiting import wait_until


class Rect(NamedTuple):
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)


class XError(RuntimeError):
    """An X tool failed; the message carries the tool's own words."""


class XDisplay:
    def __init__(self, env):
        self.env = env

    def run(self, *args, timeout=10.0, check=True):
        """Runs an X tool on this display and returns its standard output."""
        try:
            done = subprocess.run([str(a) for a in args], env=self.env, capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise XError(f"{args[0]} did not answer within {timeout} s") from None
        if check and done.returncode != 0:
            raise XError(f"{' '.join(map(str, args))} failed ({done.returncode}): "
                         f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout

    # --- finding windows -------------------------------------------------

    def find_windows(self, pid=None, class_name=None, name=None, visible=True):
        """Window ids matching all the given criteria, right now (no waiting).
        class_name and name are regular expressions, as xdotool takes them."""
        args = ["xdotool", "search"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", pid]
        if class_name is not None:
            args += ["--class", class_name]
        if name is not None:
            args += ["--name", name]
        if pid is None and class_name is None and name is None:
            args += ["--name", ""]
        if sum(v is not None for v in (pid, class_name, name)) > 1:
            args.insert(2, "--all")
        # xdotool exits 1 when nothing matches: that is an answer, not a failure.
        out = self.run(*args, check=False)
        return [int(line) for line in out.split()]

    def wait_for_window(self, pid=None, class_name=None, name=None, visible=True, timeout=5.0):
        """The first window matching the criteria, waiting up to timeout s."""
        found = wait_until(lambda: self.find_windows(pid, class_name, name, visible), timeout,
                           message=f"window pid={pid} class={class_name} name={name}")
        return found[0]

    def wait_for_no_window(self, pid=None, class_name=None, name=None, timeout=5.0):
        wait_until(lambda: not self.find_windows(pid, class_name, name), timeout,
                   message=f"window pid={pid} class={class_name} name={name} gone")

    def children(self, window):
        """Ids of the direct children of window (for example icons docked in
        a tray host)."""
        out = self.run("xwininfo", "-children", "-id", window).decode(errors="replace")
        return [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+) ", out, re.M)]

    # --- what a window looks like ----------------------------------------

    def _info(self, window, *flags):
        return self.run("xwininfo", *flags, "-id", window).decode(errors="replace")

    def geometry(self, window):
        """Where the window is on the screen and its size (border excluded)."""
        out = self._info(window)
        field = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return Rect(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                    field("Width"), field("Height"))

    def is_viewable(self, window):
        return "IsViewable" in self._info(window)

    def shape_extents(self, window):
        """The bounding shape's extents relative to the window, or None if
        the window has no shape."""
        out = self._info(window, "-shape")
        match = re.search(r"Window shape extents:\s+(\d+)x(\d+)([+-]\d+)([+-]\d+)", out)
        if not match:
            return None
        w, h, x, y = (int(g) for g in match.groups())
        return Rect(x, y, w, h)

    def property(self, window, name):
        """The raw value text of one property as xprop prints it after '=' or
        ':', or None when the window does not have it."""
        target = ["-root"] if window == "root" else ["-id", window]
        out = self.run("xprop", *target, name, check=False).decode(errors="replace").strip()
        match = re.match(re.escape(name) + r"(\([^)]*\))?\s*(=|:)\s*(.*)", out, re.S)
        if not match or "no such atom" in out or "not found" in out:
            return None
        return match.group(3)

    def wm_name(self, window):
        value = self.property(window, "WM_NAME")
        return None if value is None else _unquote(value)

    def wm_class(self, window):
        value = self.property(window, "WM_CLASS")
        return [] if value is None else [_unquote(p) for p in value.split(", ")]

    def net_wm_state(self, window):
        """The set of _NET_WM_STATE atoms, for example {'_NET_WM_STATE_ABOVE'}."""
        value = self.property(window, "_NET_WM_STATE")
        return set() if not value else {atom.strip() for atom in value.split(",")}

    def window_type(self, window):
        value = self.property(window, "_NET_WM_WINDOW_TYPE")
        return set() if not value else {atom.strip() for atom in value.split(",")}

    def active_window(self):
        """The window the window manager reports as active, or None."""
        value = self.property("root", "_NET_ACTIVE_WINDOW")
        match = re.search(r"0x[0-9a-f]+", value or "")
        window = int(match.group(0), 16) if match else 0
        return window or None

    # --- pictures --------------------------------------------------------

    def screen_watch(self):
        """The build's screen_watch program (tests/e2e/screen_watch.c), or
        None outside a build's test run."""
        build = self.env.get("PELLAMOR_BUILD_DIR")
        program = os.path.join(build, "bin", "pellamor_screen_watch") if build else None
        return program if program and os.access(program, os.X_OK) else None

    def watch(self, rect, seconds, interval_ms):
        """Captures of rect (x, y, width, height) every interval_ms, up to
        `seconds` after the first, each at a known moment:
        [(moment on the monotonic clock, height x width x 3 uint8 array)].
        Each costs a few milliseconds, where a screenshot program started for
        it costs a process start: on a busy machine seconds, with no telling
        when inside them the picture was taken."""
        program = self.screen_watch()
        if program is None:
            raise XError("screen_watch is not built (PELLAMOR_BUILD_DIR names no build)")
        rect = Rect(*rect)
        raw = self.run(program, *rect, seconds, interval_ms, timeout=seconds + 30)
        record = 8 + rect.width * rect.height * 3
        if not raw or len(raw) % record:
            raise XError(f"screen_watch gave {len(raw)} bytes, not records of {record}")
        captures = []
        for offset in range(0, len(raw), record):
            moment = float(np.frombuffer(raw, np.float64, 1, offset)[0])
            picture = np.frombuffer(raw, np.uint8, record - 8, offset + 8)
            captures.append((moment, picture.reshape(rect.height, rect.width, 3)))
        return captures

    def screenshot(self, rect=None):
        """The screen's pixels (of rect, or all of it) as a height x width x 3
        uint8 array, red-green-blue."""
        if rect is None:
            rect = self.screen_rect()
        rect = Rect(*rect)
        if self.screen_watch():
            return self.watch(rect, 0, 1)[0][1]
        raw = self.run("import", "-window", "root", "-crop",
                       f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
                       "-depth", "8", "rgb:-")
        expected = rect.width * rect.height * 3
        if len(raw) != expected:
            raise XError(f"screenshot of {rect} gave {len(raw)} bytes, expected {expected}"
                         " (is the rectangle inside the screen?)")
        return np.frombuffer(raw, dtype=np.uint8).reshape(rect.height, rect.width, 3)

    def save_screenshot(self, path, rect=None):
        args = ["import", "-window", "root"]
        if rect is not None:
            rect = Rect(*rect)
            args += ["-crop", f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage"]
        self.run(*args, "-depth", "8", path)
        return path

    def screen_rect(self):
        out = self.run("xwininfo", "-root").decode()
        width = int(re.search(r"Width:\s+(\d+)", out).group(1))
        height = int(re.search(r"Height:\s+(\d+)", out).group(1))
        return Rect(0, 0, width, height)

    # --- pointer and keyboard --------------------------------------------

    def move_pointer(self, x, y):
        self.run("xdotool", "mousemove", x, y)

    def pointer_position(self):
        out = self.run("xdotool", "getmouselocation", "--shell").decode()
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def click(self, x, y, button=1, repeat=1):
        """Real pointer events at (x, y): the pointer moves there first, so
        the click reaches whatever window is on top at that point."""
        self.run("xdotool", "mousemove", x, y)
        time.sleep(0.05)
        self.run("xdotool", "click", "--repeat", repeat, "--delay", 80, button)

    def drag(self, start, end, steps=5, button=1):
        """A drag paced the way a window manager's move mode needs it: with
        no pauses openbox misses the release and stays in move mode."""
        (x0, y0), (x1, y1) = start, end
        self.run("xdotool", "mousemove", x0, y0)
        time.sleep(0.1)
        self.run("xdotool", "mousedown", button)
        time.sleep(0.1)
        for i in range(1, steps + 1):
            self.run("xdotool", "mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)
        time.sleep(0.05)
        self.run("xdotool", "mouseup", button)

    def key(self, *keys, window=None):
        """Key presses by keysym names ('Down', 'Return', 'alt+F4') to the
        focused window, or to window."""
        args = ["xdotool", "key"]
        if window is not None:
            args += ["--window", window]
        self.run(*args, "--delay", 50, *keys)

    def type_text(self, text):
        self.run("xdotool", "type", "--delay", 30, text)


def _unquote(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] == '"':
        return text[1:-1]
    return text
