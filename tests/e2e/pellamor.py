"""What the end-to-end tests share about the program: starting it in a
session, finding its dancer window, its private temporary file, its error
boxes, and the track it plays."""

import glob
import os
import time

from desktop_session import wait_until
from sound import tracks_played

DANCER_SIZE = (249, 225)


def start(session, program, cwd=None, env_extra=None):
    """Starts the program with a recorder already listening; returns
    (program, recorder, launch time on the monotonic clock)."""
    recorder = session.recorder()
    launched = time.monotonic()
    prog = session.start_program([program], cwd=cwd or session.tmp_dir, env_extra=env_extra)
    return prog, recorder, launched


def dancer_window(session, prog, timeout=5.0):
    """The program's window of the dancer's size."""
    def find():
        for window in session.x.find_windows(pid=prog.pid):
            geometry = session.x.geometry(window)
            if (geometry.width, geometry.height) == DANCER_SIZE:
                return window
        return None
    return wait_until(find, timeout, message="the dancer window")


def error_boxes(session, prog):
    """The program's visible dialog windows (its error message boxes)."""
    return [w for w in session.x.find_windows(pid=prog.pid)
            if "_NET_WM_WINDOW_TYPE_DIALOG" in session.x.window_type(w)]


def temp_files(session):
    """Every temporary track file under the session's runtime directory."""
    return glob.glob(os.path.join(session.runtime_dir, "**", "temp666.mp3"), recursive=True)


def wait_for_tracks(recorder, count=1, timeout=5.0):
    """The test-catalogue tracks heard so far, once at least `count` are."""
    return wait_until(lambda: (lambda t: t if len(t) >= count else None)(
        tracks_played(recorder.snapshot())), timeout, message=f"{count} track(s) heard")
