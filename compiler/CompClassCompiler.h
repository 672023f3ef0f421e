#pragma once
// The class compiler: a class entry of a class library compiled into a class
// of the formula language. The class owns the front end that analysed its
// entry, reads its own settings (title, rating, help file and topic) and hands
// its code out through class back ends: one shared per link context, or a
// separate one for a caller that compiles the class on parameters of its own
// (a plug-in parameter).
//
// Class compilers are made by the class-compiler cache, which this module
// registers as the maker of classes when it starts.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"

class TAnimationContainer;
class TParamList;

// The configuration of class entries, made once and shared by every class compile.
TCompilerConfiguration* GetClassConfiguration();

// Registers the class compiler with the class-compiler cache unless another
// maker is installed; answers true. The compiler object calls it, so that a
// program that compiles formulas compiles their classes with this module.
bool RegisterClassCompiler();

// The code of one class in one link context.
class TClassBackEnd : public TCodeContextProvider, public ISettingExpressionContext {
public:
  // Without a parameter list the back end compiles the class on default
  // values of its own, in a container on the shared dummy controller.
  // Neither LinkContext nor Params is owned.
  TClassBackEnd(TLinkContext* LinkContext, TParamList* Params, bool SharedCode);
  ~TClassBackEnd() override;
  TClassBackEnd(const TClassBackEnd&) = delete;
  TClassBackEnd& operator=(const TClassBackEnd&) = delete;

  // An own parameter list is built afresh from the class's descriptions
  // first. ParamBackEnds: the plug-in parameters' code, none to have it made.
  void Generate(ICompilerFrontEnd* FrontEnd, TParamBackEndList* ParamBackEnds);

  // The back end as the code of other programs reaches it.
  ICodeLinkContext* GetContext() override { return FBackEnd.get(); }

  // ISettingExpressionContext
  TParamList* GetParamList() override { return FParamList; }
  // A plain setting of class code has nothing to act on.
  void ApplySetting(const std::string&, TConstant*) override {}

  TCompilerBackEnd* GetBackEnd() const { return FBackEnd.get(); }
  TAnimationContainer* GetContainer() const { return FContainer.get(); }
  bool GetSharedCode() const { return FSharedCode; }
  bool GetOwnsParamList() const { return FOwnedParamList != nullptr; }

private:
  std::unique_ptr<TCompilerBackEnd> FBackEnd;
  std::unique_ptr<TAnimationContainer> FContainer;
  bool FSharedCode;
  TParamList* FParamList;
  std::unique_ptr<TParamList> FOwnedParamList;
};

class TClassCompiler : public TClassDeclaration, public IExpressionListProvider {
public:
  TClassCompiler();
  ~TClassCompiler() override;
  // The maker that the class-compiler cache calls.
  static std::unique_ptr<TClassDeclaration> Make();

  std::string GetTitle() override { return FTitle; }
  std::string GetHelpFile() override { return FHelpFile; }
  std::string GetHelpTopic() override { return FHelpTopic; }
  TParamInfoList* GetParamInfoList() override { return FFrontEnd->GetParamInfoList(); }
  // A separate back end, generated at once.
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext* LinkContext, TParamList* Params,
                                                       TParamBackEndList* ParamBackEnds) override;
  // The shared back end of the link context, made and generated on the
  // first request.
  TCodeContextProvider* GetLinkedCode(TLinkContext* LinkContext, TParamList* Params) override;
  void EmbedEntry(TEmbeddedEntryWriter* Writer) override;

  TClassDeclaration* GetParent() override { return FFrontEnd->GetParentClass(); }
  TClassDeclarationList* GetUsedClasses() override { return FFrontEnd->GetClassList(); }
  TVariableList* GetVariables() override { return FFrontEnd->GetVariableList(); }
  TFunctionList* GetFunctions() override { return FFrontEnd->GetFunctionList(); }
  // Only while the class's own entry is parsed: afterwards every class it
  // names is resolved.
  void ResolveVariableClass(TVariableStorage* Variable) override;
  void ResolveFunctionClasses(TFunctionDeclaration* Function) override;
  // Registers the class, parses its entry and reads its settings. A compile
  // error of the settings carries the entry file's name.
  void LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                     const std::shared_ptr<IParserListener>& Listener) override;

  // IExpressionListProvider
  TExpressionList* GetExpressionList() override { return FFrontEnd->GetExpressionList(); }

  ICompilerFrontEnd* GetFrontEnd() const { return FFrontEnd.get(); }

private:
  // TITLE (the class name without it), RATING (read and ignored), HELPFILE
  // and HELPTOPIC of the section DEFAULT; any other setting there is
  // ceInvalidSetting.
  void ReadClassSettings();

  std::string FTitle;
  std::shared_ptr<ICompilerFrontEnd> FFrontEnd;
  std::string FHelpFile;
  std::string FHelpTopic;
};
