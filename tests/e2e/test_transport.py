"""The play orders and the volume as a listener hears them, set the way a
person sets them (through the settings window): what follows the end of a
track in each order, judged from the sound the null sink receives, and the
volume slider's effect on the playing and the next track."""

import math
import time

import numpy as np
import pytest

from desktop_session import SOUND_SERVERS, wait_until
from pellamor import dancer_window, start, wait_for_tracks
from sound import TEST_TRACK_SECONDS, levels, sound_present, track_sequence
from test_settings import choose_play_order, double_click_title, give_slider_keys, open_settings

SILENCE_DBFS = -50.0


def now_in(recorder):
    """This moment, in seconds into the recording."""
    return recorder.snapshot().seconds_at(time.monotonic())


def heard_since(recorder, moment):
    """The tracks heard since moment (a track already playing then may still
    show at the start: the sink delivers late)."""
    return [s for s in track_sequence(recorder.snapshot()) if s.end > moment + 0.3]


def wait_for_recording(recorder, until):
    wait_until(lambda: recorder.snapshot().seconds >= until, until + 5,
               message=f"{until:.1f} s recorded")
    return recorder.snapshot()


def level(recording, start, end):
    """The median level over 0.1 s windows between start and end (seconds
    into the recording): a track change's short silence does not count."""
    values = [v for _, v in levels(recording.between(start, end), 0.1)]
    return float(np.median(values)) if values else -math.inf


def gap_between(recording, first, second):
    """The silence on the sink between the last sound of segment `first` and
    the first sound of `second`, in seconds, from 5 ms windows."""
    span = recording.between(first.end - 0.15, second.start + 0.15)
    quiet = [v <= SILENCE_DBFS for _, v in levels(span, 0.005)]
    longest = run = 0
    for is_quiet in quiet:
        run = run + 1 if is_quiet else 0
        longest = max(longest, run)
    return longest * 0.005


def settings_with(session, prog, play_order):
    window = open_settings(session, prog)
    choose_play_order(session, window, play_order)
    return window


def test_random_a_track_follows_the_end_of_each(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    # "Zufällig" is checked at start, and is what happens.
    segments = wait_until(lambda: (lambda s: s if len(s) >= 5 else None)(
        track_sequence(recorder.snapshot())), 15, message="five tracks heard")
    print("heard:", [s.track for s in segments])
    for before, after in zip(segments, segments[1:]):
        assert after.start - before.end < 0.4, segments
    # A drawn track may repeat the one before (then both join as one stretch
    # of whole lengths); five the same is out of the question.
    for segment in segments[1:-1]:
        lengths = (segment.end - segment.start) / TEST_TRACK_SECONDS
        assert abs(lengths - round(lengths)) < 0.2 and round(lengths) >= 1, segments
    assert len({s.track for s in segments}) >= 2
    assert prog.stop() == 0


def test_in_order_goes_on_to_the_next_title_and_from_39_to_1(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    # Repeat first: a track change would move the list's selection (and
    # its view) to the new track under the pointer.
    window = settings_with(session, prog, "RadioButton1")
    clicked = now_in(recorder)
    double_click_title(session, window, 39)
    choose_play_order(session, window, "RadioButton3")  # "Nach der Reihe"

    def four_in_order():
        heard = heard_since(recorder, clicked)
        if heard and heard[0].track != 39:
            heard = heard[1:]  # the old track's end
        return heard if len(heard) >= 4 else None

    heard = wait_until(four_in_order, 10, message="four tracks after the double-click")
    print("heard:", [s.track for s in heard])
    assert [s.track for s in heard[:4]] == [39, 1, 2, 3]
    recording = recorder.snapshot()
    gaps = [gap_between(recording, a, b) for a, b in zip(heard[:3], heard[1:4])]
    print("silence at each track change (in order):", [f"{g * 1000:.0f} ms" for g in gaps])
    assert all(g < 0.4 for g in gaps), gaps
    assert prog.stop() == 0


def test_repeat_plays_the_same_track_again_from_its_beginning(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    settings_with(session, prog, "RadioButton1")  # "Dauerschleife"
    chosen = now_in(recorder)

    def three_plays():
        heard = heard_since(recorder, chosen)
        return heard if heard and heard[-1].end - heard[-1].start > 3 * TEST_TRACK_SECONDS else None

    heard = wait_until(three_plays, 10, message="one track heard three times over")
    print("heard:", heard)
    # At most the track that played when the order was chosen, then only it.
    assert len(heard) <= 2 and len({s.track for s in heard}) == 1, heard
    # Each play is a whole track: where it starts again (the track fades out
    # and in over 10 ms at its edges, with little or no silence between), the
    # level dips, one track length apart.
    repeat = heard[-1]
    stretch = recorder.snapshot().between(repeat.start, repeat.end)
    windows = levels(stretch, 0.001)
    dip = np.median([v for _, v in windows]) - 30.0
    restarts = [t for (t, v), (_, previous) in zip(windows[1:], windows)
                if v <= dip < previous]
    print("restarts at", [round(t, 3) for t in restarts], "s into the repeated track")
    spacing = np.diff(restarts)
    assert len(spacing) >= 1 and np.all(np.abs(spacing - TEST_TRACK_SECONDS) < 0.1), restarts
    assert prog.stop() == 0


@pytest.mark.parametrize("sound_server", SOUND_SERVERS)
def test_volume_silences_the_track_and_the_next_and_follows_the_cube_curve(
        session, sound_server, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = settings_with(session, prog, "RadioButton3")  # a track always follows

    give_slider_keys(session, window, "TrackBar2", "Home")  # 0
    silenced = now_in(recorder)
    # Long enough that a track ends and the next one starts at volume 0.
    recording = wait_for_recording(recorder, silenced + 1.0 + 2 * TEST_TRACK_SECONDS)
    quiet = recording.between(silenced + 1.0).samples
    assert not sound_present(recording.between(silenced + 1.0)), "sound at volume 0"
    # Not just too soft to hear: nothing at all.
    assert np.count_nonzero(quiet) == 0, f"{np.count_nonzero(quiet)} samples not zero at volume 0"

    give_slider_keys(session, window, "TrackBar2", "End")  # 1000
    restored = now_in(recorder)
    recording = wait_for_recording(recorder, restored + 2.2)
    full = level(recording, restored + 1.0, restored + 2.2)

    give_slider_keys(session, window, "TrackBar2", *(["Page_Down"] * 50))  # 500
    halved = now_in(recorder)
    recording = wait_for_recording(recorder, halved + 2.2)
    half = level(recording, halved + 1.0, halved + 2.2)

    expected = 20 * math.log10(0.5 ** 3)  # (500 / 1000)^3 of the amplitude
    print(f"level at 1000: {full:.1f} dBFS, at 500: {half:.1f} dBFS "
          f"({half - full:.1f} dB, expected {expected:.1f} dB)")
    assert full > -30
    assert abs((half - full) - expected) < 1.5
    assert prog.stop() == 0
