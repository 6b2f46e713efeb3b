"""The Debian package as cpack makes it from the build: its control fields
with run-time dependencies worked out by dpkg-shlibdeps, exactly the files an
install puts under /usr, and nothing lintian calls an error or a warning."""

import os
import re
import subprocess

import pytest

from installed_files import INSTALLED_FILES, build_dir, install_manifest_kept, project_version

# Each library the program links against directly, by the start of the name
# of the Debian package that provides it.
LINKED_LIBRARY_PACKAGES = ["libqt6widgets6", "libsdl2", "libmpg123", "libjpeg"]


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


@pytest.fixture(scope="module")
def deb(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    with install_manifest_kept():
        run("cpack", "-G", "DEB", "-B", str(out), cwd=build_dir())
    arch = run("dpkg", "--print-architecture").strip()
    path = out / f"pellamor_{project_version()}_{arch}.deb"
    assert path.exists(), sorted(os.listdir(out))
    return path


def field(deb, name):
    return run("dpkg-deb", "--field", str(deb), name).strip()


def depends(deb):
    """Package name -> version constraint ('' if none) from Depends."""
    result = {}
    for item in field(deb, "Depends").split(","):
        match = re.fullmatch(r"\s*([a-z0-9.+-]+)\s*(?:\((.+)\))?\s*", item)
        assert match, f"unexpected Depends item {item!r}"
        result[match.group(1)] = match.group(2) or ""
    return result


def test_control_fields_name_the_package_and_its_makers(deb):
    assert field(deb, "Package") == "pellamor"
    assert field(deb, "Version") == project_version()
    assert field(deb, "Maintainer") == "The Pellamor developers <pellamor@pellamor.example>"
    assert field(deb, "Section") == "x11"
    assert field(deb, "Architecture") == run("dpkg", "--print-architecture").strip()
    assert field(deb, "Description").startswith("dancing figure on the desktop")


@pytest.mark.parametrize("library_package", LINKED_LIBRARY_PACKAGES)
def test_depends_is_worked_out_from_the_linked_libraries(deb, library_package):
    found = {name: version for name, version in depends(deb).items()
             if name.startswith(library_package)}
    assert len(found) == 1, depends(deb)
    name, version = found.popitem()
    assert version.startswith(">= "), f"{name} has no least version"
    # A real package of this system, not a guessed name.
    assert run("dpkg-query", "-W", "-f=${Status}", name) == "install ok installed"


def test_package_holds_exactly_the_installed_files_owned_by_root(deb):
    listing = run("dpkg-deb", "--contents", str(deb)).splitlines()
    files = {}
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        assert owner == "root/root", line
        if mode.startswith("d"):
            assert mode == "drwxr-xr-x", line
        else:
            files[path.removeprefix("./usr/")] = mode
    assert set(files) == INSTALLED_FILES
    assert files.pop("bin/pellamor") == "-rwxr-xr-x"
    assert set(files.values()) == {"-rw-r--r--"}


def test_lintian_finds_no_errors_or_warnings(deb):
    # The spelling check of binaries reads all 40 MB of embedded music for
    # hints (I:) only; it is the slowest part and cannot fail this test.
    result = subprocess.run(["lintian", "--info", "--dont-check-part", "binaries/spelling", str(deb)],
                            capture_output=True, text=True)
    print(result.stdout)
    problems = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
    assert not problems, result.stdout
    assert result.returncode == 0, result.stdout + result.stderr
