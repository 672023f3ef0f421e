# The end of a source check run as a script (cmake -P): with no file checked
# the check looked in the wrong place; otherwise every failure is printed on
# a line of its own and the check fails with "<count> <what>", or it passes
# with the status line <passed>.
#   kx_check_report(<checked-count> <failures-list> <what> <passed> <nothing-found>)
function(kx_check_report checked failures what passed nothing_found)
  if(checked EQUAL 0)
    message(FATAL_ERROR "${nothing_found}")
  endif()
  if(failures)
    foreach(_failure IN LISTS failures)
      message(NOTICE "${_failure}")
    endforeach()
    list(LENGTH failures _failure_count)
    message(FATAL_ERROR "${_failure_count} ${what}")
  endif()
  message(STATUS "${passed}")
endfunction()
