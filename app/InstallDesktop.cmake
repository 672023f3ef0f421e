# Runs at installation (cmake --install; install(CODE) in app/CMakeLists.txt),
# when the prefix is known: the server link in the bundle, the link in bin/
# and the two desktop entries, which name the installed executable by its
# absolute path. Then the desktop's and the MIME tools' caches of the prefix
# are brought up to date where those tools are present (not when staging
# into DESTDIR for a package, whose installation runs them).
#
# In: KX_APPLICATION_ID, KX_INSTALL_BUNDLE (relative to the prefix),
# KX_DESKTOP_SOURCE (the folder of the entry templates).

get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_root "$ENV{DESTDIR}${_prefix}")
set(_bundle "${_root}/${KX_INSTALL_BUNDLE}")

# Started under this name the executable runs as render server; the link is
# relative, so the bundle may move.
message(STATUS "Installing: ${_bundle}/Korvexalinth Server")
file(CREATE_LINK "Korvexalinth" "${_bundle}/Korvexalinth Server" SYMBOLIC)

file(MAKE_DIRECTORY "${_root}/bin")
file(RELATIVE_PATH _target "${_root}/bin" "${_bundle}/Korvexalinth")
message(STATUS "Installing: ${_root}/bin/korvexalinth")
file(CREATE_LINK "${_target}" "${_root}/bin/korvexalinth" SYMBOLIC)

# A desktop entry's Exec argument in double quotes: inside them ", `, $ and
# \ take a backslash, and the entry's own string escape doubles every
# backslash; % is written %%.
function(kx_desktop_exec_argument path result)
  string(REPLACE "\\" "\\\\\\\\" _text "${path}")
  string(REPLACE "\"" "\\\\\"" _text "${_text}")
  string(REPLACE "`" "\\\\`" _text "${_text}")
  string(REPLACE "$" "\\\\$" _text "${_text}")
  string(REPLACE "%" "%%" _text "${_text}")
  set(${result} "\"${_text}\"" PARENT_SCOPE)
endfunction()

kx_desktop_exec_argument("${_prefix}/${KX_INSTALL_BUNDLE}/Korvexalinth" KX_EXEC)
kx_desktop_exec_argument("${_prefix}/${KX_INSTALL_BUNDLE}/Korvexalinth Server" KX_SERVER_EXEC)
foreach(_entry "" ".Server")
  set(_file "${_root}/share/applications/${KX_APPLICATION_ID}${_entry}.desktop")
  message(STATUS "Installing: ${_file}")
  configure_file("${KX_DESKTOP_SOURCE}/korvexalinth${_entry}.desktop.in" "${_file}" @ONLY)
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_update_mime update-mime-database)
  find_program(_update_desktop update-desktop-database)
  find_program(_update_icons gtk-update-icon-cache)
  if(_update_mime)
    execute_process(COMMAND "${_update_mime}" "${_root}/share/mime")
  endif()
  if(_update_desktop)
    execute_process(COMMAND "${_update_desktop}" -q "${_root}/share/applications")
  endif()
  if(_update_icons AND EXISTS "${_root}/share/icons/hicolor/index.theme")
    execute_process(COMMAND "${_update_icons}" -q -t "${_root}/share/icons/hicolor")
  endif()
endif()
