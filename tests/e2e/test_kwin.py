"""The dancer under KWin 5.27 on Wayland (kwin_wayland drawing into the
session's Xvfb, with its XWayland) when QT_QPA_PLATFORM names wayland, as
many guides set it for every Qt program: only the figure shows over the
desktop, no box, no trails of earlier frames, and one line on stderr says
that the program runs through XWayland. Skipped, saying why, where KWin
cannot run here; on a build with layer shell the dancer is a layer surface
there (test_layer_shell.py tries that path on sway)."""

import os
from types import SimpleNamespace

import pytest

import pellamor
from kwin_session import KwinSession
from pellamor import DANCER_SIZE
from see_through import assert_only_the_figure_shows, built_with_layer_shell

XWAYLAND_SAID = ("pellamor: QT_QPA_PLATFORM=wayland cannot show the dancer's shape on this "
                 "desktop; Pellamor runs through XWayland instead\n")
SCREENSHOT = os.environ.get("PELLAMOR_KWIN_SCREENSHOT")  # where to keep what was seen


@pytest.fixture
def kwin(test_catalogue_bin):
    # Asked before KWin starts: KWin 6 (Debian 13) starts its XWayland only
    # when an X client comes, which this session does not wait for.
    if built_with_layer_shell(test_catalogue_bin):
        pytest.skip("built with layer shell: under KWin the dancer is a layer surface")
    why = KwinSession.unavailable()
    if why:
        pytest.skip(f"KWin cannot run: {why}")
    with KwinSession() as session:
        yield session
    assert not session.strays, f"processes left running after tear-down: {session.strays}"


def test_platform_wayland_shows_only_the_figure(kwin, test_catalogue_bin):
    background = kwin.paint_background(os.path.join(os.environ["PELLAMOR_BUILD_DIR"], "bin",
                                                    "pellamor-click-target"))
    prog = kwin.start_program([test_catalogue_bin], cwd=kwin.tmp_dir,
                              env_extra={"SDL_AUDIODRIVER": "dummy", "QT_QPA_PLATFORM": "wayland"})
    window = pellamor.window_of_size(SimpleNamespace(x=kwin.inner), prog, DANCER_SIZE,
                                     "the dancer on KWin's XWayland", timeout=15)
    place = kwin.inner.geometry(window)
    seen = assert_only_the_figure_shows(kwin, (place.x, place.y, place.width, place.height),
                                        background)
    print("frames seen under KWin:", seen)
    if SCREENSHOT:
        kwin.x.save_screenshot(SCREENSHOT, kwin.x.geometry(kwin.output_window()))
    assert prog.stop() == 0
    assert prog.stderr.count(XWAYLAND_SAID) == 1, prog.stderr
