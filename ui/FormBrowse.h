#pragma once
// What the file browser drags out of its list and tree: the files and
// folders of one folder, or entries of one file, with their common file
// type. Windows that take browser items (fractal windows, the editor, the
// tool windows) read this object; the browser window itself comes later in
// this unit.

#include <memory>
#include <string>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"

class TFileType;

class TBrowseDragObject : public TDragControlObjectEx {
public:
  explicit TBrowseDragObject(TControl* Control)
      : TDragControlObjectEx(Control), FNames(std::make_unique<TStringList>()) {}

  // The folder of the dragged files and folders (no trailing "/"), or the
  // file of the dragged entries.
  const std::string& GetSourcePath() const { return FSourcePath; }
  void SetSourcePath(const std::string& Value) { FSourcePath = Value; }
  // The source cannot give up its items: a drop always copies.
  bool GetAlwaysCopy() const { return FAlwaysCopy; }
  void SetAlwaysCopy(bool Value) { FAlwaysCopy = Value; }
  // Entries are dragged, else files and folders.
  bool GetEntries() const { return FEntries; }
  void SetEntries(bool Value) { FEntries = Value; }
  // The common file type of the dragged items; nullptr when they differ.
  const TFileType* GetFileType() const { return FFileType; }
  void SetFileType(const TFileType* Value) { FFileType = Value; }
  // File or folder names in the source path, or entry identifiers.
  TStringList& GetNames() const { return *FNames; }

private:
  std::string FSourcePath;
  bool FAlwaysCopy = false;
  bool FEntries = false;
  const TFileType* FFileType = nullptr;
  std::unique_ptr<TStringList> FNames;
};
