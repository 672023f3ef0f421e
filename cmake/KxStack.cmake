# The folders of the code form one stack (KX_STACK in the top CMakeLists.txt,
# lowest first): a folder includes and links only itself and the folders
# before it. Includes are checked by the test Stack.IncludesGoDown
# (KxCheckIncludes.cmake), links when the project is configured.

# kx_target_links(<target> <result>)
# What <target> links directly: its LINK_LIBRARIES (an interface library has
# none) and its INTERFACE_LINK_LIBRARIES, each $<LINK_ONLY:x> read as x.
function(kx_target_links target result)
  get_target_property(_type ${target} TYPE)
  set(_links "")
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_direct ${target} LINK_LIBRARIES)
    if(_direct)
      list(APPEND _links ${_direct})
    endif()
  endif()
  get_target_property(_interface ${target} INTERFACE_LINK_LIBRARIES)
  if(_interface)
    list(APPEND _links ${_interface})
  endif()
  list(TRANSFORM _links REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1")
  set(${result} ${_links} PARENT_SCOPE)
endfunction()

# kx_check_stack_links(<folders, lowest first>)
# Fails the configuration when a target of one folder links a target of a
# folder above it.
function(kx_check_stack_links)
  set(_index 0)
  set(_all_targets "")
  foreach(_entry IN LISTS ARGN)
    # "a|b": folders a and b share one level; a target of either may link
    # the other's (fractal and engine are even one target, kept by fractal/).
    string(REPLACE "|" ";" _peers "${_entry}")
    foreach(_folder IN LISTS _peers)
      get_property(_targets DIRECTORY "${_folder}" PROPERTY BUILDSYSTEM_TARGETS)
      foreach(_target IN LISTS _targets)
        set(_level_${_target} ${_index})
        set(_folder_${_target} "${_folder}")
      endforeach()
      list(APPEND _all_targets ${_targets})
    endforeach()
    math(EXPR _index "${_index} + 1")
  endforeach()

  set(_failures "")
  foreach(_target IN LISTS _all_targets)
    kx_target_links(${_target} _deps)
    foreach(_dep IN LISTS _deps)
      if(DEFINED _level_${_dep} AND _level_${_dep} GREATER _level_${_target})
        list(APPEND _failures
             "${_target} (${_folder_${_target}}) links ${_dep} (${_folder_${_dep}}), which is above it")
      endif()
    endforeach()
  endforeach()
  if(_failures)
    list(REMOVE_DUPLICATES _failures)
    list(JOIN _failures "\n  " _report)
    message(FATAL_ERROR "links against the stack ${ARGN}:\n  ${_report}")
  endif()
endfunction()
