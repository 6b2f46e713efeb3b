"""The dancer under a compositor that ignores X window shapes: headless sway
with XWayland (wlroots), screenshots by grim. Only the figure shows over the
desktop's background: no box, no trails of earlier frames, no border; a
drag on the figure with a virtual pointer (the headless seat has none) moves
the dancer, the spot pressed staying under the pointer; the dancer stays on
the screen on every workspace; an error box at start opens above it; and the
program ends with 0 on SIGTERM there too. Also when QT_QPA_PLATFORM names
wayland, where a build without layer shell runs through XWayland all the
same. Skipped, saying why, where sway cannot run here. On a build with layer
shell these run the XWayland path that QT_QPA_PLATFORM=xcb chooses;
test_layer_shell.py tries the native one."""

import glob
import json
import os
import shutil
import time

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


def start_in(sway, test_catalogue_bin, env=None):
    """Starts a copy of the program where sway's user can run it; returns its PID."""
    program = os.path.join(sway.shared_dir, "pellamor-test-catalogue")
    shutil.copy(test_catalogue_bin, program)
    os.chmod(program, 0o755)
    return sway.start_program(program,
                              env_extra=xwayland_env(program, env or {"SDL_AUDIODRIVER": "dummy"}))


def shows_a_frame(sway, place, frames):
    x, y, width, height = place
    window = sway.screenshot()[y:y + height, x:x + width]
    return any(np.array_equal(window, expected) for expected, _ in frames)


def test_the_dancer_is_on_every_workspace(sway, test_catalogue_bin):
    pid = start_in(sway, test_catalogue_bin)
    place = the_dancer(sway)
    frames = committed_frames(BACKGROUND)
    for workspace in ["2", "3", "1"]:
        sway.command("workspace", workspace)
        wait_until(lambda: any(w["focused"] and w["name"] == workspace for w in
                               json.loads(sway.command("-t", "get_workspaces"))), 3,
                   message=f"workspace {workspace} shown")
        wait_until(lambda: shows_a_frame(sway, place, frames), 5,
                   message=f"the dancer seen on workspace {workspace}")
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()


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


def test_while_dragged_the_spot_pressed_stays_under_the_pointer(sway, test_catalogue_bin):
    """Timing-independent: after each motion the test waits until the dancer has
    settled before the pointer moves on."""
    pid = start_in(sway, test_catalogue_bin)
    x, y, _, _ = the_dancer(sway)
    masks = np.array([mask for _, mask in committed_frames(BACKGROUND)])
    figure = np.argwhere(~masks.any(axis=0))
    fy, fx = figure[np.argmin((figure[:, 1] - 124) ** 2 + (figure[:, 0] - 100) ** 2)]
    offset = (int(fx), int(fy))  # the pointer's place in the window at the press
    steps = 5
    gates = [os.path.join(sway.shared_dir, f"step-{n}") for n in range(steps)]
    actions = ["sleep", 0.5, "move", x + offset[0], y + offset[1], "sleep", 0.2, "down",
               "sleep", 0.1]
    pointers = [(x + offset[0] + 30 * n, y + offset[1] + 20 * n) for n in range(1, steps + 1)]
    for (px, py), gate in zip(pointers, gates):
        actions += ["move", px, py, "await", gate]
    helper = sway.pointer_in_background(*actions, "up")
    errors = []
    try:
        for (px, py), gate in zip(pointers, gates):
            want = (px - offset[0], py - offset[1])

            def settled():
                place = the_dancer(sway)[:2]
                time.sleep(0.15)
                return place if the_dancer(sway)[:2] == place and place != (x, y) else None
            try:
                place = wait_until(lambda: (lambda p: p if p == want else None)(settled()), 3)
            except TimeoutError:
                place = settled() or the_dancer(sway)[:2]
            errors.append((place[0] - want[0], place[1] - want[1]))
            open(gate, "w").close()
        helper.wait(10)
    finally:
        for gate in gates:
            open(gate, "w").close()
        helper.wait(10)
    print("the dancer's offset from the pointer after each motion, less the press's:", errors)
    assert all(abs(dx) <= 1 and abs(dy) <= 1 for dx, dy in errors), errors
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()


def test_an_error_box_at_start_opens_above_the_dancer(sway, test_catalogue_bin):
    # No sound server and no sound device: the first track fails to open.
    pid = start_in(sway, test_catalogue_bin, {"PULSE_SERVER": "unix:/nonexistent",
                                              "SDL_AUDIODRIVER": "alsa",
                                              "ALSA_CONFIG_PATH": "/nonexistent"})
    dancer = the_dancer(sway)

    def the_box():
        found = [rect for title, rect in sway.views()
                 if title == "Pellamor" and tuple(rect[2:]) != DANCER_SIZE]
        return found[0] if found else None
    wait_until(the_box, 10, message="the error box")

    # sway stacks floating windows in the order of focus; the program gives the box the focus
    # a moment after it shows (before that, one picture of the dance over it was seen).
    def the_box_focused():
        focused = sway.focused_view()
        return focused[1] if focused and focused[1] == the_box() else None
    box = wait_until(the_box_focused, 5, message="the error box with the focus")
    x, y = max(box[0], dancer[0]), max(box[1], dancer[1])
    width = min(box[0] + box[2], dancer[0] + dancer[2]) - x
    height = min(box[1] + box[3], dancer[1] + dancer[3]) - y
    assert width > 50 and height > 50, ("the box lies over the dancer", box, dancer)
    # Where the two overlap, only the box shows: nothing of the dance shows through.
    seen = set()
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        seen.add(sway.screenshot()[y:y + height, x:x + width].tobytes())
    assert len(seen) == 1, f"the dance showed through the box in {len(seen)} pictures"
    assert sway.stop_program(pid)
