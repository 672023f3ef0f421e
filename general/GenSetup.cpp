/*
 * Keeps the program's settings in sections and moves them between memory and the user's registry
 * key. A section's Serialize passes each value to the serializer and assigns back what it returns,
 * so one method serves both loading and saving and the two cannot drift apart. TConfigManager owns
 * the sections and runs them under its lock, with a reader in Load and a writer in Save.
 * CreateSections has to run before either. SetConfigManager installs the one global manager, loads
 * it and arranges for it to be saved at exit and then freed.
 */
#include "general/GenSetup.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "general/CommonUtils.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "general/RegistrySerializers.h"
#include "general/ShellUtils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

int32_t AtLeast(int32_t Value, int32_t Min) { return std::max(Value, Min); }

// The static is made on the first call, so SetServerFilterListClass works from any module's
// start-up code, whatever the order of initialisation.
TServerFilterListClass& ServerFilterListClass() {
  static TServerFilterListClass Class;
  return Class;
}

// Null until a maker is installed; until then SetPassword produces an empty key.
std::atomic<TServerPasswordKeyMaker> PasswordKeyMaker{nullptr};

// 64 hexadecimal digits: what a key maker makes.
bool IsPasswordKeyText(const std::string& Text) {
  // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 can be.
  // Both letter cases pass.
  return Text.size() == 64 && std::all_of(Text.begin(), Text.end(), [](char C) { return std::isxdigit(static_cast<unsigned char>(C)) != 0; });
}

struct TFolderKey {
  TFolderType Type;
  const char* Key;
};
// Each row names its own type, so the order is free, but each folder type needs a row: a missing
// one would be zero-filled and have a null key. The keys are the stored names, so changing one
// loses the folder a user has saved under it.
constexpr TFolderKey FolderKeys[FolderTypeCount] = {
    {foOpen, "Open"},
    {foFractal, "Fractal"},
    {foExport, "Export"},
    {foSystem, "System"},
    {foParameters, "Parameter"},
    {foGradient, "Gradient"},
    {foFormula, "Formula"},
    {foFormulaPublic, "FormulaPublic"},
    {foFormulaHelp, "FormulaHelp"},
    {foImage, "Image"},
};

// The order gives the indexes of GetPreviewFileType, whose bounds check and the loop in Serialize
// both count on three entries.
constexpr TFileTypeId PreviewFileTypes[3] = {fiTransform, fiFormula, fiColoring};

// The folder a search path names, ending with "/": a relative path is taken
// below the application folder (the folder that holds the bundle).
std::string FolderSetupSearchFolder(const std::string& Path) {
  const std::string Folder = AddPathDelimiter(Path);
  // Nothing is put between the two parts, so GetApplicationFolder has to end with a delimiter.
  return IsRelativePath(Folder) ? GetApplicationFolder() + Folder : Folder;
}

// Two folders ending with "/" that name the same place as written ("." and
// ".." steps and doubled delimiters count for nothing; links are not
// followed).
bool FolderSetupSameFolder(const std::string& A, const std::string& B) {
  // "/a/./b/" and "/a/c/../b//" both become "/a/b/". Without its last delimiter a path would
  // normalise to "/a/b" and compare as different, which is why both must end with one.
  return std::filesystem::path(A).lexically_normal() == std::filesystem::path(B).lexically_normal();
}

// Module state: freed by the module finalisation, never by a static destructor.
TConfigManager* GlobalManager = nullptr;

void FreeGlobalManager() {
  // The global is cleared before Owned destroys the manager at the end of the scope, so code run
  // by the destructors gets null from GetConfigManager and not a half-destroyed object.
  std::unique_ptr<TConfigManager> Owned(GlobalManager);
  GlobalManager = nullptr;
}

void SaveGlobalManager() {
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return;
  try {
    Manager->Save();
  } catch (const std::exception& E) {
    // Nobody is left to tell but the error output.
    std::fprintf(stderr, "Settings not saved: %s\n", E.what());
  }
}

}  // namespace

int32_t DefaultMaxThreadsEx(int32_t ProcessorCount) {
  // Small machines get four threads per processor up to 8, larger ones one per processor: 1 gives
  // 4, 2 and 4 give 8, and 16 gives 16.
  return std::max(ProcessorCount, std::min(4 * ProcessorCount, 8));
}

int32_t DefaultMinThreads(int32_t ProcessorCount) { return ProcessorCount; }

// --- Sections ---------------------------------------------------------------------

void TGeneralConfiguration::Serialize(TSettingSerializer* S) {
  GenerateSSE2Code = S->SerializeBool("GenerateSSE2Code", GenerateSSE2Code, true);
  GenerateWarnings = S->SerializeBool("GenerateWarnings", GenerateWarnings, false);
  Owner = S->SerializeString("Owner", Owner, "");
  // The limits are applied to what the serializer returns, so a stored value out of range is
  // pulled to the nearest bound: 5 becomes 10.
  RunTimeMessageCount = ClampInteger(S->SerializeInteger("RunTimeMessageCount", RunTimeMessageCount, 100), 10, 1000000);
  RunTimeMessagePosition = S->SerializeBool("RunTimeMessagePosition", RunTimeMessagePosition, true);
}

void TFractalConfiguration::Serialize(TSettingSerializer* S) {
  const int32_t N = GetProcessorCount();
  // The number is limited before the cast, so a damaged store cannot produce a mode without an
  // enumerator. The other enumerations below are treated the same way.
  Animation = static_cast<TAnimationMode>(ClampInteger(S->SerializeInteger("Animation", Animation, animSingleLayer), 0, 2));
  AnimationDuration = ClampInteger(S->SerializeInteger("AnimationDuration", AnimationDuration, 1000), 100, 10000);
  AnimationLimitSize = S->SerializeBool("AnimationLimitSize", AnimationLimitSize, true);
  AnimationMaxHeight = AtLeast(S->SerializeInteger("AnimationMaxHeight", AnimationMaxHeight, 768), 120);
  AnimationMaxWidth = AtLeast(S->SerializeInteger("AnimationMaxWidth", AnimationMaxWidth, 1024), 160);
  ArbitraryPrecision = static_cast<TArbitraryPrecision>(
      ClampInteger(S->SerializeInteger("ArbitraryPrecision", ArbitraryPrecision, apUseWhenNecessary), 0, 2));
  // Keeps the low 24 bits: 0xFF102030 becomes 0x102030.
  BackgroundColor = S->SerializeInteger("BackgroundColor", BackgroundColor, 0) & 0xFFFFFF;
  CompressParameters = S->SerializeBool("CompressParameters", CompressParameters, true);
  DefaultAntiAliasing = S->SerializeBool("DefaultAntiAliasing", DefaultAntiAliasing, true);
  DefaultComments = S->SerializeString("DefaultComments", DefaultComments, "");
  DefaultCopyright = S->SerializeString("DefaultCopyright", DefaultCopyright, "Copyright");
  DefaultEntry = S->SerializeString("DefaultEntry", DefaultEntry, "");
  DefaultFile = S->SerializeString("DefaultFile", DefaultFile, "");
  DefaultGamma = static_cast<double>(LimitExtended(S->SerializeFloat("DefaultGamma", DefaultGamma, 2.2), 0.1, 10));
  DefaultHeight = AtLeast(S->SerializeInteger("DefaultHeight", DefaultHeight, 600), 30);
  DefaultResolution =
      static_cast<double>(LimitExtended(S->SerializeFloat("DefaultResolution", DefaultResolution, 300), 1, 10000));
  DefaultWidth = AtLeast(S->SerializeInteger("DefaultWidth", DefaultWidth, 800), 40);
  EnablePerturbation = S->SerializeBool("EnablePerturbation", EnablePerturbation, true);
  EnableSeriesApproximation = S->SerializeBool("EnableSeriesApproximation", EnableSeriesApproximation, true);
  // Each of the two thread counts is limited by itself. The defaults satisfy MinThreads <=
  // MaxThreadsEx, but stored values need not, so code using them cannot count on that order.
  MaxThreadsEx = AtLeast(S->SerializeInteger("MaxThreadsEx", MaxThreadsEx, DefaultMaxThreadsEx(N)), 1);
  MinThreads = AtLeast(S->SerializeInteger("MinThreads", MinThreads, DefaultMinThreads(N)), 1);
  SoundEnabled = S->SerializeBool("SoundEnabled", SoundEnabled, false);
  SoundFile = S->SerializeString("SoundFile", SoundFile, "");
  UseParameterAntiAliasing = S->SerializeBool("UseParameterAntiAliasing", UseParameterAntiAliasing, true);
  UseParameterAspect = S->SerializeBool("UseParameterAspect", UseParameterAspect, true);
  UseParameterGamma = S->SerializeBool("UseParameterGamma", UseParameterGamma, true);
  UseParameterResolution = S->SerializeBool("UseParameterResolution", UseParameterResolution, true);
  UseParameterSize = S->SerializeBool("UseParameterSize", UseParameterSize, false);
  ZoomDestination = static_cast<TZoomDestination>(
      ClampInteger(S->SerializeInteger("ZoomDestination", ZoomDestination, zoomToMouse), 0, 1));
  ZoomFactor = static_cast<TZoomFactor>(ClampInteger(S->SerializeInteger("ZoomFactor", ZoomFactor, zoom2x), 0, 4));
  ZoomShiftFactor =
      static_cast<TZoomFactor>(ClampInteger(S->SerializeInteger("ZoomShiftFactor", ZoomShiftFactor, zoom4x), 0, 4));
}

std::string TFractalConfiguration::GetDefaultComments() const {
  // The placeholder is filled in at each call, so the stored comment keeps it and the text follows
  // the current year and owner.
  return ReplaceText(DefaultComments, "$COPYRIGHT", GetCopyrightText());
}

std::string TFractalConfiguration::GetCopyrightText() const {
  // The owner's name lives in the general section and is reached through the manager; a section
  // that no manager has adopted gives an empty name.
  return FormatCopyright(DefaultCopyright, FManager != nullptr ? FManager->GetGeneral()->Owner : std::string());
}

std::string TFractalConfiguration::FormatCopyright(const std::string& Copyright, const std::string& Owner) {
  uint16_t Year, Month, Day;
  DecodeDate(Now(), Year, Month, Day);
  return Format("%s \xC2\xA9 %d by %s.", {Copyright, static_cast<int32_t>(Year), Owner});
}

void TGradientConfiguration::Serialize(TSettingSerializer* S) {
  DefaultEntry = S->SerializeString("DefaultEntry", DefaultEntry, "");
  DefaultFile = S->SerializeString("DefaultFile", DefaultFile, "");
}

void TEditorConfiguration::Serialize(TSettingSerializer* S) {
  TabSize = ClampInteger(S->SerializeInteger("TabSize", TabSize, 2), 1, 16);
}

const TFileType* TBrowserConfiguration::GetPreviewFileType(int32_t Index) {
  // The 2 is the last index of PreviewFileTypes and has to change with it.
  if (Index < 0 || Index > 2) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return GetFileTypes().GetFileType(PreviewFileTypes[Index]);
}

void TBrowserConfiguration::Serialize(TSettingSerializer* S) {
  for (int32_t I = 0; I < 3; ++I) {
    const TFileType* Type = GetPreviewFileType(I);
    const TFileTypeId Id = Type->Id;
    // In memory the arrays are indexed by type id, but the stored names are built from the type's
    // Name, so renaming a file type loses its saved preview settings.
    PreviewEntries[Id] = S->SerializeString(Type->Name + "PreviewEntry", PreviewEntries[Id], "");
    PreviewFileNames[Id] = S->SerializeString(Type->Name + "PreviewFileName", PreviewFileNames[Id], "");
    PreviewFormulaContexts[Id] =
        S->SerializeBool(Type->Name + "PreviewFormulaContext", PreviewFormulaContexts[Id], true);
  }
  PreviewCacheSize = ClampInteger(S->SerializeInteger("PreviewCacheSize", PreviewCacheSize, 1024), 0, 1000000);
  // The cast again follows the limits, so only 0 and 1 reach the enumeration.
  PreviewCacheUsage =
      static_cast<TPreviewCacheUsage>(ClampInteger(S->SerializeIntegerValue("PreviewCacheUsage", PreviewCacheUsage), 0, 1));
  PreviewHeight = S->SerializeInteger("PreviewHeight", PreviewHeight, 90);
  PreviewWidth = S->SerializeInteger("PreviewWidth", PreviewWidth, 120);
}

const std::string& TBrowserConfiguration::GetPreviewEntry(const TFileType* FileType) const {
  // File types with the same root share one setting; the other getters and the setters look it up
  // the same way. Only the ids in PreviewFileTypes are stored by Serialize, so a value set for
  // another root lasts no longer than this object.
  return PreviewEntries[FileType->GetRootType()->Id];
}

const std::string& TBrowserConfiguration::GetPreviewFileName(const TFileType* FileType) const {
  return PreviewFileNames[FileType->GetRootType()->Id];
}

bool TBrowserConfiguration::GetPreviewFormulaContext(const TFileType* FileType) const {
  return PreviewFormulaContexts[FileType->GetRootType()->Id];
}

void TBrowserConfiguration::SetPreviewEntry(const TFileType* FileType, const std::string& Text) {
  PreviewEntries[FileType->GetRootType()->Id] = Text;
}

void TBrowserConfiguration::SetPreviewFileName(const TFileType* FileType, const std::string& Text) {
  PreviewFileNames[FileType->GetRootType()->Id] = Text;
}

void TBrowserConfiguration::SetPreviewFormulaContext(const TFileType* FileType, bool Value) {
  PreviewFormulaContexts[FileType->GetRootType()->Id] = Value;
}

void TRenderConfiguration::SetJobCount(int32_t Count) {
  // A negative count empties the list. Growing adds default states and shrinking drops jobs from
  // the end; a reference obtained from Job must not be kept across this call, as the elements may
  // move.
  FJobs.resize(static_cast<size_t>(std::max(Count, 0)));
}

TRenderJobState& TRenderConfiguration::Job(int32_t Index) {
  if (Index < 0 || Index >= GetJobCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FJobs[static_cast<size_t>(Index)];
}

const TRenderJobState& TRenderConfiguration::Job(int32_t Index) const {
  // The cast only shares the bounds check with the other overload, which changes nothing itself.
  return const_cast<TRenderConfiguration*>(this)->Job(Index);
}

bool TRenderConfiguration::GetJobCalculating(int32_t Index) const { return Job(Index).Calculating; }
int32_t TRenderConfiguration::GetJobId(int32_t Index) const { return Job(Index).JobId; }
void TRenderConfiguration::SetJobCalculating(int32_t Index, bool Value) { Job(Index).Calculating = Value; }
void TRenderConfiguration::SetJobId(int32_t Index, int32_t Value) { Job(Index).JobId = Value; }

// The count comes first because it sizes the list the loop fills. Jobs are stored under numbered
// names, so 2 jobs use JobId0 and JobId1; names with higher numbers are not visited.
void TRenderConfiguration::Serialize(TSettingSerializer* S) {
  // A damaged store must not make the queue allocate billions of jobs.
  SetJobCount(std::min(S->SerializeInteger("JobCount", GetJobCount(), 0), MaxRenderJobs));
  for (int32_t I = 0; I < GetJobCount(); ++I) {
    TRenderJobState& J = FJobs[static_cast<size_t>(I)];
    J.Calculating = S->SerializeBool("JobCalculating" + IntToStr(I), J.Calculating, false);
    J.JobId = S->SerializeInteger("JobId" + IntToStr(I), J.JobId, 0);
  }
  SoundEnabled = S->SerializeBool("SoundEnabled", SoundEnabled, false);
  SoundFile = S->SerializeString("SoundFile", SoundFile, "");
}

void TFolderConfiguration::SetFolder(TFolderType FolderType, const std::string& Folder) {
  // Stored as given: the closing delimiter is added in Serialize, not here. The rebuild keeps
  // FFormulaFolders, which holds a copy of the formula folder, in step.
  FFolders[FolderType] = Folder;
  UpdateFormulaFolders();
}

// Splits at semicolons and drops blank parts. For " a ;; /b " the stored text becomes "a; /b", and
// the list holds "a/" below the application folder, then "/b/", then the shipped folder. Text is
// read to its end before FSearchPathsText is assigned, so passing the current text itself works.
void TFolderConfiguration::SetSearchPathsText(const std::string& Text) {
  std::string Written;
  FSearchPaths.Clear();
  size_t From = 0;
  // The test is <= so that a last part without a semicolon, even an empty one, still gets its
  // turn; From then becomes size + 1 and ends the loop.
  while (From <= Text.size()) {
    size_t To = Text.find(';', From);
    if (To == std::string::npos) To = Text.size();
    const std::string Part = Trim(std::string_view(Text).substr(From, To - From));
    if (!Part.empty()) {
      if (!Written.empty()) Written += "; ";
      Written += Part;
      FSearchPaths.Add(FolderSetupSearchFolder(Part));
    }
    From = To + 1;
  }
  // Without a path of the user's the list is the shipped collection alone,
  // and the setting says so.
  FSearchPathsText = Written.empty() ? std::string(ShippedFormulaSearchPath) : Written;
  // The shipped folder is appended only when no path names it already, so a user who lists it
  // decides its place in the search order. The addition goes into the list alone and does not
  // change the text that is saved.
  const std::string Shipped = FolderSetupSearchFolder(ShippedFormulaSearchPath);
  bool Named = false;
  for (int32_t I = 0; I < FSearchPaths.GetCount() && !Named; ++I)
    Named = FolderSetupSameFolder(FSearchPaths[I], Shipped);
  if (!Named) FSearchPaths.Add(Shipped);
  UpdateFormulaFolders();
}

void TFolderConfiguration::UpdateFormulaFolders() {
  FFormulaFolders.Clear();
  // The user's own formula folder comes first, ahead of the search paths. It is added even when
  // empty, so the list has at least one entry.
  FFormulaFolders.Add(FFolders[foFormula]);
  FFormulaFolders.AddStrings(FSearchPaths);
}

void TFolderConfiguration::Serialize(TSettingSerializer* S) {
  for (const TFolderKey& F : FolderKeys) {
    // The documents folder's path also before it exists: the settings are
    // read before the first start's setup makes it, and an empty default
    // would be stored and kept.
    const std::string Default =
        F.Type == foOpen || F.Type == foExport ? GetSpecialFolderPath(sfPersonal) : std::string();
    // Written directly and not through SetFolder, which would rebuild the formula folders once for
    // each entry.
    FFolders[F.Type] = AddPathDelimiter(S->SerializeString(F.Key, FFolders[F.Type], Default));
  }
  // Has to follow the loop: it also rebuilds FFormulaFolders, which until now holds the old
  // formula folder.
  SetSearchPathsText(S->SerializeStringValue("SearchPaths", GetSearchPathsText()));
  RememberExportFolder = S->SerializeBool("RememberExportFolder", RememberExportFolder, true);
  RememberFractalFolder = S->SerializeBool("RememberFractalFolder", RememberFractalFolder, true);
  RememberOpenFolder = S->SerializeBool("RememberOpenFolder", RememberOpenFolder, true);
  ImageImportFolder = S->SerializeStringValue("ImageImportFolder", ImageImportFolder);
}

// Call it before a TServerConfiguration is built: the constructor makes its filter list from the
// class set at that moment, whereas Serialize looks the class up anew each time.
void SetServerFilterListClass(const TServerFilterListClass& Class) { ServerFilterListClass() = Class; }

TServerPasswordKeyMaker SetServerPasswordKeyMaker(TServerPasswordKeyMaker Maker) {
  // Returns the previous maker, so a caller can put it back later.
  return PasswordKeyMaker.exchange(Maker);
}

void TServerConfiguration::SetPassword(const std::string& Password) {
  // Loaded once, so the null test and the call see the same maker even if another thread exchanges
  // it in between. Only the derived key is kept, not the password.
  const TServerPasswordKeyMaker Maker = PasswordKeyMaker.load();
  PasswordKey = Password.empty() || Maker == nullptr ? std::string() : Maker(Password);
}

TServerConfiguration::TServerConfiguration() {
  const TServerFilterListClass& Class = ServerFilterListClass();
  // Without a registered class FFilters stays null, which Serialize checks for.
  if (Class.Create != nullptr) FFilters = Class.Create();
}

TServerConfiguration::~TServerConfiguration() = default;

void TServerConfiguration::Serialize(TSettingSerializer* S) {
  // A section that has no manager uses version 0, which then appears in the default log folder's
  // name.
  const int32_t MajorVersion = FManager != nullptr ? FManager->GetMajorVersion() : 0;
  FilterEnabled = S->SerializeBool("FilterEnabled", FilterEnabled, false);
  LogEnabled = S->SerializeBool("LogEnabled", LogEnabled, true);
  // The default log lies in the program's folder of the user's data home,
  // where the automatic setup puts it, whether it exists yet or not (the
  // server makes it when it opens the log): read before any folder is made,
  // an existing folder would be missing in a fresh home and the name would
  // be relative to wherever the program was started.
  const std::string DataHome = GetSpecialFolderPath(sfApplicationData);
  LogFileName = S->SerializeString(
      "LogFileName", LogFileName,
      DataHome.empty() ? std::string()
                       : CombinePath3(DataHome, Format("Korvexalinth %d", {MajorVersion}), "Server.log"));
  PasswordKey = S->SerializeString("Key", PasswordKey, "");
  // A key of the wrong form counts as absent. This has to happen before the next test, or a
  // damaged key would keep a typed password from being used.
  if (!IsPasswordKeyText(PasswordKey)) PasswordKey.clear();
  if (PasswordKey.empty()) {
    // Looked up only when there is no usable key: a password typed into the store is turned into a
    // key here and held in a local variable only. The key maker must be installed before loading,
    // or the key stays empty.
    const std::string Typed = S->SerializeString("Password", "", "");
    if (!Typed.empty()) SetPassword(Typed);
  }
  PasswordRequired = S->SerializeBool("PasswordRequired", PasswordRequired, false);
  Port = S->SerializeInteger("Port", Port, 8691);
  Priority = ClampInteger(S->SerializeInteger("Priority", Priority, 2), 0, 3);
  ReceiveBudget = ClampInteger(S->SerializeInteger("ReceiveBudget", ReceiveBudget, 512), 1, 1 << 20);
  MessageDeadline = ClampInteger(S->SerializeInteger("MessageDeadline", MessageDeadline, 60), 1, 86400);
  // Unlike the limits around it, this one may be 0.
  MinTransferRate = ClampInteger(S->SerializeInteger("MinTransferRate", MinTransferRate, 64), 0, 1 << 20);
  MaxLoginsPerAddress = ClampInteger(S->SerializeInteger("MaxLoginsPerAddress", MaxLoginsPerAddress, 8), 1, 1024);
  const TServerFilterListClass& Class = ServerFilterListClass();
  // The filter list needs the structured interface. With a serializer that lacks it the filters
  // are skipped, and the plain values above are still handled.
  auto* Structured = dynamic_cast<TStructuredSerializer*>(S);
  if (FFilters && Class.Serialize != nullptr && Structured != nullptr) Class.Serialize(FFilters.get(), Structured);
}

// --- Manager ------------------------------------------------------------------------

TConfigManager::TConfigManager(std::string KeyPath) : FKeyPath(std::move(KeyPath)) {}

TConfigManager::~TConfigManager() {
  // Released in the body, while the manager's other members still exist, because the fractal and
  // server sections hold a pointer back to it.
  FServer.reset();
  FFolder.reset();
  FGeneral.reset();
  FRender.reset();
  FBrowser.reset();
  FEditor.reset();
  FGradient.reset();
  FFractal.reset();
}

// Must run before Load or Save, which hand these pointers to the serializer. Two sections get a
// way back to the manager: the fractal section asks it for the owner's name, the server section
// for the major version. The owner's name is available only after FGeneral has been made as well.
void TConfigManager::CreateSections() {
  FFractal = CreateFractalConfiguration();
  FFractal->FManager = this;
  FGradient = CreateGradientConfiguration();
  FEditor = CreateEditorConfiguration();
  FBrowser = CreateBrowserConfiguration();
  FRender = std::make_unique<TRenderConfiguration>();
  FGeneral = CreateGeneralConfiguration();
  FFolder = std::make_unique<TFolderConfiguration>();
  FServer = std::make_unique<TServerConfiguration>();
  FServer->FManager = this;
}

std::unique_ptr<TBrowserConfiguration> TConfigManager::CreateBrowserConfiguration() {
  return std::make_unique<TBrowserConfiguration>();
}
std::unique_ptr<TEditorConfiguration> TConfigManager::CreateEditorConfiguration() {
  return std::make_unique<TEditorConfiguration>();
}
std::unique_ptr<TFractalConfiguration> TConfigManager::CreateFractalConfiguration() {
  return std::make_unique<TFractalConfiguration>();
}
std::unique_ptr<TGeneralConfiguration> TConfigManager::CreateGeneralConfiguration() {
  return std::make_unique<TGeneralConfiguration>();
}
std::unique_ptr<TGradientConfiguration> TConfigManager::CreateGradientConfiguration() {
  return std::make_unique<TGradientConfiguration>();
}

std::shared_ptr<IStructuredSerializer> TConfigManager::CreateReader(const std::string& SubKey) const {
  // The two parts are joined as they are, so a SubKey that is not empty must bring its own
  // separator unless FKeyPath ends with one.
  return CreateRegistryReader(FKeyPath + SubKey, HKEY_CURRENT_USER);
}

std::shared_ptr<IStructuredSerializer> TConfigManager::CreateWriter(const std::string& SubKey) const {
  return CreateRegistryWriter(FKeyPath + SubKey, HKEY_CURRENT_USER);
}

// Writing passes every value through the sections' settings methods too,
// which rebuild derived lists (the formula folders): both run under the
// manager's lock, which readers on other threads take.
void TConfigManager::Load() {
  auto Reader = CreateReader("");
  // The reader is opened before the lock is taken, so other threads do not wait for that. The
  // guard is declared second and therefore unlocks before the local reader pointer is released;
  // Save does the same with its writer.
  std::lock_guard Guard(*this);
  SerializeSections(Reader->GetSerializer());
}

void TConfigManager::Save() {
  auto Writer = CreateWriter("");
  std::lock_guard Guard(*this);
  SerializeSections(Writer->GetSerializer());
}

void TConfigManager::SerializeSections(TStructuredSerializer* Serializer) {
  // The names are those the sections are stored under. The server section is not in this list, so
  // going through it neither loads nor saves that section.
  SerializeSection(Serializer, "General", FGeneral.get());
  SerializeSection(Serializer, "Fractal", FFractal.get());
  SerializeSection(Serializer, "Gradient", FGradient.get());
  SerializeSection(Serializer, "Editor", FEditor.get());
  SerializeSection(Serializer, "Browser", FBrowser.get());
  SerializeSection(Serializer, "Render", FRender.get());
  SerializeSection(Serializer, "Folder", FFolder.get());
}

// Null before a manager is set and after it has been freed, so callers have to check. The manager
// stays owned here and must not be deleted by them.
TConfigManager* GetConfigManager() { return GlobalManager; }

void SetConfigManager(std::unique_ptr<TConfigManager> Manager) {
  // The save is an exit procedure, so it runs before any module finalisation
  // frees what the sections read (the file types of the browser section, the
  // default reader, ...).
  static const bool Registered = [] {
    AddModuleFinalization(FreeGlobalManager);
    AddExitProc(SaveGlobalManager);
    return true;
  }();
  (void)Registered;
  // The previous manager is freed without being saved, so changes worth keeping must be saved
  // before this call. Passing null leaves no manager at all.
  FreeGlobalManager();
  // Assigned before Load, so code that asks for the manager during loading finds the new one. If
  // Load raises, the manager stays installed with whatever it had read by then.
  GlobalManager = Manager.release();
  if (GlobalManager != nullptr) GlobalManager->Load();
}
