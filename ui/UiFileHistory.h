#pragma once
// The file history: the documents opened most recently, newest first, each
// with the placement and flag value of its window. A document window is
// attached to its item while it is open; the item takes the window's state
// when the window may close. Untitled documents have items only while their
// windows are open, so that a closed untitled fractal never shows in the
// Open Recent menu.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TCustomForm;

struct TFileHistoryItem {
  // Empty for an untitled document.
  std::string FileName;
  // The entry of a parameter file, or an untitled document's name.
  std::string Title;
  // The open window, if any (not owned).
  TCustomForm* Form = nullptr;
  // Empty (right <= left or bottom <= top) until a window stored one.
  TRect Rect{};
  int32_t Flags = -1;
};

// One line of the Open Recent menu.
struct TFileHistoryMenuLine {
  std::string Caption;
  std::string Hint;
  // The item's index in the history; -1 for the "(Empty)" line.
  int32_t Tag = -1;
};

class TFileHistoryManager {
public:
  // Items kept after an addition; a stored history read at start-up keeps
  // all it holds until the next addition.
  static constexpr int32_t MaxItems = 32;
  // Lines the menu shows at most, whatever the history size setting.
  static constexpr int32_t MaxMenuLines = 9;

  // Moves the item of FileName and Title (both compared without case) to
  // the front, or adds a new one there; an untitled item (empty FileName)
  // is always new. The new front item waits for its window (PendingAttach).
  // Answers the item's index (0).
  int32_t AddItem(const std::string& FileName, const std::string& Title);
  void AddFile(const std::string& FileName) { AddItem(FileName, ""); }
  void AddUntitled(const std::string& Title) { AddItem("", Title); }
  // The title of Form's item.
  void SetTitle(TCustomForm* Form, const std::string& Title);
  // The window of an opened document takes its item: only the newest item,
  // pending and without a window. Its stored rectangle, when not empty, is
  // fitted onto the work areas and given to the window; its flags go to a
  // window that keeps flags (IFileHistoryFlagsOwner).
  void RestoreFormState(TCustomForm* Form);
  // The newest item waits for no window any more: a window made next for a
  // new document (an untitled editor) attaches to nothing.
  void ClearCurrent() { FPendingAttach = false; }
  // Form may close: an untitled item goes, any other keeps Form's bounds
  // and flags and loses its window.
  void StoreFormState(TCustomForm* Form);
  // Form's document was saved under a new name: Form's state stored, the
  // new item added with Form attached at once.
  void ChangeFile(TCustomForm* Form, const std::string& FileName, const std::string& Title);

  // At most min(MaxMenuLines, HistorySize) lines, nameless items skipped;
  // the single "(Empty)" line when none remains.
  std::vector<TFileHistoryMenuLine> MenuLines(int32_t HistorySize) const;

  int32_t IndexOfForm(const TCustomForm* Form) const;
  const std::vector<TFileHistoryItem>& GetItems() const { return FItems; }
  // Replaces the items wholesale (a stored history read back); all kept.
  void SetItems(std::vector<TFileHistoryItem> Items);
  bool GetPendingAttach() const { return FPendingAttach; }

private:
  std::vector<TFileHistoryItem> FItems;
  bool FPendingAttach = false;
};
