# The 32-bit Windows build (configured with cmake/mingw-i686.cmake by
# scripts/build-win32.sh): QK7ASCX.DLL, qk7runx.dll, asc.exe and the test
# programs, from the same sources as the Linux build. The runtime's platform
# half is runtime/src/win32/ in place of runtime/src/posix/; every other
# source is shared (cmake/sources.cmake).
#
# libgcc, libstdc++ and the threads library are linked statically, so every
# binary imports only KERNEL32, the C runtime DLL that Windows ships (msvcrt)
# and our own DLLs.
# SSE2 as in the Linux build: the line scanner and the record writer use it.
add_compile_options(-Wall -Wextra -fdollars-in-identifiers -msse2)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
add_link_options(-static -static-libgcc -static-libstdc++)
# The PE header says which Windows the binaries need: Vista (6.0), whose
# GetTickCount64, FlsAlloc and GetFinalPathNameByHandleA they call; the
# linker's default of 4.0 would let older systems try to load them.
add_link_options(-Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
                 -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
enable_language(RC)

# A version resource for target (cmake/win32/version.rc.in), and more
# resource lines (extra) where the binary has them.
function(qk_version_resource target file_name description file_type extra)
  set(VERSION_FILE_NAME ${file_name})
  get_filename_component(VERSION_INTERNAL_NAME ${file_name} NAME_WE)
  set(VERSION_DESCRIPTION ${description})
  set(VERSION_FILE_TYPE ${file_type})
  set(VERSION_EXTRA "${extra}")
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/win32/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
# localtime_r and the other POSIX reentrant functions of the mingw headers.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# 64-bit file offsets for asc and the tests as for the runtime (off_t, lseek).
add_compile_definitions(_FILE_OFFSET_BITS=64)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# Test programs run under wine with a prefix of their own in this folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)

# --- Our host runtime -------------------------------------------------------
# The shared groups (cmake/sources.cmake) and the Win32 half; the profile is
# KERNEL32's own on Windows, so the runtime has none.
file(GLOB RUNTIME_WIN32_SOURCES CONFIGURE_DEPENDS runtime/src/win32/*.cpp)
add_library(qk7runx SHARED ${RUNTIME_SHARED_SOURCES} ${RUNTIME_WIN32_SOURCES})
qk_version_resource(qk7runx qk7runx.dll "Host runtime: file primitives, heap, texts and driver helpers" VFT_DLL "")
target_include_directories(qk7runx PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/runtime/include)
target_include_directories(qk7runx PRIVATE ${CMAKE_SOURCE_DIR}/runtime/src)
target_compile_definitions(qk7runx PRIVATE QK7RUN_BUILDING)
# The shared POSIX sources see the few POSIX names that Windows spells differently.
target_compile_options(qk7runx PRIVATE -include ${CMAKE_SOURCE_DIR}/runtime/src/win32/posix_names.h)
# Hosts link against everything the runtime defines, as with the shared object.
# Symbols of the static C++ and threads libraries stay inside each binary.
target_link_options(qk7runx PRIVATE -Wl,--export-all-symbols -Wl,--exclude-libs,libpthread.a:libwinpthread.a:libstdc++.a:libgcc.a:libgcc_eh.a:libmingwex.a)

# The test controls: linked by the tests and asc (its scripts' `remote`
# lines), never part of qk7runx.dll (see cmake/sources.cmake).
add_library(qk7run_testing STATIC ${RUNTIME_TESTING_SOURCES})
target_include_directories(qk7run_testing PRIVATE ${CMAKE_SOURCE_DIR}/runtime/src)
target_compile_options(qk7run_testing PRIVATE -include ${CMAKE_SOURCE_DIR}/runtime/src/win32/posix_names.h)
target_link_libraries(qk7run_testing PUBLIC qk7runx)

# --- The driver ---------------------------------------------------------------
# The module's start-up is the one source built twice: DllMain in the DLL,
# the constructor and destructor where the driver is linked into a program.
list(REMOVE_ITEM DRIVER_SOURCES ${CMAKE_SOURCE_DIR}/driver/module.cpp)
add_library(ascii_objects OBJECT ${DRIVER_SOURCES})
target_include_directories(ascii_objects PUBLIC ${CMAKE_SOURCE_DIR})

# The module definition file exports exactly the entry and the record, undecorated.
add_library(qk7ascx SHARED $<TARGET_OBJECTS:ascii_objects> driver/module.cpp driver/exports.def)
set_target_properties(qk7ascx PROPERTIES OUTPUT_NAME QK7ASCX SUFFIX .DLL)
qk_version_resource(qk7ascx QK7ASCX.DLL "ASCII (Text) file driver" VFT_DLL "")
target_include_directories(qk7ascx PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(qk7ascx PRIVATE QK_DRIVER_DLL)
target_link_libraries(qk7ascx PRIVATE qk7runx)

add_library(ascii_core STATIC $<TARGET_OBJECTS:ascii_objects> driver/module.cpp)
target_include_directories(ascii_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ascii_core PUBLIC qk7runx)

# --- The command-line host ------------------------------------------------------
# CLI11 and nlohmann-json are header only: their Debian headers serve the
# cross build as they are, seen through a folder that holds nothing else of
# the build machine's. asc's file helpers have a Windows half (asc/win32/).
set(HEADER_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/header-only-include)
file(MAKE_DIRECTORY ${HEADER_ONLY_INCLUDE})
file(CREATE_LINK /usr/include/CLI ${HEADER_ONLY_INCLUDE}/CLI SYMBOLIC)
file(CREATE_LINK /usr/include/nlohmann ${HEADER_ONLY_INCLUDE}/nlohmann SYMBOLIC)
file(GLOB ASC_SOURCES CONFIGURE_DEPENDS asc/*.cpp)
list(FILTER ASC_SOURCES EXCLUDE REGEX "/main\\.cpp$")
list(REMOVE_ITEM ASC_SOURCES ${CMAKE_SOURCE_DIR}/asc/unnamed_file.cpp)
file(GLOB ASC_WIN32_SOURCES CONFIGURE_DEPENDS asc/win32/*.cpp)
add_library(asc_parts STATIC ${ASC_SOURCES} ${ASC_WIN32_SOURCES})
target_include_directories(asc_parts SYSTEM PUBLIC ${HEADER_ONLY_INCLUDE})
target_compile_options(asc_parts PRIVATE -include ${CMAKE_SOURCE_DIR}/asc/win32/posix_calls.h)
target_link_libraries(asc_parts PUBLIC qk7runx qk7run_testing)
# A host like any other: the driver is loaded through its registration
# record, never linked in.
add_executable(asc asc/main.cpp)
# The manifest is resource 1 of type 24 (RT_MANIFEST), the one that Windows
# reads when it starts the program.
configure_file(${CMAKE_SOURCE_DIR}/cmake/win32/asc.exe.manifest.in ${CMAKE_BINARY_DIR}/resources/asc.exe.manifest @ONLY)
qk_version_resource(asc asc.exe "Text files record by record through the ASCII driver" VFT_APP
                    "1 24 \"${CMAKE_BINARY_DIR}/resources/asc.exe.manifest\"")
target_link_libraries(asc PRIVATE asc_parts)
target_compile_definitions(asc PRIVATE ASC_VERSION="${PROJECT_VERSION}")
add_dependencies(asc qk7ascx)

# --- Tests ----------------------------------------------------------------------
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The shared tests that hold for both platforms; the others use fork, a POSIX
# shell or POSIX file names. The Windows tests of their own are in tests/win32/.
foreach(posix_only asc_copy_test killed_writer_test lock_wait_test
                   runtime_files_test runtime_profile_test
                   runtime_code_page_tables_test runtime_code_page_choice_test
                   asc_conventions_test asc_progress_test asc_install_test asc_convert_test
                   asc_copy_modes_test asc_pipes_test runtime_streams_test
                   runtime_share_test
                   trace_log_durability_test fresh_reads_test asc_trace_test
                   runtime_write_behind_test write_behind_test)
  list(FILTER TEST_SOURCES EXCLUDE REGEX "/${posix_only}\\.cpp$")
endforeach()
# Cases of asc that need a POSIX shell (RunShell, sh's mkdir, cmake --install)
# or /proc; the Linux suite runs them.
set(WINE_SKIPS_asc_test
    "Errors.NameTheFileTheOperationTheCodeItsMessageAndTheSystemsReason:Install.TheInstalledAscRunsFromAnywhere")
# The runtime's profile is WIN.INI there, not the file QK_PROFILE names.
# A terminal is made by script(1): POSIX only. The system's code pages give
# every byte a character, the undefined ones a control character.
set(WINE_SKIPS_asc_code_pages_test
    "Cases/CodePages.ConvertWithThePagesChosen/PagesFromTheProfile:Cases/CodePages.ConvertWithThePagesChosen/CatToUtf8MarksAByteThePageLeavesUndefined:Cases/TerminalOutput.*")
set(WINE_SKIPS_asc_cat_test "Cat.ReadsTheLinesOfARealUnixFile:Cat.ReadsWhatHasNoSize:Cat.ReadsAProcFileWhole")
file(GLOB WIN32_TEST_SOURCES CONFIGURE_DEPENDS tests/win32/*_test.cpp)
# Each program is one ctest entry: a wine start per case would cost more
# than the cases.
foreach(test_source ${TEST_SOURCES} ${WIN32_TEST_SOURCES})
  get_filename_component(test_name ${test_source} NAME_WE)
  add_executable(${test_name} ${test_source} ${TEST_SUPPORT_SOURCES})
  target_include_directories(${test_name} PRIVATE ${TEST_INCLUDE_DIRS})
  target_link_libraries(${test_name} PRIVATE ascii_core qk7runx qk7run_testing GTest::gtest_main)
  if(test_name MATCHES "^asc_" OR test_name MATCHES "_asc_|^asc")
    target_link_libraries(${test_name} PRIVATE asc_parts)
    target_compile_definitions(${test_name} PRIVATE QK_CMAKE="${CMAKE_COMMAND}")
    add_dependencies(${test_name} asc)
  endif()
  target_compile_definitions(${test_name} PRIVATE
    QK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QK_BINARY_DIR="${CMAKE_BINARY_DIR}" QK_VERSION="${PROJECT_VERSION}")
  # GetFileVersionInfoA and VerQueryValueA.
  if(test_name STREQUAL "pe_resources_test")
    target_link_libraries(${test_name} PRIVATE version)
    add_dependencies(${test_name} asc)
  endif()
  add_dependencies(${test_name} qk7ascx)
  set(test_filter "")
  if(DEFINED WINE_SKIPS_${test_name})
    set(test_filter "--gtest_filter=-${WINE_SKIPS_${test_name}}")
  endif()
  # The fault sweep runs each of its groups (a scenario under the primitives'
  # or the system calls' faults) as an entry of its own, through googletest's
  # sharding, so that ctest spreads them over its jobs: under wine a group of
  # the shared scenarios takes minutes, the whole sweep more than ten.
  # One shard for each group: two for each scenario of its table, counted
  # here from the source (a miscount would only make groups share shards,
  # never leave one unrun).
  set(shards 1)
  if(test_name STREQUAL "fault_sweep_test")
    file(STRINGS ${test_source} scenarios REGEX "^    {\"[^\"]+\", k[A-Za-z]+, &[A-Za-z]+,")
    list(LENGTH scenarios shards)
    math(EXPR shards "${shards} * 2")
    if(shards EQUAL 0)  # no scenario line recognised: the sweep runs as one entry
      set(shards 1)
    endif()
  endif()
  math(EXPR last_shard "${shards} - 1")
  foreach(shard RANGE ${last_shard})
    set(entry ${test_name})
    if(shards GREATER 1)
      set(entry ${test_name}_${shard})
    endif()
    add_test(NAME ${entry} COMMAND ${test_name} --gtest_brief=1 ${test_filter})
    # A program that crashes under wine can still end with status 0, so a
    # program passes only when googletest's summary says so and names no
    # failure: a crash never prints the summary.
    set_tests_properties(${entry} PROPERTIES TIMEOUT 300
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    if(test_name STREQUAL "fault_sweep_test")
      # The largest group takes 3 to 4 minutes under wine; the groups start
      # before the other programs, which fill the jobs beside them.
      set_tests_properties(${entry} PROPERTIES TIMEOUT 900 COST 1000)
    endif()
    if(shards GREATER 1)
      set_tests_properties(${entry} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endif()
  endforeach()
  # They set the driver's section of the prefix's WIN.INI, which every
  # attach reads.
  if(test_name STREQUAL "win_ini_trace_test" OR test_name STREQUAL "trace_frame_test")
    set_tests_properties(${test_name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
# Helper programs that the Windows tests start as second processes.
file(GLOB WIN32_HELPER_SOURCES CONFIGURE_DEPENDS tests/win32/*_helper.cpp)
foreach(helper_source ${WIN32_HELPER_SOURCES})
  get_filename_component(helper_name ${helper_source} NAME_WE)
  add_executable(${helper_name} ${helper_source})
  target_link_libraries(${helper_name} PRIVATE qk7runx)
  foreach(test_source ${TEST_SOURCES} ${WIN32_TEST_SOURCES})
    get_filename_component(test_name ${test_source} NAME_WE)
    add_dependencies(${test_name} ${helper_name})
  endforeach()
endforeach()

# The PE tables, read on the build machine with the cross toolchain's objdump.
add_test(NAME pe_imports_exports
         COMMAND sh ${CMAKE_SOURCE_DIR}/tests/win32/pe_imports_exports_test.sh ${CMAKE_BINARY_DIR})
