#pragma once
// A compiler back end that generates nothing: the front end's work without
// code generation, for tests of the front end and benchmarks of the compiler.
// Every query answers nothing; a test double that records or answers some of
// them derives from it and overrides those.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompBackEnd.h"

class TNullBackEnd : public TCompilerBackEnd {
public:
  static std::unique_ptr<TCompilerBackEnd> Make(TLinkContext*, ISettingExpressionContext*) {
    return std::make_unique<TNullBackEnd>();
  }

  void Generate(ICompilerFrontEnd*, TParamList*, TParamBackEndList*, uint32_t) override {}
  TRoutineAssembler* FindSectionCode(const std::string&) override { return nullptr; }
  void ResolveExternalRef(uint8_t*, uint8_t*, const TExternalRef&) override {}
  ICodeLinkContext* GetParentContext() override { return nullptr; }
  TStorageAllocator* GetStorageAllocator() override { return nullptr; }
  TClassDeclaration* GetClassCompiler() override { return nullptr; }
  void* GetMethodTable() override { return nullptr; }
  ICodeLinkContext* FindClassContext(TClassDeclaration*) override { return nullptr; }
  ICodeLinkContext* GetParamContext(const std::string&) override { return nullptr; }
  TConstantAllocator* GetConstantAllocator() override { return nullptr; }
  TFormulaConstants* GetFormulaConstants() override { return nullptr; }
  ISettingExpressionContext* GetSettingContext() override { return nullptr; }
  TFloatConfiguration* GetFloatConfiguration() override { return nullptr; }
  ICompilerFrontEnd* GetCompilerContext() override { return nullptr; }
  TParamList* GetParams() override { return nullptr; }
  void GenerateFunction(int32_t, TByteCodeList*, TStorageAllocator*) override {}
  void AddSection(const std::string&, TByteCodeList*) override {}
};
