"""The desktop session the end-to-end tests stand on: that it comes up whole,
goes down without leaving anything, sees windows where they are and hears
which test track plays."""

import math
import os
import shutil
import signal
import subprocess
import time
import wave

import numpy as np
import pytest

from desktop_session import DesktopSession, Rect, XError, wait_until
from processes import Program, processes_with_environment
from sound import (RATE, identify_test_track, levels, sound_present, track_tone_frequency,
                   track_sequence, tracks_played)

SESSION_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "session")
GREY = (128, 128, 128)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


# --- coming up and going down -------------------------------------------------

def test_session_parts_answer_and_everything_ends_with_it():
    with DesktopSession() as session:
        services = {name: p.pid for name, p in session._services.items()}
        assert set(services) == {"Xvfb", "openbox", "trayer", "pulseaudio", "monitor-reader"}
        assert set(services.values()) <= set(session.processes())
        assert session.x.property("root", "_NET_SUPPORTING_WM_CHECK")
        assert session.tray_window() is not None
        assert session.pulseaudio_answers()
        assert "DBUS_SESSION_BUS_ADDRESS" not in session.env
        assert oct(os.stat(session.runtime_dir).st_mode & 0o777) == "0o700"
        assert session.env["TMPDIR"].startswith(session.home)
        # One child stays in the program's process group, one escapes into a
        # session of its own: only the environment scan can find that one.
        in_group = session.start_program(["sh", "-c", "sleep 300 & exec sleep 301"])
        escaped = session.start_program(["setsid", "-f", "sleep", "302"])
        escaped.wait(5)
        # The five services, sleep 301, its sleep 300 and the escaped sleep 302.
        wait_until(lambda: len(session.processes()) == 8, 5)
        grandchildren = [p for p in session.processes()
                         if p not in services.values() and p != in_group.pid]
        root_dir = session.root_dir
    everything = list(services.values()) + [in_group.pid] + grandchildren
    assert [pid for pid in everything if alive(pid)] == []
    assert len(session.strays) == 1 and not alive(session.strays[0])
    assert not os.path.exists(root_dir)
    assert session.timings["close"] < 10


@pytest.mark.parametrize("options, window_manager, tray, bus", [
    ({"window_manager": False}, False, True, False),
    ({"tray": False, "sound": False}, True, False, False),
    ({"dbus": True, "sound": False}, True, True, True),
])
def test_session_options_leave_out_or_add_parts(options, window_manager, tray, bus):
    with DesktopSession(**options) as session:
        assert bool(session.x.property("root", "_NET_SUPPORTING_WM_CHECK")) == window_manager
        assert (session.tray_window() is not None) == tray
        assert ("DBUS_SESSION_BUS_ADDRESS" in session.env) == bus
        if bus:
            names = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                env=session.env, capture_output=True, text=True, timeout=5)
            assert names.returncode == 0, names.stderr
    assert not session.strays


_CHILD = """
import os, signal, sys, time
from desktop_session import DesktopSession
with DesktopSession(tray=False) as session:
    print(session.runtime_dir, session.root_dir, flush=True)
    if sys.argv[1] == "exception":
        raise RuntimeError("a failing test")
    if sys.argv[1] == "normal":
        sys.exit(0)
    time.sleep(60)
"""


@pytest.mark.parametrize("ending, exit_code", [
    ("normal", 0),
    ("exception", 1),
    ("SIGTERM", 143),
    ("SIGINT", -2),
    ("SIGKILL", -9),
])
def test_nothing_outlives_the_harness_however_it_ends(ending, exit_code, tmp_path):
    env = dict(os.environ, PYTHONPATH=SESSION_DIR, PYTHONDONTWRITEBYTECODE="1")
    child = Program(["/usr/bin/python3", "-c", _CHILD, ending], env, output_dir=tmp_path)
    wait_until(lambda: child.stdout.strip() or not child.running(), 15)
    runtime_dir, root_dir = child.stdout.split()
    if ending.startswith("SIG"):
        child.send_signal(getattr(signal, ending))
    assert child.wait(15) == exit_code, child.stderr
    wait_until(lambda: not processes_with_environment("XDG_RUNTIME_DIR", runtime_dir), 5,
               message="every process of the session ended")
    if ending == "SIGKILL":
        shutil.rmtree(root_dir)  # no harness code ran to remove it
    assert not os.path.exists(root_dir)


STUCK_TESTS = """
from waiting import wait_until

def test_stuck():
    wait_until(lambda: False, 3600, message="what never comes")

def test_after_it():
    pass
"""


def test_a_stuck_test_fails_at_the_files_deadline_saying_where_it_waited(tmp_path):
    # The file's own deadline comes 25 s before the limit CTest is given: 15 s here.
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "conftest.py"), tmp_path)
    (tmp_path / "test_stuck.py").write_text(STUCK_TESTS)
    began = time.monotonic()
    done = subprocess.run(["/usr/bin/python3", "-m", "pytest", "-q", "-p", "no:cacheprovider",
                           "test_stuck.py"], cwd=tmp_path, capture_output=True, text=True,
                          timeout=120, env=dict(os.environ, PELLAMOR_E2E_TIMEOUT="40"))
    took = time.monotonic() - began
    print(done.stdout[-3000:])
    assert done.returncode == 1
    assert "test_stuck.py::test_stuck: the test file's 15 s ran out" in done.stdout
    assert 'wait_until(lambda: False, 3600, message="what never comes")' in done.stdout
    assert "not started: the test file's time ran out in test_stuck.py::test_stuck" in done.stdout
    assert took < 40, f"the run took {took:.1f} s"


@pytest.mark.session(sound=False)
def test_tray_host_restarts_with_a_new_process(session):
    first_pid = session._services["trayer"].pid
    session.stop_tray()
    session.x.wait_for_no_window(class_name="^trayer$")
    assert not alive(first_pid)
    assert session.tray_window() is None
    # X reuses a departed client's ids, so the new host's window may well
    # have the old one's id: only the process tells them apart.
    assert session.restart_tray() == session.tray_window() is not None
    assert session._services["trayer"].pid != first_pid


# --- what is on the screen ----------------------------------------------------

def _xmessage(session, *extra):
    program = session.start_program(["xmessage", "-bg", "red", "-geometry", "+300+200",
                                     *extra, "hello from the session"])
    return program, session.x.wait_for_window(class_name="^Xmessage$")


@pytest.mark.session(tray=False, sound=False)
def test_window_appears_in_screenshot_at_its_geometry(session):
    program, window = _xmessage(session)
    box = session.x.geometry(window)
    assert 290 <= box.x <= 320 and 190 <= box.y <= 240 and box.width > 50
    assert session.x.wm_name(window) == "xmessage"
    assert session.x.wm_class(window) == ["xmessage", "Xmessage"]
    assert session.x.active_window() == window
    shot = session.x.screenshot(Rect(box.x - 20, box.y, box.width + 40, box.height))
    # The message's red background is inside its geometry, the grey root
    # left of the window's frame.
    assert (shot[box.height // 2, 20:20 + box.width] == (255, 0, 0)).mean() > 0.5
    assert (shot[:, :5] == GREY).all()
    assert (session.x.screenshot(Rect(0, 500, 200, 100)) == GREY).all()
    assert session.x.shape_extents(window) is None


@pytest.mark.session(tray=False, sound=False)
def test_watched_captures_show_what_a_screenshot_tool_shows_at_their_moments(session):
    program, window = _xmessage(session)
    box = session.x.geometry(window)
    rect = Rect(box.x - 20, box.y - 10, box.width + 40, box.height + 20)
    # ImageMagick's import, as outside a build's test run.
    imported = session.x.run("import", "-window", "root", "-crop",
                             f"{rect.width}x{rect.height}+{rect.x}+{rect.y}", "+repage",
                             "-depth", "8", "rgb:-")
    began = time.monotonic()
    captures = session.x.watch(rect, 0.4, interval_ms=100)
    ended = time.monotonic()
    moments = [moment for moment, _ in captures]
    assert len(captures) == 5, moments
    assert began <= moments[0] and moments[-1] <= ended
    steps = [b - a for a, b in zip(moments, moments[1:])]
    assert all(0.09 <= step for step in steps), steps  # never early; late only on a busy machine
    for _, picture in captures:
        assert picture.shape == (rect.height, rect.width, 3)
        assert picture.tobytes() == imported
    with pytest.raises(XError):
        session.x.watch(Rect(1270, 790, 20, 20), 0, interval_ms=1)  # reaches past the screen


@pytest.mark.session(tray=False, sound=False)
def test_shape_extents_of_a_shaped_window(session):
    session.start_program(["xeyes", "-geometry", "150x100+600+300"])
    window = session.x.wait_for_window(class_name="^xeyes$")
    extents = session.x.shape_extents(window)
    assert extents is not None and 0 < extents.width <= 150 and 0 < extents.height <= 100


@pytest.mark.session(tray=False, sound=False)
def test_drag_moves_window_by_its_title_bar(session):
    _, window = _xmessage(session)
    before = session.x.geometry(window)
    session.x.drag((before.x + 20, before.y - 6), (before.x + 220, before.y + 94))
    wait_until(lambda: session.x.geometry(window)[:2] == (before.x + 200, before.y + 100), 3,
               message="window moved by the drag")
    # Openbox left move mode: a later pointer move does not carry the window.
    session.x.move_pointer(50, 50)
    time.sleep(0.2)
    assert session.x.geometry(window)[:2] == (before.x + 200, before.y + 100)


@pytest.mark.session(tray=False, sound=False)
@pytest.mark.parametrize("press", ["click", "key"])
def test_click_and_key_reach_the_window(session, press):
    program, window = _xmessage(session, "-buttons", "go:5", "-default", "go")
    if press == "click":
        form = session.x.children(window)[0]
        button = max(session.x.children(form), key=lambda w: session.x.geometry(w).y)
        session.x.click(*session.x.geometry(button).centre)
    else:
        session.x.key("Return")
    assert program.wait(5) == 5


@pytest.mark.session(tray=False, sound=False)
def test_window_state_is_read_from_the_window_manager(session):
    _, window = _xmessage(session)
    assert "_NET_WM_STATE_HIDDEN" not in session.x.net_wm_state(window)
    session.x.run("xdotool", "windowminimize", window)
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in session.x.net_wm_state(window), 3)


# --- what is heard ------------------------------------------------------------

def _tone(n, seconds=1.2, peak=0.25):
    t = np.arange(int(seconds * RATE)) / RATE
    return peak * np.sin(2 * math.pi * track_tone_frequency(n) * t)


def _silence(seconds):
    return np.zeros(int(seconds * RATE))


@pytest.mark.parametrize("n", range(1, 40))
def test_every_test_track_tone_is_identified(n):
    assert identify_test_track(_tone(n, 0.1)) == n


@pytest.mark.parametrize("name, sound", [
    ("silence", _silence(0.2)),
    ("too quiet", _tone(10, 0.2, peak=0.003)),
    ("between two tracks", 0.25 * np.sin(2 * math.pi * 220 * 2 ** (9.5 / 12)
                                         * np.arange(8820) / RATE)),
    ("above the catalogue", _tone(41, 0.2)),
    ("noise", np.random.default_rng(1).uniform(-0.3, 0.3, 8820)),
    ("two tracks at once", _tone(5, 0.2) + _tone(12, 0.2)),
])
def test_what_is_no_test_track_is_not_identified(name, sound):
    assert identify_test_track(sound) is None


@pytest.mark.parametrize("gap", [0.0, 0.03, 0.3])
def test_track_sequence_splits_at_each_change(gap):
    # Neighbouring semitones are the hardest change to see.
    sound = np.concatenate([_silence(0.4), _tone(7), _silence(gap), _tone(8), _silence(gap),
                            _tone(8 if gap else 30), _silence(0.5)])
    segments = track_sequence(sound)
    expected = [7, 8] if gap else [7, 8, 30]
    assert [s.track for s in segments] == expected
    assert abs(segments[0].start - 0.4) < 0.1
    assert abs(segments[0].end - segments[0].start - 1.2) < 0.15


def test_levels_measure_rms_in_dbfs():
    sound = np.concatenate([_tone(1, 0.5, peak=0.25), _silence(0.5)])
    measured = levels(sound, window=0.25)
    assert [round(level, 1) for _, level in measured] == [-15.1, -15.1, -math.inf, -math.inf]
    assert [start for start, _ in measured] == [0.0, 0.25, 0.5, 0.75]


@pytest.fixture(scope="module")
def test_tracks(tmp_path_factory):
    """MP3 files made like the test catalogue's tracks: a steady sine, 1.2 s,
    peak -12 dBFS, 22 050 Hz mono."""
    folder = tmp_path_factory.mktemp("tracks")

    def make(n):
        wav, mp3 = folder / f"{n}.wav", folder / f"{n}.mp3"
        if not mp3.exists():
            subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", str(wav),
                            "synth", "1.2", "sine", f"{track_tone_frequency(n):.4f}",
                            "vol", "0.25"], check=True)
            subprocess.run(["lame", "--quiet", "-b", "64", str(wav), str(mp3)], check=True)
        return str(mp3)
    return make


@pytest.mark.session(tray=False)
def test_tracks_played_into_the_session_are_heard_in_order(session, test_tracks):
    recorder = session.recorder()
    time.sleep(0.3)
    played_at = time.monotonic()
    player = session.start_program(["mpg123", "-q", "-o", "pulse"] +
                                   [test_tracks(n) for n in (1, 13, 14, 39)])
    assert player.wait(15) == 0, player.stderr
    time.sleep(0.5)
    recording = recorder.stop()
    segments = track_sequence(recording)
    assert [s.track for s in segments] == [1, 13, 14, 39]
    for segment in segments:
        assert abs(segment.end - segment.start - 1.2) < 0.2
    # The recording's clock places the first sound shortly after the player
    # was started.
    assert 0 <= segments[0].start - recording.seconds_at(played_at) < 1.5
    assert not sound_present(recording.between(0, 0.25))


@pytest.mark.session(tray=False)
def test_silence_is_heard_as_silence(session):
    recorder = session.recorder()
    time.sleep(1.0)
    recording = recorder.stop()
    assert recording.seconds > 0.9
    assert not sound_present(recording)
    assert tracks_played(recording) == []
    assert identify_test_track(recording) is None


@pytest.mark.session(tray=False)
def test_sound_server_comes_back_after_a_crash(session, test_tracks):
    session.kill_sound_server()
    assert not session.pulseaudio_answers()
    session.start_sound_server()
    recorder = session.recorder()
    player = session.start_program(["mpg123", "-q", "-o", "pulse", test_tracks(20)])
    assert player.wait(10) == 0, player.stderr
    time.sleep(0.3)
    assert tracks_played(recorder.stop()) == [20]


def test_command_line_saves_screenshot_and_sound(tmp_path, test_tracks):
    shot, wav = tmp_path / "shot.png", tmp_path / "sound.wav"
    done = subprocess.run(
        ["/usr/bin/python3", os.path.join(SESSION_DIR, "desktop_session.py"),
         "--run", f"mpg123 -q -o pulse {test_tracks(3)}", "--seconds", "2",
         "--screenshot", str(shot), "--record", str(wav)],
        capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert str(shot) in done.stdout and str(wav) in done.stdout
    size = subprocess.run(["identify", "-format", "%wx%h", str(shot)],
                          capture_output=True, text=True, check=True).stdout
    assert size == "1280x800"
    with wave.open(str(wav)) as recorded:
        frames = np.frombuffer(recorded.readframes(recorded.getnframes()), "<i2")
        assert (recorded.getframerate(), recorded.getnchannels()) == (RATE, 2)
    assert tracks_played(frames.reshape(-1, 2)) == [3]


@pytest.mark.parametrize("args, complaint", [
    (["--run", "no-such-program-here"], "no such program"),
    (["--run", "true", "--screenshot", "/no/such/dir/x.png"], "no such directory"),
])
def test_command_line_refuses_bad_input_in_its_own_words(args, complaint):
    done = subprocess.run(["/usr/bin/python3", os.path.join(SESSION_DIR, "desktop_session.py"),
                           *args], capture_output=True, text=True, timeout=30)
    assert done.returncode == 2 and complaint in done.stderr


def _catalogue_tracks(source):
    folder = os.path.join(source, "assets", "test-tracks")
    names = [n for n in os.listdir(folder) if n.lower().endswith(".mp3")] \
        if os.path.isdir(folder) else []
    number = lambda name: int("".join(c for c in name if c.isdigit()) or 0)
    return [os.path.join(folder, n) for n in sorted(names, key=number)]


@pytest.mark.session(tray=False)
def test_committed_test_catalogue_tracks_are_recognised(session, source_dir):
    tracks = _catalogue_tracks(source_dir)
    if not tracks:
        pytest.skip("assets/test-tracks holds no tracks yet")
    assert len(tracks) == 39
    chosen = (1, 19, 39)  # the lowest, the one without an Info frame, the highest
    recorder = session.recorder()
    player = session.start_program(["mpg123", "-q", "-o", "pulse"] +
                                   [tracks[n - 1] for n in chosen])
    assert player.wait(15) == 0, player.stderr
    time.sleep(0.3)
    assert tracks_played(recorder.stop()) == list(chosen)
