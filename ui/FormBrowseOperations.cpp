// The browser's file and entry operations: delete, rename, new files and
// folders, renders, opening as text, and the pop-up menu's preparation.

#include "ui/FormBrowse.h"

void TBrowseForm::DeleteSelection(TTreeNode* /*Node*/) {}

bool TBrowseForm::ConfirmDelete(const std::string& /*What*/) { return false; }

void TBrowseForm::BeginRename(TTreeNode* /*Node*/) {}

void TBrowseForm::RenameTreeNode(TMessage& Message) {
  delete reinterpret_cast<std::string*>(Message.WParam);
  delete reinterpret_cast<std::string*>(Message.LParam);
}

void TBrowseForm::RenameListItem(TMessage& Message) {
  delete reinterpret_cast<std::string*>(Message.WParam);
  delete reinterpret_cast<std::string*>(Message.LParam);
}

void TBrowseForm::NewFolder() {}

void TBrowseForm::NewFile(const std::string& /*Template*/) {}

void TBrowseForm::RenderSelection(TTreeNode* /*Node*/) {}

void TBrowseForm::RenderFile(const std::string& /*Path*/) {}

void TBrowseForm::OpenFileAsText() {}

void TBrowseForm::DeleteItemClick(TObject* /*Sender*/) { DeleteSelection(nullptr); }

void TBrowseForm::PopupDeleteItemClick(TObject* /*Sender*/) { DeleteSelection(FPopupNode); }

void TBrowseForm::RenameItemClick(TObject* /*Sender*/) { BeginRename(nullptr); }

void TBrowseForm::PopupRenameItemClick(TObject* /*Sender*/) { BeginRename(FPopupNode); }

void TBrowseForm::PopupNewFolderItemClick(TObject* /*Sender*/) { NewFolder(); }

void TBrowseForm::PopupNewParametersItemClick(TObject* /*Sender*/) { NewFile("New Parameter File.kpr"); }

void TBrowseForm::PopupNewGradientItemClick(TObject* /*Sender*/) { NewFile("New Gradient File.kgr"); }

void TBrowseForm::PopupNewTransformItemClick(TObject* /*Sender*/) { NewFile("New Transformation File.kxf"); }

void TBrowseForm::PopupNewFormulaItemClick(TObject* /*Sender*/) { NewFile("New Fractal Formula File.kxm"); }

void TBrowseForm::PopupNewColoringItemClick(TObject* /*Sender*/) { NewFile("New Coloring Algorithm File.kcl"); }

void TBrowseForm::PopupNewClassItemClick(TObject* /*Sender*/) { NewFile("New Plug-In Library File.klb"); }

void TBrowseForm::PopupRenderItemClick(TObject* /*Sender*/) { RenderSelection(FPopupNode); }

void TBrowseForm::PopupOpenTextItemClick(TObject* /*Sender*/) { OpenFileAsText(); }

void TBrowseForm::PopupMenuPopup(TObject* /*Sender*/) {}

void TBrowseForm::TreeEditing(TObject* /*Sender*/, TTreeNode* /*Node*/, bool& AllowEdit) { AllowEdit = false; }

void TBrowseForm::ListEditing(TObject* /*Sender*/, TListItem* /*Item*/, bool& AllowEdit) { AllowEdit = false; }

void TBrowseForm::TreeEdited(TObject* /*Sender*/, TTreeNode* /*Node*/, std::string& /*S*/) {}

void TBrowseForm::ListEdited(TObject* /*Sender*/, TListItem* /*Item*/, std::string& /*S*/) {}
