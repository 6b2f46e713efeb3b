# cmake -DVERSION=x.y.z -DDATA=dir -P this file: fails unless the newest entry
# of the changelog and of the metainfo's releases is version x.y.z.
file(STRINGS ${DATA}/changelog changelog_lines REGEX "^pellamor \\(")
list(GET changelog_lines 0 newest)
string(REGEX REPLACE "^pellamor \\(([^)]*)\\).*" "\\1" changelog_version "${newest}")

file(READ ${DATA}/io.github.pellamor.Pellamor.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
set(metainfo_version "${CMAKE_MATCH_1}")

set(wrong "")
if(NOT changelog_version STREQUAL VERSION)
  string(APPEND wrong "data/changelog's newest entry is \"${changelog_version}\"; ")
endif()
if(NOT metainfo_version STREQUAL VERSION)
  string(APPEND wrong "the metainfo's newest release is \"${metainfo_version}\"; ")
endif()
if(wrong)
  message(FATAL_ERROR "${wrong}the project's version is ${VERSION}")
endif()
message(STATUS "changelog and metainfo name ${VERSION}")
