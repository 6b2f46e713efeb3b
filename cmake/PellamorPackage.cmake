# The Debian package, made by `cpack -G DEB` in the build directory from
# exactly what `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellamor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pellamor developers")
set(CPACK_PACKAGE_CONTACT "The Pellamor developers <pellamor@pellamor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dancing figure on the desktop, with its own music")
# CPack keeps these line breaks; Debian wants lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
A black-and-white figure dances on top of the desktop, in a window with no
frame and no background of its own, while music built into the program plays
one track after another.
.
An icon in the notification area names the track that plays. Its menu pauses
and resumes the music, skips to the next track, opens the settings (a track,
the play order, the dance speed, the volume, staying on top) and quits.
Pellamor stores nothing: every run starts the same way.]])
set(CPACK_PACKAGE_INSTALL_DIRECTORY pellamor)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://pellamor.example/)
# dpkg-shlibdeps works out the libraries' packages and their least versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL is loaded at run time rather than linked, so dpkg-shlibdeps does not see
# it; 2.0.4 is the first SDL with every function and hint the program uses.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.4)")
# The build keeps debugging information; the package does not ship it.
set(CPACK_STRIP_FILES ON)
# Directories the package creates get the mode Debian expects, whatever the
# umask of whoever builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
