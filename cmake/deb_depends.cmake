# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the staged package, just before it is packed: sets the Depends
# field to the packages of the shared libraries that the programs and the
# bitbase library link (the tablebase library, the C++ runtime, ...), as
# dpkg-shlibdeps works them out. CPack's own scan (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
# would do the same but also add ldconfig calls for the bitbase library, which
# lies below /usr/lib but is private and opened by its path.
find_program(QUARVEL_SHLIBDEPS dpkg-shlibdeps REQUIRED)
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE binaries LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/usr/games/*" "${staged}/usr/lib/*")
# dpkg-shlibdeps wants a source package's control file to stand beside it.
file(MAKE_DIRECTORY "${staged}/debian")
file(WRITE "${staged}/debian/control" "")
# --ignore-missing-info: a library that belongs to no package (one built by hand)
# gives no dependency instead of an error.
execute_process(COMMAND ${QUARVEL_SHLIBDEPS} --ignore-missing-info -O ${binaries}
  WORKING_DIRECTORY "${staged}"
  OUTPUT_VARIABLE shlibdeps_output
  ERROR_VARIABLE shlibdeps_errors
  RESULT_VARIABLE shlibdeps_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${staged}/debian")
if(NOT shlibdeps_status EQUAL 0 OR NOT shlibdeps_output MATCHES "shlibs:Depends=(.+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${binaries} failed: ${shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
