#pragma once
// Class declarations and a front-end fixture for the compiler tests:
// - TCodelessClass: the parts of a class declaration that have no code
//   behind them in tests (title = name, no help, no back end);
// - TFakeClass: a declaration as plug-in parameters see it, with a name, a
//   file, an optional parent and its own descriptions;
// - TTestClass: a full declaration whose tables are plain members that a test
//   fills directly;
// - TFrontEndClass: a class entry compiled by a front end of its own, the way
//   the class compiler does it;
// - TFrontEndFixture: entry files in a formula folder of a temporary home.

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParserListener.h"
#include "entries/CompEntriesCollections.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

template <class TBase>
class TCodelessClass : public TBase {
public:
  std::string GetTitle() override { return this->GetName(); }
  std::string GetHelpFile() override { return ""; }
  std::string GetHelpTopic() override { return ""; }
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext*, TParamList*, TParamBackEndList*) override {
    throw EInternalCompilerError("no code in these tests");
  }
  TCodeContextProvider* GetLinkedCode(TLinkContext*, TParamList*) override { return nullptr; }
  void EmbedEntry(TEmbeddedEntryWriter*) override {}
};

class TFakeClass : public TCodelessClass<TAbstractClassDeclaration> {
public:
  TFakeClass(std::string Name, std::string FileName, TFakeClass* Parent = nullptr)
      : FName(std::move(Name)), FFileName(std::move(FileName)), FParent(Parent) {}

  std::string GetFileName() override { return FFileName; }
  std::string GetHelpFile() override { return FHelpFile; }
  std::string GetName() override { return FName; }
  TParamInfoList* GetParamInfoList() override { return &FParams; }
  bool InheritsFrom(TAbstractClassDeclaration* Class) override {
    for (TFakeClass* C = this; C != nullptr; C = C->FParent)
      if (C == Class) return true;
    return false;
  }

  TParamInfoList& Params() { return FParams; }
  void SetHelpFile(const std::string& Value) { FHelpFile = Value; }

private:
  std::string FName;
  std::string FFileName;
  std::string FHelpFile;
  TFakeClass* FParent;
  TParamInfoList FParams;
};

class TTestClass : public TCodelessClass<TClassDeclaration> {
public:
  TClassDeclaration* Parent = nullptr;
  TClassDeclarationList Used;
  TVariableList Variables;
  TFunctionList Functions;
  TParamInfoList Params;

  TTestClass() = default;
  explicit TTestClass(const std::string& Name) { SetName(Name); }

  TParamInfoList* GetParamInfoList() override { return &Params; }
  TClassDeclaration* GetParent() override { return Parent; }
  TClassDeclarationList* GetUsedClasses() override { return &Used; }
  TVariableList* GetVariables() override { return &Variables; }
  TFunctionList* GetFunctions() override { return &Functions; }
  void ResolveVariableClass(TVariableStorage*) override {}
  void ResolveFunctionClasses(TFunctionDeclaration*) override {}
};

// The declaration's lists are the front end's. Tests install it with
// SetClassCompilerClass(&TFrontEndClass::Make).
class TFrontEndClass : public TCodelessClass<TClassDeclaration> {
public:
  TFrontEndClass() : FFrontEnd(CreateFrontEnd(Configuration(), this)) {}

  static std::unique_ptr<TClassDeclaration> Make() { return std::make_unique<TFrontEndClass>(); }
  static TCompilerConfiguration* Configuration() {
    static const std::unique_ptr<TCompilerConfiguration> Classes = CreateClassConfiguration();
    return Classes.get();
  }

  TParamInfoList* GetParamInfoList() override { return FFrontEnd->GetParamInfoList(); }
  TClassDeclaration* GetParent() override { return FFrontEnd->GetParentClass(); }
  TClassDeclarationList* GetUsedClasses() override { return FFrontEnd->GetClassList(); }
  TVariableList* GetVariables() override { return FFrontEnd->GetVariableList(); }
  TFunctionList* GetFunctions() override { return FFrontEnd->GetFunctionList(); }
  void ResolveVariableClass(TVariableStorage* Variable) override {
    if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveVariableClass(Variable);
  }
  void ResolveFunctionClasses(TFunctionDeclaration* Function) override {
    if (TClassResolver* Resolver = FFrontEnd->GetClassResolver()) Resolver->ResolveFunctionClasses(Function);
  }
  void LoadFromEntry(IClassEntryFile* File, TEntryStream* Reader, IClassRequester* Requester,
                     const std::shared_ptr<IParserListener>& Listener) override {
    TClassDeclaration::LoadFromEntry(File, Reader, Requester, Listener);
    FFrontEnd->Parse(static_cast<TClassEntryFile*>(File)->GetEntryFile(), *Reader, Listener);
  }

private:
  std::shared_ptr<ICompilerFrontEnd> FFrontEnd;
};

// Entry files in a formula folder of a temporary home, for the file manager
// to open; the configured major version is 2 and class entries compile with
// TFrontEndClass. Files in Opened are given back at the end of the test, which
// must leave the class-compiler cache as it found it.
class TFrontEndFixture : public testing::Test {
protected:
  // AppId names the settings domain of the test's configuration manager.
  explicit TFrontEndFixture(std::string AppId) : FAppId(std::move(AppId)) {}

  void SetUp() override {
    Folder = Home.Folder + "/formulas/";
    std::filesystem::create_directories(Folder);
    SetConfigManager(MakeConfigManager<TConfigManager>(FAppId));
    GetConfigManager()->SetMajorVersion(2);
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Folder);
    FOldMaker = SetClassCompilerClass(&TFrontEndClass::Make);
    CacheCountBefore = ClassCompilerCache()->GetCount();
  }

  void TearDown() override {
    Opened.clear();
    EXPECT_EQ(ClassCompilerCache()->GetCount(), CacheCountBefore) << "declarations left in the cache";
    SetClassCompilerClass(FOldMaker);
    SetConfigManager(nullptr);
  }

  // Writes Text to the file Name of the formula folder; returns its path.
  std::string Write(const std::string& Name, const std::string& Text) {
    const std::string Path = Folder + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }

  TTempConfigHome Home;
  std::string Folder;
  // Keeps File's use to the end of the test.
  TEntryFile* Keep(TEntryFileHandle File) {
    Opened.push_back(std::move(File));
    return Opened.back().Get();
  }

  std::vector<TEntryFileHandle> Opened;
  int32_t CacheCountBefore = 0;

private:
  std::string FAppId;
  TClassCompilerClass FOldMaker = nullptr;
};

// Runs Body on a thread whose stack is a painted buffer of StackSize bytes
// and answers the most of it that Body used.
inline size_t MeasureStack(size_t StackSize, void (*Body)()) {
  std::vector<unsigned char> Stack(StackSize, 0xA5);
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstack(&Attr, Stack.data(), StackSize);
  pthread_t Thread;
  EXPECT_EQ(pthread_create(
                &Thread, &Attr,
                [](void* Arg) -> void* {
                  reinterpret_cast<void (*)()>(Arg)();
                  return nullptr;
                },
                reinterpret_cast<void*>(Body)),
            0);
  pthread_join(Thread, nullptr);
  pthread_attr_destroy(&Attr);
  size_t Untouched = 0;
  while (Untouched < StackSize && Stack[Untouched] == 0xA5) ++Untouched;
  return StackSize - Untouched;
}
