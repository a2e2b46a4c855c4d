# SPDX-License-Identifier: GPL-3.0-or-later
# Installation the Debian way: the engine and the bitbase generator in games/,
# the bitbase library in a private lib/quarvel/ (a GUI points EGBB Path there),
# the manual pages in section 6, and in share/doc/quarvel the README, the user
# documents it names (the options, the book, the bitbases, the tablebases; all
# gzipped, as Debian ships them) and the copyright file. Only
# these are installed by default; `cmake --install build --component tools`
# adds the developer tools. Test binaries and benchmarks are never installed.

find_program(QUARVEL_GZIP gzip REQUIRED)

# The date of this release in the Debian changelog (the manual pages carry it
# on their title lines too).
set(QUARVEL_RELEASE_DATE "Thu, 24 Dec 2026 00:00:00 +0000")

# gzip -9n: best compression, no name or time stamp, so a rebuild gives the same bytes.
function(quarvel_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QUARVEL_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(QUARVEL_MANPAGE ${CMAKE_BINARY_DIR}/quarvel.6.gz)
set(QUARVEL_GEN_MANPAGE ${CMAKE_BINARY_DIR}/quarvel-egbb-gen.6.gz)
set(QUARVEL_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.Debian)
quarvel_gzipped(${CMAKE_SOURCE_DIR}/doc/quarvel.6 ${QUARVEL_MANPAGE})
quarvel_gzipped(${CMAKE_SOURCE_DIR}/doc/quarvel-egbb-gen.6 ${QUARVEL_GEN_MANPAGE})
quarvel_gzipped(${QUARVEL_CHANGELOG} ${QUARVEL_CHANGELOG}.gz)
# The developers' documents (building, speed, tools) stay in the source tree.
set(QUARVEL_USER_DOCS)
foreach(document README.md doc/options.md doc/book.md doc/bitbases.md doc/tablebases.md)
  get_filename_component(name ${document} NAME)
  quarvel_gzipped(${CMAKE_SOURCE_DIR}/${document} ${CMAKE_BINARY_DIR}/${name}.gz)
  list(APPEND QUARVEL_USER_DOCS ${CMAKE_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(quarvel-docs ALL DEPENDS
  ${QUARVEL_MANPAGE} ${QUARVEL_GEN_MANPAGE} ${QUARVEL_USER_DOCS} ${QUARVEL_CHANGELOG}.gz)

install(TARGETS quarvel quarvel-egbb-gen RUNTIME DESTINATION games)
# A shared library is read, not run: no execute bits.
install(TARGETS egbbso64 LIBRARY DESTINATION lib/quarvel
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${QUARVEL_MANPAGE} ${QUARVEL_GEN_MANPAGE} DESTINATION share/man/man6)
install(FILES ${QUARVEL_USER_DOCS} ${CMAKE_SOURCE_DIR}/doc/copyright
  DESTINATION share/doc/quarvel)
# The Debian changelog belongs to the package only.
install(FILES ${QUARVEL_CHANGELOG}.gz DESTINATION share/doc/quarvel COMPONENT debian EXCLUDE_FROM_ALL)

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

# The Debian revision: 0local1 is the first package made outside the Debian
# archive (0: below any revision an upload to the archive would have, so that
# such a package replaces it; local1: the first local build, raised for a new
# package of the same engine version).
set(QUARVEL_PACKAGE_REVISION 0local1 CACHE STRING "Debian revision of the package")
set(QUARVEL_DEBIAN_VERSION "${QUARVEL_PACKAGE_VERSION}-${QUARVEL_PACKAGE_REVISION}")
set(QUARVEL_DEFAULT_MAINTAINER "Quarvel developers <quarvel-devel@quarvel.example>")
set(QUARVEL_PACKAGE_MAINTAINER "${QUARVEL_DEFAULT_MAINTAINER}"
  CACHE STRING "Maintainer field of the Debian package: a name and an e-mail address")
# Build trees configured before the default had an address take the new one.
if(QUARVEL_PACKAGE_MAINTAINER STREQUAL "Quarvel developers")
  set_property(CACHE QUARVEL_PACKAGE_MAINTAINER PROPERTY VALUE "${QUARVEL_DEFAULT_MAINTAINER}")
endif()
if(NOT QUARVEL_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "QUARVEL_PACKAGE_MAINTAINER should be a name and an address, as in "
    "\"${QUARVEL_DEFAULT_MAINTAINER}\", not \"${QUARVEL_PACKAGE_MAINTAINER}\"")
endif()

# The Debian changelog of the package, with its version and maintainer.
file(CONFIGURE OUTPUT ${QUARVEL_CHANGELOG} CONTENT "\
${QUARVEL_PACKAGE_NAME} (${QUARVEL_DEBIAN_VERSION}) unstable; urgency=medium

  * Package built with CPack from the Quarvel source tree: the engine, the
    bitbase generator quarvel-egbb-gen and the bitbase library.

 -- ${QUARVEL_PACKAGE_MAINTAINER}  ${QUARVEL_RELEASE_DATE}
" @ONLY)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUARVEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QUARVEL_DEBIAN_VERSION})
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
# The dependencies, from the libraries the binaries link; no maintainer scripts.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_depends.cmake)
# The 3-man tablebases; the engine plays without them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS gaviotatb)
# The package holds the default installation and the Debian changelog.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)
