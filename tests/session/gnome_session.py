"""A private GNOME desktop on Wayland (43 on Debian 12, 48 on Debian 13) for
end-to-end tests: gnome-shell nested in the session's Xvfb (the outer
display, where screenshots are taken and real pointer events go in), with
XWayland inside it for X11 programs, and with or without the AppIndicator
extension (GNOME's tray). With x11=True, GNOME on X11 instead: gnome-shell
the window manager and compositor of the session's Xvfb, which is then also
the inner display.

    with GnomeSession(tray_extension=True) as gnome:
        program = gnome.start_program([...])      # on gnome-shell's XWayland
        gnome.inner.active_window()                # XWayland's view
        gnome.click_inner(x, y)                    # a real click at an XWayland place

The rest is DesktopSession's (private runtime directory and home, a session
bus, PulseAudio with a null sink). gnome-shell dies without a system bus to
ask logind on, so a second private bus stands in for it. Every process is
ended by its PID. GnomeSession.unavailable() says why no such session can be
had here (a missing package), or None."""

import glob
import os
import re
import shutil
import subprocess

from desktop_session import DesktopSession
from waiting import wait_until
from xdisplay import XDisplay

EXTENSION = "ubuntu-appindicators@ubuntu.com"
INNER_SCREEN = (1280, 800)
WAYLAND_DISPLAY = "gnome-wl"


class GnomeSession(DesktopSession):
    def __init__(self, tray_extension=True, x11=False, **options):
        # On X11 gnome-shell is the window manager of the session's own Xvfb.
        options.update(dbus=True, tray=False, screen=INNER_SCREEN if x11 else (1400, 900),
                       startup_timeout=60.0)
        super().__init__(**options)
        self.tray_extension = tray_extension
        self.on_x11 = x11
        self.inner = None  # the XWayland display inside gnome-shell
        self.inner_env = None
        self._overview_said = "not asked yet"

    @staticmethod
    def unavailable():
        missing = [name for name in ("gnome-shell", "gsettings", "Xwayland", "dbus-daemon")
                   if not shutil.which(name)]
        if not os.path.isdir(f"/usr/share/gnome-shell/extensions/{EXTENSION}"):
            missing.append("gnome-shell-extension-appindicator")
        return f"not installed here: {', '.join(missing)}" if missing else None

    def _start_window_manager(self):
        self._start_system_bus()
        extensions = f"['{EXTENSION}']" if self.tray_extension else "[]"
        for key, value in [("enabled-extensions", extensions),
                           ("disable-user-extensions", "false"),
                           ("welcome-dialog-last-shown-version", "'99'")]:
            subprocess.run(["gsettings", "set", "org.gnome.shell", key, value], env=self.env,
                           check=True, capture_output=True, timeout=20)
        if self.on_x11:
            self._start_on_x11()
            return
        width, height = INNER_SCREEN
        self.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        shell = self._service("gnome-shell", ["gnome-shell", "--nested",
                                              f"--wayland-display={WAYLAND_DISPLAY}"],
                              env_extra={"MUTTER_DEBUG_DUMMY_MODE_SPECS": f"{width}x{height}",
                                         "LIBGL_ALWAYS_SOFTWARE": "1"})
        display = self._wait_ready("gnome-shell", lambda: self._xwayland_display(shell))
        self.inner_env = dict(self.env, DISPLAY=display, WAYLAND_DISPLAY=WAYLAND_DISPLAY,
                              XAUTHORITY=self._xwayland_authority())
        self.inner = XDisplay(self.inner_env)
        self._wait_ready("gnome-shell", lambda: self.inner.run("xprop", "-root",
                                                               "_NET_SUPPORTING_WM_CHECK",
                                                               check=False).count(b"0x"))
        self._wait_ready("gnome-shell", lambda: self.shell_window() is not None)
        if self.tray_extension:
            self._wait_ready("gnome-shell", self._tray_watcher_up)

    def _start_on_x11(self):
        self.env.update(XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
        self._service("gnome-shell", ["gnome-shell", "--x11"],
                      env_extra={"LIBGL_ALWAYS_SOFTWARE": "1"})
        self.inner_env = dict(self.env)
        self.inner = self.x
        self._wait_ready("gnome-shell", lambda: self.x.property("root",
                                                                "_NET_SUPPORTING_WM_CHECK"))
        if self.tray_extension:
            self._wait_ready("gnome-shell", self._tray_watcher_up)

    def set_tray_extension(self, enabled):
        """Switches the AppIndicator extension on or off in the running shell, and
        waits until the tray's watcher is there or gone."""
        subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                        f"['{EXTENSION}']" if enabled else "[]"], env=self.env, check=True,
                       capture_output=True, timeout=20)
        wait_until(lambda: self._tray_watcher_up() == enabled, 10,
                   message=f"the tray extension {'on' if enabled else 'off'}")

    def _service(self, name, argv, env_extra=None, **kwargs):
        if env_extra is None:
            return super()._service(name, argv, **kwargs)
        saved = self.env
        self.env = dict(saved, **env_extra)
        try:
            return super()._service(name, argv, **kwargs)
        finally:
            self.env = saved

    def _start_system_bus(self):
        address = f"unix:path={self.runtime_dir}/system-bus"
        self._service("system-bus", ["dbus-daemon", "--session", "--nofork",
                                     f"--address={address}"])
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = address
        self._wait_ready("system-bus", lambda: os.path.exists(f"{self.runtime_dir}/system-bus"))

    def _xwayland_display(self, shell):
        match = re.search(r"Using public X11 display (:\d+)", shell.stderr)
        return match.group(1) if match else None

    def _xwayland_authority(self):
        files = glob.glob(os.path.join(self.runtime_dir, ".mutter-Xwaylandauth.*"))
        return max(files, key=os.path.getmtime) if files else ""

    def _tray_watcher_up(self):
        done = subprocess.run(["dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/",
                               "org.freedesktop.DBus.NameHasOwner",
                               "string:org.kde.StatusNotifierWatcher"],
                              env=self.env, capture_output=True, timeout=5)
        return b"true" in done.stdout

    def shell_window(self):
        """The outer window gnome-shell draws its screen in on Wayland, or None."""
        found = self.x.find_windows(name="")
        for window in found:
            place = self.x.geometry(window)
            if (place.width, place.height) == INNER_SCREEN:
                return window
        return None

    def leave_overview(self):
        """GNOME starts in its overview, which hides the desktop and its windows: Escape
        leaves it, once the overview has come up (a key before that goes unheard). The
        shell itself says whether its overview is shown: the desktop behind it is
        another picture on each release."""
        # The shell answers on the bus a moment before its overview comes up (GNOME on X11):
        # "not shown" counts once the overview was seen, or once it stays so for 3 s.
        seen = {"shown": False, "not shown": 0}

        def on_the_desktop():
            shown = self.overview_active()
            if shown:
                seen["shown"] = True
                self.x.key("Escape")
            elif shown is False:
                seen["not shown"] += 1
                return seen["shown"] or seen["not shown"] >= 3
            return False
        wait_until(on_the_desktop, 20, interval=1.0,
                   message=f"GNOME's desktop, out of the overview ({self._overview_said})")

    def overview_active(self):
        """Whether the shell shows its overview (it says so until the overview has
        gone, at the end of its animation), or None while it does not answer."""
        done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                               "--object-path", "/org/gnome/Shell", "--method",
                               "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                               "OverviewActive"],
                              env=self.env, capture_output=True, text=True, timeout=10)
        self._overview_said = (done.stdout + done.stderr).strip()
        if done.returncode != 0:
            return None
        return "true" in done.stdout

    def inner_origin(self):
        if self.on_x11:
            return 0, 0
        place = self.x.geometry(self.shell_window())
        return place.x, place.y

    def click_inner(self, x, y, button=1):
        """A real click, through the outer display, at an XWayland place."""
        ox, oy = self.inner_origin()
        self.x.click(ox + x, oy + y, button=button)

    def start_program(self, argv, cwd=None, env_extra=None):
        """Starts a program inside gnome-shell (Wayland and its XWayland)."""
        inner = {k: v for k, v in self.inner_env.items() if self.env.get(k) != v}
        return super().start_program(argv, cwd=cwd, env_extra=dict(inner, **(env_extra or {})))
