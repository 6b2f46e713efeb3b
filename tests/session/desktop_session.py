#!/usr/bin/python3
"""A private desktop for end-to-end tests: Xvfb, openbox, a tray host and
PulseAudio with a null sink, each started and ended by its PID, in an
environment of its own (runtime directory, home, temporary directory), so
that nothing leaks in from the machine and nothing is left behind.

    with DesktopSession() as session:
        program = session.start_program([os.environ["PELLAMOR_TEST_BIN"]])
        window = session.x.wait_for_window(pid=program.pid)

Run as a script it shows a program in such a session (see --help)."""

import argparse
import os
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from processes import Program, processes_with_environment
from sound import (Recorder, Recording, Segment, dbfs, identify_test_track, levels,
                   sound_present, track_tone_frequency, track_sequence, tracks_played)
from waiting import wait_until
from xdisplay import Rect, XDisplay, XError

__all__ = ["DesktopSession", "Program", "SOUND_SERVERS", "Recorder", "Recording", "Rect",
           "Segment", "XDisplay", "XError", "dbfs", "identify_test_track", "levels",
           "sound_present", "track_tone_frequency", "track_sequence", "tracks_played",
           "wait_until"]

# Settings from the machine that would let the outside desktop, bus or sound
# server reach into the session.
_OUTSIDE_VARIABLES = [
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
    "SESSION_MANAGER", "PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE", "XDG_CONFIG_HOME",
    "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_SESSION_TYPE",
    "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM", "SDL_AUDIODRIVER", "SDL_VIDEODRIVER",
    "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"]

TRAY_HOST_CLASS = "^trayer$"

# The servers a session can play its sound through (see start_sound_server).
SOUND_SERVERS = ("pulseaudio", "pipewire")


class SessionError(RuntimeError):
    """A part of the session did not come up; the message says which."""


class DesktopSession:
    def __init__(self, window_manager=True, tray=True, sound=True, dbus=False,
                 background="#808080", screen=(1280, 800), low_latency_sink=True,
                 startup_timeout=10.0, accessibility=False, sound_server="pulseaudio"):
        self.with_window_manager = window_manager
        self.with_tray = tray
        self.with_sound = sound
        # The screen readers' bus (AT-SPI) needs a session bus to be found on.
        self.with_accessibility = accessibility
        self.with_dbus = dbus or accessibility
        self.low_latency_sink = low_latency_sink
        if sound_server not in SOUND_SERVERS:
            raise ValueError(f"no such sound server: {sound_server}")
        self.sound_server = sound_server
        self.background = background
        self.screen = screen
        self.startup_timeout = startup_timeout
        self.display = None
        self.env = None
        self.x = None
        self.strays = []  # PIDs that were still alive after tear-down
        self.timings = {}
        self._services = {}  # name -> Program, in start order
        self._programs = []
        self._recorders = []
        self._previous_sigterm = None
        self._closed = True

    # --- coming up -------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        begun = time.monotonic()
        self._closed = False
        self._catch_sigterm()
        try:
            self._make_environment()
            if self.with_dbus:
                self._start_dbus()
            # PulseAudio needs nothing of the desktop: it comes up while X does.
            early_sound = self.with_sound and self.sound_server == "pulseaudio"
            if early_sound:
                self._launch_pulseaudio()
            self._start_x()
            if self.with_accessibility:
                self._start_accessibility_bus()
            if self.with_window_manager:
                self._start_window_manager()
            self.set_background(self.background)
            if self.with_tray:
                self.start_tray()
            if early_sound:
                self._pulseaudio_up()
            elif self.with_sound:
                self.start_sound_server()
        except BaseException:
            self.close()
            raise
        self.timings["start"] = time.monotonic() - begun
        return self

    def _make_environment(self):
        self.root_dir = tempfile.mkdtemp(prefix="pellamor-session-")
        os.chmod(self.root_dir, 0o700)
        self.runtime_dir = self._subdir("runtime")
        self.home = self._subdir("home")
        self.tmp_dir = self._subdir("home/tmp")
        self.log_dir = self._subdir("logs")
        env = {k: v for k, v in os.environ.items() if k not in _OUTSIDE_VARIABLES}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, HOME=self.home, TMPDIR=self.tmp_dir)
        self.env = env

    def _subdir(self, name):
        path = os.path.join(self.root_dir, name)
        os.makedirs(path, mode=0o700)
        return path

    def _service(self, name, argv, **kwargs):
        program = Program(argv, self.env, output_dir=self.log_dir, name=name, **kwargs)
        self._services[name] = program
        return program

    def _fail(self, name, what):
        program = self._services.get(name)
        log = program.stderr.strip()[-2000:] if program else ""
        raise SessionError(f"{name} {what}" + (f"; it said:\n{log}" if log else ""))

    def _read_line(self, name, fd, timeout):
        """One line a service writes to fd, read with a bound."""
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(0.0, remaining))
            if not ready:
                self._fail(name, f"gave no answer within {timeout} s")
            chunk = os.read(fd, 256)
            if not chunk:
                self._fail(name, "ended during start-up")
            data += chunk
        return data.decode().strip()

    def _start_dbus(self):
        address = f"unix:path={self.runtime_dir}/bus"
        bus = self._service("dbus-daemon", ["dbus-daemon", "--session", "--nofork",
                                            f"--address={address}", "--print-address=1"],
                            stdout=subprocess.PIPE)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(
            "dbus-daemon", bus._popen.stdout.fileno(), self.startup_timeout)

    def _start_accessibility_bus(self):
        # Qt joins the AT-SPI bus only once org.a11y.Bus is on the session bus;
        # it does not start it by D-Bus activation. The launcher starts the bus
        # and its registry as its children, and takes them down with it.
        self._service("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher",
                                              "--launch-immediately", "--a11y=1"])
        self._wait_ready("at-spi-bus-launcher", lambda: b"true" in subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
            env=self.env, capture_output=True, timeout=5).stdout)

    def _start_x(self):
        width, height = self.screen
        read_fd, write_fd = os.pipe()
        try:
            self._service("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                                   f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                          pass_fds=(write_fd,))
            os.close(write_fd)
            write_fd = None
            # Xvfb writes the display number once it accepts connections.
            number = self._read_line("Xvfb", read_fd, self.startup_timeout)
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        self.x = XDisplay(self.env)

    def _start_window_manager(self):
        self._service("openbox", ["openbox", "--sm-disable"])
        # Openbox names itself first and sets up its workspaces and work area
        # after: a dock window mapped in between (trayer's) was at times never
        # managed, so ready means the work area is there too.
        self._wait_ready("openbox", lambda: self.x.property("root", "_NET_SUPPORTING_WM_CHECK")
                         and self.x.property("root", "_NET_WORKAREA"))

    def _wait_ready(self, name, condition):
        def ready():
            if not self._services[name].running():
                self._fail(name, f"ended during start-up ({self._services[name].returncode})")
            return condition()
        try:
            return wait_until(ready, self.startup_timeout, message=f"{name} ready")
        except TimeoutError:
            self._fail(name, f"was not ready within {self.startup_timeout} s")

    def set_background(self, colour):
        """Paints the root window one colour ('#rrggbb'), so that what is not
        a window is known in a screenshot. Openbox paints it black when it
        starts, hence after the window manager."""
        self.x.run("xsetroot", "-solid", colour)
        self.background = colour

    # --- the tray host ---------------------------------------------------

    def start_tray(self):
        """Starts the XEmbed tray host and returns its window id."""
        if "trayer" in self._services and self._services["trayer"].running():
            raise SessionError("the tray host is already running")
        # Now and then trayer's panel stays unmapped for good (seen here on
        # 2026-12-16, about one start in ten, and one in sixty even
        # after openbox shows its work area): a panel not shown within a few
        # seconds is ended and started again.
        attempts = 3
        for attempt in range(1, attempts + 1):
            self._service("trayer", ["trayer", "--edge", "top", "--align", "right",
                                     "--widthtype", "request", "--height", "32"])
            try:
                return wait_until(self.tray_window, self.startup_timeout / attempts,
                                  message="trayer's panel shown")
            except TimeoutError:
                if not self._services["trayer"].running() or attempt == attempts:
                    self._fail("trayer", f"was not ready within {self.startup_timeout} s")
                self.stop_tray()

    def stop_tray(self):
        tray = self._services.pop("trayer", None)
        if tray is not None:
            tray.stop()

    def restart_tray(self):
        """Ends the tray host and starts a new one; returns its window id."""
        self.stop_tray()
        return self.start_tray()

    def tray_window(self):
        """The tray host's visible window id, or None."""
        found = self.x.find_windows(class_name=TRAY_HOST_CLASS)
        return found[0] if found else None

    def tray_icons(self):
        """The windows docked in the tray host, each an icon."""
        host = self.tray_window()
        if host is None:
            return []
        icons = []
        for child in self.x.children(host):
            icons += self.x.children(child) if not self.x.wm_class(child) else [child]
        return [w for w in icons if self.x.is_viewable(w)]

    # --- sound -----------------------------------------------------------

    @property
    def pulse_socket(self):
        return os.path.join(self.runtime_dir, "pulse-native")

    def start_pulseaudio(self):
        self._launch_pulseaudio()
        self._pulseaudio_up()

    def _launch_pulseaudio(self):
        config = os.path.join(self.runtime_dir, "pulse.pa")
        with open(config, "w") as out:
            out.write("load-module module-null-sink sink_name=testsink rate=44100 channels=2\n"
                      "load-module module-native-protocol-unix auth-anonymous=1 "
                      f"socket={self.pulse_socket}\n"
                      "set-default-sink testsink\n")
        self.env["PULSE_SERVER"] = f"unix:{self.pulse_socket}"
        self._service("pulseaudio", ["pulseaudio", "-n", "-F", config, "--daemonize=no",
                                     "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--log-target=stderr"])

    def _pulseaudio_up(self):
        self._wait_ready("pulseaudio", self.pulseaudio_answers)
        if self.low_latency_sink:
            self._quicken_sink()

    PIPEWIRE_PROGRAMS = ("pipewire", "wireplumber", "pipewire-pulse")

    def start_pipewire(self):
        """PipeWire with its session manager and its PulseAudio server, and
        the same null sink made through the latter, so that PulseAudio
        clients (the program, pactl, parec) reach it as they would on a
        PipeWire desktop. Needs the session bus (dbus=True). Starts only the
        parts that are not running, so it also brings back what
        kill_sound_server() ended."""
        missing = [name for name in self.PIPEWIRE_PROGRAMS if shutil.which(name) is None]
        if missing:
            raise SessionError(f"{', '.join(missing)} not installed "
                               "(Debian: pipewire wireplumber pipewire-pulse)")
        self.env["PULSE_SERVER"] = f"unix:{os.path.join(self.runtime_dir, 'pulse', 'native')}"
        if "pipewire" not in self._services:
            self._service("pipewire", ["pipewire"])
            self._wait_ready("pipewire", lambda: os.path.exists(
                os.path.join(self.runtime_dir, "pipewire-0")))
        if "wireplumber" not in self._services:
            self._service("wireplumber", ["wireplumber"])
        if "pipewire-pulse" not in self._services:
            self._service("pipewire-pulse", ["pipewire-pulse"])
            self._wait_ready("pipewire-pulse", self.pulseaudio_answers)
        # The null sink is a module of pipewire-pulse's: it goes when that does.
        if "testsink" not in self._pactl("list", "sinks", "short").split():
            self._pactl("load-module", "module-null-sink", "sink_name=testsink", "rate=44100",
                        "channels=2")
        # pipewire-pulse keeps the default sink in WirePlumber's metadata, which may not be
        # there yet this soon after WirePlumber started ("Not supported" till then).
        self._wait_ready("wireplumber", lambda: self._pactl_succeeds("set-default-sink",
                                                                      "testsink"))
        if self.low_latency_sink:
            self._quicken_sink()

    def _quicken_sink(self):
        # An idle null sink renders in blocks of 2 s: a recorder would wait
        # that long for its first samples and playback would reach the
        # monitor up to a second late. A standing low-latency reader of the
        # monitor keeps the blocks at 10 ms, like a real sound card; the
        # suspend and resume restart the block already under way.
        self._service("monitor-reader", ["parec", "-d", "testsink.monitor", "--raw",
                                         "--latency-msec=10"])
        self._wait_ready("monitor-reader", lambda: "Source Output #" in self._pactl(
            "list", "source-outputs"))
        self._pactl("suspend-sink", "testsink", "1")
        self._pactl("suspend-sink", "testsink", "0")

    def _pactl_succeeds(self, *args):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True,
                              timeout=5).returncode == 0

    def _pactl(self, *args):
        done = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                              timeout=5)
        if done.returncode != 0:
            raise SessionError(f"pactl {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def pulseaudio_answers(self):
        done = subprocess.run(["pactl", "info"], env=self.env, capture_output=True, timeout=5)
        return done.returncode == 0

    # What kill_sound_server() ends of each server: PulseAudio itself; of
    # PipeWire its PulseAudio server (what the programs talk to), or PipeWire
    # itself with its session manager (which ends with it) while
    # pipewire-pulse stays, as a desktop's service manager restarts a crashed
    # PipeWire.
    SOUND_SERVER_PARTS = {
        "pulseaudio": ("pulseaudio",),
        "pipewire-pulse": ("pipewire-pulse",),
        "pipewire": ("pipewire", "wireplumber"),
    }

    def kill_sound_server(self, part=None):
        """Kills the sound server outright, as a crash would: PulseAudio, or
        on PipeWire `part` of it ("pipewire-pulse", the default, or
        "pipewire"; see SOUND_SERVER_PARTS). start_sound_server() brings it
        back."""
        part = part or ("pipewire-pulse" if self.sound_server == "pipewire" else "pulseaudio")
        if (part == "pulseaudio") != (self.sound_server == "pulseaudio"):
            raise ValueError(f"{part} is no part of {self.sound_server}")
        reader = self._services.pop("monitor-reader", None)
        if reader is not None:
            reader.stop()
        for name in self.SOUND_SERVER_PARTS[part]:
            server = self._services.pop(name, None)
            if server is not None:
                server.kill()
                server.wait(5)

    def hang_sound_server(self, hung=True):
        """Stops the sound server where it stands (SIGSTOP), as a wedged one
        is: its sockets still take connections, nothing answers; hung=False
        lets it go on (SIGCONT)."""
        part = "pipewire-pulse" if self.sound_server == "pipewire" else "pulseaudio"
        for name in self.SOUND_SERVER_PARTS[part]:
            self._services[name].send_signal(signal.SIGSTOP if hung else signal.SIGCONT)

    def start_sound_server(self):
        if self.sound_server == "pipewire":
            self.start_pipewire()
        else:
            self.start_pulseaudio()

    def restart_sound_server(self, part=None):
        self.kill_sound_server(part)
        self.start_sound_server()

    def recorder(self, path=None, wait=True):
        """Starts recording the null sink's monitor; stop() gives the
        Recording. Recorders still running at tear-down are stopped."""
        if path is None:
            path = os.path.join(self.log_dir, f"recording-{len(self._recorders)}.raw")
        recorder = Recorder(self.env, path)
        recorder.start()
        self._recorders.append(recorder)
        if wait:
            recorder.wait_started()
        return recorder

    def kill_x(self):
        """Kills the X server outright, as a crash would; the window manager
        and the tray host go down with it."""
        server = self._services.get("Xvfb")
        if server is not None:
            server.kill()
            server.wait(5)

    # --- programs inside -------------------------------------------------

    def start_program(self, argv, cwd=None, env_extra=None):
        """Starts a program in the session; its stdout and stderr are kept.
        Programs still running at tear-down get SIGTERM, then SIGKILL."""
        env = dict(self.env)
        for name, value in (env_extra or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = str(value)
        program = Program(argv, env, cwd=cwd, output_dir=self.log_dir)
        self._programs.append(program)
        return program

    def processes(self):
        """PIDs of every live process that carries this session's
        environment (its services, programs and their children)."""
        return processes_with_environment("XDG_RUNTIME_DIR", self.runtime_dir)

    def service_pid(self, name):
        """The PID of one of the session's own services ("Xvfb", "openbox",
        "trayer", "pulseaudio"), for measuring it."""
        return self._services[name].pid

    # --- going down ------------------------------------------------------

    def close(self):
        """Ends everything in reverse order, each by PID, Xvfb last; then
        kills any straggler that still carries the session's environment
        (recorded in self.strays) and removes the session's files."""
        if self._closed:
            return
        self._closed = True
        begun = time.monotonic()
        try:
            for program in reversed(self._programs):
                program.stop(timeout=5.0)
            for recorder in reversed(self._recorders):
                if recorder.running():
                    recorder.stop()
            for name in reversed(list(self._services)):
                self._services[name].stop(timeout=5.0)
            if self.env is not None:
                self._end_strays()
        finally:
            self._restore_sigterm()
            if getattr(self, "root_dir", None):
                shutil.rmtree(self.root_dir, ignore_errors=True)
        self.timings["close"] = time.monotonic() - begun

    def _end_strays(self):
        # Children of what was ended may need a moment to notice.
        try:
            wait_until(lambda: not self.processes(), 0.5)
            self.strays = []
        except TimeoutError:
            self.strays = self.processes()
            for pid in self.strays:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    def _catch_sigterm(self):
        # A test runner ending the harness with SIGTERM should still get a
        # clean tear-down; only take over if nobody else handles SIGTERM.
        if threading.current_thread() is not threading.main_thread():
            return
        if signal.getsignal(signal.SIGTERM) is signal.SIG_DFL:
            def on_sigterm(signum, frame):
                raise SystemExit(128 + signum)
            self._previous_sigterm = signal.SIG_DFL
            signal.signal(signal.SIGTERM, on_sigterm)

    def _restore_sigterm(self):
        if self._previous_sigterm is not None:
            signal.signal(signal.SIGTERM, self._previous_sigterm)
            self._previous_sigterm = None


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Run a program in a private desktop session (Xvfb, openbox, tray host, "
                    "PulseAudio null sink), then save a screenshot and the sound it made.")
    parser.add_argument("--run", required=True, metavar="PROGRAM",
                        help="the command line to run (split like a shell would)")
    parser.add_argument("--seconds", type=float, default=5.0, metavar="N",
                        help="how long to let it run (default 5)")
    parser.add_argument("--screenshot", metavar="OUT.png", help="where to save the screen")
    parser.add_argument("--record", metavar="OUT.wav", help="where to save the sound")
    parser.add_argument("--no-window-manager", action="store_true")
    parser.add_argument("--no-tray", action="store_true")
    parser.add_argument("--dbus", action="store_true", help="give the session a D-Bus bus")
    args = parser.parse_args(argv)
    command = shlex.split(args.run)
    if not command:
        parser.error("--run needs a program")
    if shutil.which(command[0]) is None and not os.access(command[0], os.X_OK):
        parser.error(f"cannot run {command[0]}: no such program")
    outputs = [os.path.abspath(p) for p in (args.screenshot, args.record) if p]
    for path in outputs:
        if not os.path.isdir(os.path.dirname(path)):
            parser.error(f"cannot write {path}: no such directory")

    with DesktopSession(window_manager=not args.no_window_manager, tray=not args.no_tray,
                        dbus=args.dbus) as session:
        print(f"session up on display {session.display} "
              f"in {session.timings['start']:.2f} s", flush=True)
        recorder = session.recorder() if args.record else None
        program = session.start_program(command)
        time.sleep(args.seconds)
        if args.screenshot:
            session.x.save_screenshot(os.path.abspath(args.screenshot))
            print(f"screenshot: {os.path.abspath(args.screenshot)}")
        if recorder:
            recording = recorder.stop()
            recording.save_wav(os.path.abspath(args.record))
            print(f"sound: {os.path.abspath(args.record)} ({recording.seconds:.1f} s, "
                  f"loudest {max((l for _, l in levels(recording)), default=float('-inf')):.1f} dBFS)")
        if program.running():
            code = program.stop()
            print(f"{command[0]} ended on SIGTERM with exit code {code}")
        else:
            print(f"{command[0]} had already ended with exit code {program.returncode}")
        output = (program.stdout + program.stderr).strip()
        if output:
            print(f"its output:\n{output[-4000:]}")
    if session.strays:
        print(f"warning: processes left behind and killed: {session.strays}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
