# SPDX-License-Identifier: GPL-3.0-or-later
# Installation the Debian way: the engine in games/, its bitbase library in a
# private lib/quarvel/ (a GUI points EGBB Path there), the manual page in section
# 6 and the README, both gzipped as Debian ships them. Only these are installed
# by default; `cmake --install build --component tools` adds the developer tools.
# Test binaries and benchmarks are never installed.

find_program(QUARVEL_GZIP gzip REQUIRED)

# gzip -9n: best compression, no name or time stamp, so a rebuild gives the same bytes.
set(QUARVEL_MANPAGE ${CMAKE_BINARY_DIR}/quarvel.6.gz)
set(QUARVEL_README ${CMAKE_BINARY_DIR}/README.md.gz)
add_custom_command(OUTPUT ${QUARVEL_MANPAGE}
  COMMAND ${QUARVEL_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/doc/quarvel.6 > ${QUARVEL_MANPAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/quarvel.6 VERBATIM)
add_custom_command(OUTPUT ${QUARVEL_README}
  COMMAND ${QUARVEL_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/README.md > ${QUARVEL_README}
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md VERBATIM)
add_custom_target(quarvel-docs ALL DEPENDS ${QUARVEL_MANPAGE} ${QUARVEL_README})

install(TARGETS quarvel RUNTIME DESTINATION games)
# A shared library is read, not run: no execute bits.
install(TARGETS egbbso64 LIBRARY DESTINATION lib/quarvel
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${QUARVEL_MANPAGE} DESTINATION share/man/man6)
install(FILES ${QUARVEL_README} DESTINATION share/doc/quarvel)

install(TARGETS quarvel-perft quarvel-eval quarvel-bench RUNTIME DESTINATION bin
  COMPONENT tools EXCLUDE_FROM_ALL)

# The Debian package, named and versioned after the identity the engine reports
# to a GUI ("id name Quarvel 2.3.3f Test Beta"): quarvel 2.3.3f~test.beta. The
# words after the version number mark a pre-release, so they follow a tilde and
# the final 2.3.3f will sort above it.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/uci/uci.cpp QUARVEL_NAME_LINE REGEX "ENGINE_NAME = \"")
if(NOT QUARVEL_NAME_LINE MATCHES "ENGINE_NAME = \"([A-Za-z]+) ([0-9][A-Za-z0-9.]*)( [^\"]*)?\"")
  message(FATAL_ERROR "The engine's name and version were not found in src/uci/uci.cpp")
endif()
string(TOLOWER "${CMAKE_MATCH_1}" QUARVEL_PACKAGE_NAME)
set(QUARVEL_PACKAGE_VERSION "${CMAKE_MATCH_2}")
string(STRIP "${CMAKE_MATCH_3}" QUARVEL_VERSION_WORDS)
if(QUARVEL_VERSION_WORDS)
  string(TOLOWER "${QUARVEL_VERSION_WORDS}" QUARVEL_VERSION_WORDS)
  string(REGEX REPLACE " +" "." QUARVEL_VERSION_WORDS "${QUARVEL_VERSION_WORDS}")
  string(APPEND QUARVEL_PACKAGE_VERSION "~${QUARVEL_VERSION_WORDS}")
endif()

set(QUARVEL_PACKAGE_MAINTAINER "Quarvel developers" CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUARVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QUARVEL_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UCI chess engine for standard chess and Chess960")
set(CPACK_PACKAGE_DESCRIPTION "\
Quarvel is a chess engine without a window of its own: a chess GUI or match
manager starts it and talks to it in the UCI protocol. It searches with an
iterative-deepening alpha-beta search, evaluates with hand-tuned terms, can
play from an opening book and probes endgame tablebases (through the system's
tablebase library) and bitbases (a library of its own in /usr/lib/quarvel).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUARVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the engine links (the tablebase library,
# the C++ runtime) and turns them into package dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The 3-man tablebases; the engine plays without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gaviotatb)
include(CPack)
