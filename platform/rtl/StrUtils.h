#pragma once
// The run-time layer's text search and replace beyond SysUtils: what the
// string utilities unit of the run-time library offers, as far as the
// program uses it.

#include <string>
#include <string_view>

// Every occurrence of From, its ASCII letters matched in either case, replaced
// by To, left to right and without overlaps (the replacement is not searched
// again); an empty From changes nothing.
std::string ReplaceText(std::string_view Text, std::string_view From, std::string_view To);
