/*
 * Keeps the recently used documents and formulas in newest-first lists, turns them into menus, and
 * reads and writes them through the settings serializer. An opened document goes to the front of
 * the manager's list and stays pending, so that the next window can attach to that entry, take its
 * stored bounds and flags, and give them back when it stores its state. Changes to the document
 * list that a menu would show end in Notify, on which window listeners refill their menus. Start
 * hooks the manager to the configuration and loads; at exit Save must come before Stop and before
 * the settings are freed.
 */
#include "ui/UiFileHistory.h"

#include <algorithm>

#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "general/Serializers.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// The formula histories in stored order, with their capacities: class
// libraries hold many more entries than a menu shows.
struct TFormulaHistoryKind {
  // Also the key by which GetFormulaHistory finds the list.
  TFileTypeId Kind;
  int32_t Capacity;
};
// The constructor makes the lists in this order and Serialize walks them in the same order.
constexpr TFormulaHistoryKind FormulaHistoryKinds[] = {
    {fiTransform, 9}, {fiFormula, 9}, {fiInside, 9}, {fiOutside, 9}, {fiClass, 128}};

// Keeps a menu from staying without lines. The hook may be unset or give nullptr; either way a
// plain disabled line takes its place.
void AddFileHistoryEmptyItem(TMenuItem* Menu) {
  TMenuItem* Empty =
      FormulaLibraryOperations().NewEmptyMenuItem ? FormulaLibraryOperations().NewEmptyMenuItem() : nullptr;
  if (Empty == nullptr) {
    Empty = new TMenuItem(nullptr);
    Empty->SetCaption("(Empty)");
    Empty->SetEnabled(false);
  }
  Menu->Add(Empty);
}

}  // namespace

// --------------------------------------------------------------------- items

void TFileHistoryItem::Serialize(TSettingSerializer* Serializer) {
  // The same calls serve loading and saving: each passes the current value in and keeps what comes
  // back. Form is left out, since a window pointer means nothing in a later run.
  Entry = Serializer->SerializeString("Entry", Entry, "");
  FileName = Serializer->SerializeString("FileName", FileName, "");
  // -1 is also what StoreFormState records for a window that has no flags of its own.
  Flags = Serializer->SerializeInteger("Flags", Flags, -1);
  Title = Serializer->SerializeString("Title", Title, "");
  Rect.Left = Serializer->SerializeInteger("Left", Rect.Left, 0);
  Rect.Top = Serializer->SerializeInteger("Top", Rect.Top, 0);
  Rect.Right = Serializer->SerializeInteger("Right", Rect.Right, 0);
  Rect.Bottom = Serializer->SerializeInteger("Bottom", Rect.Bottom, 0);
}

void TFormulaHistoryItem::Serialize(TSettingSerializer* Serializer) {
  FileName = Serializer->SerializeString("FileName", FileName, "");
  Entry = Serializer->SerializeString("Entry", Entry, "");
  Title = Serializer->SerializeString("Title", Title, "");
  Inheritance = Serializer->SerializeString("Inheritance", Inheritance, "");
}

// The inherited click runs first, then the listener hears which history entry was chosen; without
// a listener nothing more happens.
void TFormulaMenuItem::Click() {
  TMenuItem::Click();
  if (FListener != nullptr) FListener->HistoryItemSelected(FHistoryItem);
}

// ---------------------------------------------------------- formula history

void TFormulaHistoryList::Add(const std::string& FileName, const std::string& Entry, const std::string& Title,
                              const std::string& Inheritance) {
  // Title is not part of the key, so an entry found again keeps the title and spelling it was
  // first stored with.
  auto It = std::find_if(FItems.begin(), FItems.end(), [&](const std::unique_ptr<TFormulaHistoryItem>& Item) {
    // File names are exact (two names that differ in case are two files);
    // entry names are not.
    return Item->FileName == FileName && SameText(Item->Entry, Entry) &&
           SameText(Item->Inheritance, Inheritance);
  });
  if (It != FItems.end()) {
    // Moves the found entry to the front and shifts the ones before it back by one: A B C with C
    // found becomes C A B.
    std::rotate(FItems.begin(), It, It + 1);
    return;
  }
  // The oldest entry goes before the new one comes in: with capacity 9 and 9 entries, one is
  // dropped and the count ends at 9 again. The empty check keeps pop_back off an empty list if the
  // capacity were 0.
  if (static_cast<int32_t>(FItems.size()) >= FCapacity && !FItems.empty()) FItems.pop_back();
  auto Item = std::make_unique<TFormulaHistoryItem>();
  Item->FileName = FileName;
  Item->Entry = Entry;
  Item->Title = Title;
  Item->Inheritance = Inheritance;
  FItems.insert(FItems.begin(), std::move(Item));
}

// Lists only entries whose Inheritance matches, newest first, up to the configured size.
void TFormulaHistoryList::FillMenu(TMenuItem* Menu, IFormulaHistoryListener* Listener,
                                   const std::string& Inheritance) const {
  Menu->Clear();
  const bool Transform = FKind == fiTransform;
  const int32_t Size = FileHistorySize();
  for (const std::unique_ptr<TFormulaHistoryItem>& Item : FItems) {
    if (!SameText(Item->Inheritance, Inheritance)) continue;
    // The line is given the address of the list's own entry. Reordering moves only the owning
    // pointers, so that address survives it, but it ends when the entry is dropped or the list is
    // cleared; refill the menu after such a change.
    auto* MenuItem = new TFormulaMenuItem(nullptr, Listener, Item.get());
    MenuItem->SetCaption(Format("%s%s", {std::string(Transform ? "Add " : ""), Item->Title}));
    MenuItem->SetHint(Format(
        "%s '%s' in '%s'.", {std::string(Transform ? "Adds" : "Selects"), Item->Title, PathToDisplay(Item->FileName)}));
    Menu->Add(MenuItem);
    // Exactly: a size of 0 is never met, so every matching item is listed.
    if (Menu->GetCount() == Size) break;
  }
  if (Menu->GetCount() == 0) AddFileHistoryEmptyItem(Menu);
}

void TFormulaHistoryList::Serialize(TStructuredSerializer* Serializer, const std::string& Name) {
  Serializer->SerializeList(Name, TSerializeListCallback(this, &TFormulaHistoryList::ListCallback));
}

// The serializer drives the list through this callback. Entries are read by appending, so the
// stored order, newest first, is kept; Index matters only when writing.
void TFormulaHistoryList::ListCallback(TSerializeListAction Action, TStructuredSerializer* Item, int32_t Index,
                                       int32_t& Count) {
  switch (Action) {
    case slClear:
      FItems.clear();
      break;
    case slRead:
      FItems.push_back(std::make_unique<TFormulaHistoryItem>());
      FItems.back()->Serialize(Item);
      break;
    case slGetCount:
      Count = GetCount();
      break;
    case slWrite:
      FItems[static_cast<size_t>(Index)]->Serialize(Item);
      break;
  }
}

// ------------------------------------------------------------------ manager

TFileHistoryManager::TFileHistoryManager() {
  for (const TFormulaHistoryKind& Each : FormulaHistoryKinds)
    FFormulaHistories.push_back(std::make_unique<TFormulaHistoryList>(Each.Kind, Each.Capacity));
}

TFileHistoryManager::~TFileHistoryManager() { Stop(); }

// Puts the document at the front and marks it as waiting for its window. The returned reference
// points into FItems and holds only until the list next changes. Callers notify themselves, after
// any further edits.
TFileHistoryItem& TFileHistoryManager::AddItem(const std::string& FileName, const std::string& Entry) {
  auto It = FItems.end();
  // An untitled document has neither name nor entry and is never matched, so each one gets an item
  // of its own.
  if (!FileName.empty() || !Entry.empty())
    It = std::find_if(FItems.begin(), FItems.end(), [&](const TFileHistoryItem& Each) {
      return Each.FileName == FileName && SameText(Each.Entry, Entry);
    });
  if (It != FItems.end()) {
    std::rotate(FItems.begin(), It, It + 1);
  } else {
    TFileHistoryItem Item;
    Item.FileName = FileName;
    Item.Entry = Entry;
    FItems.insert(FItems.begin(), std::move(Item));
    // The oldest item falls off even if a window is attached to it; StoreFormState then finds no
    // item for that window and does nothing.
    if (static_cast<int32_t>(FItems.size()) > MaxItems) FItems.resize(MaxItems);
  }
  // A reopened document may still carry the window it had before. Clearing it lets
  // RestoreFormState hand the item to the next window.
  FItems.front().Form = nullptr;
  FPendingAttach = true;
  return FItems.front();
}

void TFileHistoryManager::AddFile(const std::string& FileName, const std::string& Entry) {
  AddItem(FileName, Entry);
  Notify();
}

void TFileHistoryManager::AddUntitled() {
  AddItem("", "");
  Notify();
}

// Names the item added last, before or after its window attaches. Once that window has stored its
// state, the item is no longer pending and the title is ignored.
void TFileHistoryManager::SetTitle(const std::string& Title) {
  if (!FPendingAttach || FItems.empty()) return;
  FItems.front().Title = Title;
  Notify();
}

void TFileHistoryManager::RestoreFormState(TCustomForm* Form) {
  // The item stays pending: a second window finds it taken and is left
  // alone.
  if (!FPendingAttach || FItems.empty() || FItems.front().Form != nullptr) return;
  TFileHistoryItem& Item = FItems.front();
  Item.Form = Form;
  // An item without a stored size, such as 0, 0, 0, 0, leaves the window where it is.
  if (Item.Rect.Right > Item.Rect.Left && Item.Rect.Bottom > Item.Rect.Top) {
    TRect Bounds = Item.Rect;
    if (Screen != nullptr) FitRectToWorkArea(Bounds, Screen->GetWorkAreas());
    Form->SetBoundsRect(Bounds);
  }
  if (auto* Owner = dynamic_cast<IFileHistoryFlagsOwner*>(Form); Owner != nullptr) Owner->SetFlags(Item.Flags);
}

// Writes the window's bounds and flags into its item and detaches it. A window without an item is
// ignored.
void TFileHistoryManager::StoreFormState(TCustomForm* Form) {
  const int32_t Index = IndexOfForm(Form);
  if (Index < 0) return;
  // The pending item is the front one, so only its own window ends the wait; a window further down
  // leaves it alone.
  if (Index == 0) FPendingAttach = false;
  TFileHistoryItem& Item = FItems[static_cast<size_t>(Index)];
  // An untitled document cannot be opened again from the history, so its item goes with the
  // window. Item refers to the erased element from here on.
  if (Item.FileName.empty() && Item.Entry.empty()) {
    FItems.erase(FItems.begin() + Index);
    Notify();
    return;
  }
  Item.Rect = Form->GetBoundsRect();
  auto* Owner = dynamic_cast<IFileHistoryFlagsOwner*>(Form);
  Item.Flags = Owner != nullptr ? Owner->GetFlags() : -1;
  Item.Form = nullptr;
}

// Moves an open window from its present item to the one of another document, as after saving under
// a new name.
void TFileHistoryManager::ChangeFile(TCustomForm* Form, const std::string& FileName, const std::string& Entry,
                                     const std::string& Title) {
  const int32_t Index = IndexOfForm(Form);
  if (Index < 0) return;
  const TFileHistoryItem& Current = FItems[static_cast<size_t>(Index)];
  if (Current.FileName == FileName && SameText(Current.Entry, Entry) && SameText(Current.Title, Title)) return;
  // Must come before AddItem: it detaches the window from the old item, which keeps the bounds for
  // the next opening. Otherwise two items could hold the same window. It may also erase the old
  // item, so Current is not used after it.
  StoreFormState(Form);
  TFileHistoryItem& Item = AddItem(FileName, Entry);
  Item.Title = Title;
  // Attached at once: a later RestoreFormState of another window leaves the
  // item alone.
  Item.Form = Form;
  Notify();
}

void TFileHistoryManager::FillMenu(TMenuItem* MenuItem) {
  MenuItem->Clear();
  const int32_t Limit = std::min(MaxMenuLines, FileHistorySize());
  int32_t Number = 1;
  for (size_t I = 0; I < FItems.size() && Number <= Limit; ++I) {
    const TFileHistoryItem& Item = FItems[I];
    if (Item.FileName.empty()) continue;
    const std::string Path = PathToDisplay(Item.FileName);
    std::string Caption, Hint;
    if (!Item.Entry.empty()) {
      const std::string& Name = Item.Title.empty() ? Item.Entry : Item.Title;
      Caption = Format("&%d %s", {Number, Name});
      Hint = Format("Opens '%s' in '%s'.", {Name, Path});
    } else {
      Caption = Format("&%d %s", {Number, Path});
      Hint = Format("Opens '%s'.", {Path});
    }
    TMenuItem* Line = NewImageMenuItem(Caption, Hint, TNotifyEvent(this, &TFileHistoryManager::RecentItemClick), 0, -1);
    // The tag is a position, not a key, so the menu has to be refilled whenever the order of the
    // items changes.
    Line->SetTag(static_cast<int64_t>(I));
    MenuItem->Add(Line);
    ++Number;
  }
  if (MenuItem->GetCount() == 0) AddFileHistoryEmptyItem(MenuItem);
}

void TFileHistoryManager::RecentItemClick(TObject* Sender) {
  auto* Line = dynamic_cast<TMenuItem*>(Sender);
  // A tag beyond the present list, left from an earlier filling, is ignored.
  if (Line == nullptr || Line->GetTag() < 0 || Line->GetTag() >= static_cast<int64_t>(FItems.size())) return;
  // Copied: opening changes the list.
  const TFileHistoryItem Item = FItems[static_cast<size_t>(Line->GetTag())];
  if (!Item.Entry.empty())
    OpenParameters(Item.FileName, Item.Entry);
  else
    UiOpenDocument::OpenDocument(Item.FileName);
}

// The listener lives on the heap because the event is bound to its address, which must stay the
// same while the vector grows.
void TFileHistoryManager::AddWindowListener(TCustomForm* Window, std::function<void()> Refill) {
  auto Listener = std::make_unique<TWindowListener>();
  Listener->Window = Window;
  Listener->Refill = std::move(Refill);
  AddListener(TNotifyEvent(Listener.get(), &TWindowListener::Changed));
  FWindowListeners.push_back(std::move(Listener));
}

void TFileHistoryManager::RemoveWindowListener(TCustomForm* Window) {
  for (auto It = FWindowListeners.begin(); It != FWindowListeners.end(); ++It)
    if ((*It)->Window == Window) {
      // The event is rebuilt from the same address to match the one added, and is removed before
      // erase frees the listener. Only the first listener of the window goes.
      RemoveListener(TNotifyEvent(It->get(), &TWindowListener::Changed));
      FWindowListeners.erase(It);
      return;
    }
}

// Answers nullptr for a kind missing from FormulaHistoryKinds; the manager keeps ownership of the
// list.
TFormulaHistoryList* TFileHistoryManager::GetFormulaHistory(TFileTypeId Kind) const {
  for (const std::unique_ptr<TFormulaHistoryList>& List : FFormulaHistories)
    if (List->GetKind() == Kind) return List.get();
  return nullptr;
}

// Form must not be nullptr: unattached items hold nullptr and would match it.
int32_t TFileHistoryManager::IndexOfForm(const TCustomForm* Form) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].Form == Form) return static_cast<int32_t>(I);
  return -1;
}

void TFileHistoryManager::SetItems(std::vector<TFileHistoryItem> Items) {
  FItems = std::move(Items);
  // The new front item was not just opened, so no window may claim it.
  FPendingAttach = false;
}

// Loading and saving share this walk. Each formula list is stored under its file type's title,
// which makes the titles part of the stored layout.
void TFileHistoryManager::Serialize(TStructuredSerializer* Serializer) {
  Serializer->SerializeList("Item", TSerializeListCallback(this, &TFileHistoryManager::ListCallback));
  for (const std::unique_ptr<TFormulaHistoryList>& List : FFormulaHistories)
    List->Serialize(Serializer, GetFileTypes().GetFileType(List->GetKind())->Title);
}

void TFileHistoryManager::ListCallback(TSerializeListAction Action, TStructuredSerializer* Item, int32_t Index,
                                       int32_t& Count) {
  switch (Action) {
    case slClear:
      FItems.clear();
      // The item that was waiting is gone, and the items read next come without windows.
      FPendingAttach = false;
      break;
    case slRead:
      FItems.emplace_back();
      FItems.back().Serialize(Item);
      break;
    case slGetCount:
      Count = static_cast<int32_t>(FItems.size());
      break;
    case slWrite:
      FItems[static_cast<size_t>(Index)].Serialize(Item);
      break;
  }
}

// Without a reader the lists stay as they are, yet the listeners still hear a change. The shared
// pointer holds the reader until Serialize is done.
void TFileHistoryManager::Load() {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  if (std::shared_ptr<IStructuredSerializer> Reader = Config->CreateReader("FileHistory"))
    Serialize(Reader->GetSerializer());
  Notify();
}

void TFileHistoryManager::Save() {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return;
  if (std::shared_ptr<IStructuredSerializer> Writer = Config->CreateWriter("FileHistory"))
    Serialize(Writer->GetSerializer());
}

void TFileHistoryManager::Start() {
  // Guards against a second registration when Start is called again; the load below is repeated
  // each time.
  if (!FListening) {
    if (TConfigManager* Config = GetConfigManager()) {
      Config->AddListener(TNotifyEvent(this, &TFileHistoryManager::ConfigChanged));
      FListening = true;
    }
  }
  Load();
}

// May be called repeatedly: the exit procedure calls it first, and the destructor then finds
// nothing left to do.
void TFileHistoryManager::Stop() {
  if (!FListening) return;
  FListening = false;
  if (TConfigManager* Config = GetConfigManager())
    Config->RemoveListener(TNotifyEvent(this, &TFileHistoryManager::ConfigChanged));
}

// Only passes the change on so that menus are refilled; the lists are not read again.
void TFileHistoryManager::ConfigChanged(TObject*) { Notify(); }

TFileHistoryManager* GetFileHistoryManager() { return &GetModuleObject<TFileHistoryManager>(); }

// Falls back to the longest menu while there are no UI settings.
int32_t FileHistorySize() {
  TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr ? Config->GetGeneralConfig()->FileHistorySize : TFileHistoryManager::MaxMenuLines;
}

// Meant for one call at startup, as each call registers another exit procedure.
void StartFileHistory() {
  GetFileHistoryManager()->Start();
  // An exit procedure runs before the finalisation frees the settings.
  AddExitProc([] {
    TFileHistoryManager* History = GetFileHistoryManager();
    History->Save();
    History->Stop();
  });
}
