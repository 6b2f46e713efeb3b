"""What an install puts under its prefix, shared by the install test and the
package test: the same list must come out of `cmake --install` and the .deb."""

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
