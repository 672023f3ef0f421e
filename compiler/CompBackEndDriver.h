#pragma once
// The back end that generates machine code: byte code per section and per
// function, translated by the installed platform code generator; the
// functions of a class go into the class image with their method table, the
// sections into code blocks kept by name. It is the maker of back ends from
// the start (see CreateCompilerBackEnd).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompBackEnd.h"
#include "compiler/CompCodeClasses.h"

class IClassId;
class TByteCodeGenerator;
class TErrorPosList;
class TExecutableCodeAssembler;
class TPlatformCodeGenerator;

// A reference to a function of the program met while its own image was
// linked during generation: patched when generation is over.
struct TPendingExternalRef {
  uint8_t* Code = nullptr;
  uint8_t* Stub = nullptr;
  TExternalRef Ref;
};

class TCodeBackEnd : public TCompilerBackEnd {
public:
  // Neither is owned. EInternalCompilerError when no platform code generator
  // or no executable image class is installed.
  TCodeBackEnd(TLinkContext* LinkContext, ISettingExpressionContext* SettingContext);
  ~TCodeBackEnd() override;
  TCodeBackEnd(const TCodeBackEnd&) = delete;
  TCodeBackEnd& operator=(const TCodeBackEnd&) = delete;

  void Generate(ICompilerFrontEnd* Context, TParamList* Params, TParamBackEndList* ParamBackEnds,
                uint32_t Flags) override;
  TRoutineAssembler* FindSectionCode(const std::string& Name) override;

  // ICodeLinkContext
  void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) override;
  ICodeLinkContext* GetParentContext() override;
  TStorageAllocator* GetStorageAllocator() override { return FStorageAllocator.get(); }
  TClassDeclaration* GetClassCompiler() override { return FClassCompiler; }
  // None before a class was generated.
  void* GetMethodTable() override { return FMethodTable.size() >= 2 ? &FMethodTable[2] : nullptr; }

  // ICodeGeneratorContext
  ICodeLinkContext* FindClassContext(TClassDeclaration* Class) override;
  ICodeLinkContext* GetParamContext(const std::string& Name) override;
  TConstantAllocator* GetConstantAllocator() override { return FConstantAllocator.get(); }
  TFormulaConstants* GetFormulaConstants() override;
  ISettingExpressionContext* GetSettingContext() override { return FSettingContext; }
  TFloatConfiguration* GetFloatConfiguration() override;
  ICompilerFrontEnd* GetCompilerContext() override { return FCompilerContext; }
  TParamList* GetParams() override { return FParams; }
  void GenerateFunction(int32_t Index, TByteCodeList* ByteCode, TStorageAllocator* LocalStorage) override;
  void AddSection(const std::string& Name, TByteCodeList* ByteCode) override;

  // For tests and the formula slots.
  const std::vector<int32_t>& GetFunctionOffsets() const { return FFunctionOffsets; }
  const std::vector<void*>& GetMethodTableEntries() const { return FMethodTable; }
  TExecutableCodeAssembler* GetExecutable() const { return FExecutable.get(); }
  TParamBackEndList* GetParamBackEnds() const { return FParamBackEnds; }
  // The private back end of the ancestor, none when the shared one serves.
  TCodeContextProvider* GetParentBackEnd() const { return FParentBackEnd.get(); }
  int32_t GetSectionCount() const { return static_cast<int32_t>(FSections.size()); }

private:
  void FreeSections();
  void FreeParamBackEnds();
  void FillParamBackEnds();
  void EnsureParentContext();
  void GenerateConstructorAndDestructor();
  void FillMethodTable();
  void ResolvePendingRefs();
  void PatchFunctionCall(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref);

  ICodeLinkContext* FParentContext = nullptr;
  std::unique_ptr<TCodeContextProvider> FParentBackEnd;
  std::unique_ptr<TByteCodeGenerator> FByteCodeGenerator;
  std::shared_ptr<IClassId> FClassId;
  TParamBackEndList* FParamBackEnds = nullptr;
  std::unique_ptr<TParamBackEndList> FOwnedParamBackEnds;
  std::vector<std::pair<std::string, std::unique_ptr<TRoutineAssembler>>> FSections;
  std::unique_ptr<TConstantAllocator> FConstantAllocator;
  std::unique_ptr<TErrorPosList> FPositionList;
  ICompilerFrontEnd* FCompilerContext = nullptr;
  std::unique_ptr<TExecutableCodeAssembler> FExecutable;
  TLinkContext* FLinkContext;
  std::unique_ptr<TPlatformCodeGenerator> FCodeGenerator;
  std::vector<int32_t> FFunctionOffsets;
  std::unique_ptr<TStorageAllocator> FStorageAllocator;
  TParamList* FParams = nullptr;
  std::vector<TPendingExternalRef> FPendingRefs;
  int32_t FPendingRefCount = 0;
  ISettingExpressionContext* FSettingContext;
  TClassDeclaration* FClassCompiler = nullptr;
  std::vector<void*> FMethodTable;
};

// The maker of TCodeBackEnd.
std::unique_ptr<TCompilerBackEnd> MakeCodeBackEnd(TLinkContext* LinkContext, ISettingExpressionContext* SettingContext);
