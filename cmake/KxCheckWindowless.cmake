# cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b|c,...> -DKX_BACK_END=<folders>
#       -DKX_WINDOWS=<folders> [-DKX_EXCEPT=<folders>] -P KxCheckWindowless.cmake
#
# The back end needs no windows: no source of the back-end folders (KX_BACK_END,
# without the subfolders KX_EXCEPT) reaches, through its includes and theirs,
# a header of the windowing folders (KX_WINDOWS) or of GTK (<gtk/...>,
# <gdk/...>). Stack.IncludesGoDown allows those folders, which stand below the
# back end; this check holds the back end apart from them, so that a program
# of the back end alone links without the framework and GTK.
#
# Reads every #include of the stack's folders (KX_STACK, as for
# KxCheckIncludes.cmake), marks the headers that reach the windows (those of
# the windowing folders themselves, then, round by round, every file that
# includes a marked one) and names, for each back-end source that is marked,
# the chain of includes down to the windowing header.

cmake_minimum_required(VERSION 3.25)

if(NOT KX_SOURCE_DIR OR NOT KX_STACK OR NOT KX_BACK_END OR NOT KX_WINDOWS)
  message(FATAL_ERROR "usage: cmake -DKX_SOURCE_DIR=<root> -DKX_STACK=<a,b> -DKX_BACK_END=<a,b> "
                      "-DKX_WINDOWS=<a,b> [-DKX_EXCEPT=<a,b>] -P KxCheckWindowless.cmake")
endif()
string(REPLACE "," ";" _stack "${KX_STACK}")
string(REPLACE "|" ";" _folders "${_stack}")
string(REPLACE "," ";" _back_end "${KX_BACK_END}")
string(REPLACE "," ";" _windows "${KX_WINDOWS}")
string(REPLACE "," ";" _except "${KX_EXCEPT}")

# kx_in_folders: whether Path lies in one of the folders Folders.
function(kx_in_folders Path Folders result)
  foreach(_folder IN LISTS ${Folders})
    string(LENGTH "${_folder}/" _length)
    string(SUBSTRING "${Path}" 0 ${_length} _head)
    if(_head STREQUAL "${_folder}/")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# The direct includes of every file of the stack, resolved as KxCheckIncludes
# resolves them; a windowing header or a header of GTK is marked at once.
set(_files "")
set(_marked "")
foreach(_folder IN LISTS _folders)
  file(GLOB_RECURSE _found RELATIVE "${KX_SOURCE_DIR}" "${KX_SOURCE_DIR}/${_folder}/*.h"
       "${KX_SOURCE_DIR}/${_folder}/*.cpp" "${KX_SOURCE_DIR}/${_folder}/*.inc")
  list(APPEND _files ${_found})
endforeach()
list(REMOVE_DUPLICATES _files)
foreach(_file IN LISTS _files)
  string(MAKE_C_IDENTIFIER "${_file}" _id)
  kx_in_folders("${_file}" _windows _is_window)
  if(_is_window)
    list(APPEND _marked "${_file}")
    set(_marked_${_id} TRUE)
    set(_via_${_id} "")
  endif()
  get_filename_component(_dir "${_file}" DIRECTORY)
  file(STRINGS "${KX_SOURCE_DIR}/${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(_includes "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(_include "${CMAKE_MATCH_1}")
      if(EXISTS "${KX_SOURCE_DIR}/${_dir}/${_include}")
        set(_include "${_dir}/${_include}")
      endif()
      list(APPEND _includes "${_include}")
    elseif(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*<((gtk|gdk)/[^>]+)>" AND NOT _is_window)
      # The toolkit itself: reached only through the framework.
      list(APPEND _marked "${_file}")
      set(_marked_${_id} TRUE)
      set(_via_${_id} "<${CMAKE_MATCH_1}>")
    endif()
  endforeach()
  set(_includes_${_id} "${_includes}")
endforeach()
list(REMOVE_DUPLICATES _marked)

# Round by round, every file that includes a marked file is marked, with the
# include that reaches the windows; a round that marks nothing ends it.
set(_unmarked "${_files}")
list(REMOVE_ITEM _unmarked ${_marked})
set(_changed TRUE)
while(_changed)
  set(_changed FALSE)
  set(_still "")
  foreach(_file IN LISTS _unmarked)
    string(MAKE_C_IDENTIFIER "${_file}" _id)
    set(_reached "")
    foreach(_include IN LISTS _includes_${_id})
      string(MAKE_C_IDENTIFIER "${_include}" _include_id)
      if(_marked_${_include_id})
        set(_reached "${_include}")
        break()
      endif()
    endforeach()
    if(_reached)
      set(_via_${_id} "${_reached}")
      set(_marked_${_id} TRUE)
      set(_changed TRUE)
    else()
      list(APPEND _still "${_file}")
    endif()
  endforeach()
  set(_unmarked "${_still}")
endwhile()

# Every marked source of the back end is a failure, named with its chain.
set(_failures "")
set(_checked 0)
foreach(_file IN LISTS _files)
  kx_in_folders("${_file}" _back_end _is_back_end)
  kx_in_folders("${_file}" _except _is_excepted)
  if(NOT _is_back_end OR _is_excepted)
    continue()
  endif()
  math(EXPR _checked "${_checked} + 1")
  string(MAKE_C_IDENTIFIER "${_file}" _id)
  if(NOT _marked_${_id})
    continue()
  endif()
  set(_chain "${_file}")
  set(_step "${_file}")
  # A chain is at most as long as the files are many; the windowing header
  # (or a toolkit header) ends it.
  foreach(_guard IN LISTS _files)
    string(MAKE_C_IDENTIFIER "${_step}" _id)
    set(_next "${_via_${_id}}")
    if(_next STREQUAL "")
      break()
    endif()
    string(APPEND _chain " -> ${_next}")
    if(_next MATCHES "^<")
      break()
    endif()
    set(_step "${_next}")
  endforeach()
  list(APPEND _failures "${_chain}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/KxCheckReport.cmake)
kx_check_report(${_checked} "${_failures}"
                "back-end source(s) reach the windows (${KX_WINDOWS}) or GTK through their includes"
                "${_checked} back-end sources reach nothing of ${KX_WINDOWS}"
                "no back-end sources found below ${KX_SOURCE_DIR}")
