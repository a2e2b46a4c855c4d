# SPDX-License-Identifier: GPL-3.0-or-later
# Endgame databases: the distance-to-mate tables are read through the system's
# tablebase library; the bitbase library is built here, a shared object the
# engine loads at run time.

find_path(GAVIOTA_INCLUDE_DIR gtb-probe.h REQUIRED)
find_library(GAVIOTA_LIBRARY gaviotatb REQUIRED)
target_include_directories(quarvel_engine PUBLIC ${GAVIOTA_INCLUDE_DIR})
target_link_libraries(quarvel_engine PUBLIC ${GAVIOTA_LIBRARY})

# The own tables (src/egdb/tables/): their chess rules, index scheme, file
# format, cache and retrograde solver, shared by the bitbase library, the
# generator and the engine's reader of the distance-to-mate tables.
file(GLOB EGBB_CORE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/egdb/tables/*.cpp)
add_library(egbb_core STATIC ${EGBB_CORE_SOURCES})
target_include_directories(egbb_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# Version 2 files are compressed block by block with zstd; the generator shares
# the work of an ending among threads.
find_path(ZSTD_INCLUDE_DIR zstd.h REQUIRED)
find_library(ZSTD_LIBRARY zstd REQUIRED)
find_package(Threads REQUIRED)
target_include_directories(egbb_core PRIVATE ${ZSTD_INCLUDE_DIR})
target_link_libraries(egbb_core PUBLIC ${ZSTD_LIBRARY} Threads::Threads)
set_target_properties(egbb_core PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# The solver takes billions of steps and the tests solve endings in the debug
# (sanitizer) build as well: optimise it there too, keeping the checks.
target_compile_options(egbb_core PRIVATE $<$<CONFIG:Debug>:-O2>)

# The engine reads the distance-to-mate tables the generator writes with the
# same code (src/egdb/dtm_probe.cpp).
target_link_libraries(quarvel_engine PUBLIC egbb_core)

# The bitbase library the engine opens at run time from its EGBB Path
# directory: build/egbbso64.so. It is never linked into the engine.
add_library(egbbso64 SHARED ${CMAKE_SOURCE_DIR}/src/egdb/egbbso/exports.cpp)
target_link_libraries(egbbso64 PRIVATE egbb_core)
set_target_properties(egbbso64 PROPERTIES
  PREFIX ""
  OUTPUT_NAME egbbso64
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# The generator, tools/egbb-gen.cpp: build/quarvel-egbb-gen.
target_link_libraries(quarvel-egbb-gen PRIVATE egbb_core)
# Built with the engine (and so before the tests, which load and run them).
add_dependencies(quarvel egbbso64 quarvel-egbb-gen)
