"""The about window on a real desktop: opened from the tray menu, it shows the
picture, the version line and credits that scroll down at 20 pixels a
second; its links reach the desktop's URL opener with their addresses; closing
it only hides it, and the menu shows it again."""

import os
import subprocess
import time

import numpy as np

from desktop_session import wait_until
from pellamor import choose, dancer_window, error_boxes, icon_of, start, window_of_size

ABOUT_SIZE = (367, 533)
PICTURE = (71, 8, 225, 225)
VERSION_LINE = (90, 264, 187, 16)
CREDITS = (151, 385, 189, 50)
# (left, top) of the labels clicked here, in the window.
HOME_PAGE_LINK = (151, 329)
ICON_SITE_LINK = (151, 472)


def open_about_from_tray_menu(session, prog):
    """Right-click on the tray icon, choose "Über..." by its accelerator."""
    choose(session, prog, icon_of(session, prog), "b")
    return about_window(session, prog)


def about_window(session, prog, timeout=5.0):
    return window_of_size(session, prog, ABOUT_SIZE, "the about window", timeout)


def shot(session, window, rect):
    origin = session.x.geometry(window)
    x, y, w, h = rect
    return session.x.screenshot((origin.x + x, origin.y + y, w, h)).astype(int)


def darkness(pixels):
    """How much darker than the window's face each pixel is (0 where not)."""
    grey = pixels.mean(axis=2)
    face = np.median(grey)
    return np.clip(face - grey, 0, None)


def row_profiles(credits):
    """Each row's darkness scaled to its own maximum: the blends dim whole
    rows by one factor each, so the profile of a line of text stays the same
    wherever in the area it is."""
    ink = darkness(credits)
    peak = ink.max(axis=1, keepdims=True)
    return np.where(peak > 25, ink / np.maximum(peak, 1), 0.0)


def vertical_shift(before, after, rows=range(20, 35)):
    """The shift (pixels, down positive) that best maps before onto after,
    looked for between 15 up and 20 down."""
    a, b = row_profiles(before), row_profiles(after)
    errors = {dy: float(np.mean((b[list(rows)] - a[[y - dy for y in rows]]) ** 2))
              for dy in range(-15, 21)}
    best = min(errors, key=errors.get)
    return best, errors


def text_rows(credits, rows=range(20, 35)):
    return int((row_profiles(credits)[list(rows)].max(axis=1) > 0).sum())


def url_recorder(session):
    """A folder with an xdg-open that notes its argument, for the program's PATH."""
    folder = os.path.join(session.tmp_dir, "bin")
    os.makedirs(folder)
    record = os.path.join(session.tmp_dir, "opened.txt")
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as script:
        script.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{record}'\n")
    os.chmod(opener, 0o755)
    return folder, record


def opened(record):
    if not os.path.exists(record):
        return []
    with open(record) as lines:
        return lines.read().splitlines()


def test_the_about_window_shows_the_picture_the_version_and_scrolling_credits(
        session, test_catalogue_bin, source_dir):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer_window(session, prog)
    window = open_about_from_tray_menu(session, prog)
    assert session.x.wm_name(window) == "Über.."
    time.sleep(0.3)

    # The picture as the file holds it, scaled to 225 x 225 at the top of its area.
    picture = shot(session, window, PICTURE)
    expected = subprocess.run(
        ["convert", os.path.join(source_dir, "assets/pictures/about.jpg"), "-resize", "225x225",
         "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    expected = np.frombuffer(expected, dtype=np.uint8).reshape(225, 225, 3).astype(int)
    difference = np.abs(picture - expected).mean()
    print(f"picture: mean difference {difference:.2f} levels")
    assert difference < 6
    below = shot(session, window, (71, 8 + 225, 225, 16))
    assert below.std() < 1, "nothing is drawn below the picture"

    # The version line: bold text with an underline across it.
    version = darkness(shot(session, window, VERSION_LINE))
    assert (version > 80).sum() > 150
    assert (version > 80).sum(axis=1).max() > 120, "no underline"

    # The home page's link is drawn blue.
    link = shot(session, window, (*HOME_PAGE_LINK, 180, 16))
    blue = (link[:, :, 2] > 200) & (link[:, :, 0] < 60) & (link[:, :, 1] < 60)
    assert blue.sum() > 100

    # The credits scroll down, one pixel every 50 ms: two captures half a
    # second apart, each at a known moment.
    origin = session.x.geometry(window)
    x, y, w, h = CREDITS
    for attempt in range(6):
        (t0, before), (t1, after) = session.x.watch((origin.x + x, origin.y + y, w, h), 0.5,
                                                    interval_ms=500)[:2]
        before, after = before.astype(int), after.astype(int)
        if text_rows(before) >= 4 and text_rows(after) >= 4:
            break
        time.sleep(0.7)  # between passes, or the block is near an edge
    else:
        raise AssertionError("the credits area never showed text in two shots in a row")
    shift, errors = vertical_shift(before, after)
    print(f"timing: credits moved {shift} px in {t1 - t0:.3f} s (match error "
          f"{errors[shift]:.4f}, unmoved {errors[0]:.4f})")
    assert 7 <= shift <= 13
    assert abs(shift - (t1 - t0) * 20) <= 3
    assert errors[shift] < errors[0] / 3

    assert not error_boxes(session, prog)
    assert prog.stop() == 0


def test_links_reach_the_url_opener_with_their_addresses(session, test_catalogue_bin):
    folder, record = url_recorder(session)
    prog, _, _ = start(session, test_catalogue_bin,
                       env_extra={"PATH": folder + ":" + session.env["PATH"]})
    dancer_window(session, prog)
    window = open_about_from_tray_menu(session, prog)
    origin = session.x.geometry(window)

    x, y = HOME_PAGE_LINK
    session.x.click(origin.x + x + 20, origin.y + y + 7)
    wait_until(lambda: opened(record), 5, message="the home page opened")
    # The icon site's name is a link too, though it does not look like one.
    x, y = ICON_SITE_LINK
    session.x.click(origin.x + x + 20, origin.y + y + 7)
    wait_until(lambda: len(opened(record)) >= 2, 5, message="the icon site opened")
    time.sleep(0.3)
    assert opened(record) == ["https://pellamor.example/", "https://www.iconarchive.com/"]
    assert not error_boxes(session, prog)
    assert prog.stop() == 0


def about_windows(session, prog):
    return [w for w in session.x.find_windows(pid=prog.pid)
            if tuple(session.x.geometry(w)[2:]) == ABOUT_SIZE]


def test_closing_hides_the_window_and_the_menu_shows_it_again(session, test_catalogue_bin):
    prog, _, _ = start(session, test_catalogue_bin)
    dancer = dancer_window(session, prog)
    window = open_about_from_tray_menu(session, prog)
    session.x.run("wmctrl", "-i", "-c", hex(window))
    wait_until(lambda: not about_windows(session, prog), 5, message="the about window gone")
    time.sleep(0.3)
    assert prog.running()
    assert session.x.is_viewable(dancer)

    # Qt makes a new X window for a window shown again; the program's window is one.
    open_about_from_tray_menu(session, prog)
    open_about_from_tray_menu(session, prog)
    time.sleep(0.3)
    windows = about_windows(session, prog)
    assert len(windows) == 1
    assert session.x.wm_name(windows[0]) == "Über.."
    assert not error_boxes(session, prog)
    assert prog.stop() == 0
