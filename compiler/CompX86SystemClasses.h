#pragma once
// The machine-code side of the built-in classes on x86-64: for each class
// and link context, the layout of its fields and an executable image that
// holds a native thunk per method, the constructor routine and the
// destructor routine.

#include <memory>

#include "compiler/CompInternalObjects.h"

class TExecutableCodeAssembler;
class TStorageAllocator;

class TX86SystemClassCode : public ISystemClassCode {
public:
  // Neither is owned. EInternalCompilerError without a configuration or
  // without an installed image class.
  TX86SystemClassCode(TFloatConfiguration* FloatConfiguration, TVariableList* Variables);
  ~TX86SystemClassCode() override;
  TX86SystemClassCode(const TX86SystemClassCode&) = delete;
  TX86SystemClassCode& operator=(const TX86SystemClassCode&) = delete;

  TStorageAllocator* GetStorageAllocator() override { return FStorageAllocator.get(); }
  int32_t GetPrecisionIndex() override;
  int32_t EmitNativeThunk(TNativeRoutine Routine, TFunctionDeclaration* Method, ICodeLinkContext* Context) override;
  int32_t EmitConstructorRoutine(void* MethodTable) override;
  int32_t EmitDestructorRoutine(TFunctionDeclaration* Destructor) override;
  uint8_t* GetCode() override;
  void PatchCall(uint8_t* Code, int32_t Position, const void* Target, uint8_t* Stub) override;

  TExecutableCodeAssembler* GetImage() const { return FImage.get(); }

private:
  TFloatConfiguration* FFloatConfiguration;
  std::unique_ptr<TStorageAllocator> FStorageAllocator;
  std::unique_ptr<TExecutableCodeAssembler> FImage;
};

std::unique_ptr<ISystemClassCode> MakeX86SystemClassCode(TFloatConfiguration* FloatConfiguration,
                                                         TVariableList* Variables);
// Installs MakeX86SystemClassCode as the maker of built-in classes' code
// unless a maker is installed already; called at start-up by this module and
// by the x86-64 image's module, so that the maker is there wherever the
// image is linked.
bool RegisterX86SystemClassCode();
