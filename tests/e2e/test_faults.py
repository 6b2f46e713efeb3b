"""What goes wrong around the program while it runs, on a real desktop: the
sound server dies and comes back, the private directory vanishes, there is no
place or no space for the temporary file, the X server goes away, a second
copy is started. The program keeps dancing, says what failed once in its own
words, and finds its music again without being restarted. (The tray host's
restart is in test_tray.py, the end-of-session signals in test_startup.py.)"""

import contextlib
import os
import shutil
import signal
import subprocess
import time

import pytest

from desktop_session import wait_until
from pellamor import (activate_another_program, choose, dance_changes, dancer_window,
                      error_boxes, icon_of, start, temp_files, wait_for_tracks)
from sound import onset_seconds, tracks_played
from status_notifier import start_watcher
from test_settings import choose_play_order
from test_tray import catalogue_titles

# A lost sound output is tried again once a second; the null sink adds up to
# a second before sound reaches its monitor. The bound leaves room for a
# loaded machine.
MUSIC_BACK_BOUND_S = 8.0
# Qt notices a broken X connection at its next read; "promptly" for a person.
X_GONE_EXIT_BOUND_S = 2.0


def reported(prog):
    """The program's error reports so far: each error box's text also goes to
    standard error after "Pellamor: "."""
    return [line for line in prog.stderr.splitlines() if line.startswith("Pellamor: ")]


def wait_for_more_tracks(recorder, more, timeout):
    already = len(tracks_played(recorder.snapshot()))
    return wait_for_tracks(recorder, already + more, timeout=timeout)


# --- the sound server -----------------------------------------------------

# What dies: PulseAudio; on PipeWire, pipewire-pulse (the server the program
# talks to), or PipeWire itself while pipewire-pulse stays.
@pytest.mark.parametrize("sound_server, part", [("pulseaudio", None),
                                                ("pipewire", "pipewire-pulse"),
                                                ("pipewire", "pipewire")],
                         ids=["pulseaudio", "pipewire-pulse", "pipewire"])
def test_music_comes_back_by_itself_when_the_sound_server_restarts(
        session, sound_server, part, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)

    session.kill_sound_server(part)
    time.sleep(1.5)  # more than one attempt to find a sound output again
    assert prog.running()
    assert dance_changes(session, window) > 1

    session.start_sound_server()
    back = time.monotonic()
    recorder = session.recorder()
    # The interrupted track plays on, then the next one follows at its end.
    heard = wait_for_tracks(recorder, 2, timeout=MUSIC_BACK_BOUND_S)
    recording = recorder.snapshot()
    first_sound = recording.start_monotonic + onset_seconds(recording) - back
    print(f"music back {first_sound:.2f} s after the server, and on to the next track "
          f"within {time.monotonic() - back:.1f} s: {heard}")
    assert prog.running()
    assert not error_boxes(session, prog)
    assert reported(prog) == []
    assert len(temp_files(session)) == 1
    assert prog.stop() == 0


def test_a_lost_output_waits_for_the_sound_server_and_never_takes_the_sound_card(
        session, test_catalogue_bin):
    # ALSA's default device made a file plugin that notes each opening: with
    # no sound card here, the stand-in for one that raw ALSA would take.
    openings = os.path.join(session.tmp_dir, "alsa-opened")
    config = os.path.join(session.tmp_dir, "asound.conf")
    with open(config, "w") as out:
        out.write("pcm.!default {\n    type file\n    slave.pcm { type null }\n"
                  f"    file \"| sh -c 'echo >> {openings}; exec cat > /dev/null'\"\n"
                  "    format \"raw\"\n}\n")
    prog, recorder, _ = start(session, test_catalogue_bin, env_extra={"ALSA_CONFIG_PATH": config})
    wait_for_tracks(recorder, 1)

    session.kill_sound_server()
    time.sleep(2.5)  # two attempts or more to find a sound output again
    assert not os.path.exists(openings)

    session.start_sound_server()
    recorder = session.recorder()
    wait_for_tracks(recorder, 1, timeout=MUSIC_BACK_BOUND_S)
    assert not os.path.exists(openings)
    assert not error_boxes(session, prog)
    assert prog.stop() == 0


# On PipeWire with PipeWire itself away, pipewire-pulse still takes the
# connection, then refuses it.
@pytest.mark.parametrize("sound_server, part", [("pulseaudio", None), ("pipewire", "pipewire")],
                         ids=["pulseaudio", "pipewire"])
def test_next_while_the_sound_server_is_away_reports_once_and_next_brings_music_back(
        session, sound_server, part, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    icon = icon_of(session, prog)
    wait_for_tracks(recorder, 1)

    session.kill_sound_server(part)
    choose(session, prog, icon, "n")
    wait_until(lambda: reported(prog), 5, message="the error report")
    print("reported:", reported(prog))
    assert len(reported(prog)) == 1
    assert "Das Audiogerät kann nicht geöffnet werden" in reported(prog)[0]
    wait_until(lambda: len(error_boxes(session, prog)) == 1, 5, message="one error box")
    assert dance_changes(session, window) > 1

    session.start_sound_server()
    recorder = session.recorder()
    choose(session, prog, icon, "n")
    wait_for_tracks(recorder, 1, timeout=MUSIC_BACK_BOUND_S)
    assert len(reported(prog)) == 1, reported(prog)
    assert len(temp_files(session)) == 1
    assert prog.stop() == 0


# --- the temporary file's place -------------------------------------------

def test_a_deleted_private_directory_is_made_again_by_the_next_track(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    [first] = temp_files(session)
    shutil.rmtree(os.path.dirname(first))

    wait_for_more_tracks(recorder, 2, timeout=6)
    files = temp_files(session)
    assert len(files) == 1, files
    assert os.stat(os.path.dirname(files[0])).st_mode & 0o777 == 0o700
    assert not error_boxes(session, prog)
    assert reported(prog) == []
    assert dance_changes(session, window) > 1
    assert prog.stop() == 0


class RegularFileInItsPlace:
    """Both places the private directory may be made in become regular files
    of the same name (root ignores permissions, so a read-only directory
    would not stop it); space comes back as fresh empty directories."""

    def __init__(self, session):
        self.places = [os.path.join(session.root_dir, name) for name in ("runtime-b", "tmp-b")]
        for place in self.places:
            os.makedirs(place, mode=0o700)
        self.env = {"XDG_RUNTIME_DIR": self.places[0], "TMPDIR": self.places[1]}
        self.reason = "Not a directory"

    def take_away(self, session):
        # A running copy makes its runtime directory again when it goes (to take its lock
        # again): the file goes in where the directory was, however often that takes.
        for place in self.places:
            def became_a_file():
                shutil.rmtree(place, ignore_errors=True)
                with contextlib.suppress(IsADirectoryError):
                    with open(place, "w"):
                        return True
                return False
            wait_until(became_a_file, 5, interval=0.01, message=f"a file in place of {place}")

    def give_back(self):
        for place in self.places:
            os.remove(place)
            os.makedirs(place, mode=0o700, exist_ok=True)

    def close(self):
        pass


class FullFilesystem:
    """A small tmpfs for both places, filled up while a track plays. The
    playing track's file is held open, so that deleting it at the change of
    track frees nothing."""

    def __init__(self, session):
        self.mount_point = os.path.join(session.root_dir, "small-disk")
        os.makedirs(self.mount_point, mode=0o700)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs",
                               self.mount_point], capture_output=True, text=True)
        if done.returncode != 0:
            pytest.skip(f"no small filesystem can be mounted here: {done.stderr.strip()}")
        self.env = {"XDG_RUNTIME_DIR": self.mount_point, "TMPDIR": self.mount_point}
        self.reason = "No space left on device"
        self.held = None
        self.filler = os.path.join(self.mount_point, "filler")

    def take_away(self, session):
        [playing] = temp_files_under(self.mount_point)
        self.held = open(playing, "rb")
        fd = os.open(self.filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            with contextlib.suppress(OSError):
                while os.write(fd, b"\0" * 4096):
                    pass
        finally:
            os.close(fd)

    def give_back(self):
        os.remove(self.filler)
        self.held.close()
        self.held = None

    def close(self):
        if self.held:
            self.held.close()
        subprocess.run(["umount", "-l", self.mount_point], capture_output=True)


def temp_files_under(directory):
    return [os.path.join(root, "temp666.mp3") for root, _, names in os.walk(directory)
            if "temp666.mp3" in names]


@pytest.mark.parametrize("no_place", [RegularFileInItsPlace, FullFilesystem],
                         ids=["a regular file in its place", "a full filesystem"])
def test_no_place_for_the_temporary_file_is_reported_and_next_recovers(
        session, test_catalogue_bin, no_place):
    place = no_place(session)
    try:
        prog, recorder, _ = start(session, test_catalogue_bin, env_extra=place.env)
        window = dancer_window(session, prog)
        icon = icon_of(session, prog)
        wait_for_tracks(recorder, 1)

        place.take_away(session)
        # The playing track ends within 1.2 s; the next one finds no place.
        wait_until(lambda: reported(prog), 5, message="the error report")
        [report] = reported(prog)
        assert "temp666.mp3“ kann nicht erstellt werden. " + place.reason in report, report
        wait_until(lambda: len(error_boxes(session, prog)) == 1, 5, message="one error box")
        assert dance_changes(session, window) > 1
        assert prog.running()

        place.give_back()
        recorder = session.recorder()
        choose(session, prog, icon, "n")
        wait_for_tracks(recorder, 1, timeout=5)
        assert len(reported(prog)) == 1, reported(prog)
        files = [f for p in place.env.values() for f in temp_files_under(p)]
        assert len(set(files)) == 1, files
        assert prog.stop() == 0
    finally:
        place.close()


@pytest.mark.session(dbus=True, tray=False)
@pytest.mark.parametrize("play_order", ["RadioButton3", "RadioButton1"],
                         ids=["Nach der Reihe", "Dauerschleife"])
def test_after_a_first_track_that_could_not_start_next_begins_at_the_first_track(
        session, test_catalogue_bin, source_dir, play_order):
    watcher = start_watcher(session)
    # Root ignores permissions: both candidate places are a regular file.
    blocked = os.path.join(session.tmp_dir, "not-a-directory")
    with open(blocked, "w"):
        pass
    prog, recorder, _ = start(session, test_catalogue_bin,
                              env_extra={"XDG_RUNTIME_DIR": blocked, "TMPDIR": blocked})
    dancer_window(session, prog)
    item = watcher.wait_for_item()
    wait_until(lambda: reported(prog), 5, message="the error report")
    # No track has started: the hint names none.
    assert item.tooltip_title() == "hello"
    # Read and closed, as a person would: the box stays above every window and
    # would cover the play orders.
    [box] = wait_until(lambda: error_boxes(session, prog), 5, message="the error box")
    session.x.run("wmctrl", "-i", "-c", hex(box))
    wait_until(lambda: not error_boxes(session, prog), 5, message="the error box closed")

    os.remove(blocked)
    os.makedirs(blocked, mode=0o700)
    item.open_menu()
    item.click("_Settings")
    settings = wait_until(lambda: session.x.find_windows(pid=prog.pid, name="^Einstellungen$"), 5,
                          message="the settings window")[0]
    wait_until(lambda: session.x.is_viewable(settings), 5)
    time.sleep(0.3)  # let it paint
    choose_play_order(session, settings, play_order)
    time.sleep(0.2)
    item.open_menu()
    item.click("_Next")
    # The first hint after "hello", read at once: a test track lasts 1.2 s, and
    # on a busy machine the hint may name the second by the time track 1 is
    # found in the recording.
    hint = wait_until(lambda: (lambda title: title if title != "hello" else None)(
        item.tooltip_title()), 5, message="a hint naming a track")
    played = wait_for_tracks(recorder, 1, timeout=5)
    assert played[0] == 1, played
    assert hint == catalogue_titles(source_dir)[0], hint
    assert len(reported(prog)) == 1, reported(prog)
    assert prog.stop() == 0


# --- the display ----------------------------------------------------------

def test_the_program_ends_promptly_when_the_x_server_goes_away(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    gone = time.monotonic()
    session.kill_x()
    code = prog.wait(X_GONE_EXIT_BOUND_S + 3)
    took = time.monotonic() - gone
    print(f"exit {code} {took * 1000:.0f} ms after the X server went away")
    assert took < X_GONE_EXIT_BOUND_S
    assert code >= 0, f"killed by signal {-code}"
    # Its private directory with the track, and its lock, went with it.
    left = [name for name in os.listdir(session.runtime_dir) if name.startswith("pellamor-")]
    assert left == [], left


# --- a second copy --------------------------------------------------------

def test_a_second_copy_brings_the_running_dancer_forward_and_ends(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    activate_another_program(session)

    second = session.start_program([test_catalogue_bin], cwd=session.tmp_dir)
    code = second.wait(5)
    print(f"the second copy ended with {code} after {time.monotonic() - second.started_at:.2f} s")
    assert code == 0
    wait_until(lambda: session.x.active_window() == dancer, 5, message="the first dancer active")
    assert prog.running()
    assert len(temp_files(session)) == 1
    wait_for_more_tracks(recorder, 1, timeout=5)  # the first copy's music goes on
    assert prog.stop() == 0


def test_a_copy_that_was_killed_does_not_keep_the_next_from_starting(session, test_catalogue_bin):
    first, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, first)
    first.send_signal(signal.SIGKILL)
    first.wait(5)

    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    assert prog.running()
    assert prog.stop() == 0


def test_a_listener_of_another_user_at_the_meeting_place_is_not_taken_for_a_copy(
        session, test_catalogue_bin):
    # Bound here, then listening as nobody: whoever connects sees nobody at the other end.
    place = os.path.join(session.runtime_dir, "pellamor-instance")
    impostor = session.start_program([
        "/usr/bin/python3", "-c",
        "import os, socket, sys, time\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(sys.argv[1])\n"
        "os.setgid(65534); os.setuid(65534)\n"
        "s.listen()\n"
        "print('listening', flush=True)\n"
        "time.sleep(60)\n", place])
    wait_until(lambda: "listening" in impostor.stdout, 5, message="the other user's listener")

    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    assert prog.running()
    assert prog.stop() == 0
