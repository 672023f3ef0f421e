#pragma once
// The file history: the documents opened most recently, newest first, each
// with the placement and flag value of its window, and the formula entries
// the user picked last, by kind. A document window is attached to its item
// while it is open; the item takes the window's state when the window may
// close. Untitled documents have items only while their windows are open,
// so that a closed untitled fractal never shows in the Open Recent menu.
//
// The manager tells its listeners (the recent-files menus) after every
// change of the list and after every settings change, since the menus
// follow "FileHistorySize". The history is read once when the program has
// started (section "FileHistory") and written once when it ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "general/GenClasses.h"
#include "general/GenFileTypes.h"
#include "general/Serializers.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Menus.h"

class TCustomForm;
class TSettingSerializer;
class TStructuredSerializer;

struct TFileHistoryItem {
  // The entry of a parameter file, a browser window's key ("Browser:" and
  // its component name), or empty.
  std::string Entry;
  // Full path; empty for untitled documents and browser windows.
  std::string FileName;
  // The window's IFileHistoryFlagsOwner value; -1 for none.
  int32_t Flags = -1;
  // The open window, if any (not owned, not stored).
  TCustomForm* Form = nullptr;
  // The parameter set's title, may be empty.
  std::string Title;
  // The window's normal rectangle when it last closed; empty (right <= left
  // or bottom <= top) leaves a reopened window where it put itself.
  TRect Rect{};

  void Serialize(TSettingSerializer* Serializer);
};

struct TFormulaHistoryItem {
  std::string Entry;
  std::string FileName;
  // The base class a class entry derives from; empty for the other kinds.
  std::string Inheritance;
  std::string Title;

  void Serialize(TSettingSerializer* Serializer);
};

// Told which recent formula entry the user picked from a formula menu.
class IFormulaHistoryListener {
public:
  virtual ~IFormulaHistoryListener() = default;
  virtual void HistoryItemSelected(TFormulaHistoryItem* Item) = 0;
};

// One recent formula entry in a menu. Listener is held without ownership:
// the menu's owner keeps it alive as long as the menu; the item belongs to
// the history.
class TFormulaMenuItem : public TMenuItem {
public:
  TFormulaMenuItem(TComponent* Owner, IFormulaHistoryListener* Listener, TFormulaHistoryItem* HistoryItem)
      : TMenuItem(Owner), FListener(Listener), FHistoryItem(HistoryItem) {}
  void Click() override;
  IFormulaHistoryListener* GetListener() const { return FListener; }
  TFormulaHistoryItem* GetHistoryItem() const { return FHistoryItem; }

private:
  IFormulaHistoryListener* FListener;
  TFormulaHistoryItem* FHistoryItem;
};

// The entries of one formula kind the user picked last, newest first.
class TFormulaHistoryList {
public:
  TFormulaHistoryList(TFileTypeId Kind, int32_t Capacity) : FKind(Kind), FCapacity(Capacity) {}

  // Moves the item of FileName, Entry and Inheritance (compared without
  // case) to the front, keeping its title; else adds one there, dropping the
  // oldest when the list is full.
  void Add(const std::string& FileName, const std::string& Entry, const std::string& Title,
           const std::string& Inheritance);
  // Menu's items become the history items of Inheritance (without case),
  // as many as "FileHistorySize" allows (0: all); "(Empty)" when none.
  void FillMenu(TMenuItem* Menu, IFormulaHistoryListener* Listener, const std::string& Inheritance) const;

  TFileTypeId GetKind() const { return FKind; }
  int32_t GetCapacity() const { return FCapacity; }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TFormulaHistoryItem* GetItem(int32_t Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  void Clear() { FItems.clear(); }
  // The list under Name; reading appends every stored item.
  void Serialize(TStructuredSerializer* Serializer, const std::string& Name);

private:
  void ListCallback(TSerializeListAction Action, TStructuredSerializer* Item, int32_t Index, int32_t& Count);

  TFileTypeId FKind;
  int32_t FCapacity;
  std::vector<std::unique_ptr<TFormulaHistoryItem>> FItems;
};

class TFileHistoryManager : public TNotificationManager {
public:
  // Items kept after an addition; a stored history read at start-up keeps
  // all it holds until the next addition.
  static constexpr int32_t MaxItems = 32;
  // Lines the recent-files menu shows at most, whatever the history size
  // setting.
  static constexpr int32_t MaxMenuLines = 9;

  TFileHistoryManager();
  ~TFileHistoryManager() override;

  // A file or an entry of a parameter file opens (before its window is made
  // or reused); its item waits for the window. Notifies.
  void AddFile(const std::string& FileName, const std::string& Entry = "");
  // A new document opens: a new item, always. Notifies.
  void AddUntitled();
  // The pending newest item's title (a parameter set was read). Notifies.
  void SetTitle(const std::string& Title);
  // The window of an opened document takes its item: only the newest item,
  // pending and without a window. Its stored rectangle, when not empty, is
  // fitted onto the work areas and given to the window; its flags go to a
  // window that keeps flags (IFileHistoryFlagsOwner).
  void RestoreFormState(TCustomForm* Form);
  // The newest item waits for no window any more: a window made next for a
  // new document (an untitled editor) attaches to nothing.
  void ClearCurrent() { FPendingAttach = false; }
  // Form may close: an untitled item goes, any other keeps Form's normal
  // bounds and flags and loses its window.
  void StoreFormState(TCustomForm* Form);
  // Form's document was saved under another file, entry or title: Form's
  // state stored in its old item (an untitled one goes), the new item added
  // with Form attached at once. Notifies.
  void ChangeFile(TCustomForm* Form, const std::string& FileName, const std::string& Entry, const std::string& Title);

  // MenuItem's items become the recent files: at most min(MaxMenuLines,
  // "FileHistorySize"), nameless items skipped, each with its index as Tag;
  // the disabled "(Empty)" when none remains.
  void FillMenu(TMenuItem* MenuItem);
  // A recent-files item was clicked: its document opens again.
  void RecentItemClick(TObject* Sender);

  // Refill runs after every notification until Window's listener is
  // removed (the windows' recent-files menus, ui/UiShellHooks.h).
  void AddWindowListener(TCustomForm* Window, std::function<void()> Refill);
  void RemoveWindowListener(TCustomForm* Window);

  // The formula history of Kind, or nullptr.
  TFormulaHistoryList* GetFormulaHistory(TFileTypeId Kind) const;

  int32_t IndexOfForm(const TCustomForm* Form) const;
  const std::vector<TFileHistoryItem>& GetItems() const { return FItems; }
  // Replaces the items wholesale (tests put back what they found); all kept.
  void SetItems(std::vector<TFileHistoryItem> Items);
  bool GetPendingAttach() const { return FPendingAttach; }

  // The list "Item", then each formula history under its file type's long
  // name. Reading appends every stored item.
  void Serialize(TStructuredSerializer* Serializer);
  // Section "FileHistory" of the settings: read at start, written at exit.
  void Load();
  void Save();
  // After the modules' initialisation: listens to the settings (the menus
  // follow "FileHistorySize"), then loads. Stop unsubscribes.
  void Start();
  void Stop();

private:
  // Moves the item of FileName and Entry (both compared without case) to
  // the front, or adds a new one there; an untitled item (both empty) is
  // always new. The front item has no window and waits for one.
  TFileHistoryItem& AddItem(const std::string& FileName, const std::string& Entry);
  void ConfigChanged(TObject* Sender);
  void ListCallback(TSerializeListAction Action, TStructuredSerializer* Item, int32_t Index, int32_t& Count);

  struct TWindowListener : TObject {
    TCustomForm* Window = nullptr;
    std::function<void()> Refill;
    void Changed(TObject*) { Refill(); }
  };

  std::vector<std::unique_ptr<TFormulaHistoryList>> FFormulaHistories;
  std::vector<std::unique_ptr<TWindowListener>> FWindowListeners;
  std::vector<TFileHistoryItem> FItems;
  bool FPendingAttach = false;
  bool FListening = false;
};

// The program's one history (made on first use, freed by the module's
// finalisation).
TFileHistoryManager* GetFileHistoryManager();

// The setting "FileHistorySize"; 9 before the settings exist.
int32_t FileHistorySize();

// The file history's start-up callback: Start, and saving at the program's
// end (while the settings still exist).
void StartFileHistory();
