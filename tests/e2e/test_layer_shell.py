"""The dancer as a layer surface on a compositor with layer shell: headless
sway, native Wayland, screenshots by grim and a virtual pointer. Centred on
the output at start, only the figure shows over the background, on every
workspace; a click beside the figure reaches the window below while the
figure keeps its own (through XWayland too, with QT_QPA_PLATFORM=xcb: the
Xwayland of Debian 13 gives the X input shape to the Wayland surface); a
drag on the figure moves it with the pointer; an error box at start stands
above the figure (which goes beneath ordinary windows while a box is open)
until it is closed.
Skipped, saying why, on a build without layer shell (layer-shell-qt for
Qt 6 was not found, as on Debian 12) or where sway cannot run here."""

import os
import shutil
import time

import numpy as np
import pytest

from pellamor import DANCER_SIZE, committed_frames
from see_through import assert_only_the_figure_shows, built_with_layer_shell, frame_at
from sway_session import BACKGROUND, SCREEN, SwaySession
from waiting import wait_until

CENTRE = ((SCREEN[0] - DANCER_SIZE[0]) // 2, (SCREEN[1] - DANCER_SIZE[1]) // 2)
AT_CENTRE = (*CENTRE, *DANCER_SIZE)


@pytest.fixture
def sway(test_catalogue_bin):
    if not built_with_layer_shell(test_catalogue_bin):
        pytest.skip("built without layer shell (no layer-shell-qt for Qt 6): "
                    "the dancer runs through XWayland, as test_sway.py tries")
    why = SwaySession.unavailable()
    if why:
        pytest.skip(f"sway cannot run: {why}")
    with SwaySession() as session:
        yield session


def copy_for_sway(sway, program):
    """A copy of `program` that sway's user can run."""
    copy = os.path.join(sway.shared_dir, os.path.basename(program))
    shutil.copy(program, copy)
    os.chmod(copy, 0o755)
    return copy


def start_dancer(sway, test_catalogue_bin, env_extra=None):
    program = copy_for_sway(sway, test_catalogue_bin)
    return sway.start_program(program, env_extra={"SDL_AUDIODRIVER": "dummy", **(env_extra or {})})


def masks():
    return np.array([mask for _, mask in committed_frames(BACKGROUND)])


def nearest(points, x, y):
    """The point of `points` (rows of y, x) nearest to (x, y), as (x, y)."""
    py, px = points[np.argmin((points[:, 1] - x) ** 2 + (points[:, 0] - y) ** 2)]
    return int(px), int(py)


@pytest.mark.parametrize("platform", [None, "wayland"], ids=["unset", "QT_QPA_PLATFORM=wayland"])
def test_the_figure_stands_centred_see_through_on_every_workspace(sway, test_catalogue_bin,
                                                                 platform):
    pid = start_dancer(sway, test_catalogue_bin,
                       {"QT_QPA_PLATFORM": platform} if platform else None)
    seen = assert_only_the_figure_shows(sway, AT_CENTRE, BACKGROUND)
    print("frames seen at the centre:", seen)
    # A layer surface, not a window among the workspace's views.
    assert not [v for v in sway.views() if tuple(v[1][2:]) == DANCER_SIZE], sway.views()
    sway.swaymsg("workspace", "2")
    assert_only_the_figure_shows(sway, AT_CENTRE, BACKGROUND)
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()
    assert "XWayland" not in sway.output(), sway.output()


@pytest.mark.parametrize("platform", [None, "xcb"], ids=["native", "QT_QPA_PLATFORM=xcb"])
def test_a_click_beside_the_figure_reaches_the_window_below(sway, test_catalogue_bin, platform):
    target_bin = os.path.join(os.environ["PELLAMOR_BUILD_DIR"], "bin", "pellamor-click-target")
    target = copy_for_sway(sway, target_bin)
    sway.start_program(target, env_extra={"QT_QPA_PLATFORM": "wayland"}, name="target")
    wait_until(lambda: "shown" in sway.program_stdout("target"), 10, message="the click target")
    (tx, ty, _, _), = wait_until(
        lambda: [rect for title, rect in sway.views() if title == "click target"], 10,
        message="the click target among sway's views")
    pid = start_dancer(sway, test_catalogue_bin,
                       {"QT_QPA_PLATFORM": platform} if platform else None)
    x, y = CENTRE
    if platform:  # an XWayland window among sway's views
        x, y, _, _ = wait_until(lambda: next((r for t, r in sway.views() if t == "Pellamor"), None),
                                10, message="the dancer among sway's views")
    # The figure is up once the centre no longer shows the window below alone.
    plain = sway.screenshot()[ty + 5, tx + 5]
    wait_until(lambda: np.any(sway.screenshot()[CENTRE[1]:CENTRE[1] + DANCER_SIZE[1],
                                                CENTRE[0]:CENTRE[0] + DANCER_SIZE[0]] != plain),
               10, message="the dancer over the click target")

    every = masks()
    never_figure = np.argwhere(every.all(axis=0))  # the key colour in every frame
    always_figure = np.argwhere(~every.any(axis=0))
    beside = nearest(never_figure, 60, 112)
    on_figure = nearest(always_figure, 124, 100)
    bx, by = x + beside[0], y + beside[1]
    fx, fy = x + on_figure[0], y + on_figure[1]
    # The figure first: had it let the click through, the window below would
    # say so before it tells of the click beside.
    sway.pointer("sleep", 0.5, "move", fx, fy, "sleep", 0.1, "down", "sleep", 0.05, "up",
                 "sleep", 0.2, "move", bx, by, "sleep", 0.1, "down", "sleep", 0.05, "up")
    presses = wait_until(lambda: [line for line in sway.program_stdout("target").splitlines()
                                  if line.startswith("press ")], 5,
                         message="the click beside the figure reaching the window below")
    print("the window below heard:", presses, "clicked beside at", (bx, by),
          "on the figure at", (fx, fy))
    assert presses == [f"press {bx - tx} {by - ty}"], presses
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()


def test_a_drag_on_the_figure_moves_it_with_the_pointer(sway, test_catalogue_bin):
    pid = start_dancer(sway, test_catalogue_bin)
    assert_only_the_figure_shows(sway, AT_CENTRE, BACKGROUND, shots_wanted=1)
    start_x, start_y = (a + b for a, b in zip(CENTRE, nearest(np.argwhere(~masks().any(axis=0)),
                                                              124, 100)))
    steps = [a for i in range(1, 6) for a in ("move", start_x + 30 * i, start_y + 20 * i,
                                              "sleep", 0.03)]
    sway.pointer("sleep", 0.5, "move", start_x, start_y, "sleep", 0.2, "down", "sleep", 0.1,
                 *steps, "sleep", 0.05, "up")
    frames = committed_frames(BACKGROUND)

    def where_it_stands():
        shot = sway.screenshot()
        for dy in range(-4, 5):
            for dx in range(-4, 5):
                place = (CENTRE[0] + 150 + dx, CENTRE[1] + 100 + dy)
                if frame_at(shot, (*place, *DANCER_SIZE), frames):
                    return place
        return None
    moved = wait_until(where_it_stands, 5, message="the figure where the pointer took it")
    print("dragged by (150, 100): the figure moved by",
          (moved[0] - CENTRE[0], moved[1] - CENTRE[1]))
    # The spot pressed stays under the pointer.
    assert abs(moved[0] - CENTRE[0] - 150) <= 1 and abs(moved[1] - CENTRE[1] - 100) <= 1, moved
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()


def test_on_top_the_figure_stands_above_a_full_screen_window(sway, test_catalogue_bin):
    # Off, the top layer: above ordinary windows, beneath a full-screen one.
    # On ("Always OnTop"), the overlay layer: above that one too.
    target_bin = os.path.join(os.environ["PELLAMOR_BUILD_DIR"], "bin", "pellamor-click-target")
    target = copy_for_sway(sway, target_bin)
    sway.start_program(target, env_extra={"QT_QPA_PLATFORM": "wayland"}, name="target")
    wait_until(lambda: "click target" in [title for title, _ in sway.views()], 10,
               message="the click target among sway's views")
    sway.swaymsg('[title="click target"]', "fullscreen", "enable")
    driver_bin = os.path.join(os.environ["PELLAMOR_BUILD_DIR"], "bin", "pellamor-dancer-driver")
    driver = copy_for_sway(sway, driver_bin)
    commands = os.path.join(sway.shared_dir, "commands")
    os.mkfifo(commands, 0o666)
    os.chmod(commands, 0o666)
    sway.start_program(f"{driver} < {commands}", name="driver",
                       env_extra={"QT_QPA_PLATFORM": "wayland", "SDL_AUDIODRIVER": "dummy"})
    with open(commands, "w") as to_driver:
        def dancer_shows():
            centre = sway.screenshot()[CENTRE[1]:CENTRE[1] + DANCER_SIZE[1],
                                       CENTRE[0]:CENTRE[0] + DANCER_SIZE[0]]
            return bool(np.all(centre == (0, 0, 0), axis=2).any())  # the figure's outline

        def command(text):
            to_driver.write(text + "\n")
            to_driver.flush()
            wait_until(lambda: f"done {text}" in sway.program_stdout("driver"), 10,
                       message=f"the driver doing {text}")

        command("stay-on-top 1")
        wait_until(dancer_shows, 10, message="the dancer above the full-screen window")
        command("stay-on-top 0")
        wait_until(lambda: not dancer_shows(), 5, message="the dancer beneath it when not on top")
        command("stay-on-top 1")
        wait_until(dancer_shows, 5, message="the dancer above it again")


def test_an_error_box_stands_above_the_figure_until_it_is_closed(sway, test_catalogue_bin):
    # No sound server and no sound device: the first track fails to open, and
    # its report, an ordinary window, opens over the centre where the figure stands.
    pid = start_dancer(sway, test_catalogue_bin, {"PULSE_SERVER": "unix:/nonexistent",
                                                  "SDL_AUDIODRIVER": "alsa",
                                                  "ALSA_CONFIG_PATH": "/nonexistent"})
    box = wait_until(lambda: next((rect for title, rect in sway.views() if title == "Pellamor"),
                                  None), 10, message="the error box")
    x, y = max(box[0], CENTRE[0]), max(box[1], CENTRE[1])
    width = min(box[0] + box[2], CENTRE[0] + DANCER_SIZE[0]) - x
    height = min(box[1] + box[3], CENTRE[1] + DANCER_SIZE[1]) - y
    assert width > 50 and height > 50, ("the box lies over the figure", box, AT_CENTRE)
    # The figure is white inside its outline; the box's face and text never are.
    shots = 0
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline or shots < 2:
        overlap = sway.screenshot()[y:y + height, x:x + width]
        shots += 1
        white = int(np.all(overlap == 255, axis=2).sum())
        assert white == 0, f"the figure showed through the box ({white} white pixels, shot {shots})"
    # Closed, the box leaves the figure standing where it stood, in its own layer again.
    sway.swaymsg(f"[pid={pid}]", "kill")
    frames = committed_frames(BACKGROUND)
    wait_until(lambda: frame_at(sway.screenshot(), AT_CENTRE, frames) is not None, 10,
               message="the figure alone at the centre once the box was closed")
    assert sway.stop_program(pid)
    assert sway.exit_code() == 0, sway.output()
