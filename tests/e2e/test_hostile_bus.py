"""The media controls and the tray icon under hostile use from the bus, by
real clients (python3-dbus, dbus-send): a message too large for the player's
connection or for the tray icon's ends it and the player or the icon comes
back on a new one, still answering, and SIGTERM still ends the program at once; arguments of the wrong type are refused with
InvalidArgs and change nothing; a burst of 10 000 Next keeps the dance and
the other calls going (timing)."""

import ctypes
import subprocess
import sys
import threading
import time
import zlib

import dbus
import pytest

from desktop_session import wait_until
from pellamor import dancer_window, error_boxes, start, wait_for_tracks
from status_notifier import start_watcher

NAME = "org.mpris.MediaPlayer2.pellamor"
PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPERTIES = "org.freedesktop.DBus.Properties"
INVALID_ARGS = "org.freedesktop.DBus.Error.InvalidArgs"

with_bus = pytest.mark.session(dbus=True, tray=False)


def bus_of(session):
    return dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])


def owner(bus):
    """The unique name of the connection that holds the player's name, or None."""
    try:
        return str(bus.get_name_owner(NAME))
    except dbus.DBusException:
        return None


def status(bus, timeout=5):
    return str(bus.get_object(NAME, PATH).Get(PLAYER, "PlaybackStatus",
                                              dbus_interface=PROPERTIES, timeout=timeout))


def send_too_large(bus, destination, path, interface, method):
    """One call of 64 MiB: above what the program's connections take."""
    huge = dbus.lowlevel.MethodCallMessage(destination, path, interface, method)
    huge.append("x" * (64 * 1024 * 1024), signature="s")
    bus.send_message(huge)
    bus.flush()


def ended_within(prog, seconds):
    began = time.monotonic()
    prog.terminate()
    code = prog.wait(5)
    took = time.monotonic() - began
    print(f"SIGTERM: ended in {took * 1000:.0f} ms")
    return code == 0 and took < seconds, took


@with_bus
def test_a_message_too_large_ends_the_connection_and_the_player_comes_back(
        session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    bus = bus_of(session)
    wait_until(lambda: owner(bus), 5, message="the player on the bus")
    first = owner(bus)
    assert status(bus) == "Playing"

    send_too_large(bus, NAME, PATH, PLAYER, "OpenUri")
    again = wait_until(lambda: (lambda o: o if o and o != first else None)(owner(bus)), 10,
                       message="the player's name on a new connection")
    assert again != first
    assert status(bus) == "Playing"
    put_volume = bus.get_object(NAME, PATH)
    put_volume.Set(PLAYER, "Volume", dbus.Double(0.5), dbus_interface=PROPERTIES)
    assert float(put_volume.Get(PLAYER, "Volume", dbus_interface=PROPERTIES)) == 0.5
    assert error_boxes(session, prog) == []

    ended, took = ended_within(prog, 0.2)
    assert ended, f"SIGTERM took {took * 1000:.0f} ms"


@with_bus
def test_a_message_too_large_for_the_tray_icon_brings_the_icon_back_on_a_new_connection(
        session, test_catalogue_bin):
    watcher = start_watcher(session)
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    item = watcher.wait_for_item()
    bus = bus_of(session)
    for _ in range(2):  # and again on the new connection
        # Items register under their connection's unique name.
        send_too_large(bus, item.service.split("/")[0], "/StatusNotifierItem",
                       "org.kde.StatusNotifierItem", "Activate")
        again = watcher.wait_for_item(timeout=20, other_than=[item.service])
        assert watcher.items() == [again.service]
        again.open_menu()
        assert again.menu_labels() == ["_Pause", "_Next", "_Settings", "Ü_ber...", "B_eenden"]
        item = again
    assert error_boxes(session, prog) == []
    ended, took = ended_within(prog, 0.2)
    assert ended, f"SIGTERM took {took * 1000:.0f} ms"


@with_bus
def test_arguments_of_the_wrong_type_are_refused(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    bus = bus_of(session)
    wait_until(lambda: owner(bus), 5, message="the player on the bus")
    player = bus.get_object(NAME, PATH)

    def refusal(call):
        try:
            call()
        except dbus.DBusException as failure:
            return failure.get_dbus_name()
        return "answered"

    def call(interface, method, signature, *args):
        # Sent as written, not as the player's introspection would have it.
        return lambda: bus.call_blocking(NAME, PATH, interface, method, signature, args)

    def put(name, value):
        return call(PROPERTIES, "Set", "ssv", PLAYER, name, value)

    cases = {
        "Volume as an integer": put("Volume", dbus.Int32(0, variant_level=1)),
        "Volume as a boolean": put("Volume", dbus.Boolean(False, variant_level=1)),
        "Shuffle as a string": put("Shuffle", dbus.String("on", variant_level=1)),
        "LoopStatus as an integer": put("LoopStatus", dbus.Int32(1, variant_level=1)),
        "Rate as a string": put("Rate", dbus.String("1", variant_level=1)),
        "Get with an integer": call(PROPERTIES, "Get", "si", PLAYER, 1),
        "Next with an argument": call(PLAYER, "Next", "s", "now"),
        "Pause with an argument": call(PLAYER, "Pause", "i", 1),
        "PlayPause with an argument": call(PLAYER, "PlayPause", "b", True),
        "Raise with an argument": call("org.mpris.MediaPlayer2", "Raise", "s", "x"),
        "Seek with a string": call(PLAYER, "Seek", "s", "10"),
        "SetPosition without its track": call(PLAYER, "SetPosition", "x", 0),
        "OpenUri with an integer": call(PLAYER, "OpenUri", "i", 3),
    }
    refused = {case: refusal(call) for case, call in cases.items()}
    assert refused == {case: INVALID_ARGS for case in cases}
    # Nothing changed: full volume, the first track playing in "Zufällig".
    assert float(player.Get(PLAYER, "Volume", dbus_interface=PROPERTIES)) == 1.0
    assert bool(player.Get(PLAYER, "Shuffle", dbus_interface=PROPERTIES))
    assert status(bus) == "Playing"
    assert prog.stop() == 0


# --- a burst of Next, watched from outside ----------------------------------------

class ScreenWatcher(threading.Thread):
    """Grabs the dancer's part of the screen over and over (xcb GetImage) and
    notes when its picture changes: the dance moving on."""

    def __init__(self, display, rect):
        super().__init__(daemon=True)
        self.xcb = ctypes.CDLL("libxcb.so.1")
        self.libc = ctypes.CDLL(None)
        self.xcb.xcb_connect.restype = ctypes.c_void_p
        self.xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        self.xcb.xcb_get_setup.restype = ctypes.c_void_p
        self.xcb.xcb_get_setup.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_get_image.restype = ctypes.c_uint
        self.xcb.xcb_get_image.argtypes = [ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32,
                                           ctypes.c_int16, ctypes.c_int16, ctypes.c_uint16,
                                           ctypes.c_uint16, ctypes.c_uint32]
        self.xcb.xcb_get_image_reply.restype = ctypes.c_void_p
        self.xcb.xcb_get_image_reply.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
        self.xcb.xcb_get_image_data.restype = ctypes.POINTER(ctypes.c_uint8)
        self.xcb.xcb_get_image_data.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_get_image_data_length.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_disconnect.argtypes = [ctypes.c_void_p]
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.connection = self.xcb.xcb_connect(display.encode(), None)
        # The first screen's root: the setup's first screen begins after its
        # vendor string and pixmap formats.
        setup = self.xcb.xcb_get_setup(self.connection)
        raw = ctypes.string_at(setup, 40)
        vendor_length = int.from_bytes(raw[24:26], "little")
        formats = raw[29]
        screen_at = setup + 40 + (vendor_length + 3) // 4 * 4 + formats * 8
        self.root = int.from_bytes(ctypes.string_at(screen_at, 4), "little")
        self.rect = rect
        self.changes = []
        self.running = True

    def picture(self):
        x, y, width, height = self.rect
        cookie = self.xcb.xcb_get_image(self.connection, 2, self.root, x, y, width, height,
                                        0xFFFFFFFF)
        reply = self.xcb.xcb_get_image_reply(self.connection, cookie, None)
        if not reply:
            return None
        data = self.xcb.xcb_get_image_data(reply)
        length = self.xcb.xcb_get_image_data_length(reply)
        digest = zlib.crc32(ctypes.string_at(data, length))
        self.libc.free(reply)
        return digest

    def run(self):
        last = None
        while self.running:
            now = self.picture()
            if now != last:
                self.changes.append(time.monotonic())
                last = now
            time.sleep(0.002)
        self.xcb.xcb_disconnect(self.connection)

    def longest_still(self, start, end):
        moments = [t for t in self.changes if start <= t <= end]
        return max((b - a for a, b in zip(moments, moments[1:])), default=end - start)


SENDER = """
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
for _ in range(int(sys.argv[2])):
    bus.send_message(dbus.lowlevel.MethodCallMessage(
        "org.mpris.MediaPlayer2.pellamor", "/org/mpris/MediaPlayer2",
        "org.mpris.MediaPlayer2.Player", "Next"))
bus.flush()
# Answered once every Next before it has been taken in.
bus.get_object("org.mpris.MediaPlayer2.pellamor", "/org/mpris/MediaPlayer2").Get(
    "org.mpris.MediaPlayer2.Player", "PlaybackStatus",
    dbus_interface="org.freedesktop.DBus.Properties", timeout=120)
"""


def watch(session, window, seconds, during=None):
    """The longest still picture of the dance and the slowest answer to
    another client's calls, over `seconds` or while `during` runs."""
    watcher = ScreenWatcher(session.env["DISPLAY"], session.x.geometry(window))
    watcher.start()
    bus = bus_of(session)
    answers = []
    began = time.monotonic()
    sender = during() if during else None
    while (sender.poll() is None) if sender else time.monotonic() - began < seconds:
        asked = time.monotonic()
        status(bus, timeout=60)
        answers.append(time.monotonic() - asked)
        time.sleep(0.01)
    ended = time.monotonic()
    watcher.running = False
    watcher.join()
    if sender:
        assert sender.wait() == 0
    return watcher.longest_still(began, ended), max(answers), ended - began


@with_bus
def test_timing_a_burst_of_next_keeps_the_dance_and_the_answers_going(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    wait_until(lambda: owner(bus_of(session)), 5, message="the player on the bus")
    # The same measure at rest: what this machine's load alone costs.
    still_at_rest, answer_at_rest, _ = watch(session, window, 2.0)

    def burst():
        return subprocess.Popen([sys.executable, "-c", SENDER,
                                 session.env["DBUS_SESSION_BUS_ADDRESS"], "10000"],
                                env=session.env)
    still, answer, took = watch(session, window, 0, during=burst)
    report = (f"10 000 Next in {took:.1f} s: longest still picture {still * 1000:.0f} ms "
              f"(at rest {still_at_rest * 1000:.0f} ms, a frame is 70 ms), slowest other answer "
              f"{answer * 1000:.0f} ms (at rest {answer_at_rest * 1000:.0f} ms)")
    print(report)
    # What the burst adds to the load's own cost: at most 100 ms, beyond the
    # 70 ms a frame stands anyway.
    assert still - still_at_rest <= 0.100, report
    # Another client's call waits behind the calls already queued on the
    # connection before it; on a loaded machine that is a few hundred
    # milliseconds (each Next costing its own PlayTrack, it was 40 s).
    assert answer - answer_at_rest <= 1.0, report
    assert status(bus_of(session)) == "Playing"
    assert error_boxes(session, prog) == []
    assert prog.stop() == 0
