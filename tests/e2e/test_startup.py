"""Start-up and the ways the program ends, on a real desktop: music starts
on its own from one private temporary file, close requests other than the
quit command are refused, the session's end halts it at once, and a place
where no file can be written is reported while the program goes on."""

import os
import signal
import stat
import time

import pytest

from desktop_session import wait_until
from pellamor import dancer_window, error_boxes, icon_of, start, temp_files, wait_for_tracks
from sound import sound_present

# Start to first sound at the sink, measured here at 0.2-0.4 s; the bound
# leaves room for a loaded machine.
FIRST_SOUND_BOUND_S = 3.0


def test_music_starts_from_one_private_temporary_file(session, test_catalogue_bin):
    prog, recorder, launched = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1, timeout=FIRST_SOUND_BOUND_S)
    print(f"first track heard within {time.monotonic() - launched:.2f} s of launch")

    files = temp_files(session)
    assert len(files) == 1, files
    directory = os.path.dirname(files[0])
    assert stat.S_IMODE(os.stat(directory).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(files[0]).st_mode) == 0o600
    assert os.listdir(directory) == ["temp666.mp3"]
    # Nothing lands in the current directory.
    assert "temp666.mp3" not in os.listdir(session.tmp_dir)
    assert prog.stop() == 0


@pytest.mark.parametrize("how", ["alt+F4", "window manager close request"])
def test_close_requests_leave_the_program_running_and_playing(session, test_catalogue_bin, how):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    if how == "alt+F4":
        session.x.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: session.x.active_window() == window, 5)
        session.x.key("alt+F4")
    else:
        session.x.run("wmctrl", "-i", "-c", hex(window))
    heard_before = len(wait_for_tracks(recorder, 1))
    time.sleep(1.5)
    assert prog.running()
    assert session.x.is_viewable(window)
    assert not error_boxes(session, prog)
    recent = recorder.snapshot()
    assert sound_present(recent.between(recent.seconds - 1.0))
    assert len(wait_for_tracks(recorder, heard_before + 1)) > heard_before
    assert prog.stop() == 0


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
def test_end_of_session_signals_halt_at_once_with_exit_code_0(session, test_catalogue_bin, signum):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    icon_of(session, prog)
    wait_for_tracks(recorder, 1)
    [playing] = temp_files(session)
    sent = time.monotonic()
    prog.send_signal(signum)
    code = prog.wait(5)
    took = time.monotonic() - sent
    print(f"{signal.Signals(signum).name}: exit {code} after {took * 1000:.0f} ms")
    assert code == 0
    assert took < 0.2
    assert not session.x.find_windows(pid=prog.pid)
    assert window not in session.x.find_windows()
    assert session.tray_icons() == []
    # Every run makes its own private directory: the halt takes it away, with the track in it.
    assert temp_files(session) == []
    assert not os.path.exists(os.path.dirname(playing))
    time.sleep(0.3)
    recent = recorder.snapshot()
    assert not sound_present(recent.between(recent.seconds - 0.2))


def test_a_place_where_no_file_can_be_made_is_reported_and_the_program_goes_on(session, test_catalogue_bin):
    # Root ignores permissions: make both candidate places regular files.
    blocked = os.path.join(session.tmp_dir, "not-a-directory")
    with open(blocked, "w"):
        pass
    prog, recorder, _ = start(session, test_catalogue_bin,
                              env_extra={"XDG_RUNTIME_DIR": blocked, "TMPDIR": blocked})
    dancer_window(session, prog)
    wait_until(lambda: error_boxes(session, prog), 5, message="the error box")
    wait_until(lambda: "kann nicht erstellt werden" in prog.stderr, 5)
    assert f"Pellamor: Die Datei „{blocked}/" in prog.stderr
    assert "temp666.mp3“ kann nicht erstellt werden. Not a directory" in prog.stderr
    assert len(error_boxes(session, prog)) == 1
    time.sleep(1.0)
    assert prog.running()
    assert not sound_present(recorder.snapshot())
    assert prog.stop() == 0
