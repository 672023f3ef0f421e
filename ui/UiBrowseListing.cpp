/*
 * Builds the rows of the browser list from folders and entry files, and answers questions about
 * those rows: their order, a caption search, status texts and picture requests. The fill functions
 * put a caption, an image index, column texts and raw sort numbers into a row. CompareBrowseItems
 * and the thumbnail code read them back by position, so the column tables, the fill functions and
 * the comparisons have to change together. For thumbnails, NextBrowseThumbnailRequest walks the
 * rows one request at a time; a finished picture is framed by DrawBrowseThumbnail and stored by
 * StoreBrowseThumbnail in the slot PlaceBrowseThumbnail chose. Nothing is remembered between
 * calls: the model, the cursor and the next free slot belong to the caller.
 */
#include "ui/UiBrowseListing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFiles.h"
#include "general/CommonClassesFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/CommonUtils.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "general/OrvaneWinApi.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ImgList.h"
#include "ui/FormFindEntries.h"

namespace {

const TFileType* ListingTypeOf(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

// The name after the last "/".
std::string ListingFileNameOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// The extension of a name, with its dot; empty without one.
std::string ListingExtensionOf(const std::string& Path) {
  // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
  // "a.b/readme" gives an empty string, "a.b/x.map" gives ".map".
  const std::string Name = ListingFileNameOf(Path);
  const size_t Dot = Name.rfind('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

// A row with fewer texts than the list has columns reads as empty there instead of failing. The
// result is a reference, into the row or to the shared empty string, so it must not outlive the
// row's texts.
const std::string& ListingSubItem(const TVirtualListItem& Item, int32_t Index) {
  static const std::string Empty;
  return Index >= 0 && Index < Item.SubItems->GetCount() ? (*Item.SubItems)[Index] : Empty;
}

// CompareCollated's order, the common case made cheap for the sort: while
// both texts are ASCII their bytes are folded and compared here; from the
// first byte that is not, the rest goes to CompareCollated. That place is a
// code point boundary in both texts, every byte before being a whole code
// point, so the answer is the same as for the whole texts.
int32_t ListingCompareTexts(const std::string& A, const std::string& B) {
  const size_t Common = std::min(A.size(), B.size());
  size_t I = 0;
  for (; I < Common; ++I) {
    // The casts matter where char is signed: a byte from 0x80 up would turn negative and slip past
    // the ASCII test below.
    const auto X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
    if ((X | Y) >= 0x80) break;
    if (X == Y) continue;
    // The subtraction is unsigned, so one comparison tests both ends of the range: 'Q' gives 81 -
    // 65 = 16 and is folded to 'q', '[' gives 26 and is kept, and '0' wraps round to a huge number
    // and is kept.
    const auto Fold = [](unsigned C) { return C - 'A' < 26u ? C + ('a' - 'A') : C; };
    const unsigned FoldedX = Fold(X), FoldedY = Fold(Y);
    if (FoldedX != FoldedY) return FoldedX < FoldedY ? -1 : 1;
  }
  // The shorter text has run out without a difference, so the longer one sorts after it: "Sun"
  // comes before "sunset". Texts that differ in ASCII case alone are equal here and answer 0.
  if (I == Common) return A.size() > Common ? 1 : (B.size() > Common ? -1 : 0);
  return CompareCollated(std::string_view(A).substr(I), std::string_view(B).substr(I));
}

int32_t ListingCompareNumbers(double A, double B) { return CompareDouble(A, B); }

int32_t ListingRatingOverlay(const std::string& FileName, const std::string& EntryName, TFormulaRating Own) {
  // The rating is looked up under the bare file name, so files of the same name in different
  // folders share a key. Without a ratings table the entry's own rating decides.
  TFormulaRatings* Ratings = GetFormulaRatings();
  return BrowseOverlayOfRating(Ratings != nullptr ? Ratings->GetRating(ListingFileNameOf(FileName), EntryName, Own)
                                                  : Own);
}

// The texts of a parameter entry's row after its identifier.
void ListingParameterColumns(TVirtualListItem& Item, TEntryData& Entry, const std::string& TypeText) {
  // The order of these calls is the column order: column N of the list shows sub-item N - 1, and
  // CompareBrowseItems finds the texts by the same rule.
  Item.SubItems->Add(Entry.GetName());
  Item.SubItems->Add(TypeText);
  Item.SubItems->Add(Entry.GetAuthor());
  const TDateTime Date = Entry.GetCreationDate();
  // A date of zero or less means there is none. The empty text is still added, since leaving it
  // out would move the comment into the date column.
  Item.SubItems->Add(Date > 0 ? DateToEnglishText(Date) : std::string());
  Item.SubItems->Add(JoinLines(Entry.GetComment()));
  // The raw date is kept beside its text so that the date column sorts by time and not by the
  // letters of the written date.
  Item.Value1 = Date;
}

// A MAP palette's comment: the text that follows the numbers of its lines.
std::string ListingMapComment(const std::string& FileName) {
  TStringList Lines;
  // A palette that cannot be loaded yields an empty comment, so its row can still be listed.
  try {
    Lines.LoadFromFile(FileName);
  } catch (const Exception&) {
    return std::string();
  }
  std::string Comment;
  for (int32_t I = 0; I < Lines.GetCount(); ++I) {
    std::string Line = Lines[I];
    size_t Start = 0;
    // Digits, spaces and tabs are skipped as one run, however many numbers the line has: "255 128
    // 0 warm red" leaves "warm red".
    while (Start < Line.size() && (Line[Start] == '\t' || Line[Start] == ' ' || (Line[Start] >= '0' && Line[Start] <= '9')))
      ++Start;
    // The file is text of the entry files' code page; control bytes of a
    // damaged file are dropped rather than shown.
    std::string Text;
    for (size_t J = Start; J < Line.size(); ++J)
      if (static_cast<uint8_t>(Line[J]) >= 0x20) Text += Line[J];
    Text = Trim(Text);
    // A line of numbers alone has nothing left here and adds neither text nor a separating space.
    if (Text.empty()) continue;
    if (!Comment.empty()) Comment += ' ';
    Comment += Text;
  }
  // Converted once, after the joining, because the tests above work on single bytes of the file's
  // own code page.
  ConvertFromEntryCodePage(Comment);
  return Comment;
}

}  // namespace

// --- columns -----------------------------------------------------------------------

namespace {

// In these tables the position of a column is its number in TBrowseListOrder::SortColumn. Column 0
// is the row's caption and column N its sub-item N - 1, so moving a line here also means changing
// the fill functions and CompareBrowseItems.
constexpr TBrowseListColumn ComputerColumns[] = {
    {"Name", 200, taLeftJustify}, {"Type", 90, taLeftJustify}, {"Total Size", 80, taRightJustify},
    {"Free Space", 80, taRightJustify}};
constexpr TBrowseListColumn FolderColumns[] = {
    {"Name", 200, taLeftJustify}, {"Size", 80, taRightJustify}, {"Type", 90, taLeftJustify},
    {"Modified", 100, taLeftJustify}};
constexpr TBrowseListColumn ParametersColumns[] = {
    {"Title", 200, taLeftJustify}, {"Identifier", 80, taLeftJustify}, {"Type", 80, taLeftJustify},
    {"Author", 90, taLeftJustify}, {"Date", 80, taLeftJustify},       {"Comments", 200, taLeftJustify}};
constexpr TBrowseListColumn EntryColumns[] = {
    {"Title", 200, taLeftJustify}, {"Identifier", 80, taLeftJustify}, {"Type", 80, taLeftJustify},
    {"Comments", 200, taLeftJustify}};

}  // namespace

// The spans point at constant tables that live as long as the program, so a caller may keep them.
// A style without a table gets an empty span.
std::span<const TBrowseListColumn> BrowseListColumns(TBrowseListStyle Style) {
  switch (Style) {
    case lsComputer:
      return ComputerColumns;
    case lsFolder:
      return FolderColumns;
    case lsParameters:
      return ParametersColumns;
    case lsGradient:
    case lsFormula:
      return EntryColumns;
    default:
      return {};
  }
}

std::string BrowseColumnPrefix(TBrowseModalStyle Mode, TBrowseListStyle Style) {
  // Both arrays are indexed by the enum values, so their order has to follow the enumerators and a
  // new enumerator needs its text here. Open mode with the folder style gives "ColumnOpenFolder".
  // The result is part of settings keys, so changing a word loses touch with widths saved under
  // the old one.
  static constexpr const char* Modes[] = {"", "Open", "Save"};
  static constexpr const char* Styles[] = {"", "Computer", "Folder", "Parameters", "Gradient", "Formula"};
  return Format("Column%s%s", {Modes[Mode], Styles[Style]});
}

// --- ratings -----------------------------------------------------------------------

int32_t BrowseOverlayOfRating(TFormulaRating Rating) {
  switch (Rating) {
    case frRecommended:
      return 0;
    case frNotRecommended:
      return 1;
    default:
      return -1;
  }
}

int32_t BrowseRatingGroup(int32_t Overlay) {
  // The overlay numbers cannot be compared directly: -1, no mark, would sort ahead of 0,
  // recommended. The groups put unmarked rows between the two marks.
  switch (Overlay) {
    case 0:
      return 0;
    case 1:
      return 2;
    default:
      return 1;
  }
}

// --- order -------------------------------------------------------------------------

int32_t CompareBrowseItems(const TBrowseListOrder& Order, const TVirtualListItem& Item1,
                           const TVirtualListItem& Item2) {
  // The tests run from the strongest rule to the weakest, and a later one is asked only while
  // Result is still 0. Rows equal in the sort column too answer 0, which leaves their order to the
  // sort.
  int32_t Result = 0;
  if (Order.Style == lsFolder) {
    // A folder is known by its image index alone, which FillBrowseFolderListing sets to bkFolder.
    const bool Folder1 = Item1.ImageIndex == bkFolder, Folder2 = Item2.ImageIndex == bkFolder;
    if (Folder1 && !Folder2) Result = -1;
    else if (Folder2 && !Folder1) Result = 1;
  }
  if (Result == 0 && Order.GroupByRating)
    Result = BrowseRatingGroup(Item1.OverlayIndex) - BrowseRatingGroup(Item2.OverlayIndex);
  if (Result == 0) {
    const int32_t Column = Order.SortColumn;
    switch (Order.Style) {
      case lsComputer:
        switch (Column) {
          case 0:
            // The name column of this style compares the single character held in Data, not the
            // caption.
            Result = ListingCompareTexts(std::string(1, static_cast<char>(Item1.Data)),
                                  std::string(1, static_cast<char>(Item2.Data)));
            break;
          case 1: Result = ListingCompareTexts(ListingSubItem(Item1, 0), ListingSubItem(Item2, 0)); break;
          // Sizes compare by their raw numbers. As texts, "10" would come before "9".
          case 2: Result = ListingCompareNumbers(Item1.Value1, Item2.Value1); break;
          case 3: Result = ListingCompareNumbers(Item1.Value2, Item2.Value2); break;
          default: break;
        }
        break;
      case lsFolder:
        switch (Column) {
          case 0: Result = ListingCompareTexts(Item1.Caption, Item2.Caption); break;
          // Folders carry 0 in Value1, so among themselves they tie when sorted by size.
          case 1: Result = ListingCompareNumbers(Item1.Value1, Item2.Value1); break;
          case 2: Result = ListingCompareTexts(ListingSubItem(Item1, 1), ListingSubItem(Item2, 1)); break;
          case 3: Result = ListingCompareNumbers(Item1.Value2, Item2.Value2); break;
          default: break;
        }
        break;
      case lsParameters:
        // Columns 1 to 3 are sub-items 0 to 2. Column 4 is the date, compared through Value1, and
        // column 5, the comment, is sub-item 4.
        if (Column == 0) Result = ListingCompareTexts(Item1.Caption, Item2.Caption);
        else if (Column >= 1 && Column <= 3) Result = ListingCompareTexts(ListingSubItem(Item1, Column - 1), ListingSubItem(Item2, Column - 1));
        else if (Column == 4) Result = ListingCompareNumbers(Item1.Value1, Item2.Value1);
        else if (Column == 5) Result = ListingCompareTexts(ListingSubItem(Item1, 4), ListingSubItem(Item2, 4));
        break;
      case lsGradient:
      case lsFormula:
        // All columns of these styles are texts. A column number past the last one reads as empty
        // on both sides and makes the rows equal.
        if (Column == 0) Result = ListingCompareTexts(Item1.Caption, Item2.Caption);
        else if (Column > 0) Result = ListingCompareTexts(ListingSubItem(Item1, Column - 1), ListingSubItem(Item2, Column - 1));
        break;
      default:
        break;
    }
  }
  // The sign is turned for the whole result, so a folder's -1 against a file becomes 1 and
  // descending order puts folders after files and not recommended rows first.
  return Order.SortAscending ? Result : -Result;
}

// --- listings ----------------------------------------------------------------------

TBrowseListStyle BrowseListStyleOfKind(int32_t Kind, bool ComputerNode) {
  if (ComputerNode) return lsFolder;
  switch (Kind) {
    case bkFractal:
    case bkParameters:
      return lsParameters;
    case bkGradient:
      return lsGradient;
    case bkTransform:
    case bkFormula:
    case bkColoring:
    case bkClass:
      return lsFormula;
    default:
      return lsFolder;
  }
}

const TFileType* BrowseEntryFileType(const std::string& FileName, int32_t Kind) {
  const TFileType* Map = ListingTypeOf(fiMapPalette);
  const std::string Extension = ListingExtensionOf(FileName);
  // The extension is tested before the kind, so a file with the palette's extension is a palette
  // under whatever kind of node it is found.
  if (!Extension.empty() && Map->HasExtension(Extension)) return Map;
  return FileTypeOfKind(Kind);
}

void FillBrowseFolderListing(TVirtualListItems& Model, const std::string& Folder, const TBrowseFolderRules& Rules) {
  // An empty Folder gets no slash added, since "/" before the "*" would search the root instead.
  const std::string Base = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  // Read-only, directory, archive: hidden entries (a leading ".") stay out.
  TFileEnumerator Enumerator(Base + "*", faReadOnly | faDirectory | faArchive);
  while (Enumerator.Next()) {
    const std::string Name = Enumerator.GetName();
    if (Name == "." || Name == "..") continue;
    // Without an IsShown rule nothing is held back here. The rule is asked for sub-folders as well
    // as files.
    if (Rules.IsShown && !Rules.IsShown(Enumerator.GetPath(), Enumerator.GetExtendedAttributes())) continue;
    TSearchRec Rec;
    Enumerator.GetSearchRec(Rec);
    const TDateTime Time = FileDateToDateTime(Rec.Time);
    if (Enumerator.IsSubFolder()) {
      // A folder row has no file type, and that is what makes ListingThumbnailRequest pass over
      // it.
      TVirtualListItem* Item = Model.Add(nullptr);
      Item->Caption = Name;
      Item->ImageIndex = bkFolder;
      // Takes the place of the size, so that the type and the date land in the same columns as for
      // files.
      Item->SubItems->Add("");
      Item->SubItems->Add("Folder");
      Item->SubItems->Add(FormatFileDate(Time));
      Item->Value1 = 0;
      Item->Value2 = Time;
      continue;
    }
    const TFileType* Type = nullptr;
    int32_t Kind = 0;
    // Without an Accepts rule no file is listed, unlike a missing IsShown, which lets entries
    // through. Accepts fills Type and Kind through its reference parameters, so both are read only
    // after it has answered true. A directory that did not count as a sub-folder above is dropped
    // here.
    if ((Enumerator.GetAttributes() & faDirectory) != 0 || !Rules.Accepts || !Rules.Accepts(ListingExtensionOf(Name), Type, Kind)) continue;
    TVirtualListItem* Item = Model.Add(Type);
    Item->Caption = Name;
    Item->ImageIndex = Kind;
    Item->SubItems->Add(FormatKilobytes(Rec.Size));
    Item->SubItems->Add(Type != nullptr ? Type->Name : std::string());
    Item->SubItems->Add(FormatFileDate(Time));
    // The exact byte count, next to the text in kilobytes, still orders two files whose size texts
    // look the same.
    Item->Value1 = static_cast<double>(Rec.Size);
    Item->Value2 = Time;
    // The mark is for the file as a whole, not for one of its entries, with frUnrated as the
    // rating to fall back on.
    Item->OverlayIndex = ListingRatingOverlay(Name, std::string(), frUnrated);
  }
}

void FillBrowseParametersListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType) {
  if (FileType != nullptr && FileType->Id == fiFractal) {
    std::unique_ptr<TEntryReader> Reader = ReadFractalFileEntries(FileName);
    if (!Reader) return;
    // Declared after Reader, the guard is destroyed first, so the reader still exists when its
    // lock is released on each way out of this block.
    TEntryReadGuard Lock(*Reader);
    Reader->Scan();
    // A file without entries adds no row, so GetEntry(0) below has an entry to return.
    if (Reader->GetCount() == 0) return;
    TEntryData& Entry = *Reader->GetEntry(0);
    TVirtualListItem* Item = Model.Add(FileType);
    Item->Caption = Entry.GetTitle();
    Item->ImageIndex = bkParameters;
    ListingParameterColumns(*Item, Entry, FileType->Name);
    return;
  }
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
  TEntryReadGuard Lock(*File);
  File->Scan();
  const std::string TypeText = FileType != nullptr ? FileType->GetDescription() : std::string();
  // The larger of the two counts is used so that the capacity is not set below the rows the model
  // already holds. It only spares repeated growth; entries skipped below leave some of it unused.
  Model.SetCapacity(std::max(Model.GetCount(), File->GetCount()));
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData& Entry = *File->GetEntry(I);
    // The row is added after this test, so a skipped entry leaves no empty row behind.
    if (Entry.IsComment() || Entry.GetName().find(':') != std::string::npos) continue;
    TVirtualListItem* Item = Model.Add(FileType);
    Item->Caption = Entry.GetTitle();
    Item->ImageIndex = bkParameters;
    ListingParameterColumns(*Item, Entry, TypeText);
  }
}

void FillBrowseGradientListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType) {
  if (FileType != nullptr && FileType->Id == fiMapPalette) {
    TVirtualListItem* Item = Model.Add(FileType);
    Item->Caption = ExtractFileTitle(FileName);
    Item->ImageIndex = bkGradient;
    // A palette has no separate identifier, so the file's title fills both the caption and the
    // identifier column.
    Item->SubItems->Add(Item->Caption);
    Item->SubItems->Add("Color Gradient");
    Item->SubItems->Add(ListingMapComment(FileName));
    return;
  }
  TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
  TEntryReadGuard Lock(*File);
  File->Scan();
  Model.SetCapacity(std::max(Model.GetCount(), File->GetCount()));
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData& Entry = *File->GetEntry(I);
    if (SameText(Entry.GetName(), "comment")) continue;
    TVirtualListItem* Item = Model.Add(FileType);
    // The identifier serves as the caption until a title is found in the entry's text, so an entry
    // without one still has a name to show.
    Item->Caption = Entry.GetName();
    Item->ImageIndex = bkGradient;
    Item->SubItems->Add(Entry.GetName());
    bool Color = false, Opacity = false;
    // Creating the reader is inside the try as well, so one unreadable entry costs only its own
    // details and the loop goes on with the next.
    try {
      std::unique_ptr<TParReader> Reader = TParReader::CreateFromEntry(Entry);
      for (;;) {
        const std::string Name = Reader->ReadItem();
        // An empty item name means either the start of a section or the end of the text. The
        // section name tells them apart: when that is empty too, reading stops.
        if (Name.empty()) {
          const std::string Section = Reader->GetSection();
          if (Section.empty()) break;
          if (SameText(Section, "gradient")) Color = true;
          else if (SameText(Section, "alpha") || SameText(Section, "opacity")) Opacity = true;
        } else if (Name == "title") {
          Item->Caption = Reader->GetValue();
        }
      }
    } catch (const Exception&) {
      // A text that cannot be read ends here; the row keeps what was found.
    }
    // Added after the try block, so a row whose text broke off early still gets its type and
    // comment columns.
    Item->SubItems->Add(Color && Opacity ? "Color/Opacity Gradient" : Color ? "Color Gradient" : "Opacity Gradient");
    Item->SubItems->Add(JoinLines(Entry.GetComment()));
  }
}

void FillBrowseFormulaListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType,
                              const TFileType* Filter, const std::string& BaseClassName, int32_t Kind) {
  TEntryFileHandle File = FileManager()->OpenFileWithContents(FileName, efOpenExisting);
  TEntryReadGuard Lock(*File);
  File->Scan();
  Model.SetCapacity(std::max(Model.GetCount(), File->GetCount()));
  const bool Library = IsPlugInFileType(FileType);
  const bool Coloring = FileType != nullptr && FileType->Id == fiColoring;
  // The filter narrows the listing only when it is the inside or the outside type. Under another
  // filter, or none, entries of both types stay.
  const bool InsideOrOutside = Filter != nullptr && (Filter->Id == fiInside || Filter->Id == fiOutside);
  for (int32_t I = 0; I < File->GetCount(); ++I) {
    TEntryData& Entry = *File->GetEntry(I);
    if (Entry.GetKind() == ekEntry) {
      // In a plug-in library the plain entries are passed over; its classes are handled in the
      // branch below.
      if (Library || Entry.IsComment()) continue;
      const TFileType* Type = FileType;
      if (Coloring) {
        // The entry's base class decides the type here. An entry based on neither name keeps the
        // file's own coloring type.
        if (SameText(Entry.GetBaseClassName(), "outside")) Type = ListingTypeOf(fiOutside);
        else if (SameText(Entry.GetBaseClassName(), "inside")) Type = ListingTypeOf(fiInside);
      }
      // Under an inside filter an entry based on "outside" is left out, while one based on
      // "inside" or on neither is kept. Types are compared by pointer, which relies on the file
      // type table giving the same object for the same id.
      if (InsideOrOutside && Type != FileType && Type != Filter) continue;
      AddBrowseEntryItem(Model, FileName, Entry, Type, Kind);
    } else if (Library && IsDerivedFromClass(&Entry, FileName, BaseClassName)) {
      // The row carries the class type instead of the library file's type, so its type column
      // describes the class.
      AddBrowseEntryItem(Model, FileName, Entry, ListingTypeOf(fiClass), Kind);
    }
  }
}

TVirtualListItem* AddBrowseEntryItem(TVirtualListItems& Model, const std::string& FileName, TEntryData& Entry,
                                     const TFileType* Type, int32_t Kind) {
  // The texts added below follow EntryColumns. The identifier has to be the first of them, because
  // ListingThumbnailRequest reads sub-item 0 to find the entry again in its file.
  TVirtualListItem* Item = Model.Add(Type);
  Item->Caption = Entry.GetTitle();
  Item->ImageIndex = Kind;
  Item->SubItems->Add(Entry.GetName());
  Item->SubItems->Add(Type != nullptr ? Type->GetDescription() : std::string());
  Item->SubItems->Add(JoinLines(Entry.GetComment()));
  Item->OverlayIndex = ListingRatingOverlay(FileName, Entry.GetName(), Entry.GetRating());
  return Item;
}

// --- finding and status -------------------------------------------------------------

int32_t FindBrowseCaption(const TVirtualListItems& Model, const std::string& Text, int32_t Start, bool Wrap) {
  const int32_t Count = Model.GetCount();
  // A start outside the list, such as -1 when no row is focused, begins at row 0 if wrapping is
  // allowed. An empty model is turned away here, because the loop below reads a row before it
  // tests anything.
  if (Start < 0 || Start >= Count) {
    if (!Wrap || Count == 0) return -1;
    Start = 0;
  }
  int32_t I = Start;
  // The start row is tested first and the loop ends on coming back to it, so no row is tested
  // twice. With 5 rows and Start 3 the order is 3, 4, 0, 1, 2; without Wrap it ends after 4.
  do {
    const std::string& Caption = Model.GetItem(I)->Caption;
    // Lengths are counted in bytes. An empty Text matches the start row at once.
    if (Caption.size() >= Text.size() && SameText(std::string_view(Caption).substr(0, Text.size()), Text)) return I;
    ++I;
    if (I >= Count) {
      if (!Wrap) return -1;
      I = 0;
    }
  } while (I != Start);
  return -1;
}

std::string BrowseItemCountText(int32_t Count, int32_t Selected) {
  return Selected > 0 ? Format(" %d item(s) selected", {Selected}) : Format(" %d item(s)", {Count});
}

std::string BrowseSizeText(int64_t SelectedSize, bool AnySelected, int64_t TotalSize, int64_t FreeSpace) {
  if (AnySelected) return " " + FormatSize(SelectedSize);
  return Format(" %s (Disk free space: %s)", {FormatSize(TotalSize), FormatSize(FreeSpace)});
}

int64_t BrowseDiskFreeSpace(const std::string& Path) {
  uint64_t Free = 0, Total = 0;
  // A volume that cannot be read and one that is full both answer 0, so the caller cannot tell
  // them apart.
  if (!GetDiskFreeSpaceEx(Path, Free, Total, nullptr)) return 0;
  return static_cast<int64_t>(Free);
}

// --- previews and thumbnails ----------------------------------------------------------

const TFileType* BrowsePreviewFileType(const TFileType* Type, const TFileType* Filter) {
  // The coloring type alone does not say which side it colors, so the filter settles it, and
  // without a filter the outside type is taken.
  if (Type != nullptr && Type->Id == fiColoring)
    return Filter != nullptr && Filter->Id == fiInside ? ListingTypeOf(fiInside) : ListingTypeOf(fiOutside);
  return Type;
}

std::string BrowseEntryPreviewText(TEntryData& Entry) {
  return MakeEntryHeader(Entry.GetName(), Entry.GetBaseClassName(), Entry.GetKind()) +
         std::string(Entry.GetTextView()) + "}";
}

TBrowsePreviewRequest BrowseEntryPreviewRequest(TEntryData* Entry, const TFileType* Type, const std::string& FileName,
                                                const std::string& EntryName, const TFileType* Filter) {
  TBrowsePreviewRequest Request;
  // Set before the checks, so that the early return below is a request to cancel and not the
  // default prNone, which asks for nothing.
  Request.Kind = prCancel;
  if (Entry == nullptr || Type == nullptr || Entry->IsComment()) return Request;
  // Parameter and gradient entries travel as text and need no file name. The others are named by
  // file and entry, and their text is not copied into the request.
  if (Type->Id != fiParameters && Type->Id != fiGradient) {
    Request.Kind = prFile;
    Request.FileName = FileName;
    Request.EntryName = EntryName;
    Request.FileType = BrowsePreviewFileType(Type, Filter);
  } else {
    Request.Kind = prText;
    Request.Text = std::string(Entry->GetTextView());
    Request.FileType = Type;
  }
  return Request;
}

namespace {

// The request for one row; false when the row is skipped.
bool ListingThumbnailRequest(const TVirtualListItem& Row, const TBrowseThumbnailListing& Listing,
                        TBrowsePreviewRequest& Request) {
  const TFileType* Type = Row.FileType;
  if (Type == nullptr) return false;
  // Clears what an earlier row may have left in the request before it failed.
  Request = TBrowsePreviewRequest();
  // In a folder listing the row is itself a file, so its path is built from the caption. A fractal
  // or palette listing has one row standing for the whole file, so the current file is used.
  if (Listing.FolderListing || Type->Id == fiFractal || Type->Id == fiMapPalette) {
    const std::string Path =
        Listing.FolderListing ? JoinBrowsePath(Listing.Location, Row.Caption) : Listing.CurrentFileName;
    if (Type->Id == fiFractal) {
      std::unique_ptr<TEntryReader> Reader = ReadFractalFileEntries(Path);
      if (!Reader) return false;
      // Released before Reader is destroyed, since it is declared after it.
      TEntryReadGuard Lock(*Reader);
      Reader->Scan();
      if (Reader->GetCount() == 0) return false;
      Request.Kind = prText;
      // Takes entry 0, the same one FillBrowseParametersListing shows. The text is copied into the
      // request, which outlives the reader.
      Request.Text = std::string(Reader->GetEntry(0)->GetTextView());
      Request.FileType = ListingTypeOf(fiParameters);
    } else {
      Request.Kind = prFile;
      Request.FileName = Path;
      Request.FileType = ListingTypeOf(fiGradient);
    }
    return true;
  }
  // The root type of the open file, not the row's own type, decides how the request is built, so
  // rows of several types in one file are handled alike.
  const TFileType* Root = Listing.CurrentFileType != nullptr ? Listing.CurrentFileType->GetRootType() : nullptr;
  if (Root == nullptr) return false;
  const std::string& Identifier = ListingSubItem(Row, 0);
  switch (Root->Id) {
    case fiParameters:
    case fiGradient: {
      TEntryFileHandle File = FileManager()->OpenFile(Listing.CurrentFileName, efOpenExisting);
      TEntryReadGuard Lock(*File);
      const int32_t Index = File->IndexOfEntry(Identifier);
      // The entry may be gone since the listing was made; its row is then skipped.
      if (Index < 0) return false;
      Request.Kind = prText;
      // The text is copied while the file is still locked, so the request can be used after the
      // guard is gone.
      Request.Text = std::string(File->GetEntry(Index)->GetTextView());
      Request.FileType = Type;
      return true;
    }
    case fiTransform:
    case fiFormula:
    case fiColoring:
    case fiClass:
      // The file is not opened here; the request only names the file and the entry.
      Request.Kind = prFile;
      Request.FileName = Listing.CurrentFileName;
      Request.EntryName = Identifier;
      Request.FileType = BrowsePreviewFileType(Type, Listing.Filter);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool NextBrowseThumbnailRequest(const TVirtualListItems& Model, const TBrowseThumbnailListing& Listing,
                                int32_t& Cursor, TBrowsePreviewRequest& Request) {
  // Leaves before Request is cleared, so in this view both Request and Cursor keep what the caller
  // put in.
  if (Listing.Details) return false;
  Request = TBrowsePreviewRequest();
  // The cursor moves before a row is read, so a caller starts with -1 to include row 0, and
  // passing the cursor back unchanged goes on after the row last answered.
  while (++Cursor < Model.GetCount()) {
    // The try stands inside the loop, so a file that fails costs its own row and the search goes
    // on with the next.
    try {
      if (ListingThumbnailRequest(*Model.GetItem(Cursor), Listing, Request)) return true;
    } catch (const Exception&) {
      // A file that went away or cannot be read keeps its placeholder.
    }
  }
  // Each call moves the cursor at least once, so without this reset, calls made after the end
  // would push it further past the count. Request holds a usable answer only when the result is
  // true.
  Cursor = Model.GetCount();
  return false;
}

TBrowseThumbnailSlot PlaceBrowseThumbnail(int32_t ImageIndex, int32_t LargeCount, int32_t ThumbCount,
                                          int32_t NextSlot) {
  TBrowseThumbnailSlot Result;
  // With LargeCount 10, ThumbCount 14 and NextSlot 12, a row with image 3 gets slot 12, replacing
  // what is there; with NextSlot 14 the picture is appended. A row with image 11 keeps slot 11.
  // NextSlot is not changed here: Advance tells the caller to move it on.
  if (ImageIndex < LargeCount || ImageIndex >= ThumbCount) {
    Result.Slot = NextSlot;
    Result.Append = NextSlot >= ThumbCount;
    Result.Advance = true;
  } else {
    Result.Slot = ImageIndex;
  }
  return Result;
}

TRect DrawBrowseThumbnail(TBitmap& Image, TBitmap& Mask, int32_t Width, int32_t Height,
                          const std::function<void(TCanvas& Canvas, int32_t X, int32_t Y)>& Paint) {
  const int32_t W = Image.GetWidth(), H = Image.GetHeight();
  // The 2 is the border, one pixel on each side. For a 96 x 96 image and an 80 x 60 picture, Left
  // is (96 - 82) / 2 = 7 and Top is (96 - 62) / 2 = 17, so the frame runs from (7, 17) to (89, 79)
  // and the picture starts at (8, 18).
  const int32_t Left = (W - Width - 2) / 2, Top = (H - Height - 2) / 2;
  const TRect Frame = Rect(Left, Top, Left + Width + 2, Top + Height + 2);
  // In an image list mask white is transparent and black is opaque, so only the frame shows and
  // the rest of Image needs no clearing.
  Mask.GetCanvas().FillRect(Rect(0, 0, Mask.GetWidth(), Mask.GetHeight()), clWhite);
  Mask.GetCanvas().FillRect(Frame, clBlack);
  Image.GetCanvas().FillRect(Frame, clBlack);
  // Painted last, over the black fill, so that just the border remains of it. Without a Paint
  // function the frame stays solid black.
  if (Paint) Paint(Image.GetCanvas(), Left + 1, Top + 1);
  return Frame;
}

int32_t StoreBrowseThumbnail(TCustomImageList& Images, const TBrowseThumbnailSlot& Slot, TBitmap& Image,
                             TBitmap& Mask) {
  // The slot is checked against the list as it is now. If the list has become shorter than the
  // slot, the picture is added at the end instead, so the caller has to keep the returned index
  // and not Slot.Slot.
  if (!Slot.Append && Slot.Slot < Images.GetCount()) return Images.Replace(Slot.Slot, Image, &Mask) ? Slot.Slot : -1;
  return Images.Add(Image, &Mask);
}
