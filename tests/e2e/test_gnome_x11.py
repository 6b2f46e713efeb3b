"""The program on GNOME 43 on X11 (gnome-shell the window manager of the
session's Xvfb) with the AppIndicator extension: after another window took
the focus with a real click, a double click on the program's icon in the top
bar brings the dancer to the front, and "Settings" chosen in the icon's menu
opens in front, as on GNOME on Wayland (test_gnome.py). Skipped, saying why,
where gnome-shell cannot run here."""

import os
import time

import pytest

from gnome_session import GnomeSession
from pellamor import DANCER_SIZE
from test_gnome import TOP_BAR, another_window_takes_the_focus, new_icon_centre, window_of_size
from waiting import wait_until


@pytest.fixture(scope="module")
def gnome():
    why = GnomeSession.unavailable()
    if why:
        pytest.skip(f"GNOME cannot run: {why}")
    with GnomeSession(tray_extension=True, x11=True) as session:
        session.leave_overview()
        yield session


def test_the_icon_and_its_menu_bring_the_program_forward(gnome):
    empty = gnome.x.screenshot(TOP_BAR)
    program = gnome.start_program([os.environ["PELLAMOR_TEST_BIN"]], cwd=gnome.tmp_dir,
                                  env_extra={"SDL_AUDIODRIVER": "dummy"})
    icon = wait_until(lambda: new_icon_centre(empty, gnome.x.screenshot(TOP_BAR)), 10,
                      message="the program's icon in the top bar")
    dancer = window_of_size(gnome, program, DANCER_SIZE, "the dancer window")

    other = another_window_takes_the_focus(gnome, dancer)
    time.sleep(0.3)
    # The extension opens the menu on a click and activates the item on a double click.
    gnome.x.click(*icon, repeat=2)
    try:
        wait_until(lambda: gnome.x.active_window() == dancer, 5,
                   message="the dancer active after a double click on its icon")
    finally:
        other.stop()

    other = another_window_takes_the_focus(gnome, dancer)
    time.sleep(0.3)
    gnome.x.click(*icon, button=3)
    time.sleep(0.8)  # the shell's menu opens with an animation
    # The menu's items: Pause, Next, Settings, Über..., Beenden.
    gnome.x.key("Down", "Down", "Down", "Return")
    try:
        settings = wait_until(lambda: gnome.x.find_windows(pid=program.pid,
                                                           name="^Einstellungen$"), 10,
                              message="the settings window")[0]
        wait_until(lambda: gnome.x.active_window() == settings, 5,
                   message="the settings window active")
    finally:
        other.stop()
    assert program.stop() == 0
