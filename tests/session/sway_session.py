"""A headless sway (wlroots) with XWayland for end-to-end tests: a compositor
that ignores X window shapes. sway will not run as root, so when the harness
is root it runs as an unprivileged user (nobody), with a runtime directory
and home of that user's own; programs are started inside it through
`swaymsg exec`, so they run as that user, on its XWayland display.

    with SwaySession() as sway:
        program = sway.start_program(copy_of_the_program)
        shot = sway.screenshot()            # grim, height x width x 3

Every process is ended by its PID. SwaySession.unavailable() says why no
such session can be had here (a missing package), or None."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

from processes import Program, processes_with_environment
from waiting import wait_until

BACKGROUND = (0x3a, 0x6e, 0xa5)
SCREEN = (1280, 800)
_VIRTUAL_POINTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "virtual_pointer.py")
_TOOLS = ["sway", "swaymsg", "grim", "Xwayland", "setpriv", "convert", "xwininfo"]


class SwayError(RuntimeError):
    """sway or a part of it did not come up; the message says which."""


class SwaySession:
    def __init__(self, user="nobody", startup_timeout=15.0):
        self.startup_timeout = startup_timeout
        self._as_root = os.geteuid() == 0
        entry = pwd.getpwnam(user) if self._as_root else pwd.getpwuid(os.geteuid())
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self._sway = None
        self._pids = []  # programs started inside, by the PIDs they wrote
        self.display = None

    @staticmethod
    def unavailable():
        missing = [tool for tool in _TOOLS if not shutil.which(tool)]
        return f"not installed here: {', '.join(missing)}" if missing else None

    # --- coming up ---------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _owned_dir(self, name, mode=0o700):
        path = os.path.join(self.root_dir, name)
        os.mkdir(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def _start(self):
        self.root_dir = tempfile.mkdtemp(prefix="pellamor-sway-")
        os.chmod(self.root_dir, 0o755)  # the other user reaches its folders inside
        self.runtime_dir = self._owned_dir("runtime")
        self.home = self._owned_dir("home")
        self.shared_dir = self._owned_dir("shared", 0o755)  # programs and what they write
        config = os.path.join(self.shared_dir, "config")
        width, height = SCREEN
        with open(config, "w") as out:
            out.write("xwayland enable\n"
                      f"output HEADLESS-1 resolution {width}x{height} "
                      "bg #%02x%02x%02x solid_color\n" % BACKGROUND +
                      "default_border none\ndefault_floating_border none\n"
                      "focus_follows_mouse no\n")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                    "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime_dir,
                    "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_RENDERER": "pixman", "LANG": "C.UTF-8"}
        self._sway = Program(self._as_user(["sway", "-c", config]), self.env,
                             cwd=self.home, output_dir=self.shared_dir, name="sway")
        self.wayland_display = wait_until(self._wayland_socket, self.startup_timeout,
                                          message="sway's Wayland socket")
        self.env["WAYLAND_DISPLAY"] = self.wayland_display
        self.env["SWAYSOCK"] = wait_until(self._ipc_socket, self.startup_timeout,
                                          message="sway's IPC socket")
        wait_until(lambda: self._swaymsg("-t", "get_version", check=False).returncode == 0,
                   self.startup_timeout, message="sway answering")
        # XWayland starts with its first client; its display is in the
        # environment sway gives to what it runs.
        where = os.path.join(self.shared_dir, "display")
        self.exec(f"echo \"$DISPLAY\" > {where}")  # no semicolons: sway splits there
        self.display = wait_until(lambda: _read(where).strip() or None, self.startup_timeout,
                                  message="XWayland's display")
        # XWayland lets only its own user in.
        x_env = dict(self.env, DISPLAY=self.display)
        x_env.pop("WAYLAND_DISPLAY")
        wait_until(lambda: subprocess.run(self._as_user(["xwininfo", "-root"]), env=x_env,
                                          capture_output=True).returncode == 0,
                   self.startup_timeout, message="XWayland answering")

    def _as_user(self, argv):
        if not self._as_root:
            return argv
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", *argv]

    def _wayland_socket(self):
        if self._sway is not None and not self._sway.running():
            raise SwayError(f"sway ended during start-up: {self._sway.stderr[-2000:]}")
        names = [n for n in os.listdir(self.runtime_dir)
                 if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def _ipc_socket(self):
        names = [n for n in os.listdir(self.runtime_dir) if n.startswith("sway-ipc.")]
        return os.path.join(self.runtime_dir, names[0]) if names else None

    def _swaymsg(self, *args, check=True):
        done = subprocess.run(self._as_user(["swaymsg", *args]), env=self.env,
                              capture_output=True, text=True, timeout=10)
        if check and done.returncode != 0:
            raise SwayError(f"swaymsg {' '.join(args)} failed: {done.stderr.strip()}")
        return done

    # --- inside ------------------------------------------------------------

    def command(self, *args):
        """One swaymsg, as sway's user; returns its standard output."""
        return self._swaymsg(*args).stdout

    def exec(self, command):
        """Runs a shell command inside sway, as sway's user."""
        self._swaymsg("exec", command)

    def start_program(self, program, env_extra=None, name="program"):
        """Starts `program` inside sway and returns its PID, with its output in
        files of shared_dir (read them with output(name)) and its exit code
        kept for exit_code(name)."""
        out = os.path.join(self.shared_dir, name)
        pid_file = out + ".pid"
        assignments = " ".join(f"{k}={v}" for k, v in (env_extra or {}).items())
        # A script: sway would split a command line at its semicolons.
        with open(out + ".sh", "w") as script:
            script.write(f"cd {self.home}\n"
                         f"env {assignments} {program} > {out}.out 2> {out}.err &\n"
                         f"echo $! > {pid_file}\nwait $!\necho $? > {out}.rc\n")
        self.exec(f"sh {out}.sh")
        pid = wait_until(lambda: int(_read(pid_file) or 0) or None, self.startup_timeout,
                         message=f"{name} started")
        self._pids.append(pid)
        return pid

    def exit_code(self, name="program", timeout=5.0):
        path = os.path.join(self.shared_dir, f"{name}.rc")
        return int(wait_until(lambda: _read(path).strip() or None, timeout,
                              message=f"{name}'s exit code"))

    def output(self, name="program"):
        return _read(os.path.join(self.shared_dir, f"{name}.err"))

    def program_stdout(self, name="program"):
        return _read(os.path.join(self.shared_dir, f"{name}.out"))

    def swaymsg(self, *args):
        """Runs a sway command (`swaymsg ARGS`); raises SwayError if it fails."""
        return self._swaymsg(*args)

    def _nodes(self):
        """Every node of sway's tree, tiled and floating, depth first."""
        pending = [json.loads(self._swaymsg("-t", "get_tree").stdout)]
        while pending:
            node = pending.pop()
            yield node
            pending.extend(reversed(node.get("nodes", []) + node.get("floating_nodes", [])))

    @staticmethod
    def _view(node):
        r = node["rect"]
        return node.get("name"), (r["x"], r["y"], r["width"], r["height"])

    def views(self):
        """The floating and tiled views sway shows: [(title, (x, y, w, h))]."""
        return [self._view(node) for node in self._nodes()
                if node.get("type") in ("con", "floating_con") and node.get("pid")]

    def focused_view(self):
        """The view that has sway's focus, as views() gives it, or None."""
        return next((self._view(node) for node in self._nodes()
                     if node.get("focused") and node.get("pid")), None)

    def shells(self):
        """How each view sway shows came to it: [(title, "xdg_shell" or "xwayland")]."""
        return [(node.get("name"), node["shell"]) for node in self._nodes() if node.get("shell")]

    def pointer(self, *actions):
        """Moves and presses a virtual pointer on sway's seat (see
        virtual_pointer.py for the actions)."""
        width, height = SCREEN
        done = subprocess.run(self._as_user([sys.executable, _VIRTUAL_POINTER, str(width),
                                             str(height), *map(str, actions)]),
                              env=self.env, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise SwayError(f"the virtual pointer failed: {done.stderr.strip()}")

    def pointer_in_background(self, *actions):
        """As pointer(), but returns at once with the running helper (a
        subprocess.Popen): with `await PATH` actions the caller paces it."""
        width, height = SCREEN
        return subprocess.Popen(self._as_user([sys.executable, _VIRTUAL_POINTER, str(width),
                                               str(height), *map(str, actions)]),
                                env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)

    def screenshot(self):
        """The whole output as grim saves it: height x width x 3, RGB."""
        path = os.path.join(self.shared_dir, f"shot-{time.monotonic_ns()}.png")
        done = subprocess.run(self._as_user(["grim", "-t", "png", path]), env=self.env,
                              capture_output=True, timeout=10)
        if done.returncode != 0:
            raise SwayError(f"grim failed: {done.stderr.decode(errors='replace').strip()}")
        raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        os.unlink(path)
        width, height = SCREEN
        return np.frombuffer(raw, np.uint8).reshape(height, width, 3)

    # --- going down ----------------------------------------------------------

    def stop_program(self, pid, timeout=5.0):
        """SIGTERM, then SIGKILL; True when the program ended by itself in time."""
        if not _alive(pid):
            return True
        os.kill(pid, signal.SIGTERM)
        try:
            wait_until(lambda: not _alive(pid), timeout)
            return True
        except TimeoutError:
            os.kill(pid, signal.SIGKILL)
            return False

    def close(self):
        for pid in reversed(self._pids):
            self.stop_program(pid)
        if self._sway is not None:
            self._sway.stop()
        if getattr(self, "runtime_dir", None):
            for pid in processes_with_environment("XDG_RUNTIME_DIR", self.runtime_dir):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if getattr(self, "root_dir", None):
            shutil.rmtree(self.root_dir, ignore_errors=True)


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stream:
            return stream.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def _read(path):
    try:
        with open(path) as stream:
            return stream.read()
    except OSError:
        return ""
