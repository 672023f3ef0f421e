/*
 * Keeps one formula slot in step with its parameter text: it selects and compiles the named entry,
 * fills in its parameters, and writes them back under keys that the loading code understands.
 * Loading runs in two stages, because the parameters exist only once file and entry are known and
 * the formula is selected. Entries and images are looked for on disk first and then among the
 * copies embedded in the reader's text. Plug-in parameters hold parameter lists of their own, so
 * reading, writing and searching recurse through them. After a compile the hooks at the end link
 * the global section's code, size the data block and read the title and other defaults.
 */
#include "fractal/FracAbstractFormula.h"

#include <sys/stat.h>

#include <cstddef>
#include <mutex>
#include <set>
#include <utility>

#include "compiler/CompClassesSettings.h"
#include "compiler/CompConstants.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompImages.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompStorage.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The part after the last folder delimiter.
std::string FileNameOf(const std::string& Path) {
  // "a/b/c.txt" gives "c.txt", a path without a slash comes back whole, and one that ends in a
  // slash gives an empty string.
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// A folder does not count as a file, and a path whose stat call fails for whatever reason counts
// as absent.
bool FileExistsAt(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

// Folder is a leading part of Path, ignoring letter case.
bool LiesInFolder(const std::string& Path, const std::string& Folder) {
  // An empty folder is refused first, since an empty prefix would match every path.
  return !Folder.empty() && Path.size() >= Folder.size() && SameText(Path.substr(0, Folder.size()), Folder);
}

// The configured folders, copied under the configuration's lock; none
// without a configuration.
void GetFormulaFolders(TStringList& Folders) {
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return;
  std::lock_guard Guard(*Manager);
  const TStringList& Configured = Manager->GetFolder()->GetFormulaFolders();
  for (int32_t I = 0; I < Configured.GetCount(); ++I) Folders.Add(Configured[I]);
}

// The string is copied while the lock is held, so callers can use it freely afterwards. Empty
// means that no image folder is known; callers must test for it.
std::string ImageFolder() {
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return std::string();
  std::lock_guard Guard(*Manager);
  return Manager->GetFolder()->GetFolder(foImage);
}

// What a plug-in's class compile tells: the file names it imports go
// through the reader (embedded copies). The slot detaches it once the
// selection is over, so a class kept in the cache reaches no reader that is
// gone.
class TReaderClassListener : public IParserListener {
public:
  // Reader may be null, as for a selection made without parameter text; file names then stay as
  // they are.
  explicit TReaderClassListener(TParReader* Reader) : FReader(Reader) {}
  void ResolveFileName(std::string& FileName) override {
    if (FReader != nullptr) FReader->ResolveFileName(FileName);
  }
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
  void Detach() { FReader = nullptr; }

private:
  // Not owned. Null once detached, which turns ResolveFileName into a no-op.
  TParReader* FReader;
};

// Gives null both for a null parameter and for one of another kind, so callers need only one test.
TClassParam* AsPlugIn(TParam* Param) { return dynamic_cast<TClassParam*>(Param); }

// Searches depth first, so an image inside a nested plug-in counts for the whole slot. The image
// test comes before the cast because image parameters are class parameters too.
bool ListUsesImage(TParamList* List) {
  if (List == nullptr) return false;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TParam* Param = List->GetParam(I);
    if (IsImageParam(Param)) return true;
    if (TClassParam* PlugIn = AsPlugIn(Param); PlugIn != nullptr && ListUsesImage(PlugIn->GetSubParams()))
      return true;
  }
  return false;
}

// Finds the parameter by identity, not by name, as nested lists may repeat a name. An empty result
// means "not in this list", which lets the loop go on to the next plug-in; a hit one level down
// returns as "outer/inner".
std::string PathInList(TParamList* List, TParam* Param) {
  if (List == nullptr) return std::string();
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TParam* Item = List->GetParam(I);
    if (Item == Param) return Item->GetInfo()->GetName();
    if (TClassParam* PlugIn = AsPlugIn(Item); PlugIn != nullptr) {
      const std::string Sub = PathInList(PlugIn->GetSubParams(), Param);
      if (!Sub.empty()) return Item->GetInfo()->GetName() + "/" + Sub;
    }
  }
  return std::string();
}

}  // namespace

// The configuration returned does not contain the default section: that one goes to the caller
// separately through DefaultSection, which takes ownership of it. The ten predefined names in
// Constants are both readable in the global section and registered as constant; pi, e and the
// random range are only made readable.
std::unique_ptr<TCompilerConfiguration> CreateFormulaSlotConfiguration(
    std::unique_ptr<TFormulaSection>& DefaultSection) {
  const TPredefinedSet Constants{preMaxIter, preScreenMax, preWidth, preHeight, preCenter,
                                 preMagn,    preAngle,     preStretch, preSkew, preCalculationPurpose};
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  auto Global = std::make_unique<TFormulaSection>("GLOBAL", stGlobalCode);
  Global->AddReadable(Constants + TPredefinedSet{prePi, preE, preRandomRange});
  Configuration->AddSection(std::move(Global));
  Configuration->AddConstantPredefined(Constants);
  DefaultSection = std::make_unique<TFormulaSection>("DEFAULT", stParamSettings);
  DefaultSection->AddSetting("PRECISION", tyInt);
  return Configuration;
}

TAbstractFormula::TAbstractFormula(TAnimationContainer* Owner, TCompilerConfiguration* Configuration,
                                   TFileTypeId FileType)
    : TCompiler(Owner, Configuration), FFileTypeId(FileType) {
  // Without a Create function FGlobalCode stays null. ExecuteGlobal and LinkSectionCode both
  // accept that and do nothing.
  if (GetExecutableCodeAssemblerClass()->Create != nullptr)
    FGlobalCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
}

TAbstractFormula::~TAbstractFormula() { FGlobalCode.reset(); }

const TFileType* TAbstractFormula::GetFileType() const { return GetFileTypes().GetFileType(FFileTypeId); }

// ---------------------------------------------------------------------------
// The parameter section

void TAbstractFormula::LoadFromPar(TParReader& Reader) {
  std::string Caption, FileName, EntryName;
  ResetSettings();

  std::string Key;
  // An empty key ends a run of items. If the caller has already read the section label, no item is
  // read here and the label is checked at once; otherwise the first read may stop at the label.
  // Text that starts with items and has no label is accepted as well.
  if (Reader.GetSection().empty()) Key = Reader.ReadItem();
  if (Key.empty() && !Reader.GetSection().empty()) {
    const std::string Label = Reader.GetSection();
    bool Fits;
    // Inside and outside slots accept each other's label, so a section saved from one can be
    // loaded into the other.
    switch (FFileTypeId) {
      case fiTransform: Fits = Label == "transform"; break;
      case fiFormula: Fits = Label == "formula"; break;
      case fiInside:
      case fiOutside: Fits = Label == "inside" || Label == "outside"; break;
      default: Fits = false; break;
    }
    if (!Fits) Reader.RaiseInvalid();
    Key = Reader.ReadItem();
  }

  BeginUpdate();
  try {
    // Caption, file name and entry may come in whatever order. The loop stops as soon as both
    // names are known, with Key already on the next item. A p_ or f_ key that comes earlier is
    // passed to ReadParSettings, since there is no formula yet to take it.
    while (!Key.empty() && (FileName.empty() || EntryName.empty())) {
      if (Key == "caption") Caption = Reader.GetValue();
      else if (Key == "filename") FileName = Reader.GetValue();
      else if (Key == "entry") EntryName = Reader.GetValue();
      else ReadParSettings(Reader, Key);
      Key = Reader.ReadItem();
    }
    if (!FileName.empty() && !EntryName.empty()) {
      SelectEntry(&Reader, FileName, EntryName, nullptr, false);
      // ReadParamItem claims each key with a parameter prefix, even when it finds no place for the
      // value, so only the other keys reach ReadParSettings.
      for (; !Key.empty(); Key = Reader.ReadItem())
        if (!ReadParamItem(Reader, Key)) ReadParSettings(Reader, Key);
      // Must follow the selection: SetTitle, which runs when the entry's settings are read,
      // overwrites the caption too. Set any earlier, the saved caption would be lost.
      SetCaption(Caption.empty() ? FTitle : Caption);
    } else {
      ClearFormula();
    }
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate, also when selecting the entry or reading a value
    // throws.
    EndUpdate();
    throw;
  }
  EndUpdate();

  // An EInvalidParFile passes through unchanged; every other Exception is reported through the
  // reader as invalid text, so callers see one kind of failure from this step.
  try {
    ReadAnimatedValues(Reader);
  } catch (const EInvalidParFile&) {
    throw;
  } catch (const Exception&) {
    Reader.RaiseInvalid();
  }
}

// With no options, file names keep their full path, the expanded states are left out, and the
// caption is written only if it differs from the title.
void TAbstractFormula::SaveToPar(TParWriter& Writer) { WritePar(Writer, {}); }

void TAbstractFormula::WritePar(TParWriter& Writer, TFormulaSaveOptions Options) {
  // The order of writing matters: file name and entry must precede the parameters, because
  // LoadFromPar can place p_ and f_ keys only after it has selected the formula.
  switch (FFileTypeId) {
    case fiTransform: Writer.WriteSection("transform"); break;
    case fiFormula: Writer.WriteSection("formula"); break;
    case fiInside: Writer.WriteSection("inside"); break;
    default: Writer.WriteSection("outside"); break;
  }
  // A caption equal to the title can be left out, as loading falls back to the title. WriteQuoted
  // drops quote characters inside the caption.
  if (Options.Contains(fsSaveCaption) || FCaption != FTitle) Writer.WriteQuoted("caption", FCaption);
  WriteParSettings(Writer);
  if (!GetFileName().empty()) Writer.WriteQuoted("filename", MakeStoredFileName(GetFileName(), Options));
  if (!GetEntryName().empty()) Writer.WriteQuoted("entry", GetEntryName());
  WriteParams(Writer, GetParams(), Options, std::string());
}

// ---------------------------------------------------------------------------
// Selecting entries and images

void TAbstractFormula::SelectEntry(TParReader* Reader, const std::string& FileName, const std::string& EntryName,
                                   TClassParam* PlugIn, bool Strict) {
  // With PlugIn set, a class is selected for that parameter; with null, the slot's own formula.
  // Strict matters only for plug-ins: an incompatible class is then thrown to the caller instead
  // of being reported to the reader.
  std::string File = FileName;
  std::string Entry = EntryName;
  if (Reader != nullptr) Reader->ResolveFileName(File);
  const TEntryKind Kind = PlugIn != nullptr ? ekClass : ekEntry;
  const TFileType* Type = PlugIn != nullptr ? GetFileTypes().GetFileType(fiClass) : GetFileType();
  const std::string DeclaredClass = PlugIn != nullptr ? PlugIn->GetInfo()->GetDeclaredClassName() : std::string();
  TStringList Folders;
  GetFormulaFolders(Folders);
  // A reader that offers the same copy again would never end the attempts.
  std::set<std::pair<std::string, std::string>> Tried;

  // Attempt 0 uses the names as given. Each later one starts by asking the reader for an embedded
  // copy, and gives up with EAbortException when there is no reader, no copy, or a pair of names
  // already tried.
  for (int32_t Attempt = 0;; ++Attempt) {
    if (Attempt > 0) {
      // Built before FindEmbeddedEntry, which may change File and Entry, so that the message names
      // the entry that was not found.
      const std::string Description = DescribeEntry(File, Entry, Kind, edaFormulaAuthor);
      if (Reader == nullptr || !Reader->FindEmbeddedEntry(File, Entry, Type, DeclaredClass) ||
          Tried.count({File, Entry}) != 0)
        throw EAbortException(Format("Could not find %s", {Description}));
    }
    Tried.insert({File, Entry});
    try {
      // The search works on a copy, so File still holds the name as asked for if this attempt
      // fails.
      std::string Located = File;
      FileManager()->LocateEntryFile(Folders, Located, Entry, Kind);
      if (PlugIn != nullptr) {
        TClassParamReference* Current = PlugIn->GetReference();
        // A plug-in that already refers to this entry is left alone, which spares a compile and
        // keeps its present parameters.
        if (Current == nullptr || !Current->Matches(Located, Entry)) {
          auto Listener = std::make_shared<TReaderClassListener>(Reader);
          try {
            PlugIn->SetReference(CreateClassParamReference(Located, Entry, Listener));
          } catch (const EClassIncompatibleError&) {
            Listener->Detach();
            if (Strict) throw;
            if (Reader != nullptr) Reader->ReportCompileError(Located, Entry);
          } catch (const ECompileError&) {
            Listener->Detach();
            if (Reader != nullptr) Reader->ReportCompileError(Located, Entry);
          } catch (...) {
            Listener->Detach();
            throw;
          }
          Listener->Detach();
        }
      } else {
        SelectFormula(Located, Entry, Reader);
        if (GetHasError()) {
          // The slot stays selected with its error. The reader names the
          // entry; the error manager keeps the message and its position,
          // unless it shows another object's messages (the slot keeps its
          // error for ShowMessages then).
          if (Reader != nullptr) Reader->ReportCompileError(Located, Entry);
          ClaimMessages();
        }
      }
      // A compile error that was reported also ends here: only an EEntryError leads to an attempt
      // with an embedded copy.
      return;
    } catch (const EEntryError&) {
      // The next attempt asks for an embedded copy.
    }
  }
}

void TAbstractFormula::SelectImage(TParReader* Reader, const std::string& FileName, TClassParam* Param) {
  if (FileName.empty()) {
    Param->ResetToDefault();
    return;
  }
  // Param is touched only after the loop has found a file, so a failed search leaves its present
  // image in place.
  std::string Name = FileName;
  std::string Found;
  bool Embedded = false;
  std::set<std::string> Tried;
  for (;;) {
    Tried.insert(Name);
    // A name that came from the reader is taken as it is, without a look at the disk. On the first
    // pass a virtual name is also taken directly, a relative one is searched for in the tree below
    // the image folder, and an absolute one must exist.
    if (Embedded) {
      Found = Name;
    } else if (Reader != nullptr && !Reader->CanSearchFiles()) {
      // Neither the disk nor in-memory files the reader did not give.
    } else if (TFileManager::IsVirtualName(Name)) {
      Found = Name;
    } else if (IsRelativePath(Name)) {
      const std::string Folder = ImageFolder();
      if (!Folder.empty()) Found = FindFileInTree(Folder, Name);
    } else if (FileExistsAt(Name)) {
      Found = Name;
    }
    if (!Found.empty()) break;
    std::string EntryName;
    // Name is checked after the call, which may have changed it, so a copy offered twice ends the
    // loop. The message uses FileName, the name originally asked for.
    if (Reader == nullptr || !Reader->FindEmbeddedEntry(Name, EntryName, nullptr, std::string()) ||
        Tried.count(Name) != 0)
      throw EAbortException(Format("Could not find %s", {FileName}));
    Embedded = true;
  }
  Param->SetReference(CreateImageParamReference(Found));
}

// ---------------------------------------------------------------------------
// Parameter keys

bool TAbstractFormula::ReadParamItem(TParReader& Reader, const std::string& Key, TParamList* List) {
  TParamCategory Category;
  // "p_size" is parameter "size" and "F_fn" is function "fn". False means only that the key has no
  // such prefix; a value that could not be placed is reported to the reader and still returns
  // true.
  if (Key.size() >= 2 && Key[1] == '_' && (Key[0] == 'p' || Key[0] == 'P')) Category = pcParameter;
  else if (Key.size() >= 2 && Key[1] == '_' && (Key[0] == 'f' || Key[0] == 'F')) Category = pcFunction;
  else return false;
  if (List == nullptr) List = GetParams();
  bool Placed;
  try {
    Placed = ReadParamValue(Reader, Key.substr(2), Category, List);
  } catch (const EInvalidParFile&) {
    // A malformed value is treated like an unknown parameter, so one bad item does not stop the
    // load. An EAbortException for a file that was not found does pass through.
    Placed = false;
  }
  if (!Placed) Reader.ReportMissingParameter(GetFileName(), GetEntryName(), Key);
  return true;
}

bool TAbstractFormula::ReadParamValue(TParReader& Reader, const std::string& Name, TParamCategory Category,
                                      TParamList* List) {
  if (List == nullptr) return false;
  std::string Head, Rest;
  if (SplitParamPath(Name, Head, Rest)) {
    // The head of a path is looked up as a parameter even for an f_ key, since it names a plug-in
    // or a heading. Category applies to the last part: "f_trap.fn" finds parameter "trap", then
    // function "fn" in its list.
    const int32_t Index = List->IndexOfParam(Head, {pcParameter});
    if (Index < 0) return false;
    TParam* Param = List->GetParam(Index);
    if (Rest == "#expanded") {
      auto* Expanding = dynamic_cast<TExpandingParam*>(Param);
      if (Expanding == nullptr) return false;
      Expanding->SetExpanded(Reader.GetValueAsBool());
      return true;
    }
    TClassParam* PlugIn = AsPlugIn(Param);
    if (PlugIn == nullptr) return false;
    return ReadParamValue(Reader, Rest, Category, PlugIn->GetSubParams());
  }

  const int32_t Index = List->IndexOfParam(Name, {Category});
  // The alias search ignores the category, so from here on the parameter's own kind, not the key's
  // prefix, decides how the value is read.
  TParam* Param = Index >= 0 ? List->GetParam(Index) : List->FindParamByAlias(Name);
  if (Param == nullptr) return false;
  switch (Param->GetKind()) {
    case tyComplex:
      Reader.ReadAnimatedComplex(static_cast<TComplexParam*>(Param)->GetTypedValue());
      return true;
    case tyFloat:
      Reader.ReadAnimatedText(static_cast<TFloatParam*>(Param)->GetTypedValue());
      return true;
    case tyInt:
      Reader.ReadAnimatedInteger(static_cast<TIntParam*>(Param)->GetTypedValue());
      return true;
    case tyBool:
      Reader.ReadAnimatedInteger(static_cast<TBoolParam*>(Param)->GetTypedValue());
      return true;
    case tyColor:
      Reader.ReadAnimatedColor(static_cast<TColorParam*>(Param)->GetTypedValue());
      return true;
    case tyFunction:
    case tyColorFunction:
      Reader.ReadAnimatedInteger(static_cast<TFuncParam*>(Param)->GetTypedValue());
      return true;
    case tyClass: {
      TClassParam* PlugIn = AsPlugIn(Param);
      if (PlugIn == nullptr) return false;
      if (IsImageParam(Param)) {
        SelectImage(&Reader, Reader.GetValue(), PlugIn);
      } else {
        std::string File, ClassName;
        SplitEntryReference(Reader.GetValue(), File, ClassName);
        // Selecting a class gives the plug-in its sub-parameters, so this key must come before
        // those that go into them. WriteParams writes them in that order.
        SelectEntry(&Reader, File, ClassName, PlugIn, false);
      }
      return true;
    }
    default:
      return false;
  }
}

void TAbstractFormula::WriteParams(TParWriter& Writer, TParamList* List, TFormulaSaveOptions Options,
                                   const std::string& Prefix) {
  if (List == nullptr) return;
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TParam* Param = List->GetParam(I);
    const std::string Name = Param->GetInfo()->GetName();
    // Prefix holds the path of the enclosing plug-ins with its closing dot: "trap." and "size"
    // give "p_trap.size". Functions change the first letter to f below.
    std::string Key = "p_" + Prefix + Name;
    switch (Param->GetKind()) {
      case tyComplex:
        Writer.WriteAnimatedComplex(Key, static_cast<TComplexParam*>(Param)->GetTypedValue());
        break;
      case tyFloat:
        Writer.WriteAnimatedFloat(Key, static_cast<TFloatParam*>(Param)->GetTypedValue());
        break;
      case tyInt:
        Writer.WriteAnimatedInteger(Key, static_cast<TIntParam*>(Param)->GetTypedValue());
        break;
      case tyBool:
        Writer.WriteAnimatedInteger(Key, static_cast<TBoolParam*>(Param)->GetTypedValue());
        break;
      case tyColor:
        Writer.WriteAnimatedColor(Key, static_cast<TColorParam*>(Param)->GetTypedValue());
        break;
      case tyFunction:
      case tyColorFunction:
        Key[0] = 'f';
        Writer.WriteAnimatedInteger(Key, static_cast<TFuncParam*>(Param)->GetTypedValue());
        break;
      case tyHeading:
        if (Options.Contains(fsSaveFormulaUIState))
          Writer.WriteBool(Key + ".#expanded", static_cast<THeadingParam*>(Param)->GetExpanded());
        break;
      case tyClass: {
        TClassParam* PlugIn = AsPlugIn(Param);
        if (PlugIn == nullptr) break;
        if (IsImageParam(Param)) {
          TSystemImageClass* Image = GetImageParamClass(Param);
          std::string File = Image != nullptr ? Image->GetImageFileName() : std::string();
          // Only images inside the image folder may lose their path, because SelectImage looks for
          // relative names there. An image from elsewhere could not be found again by its bare
          // name.
          if (LiesInFolder(File, ImageFolder())) File = MakeStoredFileName(File, Options);
          Writer.WriteQuoted(Key, File);
          break;
        }
        TAbstractClassDeclaration* Class = PlugIn->GetClass();
        // A plug-in whose class cannot be chosen gets no reference, but its sub-parameters are
        // still written.
        if (PlugIn->GetInfo()->GetSelectable() && Class != nullptr)
          Writer.WriteQuoted(Key, MakeEntryReference(MakeStoredFileName(Class->GetFileName(), Options), Class->GetName()));
        if (Options.Contains(fsSaveFormulaUIState)) Writer.WriteBool(Key + ".#expanded", PlugIn->GetExpanded());
        WriteParams(Writer, PlugIn->GetSubParams(), Options, Prefix + Name + ".");
        break;
      }
      default:
        break;
    }
  }
}

void TAbstractFormula::ReadPlugInPar(TParReader& Reader, TClassParam* Param) {
  BeginUpdate();
  try {
    std::string Key;
    if (Reader.GetSection().empty()) Key = Reader.ReadItem();
    if (Key.empty() && !Reader.GetSection().empty()) {
      if (Reader.GetSection() != "plugin") Reader.RaiseInvalid();
      Key = Reader.ReadItem();
    }
    std::string FileName, ClassName;
    // The step reads the next item even after the second name has arrived, so the parameter loop
    // below starts with the first item not yet handled. Unknown keys before that point are
    // skipped.
    for (; !Key.empty() && (FileName.empty() || ClassName.empty()); Key = Reader.ReadItem()) {
      if (Key == "filename") FileName = Reader.GetValue();
      else if (Key == "class") ClassName = Reader.GetValue();
    }
    if (FileName.empty() || ClassName.empty()) {
      Param->ResetToDefault();
    } else {
      SelectEntry(&Reader, FileName, ClassName, Param, true);
      for (; !Key.empty(); Key = Reader.ReadItem())
        if (!ReadParamItem(Reader, Key, Param->GetSubParams())) Reader.RaiseInvalid();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAbstractFormula::WritePlugInPar(TParWriter& Writer, TClassParam* Param) {
  const TFormulaSaveOptions Options{fsSaveRelativePaths, fsSaveFormulaUIState};
  TAbstractClassDeclaration* Class = Param->GetClass();
  Writer.WriteSection("plugin");
  // Without a class both names are written empty, which ReadPlugInPar reads as a reset to the
  // default.
  Writer.WriteQuoted("filename", MakeStoredFileName(Class != nullptr ? Class->GetFileName() : std::string(), Options));
  Writer.WriteQuoted("class", Class != nullptr ? Class->GetName() : std::string());
  WriteParams(Writer, Param->GetSubParams(), Options, std::string());
}

// ---------------------------------------------------------------------------
// Other operations

void TAbstractFormula::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TAbstractFormula::SetTitle(const std::string& Value) {
  // Both are compared because the title also replaces a custom caption: with title "A" and caption
  // "B", setting "A" again must still bring the caption back to "A".
  if (Value == FTitle && Value == FCaption) return;
  FTitle = Value;
  FCaption = Value;
  Changed();
}

// These paths join names with "/", unlike the dots in parameter keys, and are the form
// FindParamByPath takes.
std::string TAbstractFormula::GetParamPath(TParam* Param) { return PathInList(GetParams(), Param); }

TParam* TAbstractFormula::FindParamByPath(const std::string& Path) {
  TParamList* List = GetParams();
  std::string Rest = Path;
  for (;;) {
    if (List == nullptr) return nullptr;
    // Each round resolves one name: "trap/size" finds "trap", moves to its sub-parameters and
    // looks up "size" there. The result is null when a name is unknown or when a name before the
    // last is not a plug-in.
    const size_t Slash = Rest.find('/');
    const std::string Head = Rest.substr(0, Slash);
    const int32_t Index = List->IndexOfParam(Head, {pcParameter, pcFunction});
    if (Index < 0) return nullptr;
    TParam* Param = List->GetParam(Index);
    if (Slash == std::string::npos) return Param;
    TClassParam* PlugIn = AsPlugIn(Param);
    if (PlugIn == nullptr) return nullptr;
    List = PlugIn->GetSubParams();
    Rest = Rest.substr(Slash + 1);
  }
}

void TAbstractFormula::AssignConfiguration(TFloatConfiguration* FloatConfiguration, TFormulaConstants* Constants) {
  BeginUpdate();
  try {
    GetFloatConfiguration()->Assign(*FloatConfiguration);
    GetConstants()->Assign(*Constants);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAbstractFormula::ExecuteGlobal(TCommonFractalVars* Vars) {
  if (FGlobalCode) FGlobalCode->Execute(Vars);
}

void TAbstractFormula::LinkSectionCode(TExecutableCodeAssembler* Image, TRoutineAssembler* Code, bool WithFrame) {
  if (Image == nullptr) return;
  // The reset comes before the test of Code, so a formula without this section leaves an empty
  // image instead of the code of the previous compile.
  Image->Reset();
  if (Code == nullptr) return;
  if (WithFrame) {
    Image->EmitLocalPrologue(nullptr, nullptr, Code->GetFrameSize());
    Image->EmitLoadInstance(GetInstanceOffset());
    Image->AppendCode(Code);
    // The framed form loads the instance again from FormulaInstance after the section's code,
    // which ran with this slot's own instance offset.
    Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
    Image->EmitLocalEpilogue(nullptr);
  } else {
    Image->EmitPrologue(Code->GetUsedRegisters(), Code->GetFrameSize());
    Image->EmitLoadInstance(GetInstanceOffset());
    Image->AppendCode(Code);
    Image->EmitEpilogue();
    Image->EmitReturn();
  }
  Image->GetCode();
}

std::string TAbstractFormula::MakeStoredFileName(const std::string& Path, TFormulaSaveOptions Options) {
  // The relative form keeps the file name alone, not a path relative to some folder.
  if (Options.Contains(fsSaveRelativePaths)) return FileNameOf(Path);
  return Path;
}

// ---------------------------------------------------------------------------
// Compiler hooks

void TAbstractFormula::ApplySetting(const std::string& Name, TConstant* Value) {
  if (!SameText(Name, "PRECISION")) return;
  // A PRECISION value that is not an integer constant is ignored.
  if (auto* Int = dynamic_cast<TIntConstant*>(Value); Int != nullptr) SetPrecisionDigits(Int->GetIntValue());
}

void TAbstractFormula::CodeCompiled() {
  TCompilerBackEnd* BackEnd = GetBackEnd();
  LinkSectionCode(FGlobalCode.get(), BackEnd->FindSectionCode("GLOBAL"), false);
  TStorageAllocator* Storage = BackEnd->GetStorageAllocator();
  FRunTimeError = reNone;
  FDataSize = 0;
  if (Storage != nullptr) {
    // Rounds up to a multiple of 16: 0 stays 0, 16 stays 16, and 17 becomes 32. The sum is kept in
    // 64 bits, and a larger size is capped at 2147483632, the highest multiple of 16 that fits the
    // field.
    const int64_t Size = (Storage->GetDataSize() + 15) / 16 * 16;
    FDataSize = Size > INT32_MAX ? INT32_MAX / 16 * 16 : static_cast<int32_t>(Size);
    if (Storage->GetExceeded()) FRunTimeError = reStorageExceeded;
  }
  FUsesImageParameter = ListUsesImage(GetParams());
}

void TAbstractFormula::ReadSettings() {
  ICompilerFrontEnd* FrontEnd = GetFrontEnd();
  TFormulaSettingReader Settings(FrontEnd != nullptr ? FrontEnd->GetSectionSettings("DEFAULT") : nullptr);
  ReadDefaultSettings(Settings);
  // Must come after all reads, as a setting counts as used only once it has been asked for.
  Settings.CheckAllUsed();
}

void TAbstractFormula::ReadDefaultSettings(TFormulaSettingReader& Settings) {
  const bool NoFormula = GetEmpty() || GetEntryName().empty();
  const std::string Title = Settings.ReadString("TITLE", GetEntryName());
  SetTitle(NoFormula ? std::string("(None)") : Title);
  FHelpFile = Settings.ReadString("HELPFILE", std::string());
  FHelpTopic = Settings.ReadString("HELPTOPIC", std::string());
  FRender = Settings.ReadBool("RENDER", true);
  // The value is dropped; reading it keeps a RATING setting from counting as unused in
  // CheckAllUsed.
  Settings.ReadIdentifier("RATING", std::string());
  FPrecisionDigits = 0;
}
