# Writes the help book's pages of the compiler's messages: one page per
# compile error, run-time error and warning, named by the code's enumeration
# name without its two-letter prefix (errors/<Name>.html, warnings/<Name>.html)
# and showing the message's text. The codes come from the enumerations of
# compiler/CompErrors.h and the texts from the tables of CompErrors.cpp,
# which list them in code order; the None values have no page.
# Run as cmake -DCOMPILER=<compiler folder> -DOUTPUT=<reference folder>
# -P HelpMessagePages.cmake. A table whose length differs from its
# enumeration's stops the build.

file(READ ${COMPILER}/CompErrors.h _header)
# The source as a list of lines, HTML-escaped first: a list element may not
# hold ";" (it goes in as a character reference), and an unbalanced "[" or
# "]" would join elements (they stay stand-ins until a page is written, as
# does an escaped quote, whose reference holds a ";").
file(READ ${COMPILER}/CompErrors.cpp _source)
string(REPLACE "&" "&amp;" _source "${_source}")
string(REPLACE "<" "&lt;" _source "${_source}")
string(REPLACE ">" "&gt;" _source "${_source}")
string(REPLACE ";" "&#59;" _source "${_source}")
string(REPLACE "[" "@KX_LEFT_BRACKET@" _source "${_source}")
string(REPLACE "]" "@KX_RIGHT_BRACKET@" _source "${_source}")
string(REPLACE "\n" ";" _source "${_source}")

# The names of enumeration <type>, in order.
function(kx_message_names type result)
  if(NOT _header MATCHES "enum ${type} : uint8_t {([^}]*)}")
    message(FATAL_ERROR "enumeration ${type} not found")
  endif()
  string(REGEX REPLACE "[ \n\r]" "" _list "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" _list "${_list}")
  foreach(_name IN LISTS _list)
    if(NOT _name MATCHES "^[a-z][a-z][A-Z][A-Za-z0-9]*$")
      message(FATAL_ERROR "${type}: not a code name: ${_name}")
    endif()
  endforeach()
  set(${result} ${_list} PARENT_SCOPE)
endfunction()

# The texts of table <table>, in order (one string literal a line).
function(kx_message_texts table result)
  set(_inside FALSE)
  set(_texts "")
  foreach(_line IN LISTS _source)
    if(_line MATCHES " ${table} = {$")
      set(_inside TRUE)
    elseif(_inside AND _line MATCHES "^}")
      break()
    elseif(_inside)
      if(NOT _line MATCHES "^ *\"(.*)\",?$")
        message(FATAL_ERROR "${table}: not one string a line: ${_line}")
      endif()
      set(_text "${CMAKE_MATCH_1}")
      string(REPLACE "\\\"" "@KX_QUOTE@" _text "${_text}")
      string(REPLACE "\\\\" "\\" _text "${_text}")
      # An empty element would be lost (the None entries' text).
      if(_text STREQUAL "")
        set(_text "-")
      endif()
      list(APPEND _texts "${_text}")
    endif()
  endforeach()
  set(${result} "${_texts}" PARENT_SCOPE)
endfunction()

set(_written "")
function(kx_message_pages type table folder kind)
  kx_message_names(${type} _names)
  kx_message_texts(${table} _texts)
  list(LENGTH _names _count)
  list(LENGTH _texts _text_count)
  if(NOT _count EQUAL _text_count)
    message(FATAL_ERROR "${type}: ${_count} codes but ${_text_count} texts")
  endif()
  math(EXPR _last "${_count} - 1")
  foreach(_index RANGE 1 ${_last})
    list(GET _names ${_index} _name)
    list(GET _texts ${_index} _text)
    string(SUBSTRING "${_name}" 2 -1 _page)
    string(REPLACE "@KX_LEFT_BRACKET@" "&#91;" _text "${_text}")
    string(REPLACE "@KX_RIGHT_BRACKET@" "&#93;" _text "${_text}")
    string(REPLACE "@KX_QUOTE@" "&quot;" _text "${_text}")
    set(_html "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<title>${_text}</title>
<meta name=\"keywords\" content=\"${kind}, ${_page}\">
</head>
<body>
<h1>${_text}</h1>
<p>The formula compiler reports this ${kind} in the Messages tool window; its Trace command shows the
place in the formula editor.</p>
<p><a href=\"../../../index.html\">Contents</a></p>
</body>
</html>
")
    file(WRITE ${OUTPUT}/${folder}/${_page}.html.tmp "${_html}")
    file(COPY_FILE ${OUTPUT}/${folder}/${_page}.html.tmp ${OUTPUT}/${folder}/${_page}.html ONLY_IF_DIFFERENT)
    file(REMOVE ${OUTPUT}/${folder}/${_page}.html.tmp)
  endforeach()
endfunction()

kx_message_pages(TCompileError CompileErrorTexts errors "compile error")
kx_message_pages(TRunTimeError RunTimeErrorTexts errors "run-time error")
kx_message_pages(TCompileWarning WarningTexts warnings "warning")
