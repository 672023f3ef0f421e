/*
 * Keeps two parallel string lists and draws them as a two-column table whose header row scrolls
 * with the content. Edits end in Changed, which only notes them while an update bracket is open
 * and otherwise recomputes the scroll ranges and repaints. Painting measures the date column first
 * and leaves the author column the rest of the width.
 */
#include "controls/CreditsList.h"

#include <algorithm>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

namespace {

// Design pixels of the layout.
constexpr int32_t DateHeaderExtra = 50;
// Row text starts 2 pixels into its cell, so of these 8 about 6 remain free to the right of the
// widest date.
constexpr int32_t DateExtra = 8;
constexpr int32_t HeaderIndent = 4;
constexpr int32_t RowIndent = 2;

// Text top of a cell: (top + bottom - text height) / 2, halved toward zero.
int32_t TextTop(const TRect& Cell, int32_t TextHeight) { return (Cell.Top + Cell.Bottom - TextHeight) / 2; }

}  // namespace

TCreditsList::TCreditsList(TComponent* Owner)
    : TAdvScrollControl(Owner), FAuthors(std::make_unique<TStringList>()), FDates(std::make_unique<TStringList>()) {
  GetVertScrollBar().SetTracking(true);
  // No horizontal scrolling: the document is as wide as the list.
  GetHorzScrollBar().SetVisible(false);
  SetColor(clWindow);
}

TCreditsList::~TCreditsList() = default;

void TCreditsList::BeginUpdate() { ++FUpdateLock; }

void TCreditsList::EndUpdate() {
  --FUpdateLock;
  if (FUpdateLock > 0) return;
  // An unmatched call has made the count negative. Changed takes any nonzero lock for an open
  // bracket, so a count left at -1 would hold back later repaints.
  FUpdateLock = 0;
  if (FChangePending) Changed();
}

void TCreditsList::SetCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == FCount) return;
  while (FAuthors->GetCount() > Value) FAuthors->Delete(FAuthors->GetCount() - 1);
  while (FDates->GetCount() > Value) FDates->Delete(FDates->GetCount() - 1);
  while (FAuthors->GetCount() < Value) FAuthors->Add("");
  while (FDates->GetCount() < Value) FDates->Add("");
  // Set before Changed, which derives the range from it: 3 rows give (3 + 1) x 17 = 68 design
  // pixels, the header included.
  FCount = Value;
  Changed();
}

std::string TCreditsList::GetAuthor(int32_t Index) const { return FAuthors->Get(Index); }

void TCreditsList::SetAuthor(int32_t Index, const std::string& Text) {
  // Reading the old text first makes a bad index raise before anything is changed or marked as
  // pending.
  if (FAuthors->Get(Index) == Text) return;
  FAuthors->Put(Index, Text);
  Changed();
}

std::string TCreditsList::GetDate(int32_t Index) const { return FDates->Get(Index); }

void TCreditsList::SetDate(int32_t Index, const std::string& Text) {
  if (FDates->Get(Index) == Text) return;
  FDates->Put(Index, Text);
  Changed();
}

void TCreditsList::Changed() {
  if (FUpdateLock != 0) {
    FChangePending = true;
    return;
  }
  FChangePending = false;
  GetVertScrollBar().SetRange((FCount + 1) * ScaleDpiValue(RowHeight, this));
  GetHorzScrollBar().SetRange(GetClientWidth());
  Invalidate();
}

// Measures with the font Canvas has at the moment, so the caller sets it first. With "Date" 28
// pixels wide and the widest date 60, the result is max(50 + 28, 8 + 60) = 78 at unscaled size.
int32_t TCreditsList::DateColumnWidth(TCanvas& Canvas) {
  int32_t W = ScaleDpiValue(DateHeaderExtra, this) + Canvas.TextWidth("Date");
  for (int32_t I = 0; I < FCount; ++I)
    W = std::max(W, ScaleDpiValue(DateExtra, this) + Canvas.TextWidth(FDates->Get(I)));
  return std::min(W, GetClientWidth());
}

void TCreditsList::Paint() {
  // The canvas draws into the scroll view's document, whose coordinates
  // already follow the scroll position.
  PaintTo(GetCanvas(), 0);
}

void TCreditsList::PaintTo(TCanvas& Canvas, int32_t ScrollPos) {
  const TRect Client = GetClientRect();
  const int32_t ClientW = Client.Width();
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(GetColor());
  const int32_t RowH = ScaleDpiValue(RowHeight, this);
  // The client area, and below it the rest of the document when the canvas
  // is the scroll view's document.
  Canvas.FillRect(Rect(0, 0, ClientW, std::max(Client.Bottom, (FCount + 1) * RowH - ScrollPos)));
  // Has to precede DateColumnWidth and TextHeight, which measure with this font.
  Canvas.GetFont().Assign(GetFont());

  const int32_t W = DateColumnWidth(Canvas);
  const int32_t TH = Canvas.TextHeight("Pg");
  const int32_t AuthorW = ClientW - W;
  TThemeServices& Themes = ThemeServices();
  const TThemedElementDetails Header = Themes.GetElementDetails(thHeaderItemNormal);
  const int32_t HeaderX = ScaleDpiValue(HeaderIndent, this), RowX = ScaleDpiValue(RowIndent, this);

  // With a clear brush TextRect leaves the themed header background under the text instead of
  // filling the cell.
  Canvas.GetBrush().SetStyle(bsClear);
  // Dates that need the whole width leave no author column at all.
  if (AuthorW > 0) {
    const TRect Cell = Rect(0, -ScrollPos, AuthorW, RowH - ScrollPos);
    Themes.DrawElement(Canvas, Header, Cell);
    Canvas.TextRect(Cell, Cell.Left + HeaderX, TextTop(Cell, TH) - 1, "Author");
  }
  {
    const TRect Cell = Rect(AuthorW, -ScrollPos, ClientW, RowH - ScrollPos);
    Themes.DrawElement(Canvas, Header, Cell);
    Canvas.TextRect(Cell, Cell.Left + HeaderX, TextTop(Cell, TH) - 1, "Date");
  }
  for (int32_t I = 0; I < FCount; ++I) {
    // The header takes the first row height: at height 17 and ScrollPos 20, row 0 starts at 17 -
    // 20 = -3.
    const int32_t Top = (I + 1) * RowH - ScrollPos;
    if (AuthorW > 0) {
      const TRect Cell = Rect(0, Top, AuthorW, Top + RowH);
      Canvas.TextRect(Cell, Cell.Left + RowX, TextTop(Cell, TH), FAuthors->Get(I));
    }
    const TRect Cell = Rect(AuthorW, Top, ClientW, Top + RowH);
    Canvas.TextRect(Cell, Cell.Left + RowX, TextTop(Cell, TH), FDates->Get(I));
  }
  // Gives the canvas back with a brush that fills again.
  Canvas.GetBrush().SetStyle(bsSolid);
}

void TCreditsList::Resize() {
  TAdvScrollControl::Resize();
  GetHorzScrollBar().SetRange(GetClientWidth());
  Invalidate();
}

void RegisterCreditsListClasses() {
  if (GetClassInfo(typeid(TCreditsList)) != nullptr) return;
  RegisterClassInfo<TCreditsList, TAdvScrollControl>("TCreditsList");
}
