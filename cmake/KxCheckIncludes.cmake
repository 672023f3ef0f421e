# cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b,c> -P KxCheckIncludes.cmake
#
# Reads every #include "..." of the folders in KX_STACK (lowest first) and of
# their tests (tests/<folder>/, which stand at the level of their folder) and
# fails, naming file and line, on an include of a folder higher in the stack,
# of a folder that is not in it, or of tests/ from outside the tests.
# An entry "a|b" of the stack puts folders a and b on one level: they may
# include each other.

if(NOT KX_SOURCE_DIR OR NOT KX_STACK)
  message(FATAL_ERROR "usage: cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b,c> -P KxCheckIncludes.cmake")
endif()
string(REPLACE "," ";" _stack "${KX_STACK}")
list(LENGTH _stack _count)

# _level: the index of the stack folder that holds Path (relative to the root,
# tests/<folder>/ counting as <folder>), or -1. The longest folder wins, so a
# folder may sit inside another one.
function(kx_level Path result)
  set(_path "${Path}")
  if(_path MATCHES "^tests/(.*)$")
    set(_path "${CMAKE_MATCH_1}")
  endif()
  set(_best -1)
  set(_best_length 0)
  set(_index 0)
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

set(_failures "")
set(_files_checked 0)
string(REPLACE "|" ";" _folders "${_stack}")
foreach(_folder IN LISTS _folders)
  foreach(_base "${_folder}" "tests/${_folder}")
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
        if(_target MATCHES "^tests/" AND NOT _file MATCHES "^tests/")
          list(APPEND _failures "${_where}: library code includes a test header")
        elseif(_level LESS 0)
          list(APPEND _failures "${_where}: ${_target} is in no folder of the stack")
        elseif(_level GREATER _own)
          list(GET _stack ${_level} _above)
          list(APPEND _failures "${_where}: ${_above} is above ${_folder} in the stack")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(_files_checked EQUAL 0)
  message(FATAL_ERROR "no sources found below ${KX_SOURCE_DIR}")
endif()
if(_failures)
  foreach(_failure IN LISTS _failures)
    message(NOTICE "${_failure}")
  endforeach()
  list(LENGTH _failures _failure_count)
  message(FATAL_ERROR "${_failure_count} include(s) against the stack ${KX_STACK}")
endif()
message(STATUS "${_files_checked} files include only their own folder and the folders below it")
