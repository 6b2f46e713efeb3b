"""The dancer window on a real desktop: its place and size without a frame,
the red colour key cut out of it (the root background shows through and
clicks pass to the window below), the dance through the committed frames,
the drag with the left button alone (with and without a window manager),
stay-on-top and the exit button."""

import os
import time

import numpy as np
import pytest

from desktop_session import wait_until
from pellamor import (DANCER_SIZE, FRAME_COUNT, Driver, committed_frames, dance_pace,
                      dancer_window, frame_on_screen, frames_seen, start, temp_files)

BACKGROUND = (0x80, 0x80, 0x80)  # the session's root colour, #808080
TICK_S = 0.070


@pytest.fixture(scope="module")
def frames():
    return committed_frames(BACKGROUND)


def wait_for_frame(session, window, frames, timeout=5.0):
    return wait_until(lambda: frame_on_screen(session, window, frames), timeout,
                      message="a screenshot showing one of the committed frames")


def point_in(frames, red, near):
    """A point of the window that is red in every frame (red=True) or in
    none (red=False), the one nearest to `near`."""
    masks = np.array([mask for _, mask in frames])
    wanted = masks.all(axis=0) if red else ~masks.any(axis=0)
    ys, xs = np.nonzero(wanted)
    assert len(xs), "no such point in the committed frames"
    best = np.argmin((xs - near[0]) ** 2 + (ys - near[1]) ** 2)
    return int(xs[best]), int(ys[best])


@pytest.mark.parametrize("seen, counted", [
    # From the first capture of a new frame to the last: 2 ticks over 0.2 s.
    ([(0.0, 5), (0.1, 6), (0.2, 7), (0.3, 8)], (2, 0.2)),
    # Round the loop, 45 -> 1 -> 2; a capture between two frames is passed over.
    ([(0.0, 44), (0.1, None), (0.2, 45), (0.3, 2), (0.4, 2)], (2, 0.1)),
    # A pair further apart than 0.3 s is left out, time and ticks both.
    ([(0.0, 1), (0.1, 2), (0.6, 30), (0.7, 31)], (1, 0.1)),
    # Standing still, or a single change: nothing to count.
    ([(0.0, 9), (0.1, 9), (0.2, 9)], (0, 0.0)),
    ([(0.0, 9), (0.1, 10)], (0, 0.0)),
], ids=["steady", "round-the-loop", "gap", "still", "one-change"])
def test_the_pace_counts_ticks_between_captures_of_whole_frames(seen, counted):
    ticks, seconds = dance_pace(seen)
    assert (ticks, round(seconds, 6)) == counted


def test_window_is_centred_without_frame_and_named(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    screen = session.x.screen_rect()
    geometry = session.x.geometry(window)
    assert (geometry.width, geometry.height) == DANCER_SIZE
    assert (geometry.x, geometry.y) == ((screen.width - 249) // 2, (screen.height - 225) // 2)
    # A managed window (so the close guard applies) that the window manager
    # gives no frame, named in the window list by the application title.
    assert session.x.property(window, "_NET_FRAME_EXTENTS").replace(" ", "") == "0,0,0,0"
    assert hex(window) in session.x.property("root", "_NET_CLIENT_LIST")
    assert session.x.wm_name(window) == "Pellamor"
    extents = session.x.shape_extents(window)
    assert extents is not None and extents.width < 249 and extents.height < 225
    assert prog.stop() == 0


def test_red_shows_the_background_and_frames_dance_in_order(session, test_catalogue_bin, frames):
    prog, _, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_frame(session, window, frames)
    # Captures of the window a tick or two apart, each at a known moment.
    seen = [(t, n) for t, n in frames_seen(session, window, frames, 2.0, interval_ms=100) if n]
    print("timing: frames seen:", [(round(t - seen[0][0], 3), n) for t, n in seen])
    assert len(seen) >= 6, f"only {len(seen)} captures matched a committed frame"
    assert len({n for _, n in seen}) >= 3
    # Each frame follows the last by as many ticks as the time between them
    # (allowing for a late tick or two).
    for (t0, n0), (t1, n1) in zip(seen, seen[1:]):
        advanced = (n1 - n0) % FRAME_COUNT
        expected = (t1 - t0) / TICK_S
        assert abs(advanced - expected) <= 0.25 * expected + 3, (n0, n1, t1 - t0)
    assert prog.stop() == 0


@pytest.mark.parametrize("button, key, moves", [
    (1, None, True),
    (1, "ctrl", False),
    (3, None, False),
], ids=["left", "ctrl+left", "right"])
def test_drag_with_the_left_button_alone_moves_the_window(session, test_catalogue_bin, frames,
                                                         button, key, moves):
    prog, _, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    before = session.x.geometry(window)
    grab_x, grab_y = point_in(frames, red=False, near=(124, 100))
    start_point = (before.x + grab_x, before.y + grab_y)
    distance = (-150, 90)
    if key:
        session.x.run("xdotool", "keydown", key)
    try:
        session.x.drag(start_point, (start_point[0] + distance[0], start_point[1] + distance[1]),
                       button=button)
    finally:
        if key:
            session.x.run("xdotool", "keyup", key)
    expected = (before.x + distance[0], before.y + distance[1]) if moves else (before.x, before.y)
    if moves:
        wait_until(lambda: tuple(session.x.geometry(window)[:2]) == expected, 3,
                   message=f"the dancer moved to {expected}")
    else:
        time.sleep(0.3)  # time enough for a move that should not come
    after = session.x.geometry(window)
    assert (after.x, after.y) == expected
    if moves:
        # The window manager's move has ended: the next drag moves it again.
        again = (after.x + grab_x, after.y + grab_y)
        session.x.drag(again, (again[0] + 60, again[1] - 40))
        wait_until(lambda: tuple(session.x.geometry(window)[:2]) == (after.x + 60, after.y - 40),
                   3, message="the dancer moved again")
    assert prog.stop() == 0


@pytest.mark.session(window_manager=False, tray=False)
def test_drag_without_a_window_manager_moves_the_window_itself(session, test_catalogue_bin,
                                                               frames):
    prog, _, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    before = session.x.geometry(window)
    grab_x, grab_y = point_in(frames, red=False, near=(124, 100))
    start_point = (before.x + grab_x, before.y + grab_y)
    session.x.drag(start_point, (start_point[0] + 200, start_point[1] - 120), steps=8)
    wanted = (before.x + 200, before.y - 120)
    try:
        wait_until(lambda: tuple(session.x.geometry(window)[:2]) == wanted, 3,
                   message=f"the dancer moved to {wanted}")
    finally:
        print("moved to", session.x.geometry(window)[:2])
    assert prog.stop() == 0


def test_a_click_on_red_reaches_the_window_below(session, test_catalogue_bin, frames):
    screen = session.x.screen_rect()
    below = session.start_program(["xev", "-event", "button", "-geometry",
                                   f"400x360+{screen.width // 2 - 200}+{screen.height // 2 - 180}"])
    # xev names its window but does not say its process.
    below_window = session.x.wait_for_window(name="^Event Tester$")
    wait_until(lambda: session.x.is_viewable(below_window), 5)
    prog, _, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    place = session.x.geometry(window)

    # A click on the figure stays with the dancer.
    figure_x, figure_y = point_in(frames, red=False, near=(124, 100))
    session.x.click(place.x + figure_x, place.y + figure_y)
    time.sleep(0.5)
    assert "ButtonPress" not in below.stdout

    # One on red goes through (and the window manager raises the window below).
    red_x, red_y = point_in(frames, red=True, near=(40, 200))
    session.x.click(place.x + red_x, place.y + red_y)
    wait_until(lambda: "ButtonPress" in below.stdout, 3, message="the click below the dancer")
    assert prog.stop() == 0


def test_stay_on_top_sets_and_clears_above_on_the_same_window(session, test_catalogue_bin):
    driver = Driver(session, test_catalogue_bin)
    place = session.x.geometry(driver.window)
    for on in (True, False, True, False):
        driver.command(f"stay-on-top {int(on)}")
        wait_until(lambda: ("_NET_WM_STATE_ABOVE" in session.x.net_wm_state(driver.window)) == on,
                   3, message=f"_NET_WM_STATE_ABOVE {'set' if on else 'cleared'}")
        assert session.x.geometry(driver.window) == place
        assert dancer_window(session, driver.prog) == driver.window
    driver.close()
    assert driver.prog.stop() == 0


def test_exit_button_once_shown_quits_and_removes_the_temporary_file(session, test_catalogue_bin):
    driver = Driver(session, test_catalogue_bin)
    place = session.x.geometry(driver.window)
    button = (place.x + 228, place.y + 2, 16, 16)
    wait_until(lambda: temp_files(session), 5, message="the temporary file")

    assert np.all(session.x.screenshot(button) == BACKGROUND)
    driver.command("exit-button 1")
    wait_until(lambda: not np.all(session.x.screenshot(button) == BACKGROUND), 3,
               message="the exit button on screen")
    extents = session.x.shape_extents(driver.window)
    assert extents.x + extents.width >= 244 and extents.y <= 2

    session.x.click(place.x + 236, place.y + 10)
    assert driver.prog.wait(5) == 0
    assert not temp_files(session)
    driver.close()
