"""The program as a screen reader hears it, read over AT-SPI in a real
session (the launcher's bus and registry, Qt's bridge): every control of the
settings, dancer and about windows has the role and name a person is told,
the volume slider set through the value interface is heard at the sink, and
the dancer's exit button pressed through its action ends the program."""

import math
import time

import pytest

from accessibility import do_action, read_tree, set_value, wait_for_tree
from desktop_session import wait_until
from pellamor import dancer_window, start, temp_files, wait_for_tracks
from sound import levels
from test_about import open_about_from_tray_menu
from test_settings import open_settings

SCREEN_READER = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

DANCER_FIGURE = "Eine schwarz-weiße Figur, die tanzt"
ABOUT_PICTURE = ("Die tanzende Figur in Farbe im Scheinwerferlicht auf einer Tanzfläche, "
                 "mit Noten und Funken")

# (window, role, name): description, value (current, minimum, maximum).
EXPECTED = {
    ("Pellamor", "image", ""): (DANCER_FIGURE, None),
    ("Pellamor", "button", "Beenden"): ("", None),
    ("Einstellungen", "list", "Aktueller Song"): ("", None),
    ("Einstellungen", "slider", "Tanzgeschwindigkeit"): ("", [70, 10, 140]),
    ("Einstellungen", "progress bar", "Tanzgeschwindigkeit"): ("", [70, 10, 140]),
    ("Einstellungen", "slider", "Lautstärke"): ("", [1000, 0, 1000]),
    ("Einstellungen", "progress bar", "Lautstärke"): ("", [1000, 0, 1000]),
    ("Einstellungen", "radio button", "Zufällig"): ("", None),
    ("Einstellungen", "check box", "Show Exit-Button"): ("", None),
    ("Über..", "image", ""): (ABOUT_PICTURE, None),
    ("Über..", "link", "https://pellamor.example/"): ("https://pellamor.example/", None),
    ("Über..", "link", "ccMixter (ccmixter.org)"): ("https://ccmixter.org/", None),
    ("Über..", "link", "iconarchive.com"): ("https://www.iconarchive.com/", None),
    ("Über..", "link", "MIT License"): ("https://opensource.org/license/mit/", None),
}


def find(tree, window, role, name):
    found = [n for n in tree if (n.window, n.role, n.name) == (window, role, name)]
    assert len(found) == 1, f"{window}/{role} {name!r}: {len(found)} found"
    return found[0]


def start_read(session, program):
    prog, recorder, _ = start(session, program, env_extra=SCREEN_READER)
    dancer_window(session, prog)
    return prog, recorder


@pytest.mark.session(accessibility=True)
def test_every_window_reads_with_its_roles_names_and_values(session, test_catalogue_bin):
    prog, _ = start_read(session, test_catalogue_bin)
    open_settings(session, prog)
    open_about_from_tray_menu(session, prog)
    tree = wait_for_tree(session, prog.pid, lambda t: {n.window for n in t} >= {
        "Pellamor", "Einstellungen", "Über.."}, message="three windows in the tree")

    for (window, role, name), expected in EXPECTED.items():
        node = find(tree, window, role, name)
        description, value = expected
        assert node.description == description, (name, node.description)
        assert node.value == value, (name, node.value)
    # Nothing a person can reach is left a nameless filler.
    fillers = [n for n in tree if n.role == "filler" and len(n.path) > 1 and n.name == ""]
    assert [n.window for n in fillers] == ["Über.."], fillers  # the scrolling credits
    # The exit button is hidden at start: there is nothing to press yet.
    assert find(tree, "Pellamor", "button", "Beenden").actions == []
    assert prog.stop() == 0


def playing_with_settings_open(session, program):
    """The program playing, its settings window open; (program, recorder, tree)."""
    prog, recorder = start_read(session, program)
    wait_for_tracks(recorder, 1)
    open_settings(session, prog)
    tree = wait_for_tree(session, prog.pid, lambda t: any(n.window == "Einstellungen" for n in t),
                         message="the settings window in the tree")
    return prog, recorder, tree


def level_between(recorder, start, end):
    wait_until(lambda: recorder.snapshot().seconds >= end, end + 5, message=f"{end:.1f} s recorded")
    values = sorted(v for _, v in levels(recorder.snapshot().between(start, end), 0.1))
    return values[len(values) // 2] if values else -math.inf


@pytest.mark.session(accessibility=True)
def test_the_volume_set_by_a_screen_reader_is_heard(session, test_catalogue_bin):
    prog, recorder, tree = playing_with_settings_open(session, test_catalogue_bin)
    slider = find(tree, "Einstellungen", "slider", "Lautstärke")
    now = recorder.snapshot().seconds_at(time.monotonic())
    full = level_between(recorder, now + 0.2, now + 1.2)

    assert set_value(session, prog.pid, slider.path, 500) == 500
    changed = recorder.snapshot().seconds_at(time.monotonic())
    half = level_between(recorder, changed + 1.0, changed + 2.2)
    tree = read_tree(session, prog.pid)
    assert find(tree, "Einstellungen", "slider", "Lautstärke").value == [500, 0, 1000]
    assert find(tree, "Einstellungen", "progress bar", "Lautstärke").value == [500, 0, 1000]
    expected = 20 * math.log10(0.5 ** 3)  # the volume's cube curve
    print(f"at 1000: {full:.1f} dBFS, at 500: {half:.1f} dBFS, expected {expected:.1f} dB apart")
    assert full > -30
    assert abs((half - full) - expected) < 1.5
    assert prog.stop() == 0


@pytest.mark.session(accessibility=True)
def test_the_exit_button_pressed_by_a_screen_reader_ends_the_program(session, test_catalogue_bin):
    prog, recorder, tree = playing_with_settings_open(session, test_catalogue_bin)
    do_action(session, prog.pid, find(tree, "Einstellungen", "check box", "Show Exit-Button").path,
              "Toggle")
    tree = wait_for_tree(session, prog.pid, lambda t: "Press" in find(
        t, "Pellamor", "button", "Beenden").actions, message="the exit button shown")
    button = find(tree, "Pellamor", "button", "Beenden")
    assert "showing" in button.states

    do_action(session, prog.pid, button.path, "Press")
    assert prog.wait(5) == 0
    assert not temp_files(session)
