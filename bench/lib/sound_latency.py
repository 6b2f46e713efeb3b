"""How late a click on the tray menu's Pause, Play and Next is heard at the
sink: the program with the test catalogue (each track one steady sine) in a
session whose monitor is read at 10 ms; the click is dated by the clock, the
change by its place in the recording of the sink's monitor.

The change after Pause and Next is where the sound stops being the tone that
played before the click: the tone's amplitude and phase are fitted over the
stretch just before the click (its frequency is known from the track), and
the first 5 ms after the click that the continued tone no longer explains
(silence or another tone) is the change. After Play it is the first sound."""

import math
import time

import numpy as np

from pellamor import dancer_window, icon_of, open_menu, start, wait_for_tracks
from sound import RATE, levels, track_sequence, track_tone_frequency
from waiting import wait_until

STEP_S = 0.005
FIT_S = 0.2
SILENCE_DBFS = -50.0
AFTER_S = 1.0  # how long after a click the recording is looked at


def _mono(recording, start_s, end_s):
    return recording.between(start_s, end_s).mono()


def _mid_tone(recorder):
    """The track whose tone is at the sink now, once it has played between
    0.3 and 0.5 s (else None): a click then lands well inside the tone, with
    the stretch to fit before it and most of the track after it."""
    recording = recorder.snapshot()
    now = recording.seconds
    offset = max(0.0, now - 1.5)
    recent = track_sequence(recording.between(offset))
    if not recent:
        return None
    last = recent[-1]
    if now - (offset + last.end) > 0.15:
        return None  # no tone at the sink now
    if offset > 0 and last.start < 0.1:
        return None  # began before the stretch looked at: its start is not known
    return last.track if 0.3 <= now - (offset + last.start) <= 0.5 else None


def _tone_ends_s(recording, click_s, track):
    """Seconds from click_s to the first 5 ms the tone `track` no longer
    explains, or None."""
    frequency = track_tone_frequency(track)
    before = _mono(recording, click_s - FIT_S, click_s)
    t = np.arange(len(before)) / RATE
    basis = np.stack([np.sin(2 * math.pi * frequency * t), np.cos(2 * math.pi * frequency * t)], 1)
    fit, *_ = np.linalg.lstsq(basis, before, rcond=None)
    if np.sum((before - basis @ fit) ** 2) > 0.05 * np.sum(before ** 2):
        return None  # not one steady tone before the click: nothing to continue
    after = _mono(recording, click_s, click_s + AFTER_S)
    t = (np.arange(len(after)) + len(before)) / RATE
    tone = np.stack([np.sin(2 * math.pi * frequency * t), np.cos(2 * math.pi * frequency * t)], 1) @ fit
    size = int(STEP_S * RATE)
    for first in range(0, len(after) - size + 1, size):
        expected = tone[first:first + size]
        residual = after[first:first + size] - expected
        if np.sum(residual ** 2) > 0.25 * np.sum(expected ** 2):
            return first / RATE
    return None


def _sound_starts_s(recording, click_s):
    for at, level in levels(recording.between(click_s, click_s + AFTER_S), STEP_S):
        if level > SILENCE_DBFS:
            return at
    return None


def _click(session, prog, icon, key, ready=lambda: True):
    """Opens the tray menu, waits for `ready` (true or a value), then
    chooses `key`; returns (what ready gave, the moment of the key)."""
    menu, _ = open_menu(session, prog, icon)
    value = wait_until(ready, 10, interval=0.005, message="the moment to click")
    moment = time.monotonic()
    session.x.key(key)
    wait_until(lambda: menu not in session.x.find_windows(pid=prog.pid), 5,
               message="the menu closing")
    return value, moment


def click_latencies(session, binary, env_extra, repeats):
    """{"Pause": [...], "Play": [...], "Next": [...]} in seconds from the
    click to the change at the sink."""
    prog, recorder, _ = start(session, binary, env_extra=env_extra)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)
    found = {"Pause": [], "Play": [], "Next": []}

    def settle_and_read(moment):
        time.sleep(AFTER_S + 0.2)
        recording = recorder.snapshot()
        return recording, recording.seconds_at(moment)

    for _ in range(repeats):
        track, moment = _click(session, prog, icon, "p", lambda: _mid_tone(recorder))
        recording, click_s = settle_and_read(moment)
        found["Pause"].append(_tone_ends_s(recording, click_s, track))
        _, moment = _click(session, prog, icon, "p")
        recording, click_s = settle_and_read(moment)
        found["Play"].append(_sound_starts_s(recording, click_s))
        track, moment = _click(session, prog, icon, "n", lambda: _mid_tone(recorder))
        recording, click_s = settle_and_read(moment)
        found["Next"].append(_tone_ends_s(recording, click_s, track))
    prog.stop()
    recorder.stop()
    return {what: [v for v in values if v is not None] for what, values in found.items()}
