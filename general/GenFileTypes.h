#pragma once
// The one table of the program's file types: extensions, masks, the kind of
// folder each type lives in, the open dialog's filter, and a visitor that
// dispatches on the type. Built once at start-up and never changed, so any
// thread may read it without a lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TFileTypeId : uint8_t {
  fiFractal,
  fiParameters,
  fiGradient,
  fiTransform,
  fiFormula,
  fiColoring,
  fiInside,
  fiOutside,
  fiClass,
  fiAlpha,
  fiMapPalette,
  fiRenderJob,
  fiLayerPreset,
  fiTransformPreset,
  fiFormulaPreset,
  fiInsidePreset,
  fiOutsidePreset,
};
constexpr int FileTypeIdCount = fiOutsidePreset + 1;

// The kinds of remembered folders; the configuration keeps one per value.
enum TFolderType : uint8_t {
  foOpen,
  foFractal,
  foExport,
  foSystem,
  foParameters,
  foGradient,
  foFormula,
  foFormulaPublic,
  foFormulaHelp,
  foImage,
};

enum TFileTypeOption : uint8_t { fioInOpenDialog };
constexpr int32_t FileTypeOptionCount = fioInOpenDialog + 1;
using TFileTypeOptions = TSet<TFileTypeOption, FileTypeOptionCount>;

class TFileType;

class TFileExtension : public TObject {
public:
  TFileExtension(std::string ADescription, int32_t AIconIndex, std::string AExtension)
      : Description(std::move(ADescription)), IconIndex(AIconIndex), Extension(std::move(AExtension)) {}

  // "*" followed by the extension ("*.kxr").
  std::string GetMask() const { return "*" + Extension; }

  // The document type registered with the system; empty for extensions that
  // are only read.
  std::string Description;
  int32_t IconIndex;
  // With its leading dot, lower case.
  std::string Extension;
};

// Acts per file type. The method for id k is the k-th; FileType is null only
// for VisitDefault of an extension no type has.
class IFileTypeVisitor {
public:
  virtual ~IFileTypeVisitor() = default;
  virtual void VisitFractal(const TFileType* FileType) = 0;
  virtual void VisitParameters(const TFileType* FileType) = 0;
  virtual void VisitGradient(const TFileType* FileType) = 0;
  virtual void VisitTransform(const TFileType* FileType) = 0;
  virtual void VisitFormula(const TFileType* FileType) = 0;
  virtual void VisitColoring(const TFileType* FileType) = 0;
  virtual void VisitInside(const TFileType* FileType) = 0;
  virtual void VisitOutside(const TFileType* FileType) = 0;
  virtual void VisitClass(const TFileType* FileType) = 0;
  virtual void VisitAlpha(const TFileType* FileType) = 0;
  virtual void VisitMapPalette(const TFileType* FileType) = 0;
  virtual void VisitRenderJob(const TFileType* FileType) = 0;
  virtual void VisitLayerPreset(const TFileType* FileType) = 0;
  virtual void VisitTransformPreset(const TFileType* FileType) = 0;
  virtual void VisitFormulaPreset(const TFileType* FileType) = 0;
  virtual void VisitInsidePreset(const TFileType* FileType) = 0;
  virtual void VisitOutsidePreset(const TFileType* FileType) = 0;
  virtual void VisitDefault(const TFileType* FileType) = 0;
};

// Every Visit method passes to VisitDefault, which does nothing; descendants
// override the types they handle.
class TFileTypeVisitor : public TObject, public IFileTypeVisitor {
public:
  void VisitFractal(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitParameters(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitGradient(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitTransform(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitFormula(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitColoring(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitInside(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitOutside(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitClass(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitAlpha(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitMapPalette(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitRenderJob(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitLayerPreset(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitTransformPreset(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitFormulaPreset(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitInsidePreset(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitOutsidePreset(const TFileType* FileType) override { VisitDefault(FileType); }
  void VisitDefault(const TFileType*) override {}
};

class TFileType : public TObject {
public:
  TFileType(std::string AName, TFolderType AFolder, std::string ATitle,
            std::vector<TFileExtension*> AExtensions, const TFileType* ABaseType, TFileTypeId AId,
            TFileTypeOptions AOptions);

  int32_t ExtensionCount() const { return static_cast<int32_t>(Extensions.size()); }
  // No range check: callers stay within ExtensionCount.
  const TFileExtension* GetExtension(int32_t Index) const { return Extensions[static_cast<size_t>(Index)]; }
  const TFileExtension* GetDefaultExtension() const { return Extensions.front(); }
  // Compared folding only ASCII letters; the dot is part of the text.
  bool HasExtension(const std::string& Ext) const;
  // Follows BaseType to a type without one.
  const TFileType* GetRootType() const;
  // Other is this type, or Other's own base type is this type (one level).
  bool Includes(const TFileType* Other) const;
  std::string JoinMasks(const std::string& Separator) const;
  std::string GetMasks() const { return JoinMasks(";"); }
  // "Formula files (.kxm; .frm)".
  std::string GetDescription() const;
  void Accept(IFileTypeVisitor& Visitor) const;

  std::string Name;
  TFolderType Folder;
  std::string Title;
  // At least one; the first is the default. Owned by the list.
  std::vector<TFileExtension*> Extensions;
  const TFileType* BaseType;
  TFileTypeId Id;
  TFileTypeOptions Options;
};

class TFileTypeList : public TObject {
public:
  TFileTypeList();
  TFileTypeList(const TFileTypeList&) = delete;
  TFileTypeList& operator=(const TFileTypeList&) = delete;

  const TFileType* GetFileType(TFileTypeId Id) const { return FileTypes[Id].get(); }
  // The type with the highest id that has the extension, so a shared
  // extension gives its most special type; null when none has it.
  const TFileType* FindByExtension(const std::string& Ext) const;
  // VisitDefault(nullptr) when no type has the extension.
  void AcceptExtension(const std::string& Ext, IFileTypeVisitor& Visitor) const;
  int32_t ExtensionCount() const { return static_cast<int32_t>(Extensions.size()); }
  // Raises EListError for an index outside 0..ExtensionCount-1.
  const TFileExtension* GetExtension(int32_t Index) const;
  const std::string& GetOpenFilter() const { return OpenFilter; }

  // Every extension in creation order.
  std::vector<std::unique_ptr<TFileExtension>> Extensions;
  std::array<std::unique_ptr<TFileType>, FileTypeIdCount> FileTypes;
  std::string OpenFilter;

private:
  TFileExtension* NewExtension(const std::string& Description, int32_t IconIndex,
                               const std::string& Extension);
  void AddType(TFileTypeId Id, const std::string& Name, const std::string& Title, TFolderType Folder,
               std::vector<TFileExtension*> TypeExtensions, const TFileType* BaseType, bool InOpenDialog);
};

// The program's table.
const TFileTypeList& GetFileTypes();
