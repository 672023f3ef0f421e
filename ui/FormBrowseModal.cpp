// The browser as a modal dialog: picking an entry (open) and choosing where
// to save parameters or a gradient (save), with their entry points.

#include "ui/FormBrowse.h"

void TBrowseForm::SetTitle(const std::string& Title) { FSelectedTitle = Title; }

bool TBrowseForm::SaveAccept() { return false; }

bool TBrowseForm::ModalAccept() { return false; }

void TBrowseForm::UpdateModalControls() {}

void TBrowseForm::FileInputChange(TObject* /*Sender*/) {}

bool BrowseForReplacement(const TFileType* /*FileType*/, std::string& /*FileName*/, std::string& /*EntryName*/,
                          const std::string& /*BaseClass*/, bool /*Replacement*/,
                          std::shared_ptr<IPreviewContext> /*Context*/) {
  return false;
}

bool BrowseForSave(std::string& /*FileName*/, std::string& /*EntryName*/, std::string& /*Title*/,
                   bool& /*SaveFormulas*/) {
  return false;
}

bool BrowseForSaveGradient(std::string& /*FileName*/, std::string& /*EntryName*/, std::string& /*Title*/,
                           bool& /*SaveColor*/, bool& /*SaveOpacity*/) {
  return false;
}

void RegisterModalBrowserOperations() {}
