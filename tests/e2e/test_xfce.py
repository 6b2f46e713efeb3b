"""The dancer under XFCE's window manager, xfwm4, with its four workspaces:
seen on the workspace the user is on when it starts, and on every other one
after switching there (wmctrl -s, as the pager does). Skipped, saying why,
where xfwm4 cannot run here."""

import pytest

from desktop_session import wait_until
from pellamor import committed_frames, dancer_window, frame_on_screen, start
from xfce_session import XfceSession

BACKGROUND = (0x80, 0x80, 0x80)


@pytest.fixture
def xfce():
    why = XfceSession.unavailable()
    if why:
        pytest.skip(f"xfwm4 cannot run: {why}")
    with XfceSession(workspaces=4) as session:
        yield session
    assert not session.strays, f"processes left running after tear-down: {session.strays}"


def current_workspace(session):
    return int(session.x.property("root", "_NET_CURRENT_DESKTOP"))


def test_the_dancer_is_on_the_current_workspace_at_start_and_on_every_one_after(
        xfce, test_catalogue_bin):
    frames = committed_frames(BACKGROUND)
    assert current_workspace(xfce) == 0
    prog, _, _ = start(xfce, test_catalogue_bin)
    dancer = dancer_window(xfce, prog)
    assert "_NET_WM_STATE_STICKY" in xfce.x.net_wm_state(dancer)
    for workspace in [0, 1, 2, 3, 0]:
        xfce.x.run("wmctrl", "-s", workspace)
        wait_until(lambda: current_workspace(xfce) == workspace, 3,
                   message=f"workspace {workspace + 1}")
        wait_until(lambda: xfce.x.is_viewable(dancer), 3,
                   message=f"the dancer mapped on workspace {workspace + 1}")
        wait_until(lambda: frame_on_screen(xfce, dancer, frames), 5,
                   message=f"the dancer seen on workspace {workspace + 1}")
    assert prog.stop() == 0
