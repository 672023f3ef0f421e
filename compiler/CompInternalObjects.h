#pragma once
// System classes: classes of the formula language that the program itself
// provides, whose methods are native routines, and the root class Object from
// which every class descends. A system class is built once at start-up and
// only read afterwards, from any compiling thread; its code is made once per
// link context.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"

class TSystemLinkContext;

// The address of a native routine that generated code calls through a stub.
using TNativeRoutine = const void*;

// A class of the formula language whose methods are native routines.
// Descendants add their methods in their constructor and end it with
// Initialize, which links the methods to the parent's.
class TSystemClass : public TClassDeclaration {
public:
  ~TSystemClass() override;

  std::string GetTitle() override { return GetName(); }
  std::string GetFileName() override { return std::string(); }
  std::string GetHelpFile() override { return std::string(); }
  std::string GetHelpTopic() override { return std::string(); }
  // Always empty: system classes have no parameters.
  TParamInfoList* GetParamInfoList() override { return FParamInfos.get(); }
  // A provider owning a new link context of the class; the parameter list
  // and the parameters' code are not used.
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext* LinkContext, TParamList* Params,
                                                       TParamBackEndList* ParamBackEnds) override;
  // One provider per link context, made on first request and kept there.
  TCodeContextProvider* GetLinkedCode(TLinkContext* LinkContext, TParamList* Params) override;
  void EmbedEntry(TEmbeddedEntryWriter*) override {}
  TClassDeclaration* GetParent() override { return FParent; }
  TClassDeclarationList* GetUsedClasses() override { return FUsedClasses.get(); }
  TVariableList* GetVariables() override { return FVariables.get(); }
  TFunctionList* GetFunctions() override { return FFunctions.get(); }
  // System classes live as long as the program; the cache never frees them.
  void Release() override {}
  void ResolveVariableClass(TVariableStorage*) override {}
  void ResolveFunctionClasses(TFunctionDeclaration*) override {}

  virtual std::unique_ptr<TSystemLinkContext> CreateLinkContext(TLinkContext* LinkContext);

  // The routines of the three precisions (double, extended, arbitrary) of
  // the method at that position of the class's own function list; none for
  // the implicit constructor and destructor.
  const std::array<TNativeRoutine, 3>& GetNativeMethod(int32_t OwnIndex) const;
  bool IsInitialized() const { return FInitialized; }

protected:
  // Parent: none for the root class.
  TSystemClass(TClassDeclaration* Parent, const std::string& Name);

  // Argument types that are tyUnknown are left out; a tyObject argument is an
  // object of this class. A method named like the class is its user
  // constructor. Only before Initialize.
  TFunctionDeclaration* AddMethod(const std::string& Name, TNativeRoutine DoubleRoutine,
                                  TNativeRoutine ExtendedRoutine, TNativeRoutine HugeRoutine,
                                  TVariableType ResultType, TVariableType Argument1 = tyUnknown,
                                  TVariableType Argument2 = tyUnknown, TVariableType Argument3 = tyUnknown);
  // The same routine for every precision.
  TFunctionDeclaration* AddMethod1(const std::string& Name, TNativeRoutine Routine, TVariableType ResultType,
                                   TVariableType Argument1 = tyUnknown, TVariableType Argument2 = tyUnknown,
                                   TVariableType Argument3 = tyUnknown);
  // The end of the leaf constructor: the own methods are numbered behind the
  // parent's and overrides take the inherited slots. Runs once.
  void Initialize();

private:
  TClassDeclaration* FParent;
  std::unique_ptr<TClassDeclarationList> FUsedClasses;
  std::unique_ptr<TVariableList> FVariables;
  std::unique_ptr<TFunctionList> FFunctions;
  std::vector<std::array<TNativeRoutine, 3>> FNativeMethods;
  std::unique_ptr<TParamInfoList> FParamInfos;
  bool FInitialized = false;
};

// Object: the root of every class; no parent, fields, parameters or methods
// besides the implicit constructor and destructor.
class TSystemObjectClass : public TSystemClass {
public:
  TSystemObjectClass();
};

// Object, registered as the first system class on the first call. This
// module's initialisation calls it, and so does every module that registers
// a system class of its own, before registering it.
TSystemClass* SystemObjectClass();

// ---------------------------------------------------------------------------
// Code of system classes

// What the code generator contributes to the code of one system class: the
// layout of its fields and an executable image holding the glue code (stubs
// that call the native routines, the constructor and the destructor).
class ISystemClassCode {
public:
  virtual ~ISystemClassCode() = default;
  virtual TStorageAllocator* GetStorageAllocator() = 0;
  // Which of a method's three routines the image calls: 0 double, 1 extended,
  // 2 arbitrary precision (the order of the float precisions).
  virtual int32_t GetPrecisionIndex() = 0;
  // The offset of a stub that calls Routine with Method's arguments.
  virtual int32_t EmitNativeThunk(TNativeRoutine Routine, TFunctionDeclaration* Method,
                                  ICodeLinkContext* Context) = 0;
  // MethodTable: the address of entry 2 of the class's method table.
  virtual int32_t EmitConstructorRoutine(void* MethodTable) = 0;
  // Destructor: the method named "~" and the class name, or none.
  virtual int32_t EmitDestructorRoutine(TFunctionDeclaration* Destructor) = 0;
  // The image's code address; it is linked on the first request.
  virtual uint8_t* GetCode() = 0;
  // Makes the call displacement at Code + Position reach Target, through the
  // stub memory at Stub when Target is out of reach.
  virtual void PatchCall(uint8_t* Code, int32_t Position, const void* Target, uint8_t* Stub) = 0;
};

// Makes the code of a system class whose fields are Variables, for the
// precision of FloatConfiguration.
using TSystemClassCodeMaker = std::unique_ptr<ISystemClassCode> (*)(TFloatConfiguration* FloatConfiguration,
                                                                    TVariableList* Variables);
// The code generator's module installs its maker at start-up; answers the
// one installed before (so a test restores it).
TSystemClassCodeMaker SetSystemClassCodeMaker(TSystemClassCodeMaker Maker);

// The code of one system class for one link context.
class TSystemLinkContext : public TOwnedObject, public ICodeLinkContext {
public:
  // Makes the parent's code in the same link context first, then the stubs
  // of the own methods, the constructor, the destructor and the method
  // table. EInternalCompilerError when no code generator is installed.
  TSystemLinkContext(TSystemClass* SystemClass, TLinkContext* LinkContext);
  ~TSystemLinkContext() override;
  TSystemLinkContext(const TSystemLinkContext&) = delete;
  TSystemLinkContext& operator=(const TSystemLinkContext&) = delete;

  // erFunction references to own methods are patched here, those to
  // inherited ones by the parent's code; other kinds are left alone.
  void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) override;
  ICodeLinkContext* GetParentContext() override { return FParentCode; }
  TStorageAllocator* GetStorageAllocator() override;
  TClassDeclaration* GetClassCompiler() override { return FSystemClass; }
  void* GetMethodTable() override { return &FMethodTable[2]; }

  // Where each method's code starts in the image, by combined index.
  int32_t GetMethodOffset(int32_t Index) const;
  // The whole table: the parent's table, the class identity, the methods.
  const std::vector<void*>& GetMethodTableEntries() const { return FMethodTable; }

private:
  ICodeLinkContext* FParentCode = nullptr;
  // Holds the image and the field layout.
  std::unique_ptr<ISystemClassCode> FCode;
  TFloatConfiguration* FFloatConfiguration;
  std::vector<int32_t> FMethodOffsets;
  TSystemClass* FSystemClass;
  std::vector<void*> FMethodTable;
};

// Owns the code of one system class in one link context.
class TSystemContextProvider : public TCodeContextProvider {
public:
  explicit TSystemContextProvider(std::unique_ptr<TSystemLinkContext> LinkContext)
      : FLinkContext(std::move(LinkContext)) {}
  ICodeLinkContext* GetContext() override { return FLinkContext.get(); }

private:
  std::unique_ptr<TSystemLinkContext> FLinkContext;
};
