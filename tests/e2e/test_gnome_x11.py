"""The program on GNOME 43 on X11 (gnome-shell the window manager of the
session's Xvfb) with the AppIndicator extension: after another window took
the focus with a real click, a double click on the program's icon in the top
bar brings the dancer to the front, and "Settings" chosen in the icon's menu
opens in front, as on GNOME on Wayland (test_gnome.py, whose steps these
are). Skipped, saying why, where gnome-shell cannot run here."""

import pytest

from gnome_session import GnomeSession
from test_gnome import (program, settings_chosen_in_the_menu_open_in_front,  # noqa: F401
                        the_icon_brings_the_dancer_forward)


@pytest.fixture(scope="module")
def gnome():
    why = GnomeSession.unavailable()
    if why:
        pytest.skip(f"GNOME cannot run: {why}")
    with GnomeSession(tray_extension=True, x11=True) as session:
        session.leave_overview()
        yield session


def test_the_icon_brings_the_dancer_forward_after_another_window_took_the_focus(
        gnome, program):  # noqa: F811
    the_icon_brings_the_dancer_forward(gnome, program)


def test_settings_chosen_in_the_menu_opens_in_front(gnome, program):  # noqa: F811
    settings_chosen_in_the_menu_open_in_front(gnome, program)
