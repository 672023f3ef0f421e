// The class lookup of one compile: the class entries of the compiled file
// and of its imports, compiled through the process-wide cache on demand.
#include "compiler/CompObjectsCache.h"

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompPersistent.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// TClassResolver

int32_t TAvailableClassInfo::GetClass(TClassDeclarationList* ClassList, IClassRequester* Requester,
                                      const std::shared_ptr<IParserListener>& Listener) {
  // The entry index is passed only as the hint of where the entry was last seen; the class itself
  // is asked for by file and name.
  return ClassCompilerCache()->GetClass(ClassList, FFile, FName, Requester, Listener, FEntryIndex);
}

// Built-in classes are entered first, so with an empty list they take the indexes from 0 up to
// GetSystemClassCount() - 1. InheritClassList relies on this when it takes the item at that count
// as the first class after them.
TClassResolver::TClassResolver(TClassDeclarationList* ClassList, TEntryFile* File,
                               std::shared_ptr<IParserListener> Listener)
    : FClassList(ClassList), FListener(std::move(Listener)) {
  if (ClassList == nullptr) throw EInternalCompilerError("A class resolver needs a class list");
  const int32_t Count = GetSystemClassCount();
  for (int32_t I = 0; I < Count; ++I) ClassList->AddDeclaration(GetSystemClass(I));
  AddClassLibrary(File);
}

TClassResolver::~TClassResolver() {
  // Starts at 1 because item 0 belongs to the caller, even when it is null.
  for (size_t I = 1; I < FFiles.size(); ++I)
    if (FFiles[I] != nullptr) FFiles[I]->Release();
}

void TClassResolver::AddClassLibrary(TEntryFile* File) {
  // Entered before the null check, so that a resolver without a file still fills slot 0 and the
  // first import lands in slot 1. Entered before the scan too, so an import whose scan throws is
  // still released by the destructor.
  FFiles.push_back(File);
  if (File == nullptr) return;
  TEntryReadGuard Guard(*File);
  File->Scan();
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData* Entry = File->GetEntry(I);
    if (Entry->GetKind() == ekClass)
      FAvailable.Add(std::make_unique<TAvailableClassInfo>(File, I, UpperCase(Entry->GetName())));
  }
}

namespace {

// A name with a ".." component would climb out of the folder it is looked
// for in; formula files come from downloads and render clients.
bool ClimbsOutOfFolder(const std::string& FileName) {
  size_t Start = 0;
  for (;;) {
    const size_t End = FileName.find_first_of("/\\", Start);
    const std::string_view Part =
        std::string_view(FileName).substr(Start, End == std::string::npos ? std::string::npos : End - Start);
    // Whole components are compared, split at either slash: "lib/../a" gives "lib", then "..", and
    // is refused, while "a..b" is one component and passes.
    if (Part == "..") return true;
    if (End == std::string::npos) return false;
    Start = End + 1;
  }
}

std::vector<std::string> CurrentFormulaFolders() {
  std::vector<std::string> Folders;
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return Folders;
  Manager->Lock();
  // The folder names are copied under the lock, so the file search that follows runs without
  // holding the configuration.
  try {
    const TStringList& Configured = Manager->GetFolder()->GetFormulaFolders();
    for (int32_t I = 0; I < Configured.GetCount(); ++I) Folders.push_back(Configured[I]);
  } catch (...) {
    Manager->Unlock();
    throw;
  }
  Manager->Unlock();
  return Folders;
}

}  // namespace

void TClassResolver::AddImport(const std::string& FileName, const TSourcePosition& Position) {
  std::string Name = FileName;
  if (FListener) FListener->ResolveFileName(Name);
  std::string Path;
  if (TFileManager::IsVirtualName(Name)) {
    Path = Name;
  } else if (!Name.empty() && !ClimbsOutOfFolder(Name)) {
    // The first folder with a match wins. An empty or climbing name never gets here and leaves
    // Path empty, which is reported below as not found.
    for (const std::string& Folder : CurrentFormulaFolders()) {
      Path = FindFileInTree(Folder, Name);
      if (!Path.empty()) break;
    }
  }
  if (Path.empty()) throw ECompileError(ceImportFileNotFound, Position);
  TEntryFile* File;
  try {
    // Detach takes over the file reference, which FFiles then holds until the destructor gives it
    // back.
    File = FileManager()->OpenFile(Path, efOpenExisting).Detach();
  } catch (const EEntryError&) {
    // An in-memory file that the request did not bring.
    throw ECompileError(ceImportFileNotFound, Position);
  }
  AddClassLibrary(File);
}

int32_t TClassResolver::FindClassIndex(const std::string& Name, IClassRequester* Requester) {
  // The class list is asked first, so a built-in or already resolved class wins over an available
  // entry of the same name, even one imported later.
  const int32_t Index = FClassList->IndexOfName(Name);
  if (Index >= 0) return Index;
  const int32_t Available = FAvailable.IndexOfName(UpperCase(Name));
  if (Available < 0) return -1;
  return FAvailable.GetInfo(Available)->GetClass(FClassList, Requester, FListener);
}

int32_t TClassResolver::ResolveClassIndex(const std::string& Name, const TSourcePosition& Position,
                                          IClassRequester* Requester) {
  const int32_t Index = FindClassIndex(Name, Requester);
  if (Index < 0) throw ECompileError(ceClassNotDeclared, Position);
  return Index;
}

TClassDeclaration* TClassResolver::ResolveClass(const std::string& Name, const TSourcePosition& Position,
                                                IClassRequester* Requester) {
  // The index is resolved first because that step may compile the class and append it to the list.
  return FClassList->GetItem(ResolveClassIndex(Name, Position, Requester));
}

int32_t TClassResolver::AddClass(TClassDeclaration* Class) {
  const int32_t Index = FClassList->IndexOf(Class);
  if (Index >= 0) return Index;
  return FClassList->AddDeclaration(Class);
}

// With 2 built-in classes, an own list of B0 B1 P and a parent list of B0 B1 X Y, the result is B0
// B1 X Y P: index 3 in the parent's code still means Y, and P moves from 2 to 4.
void TClassResolver::InheritClassList(TClassDeclarationList* ParentClasses) {
  if (ParentClasses == nullptr) return;
  const int32_t BuiltIn = GetSystemClassCount();
  if (ParentClasses->GetCount() <= BuiltIn) return;
  // Must be read before Clear, which drops the only place the parent is found.
  TClassDeclaration* First = FClassList->GetCount() > BuiltIn ? FClassList->GetItem(BuiltIn) : nullptr;
  // A master list holds one reference per entry; they are given back only
  // once everything is entered again, so no class reaches 0 in between.
  std::vector<TClassDeclaration*> Emptied;
  if (dynamic_cast<TMasterClassDeclarationList*>(FClassList) != nullptr)
    for (int32_t I = 0; I < FClassList->GetCount(); ++I) Emptied.push_back(FClassList->GetItem(I));
  auto GiveBack = [&Emptied] {
    for (TClassDeclaration* Class : Emptied) Class->Release();
  };
  FClassList->Clear();
  try {
    for (int32_t I = 0; I < ParentClasses->GetCount(); ++I) FClassList->AddDeclaration(ParentClasses->GetItem(I));
    // The parent itself, under its name as the parent's list does not hold
    // it; the very declaration, so it stays the one the compile resolved.
    if (First != nullptr && FClassList->IndexOfName(First->GetName()) < 0) FClassList->AddDeclaration(First);
  } catch (...) {
    // The old references are also given back when entering fails, so the counts stay balanced.
    GiveBack();
    throw;
  }
  GiveBack();
}

void TClassResolver::ResolveVariableClass(TVariableStorage* Variable) {
  // A variable that already has its class is left alone, so calling this again does no further
  // lookup.
  if (Variable == nullptr || Variable->GetVarType() != tyObject || Variable->GetVarClass() != nullptr) return;
  Variable->SetVarClass(ResolveClass(Variable->GetVarClassName(), Variable->GetPosition()));
}

void TClassResolver::ResolveFunctionClasses(TFunctionDeclaration* Function) {
  if (Function == nullptr) return;
  if (Function->GetReturnType() == tyObject && Function->GetReturnClass() == nullptr)
    Function->SetReturnClass(ResolveClass(Function->GetReturnClassName(), Function->GetPosition()));
  // Parameters are taken as the first GetParamCount() variables of the function; variables after
  // them are not resolved here.
  for (int32_t I = 0; I < Function->GetParamCount(); ++I)
    ResolveVariableClass(Function->GetVariables()->GetVariable(I));
}
