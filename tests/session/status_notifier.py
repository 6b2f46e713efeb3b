"""The StatusNotifierItem path of a tray icon, seen from the desktop's side:
start the tests' own watcher in a session with a bus, and read and work a
registered item over D-Bus (its tooltip, its menu through com.canonical.dbusmenu,
its activation), as a tray host would.

    watcher = start_watcher(session)        # before the program starts
    item = watcher.wait_for_item()
    item.tooltip_title(); item.open_menu(); item.menu_labels(); item.click("_Next")
"""

import os
import sys
import time

import dbus

from waiting import wait_until

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"
WATCHER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "status_notifier_watcher.py")


class Watcher:
    def __init__(self, session, program, bus):
        self.session = session
        self.program = program
        self.bus = bus

    def items(self):
        """Bus names (or name + path) of the registered items."""
        watcher = self.bus.get_object(WATCHER_NAME, WATCHER_PATH)
        return [str(i) for i in watcher.Get(WATCHER_NAME, "RegisteredStatusNotifierItems",
                                            dbus_interface=PROPERTIES)]

    def wait_for_item(self, timeout=5.0, other_than=()):
        found = wait_until(lambda: [i for i in self.items() if i not in other_than], timeout,
                           message="a status notifier item registered with the watcher")
        return Item(self.bus, found[0])

    def stop(self):
        self.program.stop()


def start_watcher(session, timeout=5.0):
    """Starts the tests' watcher on the session's bus (the session must have
    been made with dbus=True) and returns once it owns its name."""
    address = session.env.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        raise RuntimeError("the session has no bus: mark the test session(dbus=True)")
    bus = dbus.bus.BusConnection(address)
    program = session.start_program([sys.executable, WATCHER_SCRIPT])
    wait_until(lambda: bus.name_has_owner(WATCHER_NAME) or _ended(program), timeout,
               message="the status notifier watcher on the bus")
    if not program.running():
        raise RuntimeError(f"the watcher ended: {program.stderr.strip()[-2000:]}")
    return Watcher(session, program, bus)


def _ended(program):
    return not program.running()


class Item:
    def __init__(self, bus, name):
        service, _, path = name.partition("/")
        self.bus = bus
        self.service = service
        self.item = bus.get_object(service, "/" + path if path else "/StatusNotifierItem")

    def _property(self, name):
        return self.item.Get(ITEM_INTERFACE, name, dbus_interface=PROPERTIES)

    def tooltip_title(self):
        """The title of the item's ToolTip (icon name, pixmaps, title, text)."""
        return str(self._property("ToolTip")[2])

    def icon_sizes(self):
        """(width, height) of each pixmap the item offers as its icon."""
        return sorted((int(w), int(h)) for w, h, _ in self._property("IconPixmap"))

    def activate(self, x=0, y=0):
        self.item.Activate(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM_INTERFACE)

    def _menu(self):
        return self.bus.get_object(self.service, str(self._property("Menu")))

    def open_menu(self):
        """What a tray host does before it shows the menu."""
        self._menu().AboutToShow(dbus.Int32(0), dbus_interface=MENU_INTERFACE)
        self._menu().Event(dbus.Int32(0), "opened", dbus.Int32(0, variant_level=1),
                           dbus.UInt32(int(time.time())), dbus_interface=MENU_INTERFACE)

    def close_menu(self):
        self._menu().Event(dbus.Int32(0), "closed", dbus.Int32(0, variant_level=1),
                           dbus.UInt32(int(time.time())), dbus_interface=MENU_INTERFACE)

    def menu_items(self):
        """(id, properties) of the top-level items, in menu order."""
        _, (_, _, children) = self._menu().GetLayout(dbus.Int32(0), dbus.Int32(1),
                                                     dbus.Array([], signature="s"),
                                                     dbus_interface=MENU_INTERFACE)
        return [(int(child[0]), dict(child[1])) for child in children]

    def menu_labels(self):
        """The labels as dbusmenu carries them ("_" marks the accelerator)."""
        return [str(props.get("label", "")) for _, props in self.menu_items()]

    def separators(self):
        return [i for i, props in self.menu_items() if props.get("type") == "separator"]

    def click(self, label):
        """Chooses the item with this label, as a click in the host's menu."""
        ids = [i for i, props in self.menu_items() if props.get("label") == label]
        if not ids:
            raise LookupError(f"no menu item {label!r} in {self.menu_labels()}")
        self._menu().Event(dbus.Int32(ids[0]), "clicked", dbus.Int32(0, variant_level=1),
                           dbus.UInt32(int(time.time())), dbus_interface=MENU_INTERFACE)
        self.close_menu()
