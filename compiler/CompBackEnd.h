#pragma once
// The back end of one compiler object or class: it turns a checked program
// into code (the code blocks of its sections by name, the class image of its
// functions) and is the context through which the code generators reach the
// rest of the compile.
//
// The compiler object and the class compiler make their back ends through
// the installed maker, so that they compile against a back end that a later
// module (or a test) supplies.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompParameters.h"
#include "general/CommonClasses.h"

class ICompilerFrontEnd;
class ISettingExpressionContext;
class TLinkContext;
class TParamList;

// Generate flag: leave the plug-in parameters' code as it is (the shared
// code of a class in a link context).
constexpr uint32_t GenerateKeepParamBackEnds = 1;

class TCompilerBackEnd : public TOwnedObject, public ICodeGeneratorContext {
public:
  // Context: the checked program, none to clear the code (the empty
  // program). Params: the parameter values compiled in (may be none).
  // ParamBackEnds: the plug-in parameters' code to use (none: made here).
  // Flags: GenerateKeepParamBackEnds. Raises what the generators raise.
  virtual void Generate(ICompilerFrontEnd* Context, TParamList* Params, TParamBackEndList* ParamBackEnds,
                        uint32_t Flags) = 0;
  // The code block of that section (any letter case) made by the last
  // Generate, none when there is no such section. It stays the back end's
  // and lives until the next Generate.
  virtual TRoutineAssembler* FindSectionCode(const std::string& Name) = 0;
};

// Makes the back end of a compile: LinkContext is shared with the classes the
// compile uses, SettingContext receives the settings that compiled code
// computes. Neither is owned.
using TCompilerBackEndMaker = std::unique_ptr<TCompilerBackEnd> (*)(TLinkContext* LinkContext,
                                                                    ISettingExpressionContext* SettingContext);
// The machine-code back end (CompBackEndDriver.h) is installed from the
// start; answers the maker installed before (so a test restores it).
TCompilerBackEndMaker SetCompilerBackEndMaker(TCompilerBackEndMaker Maker);
TCompilerBackEndMaker GetCompilerBackEndMaker();
// EInternalCompilerError "No compiler back end is registered" without a maker.
std::unique_ptr<TCompilerBackEnd> CreateCompilerBackEnd(TLinkContext* LinkContext,
                                                        ISettingExpressionContext* SettingContext);
