"""A long run, shortened: the program with the test catalogue changes track
as fast as a person could make it (Enter and double-clicks in the settings
list, Next from the tray menu, Pause/Play) while it dances at its fastest,
10 ms a frame, for a bounded time. Its memory, its open descriptors and its
temporary files are watched all along: none of them may grow with the number
of track changes, and there is never more than one temporary file."""

import os
import threading
import time

from desktop_session import wait_until
from pellamor import (choose, committed_frames, dance_changes, dancer_window, error_boxes,
                      icon_of, start, temp_files, ticks_per_second)
from sound import sound_present

SOAK_S = 150.0
TARGET_CHANGES = 2000
# Changes in one burst of keys to the settings list: Enter on every title
# from the top down and back up again (Home goes to the top first). A change
# costs the program about a millisecond; the pace is what xdotool and the X
# server keep up with.
BURST = 38
KEY_DELAY_MS = 6
# The dance at 10 ms a frame is 100 ticks a second; the timer may slip a
# little on a loaded machine, the default 70 ms would be 14.
LEAST_TICKS_PER_S = 50
BACKGROUND = (0x80, 0x80, 0x80)  # the session's root colour
# Settling: Qt, fontconfig, SDL and the sound server's client library fill
# their caches over the first few track changes.
WARM_UP_S = 15.0
# Growth allowed after the warm-up. 2 000 changes leaking 2 KiB each would
# be 4 MiB: the bound catches any leak per change of that size or more, and
# leaves room for the allocator's own ups and downs (about 1 MiB seen here).
RSS_GROWTH_BOUND_KIB = 4096
# Sound devices are closed in the background, each holding a few descriptors
# until then, so the count swings with the pace of changes (25-95 seen here).
# Once the closing has caught up it must be back where it started: a
# descriptor lost per change would be hundreds; the slack is for SDL's and
# PulseAudio's own sockets and pipes.
FD_GROWTH_BOUND = 4
# How long the closing may take to catch up (a second or two here, idle).
CLOSING_CATCHES_UP_S = 10.0

LIST_AT = (130, 59)  # the track list's place in the settings window
SPEED_SLIDER_AT = (152, 309, 178, 28)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Watcher(threading.Thread):
    """Counts the temporary files twenty times a second and records RSS and
    descriptors once a second."""

    def __init__(self, session, pid):
        super().__init__(daemon=True)
        self.session, self.pid = session, pid
        self.samples = []  # (seconds, rss KiB, fds, temporary files)
        self.most_files = 0
        self.done = threading.Event()

    def run(self):
        begun = time.monotonic()
        next_sample = begun
        while not self.done.is_set():
            files = len(temp_files(self.session))
            self.most_files = max(self.most_files, files)
            now = time.monotonic()
            if now >= next_sample:
                self.samples.append((now - begun, rss_kib(self.pid), open_fds(self.pid), files))
                next_sample += 1.0
            time.sleep(0.05)


def settings_window(session, prog, icon):
    choose(session, prog, icon, "s")
    window = session.x.wait_for_window(pid=prog.pid, name="^Einstellungen$")
    wait_until(lambda: session.x.active_window() == window, 5, message="the settings active")
    return window


def at(session, window, offset):
    place = session.x.geometry(window)
    return place.x + offset[0], place.y + offset[1]


def dance_at_10_ms(session, window):
    # A click on the slider gives it the keyboard; Home takes it to 10.
    x, y, w, h = SPEED_SLIDER_AT
    session.x.click(*at(session, window, (x + w - 6, y + h // 2)))
    session.x.key("Home")


def focus_list(session, window):
    session.x.run("xdotool", "windowactivate", "--sync", window)
    wait_until(lambda: session.x.active_window() == window, 5, message="the settings active")
    session.x.click(*at(session, window, (LIST_AT[0] + 40, LIST_AT[1] + 6)))
    session.x.key("Home")


def summary(samples, column):
    values = [s[column] for s in samples]
    return values[0], values[-1], max(values)


def test_thousands_of_track_changes_leave_memory_descriptors_and_files_as_they_were(
        session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    icon = icon_of(session, prog)
    settings = settings_window(session, prog, icon)
    dance_at_10_ms(session, settings)
    # Out from under the settings window, so that the screen shows its frames.
    session.x.run("xdotool", "windowmove", dancer, 900, 300)
    frames = committed_frames(BACKGROUND)
    pace_at_start = ticks_per_second(session, dancer, frames)

    watcher = Watcher(session, prog.pid)
    watcher.start()
    changes = 0
    rounds = 0
    begun = time.monotonic()
    while time.monotonic() - begun < SOAK_S and changes < TARGET_CHANGES:
        focus_list(session, settings)
        # Enter on each title in turn, then a double-click on the one at the top.
        session.x.run("xdotool", "key", "--delay", KEY_DELAY_MS,
                      *(["Down", "Return"] * BURST), *(["Up", "Return"] * BURST), timeout=60)
        changes += 2 * BURST
        session.x.click(*at(session, settings, (LIST_AT[0] + 40, LIST_AT[1] + 6)), repeat=2)
        changes += 1
        # The menu opens only once the program has caught up with the keys.
        choose(session, prog, icon, "n")  # Next
        changes += 1
        rounds += 1
        if rounds % 2 == 0:
            choose(session, prog, icon, "p")  # Pause
            choose(session, prog, icon, "p")  # Play
        assert prog.running(), prog.stderr[-2000:]
    took = time.monotonic() - begun
    pace_at_end = ticks_per_second(session, dancer, frames)
    first_fds = watcher.samples[0][2]
    try:
        settled_fds = wait_until(
            lambda: (lambda n: n if n - first_fds <= FD_GROWTH_BOUND else None)(open_fds(prog.pid)),
            CLOSING_CATCHES_UP_S, message="the descriptors back where they started")
    except TimeoutError:
        settled_fds = open_fds(prog.pid)
    watcher.done.set()
    watcher.join()

    samples = watcher.samples
    warm = [s for s in samples if s[0] >= WARM_UP_S] or samples[-1:]
    rss = summary(samples, 1)
    fds = summary(samples, 2)
    ticks = (pace_at_start + pace_at_end) / 2 * took
    print(f"{changes} track changes in {took:.0f} s ({changes / took:.1f} a second), "
          f"dancing at {pace_at_start:.0f} then {pace_at_end:.0f} ticks a second "
          f"(about {ticks:.0f} ticks)")
    print(f"RSS KiB start {rss[0]} end {rss[1]} peak {rss[2]}; after warm-up "
          f"{warm[0][1]} -> {warm[-1][1]}")
    print(f"descriptors start {fds[0]} end {fds[1]} peak {fds[2]} settled {settled_fds}; "
          f"most temporary files at once {watcher.most_files}")
    print("curve (s, RSS KiB, fds, files): " +
          " ".join(f"{t:.0f},{r},{f},{n}" for t, r, f, n in samples[::10]))

    assert changes >= TARGET_CHANGES, f"only {changes} changes in {took:.0f} s"
    assert min(pace_at_start, pace_at_end) >= LEAST_TICKS_PER_S, (
        f"timing: the dance at {pace_at_start:.0f} then {pace_at_end:.0f} ticks a second, "
        f"asked 100, at least {LEAST_TICKS_PER_S}")
    assert watcher.most_files == 1
    assert warm[-1][1] - warm[0][1] <= RSS_GROWTH_BOUND_KIB
    assert settled_fds - first_fds <= FD_GROWTH_BOUND, (
        f"{settled_fds} descriptors {CLOSING_CATCHES_UP_S:.0f} s after the last change, "
        f"{first_fds} at the start")
    assert not error_boxes(session, prog)
    assert dance_changes(session, dancer) > 1
    # Sound in the last second heard, once the last track change has reached the sink.
    wait_until(lambda: (lambda recent: sound_present(recent.between(recent.seconds - 1.0)))(
        recorder.snapshot()), 5, message="sound at the sink after the last change")
    assert prog.stop() == 0
