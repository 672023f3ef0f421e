# cmake -DKX_PROGRAM=<kx_render_png> -DKX_LDD=<ldd> -DKX_LINKS=<a,b,...>
#       -DKX_PARAMETERS=<parameter file> -DKX_WIDTH=<w> -DKX_HEIGHT=<h>
#       -DKX_WORK_DIR=<folder> -P KxCheckRenderPng.cmake
#
# A program of the back end alone renders without windows. Three views of
# it, each of which would show the windows coming back:
# - its link closure (KX_LINKS, every target and library it links, directly
#   or through the libraries it links, as the build computed it) holds
#   neither the framework (Orvanekit), the class library (kx_vcl), the
#   general library's windowing part nor GTK;
# - the libraries the loader gives it (ldd) hold neither the framework nor
#   GTK and GDK;
# - run without a display on a parameter file, it writes a PNG image of the
#   parameter set's size, and on a file that does not exist it fails with
#   the reason and writes nothing.

cmake_minimum_required(VERSION 3.25)

foreach(_argument KX_PROGRAM KX_LDD KX_LINKS KX_PARAMETERS KX_WIDTH KX_HEIGHT KX_WORK_DIR)
  if(NOT DEFINED ${_argument} OR "${${_argument}}" STREQUAL "")
    message(FATAL_ERROR "KxCheckRenderPng.cmake: ${_argument} is not given")
  endif()
endforeach()

# --- the link closure --------------------------------------------------------
string(REPLACE "," ";" _links "${KX_LINKS}")
foreach(_needed kx_render kx_fractal kx_general)
  if(NOT _needed IN_LIST _links)
    message(FATAL_ERROR "the link closure lacks ${_needed}, so it is not the program's: ${KX_LINKS}")
  endif()
endforeach()
set(_forbidden "")
foreach(_link IN LISTS _links)
  if(_link MATCHES "^(Orvanekit|kx_vcl|kx_general_windowing|kx_controls|kx_port)$" OR _link MATCHES "GTK|gtk-[0-9]|gdk-[0-9]")
    list(APPEND _forbidden "${_link}")
  endif()
endforeach()
if(_forbidden)
  message(FATAL_ERROR "kx_render_png links the windows: ${_forbidden}")
endif()

# --- the loaded libraries ----------------------------------------------------
execute_process(COMMAND ${KX_LDD} ${KX_PROGRAM} RESULT_VARIABLE _ldd_result OUTPUT_VARIABLE _loaded
                ERROR_VARIABLE _ldd_error)
if(NOT _ldd_result EQUAL 0 OR NOT _loaded MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd cannot list the libraries of ${KX_PROGRAM}: ${_ldd_error}${_loaded}")
endif()
# GDK itself, not the image loader gdk-pixbuf that image codecs bring.
string(REGEX MATCHALL "(libOrvanekit|libgtk-[0-9]|libgdk-[0-9])[^ \t\n]*" _windows "${_loaded}")
if(_windows)
  message(FATAL_ERROR "kx_render_png loads the windows: ${_windows}")
endif()

# --- a run -------------------------------------------------------------------
file(REMOVE_RECURSE "${KX_WORK_DIR}")
file(MAKE_DIRECTORY "${KX_WORK_DIR}/config")
# No display and a settings home of its own: the program touches neither the
# window server nor the user's settings.
set(_run ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "XDG_CONFIG_HOME=${KX_WORK_DIR}/config"
         ${KX_PROGRAM})
set(_image "${KX_WORK_DIR}/Image.png")
execute_process(COMMAND ${_run} ${KX_PARAMETERS} ${_image} RESULT_VARIABLE _result OUTPUT_VARIABLE _output
                ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "kx_render_png failed (${_result}): ${_error}${_output}")
endif()
if(NOT EXISTS "${_image}")
  message(FATAL_ERROR "kx_render_png wrote no image: ${_output}")
endif()
file(READ "${_image}" _header LIMIT 24 HEX)
string(SUBSTRING "${_header}" 0 16 _signature)
string(SUBSTRING "${_header}" 24 8 _chunk)
if(NOT _signature STREQUAL "89504e470d0a1a0a" OR NOT _chunk STREQUAL "49484452")
  message(FATAL_ERROR "${_image} is no PNG file: ${_header}")
endif()
string(SUBSTRING "${_header}" 32 8 _width_hex)
string(SUBSTRING "${_header}" 40 8 _height_hex)
math(EXPR _width "0x${_width_hex}")
math(EXPR _height "0x${_height_hex}")
if(NOT _width EQUAL KX_WIDTH OR NOT _height EQUAL KX_HEIGHT)
  message(FATAL_ERROR "${_image} is ${_width} x ${_height}, not ${KX_WIDTH} x ${KX_HEIGHT}")
endif()
# An image of one colour compresses to about a hundred bytes; the calculated
# set with its bands of colour does not.
file(SIZE "${_image}" _size)
if(_size LESS 300)
  message(FATAL_ERROR "${_image} holds ${_size} bytes: nothing was calculated")
endif()

# A parameter file that does not exist: the reason, and no image.
set(_missing_image "${KX_WORK_DIR}/Missing.png")
execute_process(COMMAND ${_run} "${KX_WORK_DIR}/NoSuchFile.kpr" ${_missing_image} RESULT_VARIABLE _result
                OUTPUT_QUIET ERROR_VARIABLE _error)
if(_result EQUAL 0 OR NOT _error MATCHES "NoSuchFile\\.kpr" OR EXISTS "${_missing_image}")
  message(FATAL_ERROR "a missing parameter file: exit ${_result}, \"${_error}\"")
endif()
string(STRIP "${_output}" _output)
message(STATUS "kx_render_png rendered ${_width} x ${_height} without windows (${_output})")
