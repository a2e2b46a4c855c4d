# SPDX-License-Identifier: GPL-3.0-or-later
# Brings the profile of a QUARVEL_PGO=use build up to date (run by its target
# quarvel-pgo-profile, see pgo.cmake):
#
#   cmake -DGENERATE_DIR=DIR -DPROFILE_DIR=DIR -DSTAMP=FILE -P pgo_train.cmake
#
# It builds the instrumented programs, and when any of them is newer than the
# stamp, or the training changed, it throws the old profile away, runs the
# training and writes the stamp. A profile is thus never older than the code.

include(${GENERATE_DIR}/training.cmake)

# The outer build's job server does not reach this nested build:
# CMAKE_BUILD_PARALLEL_LEVEL sets its jobs.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
    ${CMAKE_COMMAND} --build ${GENERATE_DIR} --target ${TRAINING_PROGRAMS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building the instrumented programs in ${GENERATE_DIR} failed")
endif()

set(stale FALSE)
if(NOT EXISTS ${STAMP})
  set(stale TRUE)
else()
  file(READ ${STAMP} trained)
  if(NOT trained STREQUAL "${TRAINING_RUNS}")
    set(stale TRUE)
  endif()
  foreach(program ${TRAINING_PROGRAMS})
    if(${GENERATE_DIR}/${program} IS_NEWER_THAN ${STAMP})
      set(stale TRUE)
    endif()
  endforeach()
endif()
if(NOT stale)
  return()
endif()

# Counts left from an older build would be merged into the new ones.
file(REMOVE_RECURSE ${PROFILE_DIR})
set(log ${GENERATE_DIR}/training.log)
file(WRITE ${log} "")
foreach(run ${TRAINING_RUNS})
  message(STATUS "Training the profile: ${run}")
  separate_arguments(command UNIX_COMMAND "${run}")
  list(POP_FRONT command program)
  execute_process(COMMAND ${GENERATE_DIR}/${program} ${command}
    WORKING_DIRECTORY ${GENERATE_DIR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(APPEND ${log} "$ ${run}\n${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Training run `${run}` failed (${result}); its output is in ${log}")
  endif()
endforeach()
file(WRITE ${STAMP} "${TRAINING_RUNS}")
