#pragma once
// The code model shared by the front end's classes and the code generator:
// the references that linking patches into code, the interface through which
// generated code reaches the code of a class, the base of every object that
// hands such code out, and the link context that one compiler shares with
// the classes it uses.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompObjects.h"
#include "general/CommonClasses.h"

class TFloatConfiguration;
class TFormulaConstants;
class TStorageAllocator;

enum TExternalRefType : uint8_t { erFunction, erField, erGlobalFunction };

// A 32-bit field in code that linking makes reach its target.
struct TExternalRef {
  TExternalRefType RefType = erFunction;
  // Offset of the field in the code.
  int32_t Position = 0;
  // The function number for erFunction, the variable number for erField, -1
  // for erGlobalFunction.
  int32_t Index = -1;
  // erGlobalFunction: the routine called; otherwise the ICodeLinkContext that
  // resolves the reference.
  void* Target = nullptr;
};

// The code of one class as generated code and linking reach it.
class ICodeLinkContext {
public:
  virtual ~ICodeLinkContext() = default;
  // Patches the reference's field in Code; Stub is the stub memory reserved
  // for it, used when the target lies out of reach of a 32-bit displacement.
  virtual void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) = 0;
  // The parent class's code in the same link context; none for the root.
  virtual ICodeLinkContext* GetParentContext() = 0;
  // The layout of an instance's fields.
  virtual TStorageAllocator* GetStorageAllocator() = 0;
  virtual TClassDeclaration* GetClassCompiler() = 0;
  // Entry 2 of the method table: the methods by slot from here on; the
  // parent's table and the class identity stand in the two entries before.
  virtual void* GetMethodTable() = 0;
};

// Hands out the code of a class.
class TCodeContextProvider : public TOwnedObject {
public:
  virtual ICodeLinkContext* GetContext() = 0;
};

// Shared by one compiler and every class its compile links: each registered
// class gets one shared code provider, made on first request.
class TLinkContext : public TObject {
public:
  // Neither is owned.
  TLinkContext(TFloatConfiguration* FloatConfiguration, TFormulaConstants* FormulaConstants, uint8_t Option);
  ~TLinkContext() override;
  TLinkContext(const TLinkContext&) = delete;
  TLinkContext& operator=(const TLinkContext&) = delete;

  // The class's number here, registering it when new.
  int32_t RegisterClass(TClassDeclaration* Declaration);
  // None until one is stored; EInternalCompilerError for a number that was
  // never handed out.
  TCodeContextProvider* GetClassBackEnd(int32_t Index) const;
  // The context owns the provider from now on; one stored before is freed.
  void SetClassBackEnd(int32_t Index, std::unique_ptr<TCodeContextProvider> BackEnd);
  // Frees every provider and forgets the classes.
  void Clear();

  TClassDeclarationList* GetClasses() const { return FClasses.get(); }
  uint8_t GetOption() const { return FOption; }
  TFormulaConstants* GetFormulaConstants() const { return FFormulaConstants; }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration; }

private:
  void CheckIndex(int32_t Index) const;

  std::vector<std::unique_ptr<TCodeContextProvider>> FClassBackEnds;
  std::unique_ptr<TClassDeclarationList> FClasses;
  uint8_t FOption;
  TFormulaConstants* FFormulaConstants;
  TFloatConfiguration* FFloatConfiguration;
};
