# What `cmake --install` puts where: the program, and what a desktop needs to
# list, show and explain it. Paths are relative to the prefix, so --prefix,
# CMAKE_INSTALL_PREFIX and DESTDIR all apply.
include(GNUInstallDirs)

set(PELLAMOR_DATA ${PROJECT_SOURCE_DIR}/data)
set(PELLAMOR_ICONS ${PROJECT_SOURCE_DIR}/assets/icon)
# GNUInstallDirs would name it after the project (Pellamor); Debian names the
# documentation directory after the package.
set(PELLAMOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pellamor)

# Only the program with the real catalogue: the test-catalogue build is for tests.
install(TARGETS pellamor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Qt's project setup would give the installed program a search path next to
# itself ($ORIGIN/../lib), where nothing of ours lives.
set_target_properties(pellamor PROPERTIES INSTALL_RPATH "")

install(FILES ${PELLAMOR_DATA}/pellamor.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELLAMOR_DATA}/io.github.pellamor.Pellamor.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PELLAMOR_ICONS}/pellamor-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME pellamor.png)
endforeach()
# hicolor's scalable/ is for vector pictures only. A desktop whose icon theme
# lacks the hicolor sizes falls back to pixmaps/, so the largest picture goes
# there and is scaled down as needed.
install(FILES ${PELLAMOR_ICONS}/pellamor-256.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps RENAME pellamor.png)

# Debian keeps manual pages and changelogs gzip-compressed; -n leaves the
# time stamp out, so every build gives the same bytes.
# The manual page names the version, which it takes from project().
configure_file(${PELLAMOR_DATA}/pellamor.6.in ${CMAKE_BINARY_DIR}/data/pellamor.6 @ONLY)
find_program(PELLAMOR_GZIP gzip REQUIRED)
set(PELLAMOR_COMPRESSED "")
foreach(source ${CMAKE_BINARY_DIR}/data/pellamor.6 ${PELLAMOR_DATA}/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/data/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND ${PELLAMOR_GZIP} -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND PELLAMOR_COMPRESSED ${compressed})
endforeach()
add_custom_target(pellamor_compressed_docs ALL DEPENDS ${PELLAMOR_COMPRESSED})

install(FILES ${CMAKE_BINARY_DIR}/data/pellamor.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PELLAMOR_DATA}/copyright
  ${CMAKE_BINARY_DIR}/data/changelog.gz
  DESTINATION ${PELLAMOR_DOCDIR})
