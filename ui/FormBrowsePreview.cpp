// The browser's pictures: the preview pane of the selected item and the
// list's thumbnails, calculated by the window's preview threads.

#include "ui/FormBrowse.h"

void TBrowseForm::CreatePreviewThreads() {}

void TBrowseForm::StopPreviewThreads() {}

void TBrowseForm::PreviewNotify(TPreviewThread* /*Thread*/) {}

void TBrowseForm::PreviewProgress(TMessage& /*Message*/) {}

void TBrowseForm::UpdatePreviewPane() {}

void TBrowseForm::ShowEntryPreview(TEntryData* /*Entry*/, const TFileType* /*Type*/) {}

void TBrowseForm::ShowLocationPreview() {
  FSelectedFileName = FLocation;
  FSelectedEntryName.clear();
  FSelectedEntryType = nullptr;
  UpdatePreviewPane();
}

const TFileType* TBrowseForm::PreviewFileType(const TFileType* Type) const { return Type; }

void TBrowseForm::RestartThumbnails() {}

void TBrowseForm::RequestNextThumbnail(TPreviewThread* /*Thread*/) {}

void TBrowseForm::UpdateAppearance() {}

void TBrowseForm::BackingChanged() {}

void TBrowseForm::ConfigChanged(TObject* /*Sender*/) { UpdateAppearance(); }

void TBrowseForm::ListTimerTimer(TObject* /*Sender*/) {}

void TBrowseForm::DisplayPaint(TObject* /*Sender*/) {}

void TBrowseForm::DisplayResize(TObject* /*Sender*/) {}

void TBrowseForm::ScrollBoxResize(TObject* /*Sender*/) {}
