# SPDX-License-Identifier: GPL-3.0-or-later
# Profile-guided optimisation of the Release build (`./setup.sh build` uses it):
#
#   QUARVEL_PGO=off       a plain build (the default)
#   QUARVEL_PGO=use       the optimised build: before it compiles, an instrumented
#                         build of the same sources in pgo-generate/ is trained on
#                         the runs below, again whenever it changed; every object
#                         is compiled with that profile
#   QUARVEL_PGO=generate  an instrumented build that writes its profile to
#                         QUARVEL_PGO_DIR when a program of it exits (what use runs)
#
# The profile changes only how the code is laid out and inlined, never what it
# computes: the search and its node counts stay the same.

set(QUARVEL_PGO off CACHE STRING "Profile-guided optimisation: off, use or generate")
set_property(CACHE QUARVEL_PGO PROPERTY STRINGS off use generate)
set(QUARVEL_PGO_DIR "${CMAKE_BINARY_DIR}/profile" CACHE PATH "Where QUARVEL_PGO=generate writes its profile")

# The training: the search as the bench runs it, and the move generator as
# perft runs it (with the bench alone, perft would lose 6 % of its speed). A
# shallower bench gives as good a profile as the full depth 10, in a quarter of
# the time. The bench's positions are mostly openings and middlegames: two deep
# searches of pawn endings (not the ones the speed notes time) train the paths
# the kings' and pawns' endings take.
set(QUARVEL_PGO_TRAINING "quarvel-bench --depth 8" "quarvel-perft 5"
  "quarvel-bench --depth 20 --fen '8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1'"
  "quarvel-bench --depth 17 --fen '8/pp3k2/2p5/3p1p2/3P1P2/2P5/PP3K2/8 w - - 0 1'")

if(QUARVEL_PGO STREQUAL "off")
  return()
endif()
if(NOT QUARVEL_PGO MATCHES "^(use|generate)$")
  message(FATAL_ERROR "QUARVEL_PGO must be off, use or generate, not '${QUARVEL_PGO}'")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 11)
  message(FATAL_ERROR "QUARVEL_PGO needs g++ 11 or later")
endif()
if(QUARVEL_SANITIZE)
  message(FATAL_ERROR "QUARVEL_PGO is for the Release build, not the sanitizer build")
endif()

if(QUARVEL_PGO STREQUAL "generate")
  set(quarvel_pgo_profile ${QUARVEL_PGO_DIR})
else()
  set(quarvel_pgo_generate_dir ${CMAKE_BINARY_DIR}/pgo-generate)
  set(quarvel_pgo_profile ${quarvel_pgo_generate_dir}/profile)
endif()

# The profile files are named after the object files relative to the build
# directory, so that the instrumented and the optimised build, each in a
# directory of its own, find the same names.
set(quarvel_pgo_flags -fprofile-prefix-path=${CMAKE_BINARY_DIR})
if(QUARVEL_PGO STREQUAL "generate")
  list(APPEND quarvel_pgo_flags -fprofile-generate=${quarvel_pgo_profile})
else()
  # Functions the training never runs (the clock checks, the tablebase probes,
  # the UCI loop) are optimised as without a profile, not shrunk as cold code.
  # Files it never runs (the tests, main.cpp) have no profile: no warning for
  # that.
  list(APPEND quarvel_pgo_flags -fprofile-use=${quarvel_pgo_profile} -fprofile-partial-training
    -Wno-missing-profile)
endif()
add_compile_options(${quarvel_pgo_flags})
add_link_options(${quarvel_pgo_flags})

if(QUARVEL_PGO STREQUAL "generate")
  return()
endif()

# The instrumented build: the same sources, compiler, flags and build type.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${quarvel_pgo_generate_dir} -G ${CMAKE_GENERATOR}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_C_FLAGS=${CMAKE_C_FLAGS} -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DQUARVEL_PGO=generate -DQUARVEL_PGO_DIR=${quarvel_pgo_profile}
  RESULT_VARIABLE quarvel_pgo_result OUTPUT_VARIABLE quarvel_pgo_output ERROR_VARIABLE quarvel_pgo_output)
if(NOT quarvel_pgo_result EQUAL 0)
  message(FATAL_ERROR "Configuring the instrumented build in ${quarvel_pgo_generate_dir} failed:\n${quarvel_pgo_output}")
endif()

set(quarvel_pgo_programs "")
foreach(run ${QUARVEL_PGO_TRAINING})
  separate_arguments(words UNIX_COMMAND "${run}")
  list(GET words 0 program)
  list(APPEND quarvel_pgo_programs ${program})
endforeach()
list(REMOVE_DUPLICATES quarvel_pgo_programs)
file(WRITE ${quarvel_pgo_generate_dir}/training.cmake
  "set(TRAINING_RUNS \"${QUARVEL_PGO_TRAINING}\")\nset(TRAINING_PROGRAMS \"${quarvel_pgo_programs}\")\n")

# Runs at every build; it retrains only when the instrumented programs were
# rebuilt or the training changed, and only then touches the stamp.
set(QUARVEL_PGO_STAMP ${quarvel_pgo_profile}/trained.stamp)
add_custom_target(quarvel-pgo-profile
  COMMAND ${CMAKE_COMMAND} -DGENERATE_DIR=${quarvel_pgo_generate_dir} -DPROFILE_DIR=${quarvel_pgo_profile}
    -DSTAMP=${QUARVEL_PGO_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake
  BYPRODUCTS ${QUARVEL_PGO_STAMP}
  COMMENT "Profile for the optimised build (instrumented build in ${quarvel_pgo_generate_dir})"
  VERBATIM)

# Once every target is defined: everything compiles after the training, and
# the objects that have a profile (the engine and the trained programs) are
# compiled again when the profile is new.
function(quarvel_pgo_depend_on_profile)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    add_dependencies(${target} quarvel-pgo-profile)
    if(target STREQUAL "quarvel_engine" OR target IN_LIST quarvel_pgo_programs)
      get_target_property(sources ${target} SOURCES)
      set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${QUARVEL_PGO_STAMP})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quarvel_pgo_depend_on_profile)
