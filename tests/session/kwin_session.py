"""A private KWin 5.27 desktop on Wayland for end-to-end tests: kwin_wayland
drawing its screen in a window of the session's Xvfb (the outer display,
where screenshots are taken), with a rootless XWayland inside it for X11
programs. Without Plasma's shell the desktop is black, so a plain window of
one colour stands in for the wallpaper.

    with KwinSession() as kwin:
        colour = kwin.paint_background(plain_window)   # the wallpaper's colour
        program = kwin.start_program([...])     # on KWin's Wayland and XWayland
        kwin.screenshot()                       # KWin's screen, height x width x 3

The rest is DesktopSession's (private runtime directory and home, a session
bus, PulseAudio with a null sink). Every process is ended by its PID.
KwinSession.unavailable() says why no such session can be had here (a
missing package), or None."""

import os
import re
import shutil

import numpy as np

from desktop_session import DesktopSession
from waiting import wait_until
from xdisplay import Rect, XDisplay

SCREEN = (1280, 800)
WAYLAND_DISPLAY = "kwin-wl"


class KwinSession(DesktopSession):
    def __init__(self, **options):
        options.update(dbus=True, tray=False, screen=(1400, 900), startup_timeout=30.0)
        super().__init__(**options)
        self.inner = None  # KWin's XWayland display
        self.inner_env = None

    @staticmethod
    def unavailable():
        missing = [name for name in ("kwin_wayland", "Xwayland", "dbus-daemon")
                   if not shutil.which(name)]
        return f"not installed here: {', '.join(missing)}" if missing else None

    def _start_window_manager(self):
        # kwin_wayland carries a file capability (cap_sys_resource); where the
        # bounding set lacks it, as in many containers, exec fails with EPERM.
        # A copy carries none, and KWin runs the same without it.
        kwin = os.path.join(self.root_dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        width, height = SCREEN
        self.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE",
                        KDE_SESSION_VERSION="5", LIBGL_ALWAYS_SOFTWARE="1")
        shell = self._service("kwin", [kwin, f"--x11-display={self.display}",
                                       f"--width={width}", f"--height={height}",
                                       f"--socket={WAYLAND_DISPLAY}", "--xwayland"])
        display = self._wait_ready("kwin", lambda: self._xwayland_display(shell.pid))
        self.inner_env = dict(self.env, DISPLAY=display, WAYLAND_DISPLAY=WAYLAND_DISPLAY)
        self.inner = XDisplay(self.inner_env)
        # KWin is XWayland's window manager once it names itself there.
        self._wait_ready("kwin", lambda: self.inner.run("xprop", "-root",
                                                        "_NET_SUPPORTING_WM_CHECK",
                                                        check=False).count(b"0x"))
        self._wait_ready("kwin", lambda: self.output_window() is not None)

    @staticmethod
    def _xwayland_display(kwin_pid):
        """The display of the Xwayland that KWin started (its first argument)."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                if parent != kwin_pid:
                    continue
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    argv = cmdline.read().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            if os.path.basename(argv[0]) == b"Xwayland" and argv[1].startswith(b":"):
                return argv[1].decode()
        return None

    def output_window(self):
        """The outer window KWin draws its screen in, or None. It has only a
        _NET_WM_NAME, which xwininfo reads and xdotool does not."""
        tree = self.x.run("xwininfo", "-root", "-children").decode(errors="replace")
        width, height = SCREEN
        match = re.search(rf'^\s*(0x[0-9a-f]+) "KDE Wayland Compositor.*?{width}x{height}\+',
                          tree, re.M)
        return int(match.group(1), 16) if match else None

    def screenshot(self):
        """KWin's whole screen, as the user sees it (height x width x 3)."""
        return self.x.screenshot(self.x.geometry(self.output_window()))

    def paint_background(self, plain_window):
        """A plain Qt window over the whole screen, beneath what starts after
        it, for the wallpaper Plasma's shell would draw; returns its colour
        (red, green, blue) once the whole screen shows it."""
        width, height = SCREEN
        window = self.start_program([plain_window, "-geometry", f"{width}x{height}+0+0"],
                                    env_extra={"QT_QPA_PLATFORM": "xcb"})
        found = self.inner.wait_for_window(pid=window.pid, timeout=20)
        self.inner.run("wmctrl", "-i", "-r", hex(found), "-b", "add,below")

        def one_colour():
            shot = self.screenshot()
            colour = tuple(int(v) for v in shot[0, 0])
            return colour if colour != (0, 0, 0) and np.all(shot == colour) else None
        return wait_until(one_colour, 10, message="the screen one colour, the wallpaper's")

    def start_program(self, argv, cwd=None, env_extra=None):
        """Starts a program inside KWin (Wayland and its XWayland)."""
        inner = {k: v for k, v in self.inner_env.items() if self.env.get(k) != v}
        return super().start_program(argv, cwd=cwd, env_extra=dict(inner, **(env_extra or {})))


__all__ = ["KwinSession", "Rect", "SCREEN"]
