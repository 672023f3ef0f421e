// The browser's core: the folder tree and navigation, the file-type filter
// and the library-only mode, opening items, keys, lifetime and settings.

#include "ui/FormBrowse.h"

#include "ui/UiBrowseClasses.h"

TBrowseForm::TBrowseForm(TComponent* Owner) : TDocumentForm(Owner), FClipboardItems(std::make_unique<TStringList>()) {}

TBrowseForm::TBrowseForm(TComponent* Owner, TBrowseModalStyle ModalStyle, const std::string& FileName,
                         const TFileType* FileType, const std::string& BaseClassName,
                         std::shared_ptr<IPreviewContext> Context)
    : TDocumentForm(Owner),
      FClipboardItems(std::make_unique<TStringList>()),
      FModalStyle(ModalStyle),
      FPreviewContext(std::move(Context)),
      FBaseClassName(BaseClassName),
      FStartFileName(FileName),
      FStartFileType(FileType) {}

TBrowseForm::~TBrowseForm() { StopPreviewThreads(); }

void TBrowseForm::AfterConstruction() { TDocumentForm::AfterConstruction(); }

TBrowseForm* TBrowseForm::NewBrowseWindow() { return nullptr; }

TBrowseForm* TBrowseForm::BrowseFileEntry(const TFileType* /*FileType*/, const std::string& /*FileName*/,
                                          const std::string& /*EntryName*/) {
  return nullptr;
}

void TBrowseForm::Navigate(const std::string& /*Path*/) {}
void TBrowseForm::SetFileType(const TFileType* FileType) { FFileTypeFilter = FileType; }
void TBrowseForm::SetLibraryOnly(bool Value) { FLibraryOnly = Value; }
void TBrowseForm::BuildTree() {}
void TBrowseForm::UpdateTreeNode(TTreeNode* /*Node*/, const std::string& /*Folder*/) {}
void TBrowseForm::NodeSelected(TTreeNode* Node) { FPendingNode = Node; }
void TBrowseForm::ShowNode() {}
void TBrowseForm::BeginTreeUpdate() { ++FTreeUpdateCount; }
void TBrowseForm::EndTreeUpdate() { --FTreeUpdateCount; }
std::string TBrowseForm::NodePath(TTreeNode* /*Node*/) const { return std::string(); }
std::string TBrowseForm::CurrentFolder() const { return FLocation; }
std::string TBrowseForm::DefaultFolder() const { return std::string(); }
bool TBrowseForm::IsInLibrary(const std::string& /*Path*/) const { return false; }
bool TBrowseForm::IsShownItem(const std::string& /*Path*/, uint32_t /*ExtendedAttributes*/) const { return true; }
bool TBrowseForm::AcceptsFile(const std::string& /*Extension*/, const TFileType*& Type, int32_t& Kind) const {
  Type = nullptr;
  Kind = 0;
  return false;
}
void TBrowseForm::UpdateLocation(TTreeNode* /*Node*/) {}
void TBrowseForm::UpdateCaption(TTreeNode* /*Node*/) {}
void TBrowseForm::FindEntries(const std::string& /*Folder*/) {}
void TBrowseForm::FindEntriesSelected(TObject* /*Sender*/) {}
void TBrowseForm::FilesChanged(TObject* /*Sender*/, const TStringList& /*Files*/) {}
void TBrowseForm::SerializeSettings(TSettingSerializer* /*Serializer*/) {}
void TBrowseForm::Duplicate() {}
void TBrowseForm::SetupStatusPanels() {}
void TBrowseForm::ShowHelp() {}
void TBrowseForm::WndProc(TMessage& Message) { TDocumentForm::WndProc(Message); }
void TBrowseForm::FormCreate(TObject* /*Sender*/) {}
void TBrowseForm::FormShow(TObject* /*Sender*/) {}
void TBrowseForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {}
void TBrowseForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) { CanClose = true; }
void TBrowseForm::FormResize(TObject* /*Sender*/) {}
void TBrowseForm::FormShortCut(uint16_t /*ShortCut*/, bool& /*Handled*/) {}
void TBrowseForm::TreeChange(TObject* /*Sender*/, TTreeNode* /*Node*/) {}
void TBrowseForm::TreeExpanding(TObject* /*Sender*/, TTreeNode* /*Node*/, bool& /*AllowExpansion*/) {}
void TBrowseForm::TreeEnter(TObject* /*Sender*/) {}
void TBrowseForm::TreeMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {}
void TBrowseForm::ListMouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {}
void TBrowseForm::UpButtonClick(TObject* /*Sender*/) {}
void TBrowseForm::LocationInputClose(TObject* /*Sender*/) {}
void TBrowseForm::LocationInputDrawItem(TWinControl*, int32_t, const TRect&, TOwnerDrawState) {}
void TBrowseForm::FileTypeInputClick(TObject* /*Sender*/) {}
void TBrowseForm::FileTypeInputDrawItem(TWinControl*, int32_t, const TRect&, TOwnerDrawState) {}
void TBrowseForm::AllFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::FractalFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::ParameterFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::GradientFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::TransformFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::FormulaFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::ColoringFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::ClassFilesItemClick(TObject* /*Sender*/) {}
void TBrowseForm::LibraryOnlyItemClick(TObject* /*Sender*/) {}
void TBrowseForm::RefreshItemClick(TObject* /*Sender*/) {}
void TBrowseForm::HelpButtonClick(TObject* /*Sender*/) { ShowHelp(); }
void TBrowseForm::ListDblClick(TObject* /*Sender*/) {}
void TBrowseForm::FindItemClick(TObject* /*Sender*/) {}
void TBrowseForm::PopupFindItemClick(TObject* /*Sender*/) {}
void TBrowseForm::Notification(TComponent* Component, TOperation Operation) {
  TDocumentForm::Notification(Component, Operation);
}
void TBrowseForm::CreateModal() {}
void TBrowseForm::CreateModeless() {}

int32_t KindOfFileType(const TFileType* /*FileType*/) { return 0; }
const TFileType* FileTypeOfKind(int32_t /*Kind*/) { return nullptr; }
std::string JoinBrowsePath(const std::string& A, const std::string& Name) {
  return (!A.empty() && A.back() == '/') ? A + Name : A + "/" + Name;
}

void RegisterBrowserOperations() { RegisterModalBrowserOperations(); }
