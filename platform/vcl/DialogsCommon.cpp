/*
 * Runs the framework's file, font and colour panels for the dialog classes and registers the
 * dialog classes with their properties. For a file dialog the filter string is parsed into
 * entries, the entries are flattened into the lists the panel takes, and the panel's answer is
 * written back into the dialog's fields. The Execute methods share one order: fill the panel's
 * record or value from the fields, call OnShow, run the panel, call OnClose, and store the result
 * only when the answer is 1. A cancelled dialog therefore keeps its former values.
 */
#include "platform/vcl/DialogsCommon.h"

#include <algorithm>

#include "Cocoa/OVPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// Strips spaces and tabs only. Last needs no check of its own: once First is found, at least one
// character is kept.
std::string DialogsCommonTrim(const std::string& Text) {
  const size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return {};
  const size_t Last = Text.find_last_not_of(" \t");
  return Text.substr(First, Last - First + 1);
}

// Gives one part more than there are separators, so empty parts survive: "a||b" gives "a", "" and
// "b", and an empty text gives one empty part. ParseDialogFilter relies on this to keep
// descriptions and masks paired.
std::vector<std::string> DialogsCommonSplit(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (;;) {
    const size_t End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (End == std::string::npos) return Parts;
    Start = End + 1;
  }
}

// The type a mask stands for; empty for a mask the panels cannot express
// (a name, or wildcards in the extension).
std::string DialogsCommonMaskType(const std::string& Mask) {
  if (Mask == "*" || Mask == "*.*") return "*";
  // Fewer than three characters leaves no extension after "*.". Everything after the first dot is
  // the type, so "*.tar.gz" gives "tar.gz", while "read*.txt" and "*.htm?" give an empty one.
  if (Mask.size() < 3 || Mask.compare(0, 2, "*.") != 0) return {};
  std::string Type = Mask.substr(2);
  if (Type.find_first_of("*?/") != std::string::npos) return {};
  return Type;
}

// The distinct descriptions of the entries that have types, in order: the
// save panel's pop-up.
std::vector<std::string> DialogsCommonPopUp(const std::vector<TDialogFilterEntry>& Entries) {
  std::vector<std::string> Names;
  for (const TDialogFilterEntry& Entry : Entries)
    if (!Entry.Types.empty() && std::find(Names.begin(), Names.end(), Entry.Name) == Names.end())
      Names.push_back(Entry.Name);
  return Names;
}

CFArrayHolder DialogsCommonArray(const std::vector<std::string>& Texts) {
  CFArrayHolder Array(CFArrayCreateMutable());
  for (const std::string& Text : Texts) {
    CFStringHolder S(MakeCFString(Text));
    // The array was created mutable just above, so casting away the holder's const is valid. A
    // text that gives no string is skipped.
    if (S) CFArrayAppendValue(const_cast<CFMutableArrayRef>(Array.get()), S.get());
  }
  return Array;
}

// An object that yields no array gives an empty list, which RunPanel treats like a cancelled
// panel.
std::vector<std::string> DialogsCommonTexts(CFTypeRef Object) {
  std::vector<std::string> Texts;
  CFArrayRef Array = AsCFArray(Object);
  if (Array == nullptr) return Texts;
  for (CFIndex I = 0; I < CFArrayGetCount(Array); ++I)
    Texts.push_back(GetCFStringText(AsCFString(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(Array, I)))));
  return Texts;
}

// The folder part of Path ("" when it has none) and its last part.
void DialogsCommonSplitPath(const std::string& Path, std::string& Folder, std::string& Name) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) {
    Folder.clear();
    Name = Path;
  } else {
    // A slash at position 0 is the root itself: "/a" splits into "/" and "a". Cutting before the
    // slash would leave an empty folder, which means that the path has none.
    Folder = Slash == 0 ? "/" : Path.substr(0, Slash);
    Name = Path.substr(Slash + 1);
  }
}

}  // namespace

// --- filter -------------------------------------------------------------------

std::vector<TDialogFilterEntry> ParseDialogFilter(const std::string& Filter) {
  std::vector<TDialogFilterEntry> Entries;
  if (Filter.empty()) return Entries;
  const std::vector<std::string> Parts = DialogsCommonSplit(Filter, '|');
  // Steps over description and mask pairs; the bound I + 1 drops a last description without masks.
  // "Text|*.txt; *.log|All|*.*" gives Text with "txt" and "log", then All with "*".
  for (size_t I = 0; I + 1 < Parts.size(); I += 2) {
    TDialogFilterEntry Entry;
    Entry.Name = Parts[I];
    for (const std::string& Mask : DialogsCommonSplit(Parts[I + 1], ';')) {
      const std::string Type = DialogsCommonMaskType(DialogsCommonTrim(Mask));
      if (!Type.empty() && std::find(Entry.Types.begin(), Entry.Types.end(), Type) == Entry.Types.end())
        Entry.Types.push_back(Type);
    }
    // An entry is kept even when none of its masks gave a type, because FilterIndex counts entries
    // by their place in the filter.
    Entries.push_back(std::move(Entry));
  }
  return Entries;
}

// The description is repeated for each type to keep both lists the same length: Text with "txt"
// and "log", then All with "*", gives the names Text, Text, All beside the types txt, log, *.
TDialogFilterLists MakeDialogFilterLists(const std::vector<TDialogFilterEntry>& Entries) {
  TDialogFilterLists Lists;
  for (const TDialogFilterEntry& Entry : Entries)
    for (const std::string& Type : Entry.Types) {
      Lists.FormatNames.push_back(Entry.Name);
      Lists.FileTypes.push_back(Type);
    }
  return Lists;
}

std::vector<std::string> DialogFilterOpenTypes(const std::vector<TDialogFilterEntry>& Entries) {
  std::vector<std::string> Types;
  for (const TDialogFilterEntry& Entry : Entries)
    for (const std::string& Type : Entry.Types) {
      // One entry for every file makes the other types pointless, so those collected so far are
      // dropped.
      if (Type == "*") return {"*"};
      if (std::find(Types.begin(), Types.end(), Type) == Types.end()) Types.push_back(Type);
    }
  return Types;
}

// Entries without types are absent from the pop-up, so the two positions can differ. With A (txt),
// B (no types) and C (*), the pop-up is A, C: FilterIndex 3 gives 1, and FilterIndex 2 falls back
// to 0.
int64_t DialogFilterFormatIndex(const std::vector<TDialogFilterEntry>& Entries, int32_t FilterIndex) {
  if (FilterIndex < 1 || static_cast<size_t>(FilterIndex) > Entries.size()) return 0;
  const TDialogFilterEntry& Entry = Entries[static_cast<size_t>(FilterIndex - 1)];
  if (Entry.Types.empty()) return 0;
  const std::vector<std::string> PopUp = DialogsCommonPopUp(Entries);
  return std::find(PopUp.begin(), PopUp.end(), Entry.Name) - PopUp.begin();
}

// Goes back by description, as the pop-up holds no entry numbers. In the example of
// DialogFilterFormatIndex, position 1 is C and gives 3. When entries share a description, the
// first one with types is answered, whichever was set before.
int32_t DialogFilterIndexOfFormat(const std::vector<TDialogFilterEntry>& Entries, int64_t FormatIndex) {
  const std::vector<std::string> PopUp = DialogsCommonPopUp(Entries);
  if (FormatIndex < 0 || static_cast<size_t>(FormatIndex) >= PopUp.size()) return 1;
  const std::string& Name = PopUp[static_cast<size_t>(FormatIndex)];
  for (size_t I = 0; I < Entries.size(); ++I)
    if (!Entries[I].Types.empty() && Entries[I].Name == Name) return static_cast<int32_t>(I + 1);
  return 1;
}

// --- dialogs ------------------------------------------------------------------

OVHandle GetDialogOwnerWindow(TComponent* Owner) {
  // The walk ends at the first form, even if that form has no window; forms further out are not
  // tried.
  for (TComponent* C = Owner; C != nullptr; C = C->GetOwner())
    if (auto* Form = dynamic_cast<TCustomForm*>(C)) return Form->GetWindowHandle();
  return nullptr;
}

bool TOpenDialog::RunPanel(bool Save) {
  const std::vector<TDialogFilterEntry> Entries = ParseDialogFilter(FFilter);
  std::string Folder, Name;
  DialogsCommonSplitPath(FFileName, Folder, Name);
  // InitialDir replaces only the folder; the name part of FileName is still proposed.
  if (!FInitialDir.empty()) Folder = FInitialDir;

  // The record's strings and arrays live until the answer is read.
  CFStringHolder Title(MakeCFString(FTitle));
  CFStringHolder Directory(MakeCFString(Folder));
  CFStringHolder FileName(MakeCFString(Name));
  CFArrayHolder Types, Names;
  OVFilePanelParams Params{};
  Params.title = Title.get();
  Params.directory = Directory.get();
  Params.fileName = FileName.get();
  Params.parent = reinterpret_cast<uint64_t>(OwnerWindow());
  if (Save) {
    const TDialogFilterLists Lists = MakeDialogFilterLists(Entries);
    Types = DialogsCommonArray(Lists.FileTypes);
    Names = DialogsCommonArray(Lists.FormatNames);
    Params.fileTypes = Types.get();
    Params.formatNames = Names.get();
    Params.formatIndex = DialogFilterFormatIndex(Entries, FFilterIndex);
  } else {
    Types = DialogsCommonArray(DialogFilterOpenTypes(Entries));
    Params.fileTypes = Types.get();
    Params.multiSelect = FOptions.Contains(ofAllowMultiSelect) ? 1 : 0;
  }
  // The record is already filled here, so a handler that changes Title, Filter or InitialDir
  // affects the next run, not this one.
  if (OnShow) OnShow(this);
  const int32_t Answer = Save ? OVRunSavePanel(&Params) : OVRunOpenPanel(&Params);
  // The framework keeps the chosen names only until its next panel.
  std::vector<std::string> Chosen = DialogsCommonTexts(Params.fileNames);
  // Runs after a cancel too, and before the choice is stored: a handler still sees the former
  // FileName and Files. The chosen names are copied first because a handler may open another
  // panel.
  if (OnClose) OnClose(this);
  if (Answer != 1 || Chosen.empty()) return false;
  if (Save) {
    std::string ChosenFolder, ChosenName;
    DialogsCommonSplitPath(Chosen[0], ChosenFolder, ChosenName);
    // The dot is looked for in the last part only, so a dot in a folder name does not count:
    // "/v1.2/notes" with the extension "txt" becomes "/v1.2/notes.txt". Any dot in the name, even
    // a leading one, prevents the addition.
    if (!FDefaultExt.empty() && !ChosenName.empty() && ChosenName.find('.') == std::string::npos)
      Chosen[0] += "." + FDefaultExt;
    // With an empty filter there is no entry to point at, and FilterIndex stays as it was set.
    if (Entries.size() > 0) FFilterIndex = DialogFilterIndexOfFormat(Entries, Params.formatIndex);
  }
  FFiles.Clear();
  for (const std::string& Path : Chosen) FFiles.Add(Path);
  FFileName = Chosen[0];
  return true;
}

bool TOpenDialog::Execute() { return RunPanel(false); }

bool TSaveDialog::Execute() { return RunPanel(true); }

// Copies the font into the panel's record and takes back name, size and boldness. The colour is
// passed in but not read back.
bool TFontDialog::Execute() {
  CFStringHolder Name(MakeCFString(FFont.GetName()));
  OVFontData Data{};
  // The panel releases the name it is given and retains the one it answers.
  Data.name = Name.release();
  Data.size = FFont.GetSize();
  Data.color = static_cast<int32_t>(FFont.GetColor());
  Data.bold = (FFont.GetStyle() & fsBold) != 0 ? 2 : 0;
  if (OnShow) OnShow(this);
  const int32_t Answer = OVRunFontPanel(&Data);
  // Takes ownership of the answered name before OnClose and the early return, so it is released on
  // every way out.
  CFStringHolder Chosen(Data.name);
  if (OnClose) OnClose(this);
  if (Answer != 1) return false;
  if (Chosen) FFont.SetName(GetCFStringText(Chosen.get()));
  // A size of zero or less is not taken over; the font keeps its own.
  if (Data.size > 0) FFont.SetSize(static_cast<int32_t>(Data.size));
  // Replaces the bold bit alone and carries the other style bits over. Any nonzero answer counts
  // as bold.
  FFont.SetStyle(static_cast<TFontStyles>((FFont.GetStyle() & ~fsBold) | (Data.bold != 0 ? fsBold : 0)));
  return true;
}

bool TColorDialog::Execute() {
  // The panel gets a resolved RGB value, so after a confirmed run a system colour has become a
  // plain one, even if the user changed nothing.
  int64_t Value = static_cast<int32_t>(ColorToRGB(FColor));
  if (OnShow) OnShow(this);
  const int32_t Answer = OVRunColorPanel(&Value);
  if (OnClose) OnClose(this);
  if (Answer != 1) return false;
  // Keeps the low 24 bits, the three colour components, and drops whatever the panel left above
  // them.
  FColor = static_cast<TColor>(Value) & 0xFFFFFF;
  return true;
}

// Registers each class after the base it names. A property name is a string bound to a getter and
// setter pair, so renaming an accessor leaves the registered name as it is. Options, Files and the
// events are not registered here.
void RegisterDialogsClasses() {
  RegisterClassInfo<TCommonDialog, TComponent>("TCommonDialog");
  RegisterClassInfo<TOpenDialog, TCommonDialog>("TOpenDialog")
      .AddProperty("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName)
      .AddProperty("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir)
      .AddProperty("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt)
      .AddProperty("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle)
      .AddProperty("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter)
      .AddProperty("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex);
  RegisterClassInfo<TSaveDialog, TOpenDialog>("TSaveDialog");
  RegisterClassInfo<TFontDialog, TCommonDialog>("TFontDialog");
  RegisterClassInfo<TColorDialog, TCommonDialog>("TColorDialog")
      .AddProperty("Color", &TColorDialog::GetColor, &TColorDialog::SetColor);
  RegisterClassInfo<TPrintDialog, TCommonDialog>("TPrintDialog")
      .AddProperty("Copies", &TPrintDialog::GetCopies, &TPrintDialog::SetCopies);
  RegisterClassInfo<TPrinterSetupDialog, TCommonDialog>("TPrinterSetupDialog");
  RegisterClassInfo<TFindDialog, TCommonDialog>("TFindDialog")
      .AddProperty("FindText", &TFindDialog::GetFindText, &TFindDialog::SetFindText)
      .AddProperty("Left", &TFindDialog::GetLeft, &TFindDialog::SetLeft)
      .AddProperty("Top", &TFindDialog::GetTop, &TFindDialog::SetTop);
  RegisterClassInfo<TReplaceDialog, TFindDialog>("TReplaceDialog")
      .AddProperty("ReplaceText", &TReplaceDialog::GetReplaceText, &TReplaceDialog::SetReplaceText);
}
