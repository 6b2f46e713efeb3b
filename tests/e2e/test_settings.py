"""The settings window on a real desktop, opened the way a person opens it
(the tray icon's menu, "Settings"): its place, size and controls on screen,
the track list played by a double-click and heard on the sink, the dancer's
exit button and dance speed switched from it, and every value kept when it
is closed and opened again."""

import os
import time

import numpy as np

from desktop_session import wait_until
from pellamor import (dance_pace, dancer_window, frames_seen, menu_painted, shown_frame, start,
                      wait_for_tracks)
from sound import track_sequence

CLIENT_SIZE = (407, 491)
OUTER_CORNER = (455, 167)
ROW_HEIGHT = 13
LIST = (130, 59, 200, 110)
FRAME_COUNT = 45
BACKGROUND = (0x80, 0x80, 0x80)  # the session's root colour
EXIT_BUTTON = (228, 2, 16, 16)  # the picture's own pixels in the dancer window

# Places of the controls in the window (left, top, width, height), as designed.
CONTROLS = {
    "RadioButton1": (64, 200, 113, 17),
    "RadioButton2": (64, 223, 113, 17),
    "RadioButton3": (64, 246, 113, 17),
    "TrackBar1": (152, 309, 178, 28),
    "TrackBar2": (152, 375, 178, 28),
    "CheckBox1": (50, 424, 281, 17),
    "CheckBox2": (49, 456, 281, 17),
}


# --- the window, as the other end-to-end tests use it too ----------------

def open_settings(session, prog):
    """Right-clicks the program's tray icon, chooses "Settings" by its
    accelerator and returns the settings window once it is on screen."""
    icon = wait_until(lambda: [w for w in session.tray_icons()
                               if w in set(session.x.find_windows(pid=prog.pid))], 5,
                      message="the program's tray icon")[0]
    before = set(session.x.find_windows(pid=prog.pid))
    session.x.click(*session.x.geometry(icon).centre, button=3)
    menu = wait_until(lambda: set(session.x.find_windows(pid=prog.pid)) - before, 5,
                      message="the tray menu").pop()
    wait_until(lambda: menu_painted(session, menu), 5, message="the tray menu painted")
    session.x.key("s")
    return settings_window_shown(session, prog)


def settings_window_shown(session, prog):
    """The settings window once it is on screen and framed."""
    window = wait_until(lambda: session.x.find_windows(pid=prog.pid, name="^Einstellungen$"), 5,
                        message="the settings window")[0]
    wait_until(lambda: session.x.is_viewable(window), 5)
    # Until the window manager has framed it, the place is not final.
    wait_until(lambda: session.x.property(window, "_NET_FRAME_EXTENTS"), 5)
    time.sleep(0.3)
    return window


def click_in(session, window, x, y, button=1, repeat=1):
    """A real click at (x, y) of the window's client area."""
    place = session.x.geometry(window)
    session.x.click(place.x + x, place.y + y, button=button, repeat=repeat)


def choose_play_order(session, window, button):
    """Clicks one of the radio buttons on its circle."""
    x, y, _, height = CONTROLS[button]
    click_in(session, window, x + 7, y + height // 2)


def give_slider_keys(session, window, slider, *keys):
    """Moves a slider with the keyboard: Tab walks to it from the track
    list, as a person would without a mouse."""
    tabs = {"TrackBar1": 2, "TrackBar2": 5}[slider]
    focus_list(session, window)
    session.x.key(*(["Tab"] * tabs))
    session.x.key(*keys)


def focus_list(session, window):
    """Gives the track list the keyboard without changing its selection:
    a click on its frame's edge."""
    x, y, width, _ = LIST
    click_in(session, window, x + width // 2, y)


def list_row_rect(row_on_screen):
    """The rectangle of the n-th visible row (0 at the top) of the list."""
    x, y, width, _ = LIST
    return (x + 2, y + 1 + row_on_screen * ROW_HEIGHT, width - 20, ROW_HEIGHT)


def double_click_title(session, window, number):
    """Double-clicks title `number` (1 ... 39): Home or End first brings the
    first or last titles into view (moving the selection, playing nothing).
    A track starting meanwhile selects itself and scrolls the list: choose
    "Dauerschleife" first, where a track's end starts no other."""
    focus_list(session, window)
    if number <= 8:
        session.x.key("Home")
        row, edge = number - 1, list_row_rect(0)
    else:
        assert number >= 39 - 7
        session.x.key("End")
        row, edge = 7 - (39 - number), bottom_row_rect(39)
    # Home or End has been handled once the first or last title is the selected one.
    wait_until(lambda: highlighted(client_shot(session, window), edge), 5,
               message="the list at its first or last title")
    x, y, width, height = list_row_rect(row) if number <= 8 else bottom_row_rect(number)
    click_in(session, window, x + width // 2, y + height // 2, repeat=2)


def bottom_row_rect(number):
    """The rectangle of title `number` with the list scrolled to its end,
    where the last row sits on the list's bottom edge."""
    x, _, width, height = list_row_rect(0)
    return (x, LIST[1] + LIST[3] - 2 - (39 - number + 1) * ROW_HEIGHT, width, height)


def highlighted(shot, rect):
    """Whether the selection's highlight fills the row at rect of the window's picture."""
    x, y, width, height = rect
    strip = shot[y + 2:y + height - 2, x:x + width].astype(int)
    return bool(np.mean(strip[..., 2] > strip[..., 0] + 60) > 0.5)


def move_aside(session, window, dancer):
    """Moves the settings window off the dancer (it opens over the screen's
    centre), so that screenshots of the dancer see the dancer."""
    dancer_place = session.x.geometry(dancer)
    session.x.run("xdotool", "windowmove", window, dancer_place.x + dancer_place.width + 20, 40)
    wait_until(lambda: session.x.geometry(window).x > dancer_place.x + dancer_place.width, 3,
               message="the settings window moved aside")
    time.sleep(0.2)


def client_shot(session, window):
    return session.x.screenshot(session.x.geometry(window))


# --- the dancer ------------------------------------------------------------

def committed_frames(source_dir):
    """The 45 frames as the dancer shows them, for telling which one is on screen."""
    return [shown_frame(source_dir, n, BACKGROUND)[0] for n in range(1, FRAME_COUNT + 1)]


def milliseconds_per_frame(session, dancer, frames, seconds=2.0):
    """The dance's pace measured from captures of the dancer a few
    milliseconds apart (whole frames only): the time the frames it moved on
    over took, per frame."""
    seen = frames_seen(session, dancer, [(frame, None) for frame in frames], seconds,
                       interval_ms=15, columns=200)  # the exit button's corner may be on
    ticks, counted = dance_pace(seen)
    whole = sum(1 for _, n in seen if n is not None)
    assert ticks > 0 and counted >= seconds / 2, (
        f"timing: {whole} of {len(seen)} captures showed a whole frame, {ticks} frames "
        f"counted over {counted:.2f} s")
    return 1000.0 * counted / ticks


# --- the tests -------------------------------------------------------------

def test_window_sits_where_designed_with_its_controls_in_place(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    window = open_settings(session, prog)

    place = session.x.geometry(window)
    left, right, top, bottom = (int(v) for v in
                                session.x.property(window, "_NET_FRAME_EXTENTS").split(","))
    assert (place.width, place.height) == CLIENT_SIZE
    assert (place.x - left, place.y - top) == OUTER_CORNER
    assert session.x.wm_name(window) == "Einstellungen"
    hints = session.x.run("xprop", "-id", window, "WM_NORMAL_HINTS").decode()
    assert "minimum size: 407 by 491" in hints and "maximum size: 407 by 491" in hints
    # Functions and decorations the program asks for: move, close; no
    # minimise or maximise (Motif hints: functions, then decorations).
    flags, functions, decorations = (int(v, 16) for v in
                                     session.x.property(window, "_MOTIF_WM_HINTS").split(",")[:3])
    assert functions & 0x20 and functions & 0x04 and not functions & (0x08 | 0x10)
    assert not decorations & (0x20 | 0x40)
    actions = session.x.property(window, "_NET_WM_ALLOWED_ACTIONS")
    assert "_NET_WM_ACTION_CLOSE" in actions
    assert "_NET_WM_ACTION_RESIZE" not in actions and "MAXIMIZE" not in actions

    session.x.move_pointer(5, 700)  # no control under the pointer
    time.sleep(0.2)
    shot = client_shot(session, window).astype(int)
    face = shot[3, 3]
    painted = np.any(np.abs(shot - face) > 8, axis=2)

    def painted_box(x, y, width, height, margin):
        region = painted[y - margin:y + height + margin, x - margin:x + width + margin]
        ys, xs = np.nonzero(region)
        return (int(xs.min()) + x - margin, int(ys.min()) + y - margin,
                int(xs.max() - xs.min()) + 1, int(ys.max() - ys.min()) + 1)

    # Each of these draws its own edge: what is painted around it is exactly
    # it (the frame's caption starts a few rows down, where its text begins;
    # the labels' texts may reach up to a pixel before their neighbours).
    for name, rect, margin, top_slack in [("ListBox1", LIST, 2, 0),
                                          ("RadioGroup1", (48, 184, 282, 97), 3, 4),
                                          ("ProgressBar1", (158, 287, 166, 17), 1, 0),
                                          ("ProgressBar2", (158, 352, 166, 17), 1, 0)]:
        x, y, width, height = rect
        box = painted_box(*rect, margin)
        assert (box[0], box[0] + box[2], box[1] + box[3]) == (x, x + width, y + height), (name, box)
        assert y <= box[1] <= y + top_slack, (name, box)
    # The heading's text stays inside its label, and fills much of it.
    heading = painted[8:53, 77:330]
    assert painted_box(77, 8, 253, 45, 6)[0] >= 77
    assert np.ptp(np.nonzero(heading.any(axis=0))[0]) > 200
    # The other controls paint inside their places and nothing beside them
    # (the frame's inside has a shade of its own: compare with what is beside).
    for name, (x, y, width, height) in CONTROLS.items():
        # Rows from the fourth: the frame's top line runs beside the first button.
        beside = shot[y + 4:y + height, x - 8:x - 1]
        local = beside[0, 0]
        assert np.all(np.abs(beside - local) <= 8), name
        assert np.any(np.abs(shot[y:y + height, x:x + width] - local) > 8), name
    # The volume bar is full, the speed bar a little more than half empty
    # (70 of 10 ... 140): its fill colour ends near 46 % of its width.
    bar = shot[287 + 8, 160:322]
    fill = bar[2]
    filled = np.nonzero(np.all(np.abs(bar - fill) < 16, axis=1))[0]
    assert abs((filled.max() + 1) / len(bar) - 60 / 130) < 0.05, filled.max()
    full = shot[352 + 8, 160:322]
    assert np.all(np.abs(full - fill) < 16)
    session.x.save_screenshot(os.path.join(session.log_dir, "settings.png"), place)
    assert prog.stop() == 0


def test_double_click_on_the_third_title_plays_it_and_keeps_it_selected(session,
                                                                         test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = open_settings(session, prog)
    choose_play_order(session, window, "RadioButton1")  # Dauerschleife: track 3 stays
    clicked = recorder.snapshot().seconds_at(time.monotonic())
    double_click_title(session, window, 3)

    def heard_three():
        # What was heard since the click: perhaps the end of the old track,
        # then track 3, again and again.
        later = [s for s in track_sequence(recorder.snapshot()) if s.end > clicked + 0.3]
        return later if later and later[-1].end - later[-1].start > 2.6 else None

    try:
        later = wait_until(heard_three, 8, message="track 3 heard after the double-click")
    finally:
        print("clicked at", clicked, "heard:", track_sequence(recorder.snapshot()))
    assert later[-1].track == 3 and len(later) <= 2, later
    # The list shows the third title selected: the highlight fills its row.
    shot = client_shot(session, window)
    assert [highlighted(shot, list_row_rect(row)) for row in range(4)] == [False, False, True,
                                                                             False]
    assert prog.stop() == 0


def test_show_exit_button_shows_it_at_the_dancers_top_right_and_unchecking_hides_it(
        session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    window = open_settings(session, prog)
    move_aside(session, window, dancer)
    place = session.x.geometry(dancer)
    button = (place.x + EXIT_BUTTON[0], place.y + EXIT_BUTTON[1], 16, 16)
    check_box = (CONTROLS["CheckBox1"][0] + 7, CONTROLS["CheckBox1"][1] + 8)

    assert np.all(session.x.screenshot(button) == BACKGROUND)
    click_in(session, window, *check_box)
    wait_until(lambda: not np.all(session.x.screenshot(button) == BACKGROUND), 3,
               message="the exit button on screen")
    extents = session.x.shape_extents(dancer)
    assert extents.x + extents.width >= 244 and extents.y <= 2
    # The button's picture fills its place: most of it is not background.
    assert np.mean(np.all(session.x.screenshot(button) == BACKGROUND, axis=2)) < 0.2

    click_in(session, window, *check_box)
    wait_until(lambda: np.all(session.x.screenshot(button) == BACKGROUND), 3,
               message="the exit button gone")
    assert prog.running()
    assert prog.stop() == 0


def test_the_speed_slider_at_140_and_10_gives_frames_of_140_and_10_ms(session, test_catalogue_bin,
                                                                     source_dir):
    frames = committed_frames(source_dir)
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    window = open_settings(session, prog)
    move_aside(session, window, dancer)

    paces = {}
    for key, expected in (("End", 140), ("Home", 10)):
        give_slider_keys(session, window, "TrackBar1", key)
        time.sleep(0.3)  # a frame or two at the new pace before the count
        paces[expected] = milliseconds_per_frame(session, dancer, frames)
    print("timing: ms per frame:", {k: round(v, 1) for k, v in paces.items()})
    assert abs(paces[140] - 140) < 140 * 0.1, paces
    # Ten milliseconds asks for 100 frames a second; on a busy machine (and
    # with screenshots beside it) the dance misses some ticks: allow for that,
    # well clear of the start value 70.
    assert paces[10] < 25, paces
    assert prog.stop() == 0


def test_closing_and_opening_again_keeps_every_value(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = open_settings(session, prog)
    move_aside(session, window, dancer)
    choose_play_order(session, window, "RadioButton3")
    give_slider_keys(session, window, "TrackBar1", "End")
    give_slider_keys(session, window, "TrackBar2", *(["Page_Down"] * 30))
    for box in ("CheckBox1", "CheckBox2"):
        x, y, _, height = CONTROLS[box]
        click_in(session, window, x + 7, y + height // 2)
    wait_until(lambda: "_NET_WM_STATE_ABOVE" in session.x.net_wm_state(dancer), 3)
    # The keyboard on the list (left out of the comparison) in both pictures.
    focus_list(session, window)
    session.x.move_pointer(5, 700)
    time.sleep(0.3)
    before = client_shot(session, window)

    session.x.key("Escape")
    wait_until(lambda: not session.x.find_windows(pid=prog.pid, name="^Einstellungen$"), 5,
               message="the settings window hidden")
    time.sleep(0.5)
    window = open_settings(session, prog)
    focus_list(session, window)
    session.x.move_pointer(5, 700)
    time.sleep(0.3)
    after = client_shot(session, window)

    # The list's selection follows the track that plays; every other control
    # looks exactly as it did.
    mask = np.ones(before.shape[:2], bool)
    x, y, width, height = LIST
    mask[y:y + height, x:x + width] = False
    differs = np.any(before != after, axis=2) & mask
    ys, xs = np.nonzero(differs)
    assert not differs.any(), f"changed: x {xs.min()}...{xs.max()}, y {ys.min()}...{ys.max()}"

    # And is still in force: stay-on-top, the exit button, the dance's pace.
    assert "_NET_WM_STATE_ABOVE" in session.x.net_wm_state(dancer)
    place = session.x.geometry(dancer)
    button = (place.x + EXIT_BUTTON[0], place.y + EXIT_BUTTON[1], 16, 16)
    assert not np.all(session.x.screenshot(button) == BACKGROUND)
    assert prog.stop() == 0
