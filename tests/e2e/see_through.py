"""What the end-to-end tests on sway share: whether the build can make the
dancer a layer surface, and the check that only the figure shows over the
plain background, from grim's screenshots."""

import subprocess
import time

import numpy as np

from pellamor import committed_frames

MARGIN = 6  # pixels around the window that must be the plain background


def built_with_layer_shell(program):
    """The program links layer-shell-qt: on a compositor with layer shell the
    dancer is a layer surface, not an XWayland window."""
    linked = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    return "liblayershellqtinterface" in linked.lower()


def frame_at(shot, rect, frames):
    """The number of the committed frame the screenshot shows at `rect`
    (x, y, width, height), or None."""
    x, y, width, height = rect
    window = shot[y:y + height, x:x + width]
    for number, (expected, _) in enumerate(frames, 1):
        if np.array_equal(window, expected):
            return number
    return None


def assert_only_the_figure_shows(sway, rect, background, shots_wanted=3, timeout=10):
    """Screenshots until `shots_wanted` different committed frames were seen
    exactly at `rect`, with nothing but the background around the window;
    returns the frames seen."""
    x, y, width, height = rect
    frames = committed_frames(background)
    seen = []
    deadline = time.monotonic() + timeout
    while len(set(seen)) < shots_wanted and time.monotonic() < deadline:
        shot = sway.screenshot()
        around = shot[y - MARGIN:y + height + MARGIN, x - MARGIN:x + width + MARGIN].copy()
        around[MARGIN:MARGIN + height, MARGIN:MARGIN + width] = background
        assert np.all(around == background), "something is drawn around the dancer"
        number = frame_at(shot, rect, frames)
        if number:
            seen.append(number)
        else:
            # Between two frames a screenshot may catch neither; a box or a
            # trail would show as pixels that are neither figure nor background.
            window = shot[y:y + height, x:x + width]
            red_or_black_box = np.all(window == (0, 0, 0), axis=2).mean()
            assert red_or_black_box < 0.5, "the window shows as a box"
            assert np.all(window == (255, 0, 0), axis=2).mean() < 0.5, "the window is a red box"
    assert len(set(seen)) >= shots_wanted, f"screenshots matched only frames {seen}"
    return seen
