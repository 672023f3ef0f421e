# GUI tests: test executables that need a window server.
#
# kx_gui_test(<target> [SHARDS <n>] [ALONE <tests...>] DEPS <libs...>)
# The GUI tests of a tests/ folder live in its gui/ subfolder (kx_test leaves
# them out of the folder's plain executable) and form one executable linked
# with the GUI test kit (tests/support/Cocoa/GuiTestSupport.h), whose main
# pins the look and opens the display. Like every test executable it runs as
# SHARDS processes; each runs through scripts/gui-test-run on a display of its
# own (Xvfb with openbox), so the shards run in parallel like the others. The
# CTest entries carry the label gui: `ctest -LE gui` runs everything that
# needs no display, `ctest -L gui` the rest.
# ALONE names tests (Suite.Name) that need a process of their own, e.g.
# because they check what the application has before anything loaded it:
# each runs as its own entry and the shards leave it out.
include_guard(GLOBAL)

# Cache entries: the include guard is global, so plain variables would exist
# only in the first folder that includes this file.
set(KX_GUI_TEST_RUN ${PROJECT_SOURCE_DIR}/scripts/gui-test-run CACHE INTERNAL "")
# GTK, GLib, fontconfig, pango, cairo and Mesa keep one-time allocations to the
# end of the process; only their frames are suppressed, never the program's.
set(KX_GUI_LEAK_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/support/Cocoa/GuiLeakSuppressions.txt CACHE INTERNAL "")

file(GLOB _kx_gui_kit_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/Cocoa/*.cpp)
add_library(kx_gui_test_kit STATIC ${_kx_gui_kit_sources})
# The units that include the X11 headers (the round trip through the window
# manager, the tray host on its own connection) stay out of the batches.
set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/Cocoa/WindowManagerTestSupport.cpp
                            ${PROJECT_SOURCE_DIR}/tests/support/Cocoa/TrayHostTestSupport.cpp
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
find_package(X11 REQUIRED)
target_link_libraries(kx_gui_test_kit PUBLIC Orvanekit PkgConfig::GTK3 GTest::gtest X11::X11)

function(kx_gui_test target)
  cmake_parse_arguments(KX "" "SHARDS" "DEPS;ALONE" ${ARGN})
  if(NOT KX_SHARDS)
    set(KX_SHARDS 1)
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  if(NOT _sources)
    return()
  endif()
  add_executable(${target} ${_sources})
  target_link_libraries(${target} PRIVATE ${KX_DEPS} kx_gui_test_kit)
  target_compile_definitions(${target} PRIVATE KX_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  kx_use_test_pch(${target})
  # As for the other test executables (kx_test).
  target_compile_options(${target} PRIVATE -O0 -g0)
  set(_lsan "LSAN_OPTIONS=suppressions=${KX_GUI_LEAK_SUPPRESSIONS}:print_suppressions=0")
  set(_filter "")
  if(KX_ALONE)
    list(JOIN KX_ALONE ":" _alone)
    set(_filter "GTEST_FILTER=-${_alone};")
  endif()
  math(EXPR _last "${KX_SHARDS} - 1")
  foreach(_index RANGE ${_last})
    set(_name ${target}.${_index}of${KX_SHARDS})
    add_test(NAME ${_name} COMMAND ${KX_GUI_TEST_RUN} $<TARGET_FILE:${target}>)
    set_tests_properties(${_name} PROPERTIES
      LABELS gui
      ENVIRONMENT "${_filter}GTEST_TOTAL_SHARDS=${KX_SHARDS};GTEST_SHARD_INDEX=${_index};${_lsan}"
      COST ${KX_SHARDS})
  endforeach()
  foreach(_test IN LISTS KX_ALONE)
    set(_name ${target}.${_test})
    add_test(NAME ${_name} COMMAND ${KX_GUI_TEST_RUN} $<TARGET_FILE:${target}>)
    set_tests_properties(${_name} PROPERTIES LABELS gui ENVIRONMENT "GTEST_FILTER=${_test};${_lsan}")
  endforeach()
endfunction()

# kx_gui_program(<target> <source> DEPS <libs...>)
# A window program that checks itself by its exit status (no GoogleTest):
# for what only shows at the end of a process, such as the program end
# freeing windows after main returned. One CTest entry (label gui) runs it
# on a display of its own, with the leak suppressions of the GUI tests.
function(kx_gui_program target source)
  cmake_parse_arguments(KX "" "" "DEPS" ${ARGN})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${KX_DEPS} PkgConfig::GTK3)
  target_compile_options(${target} PRIVATE -O0 -g0)
  add_test(NAME ${target} COMMAND ${KX_GUI_TEST_RUN} $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES
    LABELS gui
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${KX_GUI_LEAK_SUPPRESSIONS}:print_suppressions=0")
endfunction()
