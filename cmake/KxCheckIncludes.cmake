# cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b,c> -P KxCheckIncludes.cmake
#
# Reads every #include "..." of the folders in KX_STACK (lowest first), of
# their tests (tests/<folder>/, which stand at the level of their folder), of
# the shared test support (tests/support/), of the benchmarks (bench/) and of
# the fuzz targets (tests/fuzz/),
# and fails, naming file and line, on an include of a folder higher in the
# stack, of a folder that is not in it, or of tests/ from outside the tests.
# An entry "a|b" of the stack puts folders a and b on one level: they may
# include each other.
#
# The shared test support has levels of its own: tests/support/<folder>/
# stands at the level of <folder>; a header directly in tests/support/
# stands below the whole stack (it includes only the standard library, outside
# libraries and its neighbours there), so that the tests of every level may
# use it. The benchmarks and the fuzz targets stand above the stack: they may
# include every folder and tests/support/ (the fuzz targets also their own
# folder), but no other part of tests/.

if(NOT KX_SOURCE_DIR OR NOT KX_STACK)
  message(FATAL_ERROR "usage: cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b,c> -P KxCheckIncludes.cmake")
endif()
string(REPLACE "," ";" _stack "${KX_STACK}")
list(LENGTH _stack _count)

# kx_level: the level of Path (relative to the root): 1 + the index of the
# stack folder that holds it (tests/<folder>/ and tests/support/<folder>/
# counting as <folder>), 0 for a header directly in tests/support/ (below the
# stack), the stack's length + 1 for bench/ and tests/fuzz/, or -1 for a file
# of no level.
# The longest folder wins, so a folder may sit inside another one.
# _best_folder names the folder that gave the level.
function(kx_level Path result)
  set(_path "${Path}")
  set(_best_folder "" PARENT_SCOPE)
  if(_path MATCHES "^tests/support/[^/]+$")
    set(_best_folder "tests/support" PARENT_SCOPE)
    set(${result} 0 PARENT_SCOPE)
    return()
  endif()
  if(_path MATCHES "^(bench|tests/fuzz)/")
    math(EXPR _top "${_count} + 1")
    set(_best_folder "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${result} ${_top} PARENT_SCOPE)
    return()
  endif()
  if(_path MATCHES "^tests/support/(.*)$")
    set(_path "${CMAKE_MATCH_1}")
  elseif(_path MATCHES "^tests/(.*)$")
    set(_path "${CMAKE_MATCH_1}")
  endif()
  set(_best -1)
  set(_best_length 0)
  set(_index 1)
  foreach(_entry IN LISTS _stack)
    string(REPLACE "|" ";" _peers "${_entry}")
    foreach(_folder IN LISTS _peers)
      string(LENGTH "${_folder}/" _length)
      string(SUBSTRING "${_path}" 0 ${_length} _head)
      if(_head STREQUAL "${_folder}/" AND _length GREATER _best_length)
        set(_best ${_index})
        set(_best_length ${_length})
        set(_best_folder "${_folder}" PARENT_SCOPE)
      endif()
    endforeach()
    math(EXPR _index "${_index} + 1")
  endforeach()
  set(${result} ${_best} PARENT_SCOPE)
endfunction()

# kx_level_name: the name of a level in the messages.
function(kx_level_name Level result)
  if(Level EQUAL 0)
    set(${result} "tests/support/ (below the stack)" PARENT_SCOPE)
  elseif(Level GREATER _count)
    set(${result} "bench and tests/fuzz (above the stack)" PARENT_SCOPE)
  else()
    math(EXPR _at "${Level} - 1")
    list(GET _stack ${_at} _name)
    set(${result} "${_name}" PARENT_SCOPE)
  endif()
endfunction()

set(_failures "")
set(_files_checked 0)
string(REPLACE "|" ";" _folders "${_stack}")
foreach(_folder IN LISTS _folders ITEMS tests/support bench tests/fuzz)
  if(_folder STREQUAL "tests/support" OR _folder STREQUAL "bench" OR _folder STREQUAL "tests/fuzz")
    set(_bases "${_folder}")
  else()
    set(_bases "${_folder}" "tests/${_folder}" "tests/support/${_folder}")
  endif()
  foreach(_base IN LISTS _bases)
    file(GLOB_RECURSE _files RELATIVE "${KX_SOURCE_DIR}"
         "${KX_SOURCE_DIR}/${_base}/*.h" "${KX_SOURCE_DIR}/${_base}/*.cpp")
    foreach(_file IN LISTS _files)
      kx_level("${_file}" _own)
      # A file of a nested folder is checked with that folder.
      if(NOT _best_folder STREQUAL _folder)
        continue()
      endif()
      math(EXPR _files_checked "${_files_checked} + 1")
      get_filename_component(_dir "${_file}" DIRECTORY)
      file(READ "${KX_SOURCE_DIR}/${_file}" _text)
      # One list element per line: characters that CMake lists treat
      # specially are masked first, so that line numbers stay exact.
      string(REPLACE "\\" "/" _text "${_text}")
      string(REPLACE ";" ":" _text "${_text}")
      string(REPLACE "[" "(" _text "${_text}")
      string(REPLACE "]" ")" _text "${_text}")
      string(REPLACE "\n" ";" _lines "${_text}")
      set(_line 0)
      foreach(_text_line IN LISTS _lines)
        math(EXPR _line "${_line} + 1")
        if(NOT _text_line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
          continue()
        endif()
        set(_include "${CMAKE_MATCH_1}")
        # A bare name is found next to the including file first.
        if(EXISTS "${KX_SOURCE_DIR}/${_dir}/${_include}")
          set(_target "${_dir}/${_include}")
        else()
          set(_target "${_include}")
        endif()
        kx_level("${_target}" _level)
        set(_where "${_file}:${_line}: #include \"${_include}\"")
        if(_target MATCHES "^tests/" AND NOT _target MATCHES "^tests/support/" AND _file MATCHES "^bench/")
          list(APPEND _failures "${_where}: a benchmark includes tests/ outside tests/support/")
        elseif(_target MATCHES "^tests/" AND NOT _target MATCHES "^tests/(support|fuzz)/" AND _file MATCHES "^tests/fuzz/")
          list(APPEND _failures "${_where}: a fuzz target includes tests/ outside tests/support/ and tests/fuzz/")
        elseif(_target MATCHES "^tests/" AND NOT _file MATCHES "^tests/" AND NOT _file MATCHES "^bench/")
          list(APPEND _failures "${_where}: library code includes a test header")
        elseif(_level LESS 0)
          list(APPEND _failures "${_where}: ${_target} is in no folder of the stack")
        elseif(_level GREATER _own)
          kx_level_name(${_level} _above)
          kx_level_name(${_own} _here)
          list(APPEND _failures "${_where}: ${_above} is above ${_here} in the stack")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/KxCheckReport.cmake)
kx_check_report(${_files_checked} "${_failures}" "include(s) against the stack ${KX_STACK}"
                "${_files_checked} files include only their own folder and the folders below it"
                "no sources found below ${KX_SOURCE_DIR}")
