# Endgame databases: the distance-to-mate tables are read through the system's
# tablebase library; the bitbase library is built here as a loadable stand-in.

find_path(GAVIOTA_INCLUDE_DIR gtb-probe.h REQUIRED)
find_library(GAVIOTA_LIBRARY gaviotatb REQUIRED)
target_include_directories(quarvel_engine PUBLIC ${GAVIOTA_INCLUDE_DIR})
target_link_libraries(quarvel_engine PUBLIC ${GAVIOTA_LIBRARY})

# The bitbase library the engine opens at run time from its EGBB Path
# directory: build/egbbso64.so. It is never linked into the engine.
add_library(egbbso64 SHARED ${CMAKE_SOURCE_DIR}/src/egdb/standin/standin_bitbase.cpp)
set_target_properties(egbbso64 PROPERTIES
  PREFIX ""
  OUTPUT_NAME egbbso64
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# Built with the engine (and so before the tests, which load it).
add_dependencies(quarvel egbbso64)
