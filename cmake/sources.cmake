# The source lists that both platforms' builds share. Each folder is one
# layer or one group; a platform adds only its own half (runtime/src/posix/
# here, runtime/src/win32/ in cmake/windows.cmake), so neither build needs a
# list of files to leave out.

# The runtime, grouped by what each folder serves: core (what every group
# stands on: heap, clock, loading modules, the watch a test plugs into),
# files (handles and the file primitives), strings (strings, code pages and
# errors), trace, statements (declarations, FILE statements and the host's
# state).
set(RUNTIME_GROUPS core files strings trace statements)
set(RUNTIME_SHARED_SOURCES "")
foreach(group ${RUNTIME_GROUPS})
  file(GLOB group_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/src/${group}/*.cpp)
  list(APPEND RUNTIME_SHARED_SOURCES ${group_sources})
endforeach()

# The driver, top layer first: the frame and the operation table (driver/),
# the handlers, the properties, snapshots, the remote route, what a handler
# is handed of the frame (call/), the file's state and the text format.
set(DRIVER_FOLDERS driver handlers props snapshot remote call file textio)
set(DRIVER_SOURCES "")
foreach(folder ${DRIVER_FOLDERS})
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND DRIVER_SOURCES ${folder_sources})
endforeach()

# What only tests, the benchmark and asc's `remote` script lines use: the
# call log, call counts and injected faults, and the remote side of our own
# (qk7run/test_controls.h, qk7run/remote_side.h). They are the library
# qk7run_testing, never part of the shipped runtime.
file(GLOB RUNTIME_TESTING_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/testing/*.cpp)

# Tests, one folder per layer (tests/support/ is their shared kit); the
# Windows tests of their own are in tests/win32/.
set(TEST_LAYERS host file props driver runtime asc)
set(TEST_SOURCES "")
foreach(layer ${TEST_LAYERS})
  file(GLOB layer_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/*_test.cpp)
  list(APPEND TEST_SOURCES ${layer_tests})
endforeach()
set(TEST_SUPPORT_SOURCES ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
set(TEST_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/runtime/src)

# A source left where no list above looks would be built by neither platform
# without a word: name the folder it belongs in instead. That holds for a
# folder of runtime/src/ that is no group (such as faults/ or remote_side/,
# whose sources moved to runtime/testing/) as for runtime/src/ itself.
file(GLOB stray_sources ${CMAKE_SOURCE_DIR}/runtime/src/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cpp)
file(GLOB runtime_folders LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/runtime/src/*)
foreach(folder ${runtime_folders})
  get_filename_component(folder_name ${folder} NAME)
  if(IS_DIRECTORY ${folder} AND NOT folder_name IN_LIST RUNTIME_GROUPS
     AND NOT folder_name STREQUAL "posix" AND NOT folder_name STREQUAL "win32")
    file(GLOB_RECURSE folder_sources ${folder}/*.cpp)
    list(APPEND stray_sources ${folder_sources})
  endif()
endforeach()
if(stray_sources)
  message(FATAL_ERROR "These sources belong in a group of runtime/src/, runtime/testing/ or a "
                      "layer of tests/ (see cmake/sources.cmake): ${stray_sources}")
endif()
