# Hand-written machine code (the run-time routine bodies, test harnesses) is
# in .S files: assembled by the C compiler driver after the C preprocessor, so
# they include the offset headers of the records they address.
enable_language(ASM)

# KX_UNITY compiles each target's units in batches, each batch as one unit:
# the templates that every unit instantiates (the standard library's, the
# run-time layer's) are then compiled once a batch instead of once a unit,
# which is most of a unit's compile time; a whole build takes about half as
# long. It is on by default, so that every build meets the rule it brings:
# file-local names (anonymous namespaces, static functions and constants)
# are distinct across the units of one target. For quick incremental work
# on a few files, -DKX_UNITY=OFF compiles a unit per file.
option(KX_UNITY "Compile each target's units in batches" ON)
if(KX_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # g++ takes every unit of a batch but the first for a header, and warns
  # when a class there derives from one in an anonymous namespace (a test
  # fixture): in a header that would differ between units, here it cannot.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage)
  endif()
endif()

# kx_library(<target> DEPS <libs...>)
# One static library per source folder: every .cpp and .S below the folder belongs
# to it, headers are included as "<folder>/<Name>.h" from the project root. A
# subfolder with a CMakeLists.txt of its own is a library of its own
# (general/windowing) and is left out.
function(kx_library target)
  cmake_parse_arguments(KX "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  file(GLOB_RECURSE _nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_list IN LISTS _nested)
    get_filename_component(_folder "${_list}" DIRECTORY)
    list(FILTER _sources EXCLUDE REGEX "^${_folder}/")
  endforeach()
  if(_sources)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${KX_DEPS})
  else()
    # A folder whose modules are all header-only (or not written yet).
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${KX_DEPS})
  endif()
endfunction()

# kx_use_test_pch(<target>)
# Every test executable compiles with one precompiled header, made once: the
# headers of GoogleTest and of the standard library that the tests include
# dominate the parse of every test batch, and a header precompiled per
# executable cost as much again as it saved. The executables share the
# header's flags (no optimisation, no debug information, the test data
# folder), which kx_test and kx_gui_test give them.
set(KX_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
    <unordered_map> <utility> <vector>
    CACHE INTERNAL "")
function(kx_use_test_pch target)
  if(NOT TARGET kx_test_pch)
    add_library(kx_test_pch STATIC ${PROJECT_SOURCE_DIR}/tests/support/TestPrecompiled.cpp)
    target_link_libraries(kx_test_pch PRIVATE GTest::gtest)
    target_compile_definitions(kx_test_pch PRIVATE KX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    # Compiled as the executables' units are (-fPIE, not a library's -fPIC):
    # a header made with other code-model settings is refused.
    set_target_properties(kx_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(kx_test_pch PRIVATE -O0 -g0 -fPIE -pthread)
    target_precompile_headers(kx_test_pch PRIVATE ${KX_TEST_PCH_HEADERS})
  endif()
  # -pthread defines _REENTRANT, which the window-system packages' flags
  # bring to most executables: all of them compile with it, as the header.
  target_compile_options(${target} PRIVATE -pthread)
  target_precompile_headers(${target} REUSE_FROM kx_test_pch)
endfunction()

# kx_test(<target> [SHARDS <n>] DEPS <libs...>)
# One test executable per tests/ folder, made of every .cpp and .S in it except
# those under helpers/ (small programs that the tests start as child processes,
# built by the folder's own CMakeLists.txt) and under gui/ (the tests that need
# a display: kx_gui_test in cmake/KxGuiTest.cmake).
# The executable runs as SHARDS processes (default 1), each one CTest entry
# <target>.<i>of<n> that runs every n-th test (GoogleTest's GTEST_TOTAL_SHARDS
# and GTEST_SHARD_INDEX). A process per test would spend most of the run
# starting processes: a sanitizer test binary takes a second or two to load
# and to scan for leaks at exit. The shard count is chosen so that no shard
# runs much longer than the others. A failure shows the shard's output, in
# which GoogleTest names each test as it starts and lists the failed ones.
function(kx_test target)
  cmake_parse_arguments(KX "" "SHARDS" "DEPS" ${ARGN})
  if(NOT KX_SHARDS)
    set(KX_SHARDS 1)
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  list(FILTER _sources EXCLUDE REGEX "/(helpers|gui|scenario)/[^/]*$")
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE ${KX_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE KX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  kx_use_test_pch(${target})
  # Test files are small next to the headers each includes: larger batches
  # parse those headers fewer times.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 16)
  # Test code is compiled without optimisation and without debug
  # information, in every build: a test body is a long run of expectations
  # whose (under the sanitizers, instrumented) code the optimiser and the
  # debug-information writer spend most of a test unit's compile time on (a
  # fifth for the line tables alone), while the time a test runs is spent in
  # the libraries, which keep the build's flags (-O2 in Release, where faults
  # that depend on optimisation show); a failed expectation names its file
  # and line itself.
  target_compile_options(${target} PRIVATE -O0 -g0)
  math(EXPR _last "${KX_SHARDS} - 1")
  foreach(_index RANGE ${_last})
    set(_name ${target}.${_index}of${KX_SHARDS})
    add_test(NAME ${_name} COMMAND ${target})
    # COST: CTest starts the shards of the big executables first, so that
    # the small ones fill the gaps at the end of a parallel run.
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${KX_SHARDS};GTEST_SHARD_INDEX=${_index}"
      COST ${KX_SHARDS})
  endforeach()
endfunction()
