// The browser's clipboard: files and folders as the "files" section,
// entries as entry-file text; the enable rules of the clipboard controls,
// the paste targets (shared with drag and drop) and the copy engines.

#include "ui/FormBrowse.h"

void TBrowseForm::CopySelection(TBrowseClipboardOperation /*Operation*/, TTreeNode* /*Node*/) {}

void TBrowseForm::CopyEntriesToClipboard(TEntryCollection& /*Collection*/, bool /*Cut*/) {}

void TBrowseForm::ReadClipboard() {}

void TBrowseForm::ClipboardChanged(TObject* /*Sender*/) { ReadClipboard(); }

void TBrowseForm::PasteClipboard(TTreeNode* /*Node*/) {}

void TBrowseForm::GetClipboardTargets(TTreeNode* /*Node*/, bool& CanCut, bool& CanCopy, bool& CanPaste,
                                      std::string& Target) {
  CanCut = false;
  CanCopy = false;
  CanPaste = false;
  Target.clear();
}

void TBrowseForm::UpdateClipboardControls(TBrowseControlKind /*Kind*/, TTreeNode* /*Node*/) {}

bool TBrowseForm::GetListPasteTarget(const std::string& /*Container*/, const TStringList* /*Names*/,
                                     bool /*Entries*/, bool /*Copy*/, const TFileType* /*EntryType*/,
                                     int32_t /*Row*/, std::string& Target) {
  Target.clear();
  return false;
}

bool TBrowseForm::GetTreePasteTarget(const std::string& /*Container*/, const TStringList* /*Names*/,
                                     bool /*Entries*/, bool /*Copy*/, const TFileType* /*EntryType*/,
                                     TTreeNode* /*Node*/, std::string& Target) {
  Target.clear();
  return false;
}

bool TBrowseForm::CanPasteInto(const std::string& /*Container*/, const std::string& /*Target*/,
                               const TStringList* /*Names*/, bool /*Copy*/) {
  return false;
}

void TBrowseForm::CopyFiles(const std::string& /*Container*/, const std::string& /*Target*/,
                            const TStringList& /*Names*/, bool /*Copy*/) {}

void TBrowseForm::CopyEntries(TEntryCollection& /*Source*/, TEntryCollection& /*Target*/,
                              const TStringList& /*Names*/, bool /*Copy*/) {}

void TBrowseForm::MarkCutListItems() {}

void TBrowseForm::MarkCutNodes(TTreeNode* /*Node*/) {}

void TBrowseForm::MarkCutNodeTree(TTreeNode* /*Node*/, const std::string& /*Path*/) {}

void TBrowseForm::CutItemClick(TObject* /*Sender*/) { CopySelection(coCut, nullptr); }

void TBrowseForm::CopyItemClick(TObject* /*Sender*/) { CopySelection(coCopy, nullptr); }

void TBrowseForm::PasteItemClick(TObject* /*Sender*/) { PasteClipboard(nullptr); }

void TBrowseForm::PopupCutItemClick(TObject* /*Sender*/) { CopySelection(coCut, FPopupNode); }

void TBrowseForm::PopupCopyItemClick(TObject* /*Sender*/) { CopySelection(coCopy, FPopupNode); }

void TBrowseForm::PopupPasteItemClick(TObject* /*Sender*/) { PasteClipboard(FPopupNode); }
