"""The music's stream is named "Pellamor" where SDL plays it, as a mixer
shows it: PipeWire without its PulseAudio server (SDL's pipewire driver),
read back with pw-dump. Skipped, saying why, where PipeWire is not
installed."""

import json
import os
import shutil
import subprocess

import pytest

from desktop_session import wait_until
from pellamor import dancer_window


def output_streams(session):
    dump = json.loads(subprocess.run(["pw-dump"], env=session.env, capture_output=True,
                                     text=True, timeout=10).stdout or "[]")
    props = [(entry.get("info") or {}).get("props") or {} for entry in dump]
    return [(p.get("application.name"), p.get("media.name")) for p in props
            if p.get("media.class") == "Stream/Output/Audio"]


@pytest.mark.session(sound=False, dbus=True, tray=False)
def test_the_sdl_stream_is_named_pellamor_on_pipewire(session, test_catalogue_bin):
    missing = [name for name in ("pipewire", "wireplumber", "pw-dump", "pw-cli")
               if not shutil.which(name)]
    if missing:
        pytest.skip(f"not installed here: {', '.join(missing)}")
    session.start_program(["pipewire"])
    wait_until(lambda: os.path.exists(os.path.join(session.runtime_dir, "pipewire-0")), 10,
               message="PipeWire's socket")
    session.start_program(["wireplumber"])
    # A sink for the stream to play to, as a sound card would be.
    wait_until(lambda: subprocess.run(
        ["pw-cli", "create-node", "adapter", "{ factory.name=support.null-audio-sink "
         "node.name=testsink media.class=Audio/Sink object.linger=true "
         "audio.position=[FL FR] }"], env=session.env, capture_output=True,
        timeout=10).returncode == 0, 10, message="a null sink made")
    prog = session.start_program([test_catalogue_bin], cwd=session.tmp_dir, env_extra={
        "SDL_AUDIODRIVER": "pipewire", "PULSE_SERVER": "unix:/nonexistent"})
    dancer_window(session, prog)
    streams = wait_until(lambda: output_streams(session), 10, message="the program's stream")
    print("streams:", streams)
    assert all(stream == ("Pellamor", "Pellamor") for stream in streams), streams
    assert prog.stop() == 0
