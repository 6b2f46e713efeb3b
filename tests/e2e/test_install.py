"""An install into a private prefix: every file lands where a desktop looks
for it, the validators accept the desktop entry and the AppStream data, and
the installed program, started as a launcher starts its desktop entry,
dances and plays."""

import configparser
import gzip
import os
import shlex
import subprocess

import pytest

from desktop_session import wait_until
from installed_files import (DESKTOP_ENTRY, ICON_SIZES, INSTALLED_FILES, MAN_PAGE, METAINFO,
                             build_dir, install_manifest_kept, png_size, project_version)
from pellamor import dancer_window
from sound import sound_present


def install(prefix, destdir=None):
    env = dict(os.environ)
    if destdir:
        env["DESTDIR"] = str(destdir)
    with install_manifest_kept():
        subprocess.run(["cmake", "--install", build_dir(), "--prefix", str(prefix)],
                       env=env, check=True, capture_output=True, text=True)


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root)
            for d, _, names in os.walk(root) for f in names}


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    prefix = tmp_path_factory.mktemp("prefix")
    install(prefix)
    return prefix


def desktop_entry(prefix):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(prefix / DESKTOP_ENTRY, encoding="utf-8")
    return entry["Desktop Entry"]


def test_every_file_lands_where_the_desktop_looks_for_it(prefix, tmp_path):
    assert files_under(prefix) == INSTALLED_FILES
    assert os.access(prefix / "bin/pellamor", os.X_OK)
    for size in ICON_SIZES:
        assert png_size(prefix / f"share/icons/hicolor/{size}x{size}/apps/pellamor.png") == (size, size)
    assert png_size(prefix / "share/pixmaps/pellamor.png") == (256, 256)
    with gzip.open(prefix / MAN_PAGE, "rt") as page:
        title = page.read().splitlines()[1]
    assert title.startswith(".TH PELLAMOR 6 "), title
    assert f'"Pellamor {project_version()}"' in title, title
    # Under DESTDIR the same files appear below DESTDIR + prefix.
    staged = tmp_path / "staged"
    install("/usr", destdir=staged)
    assert files_under(staged / "usr") == INSTALLED_FILES


def test_desktop_entry_names_the_program_and_its_icon(prefix):
    entry = desktop_entry(prefix)
    assert entry["Name"] == "Pellamor"
    assert entry["Exec"] == "pellamor"
    assert entry["Icon"] == "pellamor"
    assert entry["Comment"] and entry["Comment[de]"] and entry["Comment"] != entry["Comment[de]"]
    assert {"AudioVideo", "Audio", "Player", "Amusement"} <= set(entry["Categories"].split(";"))


@pytest.mark.parametrize("validator, installed", [
    (["desktop-file-validate"], DESKTOP_ENTRY),
    (["appstreamcli", "validate", "--no-net", "--no-color"], METAINFO),
])
def test_validators_accept_the_installed_desktop_data(prefix, validator, installed):
    result = subprocess.run([*validator, str(prefix / installed)], capture_output=True, text=True)
    output = result.stdout + result.stderr
    print(output)
    assert result.returncode == 0, output
    # Hints may stay; errors and warnings may not, in either tool's form.
    problems = [line for line in output.splitlines()
                if line[:2] in ("E:", "W:") or ": error: " in line or ": warning: " in line]
    assert not problems, output


def test_installed_program_started_from_its_desktop_entry_dances_and_plays(session, prefix):
    argv = [a for a in shlex.split(desktop_entry(prefix)["Exec"]) if not a.startswith("%")]
    launcher_env = {
        "PATH": f"{prefix}/bin:{os.environ['PATH']}",
        "XDG_DATA_DIRS": f"{prefix}/share:/usr/local/share:/usr/share",
    }
    recorder = session.recorder()
    prog = session.start_program(argv, env_extra=launcher_env)
    assert os.path.realpath(f"/proc/{prog.pid}/exe") == os.path.realpath(prefix / "bin/pellamor")
    dancer_window(session, prog)
    wait_until(lambda: sound_present(recorder.snapshot()), 5, message="sound at the sink")
    assert prog.stop() == 0
