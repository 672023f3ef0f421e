/*
 * Lets tests compile class entries without a code generator by handing each declaration a front
 * end of its own. LoadFromEntry parses the entry into that front end, and the getters for parent,
 * used classes, variables, functions and parameters then pass on what it collected. Those results
 * are therefore of use only after loading.
 */
#pragma once
// A class entry compiled by a front end of its own, the way the class
// compiler does it: the declaration's lists are the front end's. Tests
// install it with SetClassCompilerClass(&TFrontEndClass::Make).

#include <memory>
#include <string>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParserListener.h"

class TFrontEndClass : public TClassDeclaration {
public:
  TFrontEndClass() : FFrontEnd(CreateFrontEnd(Configuration(), this)) {}

  static std::unique_ptr<TClassDeclaration> Make() { return std::make_unique<TFrontEndClass>(); }
  // One configuration serves all declarations. It is a function static, so it is built on first
  // use and the pointer stays valid for every front end made from it.
  static TCompilerConfiguration* Configuration() {
    static const std::unique_ptr<TCompilerConfiguration> Classes = CreateClassConfiguration();
    return Classes.get();
  }

  std::string GetTitle() override { return GetName(); }
  std::string GetHelpFile() override { return ""; }
  std::string GetHelpTopic() override { return ""; }
  TParamInfoList* GetParamInfoList() override { return FFrontEnd->GetParamInfoList(); }
  // A test that gets as far as asking for code fails loudly here.
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext*, TParamList*, TClassDeclarationList*) override {
    throw EInternalCompilerError("no code in these tests");
  }
  TCodeContextProvider* GetLinkedCode(TLinkContext*, TParamList*) override { return nullptr; }
  void EmbedEntry(TEmbeddedEntryWriter*) override {}
  TClassDeclaration* GetParent() override { return FFrontEnd->GetParentClass(); }
  TClassDeclarationList* GetUsedClasses() override { return FFrontEnd->GetClassList(); }
  TVariableList* GetVariables() override { return FFrontEnd->GetVariableList(); }
  TFunctionList* GetFunctions() override { return FFrontEnd->GetFunctionList(); }
  void ResolveVariableClass(TVariableStorage* Variable) override {
    // The front end may have no resolver, and the variable is then left as it is.
    if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveVariableClass(Variable);
  }
  void ResolveFunctionClasses(TFunctionDeclaration* Function) override {
    if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveFunctionClasses(Function);
  }
  void LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                     const std::shared_ptr<IParserListener>& Listener) override {
    // The base class loads first, then the same reader is parsed. The cast below requires File to
    // be a TClassEntryFile.
    TClassDeclaration::LoadFromEntry(File, Reader, Requester, Listener);
    FFrontEnd->Parse(static_cast<TClassEntryFile*>(File)->GetEntryFile(), *Reader, Listener);
  }

private:
  std::shared_ptr<ICompilerFrontEnd> FFrontEnd;
};
