# Parsing Qt's headers is most of the time of compiling one of our files, and
# every file parses them again. Here they are parsed once into a precompiled
# header, one with Qt's widgets and one with Qt Core alone, each made by a host
# target that compiles nothing else; the libraries, the tests and the dancer
# driver reuse them (pellamor_reuse_qt_headers). A host has the plain flags and macros that
# all its users share; a user's own extra macros, such as the test framework's,
# do no harm as long as no header in it reads them.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, e.g. to check that
# a file includes what it uses.
set(PELLAMOR_QT_HEADERS_Core
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QObject> <QString>
  <QStringList> <QTimer> <functional> <memory> <vector>)
set(PELLAMOR_QT_HEADERS_Widgets ${PELLAMOR_QT_HEADERS_Core}
  <QAction> <QApplication> <QIcon> <QImage> <QLabel> <QMenu> <QMouseEvent> <QPainter>
  <QWidget> <QWindow>)

set(host_source ${PROJECT_BINARY_DIR}/generated/qt_headers_host.cpp)
file(CONFIGURE OUTPUT ${host_source} CONTENT "// Compiles the precompiled Qt headers and nothing else.\n")
# Built only for a target that reuses it: the program alone needs no Qt Core one.
foreach(module Core Widgets)
  add_library(pellamor_qt_headers_${module} OBJECT EXCLUDE_FROM_ALL ${host_source})
  target_link_libraries(pellamor_qt_headers_${module} PRIVATE Qt6::${module})
  set_target_properties(pellamor_qt_headers_${module} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_precompile_headers(pellamor_qt_headers_${module} PRIVATE ${PELLAMOR_QT_HEADERS_${module}})
endforeach()

# pellamor_reuse_qt_headers(target Core|Widgets): `target` compiles with that
# precompiled header.
function(pellamor_reuse_qt_headers target module)
  target_precompile_headers(${target} REUSE_FROM pellamor_qt_headers_${module})
endfunction()
