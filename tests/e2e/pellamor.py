"""What the end-to-end tests share about the program: starting it in a
session, finding its dancer window, its tray icon and menu, its private
temporary file, its error boxes, and the track it plays."""

import glob
import os
import time

import numpy as np
import pytest

from desktop_session import wait_until
from sound import tracks_played

DANCER_SIZE = (249, 225)
FRAME_COUNT = 45
SOURCE_DIR = os.environ.get("PELLAMOR_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))


def start(session, program, cwd=None, env_extra=None):
    """Starts the program with a recorder already listening; returns
    (program, recorder, launch time on the monotonic clock)."""
    recorder = session.recorder()
    launched = time.monotonic()
    prog = session.start_program([program], cwd=cwd or session.tmp_dir, env_extra=env_extra)
    return prog, recorder, launched


def window_of_size(session, prog, size, what, timeout=5.0):
    """The program's window whose client area is `size` (width, height)."""
    def find():
        for window in session.x.find_windows(pid=prog.pid):
            geometry = session.x.geometry(window)
            if (geometry.width, geometry.height) == size:
                return window
        return None
    return wait_until(find, timeout, message=what)


def dancer_window(session, prog, timeout=5.0):
    """The program's window of the dancer's size."""
    return window_of_size(session, prog, DANCER_SIZE, "the dancer window", timeout)


def shown_frame(source_dir, number, background):
    """Committed frame `number` as the dancer window shows it over a root of
    colour `background`: (picture height x 249 x 3, red mask height x 249)."""
    with open(os.path.join(source_dir, "assets", "frames", f"{number}.bmp"), "rb") as stream:
        data = stream.read()
    width = int.from_bytes(data[4:8], "little")
    height = int.from_bytes(data[8:12], "little")
    table = np.frombuffer(data, np.uint8, 256 * 4, 40).reshape(256, 4)[:, 2::-1]
    row_bytes = (width + 3) // 4 * 4
    rows = np.frombuffer(data, np.uint8, row_bytes * height, 40 + 256 * 4).reshape(height, row_bytes)
    colours = table[rows[::-1, :DANCER_SIZE[0]]]
    red = np.all(colours == (255, 0, 0), axis=2)
    return np.where(red[..., None], np.array(background, np.uint8), colours), red


def committed_frames(background):
    """The 45 frames as the window shows them over a root of colour
    `background`, in order: (picture, red mask) each."""
    return [shown_frame(SOURCE_DIR, n, background) for n in range(1, FRAME_COUNT + 1)]


def frame_on_screen(session, window, frames):
    """The number of the committed frame the window shows now, or None when
    the screen matches none of them exactly (caught between two frames)."""
    shot = session.x.screenshot(session.x.geometry(window))
    for number, (expected, _) in enumerate(frames, start=1):
        if np.array_equal(shot, expected):
            return number
    return None


def frames_seen(session, window, frames, seconds, interval_ms, columns=None):
    """The committed frame each capture of the window showed, over `seconds`:
    [(moment, frame number or None when caught between two frames)]. With
    `columns`, only that many columns from the left are compared."""
    numbers = {}
    for n, (expected, _) in enumerate(frames, start=1):
        numbers.setdefault(expected[:, :columns].tobytes(), n)
    captures = session.x.watch(session.x.geometry(window), seconds, interval_ms)
    return [(moment, numbers.get(picture[:, :columns].tobytes())) for moment, picture in captures]


def dance_pace(seen, longest_gap=0.3):
    """(ticks, seconds) the dance moved on over, from `seen` (frames_seen):
    from the first capture that shows a new frame to the last such, the frames
    advanced between consecutive captures of whole frames, over the time
    between them. A pair of captures further apart than `longest_gap` is left
    out: at up to 100 ticks a second fewer than 45 frames pass within it, so
    the count modulo 45 is the count."""
    whole = [(t, n) for t, n in seen if n is not None]
    new_frames = [i for i in range(1, len(whole)) if whole[i][1] != whole[i - 1][1]]
    if len(new_frames) < 2:
        return 0, 0.0
    ticks, seconds = 0, 0.0
    span = whole[new_frames[0]:new_frames[-1] + 1]
    for (t0, n0), (t1, n1) in zip(span, span[1:]):
        if t1 - t0 <= longest_gap:
            ticks += (n1 - n0) % FRAME_COUNT
            seconds += t1 - t0
    return ticks, seconds


def ticks_per_second(session, window, frames, seconds=1.0, interval_ms=15):
    """The dance's pace as the screen shows it, in ticks a second, from
    captures of the window a few ticks apart over `seconds`."""
    seen = frames_seen(session, window, frames, seconds, interval_ms)
    ticks, counted = dance_pace(seen)
    if counted < seconds / 2:
        raise AssertionError(
            f"{len([n for _, n in seen if n])} of {len(seen)} captures showed a whole frame, "
            f"{counted:.2f} s of the dance could be counted: {seen}")
    return ticks / counted


def error_boxes(session, prog):
    """The program's visible dialog windows (its error message boxes)."""
    return [w for w in session.x.find_windows(pid=prog.pid)
            if "_NET_WM_WINDOW_TYPE_DIALOG" in session.x.window_type(w)]


def temp_files(session):
    """Every temporary track file under the session's runtime directory."""
    return glob.glob(os.path.join(session.runtime_dir, "**", "temp666.mp3"), recursive=True)


def wait_for_tracks(recorder, count=1, timeout=5.0):
    """The test-catalogue tracks heard so far, once at least `count` are."""
    return wait_until(lambda: (lambda t: t if len(t) >= count else None)(
        tracks_played(recorder.snapshot())), timeout, message=f"{count} track(s) heard")


def dance_changes(session, window, shots=6, interval=0.15):
    """How many different pictures of the window a few screenshots show: more
    than one while the figure dances."""
    rect = session.x.geometry(window)
    seen = set()
    for _ in range(shots):
        seen.add(session.x.screenshot(rect).tobytes())
        time.sleep(interval)
    return len(seen)


def icon_of(session, prog, timeout=5.0):
    """The program's icon docked in the tray host."""
    def find():
        ours = set(session.x.find_windows(pid=prog.pid))
        return [w for w in session.tray_icons() if w in ours]
    return wait_until(find, timeout, message="the program's icon in the tray host")[0]


def open_menu(session, prog, icon):
    """Right-clicks the icon; returns the menu's window and where the pointer was."""
    before = set(session.x.find_windows(pid=prog.pid))
    x, y = session.x.geometry(icon).centre
    session.x.click(x, y, button=3)
    menu = wait_until(lambda: [w for w in session.x.find_windows(pid=prog.pid)
                               if w not in before], 5, message="the tray menu")[0]
    wait_until(lambda: menu_painted(session, menu), 5, message="the tray menu painted")
    # A key sent the moment the menu shows its items still picks the item, but then the next
    # right-click on the icon opens no menu (seen with captures taken in milliseconds).
    time.sleep(0.2)
    return menu, (x, y)


def menu_painted(session, menu):
    """Whether the menu shows its items' text (dark on its light face): it has
    the keyboard by then."""
    return bool((session.x.screenshot(session.x.geometry(menu)).max(axis=2) < 110).any())


def choose(session, prog, icon, accelerator):
    """Chooses a tray menu item by its accelerator key."""
    menu, _ = open_menu(session, prog, icon)
    session.x.key(accelerator)
    wait_until(lambda: menu not in session.x.find_windows(pid=prog.pid), 5,
               message="the menu closing")


def activate_another_program(session):
    """Starts a small program of another client and waits until it is the
    active window (xmessage sets no _NET_WM_PID: found by its class)."""
    session.start_program(["xmessage", "-geometry", "+80+80", "another program"])
    other = session.x.wait_for_window(class_name="^Xmessage$")
    wait_until(lambda: session.x.active_window() == other, 5, message="the other program active")
    return other


class Driver:
    """The program with commands for what the settings window switches,
    given on its standard input through a named pipe."""

    def __init__(self, session, test_catalogue_bin):
        program = os.path.join(os.path.dirname(test_catalogue_bin), "pellamor-dancer-driver")
        if not os.access(program, os.X_OK):
            pytest.fail(f"{program} is not built")
        fifo = os.path.join(session.tmp_dir, "dancer-commands")
        os.mkfifo(fifo)
        # Read and write: opening does not wait for the other end.
        self._pipe = os.open(fifo, os.O_RDWR)
        self.prog = session.start_program(["sh", "-c", 'exec "$0" < "$1"', program, fifo])
        self.window = dancer_window(session, self.prog)

    def command(self, text):
        done = f"done {text}"
        count = self.prog.stdout.count(done)
        os.write(self._pipe, (text + "\n").encode())
        wait_until(lambda: self.prog.stdout.count(done) > count, 5, message=done)

    def close(self):
        os.close(self._pipe)
