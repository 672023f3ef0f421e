// The browser's pictures: the preview pane of the selected item and the
// list's thumbnails, calculated by the window's three preview threads. The
// threads only post WM_BROWSEPREVIEW; everything that touches the window
// runs on the main thread, in PreviewProgress and the request functions.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVBase.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "engine/FracPreview.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"
#include "ui/UiSetup.h"

namespace {

// The result can be null; ShowEntryPreview then empties the memo, as it does for any null type.
const TFileType* PreviewTypeOf(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

// The result keeps its dot: "/a/b.tar.gz" gives ".gz". A dot that belongs to a folder does not
// count, so "/a.b/file" gives an empty string, as does a path without dots.
std::string PreviewExtensionOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  const size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return std::string();
  return Path.substr(Dot);
}

// A null thread or a kind without a case is ignored, which leaves whatever the thread is doing
// undisturbed. Stopping it takes an explicit prCancel.
void IssuePreview(TPreviewThread* Thread, const TBrowsePreviewRequest& Request) {
  if (Thread == nullptr) return;
  switch (Request.Kind) {
    case prCancel:
      Thread->CancelPreview();
      break;
    case prFile:
      Thread->RequestPreview(Request.FileName, Request.EntryName, Request.FileType);
      break;
    case prText:
      Thread->RequestPreviewText(Request.Text, Request.FileType);
      break;
    default:
      break;
  }
}

// The application's effective appearance for one scope.
class TPreviewAppearanceScope {
public:
  // The handle is captured once, so the destructor restores the appearance exactly when the
  // constructor changed it, even on an early exit from the block.
  TPreviewAppearanceScope() : FApp(OVApp) {
    if (FApp != nullptr) OVApplicationSetCurrentAppearanceToEffective(FApp);
  }
  ~TPreviewAppearanceScope() {
    if (FApp != nullptr) OVApplicationRestoreCurrentAppearance(FApp);
  }
  // A copy would restore the appearance a second time, so copying is ruled out.
  TPreviewAppearanceScope(const TPreviewAppearanceScope&) = delete;
  TPreviewAppearanceScope& operator=(const TPreviewAppearanceScope&) = delete;

private:
  // Null when there is no application object; both ends of the scope then do nothing.
  OVHandle FApp;
};

// A filled round mark of Size pixels at (Left, Top) with a darker rim, in
// straight-alpha bitmap words (red in the low byte).
void DrawPreviewMark(TBitmap& Image, int32_t Left, int32_t Top, int32_t Size, uint32_t Fill, uint32_t Rim) {
  // Squared distances from the centre decide each pixel. For Size 14 the radius is 7: up to 5.5
  // squared, 30.25, is fill, and up to 49 is rim. In row 7, X = 1 gives 30.25 + 0.25 = 30.5 and is
  // rim, while X = 2 gives 20.5 and is fill. Corner pixels are left as they were.
  const double Radius = Size / 2.0;
  for (int32_t Y = 0; Y < Size; ++Y) {
    // Rows and columns outside the bitmap are skipped, because the callers subtract the mark size
    // from the picture size and a small picture can make Left or Top negative.
    if (Top + Y < 0 || Top + Y >= Image.GetHeight()) continue;
    uint32_t* Row = Image.GetScanLine(Top + Y);
    for (int32_t X = 0; X < Size; ++X) {
      if (Left + X < 0 || Left + X >= Image.GetWidth()) continue;
      // The half pixel measures from pixel centres, which keeps the disc symmetrical for even
      // sizes too.
      const double DX = X + 0.5 - Radius, DY = Y + 0.5 - Radius;
      const double D = DX * DX + DY * DY;
      if (D <= (Radius - 1.5) * (Radius - 1.5)) Row[Left + X] = Fill;
      else if (D <= Radius * Radius) Row[Left + X] = Rim;
    }
  }
  // The pixels went straight into the scan lines, past the canvas, so the bitmap has to be told.
  Image.Changed();
}

// ColorToRGB resolves system colours such as clWindow before the alpha goes into the top byte.
// 0x00C8FF with alpha 0xFF becomes 0xFF00C8FF: red FF, green C8, blue 00.
uint32_t PreviewWord(TColor Color, uint32_t Alpha) { return (static_cast<uint32_t>(ColorToRGB(Color)) & 0xFFFFFFu) | (Alpha << 24); }

// The overlay marks' size: the bitmap resources of the design are drawn
// here, in the program's own look.
constexpr int32_t PreviewMarkSize = 14;

}  // namespace

// --- threads -------------------------------------------------------------------------

void TBrowseForm::CreatePreviewThreads() {
  const auto Make = [this] {
    auto* Thread = new TPreviewThread(FPreviewContext);
    Thread->AfterConstruction();
    Thread->SetChangeHandler(TPreviewChangeEvent(this, &TBrowseForm::PreviewNotify));
    return Thread;
  };
  if (!FThumbImage) FThumbImage = std::make_unique<TBitmap>();
  if (!FThumbMask) FThumbMask = std::make_unique<TBitmap>();
  // Stored before any thread exists, so that even the first notification finds a window to post
  // to.
  FPostHandle.store(GetHandle());
  FPreviewThread = Make();
  // Two threads, matching the limit in ThumbnailThreadIndex.
  FThumbnailThreads = {Make(), Make()};
}

void TBrowseForm::StopPreviewThreads() {
  // Their handlers are cleared first, so nothing posts to this window any
  // more; then each is ended and joined here, while the settings it
  // listens to still exist.
  FPostHandle.store(nullptr);
  // Emptying the members first means that a message still in the queue matches no thread in
  // PreviewProgress and is dropped there.
  std::vector<TPreviewThread*> Threads = std::move(FThumbnailThreads);
  FThumbnailThreads.clear();
  if (FPreviewThread != nullptr) Threads.push_back(std::exchange(FPreviewThread, nullptr));
  for (TPreviewThread* Thread : Threads) Thread->SetChangeHandler(TPreviewChangeEvent());
  // All are told to end before the first one is waited for, so they wind down side by side rather
  // than one after another.
  for (TPreviewThread* Thread : Threads) Thread->Terminate();
  for (TPreviewThread* Thread : Threads) Thread->Free();
}

// The handle is loaded once, so the test and the post see the same value even if
// StopPreviewThreads clears it in between. The thread's own address travels as LParam and tells
// PreviewProgress who is calling.
void TBrowseForm::PreviewNotify(TPreviewThread* Thread) {
  // Any thread: only posts.
  if (void* Handle = FPostHandle.load())
    PostMessage(static_cast<HWND>(Handle), WM_BROWSEPREVIEW, 0, reinterpret_cast<LPARAM>(Thread));
}

// The result is also the index into FThumbnailIndexes. It is -1 for the pane's thread and for
// threads that have been stopped.
int32_t TBrowseForm::ThumbnailThreadIndex(const TPreviewThread* Thread) const {
  for (size_t I = 0; I < FThumbnailThreads.size() && I < 2; ++I)
    if (FThumbnailThreads[I] == Thread) return static_cast<int32_t>(I);
  return -1;
}

// --- progress ------------------------------------------------------------------------

void TBrowseForm::PreviewProgress(TMessage& Message) {
  // The address may belong to a thread that has ended since the message was posted, so it is only
  // compared with the members until one matches, and not dereferenced before that.
  auto* Thread = reinterpret_cast<TPreviewThread*>(Message.LParam);
  if (Thread == nullptr) return;
  if (Thread == FPreviewThread) {
    int32_t Width = 0, Height = 0;
    std::string Status, Detail;
    TPreviewState State = psInvalid;
    Thread->GetPreviewInfo(Width, Height, Status, Detail, State);
    // The thread reports device pixels, while the controls are laid out in window units.
    Width = FromBackingPixels(this, Width);
    Height = FromBackingPixels(this, Height);
    Display->SetBounds(Display->GetLeft(), Display->GetTop(), Width, Height);
    Display->SetCaption(Status);
    Display->SetHint(Detail);
    // A status text takes the place of the picture: DisplayPaint draws only while the caption is
    // empty.
    Display->SetShowCaption(!Status.empty());
    Display->Invalidate();
    return;
  }
  const int32_t Index = ThumbnailThreadIndex(Thread);
  if (Index >= 0) DrawThumbnail(Thread, Index);
}

void TBrowseForm::DrawThumbnail(TPreviewThread* Thread, int32_t Index) {
  int32_t Width = 0, Height = 0;
  std::string Status, Detail;
  TPreviewState State = psInvalid;
  Thread->GetPreviewInfo(Width, Height, Status, Detail, State);
  // This is the row that RequestNextThumbnail recorded for this thread. The list may have changed
  // since, and after a restart the row can be -1, hence the range check that follows.
  const int32_t Row = FThumbnailIndexes[Index];
  if (FViewStyle == bvThumbnails && Row >= 0 && Row < FListModel->GetCount() &&
      (State == psCalculating || State == psFinished) && FThumbImage && FThumbMask) {
    Width = FromBackingPixels(this, Width);
    Height = FromBackingPixels(this, Height);
    DrawBrowseThumbnail(*FThumbImage, *FThumbMask, Width, Height,
                        [Thread](TCanvas& Canvas, int32_t X, int32_t Y) { Thread->Paint(Canvas, X, Y); });
    TVirtualListItem* Item = FListModel->GetItem(Row);
    const TBrowseThumbnailSlot Slot =
        PlaceBrowseThumbnail(Item->ImageIndex, LargeImages->GetCount(), ThumbImages->GetCount(), FNextThumbSlot);
    const int32_t Used = StoreBrowseThumbnail(*ThumbImages, Slot, *FThumbImage, *FThumbMask);
    if (Used < 0) return;
    // A new slot is tied to the item and the next free one moves on: Used 12 gives the item image
    // 12 and leaves 13 for the next. Without Advance the item keeps its index and only the stored
    // picture is new.
    if (Slot.Advance) {
      Item->ImageIndex = Used;
      FNextThumbSlot = Used + 1;
    }
    List->UpdateItems(Row, Row);
  }
  // An error moves on just like a finished picture, so one bad item does not end the thread's run
  // through the list. While it is still calculating, the thread keeps its item.
  if (State == psFinished || State == psError) RequestNextThumbnail(Thread);
}

// --- the pane --------------------------------------------------------------------------

void TBrowseForm::ListTimerTimer(TObject* /*Sender*/) {
  // Switched off first, so that one start of the timer gives one update.
  ListTimer->SetEnabled(false);
  UpdatePreviewPane();
}

void TBrowseForm::UpdatePreviewPane() {
  if (TitleInput != nullptr) TitleInput->SetText(FSelectedTitle);
  if (FileNameInput != nullptr) FileNameInput->SetText(PathToDisplay(FSelectedFileName));
  const std::string Extension = PreviewExtensionOf(FSelectedFileName);
  // A path without an extension, such as a plain folder, has no type and clears the pane.
  const TFileType* Type = Extension.empty() ? nullptr : GetFileTypes().FindByExtension(Extension);
  if (Type == nullptr) {
    ShowEntryPreview(nullptr, nullptr);
  } else if (Type->Id == fiFractal) {
    // An unreadable fractal file leaves the pane as it was.
    if (std::unique_ptr<TEntryReader> Reader = ReadFractalFileEntries(FSelectedFileName)) {
      // Declared after the reader, the guard is released before the reader goes away, and it
      // covers the whole use of the entry.
      TEntryReadGuard Lock(*Reader);
      Reader->Scan();
      if (Reader->GetCount() > 0) ShowEntryPreview(Reader->GetEntry(0), PreviewTypeOf(fiParameters));
    }
  } else if (Type->Id == fiMapPalette) {
    try {
      TStringList Lines;
      Lines.LoadFromFile(FSelectedFileName);
      Memo->SetText(Lines.GetText());
      // The palette file is previewed as a gradient, and as a whole, hence the empty entry name.
      FPreviewThread->RequestPreview(FSelectedFileName, std::string(), PreviewTypeOf(fiGradient));
    } catch (const Exception&) {
      // A palette that cannot be read shows no preview and reports nothing.
      FPreviewThread->CancelPreview();
    }
  } else {
    TEntryFileHandle File = FileManager()->OpenFile(FSelectedFileName, efOpenExisting);
    TEntryReadGuard Lock(*File);
    // With no entry selected, the file's entry named "comment" is looked up instead. A name that
    // is not found gives a null entry, which clears the memo.
    const int32_t Index = File->IndexOfEntry(FSelectedEntryName.empty() ? "comment" : FSelectedEntryName);
    ShowEntryPreview(Index >= 0 ? File->GetEntry(Index) : nullptr, FSelectedEntryType);
  }
}

void TBrowseForm::ShowEntryPreview(TEntryData* Entry, const TFileType* Type) {
  if (Entry != nullptr && Type != nullptr) {
    Memo->SetText(BrowseEntryPreviewText(*Entry));
    Memo->SetSelStart(0);
  } else {
    Memo->SetText("");
  }
  // Issued with or without an entry, so that the pane's thread also hears about an empty
  // selection.
  IssuePreview(FPreviewThread,
        BrowseEntryPreviewRequest(Entry, Type, FSelectedFileName, FSelectedEntryName, FFileTypeFilter));
}

void TBrowseForm::ShowLocationPreview() {
  FSelectedFileName = FLocation;
  // The entry name and type belong to the previous selection and must not be applied to the
  // location's file.
  FSelectedEntryName.clear();
  FSelectedEntryType = nullptr;
  UpdatePreviewPane();
}

const TFileType* TBrowseForm::PreviewFileType(const TFileType* Type) const {
  return BrowsePreviewFileType(Type, FFileTypeFilter);
}

void TBrowseForm::DisplayPaint(TObject* /*Sender*/) {
  // The thread is null after StopPreviewThreads, and the window may still be repainted then.
  if (Display->GetCaption().empty() && FPreviewThread != nullptr) FPreviewThread->Paint(Display->GetCanvas(), 0, 0);
}

void TBrowseForm::DisplayResize(TObject* Sender) { ScrollBoxResize(Sender); }

void TBrowseForm::ScrollBoxResize(TObject* /*Sender*/) {
  const int32_t Width = Display->GetWidth(), Height = Display->GetHeight();
  // The box is scrolled back to its origin before the picture is placed, as Left and Top are meant
  // for an unscrolled box.
  ScrollBox->GetHorzScrollBar().SetPosition(0);
  ScrollBox->GetHorzScrollBar().SetRange(Width);
  ScrollBox->GetVertScrollBar().SetPosition(0);
  ScrollBox->GetVertScrollBar().SetRange(Height);
  // A picture 200 wide in a client area of 500 starts at 250 - 100 = 150. One of 800 would start
  // at -150, so it is held at 0, where scrolling can reach its left edge.
  const int32_t Left = std::max(0, ScrollBox->GetClientWidth() / 2 - Width / 2);
  const int32_t Top = std::max(0, ScrollBox->GetClientHeight() / 2 - Height / 2);
  // Moved only when the position differs, because DisplayResize leads back into this method.
  if (Display->GetLeft() != Left || Display->GetTop() != Top) Display->SetBounds(Left, Top, Width, Height);
  ScrollBox->SetDisplayRect(Rect(Left, Top, Left + Width, Top + Height));
}

// --- thumbnails ------------------------------------------------------------------------

void TBrowseForm::RestartThumbnails() {
  // Both threads draw from this one cursor, so they take successive items. It needs no lock, being
  // used on the main thread only.
  FThumbCursor = -1;
  for (TPreviewThread* Thread : FThumbnailThreads) Thread->CancelPreview();
  // Slots are reused from the first one after the placeholders and marks:
  // the image list only grows.
  FNextThumbSlot = LargeImages != nullptr ? LargeImages->GetCount() : 0;
  for (TPreviewThread* Thread : FThumbnailThreads) RequestNextThumbnail(Thread);
}

void TBrowseForm::RequestNextThumbnail(TPreviewThread* Thread) {
  if (FViewStyle == bvReport) return;
  const int32_t Index = ThumbnailThreadIndex(Thread);
  if (Index < 0) return;
  TBrowseThumbnailListing Listing;
  Listing.FolderListing = FListStyle == lsFolder;
  Listing.Location = FLocation;
  Listing.CurrentFileName = FCurrentFileName;
  Listing.CurrentFileType = FCurrentFileType;
  Listing.Filter = FFileTypeFilter;
  TBrowsePreviewRequest Request;
  if (NextBrowseThumbnailRequest(*FListModel, Listing, FThumbCursor, Request)) IssuePreview(Thread, Request);
  // Recorded after the call, which moves the cursor to the item just requested; DrawThumbnail
  // reads the row back from here.
  FThumbnailIndexes[Index] = FThumbCursor;
}

// --- appearance ------------------------------------------------------------------------

void TBrowseForm::UpdateAppearance() {
  if (auto* Browser = dynamic_cast<TBrowserUIConfiguration*>(
          GetConfigManager() != nullptr ? GetConfigManager()->GetBrowser() : nullptr))
    if (Browser->GetEntryFont() != nullptr) Memo->GetFont().Assign(*Browser->GetEntryFont());
  // The font is applied even before the threads and bitmaps exist; the rest has to wait for them.
  if (!FThumbImage || !FThumbMask || ThumbImages == nullptr || FPreviewThread == nullptr) return;
  const double Scale = GetBackingScale(this);
  ThumbImages->SetScale(Scale);
  FThumbImage->SetScaleFactor(Scale);
  FThumbMask->SetScaleFactor(Scale);
  const int32_t Dpi = GetBackingDpi(this);
  FPreviewThread->SetDpi(Dpi);
  for (TPreviewThread* Thread : FThumbnailThreads) Thread->SetDpi(Dpi);

  int32_t Width = 0, Height = 0;
  FPreviewThread->GetPreviewSize(Width, Height);
  // The extra 2 leave room for a frame one unit wide on each side: a preview 96 wide gives a
  // picture of 98.
  const int32_t W = FromBackingPixels(this, Width) + 2, H = FromBackingPixels(this, Height) + 2;
  ThumbImages->Clear();
  ThumbImages->SetSize(W, H);
  FThumbMask->SetPixelFormat(pf32bit);
  FThumbMask->SetSize(W, H);
  // Black in the mask means opaque, so the placeholders cover their whole cell.
  FThumbMask->GetCanvas().FillRect(Rect(0, 0, W, H), clBlack);
  FThumbImage->SetPixelFormat(pf32bit);
  FThumbImage->SetSize(W, H);
  TCanvas& Canvas = FThumbImage->GetCanvas();
  Canvas.GetPen().SetColor(clBlack);
  Canvas.GetBrush().SetColor(clWindow);

  {
    // The window colour of the placeholders and the veil is resolved within this scope, so it
    // follows the light or dark look in effect.
    TPreviewAppearanceScope Appearance;
    // Placeholders: every kind picture but the two marks, centred in a frame.
    for (int32_t I = 0; I + 2 < LargeImages->GetCount(); ++I) {
      Canvas.Rectangle(0, 0, W, H);
      LargeImages->Draw(Canvas, (W - LargeImages->GetWidth()) / 2, (H - LargeImages->GetHeight()) / 2, I);
      ThumbImages->Add(*FThumbImage, FThumbMask.get());
    }
    // Overlay 0: a mark in the top-right corner, on purple (transparent).
    Canvas.FillRect(Rect(0, 0, W, H), 0x800080);
    // With W = 98 the mark starts at 80 and covers columns 80 to 93, which leaves 4 free at the
    // right, as at the top.
    DrawPreviewMark(*FThumbImage, W - PreviewMarkSize - 4, 4, PreviewMarkSize, PreviewWord(TColor(0x00C8FF), 0xFF), PreviewWord(TColor(0x005A8C), 0xFF));
    ThumbImages->Overlay(ThumbImages->AddMasked(*FThumbImage, TColor(0x800080)), 0);
    // Overlay 1: a half-transparent veil in the window colour, with a mark
    // in the bottom-right corner.
    const uint32_t Veil = PreviewWord(clWindow, 0x80);
    for (int32_t Y = 0; Y < H; ++Y) {
      uint32_t* Row = FThumbImage->GetScanLine(Y);
      // The outermost pixels are half-transparent black, so the frame of the picture below stays
      // visible through the veil.
      for (int32_t X = 0; X < W; ++X) Row[X] = (X == 0 || Y == 0 || X == W - 1 || Y == H - 1) ? 0x80000000u : Veil;
    }
    FThumbImage->Changed();
    // Drawn after the veil, since the mark's opaque pixels replace it.
    DrawPreviewMark(*FThumbImage, W - PreviewMarkSize, H - PreviewMarkSize, PreviewMarkSize, PreviewWord(TColor(0x3030C0), 0xFF),
             PreviewWord(TColor(0x101060), 0xFF));
    ThumbImages->Overlay(ThumbImages->Add(*FThumbImage, nullptr), 1);
  }
  // Clear has thrown away the finished thumbnails as well, so they are calculated again at the new
  // size.
  if (FViewStyle == bvThumbnails) RestartThumbnails();
}

void TBrowseForm::BackingChanged() {
  // This sets the new resolution on the threads, so it must come before the pane asks for its
  // picture again.
  UpdateAppearance();
  UpdatePreviewPane();
}

void TBrowseForm::ConfigChanged(TObject* /*Sender*/) { UpdateAppearance(); }
