"""One dancer per user, whatever happens at the place where the copies meet: a
client that fills the running copy's queue, a running copy that is frozen, its
runtime directory removed, another user who takes the names first. The menu
entry's actions, launched as a desktop launches them, reach the copy that
runs, and nothing of the program is left after any way out."""

import fcntl
import hashlib
import os
import shutil
import signal
import socket
import stat
import tempfile
import time

import pytest

from desktop_session import wait_until
from pellamor import (DANCER_SIZE, activate_another_program, dancer_window, start,
                      wait_for_tracks, window_of_size)

SECOND_COPIES = 10
# A copy that meets a running one ends within a second; one that finds the
# running copy's queue full tries for two seconds first. Starting ten at once
# on a busy machine takes a few seconds more.
SECOND_COPIES_END_BOUND_S = 20.0
NO_TRAY_NOTICE = "pellamor: no notification area answers"
LAUNCH_ACTION = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
assert sys.argv[2] in entry.list_actions(), entry.list_actions()
entry.launch_action(sys.argv[2], None)
"""


def abstract_name(place):
    """The name in the abstract namespace where copies meeting at `place` find each other."""
    digest = hashlib.sha1(os.fsencode(place)).hexdigest()[:16]
    return f"\0pellamor-instance-{os.geteuid()}-{digest}"


def leftovers(*places):
    """What of the program is left in these directories."""
    return sorted(name for place in places for name in os.listdir(place)
                  if name.startswith("pellamor-") and not name.startswith("pellamor-session-"))


def start_second_copies(session, program, env_extra=None, copies=SECOND_COPIES):
    """Starts `copies` copies at once and waits for them to end; returns those
    that dance (still running, a dancer of their own) and the exit codes."""
    started = [session.start_program([program], cwd=session.tmp_dir, env_extra=env_extra)
               for _ in range(copies)]
    try:
        wait_until(lambda: not any(p.running() for p in started), SECOND_COPIES_END_BOUND_S)
    except TimeoutError:
        pass
    dancers = [p for p in started if p.running()]
    codes = [p.returncode for p in started]
    print(f"{len(dancers)} of {copies} second copies became dancers; exit codes {codes}")
    for prog in dancers:
        prog.stop()
    return dancers, codes


def flood(address):
    """A same-user client that connects to the running copy in a loop and
    never says a word: the running copy's queue stays full."""
    return ["/usr/bin/python3", "-c",
            "import socket, sys, collections\n"
            "held = collections.deque(maxlen=400)\n"
            "print('flooding', flush=True)\n"
            "while True:\n"
            "    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
            "    s.setblocking(False)\n"
            "    try:\n"
            "        s.connect(sys.argv[1].replace('@', '\\0', 1))\n"
            "        held.append(s)\n"
            "    except OSError:\n"
            "        s.close()\n",
            address.replace("\0", "@", 1)]


def fill_queue(address):
    """Connections queued at `address` until its queue takes no more; the
    sockets, to be closed by the caller."""
    queued = []
    while len(queued) < 1000:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(address)
        except BlockingIOError:
            s.close()
            return queued
        queued.append(s)
    raise AssertionError("the queue never filled")


# --- one dancer ------------------------------------------------------------

def test_a_full_queue_makes_no_second_dancer(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    address = abstract_name(session.runtime_dir)

    # A same-user client connects in a loop: the queue is full most of the time.
    flooder = session.start_program(flood(address))
    wait_until(lambda: "flooding" in flooder.stdout, 5, message="the flooding client")
    dancers, codes = start_second_copies(session, test_catalogue_bin)
    assert dancers == [] and set(codes) <= {0, 3}, codes
    flooder.stop()
    assert prog.running()

    # Frozen, with its queue full: each copy says why it does not start.
    prog.send_signal(signal.SIGSTOP)
    queued = fill_queue(address)
    try:
        dancers, codes = start_second_copies(session, test_catalogue_bin)
        assert dancers == [] and codes == [3] * SECOND_COPIES, codes
    finally:
        for s in queued:
            s.close()
        prog.send_signal(signal.SIGCONT)

    # Awake again, it answers the next copy at once, and its music goes on.
    activate_another_program(session)
    asked = session.start_program([test_catalogue_bin], cwd=session.tmp_dir)
    assert asked.wait(10) == 0, asked.stderr
    wait_until(lambda: session.x.active_window() == dancer, 5, message="the dancer active")
    wait_for_tracks(recorder, len(wait_for_tracks(recorder, 1)) + 1, timeout=5)
    assert prog.stop() == 0


def test_the_runtime_directory_removed_makes_no_second_dancer(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    runtime = session.runtime_dir
    # Its sound server's socket goes too: the copies would play nothing, if they played.
    shutil.rmtree(runtime)
    gone, _ = start_second_copies(session, test_catalogue_bin)
    os.makedirs(runtime, 0o700, exist_ok=True)  # Qt in the copies may have made it again
    made_again, _ = start_second_copies(session, test_catalogue_bin, copies=5)
    assert (gone, made_again) == ([], [])
    assert prog.running()
    assert prog.stop() == 0


def place_in_home(home):
    """Where the copies meet with no runtime directory: our own directory in
    the home's cache directory, named for the machine (its machine id)."""
    for source in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(source) as stream:
                machine = stream.read().strip()[:16]
        except OSError:
            continue
        if machine:
            break
    else:
        machine = socket.gethostname()
    machine = "".join(c if c.isalnum() or c in ".-" else "_" for c in machine)
    return os.path.join(home, ".cache", f"pellamor-instance-{machine}")


def holds_flock(pid, path):
    """Whether process `pid` holds an flock on the file now at `path` (read
    from /proc/locks: nothing is taken to find out)."""
    try:
        inode = os.stat(path).st_ino
    except FileNotFoundError:
        return False
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if "FLOCK" in fields and str(pid) in fields and \
                    any(f.endswith(f":{inode}") for f in fields):
                return True
    return False


# What another user takes first, with no runtime directory: the abstract names
# of the places where the copies could meet, the name of our directory in the
# shared temporary directory (as a directory or as a socket), or both at once.
SQUATS = ("abstract", "directory", "socket", "abstract+directory")
SQUATTER = """
import os, socket, sys, time
what, place, names = sys.argv[1], sys.argv[2], sys.argv[3:]
held = []
for squat in what.split("+"):
    if squat == "directory":
        os.mkdir(place, 0o755)
        continue
    for name in names if squat == "abstract" else [place]:
        s = socket.socket(socket.AF_UNIX)
        s.bind(name.replace("@", "\\0", 1))
        s.listen()
        s.setblocking(False)
        held.append(s)
print("there first", flush=True)
while True:
    time.sleep(0.01)
    for s in held:
        try:
            s.accept()[0].close()
        except BlockingIOError:
            pass
"""


def squat(session, what, places, in_temp, env_extra=None):
    """Another user (nobody) takes `what` first: the abstract names of
    `places`, or the name `in_temp` in the temporary directory."""
    squatter = session.start_program([
        "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
        "/usr/bin/python3", "-c", SQUATTER, what, in_temp,
        *(abstract_name(p).replace("\0", "@", 1) for p in places)], env_extra=env_extra)
    wait_until(lambda: "there first" in squatter.stdout, 5, message=f"{what} squatted")
    return squatter


def test_another_user_who_comes_first_cannot_switch_the_guard_off(session, test_catalogue_bin):
    place = place_in_home(session.home)
    for squatted in SQUATS:
        # The copies meet in a shared, sticky temporary directory.
        shared = tempfile.mkdtemp(prefix="instance-test-")
        os.chmod(shared, 0o1777)
        env_extra = {"XDG_RUNTIME_DIR": None, "TMPDIR": shared}
        in_temp = os.path.join(shared, f"pellamor-instance-{os.geteuid()}")
        try:
            squatter = squat(session, squatted, [place, in_temp], in_temp, env_extra)
            prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir,
                                         env_extra=env_extra)
            dancer_window(session, prog)
            print(f"{squatted} taken first by another user:")
            dancers, codes = start_second_copies(session, test_catalogue_bin, env_extra,
                                                 copies=SECOND_COPIES if squatted == "abstract" else 5)
            assert dancers == [] and set(codes) == {0}, (squatted, codes)
            assert "another user holds" not in prog.stderr, prog.stderr
            # A tray host answered all along: nothing was said of a missing one.
            if squatted == SQUATS[-1]:
                wait_until(lambda: time.monotonic() - prog.started_at > 6, 10)
                assert NO_TRAY_NOTICE not in prog.stderr
            assert prog.stop() == 0
            squatter.stop()
            # The other user's things stay; ours are gone.
            ours = [n for n in leftovers(shared) if os.lstat(os.path.join(shared, n)).st_uid == 0]
            assert ours == [] and not os.path.exists(place), (squatted, ours)
        finally:
            shutil.rmtree(shared, ignore_errors=True)


def test_the_lock_is_taken_again_when_its_directory_is_removed(session, test_catalogue_bin):
    # The abstract name is another user's: the lock alone keeps a second dancer away.
    runtime = session.runtime_dir
    lock = os.path.join(runtime, "pellamor-instance.lock")
    squatter = squat(session, "abstract", [runtime], os.path.join(session.tmp_dir, "unused"))
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    assert holds_flock(prog.pid, lock)
    for removal in ("the directory", "the lock's file"):
        removed = time.monotonic()
        if removal == "the directory":
            shutil.rmtree(runtime)
        else:
            os.unlink(lock)
        wait_until(lambda: holds_flock(prog.pid, lock), 5,
                   message=f"the lock taken again after {removal} was removed")
        print(f"{removal} removed: the lock taken again in "
              f"{(time.monotonic() - removed) * 1000:.0f} ms")
        assert stat.S_IMODE(os.stat(runtime).st_mode) == 0o700
        dancers, codes = start_second_copies(session, test_catalogue_bin, copies=5)
        assert dancers == [] and set(codes) == {0}, (removal, codes)
    assert prog.running()
    assert prog.stop() == 0
    squatter.stop()
    assert leftovers(runtime) == []


# --- the menu entry's actions ----------------------------------------------

@pytest.fixture
def launcher(session, source_dir, test_catalogue_bin, tmp_path):
    """Launches an action of the project's desktop entry as GNOME's dash does,
    with `pellamor` on the PATH being the test-catalogue build."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "pellamor").symlink_to(test_catalogue_bin)
    entry = os.path.join(source_dir, "data", "pellamor.desktop")

    def launch(action):
        launched = session.start_program(
            ["/usr/bin/python3", "-c", LAUNCH_ACTION, entry, action],
            env_extra={"PATH": f"{bin_dir}:{os.environ['PATH']}"})
        assert launched.wait(10) == 0, launched.stderr
    return launch


def programs_running(session, program):
    real = os.path.realpath(program)
    pids = []
    for pid in session.processes():
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == real:
                pids.append(pid)
        except OSError:
            pass
    return pids


class Pid:
    def __init__(self, pid):
        self.pid = pid


@pytest.mark.session(tray=False)
def test_the_menu_entry_actions(session, launcher, test_catalogue_bin):
    # With no copy running, quit starts nothing and says nothing.
    quit = session.start_program([test_catalogue_bin, "--quit"], cwd=session.tmp_dir)
    assert quit.wait(5) == 0 and (quit.stdout, quit.stderr) == ("", "")
    launcher("quit")
    wait_until(lambda: not programs_running(session, test_catalogue_bin), 5,
               message="the launched --quit ended, and nothing else started")
    assert leftovers(session.runtime_dir) == []
    # Settings starts the program, then opens the settings window.
    launcher("settings")
    pids = wait_until(lambda: programs_running(session, test_catalogue_bin), 5,
                      message="the program started")
    assert len(pids) == 1
    window_of_size(session, Pid(pids[0]), DANCER_SIZE, "the dancer")
    session.x.wait_for_window(pid=pids[0], name="^Einstellungen$")
    os.kill(pids[0], signal.SIGTERM)
    wait_until(lambda: not programs_running(session, test_catalogue_bin), 5,
               message="the program ended")

    # With a copy running, each action reaches it: its window comes in front.
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    other = activate_another_program(session)
    for action, title in [("settings", "^Einstellungen$"), ("about", "^Über..$")]:
        session.x.run("xdotool", "windowactivate", str(other))
        wait_until(lambda: session.x.active_window() == other, 5, message="the other program active")
        launcher(action)
        window = session.x.wait_for_window(pid=prog.pid, name=title)
        wait_until(lambda: session.x.active_window() == window, 5, message=f"{action} in front")
    # No tray host: said once, on standard error, with the way to the settings.
    wait_until(lambda: NO_TRAY_NOTICE in prog.stderr, 10, message="the notice of no tray")
    assert prog.stderr.count(NO_TRAY_NOTICE) == 1, prog.stderr
    assert "pellamor --settings" in prog.stderr
    # Quit runs the quit command: exit 0, nothing left.
    launcher("quit")
    assert prog.wait(5) == 0
    assert leftovers(session.runtime_dir) == []
    assert programs_running(session, test_catalogue_bin) == []


# --- the launcher's activation token ----------------------------------------

REFUSED = ("pellamor: a later start of Pellamor sent a request that is not understood; "
           "nothing is done with it\n")
TOKEN_STAYED = ("pellamor: the launcher's activation token cannot be handed on; the running "
                "Pellamor is asked without it")
# Lines a client of the same user may send; none is a request, and each is refused.
NOT_REQUESTS = [
    b"dance\n",                          # no such request
    b"Settings\n",                       # requests are lower case
    b"settings\r\n",
    b"settings\n\n",                      # one line only
    b"settings\nsettings\n",
    b"settings",                          # no end of line: the copy ended half way
    b"settings \n",                      # a space, then no token
    b"settings  tok\n",
    b"settings tok en\n",
    b"settings tok\x01\n",
    "settings t\u00f6k\n".encode(),
    b"settings " + b"t" * 201 + b"\n",   # longer than any token
    b"s" * 33 + b"\n",                   # longer than any word
]


def startup_id(session, window):
    value = session.x.property(hex(window), "_NET_STARTUP_ID")
    return None if value is None else value.strip('"')


@pytest.mark.session(tray=False)
def test_a_later_start_hands_on_its_launchers_token(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    address = abstract_name(session.runtime_dir)
    for line in NOT_REQUESTS:
        refused = prog.stderr.count(REFUSED)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
            client.connect(address)
            client.sendall(line)
        wait_until(lambda: prog.stderr.count(REFUSED) == refused + 1, 5,
                   message=f"{line!r} refused")
    assert prog.running()
    assert not session.x.find_windows(pid=prog.pid, name="^Einstellungen$")

    # Each way the program is started again carries the token to the window it asks for.
    other = activate_another_program(session)
    cases = [([], "DESKTOP_STARTUP_ID", None, dancer),
             (["--settings"], "XDG_ACTIVATION_TOKEN", "^Einstellungen$", None),
             (["--about"], "DESKTOP_STARTUP_ID", "^Über..$", None)]
    for number, (options, variable, title, window) in enumerate(cases, 1):
        session.x.run("xdotool", "windowactivate", str(other))
        wait_until(lambda: session.x.active_window() == other, 5, message="the other program active")
        token = f"launcher/pellamor/{number}-0-host_TIME{1000 + number}"
        again = session.start_program([test_catalogue_bin, *options], cwd=session.tmp_dir,
                                      env_extra={variable: token})
        assert again.wait(10) == 0 and again.stderr == "", again.stderr
        if title:
            window = session.x.wait_for_window(pid=prog.pid, name=title)
        wait_until(lambda: startup_id(session, window) == token, 5,
                   message=f"{variable} of {options} as the window's _NET_STARTUP_ID")
        wait_until(lambda: session.x.active_window() == window, 5, message=f"{options} in front")

    # A token that cannot go is said, and the request goes without it.
    settings = session.x.wait_for_window(pid=prog.pid, name="^Einstellungen$")
    session.x.run("xdotool", "windowactivate", str(other))
    wait_until(lambda: session.x.active_window() == other, 5, message="the other program active")
    again = session.start_program([test_catalogue_bin, "--settings"], cwd=session.tmp_dir,
                                  env_extra={"XDG_ACTIVATION_TOKEN": "two words"})
    assert again.wait(10) == 0 and again.stderr.strip() == TOKEN_STAYED, again.stderr
    wait_until(lambda: session.x.active_window() == settings, 5, message="settings in front")
    assert startup_id(session, settings) == "launcher/pellamor/2-0-host_TIME1002"
    assert prog.stderr.count(REFUSED) == len(NOT_REQUESTS), prog.stderr

    # A launch that brings nothing forward (its window in front already; quitting) ends the
    # launcher's feedback all the same: startup notification's messages to the root window.
    watcher = session.start_program(["xev", "-root", "-event", "property"])

    def launch_ends(option, token):
        ended = watcher.stdout.count("_NET_STARTUP_INFO_BEGIN")
        again = session.start_program([test_catalogue_bin, option], cwd=session.tmp_dir,
                                      env_extra={"DESKTOP_STARTUP_ID": token})
        assert again.wait(10) == 0, again.stderr
        wait_until(lambda: watcher.stdout.count("_NET_STARTUP_INFO_BEGIN") > ended, 5,
                   message=f"the end of the launch of {option} said to the desktop")
    launch_ends("--settings", "launcher/pellamor/in-front_TIME2000")
    assert startup_id(session, settings) == "launcher/pellamor/2-0-host_TIME1002"
    launch_ends("--quit", "launcher/pellamor/quit_TIME2001")
    assert prog.wait(5) == 0


# --- nothing left ------------------------------------------------------------

def test_the_next_start_removes_what_a_killed_copy_left_and_nothing_else(
        session, test_catalogue_bin):
    runtime = session.runtime_dir
    first, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, first)
    wait_for_tracks(recorder, 1)
    first.send_signal(signal.SIGKILL)
    first.wait(5)
    left_by_the_killed = leftovers(runtime)
    print(f"left after SIGKILL: {left_by_the_killed}")

    # Beside it: a directory in use by a copy that runs elsewhere (its lock
    # held), and one of another user.
    in_use = os.path.join(runtime, "pellamor-InUse1")
    others = os.path.join(runtime, "pellamor-Other1")
    for path in (in_use, others):
        os.mkdir(path, 0o700)
        open(os.path.join(path, "temp666.mp3"), "w").close()
    os.chown(others, 65534, 65534)
    held = os.open(in_use, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(held, fcntl.LOCK_EX)
    try:
        prog, _, _ = start(session, test_catalogue_bin)
        dancer_window(session, prog)
        now = leftovers(runtime)
        # The guard's lock and socket are the next start's own again.
        killed_dirs = set(left_by_the_killed) - {"pellamor-instance", "pellamor-instance.lock"}
        assert killed_dirs and not killed_dirs & set(now), (left_by_the_killed, now)
        assert {"pellamor-InUse1", "pellamor-Other1"} <= set(now)
        ended = session.start_program([test_catalogue_bin, "--quit"], cwd=session.tmp_dir)
        assert ended.wait(5) == 0
        assert prog.wait(5) == 0
        assert leftovers(runtime) == ["pellamor-InUse1", "pellamor-Other1"]
    finally:
        os.close(held)
