"""Fixtures for the end-to-end tests: a fresh private desktop session per
test, and where the programs under test are.

    @pytest.mark.session(tray=False)      # options of DesktopSession
    def test_something(session): ...

    @pytest.mark.parametrize("sound_server", SOUND_SERVERS)
    def test_sound(session, sound_server): ...   # once on each sound server
"""

import os
import signal
import sys
import time
import traceback

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session"))

from desktop_session import DesktopSession  # noqa: E402


# CTest ends a test file outright at its timeout, which tells nothing of where
# it stood. The file keeps its own deadline a little before that, long enough
# ahead for a session's tear-down (every process ends within 5 s of SIGTERM):
# the test running then fails with the place it was waiting in, and those not
# yet started fail at once, each saying so.
_TEARDOWN_MARGIN = 25.0
_deadline = None
_ran_out_in = None


class FileTimeRanOut(BaseException):
    """Raised into a test when the file's time is up. Not an Exception, so
    that a wait which counts failed attempts as "not yet" cannot swallow it."""


def _process_start():
    """When this process began, on the monotonic clock: CTest's time runs from
    there, and Python's own start-up took 20 s on a machine at load 55."""
    with open("/proc/self/stat") as stat:
        started_ticks = int(stat.read().rsplit(")", 1)[1].split()[19])
    with open("/proc/uptime") as uptime:
        age = float(uptime.read().split()[0]) - started_ticks / os.sysconf("SC_CLK_TCK")
    return time.monotonic() - max(0.0, age)


_started = _process_start()


def _waiting_place(frame):
    """Where in our own test code the frame stood: its innermost few lines."""
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ours = [entry for entry in traceback.extract_stack(frame)
            if entry.filename.startswith(here) and not entry.filename.endswith("conftest.py")]
    return "\n".join(f"  {os.path.relpath(e.filename, here)}:{e.lineno} in {e.name}: {e.line}"
                     for e in ours[-4:]) or "  (outside the test code)"


def _on_deadline(signum, frame):
    raise FileTimeRanOut(
        f"{_ran_out_in}: the test file's {_deadline - _started:.0f} s ran out "
        f"(CTest ends it at {_deadline - _started + _TEARDOWN_MARGIN:.0f} s); it was waiting at\n"
        + _waiting_place(frame))


def _arm(item):
    global _ran_out_in
    left = _deadline - time.monotonic()
    if left <= 0:
        pytest.fail(f"not started: the test file's time ran out in {_ran_out_in}", pytrace=False)
    _ran_out_in = item.nodeid
    signal.setitimer(signal.ITIMER_REAL, left)


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_setup(item):
    if _deadline is not None:
        _arm(item)


@pytest.hookimpl(hookwrapper=True, tryfirst=True)
def pytest_runtest_teardown(item):
    # The session's own tear-down is bounded; it always gets to run.
    if _deadline is not None:
        signal.setitimer(signal.ITIMER_REAL, 0)
    yield


def pytest_configure(config):
    global _deadline
    limit = float(os.environ.get("PELLAMOR_E2E_TIMEOUT", "0"))
    if limit > _TEARDOWN_MARGIN:
        _deadline = _started + limit - _TEARDOWN_MARGIN
        signal.signal(signal.SIGALRM, _on_deadline)
    config.addinivalue_line(
        "markers", "session(**options): options for the test's DesktopSession "
                   "(window_manager, tray, sound, dbus, accessibility, background, screen)")


@pytest.fixture
def session(request):
    """A desktop session that is torn down after the test, however it ends;
    a test that leaves a process behind fails."""
    marker = request.node.get_closest_marker("session")
    options = dict(marker.kwargs) if marker else {}
    callspec = getattr(request.node, "callspec", None)
    if callspec is not None and "sound_server" in callspec.params:
        options["sound_server"] = callspec.params["sound_server"]
        # PipeWire's parts find each other on the session bus.
        options["dbus"] = options.get("dbus", False) or options["sound_server"] == "pipewire"
    with DesktopSession(**options) as desktop:
        yield desktop
    assert not desktop.strays, f"processes left running after tear-down: {desktop.strays}"


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run the end-to-end tests through ctest")
    if not os.access(path, os.X_OK):
        pytest.fail(f"{variable}={path} is not a program: build it first")
    return path


@pytest.fixture
def pellamor_bin():
    """The program with the real catalogue."""
    return _program("PELLAMOR_BIN")


@pytest.fixture
def test_catalogue_bin():
    """The program with the test catalogue (short tracks of steady tone)."""
    return _program("PELLAMOR_TEST_BIN")


@pytest.fixture
def source_dir():
    return os.environ.get("PELLAMOR_SOURCE_DIR") or os.path.abspath(
        os.path.join(os.path.dirname(__file__), "..", ".."))
