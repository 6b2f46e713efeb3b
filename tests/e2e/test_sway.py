"""The dancer under a compositor that ignores X window shapes: headless sway
with XWayland (wlroots), screenshots by grim. Only the figure shows over the
desktop's background: no box, no trails of earlier frames, no border; a
drag on the figure with a virtual pointer (the headless seat has none) moves
the dancer; and the program ends with 0 on SIGTERM there too. Also when
QT_QPA_PLATFORM names wayland, where a build without layer shell runs
through XWayland all the same. Skipped, saying why, where sway cannot run
here. On a build with layer shell these run the XWayland path that
QT_QPA_PLATFORM=xcb chooses; test_layer_shell.py tries the native one."""

import glob
import os
import shutil

import numpy as np
import pytest

from pellamor import DANCER_SIZE, committed_frames
from see_through import assert_only_the_figure_shows, built_with_layer_shell
from sway_session import BACKGROUND, SwaySession
from waiting import wait_until

XWAYLAND_SAID = ("pellamor: QT_QPA_PLATFORM=wayland cannot show the dancer's shape on this "
                 "desktop; Pellamor runs through XWayland instead\n")


@pytest.fixture
def sway():
    why = SwaySession.unavailable()
    if why:
        pytest.skip(f"sway cannot run: {why}")
    with SwaySession() as session:
        yield session


def the_dancer(sway):
    def find():
        for title, rect in sway.views():
            if title == "Pellamor" and tuple(rect[2:]) == DANCER_SIZE:
                return rect
        return None
    return wait_until(find, 10, message="the dancer among sway's views")


def xwayland_env(program, env):
    """`env` for the XWayland path: a build with layer shell takes it only
    when told to."""
    return dict(env, QT_QPA_PLATFORM="xcb") if built_with_layer_shell(program) else env


@pytest.mark.parametrize("platform", [None, "wayland"], ids=["unset", "QT_QPA_PLATFORM=wayland"])
def test_only_the_figure_shows_over_the_background(sway, test_catalogue_bin, platform):
    program = os.path.join(sway.shared_dir, "pellamor-test-catalogue")
    shutil.copy(test_catalogue_bin, program)  # where sway's user can run it
    os.chmod(program, 0o755)
    env = {"SDL_AUDIODRIVER": "dummy"}
    if platform:
        if built_with_layer_shell(program):
            pytest.skip("built with layer shell: on sway this is the native path "
                        "(test_layer_shell.py)")
        env["QT_QPA_PLATFORM"] = platform
    pid = sway.start_program(program, env_extra=xwayland_env(program, env))
    rect = the_dancer(sway)
    seen = assert_only_the_figure_shows(sway, rect, BACKGROUND)
    print("frames seen under sway:", seen)
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()
    if platform:
        assert sway.output().count(XWAYLAND_SAID) == 1, sway.output()
    else:
        assert "XWayland" not in sway.output()


def test_a_drag_on_the_figure_moves_the_dancer(sway, test_catalogue_bin):
    program = os.path.join(sway.shared_dir, "pellamor-test-catalogue")
    shutil.copy(test_catalogue_bin, program)
    os.chmod(program, 0o755)
    pid = sway.start_program(program, env_extra=xwayland_env(program, {"SDL_AUDIODRIVER": "dummy"}))
    x, y, width, height = the_dancer(sway)
    masks = np.array([mask for _, mask in committed_frames(BACKGROUND)])
    figure = np.argwhere(~masks.any(axis=0))
    fy, fx = figure[np.argmin((figure[:, 1] - 124) ** 2 + (figure[:, 0] - 100) ** 2)]
    start_x, start_y = x + int(fx), y + int(fy)
    steps = [a for i in range(1, 6) for a in ("move", start_x + 30 * i, start_y + 20 * i,
                                              "sleep", 0.03)]
    # The seat gains its pointer with the first one: XWayland takes it up first.
    sway.pointer("sleep", 0.5, "move", start_x, start_y, "sleep", 0.2, "down", "sleep", 0.1, *steps,
                 "sleep", 0.05, "up")
    moved = wait_until(lambda: (lambda r: r if r[:2] != (x, y) else None)(the_dancer(sway)), 5,
                       message="the dancer moved")
    print("dancer moved from", (x, y), "to", moved[:2])
    # The move follows the pointer from the step that began it: the first
    # step or two may go into beginning it.
    dx, dy = moved[0] - x, moved[1] - y
    assert 90 <= dx <= 152 and abs(dy - dx * 2 / 3) <= 3, (dx, dy)
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()


def test_platform_wayland_on_the_command_line_is_obeyed(sway, test_catalogue_bin):
    program = os.path.join(sway.shared_dir, "pellamor-test-catalogue")
    shutil.copy(test_catalogue_bin, program)
    os.chmod(program, 0o755)
    if built_with_layer_shell(program):
        pytest.skip("built with layer shell: on sway this is the native path "
                    "(test_layer_shell.py)")
    pid = sway.start_program(f"{program} -platform wayland",
                             env_extra={"SDL_AUDIODRIVER": "dummy"})
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*.so"):
        # Without Qt's Wayland platform (qt6-wayland) Qt can only say it tried.
        wait_until(lambda: 'platform plugin "wayland"' in sway.output(), 10,
                   message="Qt trying its Wayland platform")
        assert "XWayland" not in sway.output(), sway.output()
        return
    wait_until(lambda: ("Pellamor", "xdg_shell") in sway.shells(), 10,
               message="the dancer as a native Wayland window")
    assert ("Pellamor", "xwayland") not in sway.shells()
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()
    assert "XWayland" not in sway.output(), sway.output()
