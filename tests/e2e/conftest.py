"""Fixtures for the end-to-end tests: a fresh private desktop session per
test, and where the programs under test are.

    @pytest.mark.session(tray=False)      # options of DesktopSession
    def test_something(session): ...

    @pytest.mark.parametrize("sound_server", SOUND_SERVERS)
    def test_sound(session, sound_server): ...   # once on each sound server
"""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session"))

from desktop_session import DesktopSession  # noqa: E402


def pytest_configure(config):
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
