/*
 * Lets a test set up a class declaration by hand: the getters hand out pointers to the object's
 * own tables, so an entry added later is seen through a pointer taken earlier. The object must
 * therefore outlive the lists and programs that refer to it.
 */
#pragma once
// A class declaration for tests: its tables are plain members that a test
// fills directly; it has no code.

#include <memory>
#include <string>

#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"

class TTestClass : public TClassDeclaration {
public:
  // Not owned; null, the default, means the class has no ancestor.
  TTestClass* Parent = nullptr;
  TClassDeclarationList Used;
  TVariableList Variables;
  TFunctionList Functions;
  TParamInfoList Params;

  TTestClass() = default;
  explicit TTestClass(const std::string& Name) { SetName(Name); }

  std::string GetTitle() override { return GetName(); }
  std::string GetHelpFile() override { return ""; }
  std::string GetHelpTopic() override { return ""; }
  TParamInfoList* GetParamInfoList() override { return &Params; }
  // Throws, while GetLinkedCode merely answers null, so a test that asks for generated code stops
  // here.
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext*, TParamList*, TClassDeclarationList*) override {
    throw EInternalCompilerError("no code here");
  }
  TCodeContextProvider* GetLinkedCode(TLinkContext*, TParamList*) override { return nullptr; }
  void EmbedEntry(TEmbeddedEntryWriter*) override {}
  TClassDeclaration* GetParent() override { return Parent; }
  TClassDeclarationList* GetUsedClasses() override { return &Used; }
  TVariableList* GetVariables() override { return &Variables; }
  TFunctionList* GetFunctions() override { return &Functions; }
  void ResolveVariableClass(TVariableStorage*) override {}
  void ResolveFunctionClasses(TFunctionDeclaration*) override {}
};
