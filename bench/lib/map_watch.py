"""When top-level windows are mapped, as X reports it: xev on the root window
prints each map of a child of the root, and a reader thread dates the line the
moment it arrives, so no polling interval is added to what is measured."""

import subprocess
import threading
import time


class MapWatch:
    def __init__(self, env):
        # Line-buffered: xev's lines must reach the reader as the events come.
        self._xev = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        self._maps = []  # monotonic times of maps of managed (not override-redirect) windows
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        # xev prints its first event (a property change, an expose) only once it listens; a
        # wait this long is plenty for it to have selected the events.
        time.sleep(0.3)

    def _read(self):
        # An event is a heading line ("MapNotify event, serial ...") and its details below.
        mapped_at = None
        for line in self._xev.stdout:
            if line.startswith("MapNotify event"):
                mapped_at = time.monotonic()
            elif mapped_at is not None and "override" in line:
                if "override NO" in line:
                    with self._lock:
                        self._maps.append(mapped_at)
                mapped_at = None

    def first_map_after(self, moment, timeout=10.0):
        """The time of the first map of a managed window after moment."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                later = [t for t in self._maps if t > moment]
            if later:
                return later[0]
            time.sleep(0.02)
        raise TimeoutError("no window was mapped")

    def stop(self):
        self._xev.terminate()
        self._xev.wait(5)
