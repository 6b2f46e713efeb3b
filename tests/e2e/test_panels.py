"""The program in real desktop panels: xfce4-panel 4.18 (its task list and
status tray) and lxqt-panel 1.2 (its task bar and status notifier area),
each the session's StatusNotifierWatcher. The icon docks in the panel, the
panel's button for the dancer shows the program's own icon, the tooltip is
the title that plays, and a right click on the icon opens the program's
menu, where "Beenden" ends it. A panel that is not installed is skipped,
saying so."""

import os
import shutil
import time

import dbus
import numpy as np
import pytest

from desktop_session import wait_until
from pellamor import dancer_window, start
from status_notifier import PROPERTIES, WATCHER_NAME, WATCHER_PATH, Item

CONFIGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session")
ICON_PINK = np.array([0xD6, 0x33, 0x6C])  # the disc of the application's icon

# program, its window's class, its configuration file and where it goes, its environment
PANELS = {
    "xfce4-panel": ("^Xfce4-panel$", "xfce/xfce4-panel.xml",
                    ".config/xfce4/xfconf/xfce-perchannel-xml", {}),  # xfconfd by D-Bus activation
    "lxqt-panel": ("^lxqt-panel$", "lxqt/panel.conf", ".config/lxqt",
                   {"XDG_CURRENT_DESKTOP": "LXQt", "QT_QPA_PLATFORMTHEME": "lxqt",
                    "XDG_CONFIG_DIRS": "/etc/xdg:/usr/share"}),
}


@pytest.fixture(params=list(PANELS))
def panel(request, session):
    name = request.param
    if not shutil.which(name):
        pytest.skip(f"{name} is not installed here")
    window_class, config, place, env = PANELS[name]
    folder = os.path.join(session.home, place)
    os.makedirs(folder)
    shutil.copy(os.path.join(CONFIGS, config), folder)
    program = session.start_program([name], env_extra=env)
    window = wait_until(lambda: session.x.find_windows(class_name=window_class), 15,
                        message=f"{name}'s window")[0]
    bus = dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])
    wait_until(lambda: bus.name_has_owner(WATCHER_NAME), 10,
               message=f"{name} watching for status notifier items")
    time.sleep(0.5)  # let it paint
    return program, window, bus


def pink_pixels(pixels):
    return int((np.abs(pixels.astype(int) - ICON_PINK).max(axis=2) <= 24).sum())


def changed_spans(before, after):
    """The runs of columns where two pictures of the panel differ, as (x0, x1)."""
    columns = np.nonzero((before != after).any(axis=2).any(axis=0))[0]
    spans = []
    for x in columns:
        if spans and x - spans[-1][1] == 1:
            spans[-1][1] = x
        else:
            spans.append([x, x])
    return [tuple(span) for span in spans]


@pytest.mark.session(dbus=True, tray=False)
def test_icon_task_button_tooltip_and_menu_in_the_panel(session, panel, test_catalogue_bin,
                                                        source_dir):
    panel_program, panel_window, bus = panel
    strip = session.x.geometry(panel_window)
    empty = session.x.screenshot(strip)
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)

    watcher = bus.get_object(WATCHER_NAME, WATCHER_PATH)
    registered = wait_until(lambda: [str(i) for i in watcher.Get(
        WATCHER_NAME, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)], 5,
        message="the icon registered with the panel")
    item = Item(bus, registered[0])

    # Two new things on the panel: the task button, then the tray icon; both
    # show the application's icon (a generic one has none of its pink).
    def two_spans():
        spans = changed_spans(empty, session.x.screenshot(strip))
        return spans if len(spans) >= 2 else None
    spans = wait_until(two_spans, 5, message="the task button and the tray icon on the panel")
    time.sleep(0.3)
    shot = session.x.screenshot(strip)
    (task_x0, task_x1), (icon_x0, icon_x1) = spans[0], spans[-1]
    assert task_x1 - task_x0 > 60, f"task button {spans[0]}"
    assert 12 <= icon_x1 - icon_x0 <= 40, f"tray icon {spans[-1]}"
    assert pink_pixels(shot[:, task_x0:task_x1 + 1]) >= 40, "the task button's icon"
    assert pink_pixels(shot[:, icon_x0:icon_x1 + 1]) >= 40, "the tray icon"

    with open(os.path.join(source_dir, "assets", "titles.txt"), encoding="utf-8") as titles:
        catalogue = [line.rstrip("\n") for line in titles if line.strip()]
    assert item.tooltip_title() in catalogue

    # A right click on the icon: the panel asks for the menu (which gives it
    # its accelerators) and shows its five items below the panel.
    before = set(session.x.find_windows(name=""))
    icon_centre = (strip.x + (icon_x0 + icon_x1) // 2, strip.y + strip.height // 2)
    session.x.click(*icon_centre, button=3)
    menu = wait_until(lambda: [w for w in session.x.find_windows(name="")
                               if w not in before and session.x.geometry(w).height > 80], 5,
                      message="the panel's menu for the icon")[0]
    assert item.menu_labels() == ["_Pause", "_Next", "_Settings", "Ü_ber...", "B_eenden"]
    place = session.x.geometry(menu)
    assert place.y >= strip.y + strip.height - 2
    session.x.move_pointer(place.x + place.width // 2, place.y + place.height - 14)
    time.sleep(0.3)
    session.x.click(place.x + place.width // 2, place.y + place.height - 14)  # "Beenden"
    assert prog.wait(5) == 0
    assert panel_program.running()
