"""The command line, tried as a person at a terminal would: --help and
--version answer without a display and touch nothing, anything else on the
command line is refused by name, a missing or unreachable display is said in
one line without a core dump, Qt's own options reach Qt, and the environment
is written before the program has a second thread."""

import os
import re
import resource
import signal
import subprocess
import tempfile
import time

import pytest

from desktop_session import wait_until
from pellamor import activate_another_program, dancer_window, start, wait_for_tracks

# Variables that would let the machine's own desktop reach the program.
DESKTOP_VARIABLES = ["DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                     "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                     "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "PULSE_SERVER"]


def project_version(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt")) as stream:
        return re.search(r"project\(Pellamor VERSION ([0-9.]+)", stream.read()).group(1)


def manual_environment(source_dir):
    """The variables the manual page's ENVIRONMENT section names."""
    with open(os.path.join(source_dir, "data", "pellamor.6.in")) as stream:
        section = stream.read().split(".SH ENVIRONMENT")[1].split("\n.SH ")[0]
    return re.findall(r"^\.TP\n\.B (\w+)", section, re.M)


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_without_desktop(program, arguments, env_extra=None, timeout=10):
    """Runs the program outside any desktop, in a runtime directory of its own;
    returns (completed process, what it left in that directory)."""
    with tempfile.TemporaryDirectory() as place:
        runtime = os.path.join(place, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
        env.update(XDG_RUNTIME_DIR=runtime, TMPDIR=place, HOME=place, **(env_extra or {}))
        done = subprocess.run([program, *arguments], env=env, cwd=place, capture_output=True,
                              text=True, timeout=timeout, preexec_fn=no_core_dumps)
        return done, os.listdir(runtime)


def one_line(text):
    assert text.endswith("\n") and text.count("\n") == 1, repr(text)
    return text.rstrip("\n")


NEEDS_DESKTOP = "pellamor: Pellamor needs a desktop session, and "


@pytest.mark.parametrize("arguments, env_extra, code, said", [
    ([], {}, 1, NEEDS_DESKTOP + "DISPLAY is not set"),
    ([], {"WAYLAND_DISPLAY": "wayland-nowhere"}, 1, NEEDS_DESKTOP + "DISPLAY is not set"),
    ([], {"DISPLAY": ":987"}, 1,
     NEEDS_DESKTOP + 'the display ":987" named by DISPLAY cannot be reached'),
    (["-display", ":986"], {}, 1,
     NEEDS_DESKTOP + 'the display ":986" given with -display cannot be reached'),
    (["--frobnicate"], {}, 2, "pellamor: unknown option --frobnicate"),
    (["-p"], {}, 2, "pellamor: unknown option -p"),
    (["song.mp3"], {}, 2, 'pellamor: unexpected argument "song.mp3"'),
    (["-platform"], {}, 2, "pellamor: -platform needs a value"),
], ids=["no display", "wayland only", "display refuses", "-display refuses",
        "unknown option", "short option", "stray argument", "missing value"])
def test_what_cannot_start_is_said_in_one_line(pellamor_bin, arguments, env_extra, code, said):
    done, left = run_without_desktop(pellamor_bin, arguments, env_extra)
    assert done.returncode == code, (done.returncode, done.stderr)
    line = one_line(done.stderr)
    assert line.startswith(said), line
    if code == 2:
        assert line.endswith("(pellamor --help tells what it takes)"), line
    assert done.stdout == ""
    assert left == []


def test_help_and_version_answer_without_a_display_and_touch_nothing(pellamor_bin, source_dir):
    version, left = run_without_desktop(pellamor_bin, ["--version"])
    assert (version.returncode, version.stdout, version.stderr) == (
        0, f"Pellamor {project_version(source_dir)}\n", "")
    assert left == []

    help, left = run_without_desktop(pellamor_bin, ["--help"])
    assert (help.returncode, help.stderr) == (0, "")
    assert left == []
    text = help.stdout
    assert text.startswith("Usage: pellamor [--settings | --about | --quit]\n")
    for option in ("--settings", "--about", "--quit", "--help", "--version"):
        assert re.search(rf"^  {option} ", text, re.M), f"--help does not name {option}"
    assert "menu entry" in text and "-platform xcb" in text
    assert "man 6 pellamor" in text
    named = manual_environment(source_dir)
    assert {"DISPLAY", "XDG_RUNTIME_DIR", "SDL_AUDIODRIVER"} <= set(named), named
    for variable in named:
        assert re.search(rf"^  {variable} ", text, re.M), f"--help does not name {variable}"


@pytest.mark.parametrize("how", [{"QT_QPA_PLATFORM": "offscreen"}, "-platform offscreen"],
                         ids=["QT_QPA_PLATFORM", "-platform"])
def test_another_qt_platform_needs_no_display(test_catalogue_bin, how):
    arguments = how.split() if isinstance(how, str) else []
    env_extra = how if isinstance(how, dict) else {}
    with tempfile.TemporaryDirectory() as place:
        env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
        env.update(XDG_RUNTIME_DIR=place, TMPDIR=place, HOME=place, SDL_AUDIODRIVER="dummy",
                   **env_extra)
        prog = subprocess.Popen([test_catalogue_bin, *arguments], env=env, cwd=place,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                preexec_fn=no_core_dumps)
        try:
            # Running: its private directory with the first track appears.
            wait_until(lambda: any(name.startswith("pellamor-") and os.path.isdir(path)
                                   and os.listdir(path) for name in os.listdir(place)
                                   for path in [os.path.join(place, name)]),
                       10, message="the first track written")
            assert prog.poll() is None
            prog.send_signal(signal.SIGTERM)
            assert prog.wait(5) == 0
        finally:
            if prog.poll() is None:
                prog.kill()
                prog.wait()
        assert "needs a desktop session" not in prog.stderr.read()


@pytest.mark.session(tray=False)
def test_version_leaves_a_running_dancer_where_it_is(session, test_catalogue_bin, source_dir):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    other = activate_another_program(session)

    asked = session.start_program([test_catalogue_bin, "--version"], cwd=session.tmp_dir)
    assert asked.wait(5) == 0
    assert asked.stdout == f"Pellamor {project_version(source_dir)}\n"
    time.sleep(0.5)  # a request to come forward is answered within a few milliseconds
    assert session.x.active_window() == other
    assert session.x.active_window() != dancer
    assert prog.running()
    assert prog.stop() == 0


@pytest.mark.session(tray=False)
def test_qt_options_reach_qt(session, test_catalogue_bin):
    prog = session.start_program([test_catalogue_bin, "-name", "dancer-on-the-desk"],
                                 cwd=session.tmp_dir)
    dancer = dancer_window(session, prog)
    assert session.x.wm_class(dancer)[0] == "dancer-on-the-desk"
    assert prog.stop() == 0


@pytest.mark.session(tray=False)
def test_the_environment_is_written_before_a_second_thread_starts(session, test_catalogue_bin, tmp_path):
    # On a Wayland desktop the program chooses XWayland by writing QT_QPA_PLATFORM.
    log = tmp_path / "setenv.log"
    prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir, env_extra={
        "WAYLAND_DISPLAY": "wayland-nowhere",
        "LD_PRELOAD": os.environ["PELLAMOR_SETENV_PROBE"],
        "PELLAMOR_SETENV_LOG": log})
    dancer_window(session, prog)  # it came up on X11
    assert prog.stop() == 0
    written = [line.split() for line in log.read_text().splitlines()]
    threads = [int(count) for name, count in written if name == "QT_QPA_PLATFORM"]
    assert threads == [1], written
