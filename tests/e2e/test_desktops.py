"""The program among other windows on a real desktop: its own icon on every
window (read back from _NET_WM_ICON, as a taskbar reads it), error boxes that
are never covered by the dancer, an open about window brought forward again,
the dancer on every workspace, and the colour key under a compositing
manager (xcompmgr), which may start and stop while the program runs, with
the exit button where it is."""

import os
import subprocess
import time

import numpy as np
import pytest

from desktop_session import wait_until
from pellamor import (Driver, choose, committed_frames, dancer_window, error_boxes,
                      frame_on_screen, icon_of, start, activate_another_program,
                      window_of_size)

BACKGROUND = (0x80, 0x80, 0x80)
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
ABOUT_SIZE = (367, 533)


@pytest.fixture(scope="module")
def frames():
    return committed_frames(BACKGROUND)


# --- the application's icon ---------------------------------------------

def net_wm_icon(session, window):
    """The images of a window's _NET_WM_ICON: {size: height x width x 4 RGBA}."""
    # xprop reads the first few kilobytes of a property unless told more.
    out = session.x.run("xprop", "-len", 1 << 24, "-id", window, "-f", "_NET_WM_ICON", "32c",
                        "_NET_WM_ICON").decode()
    assert "=" in out, f"no _NET_WM_ICON on {window:#x}: {out.strip()}"
    values = np.array([int(v) for v in out.split("=", 1)[1].split(",")], dtype=np.uint64)
    images = {}
    while len(values) >= 2:
        width, height = int(values[0]), int(values[1])
        argb = values[2:2 + width * height].astype(np.uint32).reshape(height, width)
        values = values[2 + width * height:]
        rgba = np.stack([(argb >> 16) & 255, (argb >> 8) & 255, argb & 255, argb >> 24], axis=2)
        images[width] = rgba.astype(np.uint8)
    return images


def icon_file(source_dir, size):
    raw = subprocess.run(["convert", os.path.join(source_dir, "assets", "icon",
                                                  f"pellamor-{size}.png"),
                          "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(size, size, 4)


def assert_carries_the_application_icon(session, window, source_dir, what):
    images = net_wm_icon(session, window)
    assert sorted(images) == ICON_SIZES, f"{what}: icon sizes {sorted(images)}"
    for size in (16, 48, 256):
        got, want = images[size].astype(int), icon_file(source_dir, size).astype(int)
        opaque = want[:, :, 3] == 255
        assert np.abs(got[:, :, 3] - want[:, :, 3]).max() <= 1, f"{what}: alpha of {size}"
        assert np.abs(got[opaque][:, :3] - want[opaque][:, :3]).max() <= 1, \
            f"{what}: colours of the {size}-pixel image"


def test_every_window_carries_the_application_icon(session, test_catalogue_bin, source_dir):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    assert_carries_the_application_icon(session, dancer, source_dir, "the dancer")
    icon = icon_of(session, prog)
    choose(session, prog, icon, "s")
    settings = session.x.wait_for_window(pid=prog.pid, name="^Einstellungen$")
    assert_carries_the_application_icon(session, settings, source_dir, "the settings window")
    choose(session, prog, icon, "b")
    about = session.x.wait_for_window(pid=prog.pid, name="^Über")
    assert_carries_the_application_icon(session, about, source_dir, "the about window")
    assert prog.stop() == 0


# --- error boxes ----------------------------------------------------------

def overlap(a, b):
    return (max(a.x, b.x) < min(a.x + a.width, b.x + b.width) and
            max(a.y, b.y) < min(a.y + a.height, b.y + b.height))


def assert_box_uncovered_over_the_dance(session, box, dancer):
    """The box lies over the dancing figure, and all of it stays the same
    while the figure dances on around it: nothing of the dance shows inside."""
    box_place, dancer_place = session.x.geometry(box), session.x.geometry(dancer)
    assert overlap(box_place, dancer_place), (box_place, dancer_place)
    shots = set()
    dance = set()
    for _ in range(8):
        shots.add(session.x.screenshot(box_place).tobytes())
        dance.add(session.x.screenshot(dancer_place).tobytes())
        time.sleep(0.09)
    assert len(dance) > 1, "the dancer did not dance"
    assert len(shots) == 1, "the dance shows through the error box"


@pytest.mark.session(sound=False)
def test_error_boxes_stay_above_the_dancer_on_top_or_not(session, test_catalogue_bin, source_dir):
    # No sound server and no sound card: every track fails to open.
    driver = Driver(session, test_catalogue_bin)
    prog = driver.prog
    first = wait_until(lambda: error_boxes(session, prog), 5, message="the first error box")[0]
    time.sleep(0.3)
    assert_box_uncovered_over_the_dance(session, first, driver.window)
    assert_carries_the_application_icon(session, first, source_dir, "the error box")

    driver.command("stay-on-top 1")
    wait_until(lambda: "_NET_WM_STATE_ABOVE" in session.x.net_wm_state(driver.window), 3)
    session.x.run("wmctrl", "-i", "-c", hex(first))
    wait_until(lambda: not error_boxes(session, prog), 5, message="the first box closed")
    choose(session, prog, icon_of(session, prog), "n")
    second = wait_until(lambda: error_boxes(session, prog), 5, message="the next error box")[0]
    time.sleep(0.3)
    assert_box_uncovered_over_the_dance(session, second, driver.window)
    driver.close()
    assert prog.stop() == 0


# --- the about window -----------------------------------------------------

@pytest.mark.parametrize("minimised", [False, True], ids=["covered", "minimised"])
def test_uber_brings_an_open_about_window_forward(session, test_catalogue_bin, minimised):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    choose(session, prog, icon, "b")
    about = window_of_size(session, prog, ABOUT_SIZE, "the about window")
    wait_until(lambda: session.x.active_window() == about, 5, message="the about window active")
    activate_another_program(session)
    if minimised:
        session.x.run("xdotool", "windowminimize", about)
        wait_until(lambda: not session.x.is_viewable(about), 5)

    choose(session, prog, icon, "b")
    wait_until(lambda: session.x.active_window() == about, 5, message="the about window in front")
    assert session.x.is_viewable(about)
    assert [w for w in session.x.find_windows(pid=prog.pid, name="^Über")] == [about]
    assert prog.stop() == 0


# --- workspaces -----------------------------------------------------------

def current_desktop(session):
    return int(session.x.property("root", "_NET_CURRENT_DESKTOP"))


def test_the_dancer_is_on_every_workspace_and_the_other_windows_stay_on_theirs(
        session, test_catalogue_bin, frames):
    driver = Driver(session, test_catalogue_bin)
    prog, dancer = driver.prog, driver.window
    assert int(session.x.property(dancer, "_NET_WM_DESKTOP")) == 0xFFFFFFFF
    choose(session, prog, icon_of(session, prog), "s")
    settings = session.x.wait_for_window(pid=prog.pid, name="^Einstellungen$")
    session.x.run("xdotool", "windowmove", settings, 0, 40)  # not over the dancer

    for stay_on_top, workspace in [(False, 1), (True, 2), (False, 0), (False, 3)]:
        driver.command(f"stay-on-top {int(stay_on_top)}")
        session.x.run("wmctrl", "-s", workspace)
        wait_until(lambda: current_desktop(session) == workspace, 3,
                   message=f"workspace {workspace + 1}")
        assert int(session.x.property(dancer, "_NET_WM_DESKTOP")) == 0xFFFFFFFF
        wait_until(lambda: session.x.is_viewable(dancer), 3, message="the dancer mapped")
        wait_until(lambda: frame_on_screen(session, dancer, frames), 5,
                   message=f"the dancer shown on workspace {workspace + 1}")
        assert session.x.is_viewable(settings) == (workspace == 0), \
            f"the settings window on workspace {workspace + 1}"
    driver.close()
    assert prog.stop() == 0


# --- a compositing manager ------------------------------------------------

def window_depth(session, window):
    out = session.x.run("xwininfo", "-id", window).decode()
    return int(out.split("Depth:")[1].split()[0])


def start_compositor(session):
    compositor = session.start_program(["xcompmgr"])
    wait_until(lambda: compositor_running(session), 5, message="xcompmgr running")
    return compositor


def compositor_running(session):
    # The window xcompmgr makes to own the compositing manager's selection.
    return bool(session.x.find_windows(name="^xcompmgr$", visible=False))


def assert_looks_as_without_compositor(session, window, frames):
    number = wait_until(lambda: frame_on_screen(session, window, frames), 5,
                        message="a screenshot showing a committed frame exactly")
    assert 1 <= number <= 45


def red_and_figure_points(frames):
    masks = np.array([mask for _, mask in frames])
    red = np.argwhere(masks.all(axis=0))
    figure = np.argwhere(~masks.any(axis=0))
    near = lambda points, x, y: tuple(int(v) for v in points[np.argmin(
        (points[:, 1] - x) ** 2 + (points[:, 0] - y) ** 2)][::-1])
    return near(red, 40, 200), near(figure, 124, 100)


def test_under_a_compositor_the_key_is_transparent_and_clicks_on_it_go_through(
        session, test_catalogue_bin, frames, source_dir):
    compositor = start_compositor(session)
    screen = session.x.screen_rect()
    below = session.start_program(["xev", "-event", "button", "-geometry",
                                   f"400x360+{screen.width // 2 - 200}+{screen.height // 2 - 180}"])
    below_window = session.x.wait_for_window(name="^Event Tester$")
    wait_until(lambda: session.x.is_viewable(below_window), 5)
    session.x.run("xdotool", "windowmove", below_window, 0, 0)  # out of the way for the shots
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    assert window_depth(session, dancer) == 32
    # The window is made earlier here, before the icon is known: it gets it all the same.
    assert_carries_the_application_icon(session, dancer, source_dir, "the ARGB dancer")
    # No bounding shape: the whole window is drawn, the red transparent.
    assert session.x.shape_extents(dancer) in (None, (0, 0, 249, 225))
    assert_looks_as_without_compositor(session, dancer, frames)

    # The input shape still follows the figure.
    session.x.run("xdotool", "windowmove", below_window,
                  screen.width // 2 - 200, screen.height // 2 - 180)
    session.x.run("xdotool", "windowraise", dancer)
    time.sleep(0.3)
    place = session.x.geometry(dancer)
    (red_x, red_y), (figure_x, figure_y) = red_and_figure_points(frames)
    session.x.click(place.x + figure_x, place.y + figure_y)
    time.sleep(0.5)
    assert "ButtonPress" not in below.stdout
    session.x.click(place.x + red_x, place.y + red_y)
    wait_until(lambda: "ButtonPress" in below.stdout, 3, message="the click below the dancer")
    below.stop()

    # The compositor goes and comes back: the same window, bounding shape and
    # back, and the same picture on the screen throughout.
    compositor.stop()
    wait_until(lambda: (lambda e: e is not None and e.width < 249)(session.x.shape_extents(dancer)),
               3, message="the bounding shape back without a compositor")
    assert_looks_as_without_compositor(session, dancer, frames)
    start_compositor(session)
    wait_until(lambda: session.x.shape_extents(dancer) in (None, (0, 0, 249, 225)), 3,
               message="the bounding shape gone again under the compositor")
    assert_looks_as_without_compositor(session, dancer, frames)
    assert dancer_window(session, prog) == dancer
    assert prog.stop() == 0


def test_a_compositor_that_starts_later_leaves_a_plain_window_its_bounding_shape(
        session, test_catalogue_bin, frames):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    assert window_depth(session, dancer) == 24
    start_compositor(session)
    time.sleep(0.5)
    extents = session.x.shape_extents(dancer)
    assert extents is not None and extents.width < 249
    assert_looks_as_without_compositor(session, dancer, frames)
    assert dancer_window(session, prog) == dancer
    assert prog.stop() == 0


def test_under_a_compositor_the_exit_button_shows_where_it_is_and_quits(
        session, test_catalogue_bin, source_dir):
    start_compositor(session)
    driver = Driver(session, test_catalogue_bin)
    place = session.x.geometry(driver.window)
    assert window_depth(session, driver.window) == 32
    button = (place.x + 228, place.y + 2, 16, 16)
    assert np.all(session.x.screenshot(button) == BACKGROUND)
    driver.command("exit-button 1")
    expected = subprocess.run(["convert", os.path.join(source_dir, "assets", "pictures", "exit.jpg"),
                               "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    expected = np.frombuffer(expected, np.uint8).reshape(16, 16, 3).astype(int)
    wait_until(lambda: np.abs(session.x.screenshot(button).astype(int) - expected).mean() < 6, 3,
               message="the exit button drawn at the dancer's top right")
    session.x.click(place.x + 236, place.y + 10)
    assert driver.prog.wait(5) == 0
    driver.close()
