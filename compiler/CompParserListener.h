#pragma once
// The outward channel of one compile: the caller of a parse learns of the
// entry files the text names and of the warnings, which never stop a compile.

#include <string>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"

class IParserListener {
public:
  virtual ~IParserListener() = default;
  // May replace the name of an entry file before it is looked up (the name of
  // an embedded copy, an in-memory file); keeping it is the default.
  virtual void ResolveFileName(std::string& /*FileName*/) {}
  // Text: empty unless the warning carries a text of its own.
  virtual void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) = 0;
};
