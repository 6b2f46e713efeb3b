"""The tray icon and its menu on a real desktop: the XEmbed icon in the
session's tray host for the pointer and the keyboard, and the
StatusNotifierItem over D-Bus (with the tests' own watcher) for the hint and
the exact labels after the menu's accelerator pass."""

import os
import time

import numpy as np
import pytest

from desktop_session import wait_until
from pellamor import (activate_another_program, choose, dancer_window, icon_of, open_menu,
                      start, temp_files, wait_for_tracks)
from sound import sound_present, tracks_played
from status_notifier import start_watcher

MENU_LINES = 5
# Sound reaches the monitor late and the test tones end every 1.2 s: judge
# silence and sound over a stretch, after the latency has passed.
SETTLE_S = 1.2
STRETCH_S = 0.6


def text_lines(picture):
    """Bands of rows holding dark pixels (lines of text), gaps of under
    4 rows joined (an accelerator's underline sits just below its line)."""
    dark_rows = np.flatnonzero((picture.max(axis=2) < 110).any(axis=1))
    bands = []
    for row in dark_rows:
        if bands and row - bands[-1][1] < 4:
            bands[-1][1] = row
        else:
            bands.append([row, row])
    return bands


def sounding(recorder, seconds=STRETCH_S):
    recent = recorder.snapshot()
    return sound_present(recent.between(recent.seconds - seconds), min_windows=3)


def silent(recorder, seconds=STRETCH_S):
    recent = recorder.snapshot()
    return recent.seconds > seconds and not sound_present(recent.between(recent.seconds - seconds))


# --- the XEmbed icon ------------------------------------------------------

def test_icon_docks_and_the_right_button_opens_the_five_items_at_the_cursor(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)

    menu, (x, y) = open_menu(session, prog, icon)
    place = session.x.geometry(menu)
    screen = session.x.screen_rect()
    # At the cursor, moved left only as far as the screen's edge needs.
    assert abs(place.y - y) <= 1, (place, (x, y))
    assert place.x <= x <= place.x + place.width
    assert place.x == x or place.x + place.width == screen.width
    picture = session.x.screenshot(place)
    assert len(text_lines(picture[2:-2, 2:-2])) == MENU_LINES

    session.x.key("Escape")
    wait_until(lambda: menu not in session.x.find_windows(pid=prog.pid), 5)
    assert prog.running()
    assert prog.stop() == 0


def test_menu_accelerators_pause_play_and_next(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)

    choose(session, prog, icon, "p")  # "&Pause"
    wait_until(lambda: silent(recorder), 5, message="silence after Pause")
    heard_paused = tracks_played(recorder.snapshot())

    # The label now reads "&Play": the same key resumes.
    choose(session, prog, icon, "p")
    wait_until(lambda: sounding(recorder), 5, message="sound after Play")

    choose(session, prog, icon, "p")
    wait_until(lambda: silent(recorder), 5, message="silence after the second Pause")
    before_next = tracks_played(recorder.snapshot())
    # Next from the pause starts a new track from its beginning, a whole tone.
    choose(session, prog, icon, "n")
    wait_until(lambda: sounding(recorder), 5, message="sound after Next")
    time.sleep(SETTLE_S + 0.4)
    after_next = tracks_played(recorder.snapshot())
    assert len(after_next) > len(before_next) >= len(heard_paused) >= 1, (
        heard_paused, before_next, after_next)
    assert prog.running()
    assert prog.stop() == 0


@pytest.mark.parametrize("minimised", [False, True], ids=["behind another", "minimised"])
def test_a_left_click_makes_the_dancer_the_active_window(session, test_catalogue_bin, minimised):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    icon = icon_of(session, prog)
    activate_another_program(session)
    if minimised:
        session.x.run("xdotool", "windowminimize", dancer)
        wait_until(lambda: not session.x.is_viewable(dancer), 5)

    session.x.click(*session.x.geometry(icon).centre)
    wait_until(lambda: session.x.active_window() == dancer, 5, message="the dancer active")
    assert session.x.is_viewable(dancer)
    assert prog.stop() == 0


def test_settings_and_about_open_from_the_menu(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)

    choose(session, prog, icon, "s")  # "&Settings"
    settings = session.x.wait_for_window(pid=prog.pid, name="^Einstellungen$")
    wait_until(lambda: session.x.active_window() == settings, 5, message="the settings active")
    # Chosen again while it is open and behind another window: the same
    # window only comes to the front.
    activate_another_program(session)
    choose(session, prog, icon, "s")
    wait_until(lambda: session.x.active_window() == settings, 5, message="the settings in front")
    assert session.x.find_windows(pid=prog.pid, name="^Einstellungen$") == [settings]

    choose(session, prog, icon, "b")  # "Ü&ber..."
    session.x.wait_for_window(pid=prog.pid, name="^Über")
    assert prog.stop() == 0


def test_the_icon_comes_back_when_the_tray_host_restarts(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    first = icon_of(session, prog)
    session.restart_tray()
    icon = icon_of(session, prog)
    print(f"icon {first:#x} docked again as {icon:#x}")
    menu, _ = open_menu(session, prog, icon)
    session.x.key("Escape")
    wait_until(lambda: menu not in session.x.find_windows(pid=prog.pid), 5)
    assert prog.stop() == 0


def test_beenden_ends_the_program_and_removes_the_temporary_file(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)
    [track_file] = temp_files(session)

    choose_started = time.monotonic()
    menu, _ = open_menu(session, prog, icon)
    session.x.key("e")  # "B&eenden"
    assert prog.wait(5) == 0
    print(f"ended {time.monotonic() - choose_started:.2f} s after the menu opened")
    assert not os.path.exists(track_file)
    assert not os.path.exists(os.path.dirname(track_file))
    assert not session.x.find_windows(pid=prog.pid)


# --- the StatusNotifierItem -----------------------------------------------

def catalogue_titles(source_dir):
    with open(os.path.join(source_dir, "assets", "titles.txt"), encoding="utf-8") as titles:
        return [line.rstrip("\n") for line in titles if line.strip()]


@pytest.mark.session(dbus=True, tray=False)
def test_status_notifier_item_hint_and_menu_labels(session, test_catalogue_bin, source_dir):
    watcher = start_watcher(session)
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    item = watcher.wait_for_item()
    assert not session.tray_icons()
    assert (64, 64) in item.icon_sizes() and (16, 16) in item.icon_sizes()

    # Before the first open the labels are as stored; the pass marks them.
    assert item.menu_labels() == ["Pause", "Next", "Settings", "Über...", "Beenden"]
    item.open_menu()
    assert item.menu_labels() == ["_Pause", "_Next", "_Settings", "Ü_ber...", "B_eenden"]
    assert not item.separators()

    wait_for_tracks(recorder, 1)
    item.click("_Pause")
    wait_until(lambda: silent(recorder), 5, message="silence after Pause")
    paused_on = tracks_played(recorder.snapshot())[-1]
    assert item.tooltip_title() == catalogue_titles(source_dir)[paused_on - 1]

    item.open_menu()
    assert item.menu_labels() == ["_Play", "_Next", "_Settings", "Ü_ber...", "B_eenden"]
    item.click("_Play")
    wait_until(lambda: sounding(recorder), 5, message="sound after Play")
    item.open_menu()
    assert item.menu_labels()[0] == "_Pause"
    assert prog.stop() == 0


@pytest.mark.session(dbus=True, tray=False)
def test_status_notifier_item_activation_and_a_restarted_watcher(session, test_catalogue_bin):
    watcher = start_watcher(session)
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    first = watcher.wait_for_item()
    activate_another_program(session)

    first.activate()
    wait_until(lambda: session.x.active_window() == dancer, 5, message="the dancer active")

    watcher.stop()
    watcher = start_watcher(session)
    item = watcher.wait_for_item()
    assert item.service == first.service
    item.open_menu()
    assert item.menu_labels()[0] == "_Pause"
    assert prog.stop() == 0
