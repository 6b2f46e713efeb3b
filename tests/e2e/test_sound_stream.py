"""The program's stream at the sound server: it asks for a long buffer, so the
server need not run the sink at a short latency for it, and still Pause, Next
and volume 0 are heard at once, a track plays without dropouts and the next
one in order follows without a gap a listener would notice.

What is heard when is measured against a reference: a second client of the
sink, with a buffer of 10 ms, plays a click on the left channel only at the
moment the command is given. The program's tracks sound equally on both
channels, so the right channel carries the program alone and left minus right
the click alone; how much later than the click the program's sound changes is
how late the command was heard. The sink's own delay to its monitor cancels."""

import os
import re
import subprocess
import sys
import time

import numpy as np
import pytest

from desktop_session import SOUND_SERVERS, wait_until
from pellamor import choose, dancer_window, icon_of, open_menu, start, wait_for_tracks
from sound import (FULL_SCALE, RATE, TEST_TRACK_SECONDS, Recording, dbfs, dominant_frequency,
                   track_edge_silence, track_sequence)
from test_settings import choose_play_order, focus_list, open_settings
from xtest_keys import Keyboard

SILENCE_DBFS = -50.0
WINDOW_S = 0.005
HEARD_WITHIN_S = 0.05


def usec(value):
    return float(value.split()[0])


@pytest.mark.session(low_latency_sink=False)
@pytest.mark.parametrize("sound_server", SOUND_SERVERS)
def test_the_stream_asks_the_server_for_a_long_buffer(session, sound_server, test_catalogue_bin):
    # No recorder: a reader of the monitor would set the sink's latency itself.
    prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir)

    def stream_of_program():
        text = session._pactl("list", "sink-inputs")
        blocks = re.split(r"^Sink Input #", text, flags=re.M)[1:]
        return [b for b in blocks if f'application.process.id = "{prog.pid}"' in b
                and "Corked: no" in b]

    blocks = wait_until(stream_of_program, 10, message="the program's stream playing")
    assert len(blocks) == 1, blocks
    buffer_ms = usec(re.search(r"Buffer Latency: (\d+) usec", blocks[0]).group(1)) / 1000
    sinks = session._pactl("list", "sinks")
    configured_ms = usec(re.search(r"Latency: \d+ usec, configured (\d+) usec",
                                   sinks).group(1)) / 1000
    # PipeWire's server reports no latency for the sink, but the one each
    # stream asks the graph for (frames/rate).
    node = re.search(r'node.latency = "(\d+)/(\d+)"', blocks[0])
    node_ms = 1000 * int(node.group(1)) / int(node.group(2)) if node else None
    print(f"stream buffer {buffer_ms:.1f} ms, sink configured for {configured_ms:.1f} ms, "
          f"stream's node latency {node_ms} ms")
    if sound_server == "pulseaudio":
        # The server runs the sink at the latency its streams ask for: ours, the
        # only one, asks for a long one.
        assert configured_ms >= 150, sinks
    else:
        # The graph runs at the shortest latency its streams ask for (up to its
        # longest quantum): ours asks for a long one.
        assert node_ms is not None and node_ms >= 150, blocks[0]
    assert prog.stop() == 0


class Reference:
    """A second client of the sink with a 10 ms buffer that plays a click on
    the left channel when told."""

    CLICK_S = 0.03

    def __init__(self, session):
        self._pacat = subprocess.Popen(
            ["pacat", "--playback", "-d", "testsink", "--raw", "--format=s16le",
             f"--rate={RATE}", "--channels=2", "--latency-msec=10"],
            stdin=subprocess.PIPE, env=session.env)
        frames = int(self.CLICK_S * RATE)
        click = np.zeros((frames, 2), dtype="<i2")
        click[:, 0] = np.where(np.arange(frames) % 40 < 20, 16000, -16000)
        self._click = click.tobytes()

    def click(self):
        self._pacat.stdin.write(self._click)
        self._pacat.stdin.flush()

    def close(self):
        self._pacat.stdin.close()
        self._pacat.wait(5)


class SteadyTone:
    """A second client of the sink, buffered as the program's stream is, that
    plays a steady tone on the left channel only: where the sound server itself
    drops a cycle (on a busy machine) the tone drops out too, so a silence of
    the program's alone is the program's."""

    FREQUENCY = 3000.0  # above every test track's tone

    def __init__(self, session, seconds=30.0):
        t = np.arange(int(seconds * RATE)) / RATE
        tone = np.zeros((len(t), 2), dtype="<i2")
        tone[:, 0] = np.round(8000 * np.sin(2 * np.pi * self.FREQUENCY * t))
        path = os.path.join(session.tmp_dir, "steady-tone.raw")
        with open(path, "wb") as out:
            out.write(tone.tobytes())
        self._pacat = subprocess.Popen(
            ["pacat", "--playback", "-d", "testsink", "--raw", "--format=s16le",
             f"--rate={RATE}", "--channels=2", "--latency-msec=300", path], env=session.env)

    @staticmethod
    def without(recording):
        """The recording with the program's channel (the right) on both."""
        return Recording(np.repeat(recording.samples[:, 1:2], 2, axis=1),
                         recording.start_monotonic)

    def close(self):
        self._pacat.terminate()
        self._pacat.wait(5)


def windows(samples):
    size = int(WINDOW_S * RATE)
    return [dbfs(samples[i:i + size] / FULL_SCALE) for i in range(0, len(samples) - size + 1, size)]


class Unsteady(Exception):
    """No steady tone just before the click to measure a change against."""


def changed_after_click(recording, near):
    """Seconds from the reference click (the last one in the 3 s around
    `near`, seconds into the recording) to the moment the program's tone
    stops going on as it did (it goes silent, or another tone begins), or
    None. The tone before the click is fitted as a sine; where the right
    channel departs from it by more than half its level, it changed."""
    span = recording.between(max(0.0, near - 1.0), near + 2.0)
    samples = span.samples.astype(np.float64)
    size = int(WINDOW_S * RATE)
    click = windows(samples[:, 0] - samples[:, 1])
    onsets = [i for i, v in enumerate(click) if v > -30 and (i == 0 or click[i - 1] <= -30)]
    if not onsets:
        return None
    at = onsets[-1] * size
    program = samples[:, 1]
    frequency, purity = dominant_frequency(program[at - int(0.1 * RATE):at] / FULL_SCALE)
    if frequency is None or purity < 0.8:
        raise Unsteady()
    t = np.arange(len(program)) / RATE
    fit_from = at - int(0.05 * RATE)
    basis = np.stack([np.cos(2 * np.pi * frequency * t), np.sin(2 * np.pi * frequency * t)], 1)
    coefficients, *_ = np.linalg.lstsq(basis[fit_from:at], program[fit_from:at], rcond=None)
    predicted = basis @ coefficients

    def departs(first):
        tone = dbfs(predicted[first:first + size] / FULL_SCALE)
        return dbfs((program - predicted)[first:first + size] / FULL_SCALE) - tone > -6

    # A track that changed just before the click leaves nothing steady to compare with.
    if any(departs(first) for first in range(fit_from, at - size + 1, size)):
        raise Unsteady()
    for first in range(at, min(len(program), at + int(0.5 * RATE)) - size, size):
        if departs(first):
            return (first - at) / RATE
    return None


def command_heard(session, recorder, reference, give, ready=None, undo=None):
    """Clicks the reference, gives the command and returns how late after
    the click the program's sound changed. When a track happened to change
    just before, undoes the command and tries again (at most three times)."""
    for _ in range(3):
        if ready:
            ready()
        time.sleep(0.6)  # the program sounds steadily before
        now = recorder.snapshot().seconds_at(time.monotonic())
        reference.click()
        give()
        wait_until(lambda: recorder.snapshot().seconds > now + 2.5, 10, message="recording")
        try:
            delay = changed_after_click(recorder.snapshot(), now)
        except Unsteady:
            if undo:
                undo()
            continue
        assert delay is not None, "the program's sound did not change"
        return delay
    raise AssertionError("no steady tone before the command in three tries")


@pytest.mark.parametrize("sound_server", SOUND_SERVERS)
def test_pause_next_and_volume_0_are_heard_at_once(session, sound_server, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)
    reference = Reference(session)
    # The timed key goes through a connection kept open: the click is played the moment the
    # key is pressed, not before a tool has started.
    keyboard = Keyboard(session.env["DISPLAY"])
    key = {name: keyboard.keycode(name) for name in ("p", "n", "Home")}
    try:
        delays = {}
        # The tray menu is opened first; the command is the key that picks the item.
        delays["Pause"] = command_heard(
            session, recorder, reference, lambda: keyboard.press(key["p"]),
            ready=lambda: open_menu(session, prog, icon),
            undo=lambda: choose(session, prog, icon, "p"))  # "&Play" again
        choose(session, prog, icon, "p")
        delays["Next"] = command_heard(
            session, recorder, reference, lambda: keyboard.press(key["n"]),
            ready=lambda: open_menu(session, prog, icon))

        window = open_settings(session, prog)
        focus_list(session, window)
        session.x.key(*(["Tab"] * 5))  # to the volume slider
        delays["volume 0"] = command_heard(
            session, recorder, reference, lambda: keyboard.press(key["Home"]),
            undo=lambda: session.x.key("End"))
        print("heard after the command:",
              {name: f"{delay * 1000:.0f} ms" for name, delay in delays.items()})
        for name, delay in delays.items():
            assert delay <= HEARD_WITHIN_S, (name, delays)
    finally:
        keyboard.close()
        reference.close()
    assert prog.stop() == 0


# A click is a step in the waveform: the second difference of a steady sine
# stays below its amplitude times (2 pi f / rate)^2, a cut leaves one near the
# level it cut. CLICK_RATIO bounds the largest second difference where the sound
# stops or starts, over the largest in the steady tone just beside it.
CLICK_RATIO = 2.0
GAP_S = 0.3


def click_ratios(recording, after):
    """(at the pause, at the resume): the largest second difference of the
    program's sound where it stopped, and where it started again, over the
    largest in the steady tone beside each. The pause is the first silence of
    at least GAP_S that begins `after` seconds into the recording or later."""
    program = recording.samples[:, 1].astype(np.float64)
    size = int(0.002 * RATE)
    loud = np.array([np.max(np.abs(program[i:i + size])) > 30
                     for i in range(0, len(program) - size + 1, size)])
    first = int(after * RATE) // size
    for i in range(max(first, 1), len(loud)):
        if loud[i - 1] and not loud[i]:
            end = i
            while end < len(loud) and not loud[end]:
                end += 1
            if end < len(loud) and (end - i) * size >= GAP_S * RATE:
                stop, start = i * size, end * size
                break
    else:
        raise AssertionError("no pause heard")

    ms = RATE // 1000
    before, after = slice(stop - 130 * ms, stop - 40 * ms), slice(start + 40 * ms, start + 130 * ms)
    tones = [dominant_frequency(program[steady] / FULL_SCALE) for steady in (before, after)]
    # A pause beside a change of track leaves no steady tone, or resumes with another one, whose
    # own start is no ramp.
    if any(f is None or purity < 0.8 for f, purity in tones) or \
            abs(tones[0][0] - tones[1][0]) > 0.03 * tones[0][0]:
        raise Unsteady()

    def ratio(edge, steady):
        steady_peak = np.max(np.abs(np.diff(program[steady], 2)))
        return float(np.max(np.abs(np.diff(program[edge], 2))) / steady_peak)

    return (ratio(slice(stop - 30 * ms, stop + 10 * ms), before),
            ratio(slice(start - 10 * ms, start + 30 * ms), after))


@pytest.mark.parametrize("sound_server", SOUND_SERVERS)
def test_pause_and_play_ramp_the_sound_without_a_click(session, sound_server,
                                                       test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)
    for _ in range(3):
        before = recorder.snapshot().seconds_at(time.monotonic())
        choose(session, prog, icon, "p")  # Pause
        time.sleep(0.5)
        choose(session, prog, icon, "p")  # Play
        played = recorder.snapshot().seconds_at(time.monotonic())
        wait_until(lambda: recorder.snapshot().seconds > played + 0.5, 10, message="recording")
        try:
            ratios = click_ratios(recorder.snapshot(), before)
        except Unsteady:
            continue
        print(f"largest step of the sound at the pause / resume over the steady tone's: "
              f"{ratios[0]:.2f} / {ratios[1]:.2f}")
        assert max(ratios) <= CLICK_RATIO, ratios
        break
    else:
        raise AssertionError("no pause away from a change of track in three tries")
    assert prog.stop() == 0


def busy_cores(session):
    """Keeps every core of the machine busy at the program's own priority
    until the session ends."""
    for _ in range(os.cpu_count() or 2):
        session.start_program([sys.executable, "-c", "while True: pass"])


# Loaded: every core busy beside the program; a track change may then take
# longer, but inside a track nothing may drop out.
@pytest.mark.parametrize("sound_server, loaded", [("pulseaudio", False), ("pipewire", False),
                                                  ("pulseaudio", True), ("pipewire", True)],
                         ids=["pulseaudio", "pipewire", "pulseaudio-loaded", "pipewire-loaded"])
def test_tracks_in_order_play_without_dropouts_and_follow_each_other_closely(
        session, sound_server, loaded, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = open_settings(session, prog)
    choose_play_order(session, window, "RadioButton3")  # "Nach der Reihe"
    if loaded:
        busy_cores(session)
    steady = SteadyTone(session)
    chosen = recorder.snapshot().seconds_at(time.monotonic())

    def four():
        heard = [s for s in track_sequence(SteadyTone.without(recorder.snapshot()))
                 if s.start > chosen + 0.5]
        return heard if len(heard) >= 5 else None

    heard = wait_until(four, 15, message="five tracks in order")[:4]
    recording = recorder.snapshot()
    steady.close()
    channels = recording.samples.astype(np.float64)
    program, tone = channels[:, 1], channels[:, 0] - channels[:, 1]

    def quiet_windows(first, last):
        """For each window from `first` to `last` seconds: True where the
        program alone is silent, None where the server dropped both."""
        span = slice(int(first * RATE), int(last * RATE))
        return [None if t <= SILENCE_DBFS else p <= SILENCE_DBFS
                for p, t in zip(windows(program[span]), windows(tone[span]))]

    inside, gaps, own, dropped = [], [], [], 0
    for segment in heard:
        quiet = quiet_windows(segment.start + 0.1, segment.end - 0.1)
        inside.append(quiet.count(True) * WINDOW_S)
        dropped += quiet.count(None)
    for first, second in zip(heard, heard[1:]):
        longest = run = 0
        for is_quiet in quiet_windows(first.end - 0.15, second.start + 0.15):
            if is_quiet is not None:
                run = run + 1 if is_quiet else 0
            longest = max(longest, run)
        gaps.append(longest * WINDOW_S)
        own.append(track_edge_silence(first.track)[1] + track_edge_silence(second.track)[0])
    print("tracks:", [s.track for s in heard],
          "silence inside each:", [f"{s * 1000:.0f} ms" for s in inside],
          "at each change:", [f"{g * 1000:.0f} ms" for g in gaps],
          "of it the tracks' own:", [f"{o * 1000:.0f} ms" for o in own],
          "dropped by the server for every client:", f"{dropped * WINDOW_S * 1000:.0f} ms")
    assert all(abs((s.end - s.start) - TEST_TRACK_SECONDS) < 0.15 for s in heard[1:]), heard
    assert all(s == 0 for s in inside), inside
    # The silence the files themselves end and begin with is theirs, not the program's.
    assert loaded or all(g - o <= 0.05 for g, o in zip(gaps, own)), (gaps, own)
    assert prog.stop() == 0
