# The source lists that both platforms' builds share. Each folder is one
# layer or one group; a platform adds only its own half (runtime/src/posix/
# here, runtime/src/win32/ in cmake/windows.cmake), so neither build needs a
# list of files to leave out.

# The runtime, grouped by what each folder serves: core (what every group
# stands on: heap, clock, loading modules), files (handles and the file
# primitives), faults (counting and failing them), strings (strings, code
# pages and errors), trace, statements (declarations, FILE statements and the
# host's state), remote_side.
set(RUNTIME_GROUPS core files faults strings trace statements remote_side)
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
# without a word: name the folder it belongs in instead.
file(GLOB stray_sources ${CMAKE_SOURCE_DIR}/runtime/src/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.cpp)
if(stray_sources)
  message(FATAL_ERROR "These sources belong in a group of runtime/src/ or a layer of tests/ "
                      "(see cmake/sources.cmake): ${stray_sources}")
endif()
