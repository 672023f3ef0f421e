#pragma once
// The program's configuration: one manager owning the sections of settings,
// loaded from the settings store once at start and written back once at
// exit. Every subsystem reads its settings from the global manager.
//
// The application derives its own manager and sections: derived sections
// come from the manager's Create...Configuration operations and serialize
// the keys of these base classes first; the derived manager chooses which
// sections SerializeSections stores.
//
// Sections are records of settings: their fields are public and named after
// their keys. Until the first load every field is empty, 0 or false, except
// where a constructor says otherwise.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "general/CommonClasses.h"
#include "general/GenClasses.h"
#include "general/GenFileTypes.h"
#include "general/Serializers.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

enum TAnimationMode : uint8_t { animOff, animSingleLayer, animAlways };
enum TArbitraryPrecision : uint8_t { apNever, apUseWhenNecessary, apAlways };
enum TZoomDestination : uint8_t { zoomToMouse, zoomToCenter };
enum TZoomFactor : uint8_t { zoom2x, zoom3x, zoom4x, zoom5x, zoom6x };
enum TPreviewCacheUsage : uint8_t { pcFractalsAndFormulas, pcFractalsOnly };

constexpr int FolderTypeCount = foImage + 1;

class TConfigManager;

// The default thread counts on a machine with ProcessorCount processors:
// the larger of the count and four per processor up to 8, and the count.
int32_t DefaultMaxThreadsEx(int32_t ProcessorCount);
int32_t DefaultMinThreads(int32_t ProcessorCount);

// Section "General".
class TGeneralConfiguration : public TObject {
public:
  virtual void Serialize(TSettingSerializer* Serializer);

  bool GenerateSSE2Code = false;
  bool GenerateWarnings = false;
  std::string Owner;
  int32_t RunTimeMessageCount = 0;
  bool RunTimeMessagePosition = false;
};

// Section "Fractal".
class TFractalConfiguration : public TObject {
public:
  virtual void Serialize(TSettingSerializer* Serializer);

  // DefaultComments with every "$COPYRIGHT", in any case, replaced by
  // GetCopyrightText.
  std::string GetDefaultComments() const;
  // DefaultCopyright with the owner of the manager's General section.
  std::string GetCopyrightText() const;
  // "Copyright © 2026 by Owner.": the current year.
  static std::string FormatCopyright(const std::string& Copyright, const std::string& Owner);

  TAnimationMode Animation = animOff;
  int32_t AnimationDuration = 0;
  bool AnimationLimitSize = false;
  int32_t AnimationMaxHeight = 0;
  int32_t AnimationMaxWidth = 0;
  TArbitraryPrecision ArbitraryPrecision = apNever;
  // 24 bits.
  int32_t BackgroundColor = 0;
  bool CompressParameters = false;
  bool DefaultAntiAliasing = false;
  std::string DefaultComments;
  std::string DefaultCopyright;
  std::string DefaultEntry;
  std::string DefaultFile;
  double DefaultGamma = 0;
  int32_t DefaultHeight = 0;
  double DefaultResolution = 0;
  int32_t DefaultWidth = 0;
  bool EnablePerturbation = true;
  bool EnableSeriesApproximation = true;
  int32_t MaxThreadsEx = 0;
  int32_t MinThreads = 0;
  bool SoundEnabled = false;
  std::string SoundFile;
  bool UseParameterAntiAliasing = false;
  bool UseParameterAspect = false;
  bool UseParameterGamma = false;
  bool UseParameterResolution = false;
  bool UseParameterSize = false;
  TZoomDestination ZoomDestination = zoomToMouse;
  TZoomFactor ZoomFactor = zoom2x;
  TZoomFactor ZoomShiftFactor = zoom2x;

private:
  friend class TConfigManager;
  const TConfigManager* FManager = nullptr;  // the owner, set when it is created
};

// Section "Gradient".
class TGradientConfiguration : public TObject {
public:
  virtual void Serialize(TSettingSerializer* Serializer);

  std::string DefaultEntry;
  std::string DefaultFile;
};

// Section "Editor".
class TEditorConfiguration : public TObject {
public:
  virtual void Serialize(TSettingSerializer* Serializer);

  int32_t TabSize = 0;
};

// Section "Browser". The previews are kept per root file type; only the
// transformation, formula and coloring previews are stored.
class TBrowserConfiguration : public TObject {
public:
  virtual void Serialize(TSettingSerializer* Serializer);

  // Index 0..2: the transformation, formula and coloring file types.
  static const TFileType* GetPreviewFileType(int32_t Index);
  // The value of FileType's root type, so inside and outside colorings share
  // the coloring's preview.
  const std::string& GetPreviewEntry(const TFileType* FileType) const;
  const std::string& GetPreviewFileName(const TFileType* FileType) const;
  bool GetPreviewFormulaContext(const TFileType* FileType) const;
  void SetPreviewEntry(const TFileType* FileType, const std::string& Text);
  void SetPreviewFileName(const TFileType* FileType, const std::string& Text);
  void SetPreviewFormulaContext(const TFileType* FileType, bool Value);

  int32_t PreviewCacheSize = 0;
  TPreviewCacheUsage PreviewCacheUsage = pcFractalsAndFormulas;
  std::array<std::string, FileTypeIdCount> PreviewEntries;
  std::array<std::string, FileTypeIdCount> PreviewFileNames;
  std::array<bool, FileTypeIdCount> PreviewFormulaContexts{};
  int32_t PreviewHeight = 0;
  int32_t PreviewWidth = 0;
};

// The stored state of one job of the render queue.
struct TRenderJobState {
  bool Calculating = false;
  int32_t JobId = 0;
};

// Section "Render": the render queue's jobs.
class TRenderConfiguration : public TObject {
public:
  // A stored count below 0 reads as 0; above MaxRenderJobs as MaxRenderJobs.
  static constexpr int32_t MaxRenderJobs = 10000;

  void Serialize(TSettingSerializer* Serializer);

  int32_t GetJobCount() const { return static_cast<int32_t>(FJobs.size()); }
  // Existing jobs stay; new ones are cleared. A negative count is 0.
  void SetJobCount(int32_t Count);
  // Raise EListError for an index outside 0..JobCount-1.
  bool GetJobCalculating(int32_t Index) const;
  int32_t GetJobId(int32_t Index) const;
  void SetJobCalculating(int32_t Index, bool Value);
  void SetJobId(int32_t Index, int32_t Value);

  bool SoundEnabled = false;
  std::string SoundFile;

private:
  TRenderJobState& Job(int32_t Index);
  const TRenderJobState& Job(int32_t Index) const;

  std::vector<TRenderJobState> FJobs;
};

// The search path of the formula collection that ships with the program:
// the folder "Formulas" beside the bundle, in the application folder.
constexpr const char* ShippedFormulaSearchPath = "Formulas";

// Section "Folder": remembered folders and the formula search paths.
//
// The search paths are kept as the user wrote them: a relative path stays
// relative in the stored text, so that an installation moved elsewhere
// still finds its folders; only the list of folders that formulas are
// searched in takes it below the application folder. The shipped
// collection stays reachable whatever the user's list holds.
class TFolderConfiguration : public TObject {
public:
  void Serialize(TSettingSerializer* Serializer);

  // Each ends with "/" unless empty.
  const std::string& GetFolder(TFolderType FolderType) const { return FFolders[FolderType]; }
  // Stores Folder as it is and rebuilds the formula folders.
  void SetFolder(TFolderType FolderType, const std::string& Folder);
  // The search paths as written, trimmed and joined with "; ": the stored
  // setting. Empty until the first SetSearchPathsText (a load sets it).
  const std::string& GetSearchPathsText() const { return FSearchPathsText; }
  // Parts separated by ";", trimmed; empty parts skipped. Text without any
  // part means ShippedFormulaSearchPath.
  void SetSearchPathsText(const std::string& Text);
  // The folders of the search paths in their order, each ending with "/", a
  // relative one taken below the application folder; then the shipped
  // collection's folder when no path named it.
  const TStringList& GetSearchPaths() const { return FSearchPaths; }
  // The formula folder followed by the search paths: the order in which
  // formulas are searched.
  const TStringList& GetFormulaFolders() const { return FFormulaFolders; }

  std::string ImageImportFolder;
  bool RememberExportFolder = false;
  bool RememberFractalFolder = false;
  bool RememberOpenFolder = false;

private:
  void UpdateFormulaFolders();

  std::array<std::string, FolderTypeCount> FFolders;
  TStringList FFormulaFolders;
  TStringList FSearchPaths;
  std::string FSearchPathsText;
};

// The render server's list of accepted client addresses belongs to the
// network library, which sits above this one: it registers here how to make
// and serialize one (RegisterServerFilterList in network/NetServerFilters.h),
// and every server section created afterwards owns one.
struct TServerFilterListClass {
  std::unique_ptr<TObject> (*Create)() = nullptr;
  // Serializer's list "Filter"; raises for a bad stored address.
  void (*Serialize)(TObject* Filters, TStructuredSerializer* Serializer) = nullptr;
};
void SetServerFilterListClass(const TServerFilterListClass& Class);

// How typed password text becomes the stored key of the server section (the
// network library's key state as text; RegisterServerFilterList installs
// it). Answers the maker installed before.
using TServerPasswordKeyMaker = std::string (*)(const std::string& Password);
TServerPasswordKeyMaker SetServerPasswordKeyMaker(TServerPasswordKeyMaker Maker);

// Section "Server", used in server mode. The connection threads read
// PasswordKey, PasswordRequired, FilterEnabled and the filters under the
// section's lock. The typed password is never kept: the section holds the
// key state that the render protocol's challenge response is computed from
// (which stands for the password, so it lives in the user's private
// settings file, and is never written to a log or shown).
class TServerConfiguration : public TLockedObject {
public:
  TServerConfiguration();
  ~TServerConfiguration() override;

  // Takes no lock: loading and saving happen while no connection runs.
  void Serialize(TSettingSerializer* Serializer);
  // Sets PasswordKey from typed text (the options dialog); the empty text,
  // or no installed key maker, clears it.
  void SetPassword(const std::string& Password);
  // The network library's filter list; nullptr when it registered none.
  TObject* GetFilters() const { return FFilters.get(); }

  bool FilterEnabled = false;
  bool LogEnabled = false;
  std::string LogFileName;
  // The key state of the password, 64 hexadecimal digits; empty when no
  // password is set. Stored as "Key"; the typed "Password" that settings of
  // earlier versions hold is converted when read and not written again.
  std::string PasswordKey;
  bool PasswordRequired = false;
  int32_t Port = 0;
  int32_t Priority = 0;
  // What clients may hold, read again for each connection when it is
  // accepted:
  // MiB that the bodies of all connections' messages may take together
  // (1 .. 1048576); a message that would pass it is refused.
  int32_t ReceiveBudget = 512;
  // Seconds in which an authenticated client's message must be complete
  // (1 .. 86400), lengthened for large messages by MinTransferRate KiB per
  // second (0 .. 1048576; 0 leaves it fixed).
  int32_t MessageDeadline = 60;
  int32_t MinTransferRate = 64;
  // Connections from one address that are not authenticated yet
  // (1 .. 1024); another one is closed at once.
  int32_t MaxLoginsPerAddress = 8;

private:
  friend class TConfigManager;
  const TConfigManager* FManager = nullptr;  // the owner, set when it is created
  std::unique_ptr<TObject> FFilters;
};

template <class T, class... TArgs>
std::unique_ptr<T> MakeConfigManager(TArgs&&... Args);

// Owns the sections. Made by MakeConfigManager, which runs the virtual
// Create...Configuration operations once the most-derived constructor has
// finished (a constructor cannot reach the overrides of a derived class).
class TConfigManager : public TLockedNotificationManager {
public:
  ~TConfigManager() override;

  TBrowserConfiguration* GetBrowser() const { return FBrowser.get(); }
  TEditorConfiguration* GetEditor() const { return FEditor.get(); }
  TFolderConfiguration* GetFolder() const { return FFolder.get(); }
  TFractalConfiguration* GetFractal() const { return FFractal.get(); }
  TGeneralConfiguration* GetGeneral() const { return FGeneral.get(); }
  TGradientConfiguration* GetGradient() const { return FGradient.get(); }
  TRenderConfiguration* GetRender() const { return FRender.get(); }
  TServerConfiguration* GetServer() const { return FServer.get(); }

  // The product's name with its version text (the software text of exported images).
  const std::string& GetProgramTitle() const { return FProgramTitle; }
  void SetProgramTitle(const std::string& Value) { FProgramTitle = Value; }
  int32_t GetMajorVersion() const { return FMajorVersion; }
  void SetMajorVersion(int32_t Value) { FMajorVersion = Value; }
  const std::string& GetKeyPath() const { return FKeyPath; }

  // The settings store at KeyPath followed by SubKey.
  std::shared_ptr<IStructuredSerializer> CreateReader(const std::string& SubKey) const;
  std::shared_ptr<IStructuredSerializer> CreateWriter(const std::string& SubKey) const;

  // Every section from the store; a section missing there gets its defaults.
  void Load();
  // Every section to the store, written out when the writer is released.
  void Save();
  // "General", "Fractal", "Gradient", "Editor", "Browser", "Render" and
  // "Folder", each as one nested object.
  virtual void SerializeSections(TStructuredSerializer* Serializer);
  // Tells the listeners that settings changed.
  void Changed() { Notify(); }

protected:
  explicit TConfigManager(std::string KeyPath);

  virtual std::unique_ptr<TBrowserConfiguration> CreateBrowserConfiguration();
  virtual std::unique_ptr<TEditorConfiguration> CreateEditorConfiguration();
  virtual std::unique_ptr<TFractalConfiguration> CreateFractalConfiguration();
  virtual std::unique_ptr<TGeneralConfiguration> CreateGeneralConfiguration();
  virtual std::unique_ptr<TGradientConfiguration> CreateGradientConfiguration();

  // Serializes one section as the nested object Name.
  template <class TSection>
  static void SerializeSection(TStructuredSerializer* Serializer, const std::string& Name, TSection* Section) {
    Serializer->SerializeObject(Name, TSerializeMethod(Section, &TSection::Serialize));
  }

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakeConfigManager(TArgs&&... Args);
  void CreateSections();

  std::unique_ptr<TBrowserConfiguration> FBrowser;
  std::unique_ptr<TEditorConfiguration> FEditor;
  std::unique_ptr<TFolderConfiguration> FFolder;
  std::unique_ptr<TFractalConfiguration> FFractal;
  std::unique_ptr<TGeneralConfiguration> FGeneral;
  std::unique_ptr<TGradientConfiguration> FGradient;
  std::string FProgramTitle;
  int32_t FMajorVersion = 0;
  std::string FKeyPath;
  std::unique_ptr<TRenderConfiguration> FRender;
  std::unique_ptr<TServerConfiguration> FServer;
};

template <class T, class... TArgs>
std::unique_ptr<T> MakeConfigManager(TArgs&&... Args) {
  std::unique_ptr<T> Manager(new T(std::forward<TArgs>(Args)...));
  static_cast<TConfigManager*>(Manager.get())->CreateSections();
  return Manager;
}

// The global manager; nullptr until SetConfigManager.
TConfigManager* GetConfigManager();
// Makes Manager the global one (freeing the one before), loads every setting
// into it and, the first time, adds the exit procedure that saves the global
// manager when the program ends. The module finalisation frees the manager
// after every exit procedure has run.
void SetConfigManager(std::unique_ptr<TConfigManager> Manager);
