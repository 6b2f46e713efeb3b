"""The desktop's media controls, worked by real clients on the session's bus
(playerctl, dbus-send, dbus-monitor) as a panel or the media keys would: the
player is found, names the track the temporary file holds, pauses and
resumes what the sink hears, goes to the next track, sets the volume and the
play order that the settings window shows and the next end of a track
follows, is raised and quit; a call that fails says why in its answer and
opens no box; without a bus the program plays on and says nothing."""

import glob
import os
import shutil
import subprocess
import time

import dbus
import numpy as np
import pytest

from desktop_session import wait_until
from pellamor import (activate_another_program, dancer_window, error_boxes, start, temp_files,
                      wait_for_tracks)
from sound import TEST_TRACK_SECONDS, track_sequence, tracks_played
from status_notifier import start_watcher
from test_settings import CONTROLS, client_shot, double_click_title, settings_window_shown
from test_tray import catalogue_titles, silent, sounding

NAME = "org.mpris.MediaPlayer2.pellamor"
PATH = "/org/mpris/MediaPlayer2"
ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPERTIES = "org.freedesktop.DBus.Properties"
VOLUME_BAR = (158, 352, 166, 17)  # ProgressBar2 in the settings window

# The tray reached over the bus (the tests' own watcher) rather than an XEmbed host.
with_bus = pytest.mark.session(dbus=True, tray=False)


# --- the clients ----------------------------------------------------------

def playerctl(session, *args, check=True):
    done = subprocess.run(["playerctl", "--player=pellamor", *args], env=session.env,
                          capture_output=True, text=True, timeout=10)
    if check:
        assert done.returncode == 0, (args, done.stderr)
    return done


def order_read(session):
    """The play order as playerctl reads it: (shuffle, loop)."""
    return (playerctl(session, "shuffle").stdout.strip(),
            playerctl(session, "loop").stdout.strip())


def dbus_send(session, interface, method):
    return subprocess.run(["dbus-send", "--session", "--print-reply", f"--dest={NAME}", PATH,
                           f"{interface}.{method}"], env=session.env, capture_output=True,
                          text=True, timeout=10)


def player_object(session):
    bus = dbus.bus.BusConnection(session.env["DBUS_SESSION_BUS_ADDRESS"])
    wait_until(lambda: bus.name_has_owner(NAME), 5, message="the player on the bus")
    return bus.get_object(NAME, PATH)


def get(player, interface, name):
    return player.Get(interface, name, dbus_interface=PROPERTIES)


def put(player, name, value):
    player.Set(PLAYER, name, value, dbus_interface=PROPERTIES)


def open_settings(session, prog, watcher):
    """Chooses "Settings" in the tray menu, as the desktop's tray shows it;
    returns the settings window once the window manager has framed it."""
    item = watcher.wait_for_item()
    item.open_menu()
    item.click("_Settings")
    return settings_window_shown(session, prog)


# --- what a person sees and hears -----------------------------------------

def track_in_the_file(session, source_dir):
    """The number of the catalogue track whose bytes the temporary file holds."""
    [path] = temp_files(session)
    with open(path, "rb") as stream:
        content = stream.read()
    for track in glob.glob(os.path.join(source_dir, "assets", "test-tracks", "Top*.mp3")):
        with open(track, "rb") as stream:
            if stream.read() == content:
                return int(os.path.basename(track)[3:-4])
    raise AssertionError("the temporary file holds no track of the catalogue")


def checked_play_order(session, window):
    """The radio button whose circle has its dot: the one whose middle is
    darkest, by a clear margin."""
    shot = client_shot(session, window).astype(int)
    middles = {}
    for name in ("RadioButton1", "RadioButton2", "RadioButton3"):
        x, y, _, height = CONTROLS[name]
        middles[name] = shot[y + height // 2 - 1:y + height // 2 + 2, x + 6:x + 9].mean()
    darkest = min(middles, key=middles.get)
    others = [v for k, v in middles.items() if k != darkest]
    assert min(others) - middles[darkest] > 40, middles
    return darkest


def volume_bar_fill(session, window):
    """How much of the volume bar is filled, 0 ... 1, from the reach of its
    (blue) highlight colour."""
    x, y, width, height = VOLUME_BAR
    row = client_shot(session, window)[y + height // 2, x + 2:x + width - 2].astype(int)
    filled = np.nonzero(row[:, 2] > row[:, 0] + 60)[0]
    return 0.0 if len(filled) == 0 else (filled.max() + 1) / len(row)


# --- the tests ------------------------------------------------------------

@pytest.mark.session(dbus=True, tray=False)
def test_listed_naming_the_track_and_pause_and_play_decided_by_what_plays(
        session, test_catalogue_bin, source_dir):
    watcher = start_watcher(session)
    # No data directory of the machine's: an installed icon there would be named.
    prog, recorder, _ = start(session, test_catalogue_bin, env_extra={"XDG_DATA_DIRS": session.tmp_dir})
    dancer_window(session, prog)
    item = watcher.wait_for_item()
    wait_for_tracks(recorder, 1)
    player = player_object(session)
    assert "pellamor" in playerctl(session, "--list-all").stdout.split()

    root = player.GetAll(ROOT, dbus_interface=PROPERTIES)
    assert (root["Identity"], root["DesktopEntry"]) == ("Pellamor", "pellamor")
    assert (root["CanQuit"], root["CanRaise"], root["HasTrackList"]) == (True, True, False)
    assert list(root["SupportedUriSchemes"]) == [] and list(root["SupportedMimeTypes"]) == []
    abilities = player.GetAll(PLAYER, dbus_interface=PROPERTIES)
    assert {k: bool(abilities[k]) for k in ("CanGoNext", "CanGoPrevious", "CanPlay", "CanPause",
                                            "CanSeek", "CanControl")} == {
        "CanGoNext": True, "CanGoPrevious": False, "CanPlay": True, "CanPause": True,
        "CanSeek": False, "CanControl": True}
    assert (abilities["Rate"], abilities["MinimumRate"], abilities["MaximumRate"]) == (1, 1, 1)

    # "Dauerschleife" keeps one track in the temporary file: the one the
    # metadata names.
    playerctl(session, "loop", "Track")
    titles = catalogue_titles(source_dir)
    track = track_in_the_file(session, source_dir)
    metadata = get(player, PLAYER, "Metadata")
    artist, title = titles[track - 1].split(" - ", 1)
    assert metadata["mpris:trackid"] == dbus.ObjectPath(f"/io/github/pellamor/Track/{track}")
    assert (str(metadata["xesam:title"]), [str(a) for a in metadata["xesam:artist"]]) == (
        title, [artist])
    assert abs(int(metadata["mpris:length"]) - TEST_TRACK_SECONDS * 1e6) < 0.1e6
    assert "mpris:artUrl" not in metadata  # a build directory has no installed icon
    assert playerctl(session, "metadata", "--format",
                     "{{artist}} - {{title}}").stdout.strip() == titles[track - 1]

    # Each command as the sink hears it, the status a panel shows and the tray
    # item's label as the open menu shows it: decided on what plays, with the
    # label left as a click on the item would leave it.
    steps = [("play-pause", silent, "Paused", "_Play"),
             ("play-pause", sounding, "Playing", "_Pause"),
             ("pause", silent, "Paused", "_Play"),
             ("play", sounding, "Playing", "_Pause"),
             ("pause", silent, "Paused", "_Play"),
             ("pause", silent, "Paused", "_Play"),  # already paused: stays so
             # Next from the paused state plays while the item reads "Play", as
             # the tray's own Next leaves it; play-pause then pauses what plays.
             ("next", sounding, "Playing", "_Play"),
             ("play-pause", silent, "Paused", "_Play")]
    for command, heard, status, label in steps:
        playerctl(session, command)
        time.sleep(0.3)  # what a command changes has reached the sink by then
        wait_until(lambda: heard(recorder), 5, message=f"{heard.__name__} after {command}")
        assert playerctl(session, "status").stdout.strip() == status, command
        item.open_menu()
        assert item.menu_labels()[0] == label, command

    # Paused, the position stands still inside the track, in microseconds.
    position = int(get(player, PLAYER, "Position"))
    time.sleep(0.4)
    assert int(get(player, PLAYER, "Position")) == position
    assert 0 < position <= TEST_TRACK_SECONDS * 1e6
    assert not error_boxes(session, prog)
    assert prog.stop() == 0


@with_bus
def test_volume_is_the_sliders_both_ways_and_is_heard(session, test_catalogue_bin):
    watcher = start_watcher(session)
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = open_settings(session, prog, watcher)
    player = player_object(session)
    assert volume_bar_fill(session, window) > 0.97

    playerctl(session, "volume", "0")
    wait_until(lambda: silent(recorder, 1.0), 5, message="silence at volume 0")
    wait_until(lambda: volume_bar_fill(session, window) == 0.0, 3, message="the bar emptied")
    assert float(get(player, PLAYER, "Volume")) == 0.0

    playerctl(session, "volume", "0.5")
    wait_until(lambda: sounding(recorder), 5, message="sound at volume 0.5")
    wait_until(lambda: abs(volume_bar_fill(session, window) - 0.5) < 0.05, 3,
               message="the bar half full")

    # Outside 0 ... 1 is clamped; the slider's own change reaches the bus.
    put(player, "Volume", dbus.Double(1.7))
    assert float(get(player, PLAYER, "Volume")) == 1.0
    wait_until(lambda: volume_bar_fill(session, window) > 0.97, 3, message="the bar full")
    put(player, "Volume", dbus.Double(-3.0))
    assert float(get(player, PLAYER, "Volume")) == 0.0
    assert prog.stop() == 0


@with_bus
def test_shuffle_and_loop_check_the_radio_buttons_and_the_next_end_follows(session,
                                                                        test_catalogue_bin):
    watcher = start_watcher(session)
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    window = open_settings(session, prog, watcher)
    assert checked_play_order(session, window) == "RadioButton2"  # "Zufällig"
    assert order_read(session) == ("On", "Playlist")

    playerctl(session, "loop", "Track")
    assert checked_play_order(session, window) == "RadioButton1"  # "Dauerschleife"
    assert order_read(session) == ("Off", "Track")
    chosen = recorder.snapshot().seconds_at(time.monotonic())

    def played_over(times):
        def check():
            heard = [s for s in track_sequence(recorder.snapshot()) if s.end > chosen + 0.3]
            return heard if heard and (heard[-1].end - heard[-1].start) > times * TEST_TRACK_SECONDS \
                else None
        return check

    heard = wait_until(played_over(2.5), 10, message="one track on over its end")
    assert len({s.track for s in heard}) <= 2 and len(heard) <= 2, heard
    repeated = heard[-1].track

    # "None" moves "Dauerschleife" to "Nach der Reihe", which reads "Playlist".
    playerctl(session, "loop", "None")
    assert checked_play_order(session, window) == "RadioButton3"
    assert order_read(session) == ("Off", "Playlist")
    following = repeated % 39 + 1
    wait_until(lambda: following in tracks_played(recorder.snapshot())[-2:], 5,
               message=f"track {following} after track {repeated}")

    playerctl(session, "shuffle", "on")
    assert checked_play_order(session, window) == "RadioButton2"
    playerctl(session, "shuffle", "off")
    assert checked_play_order(session, window) == "RadioButton3"
    assert prog.stop() == 0


@with_bus
def test_a_track_chosen_in_the_settings_window_is_announced_and_its_repeat_is_a_seek(
        session, test_catalogue_bin):
    watcher = start_watcher(session)
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    player_object(session)
    monitor = session.start_program([
        "dbus-monitor", f"type='signal',sender='{NAME}',path='{PATH}'"])
    wait_until(lambda: "NameAcquired" in monitor.stdout or "member=" in monitor.stdout, 5,
               message="dbus-monitor listening")
    window = open_settings(session, prog, watcher)
    session.x.click(session.x.geometry(window).x + CONTROLS["RadioButton1"][0] + 7,
                    session.x.geometry(window).y + CONTROLS["RadioButton1"][1] + 8)
    wait_until(lambda: '"Track"' in monitor.stdout, 5, message="LoopStatus Track announced")
    before = len(monitor.stdout)
    double_click_title(session, window, 3)

    def announced():
        """What the monitor saw from track 3's announcement on."""
        text = monitor.stdout[before:]
        at = text.find('"/io/github/pellamor/Track/3"')
        return text[at:] if at >= 0 else None

    after = wait_until(announced, 5, message="track 3 announced")
    assert '"Ambergast"' in after and '"Rainy Tram"' in after
    assert "member=PropertiesChanged" in monitor.stdout[before:]
    # Its end in "Dauerschleife" starts it again: a seek to 0, not new metadata.
    wait_until(lambda: "member=Seeked" in announced(), 5 * TEST_TRACK_SECONDS,
               message="Seeked at the repeat")
    assert announced().count("mpris:trackid") == 0
    assert prog.stop() == 0


@with_bus
def test_installed_its_icon_is_the_art_raise_brings_it_forward_and_quit_ends_it(
        session, test_catalogue_bin, source_dir):
    # The program in a prefix of its own, with its 256-pixel icon where an
    # install puts it.
    prefix = os.path.join(session.root_dir, "prefix")
    icon = os.path.join(prefix, "share", "icons", "hicolor", "256x256", "apps", "pellamor.png")
    os.makedirs(os.path.join(prefix, "bin"))
    os.makedirs(os.path.dirname(icon))
    shutil.copy(test_catalogue_bin, os.path.join(prefix, "bin", "pellamor"))
    shutil.copy(os.path.join(source_dir, "assets", "icon", "pellamor-256.png"), icon)
    prog, recorder, _ = start(session, os.path.join(prefix, "bin", "pellamor"),
                              env_extra={"XDG_DATA_DIRS": session.tmp_dir})
    dancer = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    player = player_object(session)
    art = str(get(player, PLAYER, "Metadata")["mpris:artUrl"])
    assert art == "file://" + icon
    activate_another_program(session)
    assert dbus_send(session, ROOT, "Raise").returncode == 0
    wait_until(lambda: session.x.active_window() == dancer, 5, message="the dancer active")

    answer = dbus_send(session, ROOT, "Quit")
    assert answer.returncode == 0, answer.stderr
    assert prog.wait(5) == 0
    assert temp_files(session) == []


@with_bus
def test_calls_that_fail_are_answered_on_the_bus_and_show_no_box(session, test_catalogue_bin):
    """200 Next, the sound server killed after the first 100: each failure is
    the caller's answer and no box opens; the tray's own Next keeps its box."""
    watcher = start_watcher(session)
    prog, recorder, _ = start(session, test_catalogue_bin)
    window = dancer_window(session, prog)
    wait_for_tracks(recorder, 1)
    player = dbus.Interface(player_object(session), PLAYER)
    failures = []
    for n in range(200):
        if n == 100:
            session.kill_sound_server()
        try:
            player.Next(timeout=10)
        except dbus.DBusException as failure:
            failures.append((n, failure.get_dbus_name(), failure.get_dbus_message()))
    assert failures and failures[0][0] >= 100, failures[:3]
    assert {name for _, name, _ in failures} == {"org.freedesktop.DBus.Error.Failed"}
    assert all("Das Audiogerät kann nicht geöffnet werden" in text for _, _, text in failures)
    answer = dbus_send(session, PLAYER, "Next")
    assert "org.freedesktop.DBus.Error.Failed" in answer.stderr
    assert playerctl(session, "status").stdout.strip() == "Stopped"
    # A box would be open by the time its call was answered; the window
    # manager maps it within a few hundred milliseconds.
    time.sleep(0.5)
    assert error_boxes(session, prog) == []

    item = watcher.wait_for_item()
    item.open_menu()
    item.click("_Next")
    wait_until(lambda: len(error_boxes(session, prog)) == 1, 5, message="the tray's error box")
    assert prog.running() and session.x.is_viewable(window)
    assert prog.stop() == 0


@pytest.mark.session(dbus=True, tray=False, sound=False)
def test_when_no_track_could_start_it_is_stopped_with_no_track(session, test_catalogue_bin):
    prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir)
    dancer_window(session, prog)
    wait_until(lambda: error_boxes(session, prog), 5, message="the error box of the first track")
    player = player_object(session)
    assert str(get(player, PLAYER, "PlaybackStatus")) == "Stopped"
    assert get(player, PLAYER, "Metadata")["mpris:trackid"] == dbus.ObjectPath(
        "/org/mpris/MediaPlayer2/TrackList/NoTrack")
    # Play has nothing to resume; it changes nothing and reports nothing.
    assert dbus_send(session, PLAYER, "Play").returncode == 0
    assert str(get(player, PLAYER, "PlaybackStatus")) == "Stopped"
    assert len(error_boxes(session, prog)) == 1
    assert prog.stop() == 0


@pytest.mark.session(tray=False)
def test_without_a_bus_it_plays_and_says_nothing(session, test_catalogue_bin):
    prog, recorder, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    wait_for_tracks(recorder, 2, timeout=5)
    assert prog.stop() == 0
    assert "bus" not in prog.stderr.lower(), prog.stderr
