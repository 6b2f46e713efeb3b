"""What an install puts under its prefix, shared by the install test and the
package test: the same list must come out of `cmake --install` and the .deb.
Also where the build is, and how both tests leave its install list alone."""

import contextlib
import os
import re

import pytest

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

DESKTOP_ENTRY = "share/applications/pellamor.desktop"
METAINFO = "share/metainfo/io.github.pellamor.Pellamor.metainfo.xml"
MAN_PAGE = "share/man/man6/pellamor.6.gz"

INSTALLED_FILES = {
    "bin/pellamor",
    DESKTOP_ENTRY,
    METAINFO,
    *(f"share/icons/hicolor/{n}x{n}/apps/pellamor.png" for n in ICON_SIZES),
    "share/pixmaps/pellamor.png",
    MAN_PAGE,
    "share/doc/pellamor/LICENSE",
    "share/doc/pellamor/copyright",
    "share/doc/pellamor/changelog.gz",
}


def png_size(path):
    """Width and height from a PNG's header chunk."""
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def build_dir():
    path = os.environ.get("PELLAMOR_BUILD_DIR")
    if not path:
        pytest.fail("PELLAMOR_BUILD_DIR is not set: run the end-to-end tests through ctest")
    return path


def project_version():
    """The version project() gives, as the build knows it."""
    with open(os.path.join(build_dir(), "CMakeCache.txt")) as cache:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read(), re.M).group(1)


@contextlib.contextmanager
def install_manifest_kept():
    """Both `cmake --install` and cpack rewrite the build's
    install_manifest.txt, the list a person uninstalls their own install by:
    put theirs back afterwards."""
    manifest = os.path.join(build_dir(), "install_manifest.txt")
    kept = open(manifest, "rb").read() if os.path.exists(manifest) else None
    try:
        yield
    finally:
        if kept is None:
            with contextlib.suppress(FileNotFoundError):
                os.unlink(manifest)
        else:
            with open(manifest, "wb") as f:
                f.write(kept)
