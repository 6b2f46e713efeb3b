"""The program on GNOME 43 on Wayland (gnome-shell nested in Xvfb, the
program on its XWayland) with the AppIndicator extension, GNOME's tray:
after another window took the focus with a real click, a click on the
program's icon in the top bar (a double click: a single one opens the
menu there) brings the dancer to the front and gives it
the focus, and "Settings" chosen in the icon's menu opens in front. One
GNOME for every case here: it is slow to start. Skipped, saying why, where
gnome-shell cannot run here.

Without the extension (GNOME as it comes; switched off last, in the same
GNOME) there is no tray at all: the menu entry's actions, launched as the
dash launches them, open the settings window of the running copy and quit
it; launched with the launcher's token, Settings comes in front over the
window that had the focus."""

import os
import time
from types import SimpleNamespace

import numpy as np
import pytest

import pellamor
from gnome_session import GnomeSession
from pellamor import DANCER_SIZE, committed_frames
from waiting import wait_until
from xdisplay import Rect

TOP_BAR = Rect(900, 0, 380, 30)  # the right of GNOME's top bar, where tray icons go


@pytest.fixture(scope="module")
def gnome():
    why = GnomeSession.unavailable()
    if why:
        pytest.skip(f"GNOME cannot run: {why}")
    with GnomeSession(tray_extension=True) as session:
        session.leave_overview()
        yield session


@pytest.fixture(scope="module")
def program(gnome):
    """The program running, and where its icon is in the top bar."""
    empty = gnome.x.screenshot(TOP_BAR)
    prog = gnome.start_program([os.environ["PELLAMOR_TEST_BIN"]], cwd=gnome.tmp_dir,
                               env_extra={"SDL_AUDIODRIVER": "dummy"})
    icon = wait_until(lambda: new_icon_centre(empty, gnome.x.screenshot(TOP_BAR)), 10,
                      message="the program's icon in the top bar")
    yield prog, icon
    assert prog.stop() == 0


def new_icon_centre(before, after):
    """The centre of the one run of columns of the top bar that changed, if
    it is an icon's width."""
    columns = np.nonzero((before != after).any(axis=2).any(axis=0))[0]
    if not len(columns) or columns[-1] - columns[0] > 40 or columns[-1] - columns[0] < 10:
        return None
    return TOP_BAR.x + int(columns[0] + columns[-1]) // 2, TOP_BAR.y + TOP_BAR.height // 2


def window_of_size(gnome, prog, size, what):
    """The program's window of that size on GNOME's XWayland."""
    return pellamor.window_of_size(SimpleNamespace(x=gnome.inner), prog, size, what, timeout=10)


def figure_point():
    """A spot of the dancer window that is the figure in every frame."""
    masks = np.array([mask for _, mask in committed_frames((0, 0, 0))])
    figure = np.argwhere(~masks.any(axis=0))
    y, x = figure[np.argmin((figure[:, 1] - 124) ** 2 + (figure[:, 0] - 100) ** 2)]
    return int(x), int(y)


def another_window_takes_the_focus(gnome, dancer):
    """The user clicks the dancer, then an X11 window of another program: the
    program has seen input of the user's, older than the other window's."""
    place = gnome.inner.geometry(dancer)
    x, y = figure_point()
    gnome.click_inner(place.x + x, place.y + y)
    other = gnome.start_program(["xmessage", "-geometry", "400x200+60+120", "another program"])
    window = wait_until(lambda: gnome.inner.find_windows(class_name="^Xmessage$"), 10,
                        message="the other program's window")[0]
    time.sleep(0.5)
    place = gnome.inner.geometry(window)
    gnome.click_inner(place.x + 20, place.y + 20)
    wait_until(lambda: gnome.inner.active_window() == window, 5,
               message="the other program active after a click")
    return other


def test_the_icon_brings_the_dancer_forward_after_another_window_took_the_focus(
        gnome, program):
    the_icon_brings_the_dancer_forward(gnome, program)


def the_icon_brings_the_dancer_forward(gnome, program):
    program, icon = program
    dancer = window_of_size(gnome, program, DANCER_SIZE, "the dancer window")
    other = another_window_takes_the_focus(gnome, dancer)
    time.sleep(0.3)
    # The extension opens the menu on a click and activates the item on a double click.
    gnome.x.click(*icon, repeat=2)
    try:
        wait_until(lambda: gnome.inner.active_window() == dancer, 5,
                   message="the dancer active after a click on its icon")
    finally:
        other.stop()


def test_settings_chosen_in_the_menu_opens_in_front(gnome, program):
    settings_chosen_in_the_menu_open_in_front(gnome, program)


def settings_chosen_in_the_menu_open_in_front(gnome, program):
    program, icon = program
    dancer = window_of_size(gnome, program, DANCER_SIZE, "the dancer window")
    other = another_window_takes_the_focus(gnome, dancer)
    time.sleep(0.3)
    gnome.x.click(*icon, button=3)
    time.sleep(0.8)  # the shell's menu opens with an animation
    # The menu's items: Pause, Next, Settings, Über..., Beenden.
    gnome.x.key("Down", "Down", "Down", "Return")
    try:
        settings = wait_until(lambda: gnome.inner.find_windows(pid=program.pid,
                                                               name="^Einstellungen$"), 10,
                              message="the settings window")[0]
        wait_until(lambda: gnome.inner.active_window() == settings, 5,
                   message="the settings window active")
    finally:
        other.stop()


# A launcher on GNOME's X11 display with startup notification: GTK's launch
# context announces the launch to the shell and hands the program a token
# carrying the X server's time of the launch, as a desktop's menu does.
LAUNCH_WITH_TOKEN = """
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, Gio, Gtk
Gtk.init([])
window = Gtk.Window()
window.realize()
context = Gdk.Display.get_default().get_app_launch_context()
context.set_timestamp(GdkX11.x11_get_server_time(window.get_window()))
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
entry.launch_action(sys.argv[2], context)
"""


def test_without_a_tray_settings_launched_again_come_in_front(gnome, program, tmp_path):
    """The settings action on the running copy, with another window active: the
    launcher's token goes with the request, and Settings comes in front with it."""
    program, _ = program
    gnome.set_tray_extension(False)
    for window in gnome.inner.find_windows(pid=program.pid, name="^Einstellungen$"):
        gnome.inner.run("wmctrl", "-i", "-c", hex(window))
    wait_until(lambda: not gnome.inner.find_windows(pid=program.pid, name="^Einstellungen$"), 5,
               message="the settings window closed")
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    tokens = tmp_path / "tokens"
    # The program as the launcher starts it, noting the token it was given.
    (bin_dir / "pellamor").write_text(
        f'#!/bin/sh\nprintf "%s\\n" "$DESKTOP_STARTUP_ID" >> {tokens}\n'
        f'exec {os.environ["PELLAMOR_TEST_BIN"]} "$@"\n')
    (bin_dir / "pellamor").chmod(0o755)
    entry = os.path.join(os.environ["PELLAMOR_SOURCE_DIR"], "data", "pellamor.desktop")
    dancer = window_of_size(gnome, program, DANCER_SIZE, "the dancer window")
    other = another_window_takes_the_focus(gnome, dancer)
    try:
        launched = gnome.start_program(["/usr/bin/python3", "-c", LAUNCH_WITH_TOKEN, entry,
                                        "settings"],
                                       env_extra={"PATH": f"{bin_dir}:{os.environ['PATH']}",
                                                  "GDK_BACKEND": "x11"})
        assert launched.wait(10) == 0, launched.stderr
        token = wait_until(lambda: tokens.exists() and tokens.read_text().strip(), 10,
                           message="the launcher's token")
        assert "_TIME" in token, token
        settings = wait_until(lambda: gnome.inner.find_windows(pid=program.pid,
                                                               name="^Einstellungen$"), 10,
                              message="the settings window")[0]
        wait_until(lambda: gnome.inner.property(hex(settings), "_NET_STARTUP_ID") ==
                   f'"{token}"', 5, message="the launcher's token on the settings window")
        wait_until(lambda: gnome.inner.active_window() == settings, 5,
                   message="the settings window active")
    finally:
        other.stop()


# What GNOME's dash does for an action of the menu entry.
LAUNCH_ACTION = """
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
entry.launch_action(sys.argv[2], None)
"""


def test_without_a_tray_the_menu_entry_opens_the_settings_and_quits(gnome, program, tmp_path):
    program, _ = program
    gnome.set_tray_extension(False)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "pellamor").symlink_to(os.environ["PELLAMOR_TEST_BIN"])
    entry = os.path.join(os.environ["PELLAMOR_SOURCE_DIR"], "data", "pellamor.desktop")

    def launch(action):
        launched = gnome.start_program(["/usr/bin/python3", "-c", LAUNCH_ACTION, entry, action],
                                       env_extra={"PATH": f"{bin_dir}:{os.environ['PATH']}"})
        assert launched.wait(10) == 0, launched.stderr

    # The settings window the menu opened before is closed first.
    for window in gnome.inner.find_windows(pid=program.pid, name="^Einstellungen$"):
        gnome.inner.run("wmctrl", "-i", "-c", hex(window))
    wait_until(lambda: not gnome.inner.find_windows(pid=program.pid, name="^Einstellungen$"), 5,
               message="the settings window closed")
    launch("settings")
    wait_until(lambda: gnome.inner.find_windows(pid=program.pid, name="^Einstellungen$"), 10,
               message="the settings window opened by the menu entry")
    launch("quit")
    assert program.wait(10) == 0
