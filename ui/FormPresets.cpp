/*
 * Keeps presets of one kind in an entry file and carries them between that file, a menu and an
 * edit dialog. A menu item's tag is its entry index, the same numbering OpenPresetFile takes to
 * read the entry back. The dialog edits a TPresetFile in memory whose entries match the list lines
 * one to one, so an add, delete, move or rename has to touch both at the same index. Commit writes
 * the result after OK, and UpdatePresetMenu rebuilds the menu once it sees a changed file age.
 */
#include "ui/FormPresets.h"

#include <algorithm>
#include <utility>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenClassesStreams.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormFractal.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

// --- files and menus -----------------------------------------------------------------

std::string PresetFileName(TFileTypeId FileType) {
  const TFileType* Type = GetFileTypes().GetFileType(FileType);
  return CombinePath(GetConfigManager()->GetFolder()->GetFolder(foSystem),
                     Format("%s Presets%s", {Type->Name, Type->GetDefaultExtension()->Extension}));
}

// ReadItem answers an empty name both at a section label and at the end of the text; GetSection
// tells them apart, being empty at the end. An entry without text therefore fails the first test,
// and a caption behind a second label is not found.
bool ReadPresetCaption(TEntryData& Entry, std::string& Caption) {
  const std::unique_ptr<TParReader> Reader = TParReader::CreateFromEntry(Entry);
  // The first item must be the section label.
  if (!Reader->ReadItem().empty() || Reader->GetSection().empty()) return false;
  for (;;) {
    const std::string Name = Reader->ReadItem();
    if (Name.empty()) return false;  // the next label or the end
    if (Name == "caption") {
      Caption = Reader->GetValue();
      return true;
    }
  }
}

void TMenuVisitor::Apply(const char* CaptionText, const char* HintText) {
  const std::string Caption = FItem->GetCaption();
  FItem->SetHint(Format(HintText, {Caption}));
  FItem->SetCaption(Format(CaptionText, {Caption}));
}

void TMenuVisitor::VisitLayerPreset(const TFileType*) {
  Apply("Add %s", "Inserts the layer preset '%s' into the layers list.");
}
void TMenuVisitor::VisitTransformPreset(const TFileType*) {
  Apply("Add %s", "Inserts the transformation preset '%s' into the list of transformations.");
}
void TMenuVisitor::VisitFormulaPreset(const TFileType*) {
  Apply("Select %s", "Selects the fractal formula preset '%s'.");
}
void TMenuVisitor::VisitInsidePreset(const TFileType*) {
  Apply("Select %s", "Selects the inside coloring algorithm preset '%s'.");
}
void TMenuVisitor::VisitOutsidePreset(const TFileType*) {
  Apply("Select %s", "Selects the outside coloring algorithm preset '%s'.");
}

namespace {

// Frees every item after the opening separator but the menu's last two.
void PresetMenuClear(TMenuItem* Menu, int32_t Separator) {
  // The index stays fixed because later items move up after a deletion. With 8 items and the
  // separator at 2, items 3, 4 and 5 go; at 5 items the test 5 - 2 > 3 fails and the last two
  // remain.
  while (Menu->GetCount() - 2 > Separator + 1) {
    TMenuItem* Item = Menu->GetItem(Separator + 1);
    Menu->Delete(Separator + 1);
    delete Item;
  }
}

void PresetMenuShowSeparator(TMenuItem* Menu, int32_t Separator, bool Visible) {
  if (Separator < Menu->GetCount() && Menu->GetItem(Separator)->IsLine())
    Menu->GetItem(Separator)->SetVisible(Visible);
}

}  // namespace

void UpdatePresetMenu(TMenuItem* Menu, TFileTypeId FileType, const TNotifyEvent& OnClick, TFileAge& FileAge) {
  // Position 1 stands when the menu holds fewer than two separator lines.
  int32_t Separator = 1;
  for (int32_t I = Menu->GetCount() - 1, Found = 0; I >= 0; --I)
    if (Menu->GetItem(I)->IsLine() && ++Found == 2) {
      Separator = I;
      break;
    }
  const std::string FileName = PresetFileName(FileType);
  // The scope operator is needed because the parameter FileAge hides the function of that name.
  const TFileAge Age = ::FileAge(FileName);
  if (Age.IsMissing()) {
    PresetMenuClear(Menu, Separator);
    PresetMenuShowSeparator(Menu, Separator, false);
    return;
  }
  if (Age == FileAge) return;
  FileAge = Age;
  PresetMenuClear(Menu, Separator);
  TEntryFileHandle File = FileManager()->OpenFileWithContents(FileName, efOpenExisting);
  const int32_t Count = File->GetCount();
  PresetMenuShowSeparator(Menu, Separator, Count > 0);
  const TFileType* Type = GetFileTypes().GetFileType(FileType);
  // Going backwards while inserting at one fixed position gives file order: entry 2 goes in first,
  // then 1 above it, then 0 above both.
  for (int32_t I = Count - 1; I >= 0; --I) {
    std::string Caption;
    if (!ReadPresetCaption(*File->GetEntry(I), Caption)) continue;
    auto* Item = new TMenuItem(Menu->GetOwner());
    Item->SetCaption(Caption);
    Item->OnClick = OnClick;
    Menu->Insert(std::min(Separator + 1, Menu->GetCount()), Item);
    // The visitor builds its texts from the item's caption, so it has to run after SetCaption.
    TMenuVisitor Visitor(Item);
    Type->Accept(Visitor);
    // This is the index in the file, not the place in the menu; the two differ once an entry
    // without a caption was skipped.
    Item->SetTag(I);
  }
}

std::unique_ptr<TInteractiveParReader> OpenPresetFile(TFileTypeId FileType, int32_t Index) {
  return TInteractiveParReader::CreateFromFileIndex<TInteractiveParReader>(PresetFileName(FileType), Index);
}

bool RetrievePreset(TCustomFractal& Document, TFileTypeId FileType, std::string& Body, std::string& Caption) {
  TParWriter Writer;
  if (TLayer* Layer = Document.GetActiveLayer()) {
    // The visitor gets Slot by reference and fills it when the preset kind has a formula slot. If
    // it stays null, the code falls through to saving the active item as a whole.
    TAbstractFormula* Slot = nullptr;
    TRetrieveFormulaVisitor Visitor(*Layer, Slot);
    GetFileTypes().GetFileType(FileType)->Accept(Visitor);
    if (Slot != nullptr) {
      Slot->WritePar(Writer, TFormulaSaveOptions{fsSaveCaption, fsSaveRelativePaths});
      Writer.Finish();
      Body = Writer.GetText();
      Caption = Slot->GetCaption();
      return true;
    }
  }
  TLayerItem* Item = Document.GetActiveItem();
  if (Item == nullptr) return false;
  Item->SaveToParEx(Writer, TLayerSaveOptions{lsSaveRelativePaths});
  Writer.Finish();
  Body = Writer.GetText();
  Caption = Item->GetCaption();
  return true;
}

int32_t AddPresetFromWindow(TPresetFile& File, TFileTypeId FileType, TFractalForm* Window, std::string& Caption) {
  TCustomFractal* Document = Window != nullptr ? Window->GetFractal() : nullptr;
  std::string Body;
  if (Document == nullptr || !RetrievePreset(*Document, FileType, Body, Caption)) return -1;
  return File.Add(Body, Caption);
}

// --- the file in memory --------------------------------------------------------------

TPresetFile::TPresetFile(std::string FileName) : FFileName(std::move(FileName)) {
  // Loaded as the entry reader loads a file: missing or unreadable is empty.
  std::unique_ptr<TEntryReader> Loaded = TEntryReader::CreateFromFile(FFileName);
  // The first reader just gives access to the file's bytes, which are copied into FStream.
  // FEntries is then opened on that copy, so edits made through it change FStream, which Save
  // writes out, and leave the file alone.
  TEntrySourceStream Source = Loaded->GetStream(esRead);
  FStream.LoadFromStream(*Source);
  FStream.SetPosition(0);
  FEntries = TEntryReader::CreateFromStream(FStream);
}

// Defined here because freeing FEntries needs the full type of TEntryReader, which the header only
// declares. FEntries is declared after FStream and so is destroyed before the stream it was opened
// on.
TPresetFile::~TPresetFile() = default;

int32_t TPresetFile::GetCount() const { return FEntries->GetCount(); }

std::string TPresetFile::GetDisplayCaption(int32_t Index) {
  TEntryData* Entry = FEntries->GetEntry(Index);
  std::string Caption;
  if (ReadPresetCaption(*Entry, Caption)) return Caption;
  return FEntries->GetEntry(Index)->GetName();
}

std::string TPresetFile::GetEntryName(int32_t Index) { return FEntries->GetEntry(Index)->GetName(); }

// Answers a copy of the text, because PutAt and Move delete the entry before they append its text
// again.
std::string TPresetFile::GetEntryText(int32_t Index) { return std::string(FEntries->GetEntry(Index)->GetTextView()); }

void TPresetFile::AppendText(const std::string& Text, const std::string& Name) {
  TMemoryStream Body;
  Body.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  Body.SetPosition(0);
  FEntries->AppendEntry(Body, Name, "", ecUncompressed, ekEntry);
}

int32_t TPresetFile::Add(const std::string& Body, const std::string& Caption) {
  AppendText(Body, FEntries->MakeUniqueName(MakeEntryName(Caption)));
  return GetCount() - 1;
}

void TPresetFile::PutAt(const std::string& Text, const std::string& Name, int32_t Index) {
  AppendText(Text, Name);
  // Rotate the entries that stood from Index on behind the new one.
  for (int32_t I = GetCount() - 1 - Index; I > 0; --I) {
    const std::string Moved = GetEntryText(Index);
    const std::string MovedName = GetEntryName(Index);
    FEntries->DeleteEntry(Index);
    AppendText(Moved, MovedName);
  }
}

void TPresetFile::Rename(int32_t Index, const std::string& NewCaption) {
  const std::string Text = GetEntryText(Index);
  TParWriter Writer;
  {
    // The surrounding braces end this reader before DeleteEntry removes the entry it reads.
    const std::unique_ptr<TParReader> Reader = TParReader::CreateFromEntry(*FEntries->GetEntry(Index));
    bool CaptionWritten = false;
    for (;;) {
      const std::string Name = Reader->ReadItem();
      if (Name.empty()) {
        if (Reader->GetSection().empty()) break;
        Writer.WriteSection(Reader->GetSection());
      } else if (Name == "caption" && !CaptionWritten) {
        // The flag limits the change to the first caption; a later item of that name is copied by
        // the branches below.
        Writer.WriteQuoted(Name, NewCaption);
        CaptionWritten = true;
      } else if (Reader->GetQuoted()) {
        Writer.WriteQuoted(Name, Reader->GetValue());
      } else {
        Writer.WriteString(Name, Reader->GetValueLowerCase());
      }
    }
  }
  Writer.Finish();
  // The old entry goes first so that its own name is free when MakeUniqueName looks for clashes;
  // renaming to the same caption can then keep the name.
  FEntries->DeleteEntry(Index);
  PutAt(Writer.GetText(), FEntries->MakeUniqueName(MakeEntryName(NewCaption)), Index);
}

void TPresetFile::Move(int32_t From, int32_t To) {
  if (From == To) return;
  const std::string Text = GetEntryText(From);
  const std::string Name = GetEntryName(From);
  // To counts in the list without the moved entry, which makes it the final index. In A B C D,
  // moving 1 to 3 gives A C D and then A C D B; moving 3 to 1 gives A B C and then A D B C.
  FEntries->DeleteEntry(From);
  PutAt(Text, Name, To);
}

void TPresetFile::Delete(int32_t Index) { FEntries->DeleteEntry(Index); }

void TPresetFile::Save() {
  TSafeFileStream Out(FFileName, fmCreate);
  const std::vector<uint8_t>& Bytes = FStream.GetBytes();
  Out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Out.Commit();
}

// --- the dialog ----------------------------------------------------------------------

TPresetsForm::TPresetsForm(TComponent* Owner, TFileTypeId FileType) : TAdvResizableDialog(Owner), FFileType(FileType) {}

// The call stands here because this class's members are gone by the time a base destructor runs.
TPresetsForm::~TPresetsForm() {
  // FormDestroy stores the window.
  BeforeDestruction();
}

void TPresetsForm::Construct() {
  TAdvResizableDialog::Construct();
  FPresets = std::make_unique<TPresetFile>(PresetFileName(FFileType));
  SetCaption(Format("Edit %s Presets", {GetFileTypes().GetFileType(FFileType)->Name}));
  for (int32_t I = 0; I < FPresets->GetCount(); ++I) List->GetItems().Add(FPresets->GetDisplayCaption(I));
  if (List->GetItems().GetCount() > 0) List->SetItemIndex(0);
  UpdateButtons();
}

void TPresetsForm::UpdateButtons() {
  const int32_t Index = List->GetItemIndex();
  MoveUpButton->SetEnabled(Index > 0);
  MoveDownButton->SetEnabled(Index >= 0 && Index < List->GetItems().GetCount() - 1);
  DeleteButton->SetEnabled(Index >= 0);
  RenameButton->SetEnabled(Index >= 0);
}

void TPresetsForm::Commit() {
  if (GetModalResult() == mrOk && FPresets != nullptr) FPresets->Save();
}

void TPresetsForm::FormCreate(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->RestoreForm(this);
}

void TPresetsForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Config = GetUIConfigManager()) Config->SaveForm(this);
}

void TPresetsForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  // While a line is edited, Return and Escape end the edit instead.
  if (List->GetEditing()) return;
  if (ShortCut == VK_RETURN) {
    Handled = true;
    OkButton->Click();
  } else if (ShortCut == VK_ESCAPE) {
    Handled = true;
    CancelButton->Click();
  }
}

void TPresetsForm::AddFrom(TFractalForm* Window) {
  std::string Caption;
  // The entry and its line are both appended, so this index serves for the list too. The edit
  // started below ends in ListEdited, which renames the entry.
  const int32_t Index = AddPresetFromWindow(*FPresets, FFileType, Window, Caption);
  if (Index < 0) return;
  List->GetItems().Add(Caption);
  List->SetItemIndex(Index);
  UpdateButtons();
  List->BeginEdit();
}

void TPresetsForm::AddButtonClick(TObject*) {
  AddFrom(GetFractalManager()->GetActiveForm());
}

void TPresetsForm::DeleteButtonClick(TObject*) {
  const int32_t Index = List->GetItemIndex();
  if (Index < 0) return;
  FPresets->Delete(Index);
  List->GetItems().Delete(Index);
  // Selects the line above the deleted one, or the new first line: deleting 3 selects 2, deleting
  // 0 selects 0.
  if (List->GetItems().GetCount() > 0) List->SetItemIndex(std::max(Index - 1, 0));
  UpdateButtons();
}

void TPresetsForm::RenameButtonClick(TObject*) { List->BeginEdit(); }

void TPresetsForm::MoveSelected(int32_t To) {
  const int32_t From = List->GetItemIndex();
  if (From < 0 || To < 0 || To >= List->GetItems().GetCount() || To == From) return;
  FPresets->Move(From, To);
  List->GetItems().Move(From, To);
  List->SetItemIndex(To);
  UpdateButtons();
}

void TPresetsForm::MoveUpButtonClick(TObject*) { MoveSelected(List->GetItemIndex() - 1); }

void TPresetsForm::MoveDownButtonClick(TObject*) { MoveSelected(List->GetItemIndex() + 1); }

void TPresetsForm::ListClick(TObject*) { UpdateButtons(); }

void TPresetsForm::ListEdited(TObject*, std::string& S) {
  // The list puts the new text into its line itself.
  const int32_t Index = List->GetItemIndex();
  if (Index >= 0) FPresets->Rename(Index, S);
}

void TPresetsForm::ListDragOver(TObject*, TObject*, int32_t X, int32_t Y, TDragState, bool& Accept) {
  const int32_t Target = List->ItemAt(Point(X, Y));
  Accept = Target >= 0 && Target != List->GetItemIndex();
}

void TPresetsForm::ListDragDrop(TObject*, TObject*, int32_t X, int32_t Y) { MoveSelected(List->ItemAt(Point(X, Y))); }

void RegisterPresetOperations() { FormulaLibraryOperations().EditPresets = &EditPresets; }

void EditPresets(TFileTypeId FileType) {
  // The smart pointer frees the window on leaving the function, also when Commit raises.
  std::unique_ptr<TPresetsForm> Form(CreateForm<TPresetsForm>(Application, FileType));
  Form->ShowModal();
  Form->Commit();
}
