#pragma once
// The browser's drag object: what the browser drags out of its list and
// tree, read by every window that takes browser items. A header of its own,
// so that those windows need not know the browser window; its drag cursor
// asks whether the pointer is over a browser, which the browser's unit
// answers (ui/FormBrowseDrag.cpp).

#include <cstdint>
#include <memory>
#include <string>

#include "general/GenFileTypes.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"

// What the browser drags out of its list and tree: the files and folders
// of one folder, or entries of one file, with their common file type.
// Windows that take browser items (fractal windows, the editor, the tool
// windows) read this object.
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

  // Not accepted: the no-drop cursor (-13); accepted: the copy cursor (-23)
  // with Ctrl held, over a window that is no browser, or with AlwaysCopy;
  // else the move cursor (-12).
  TCursor GetDragCursor(bool Accepted, int32_t X, int32_t Y) override;

private:
  std::string FSourcePath;
  bool FAlwaysCopy = false;
  bool FEntries = false;
  const TFileType* FFileType = nullptr;
  std::unique_ptr<TStringList> FNames;
};
