"""A sound server that hangs (stopped where it stands, as a wedged one is:
its socket still takes connections, nothing answers) costs the dance
nothing: the dancer shows as soon as it would without one, the GUI thread
answers X at once all through the hang, and the music starts, or comes back,
by itself once the server goes on. How long the GUI thread leaves X waiting
is measured from outside, by pinging the dancer window (gui_ping.c)."""

import contextlib
import os
import subprocess
import time

from pellamor import dancer_window, error_boxes, start, wait_for_tracks
from sound import tracks_played

# A lost or missing output is tried again once a second; the null sink adds up
# to a second before sound reaches its monitor. Room for a loaded machine.
MUSIC_BACK_BOUND_S = 8.0
# Timing: the dancer maps 40-90 ms after launch on an idle machine; the bound is
# for a loaded one (before the GUI thread stopped waiting on the server it did
# not show within 44 s).
DANCER_SHOWN_BOUND_S = 5.0
# Timing: the longest the GUI thread may leave a ping unanswered while the
# server hangs: less than one of the dance's 70 ms frames beyond what the
# machine's load costs it anyway (measured just before the hang).
STALL_ALLOWANCE_MS = 70.0
HANG_S = 10


def gui_ping(session, window, seconds, interval_ms=20):
    """(longest wait for an answer in ms, answers) over `seconds`."""
    probe = os.path.join(os.environ["PELLAMOR_BUILD_DIR"], "bin", "pellamor_gui_ping")
    done = subprocess.run([probe, str(window), str(seconds), str(interval_ms)],
                          env=session.env, capture_output=True, text=True,
                          timeout=seconds + 40)
    assert done.returncode == 0, done.stderr
    words = done.stdout.split()
    return float(words[1]), int(words[3])


@contextlib.contextmanager
def hung(session):
    session.hang_sound_server()
    try:
        yield
    finally:
        session.hang_sound_server(False)


def test_started_while_the_server_hangs_the_dancer_shows_and_the_music_follows(
        session, test_catalogue_bin):
    recorder = session.recorder()
    with hung(session):
        launched = time.monotonic()
        prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir)
        window = dancer_window(session, prog, timeout=DANCER_SHOWN_BOUND_S)
        shown_s = time.monotonic() - launched
        print(f"dancer shown {shown_s * 1000:.0f} ms after launch, the server hung")
        longest_ms, answers = gui_ping(session, window, 2)
        print(f"while hung: longest unanswered ping {longest_ms:.1f} ms of {answers}")
        assert longest_ms < 1000, longest_ms
    wait_for_tracks(recorder, 1, timeout=MUSIC_BACK_BOUND_S)
    assert not error_boxes(session, prog)
    assert prog.stop() == 0


def test_a_server_that_hangs_while_playing_costs_the_dance_no_frame(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    before_ms, _ = gui_ping(session, window, 2)

    with hung(session):
        longest_ms, answers = gui_ping(session, window, HANG_S)
    print(f"longest unanswered ping: {before_ms:.1f} ms before the hang, "
          f"{longest_ms:.1f} ms in {HANG_S} s of it ({answers} answers)")
    assert longest_ms < before_ms + STALL_ALLOWANCE_MS, (before_ms, longest_ms)

    recorder = session.recorder()
    heard = wait_for_tracks(recorder, 1, timeout=MUSIC_BACK_BOUND_S)
    print("heard after the hang:", heard)
    assert not error_boxes(session, prog)
    assert prog.stop() == 0
