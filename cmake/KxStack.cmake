# The folders of the code form one stack (KX_STACK in the top CMakeLists.txt,
# lowest first): a folder includes and links only itself and the folders
# before it. Includes are checked by the test Stack.IncludesGoDown
# (KxCheckIncludes.cmake), links when the project is configured.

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
    get_target_property(_type ${_target} TYPE)
    set(_deps "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_linked ${_target} LINK_LIBRARIES)
      if(_linked)
        list(APPEND _deps ${_linked})
      endif()
    endif()
    get_target_property(_interface ${_target} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _deps ${_interface})
    endif()
    foreach(_dep IN LISTS _deps)
      if(_dep MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(_dep "${CMAKE_MATCH_1}")
      endif()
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
