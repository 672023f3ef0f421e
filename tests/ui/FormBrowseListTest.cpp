// The browser list's rules without a display: the sort order over the list
// model, the columns and their settings keys, the status texts, the
// type-ahead search, the rating marks, and each listing built from a
// temporary folder of real files of the program's own types.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "fractal/FracFiles.h"
#include "general/GenFileTypes.h"
#include "general/GenFormulaRatings.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"

namespace {

// Fills a list model, by hand or through one of the FillBrowse listing calls, and compares its
// captions, sub-items, sort keys and marks with fixed expectations. TListTestModel ties a model to
// an order: a test sets Order, calls Model.Sort(), and the model calls back into the browser's
// compare function. The listing tests first write their files into the fixture's folder and load
// ratings through Rate, because a listing takes both as they are when it is filled. File types are
// compared as pointers, so a lookup of the same id has to give the same object.
const TFileType* ListTestType(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

// Sorts a model with the browser's order.
class TListTestModel : public TObject {
public:
  // The event keeps a pointer to this object, so a copied or moved instance would still sort with
  // the first one's Order. The tests therefore build each instance in place and leave it there.
  TListTestModel() { Model.OnCompare = TVirtualListCompareEvent(this, &TListTestModel::Compare); }
  // Order is read again at every comparison. A changed Order thus takes effect with the next
  // Model.Sort(); no new hookup is needed.
  void Compare(TObject*, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Result) {
    Result = CompareBrowseItems(Order, *Item1, *Item2);
  }
  // The captions in model order, separated by blanks.
  std::string Captions() const {
    std::string Result;
    // Captions may hold blanks themselves, so the joined text does not show where a row ends:
    // "Golden Spiral No Date" is two rows. Where that matters, a test also looks at single rows or
    // at the count.
    for (int32_t I = 0; I < Model.GetCount(); ++I) Result += (I > 0 ? " " : "") + Model.GetItem(I)->Caption;
    return Result;
  }
  TVirtualListItem* Row(int32_t I) const { return Model.GetItem(I); }
  // Matches the whole caption, case included, and gives the first such row or null. The tests
  // compare Captions() before they rely on the result.
  TVirtualListItem* Find(const std::string& Caption) const {
    for (int32_t I = 0; I < Model.GetCount(); ++I)
      if (Model.GetItem(I)->Caption == Caption) return Model.GetItem(I);
    return nullptr;
  }
  TVirtualListItems Model{nullptr};
  TBrowseListOrder Order;
};

// A fractal file holding Text as its stored parameters.
std::string ListTestFractalFile(const std::string& Text) {
  TFractalFileHeader H = NewFractalFileHeader();
  // Copies the 12 letters without the literal's closing zero byte.
  std::memcpy(H.Magic, "Korvexalinth", 12);
  H.Version = 9;
  H.TextLength = static_cast<int32_t>(Text.size());
  // The text directly follows the header, and both offsets point at the end of the text, so no
  // bytes lie between them. With 100 bytes of text both are 64 + 100 = 164.
  H.ResumeOffset = 64 + H.TextLength;
  H.ImageOffset = H.ResumeOffset;
  // The header goes out as its raw bytes. The length is passed to the string because the header
  // may hold zero bytes, which would end a plain C string early.
  return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Text;
}

// Looks up the root type, so a type below one of these seven gets its root's number; a root not in
// the table gives 0. A folder listing returns the number as the row's ImageIndex, as with 3 for a
// gradient file.
int32_t ListTestKind(const TFileType* Type) {
  static const std::map<TFileTypeId, int32_t> Kinds = {{fiFractal, 1}, {fiParameters, 2}, {fiGradient, 3},
                                                        {fiTransform, 4}, {fiFormula, 5}, {fiColoring, 6},
                                                        {fiClass, 7}};
  const auto Found = Kinds.find(Type->GetRootType()->Id);
  return Found == Kinds.end() ? 0 : Found->second;
}

// Every file of a known type, no hidden entries: the rules of a browser
// without a filter.
TBrowseFolderRules ListTestAllFiles() {
  TBrowseFolderRules Rules;
  Rules.IsShown = [](const std::string&, TFileExtendedAttributes) { return true; };
  // Both outputs are set on refusal too, to null and 0, so no value from an earlier file stays
  // behind. An empty extension is refused without a lookup.
  Rules.Accepts = [](const std::string& Extension, const TFileType*& Type, int32_t& Kind) {
    Type = Extension.empty() ? nullptr : GetFileTypes().FindByExtension(Extension);
    Kind = Type != nullptr ? ListTestKind(Type) : 0;
    return Type != nullptr;
  };
  return Rules;
}

// Covers what a parameter listing has to tell apart: a comment entry, an entry with two comment
// lines and credits, one without credits, and one with a colon in its name. The first and the last
// are expected to stay out of the list.
const char* const ListTestParameterFile =
    "comment {\r\nA file of spirals.\r\n}\r\n"
    "Spiral {\r\n; A spiral\r\n; in two lines\r\nfractal:\r\n"
    "  title=\"Golden Spiral\" credits=\"Ann;1/5/2024;\" width=64 height=48\r\n}\r\n"
    "Undated {\r\nfractal:\r\n  title=\"No Date\" width=64 height=48\r\n}\r\n"
    "Part:One {\r\nfractal:\r\n  title=\"Hidden part\"\r\n}\r\n";

// Sunset has a color and an opacity part, Plain only gradient:, and Veil only alpha:, so all three
// type texts turn up. Plain and Veil have no title and show how a caption is found without one.
const char* const ListTestGradientFile =
    "Comment {\r\nGradients.\r\n}\r\n"
    "Sunset {\r\n; warm\r\ngradient:\r\n  title=\"Warm Sunset\" smooth=yes\r\nopacity:\r\n  smooth=no\r\n}\r\n"
    "Plain {\r\ngradient:\r\n  smooth=yes\r\n}\r\n"
    "Veil {\r\nalpha:\r\n  smooth=yes\r\n}\r\n"
    // The quote never ends: the reading stops there, after the color part.
    "Broken {\r\ngradient:\r\n  title=\"Half\" smooth=\"yes\r\nopacity:\r\n  smooth=no\r\n}\r\n";

// The word in parentheses decides between inside and outside, and its different spellings (INSIDE,
// outside) show that case does not count. Out also brings a rating of its own, without a line in
// the ratings file.
const char* const ListTestColoringFile =
    "comment {\r\nColorings.\r\n}\r\n"
    "Plain {\r\n; both\r\ndefault:\r\n  title=\"Plain One\"\r\n}\r\n"
    "In(INSIDE) {\r\ndefault:\r\n  title=\"Inner\"\r\n}\r\n"
    "Out(outside) {\r\ndefault:\r\n  title=\"Outer\" rating=notRecommended\r\n}\r\n";

class FormBrowseList : public TSlotFixture {
protected:
  FormBrowseList() : TSlotFixture("com.korvexalinth.browselist.test/") {}

  // The file must be written before Reload reads it, and both must come before the listing is
  // filled. A line is "file=R" or "file:entry=R"; R gives a row overlay 0, N gives overlay 1.
  void Rate(const std::string& Lines) {
    Write("Ratings.txt", Lines);
    GetFormulaRatings()->Reload();
  }
};

}  // namespace

// --- order ----------------------------------------------------------------------------

TEST(FormBrowseListOrder, SortTable) {
  // A folder listing: two folders, three files (a recommended one, one
  // without mark, a not recommended one), sizes and dates as sort keys.
  struct TRow {
    const char* Caption;
    // 8 marks a folder row here; the loop below gives such a row no file type.
    int32_t Image;
    int32_t Overlay;
    // Value1 is the size, the key of column 1, and Value2 the date, the key of column 3.
    double Value1, Value2;
    const char* Type;
  };
  // The rows are added in an order that none of the cases expects, so a sort that did nothing
  // would fail in all of them.
  const TRow FolderRows[] = {
      {"b", 8, -1, 0, 3, "Folder"},          {"zeta.kxm", 5, -1, 300, 1, "Formula"},
      {"Alpha.kxm", 5, 1, 100, 2, "Coloring"}, {"a", 8, -1, 0, 4, "Folder"},
      {"mid.kpr", 2, 0, 200, 5, "Parameter"},
  };
  struct TCase {
    TBrowseListStyle Style;
    int32_t Column;
    bool Ascending;
    bool Grouping;
    const char* Order;
  };
  // The keys of the files give the orders: sizes 100, 200, 300 for Alpha, mid, zeta; types
  // Coloring, Formula, Parameter for Alpha, zeta, mid; dates 1, 2, 5 for zeta, Alpha, mid.
  // Descending reverses the whole order, the rating groups and the folder block included.
  const TCase Cases[] = {
      {lsFolder, 0, true, false, "a b Alpha.kxm mid.kpr zeta.kxm"},
      {lsFolder, 0, false, false, "zeta.kxm mid.kpr Alpha.kxm b a"},  // folders last
      {lsFolder, 0, true, true, "a b mid.kpr zeta.kxm Alpha.kxm"},    // recommended, none, not recommended
      {lsFolder, 0, false, true, "Alpha.kxm zeta.kxm mid.kpr b a"},
      {lsFolder, 1, true, false, "b a Alpha.kxm mid.kpr zeta.kxm"},   // by size
      {lsFolder, 2, true, false, "b a Alpha.kxm zeta.kxm mid.kpr"},   // by type text
      {lsFolder, 3, true, false, "b a zeta.kxm Alpha.kxm mid.kpr"},   // by date
  };
  for (const TCase& Case : Cases) {
    TListTestModel Rows;
    for (const TRow& Row : FolderRows) {
      // All files get the formula type, whatever their extension, so the order in the type column
      // can come only from the sub-item text.
      TVirtualListItem* Item = Rows.Model.Add(Row.Image == 8 ? nullptr : ListTestType(fiFormula));
      Item->Caption = Row.Caption;
      Item->ImageIndex = Row.Image;
      Item->OverlayIndex = Row.Overlay;
      Item->Value1 = Row.Value1;
      Item->Value2 = Row.Value2;
      // Column N shows sub-item N - 1. The empty size text has to be added first so that the type
      // text lands in sub-item 1, where column 2 reads it.
      Item->SubItems->Add("");
      Item->SubItems->Add(Row.Type);
    }
    Rows.Order = {Case.Style, Case.Column, Case.Ascending, Case.Grouping};
    Rows.Model.Sort();
    // Folders sort by name among themselves only in column 0; in the other
    // columns their keys are equal, so only their block is checked.
    std::string Got = Rows.Captions();
    if (Case.Column != 0) {
      // Both folder captions are one letter long, so the block is exactly the first three
      // characters. Either order passes and is then rewritten as in the table: "a b Alpha.kxm ..."
      // becomes "b a Alpha.kxm ...".
      const std::string Folders = Got.substr(0, 3);
      EXPECT_TRUE(Folders == "a b" || Folders == "b a") << Got;
      Got = "b a" + Got.substr(3);
    }
    EXPECT_EQ(Got, Case.Order) << "column " << Case.Column << (Case.Ascending ? " up" : " down")
                               << (Case.Grouping ? " grouped" : "");
  }
}

TEST(FormBrowseListOrder, ParameterDatesAndColumnsBeyondTheTable) {
  TListTestModel Rows;
  const struct {
    const char* Caption;
    double Date;
    const char* Comment;
  } Entries[] = {{"new", 45000, "c"}, {"undated", 0, "a"}, {"old", 44000, "b"}};
  for (const auto& Entry : Entries) {
    TVirtualListItem* Item = Rows.Model.Add(ListTestType(fiParameters));
    Item->Caption = Entry.Caption;
    Item->Value1 = Entry.Date;
    // These four texts are the same in all rows. Column 4 therefore cannot sort by its visible
    // text "date" and has to use Value1.
    for (const char* Text : {"id", "type", "author", "date"}) Item->SubItems->Add(Text);
    Item->SubItems->Add(Entry.Comment);
  }
  Rows.Order = {lsParameters, 4, true, false};
  Rows.Model.Sort();
  EXPECT_EQ(Rows.Captions(), "undated old new") << "an entry without date sorts as 0";
  // Column 5 reads sub-item 4, where undated, old and new hold "a", "b" and "c".
  Rows.Order.SortColumn = 5;
  Rows.Model.Sort();
  EXPECT_EQ(Rows.Captions(), "undated old new") << "comments";
  // Entry styles compare sub-item column - 1 past the table.
  Rows.Order = {lsFormula, 5, false, false};
  Rows.Model.Sort();
  // Sub-item 5 - 1 = 4 holds "c", "b" and "a" for new, old and undated, so descending gives this
  // order.
  EXPECT_EQ(Rows.Captions(), "new old undated");
}

// Compares in both directions, since a compare function that answers "less" both ways gives a sort
// no consistent order. The first order looks at the captions, the second at the size key.
TEST(FormBrowseListOrder, EqualKeysCompareAsZeroWithoutCase) {
  TVirtualListItems Model(nullptr);
  TVirtualListItem* A = Model.Add(nullptr);
  TVirtualListItem* B = Model.Add(nullptr);
  A->Caption = "Spiral";
  B->Caption = "SPIRAL";
  // A NaN is neither below nor above any number, itself included. The size column must take such a
  // pair as equal.
  A->Value1 = B->Value1 = std::nan("");
  for (const TBrowseListOrder& Order :
       {TBrowseListOrder{lsFormula, 0, true, true}, TBrowseListOrder{lsFolder, 1, false, false}}) {
    EXPECT_EQ(CompareBrowseItems(Order, *A, *B), 0);
    EXPECT_EQ(CompareBrowseItems(Order, *B, *A), 0);
  }
}

// Captions order by code points folded to lower case, a text before its
// longer continuations; bytes that start no UTF-8 sequence order above every
// code point. The tree's collation gives the same answers.
TEST(FormBrowseListOrder, CaptionsCompareByFoldedCodePoints) {
  struct TCase {
    const char* A;
    const char* B;
    // Compared exactly, so the result has to be -1, 0 or 1 and not merely have the right sign.
    int32_t Expected;
  };
  // Folding goes to lower case: '_' (0x5F) comes before 'z' (0x7A), while upper case would put 'Z'
  // (0x5A) first. Digits compare one by one, so "2" follows "10". A lone 0xC3 lacks its second
  // byte and orders above the complete \xC3\xA9. When adding cases, note that a hex escape takes
  // in all hex digits that follow it, so a letter from a to f must not come directly after one.
  const TCase Cases[] = {
      {"Spiral Julia 7", "spiral JULIA 7", 0},
      {"", "", 0},
      {"", "a", -1},
      {"abc", "ab", 1},
      {"a_", "AZ", -1},  // '_' lies between 'Z' and 'z'
      {"[", "A", -1},
      {"Nova \xC3\xA9t\xC3\xA9 2", "nova \xC3\xA9t\xC3\xA9 10", 1},
      {"Ab\xC3\xA9", "aB\xC3\xA8", 1},
      {"x\xC3\xA9", "x\xC3\xA9", 0},
      {"a\xFF", "a\xC3\xA9", 1},
      {"a\x7F", "a\xC3\x80", -1},
      {"a\xC3", "a\xC3\xA9", 1},
  };
  TVirtualListItems Model(nullptr);
  TVirtualListItem* A = Model.Add(nullptr);
  TVirtualListItem* B = Model.Add(nullptr);
  const TBrowseListOrder Order{lsFormula, 0, true, false};
  for (const TCase& Case : Cases) {
    A->Caption = Case.A;
    B->Caption = Case.B;
    EXPECT_EQ(CompareBrowseItems(Order, *A, *B), Case.Expected) << Case.A << " | " << Case.B;
    // Swapping the two items must negate the answer; for equal pairs that is 0 again, so one table
    // serves both directions.
    EXPECT_EQ(CompareBrowseItems(Order, *B, *A), -Case.Expected) << Case.A << " | " << Case.B;
    EXPECT_EQ(CompareCollated(Case.A, Case.B), Case.Expected) << Case.A << " | " << Case.B;
  }
}

// --- columns, ratings and texts -------------------------------------------------------

TEST(FormBrowseListColumns, TablesAndSettingKeys) {
  const std::span<const TBrowseListColumn> Folder = BrowseListColumns(lsFolder);
  // A fatal check, because indexing a span past its end is undefined behavior; the lines below
  // read up to Folder[3].
  ASSERT_EQ(Folder.size(), 4u);
  EXPECT_STREQ(Folder[1].Caption, "Size");
  EXPECT_EQ(Folder[1].Width, 80);
  EXPECT_EQ(Folder[1].Alignment, taRightJustify);
  EXPECT_STREQ(Folder[3].Caption, "Modified");
  const std::span<const TBrowseListColumn> Parameters = BrowseListColumns(lsParameters);
  ASSERT_EQ(Parameters.size(), 6u);
  EXPECT_STREQ(Parameters[4].Caption, "Date");
  EXPECT_STREQ(Parameters[5].Caption, "Comments");
  EXPECT_EQ(BrowseListColumns(lsGradient).size(), 4u);
  EXPECT_EQ(BrowseListColumns(lsComputer)[3].Alignment, taRightJustify);
  // A list without a style has no columns, and callers get an empty span for it.
  EXPECT_TRUE(BrowseListColumns(lsNone).empty());

  struct TCase {
    TBrowseModalStyle Mode;
    TBrowseListStyle Style;
    const char* Prefix;
  };
  const TCase Cases[] = {
      {bmModeless, lsFolder, "ColumnFolder"},       {bmOpen, lsParameters, "ColumnOpenParameters"},
      {bmSave, lsGradient, "ColumnSaveGradient"},   {bmModeless, lsFormula, "ColumnFormula"},
      {bmOpen, lsComputer, "ColumnOpenComputer"},
  };
  // A modeless browser adds nothing after "Column", while the open and save dialogs add "Open" or
  // "Save" before the style's name. Each mode thus keeps its column settings apart. The prefix
  // begins a settings key, so a changed spelling would no longer find values stored under the old
  // one.
  for (const TCase& Case : Cases) EXPECT_EQ(BrowseColumnPrefix(Case.Mode, Case.Style), Case.Prefix);
  EXPECT_EQ(BrowseColumnPrefix(bmOpen, lsParameters) + "Sort", "ColumnOpenParametersSort");
}

// The overlay index is turned into a sort group because its own order does not fit: as plain
// numbers, "no mark" (-1) would come before recommended (0). The groups 0, 1 and 2 put unmarked
// rows in the middle, and an unknown index such as 7 counts as unmarked.
TEST(FormBrowseListRatings, MarksAndGroups) {
  EXPECT_EQ(BrowseOverlayOfRating(frRecommended), 0);
  EXPECT_EQ(BrowseOverlayOfRating(frNotRecommended), 1);
  EXPECT_EQ(BrowseOverlayOfRating(frAverage), -1);
  EXPECT_EQ(BrowseOverlayOfRating(frUnrated), -1);
  EXPECT_EQ(BrowseRatingGroup(0), 0);
  EXPECT_EQ(BrowseRatingGroup(-1), 1);
  EXPECT_EQ(BrowseRatingGroup(7), 1);
  EXPECT_EQ(BrowseRatingGroup(1), 2);
}

TEST(FormBrowseListTexts, StatusAndTypeAhead) {
  EXPECT_EQ(BrowseItemCountText(0, 0), " 0 item(s)");
  // With a selection the text counts the 3 selected rows and leaves out the total of 12.
  EXPECT_EQ(BrowseItemCountText(12, 3), " 3 item(s) selected");
  // With the flag set, the first size stands alone: 2048 / 1024 = 2KB. Without it, the next line
  // shows the third argument, 3 * 1048576 bytes as 3MB, and adds the free space, 1024 * 1024 *
  // 1024 bytes as 1GB.
  EXPECT_EQ(BrowseSizeText(2048, true, 0, 0), " 2KB");
  EXPECT_EQ(BrowseSizeText(0, false, 3 * 1048576, 1073741824), " 3MB (Disk free space: 1GB)");
  // The real value differs from machine to machine, so only its sign is checked; a path that does
  // not exist gives 0.
  EXPECT_GT(BrowseDiskFreeSpace(std::filesystem::temp_directory_path().string()), 0);
  EXPECT_EQ(BrowseDiskFreeSpace("/no/such/volume/here"), 0);

  TVirtualListItems Model(nullptr);
  for (const char* Caption : {"Apple", "banana", "Berry", "cherry"}) Model.Add(nullptr)->Caption = Caption;
  struct TCase {
    const char* Text;
    int32_t Start;
    bool Wrap;
    int32_t Found;
  };
  // The search matches the start of a caption without regard to case and includes the start row
  // itself: "b" from row 2 finds Berry, not banana. From row 9, past the end, it finds something
  // only when wrapping. An empty text matches the start row at once, and a text longer than the
  // caption, like "cherry pie", does not match.
  const TCase Cases[] = {
      {"b", 0, false, 1}, {"BE", 0, false, 2}, {"b", 2, false, 2},  {"a", 1, true, 0},  {"a", 1, false, -1},
      {"c", 9, true, 3},  {"c", 9, false, -1}, {"x", 0, true, -1}, {"", 3, false, 3}, {"cherry pie", 0, true, -1},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(FindBrowseCaption(Model, Case.Text, Case.Start, Case.Wrap), Case.Found)
        << Case.Text << " from " << Case.Start;
}

TEST(FormBrowseListKinds, StyleAndTypeOfANode) {
  // The flag alone decides here: with true, kind 13 is shown as a folder. Otherwise the kind picks
  // the style, and 1 and 2 share one, as do 6 and 7.
  EXPECT_EQ(BrowseListStyleOfKind(13, true), lsFolder);
  EXPECT_EQ(BrowseListStyleOfKind(8, false), lsFolder);
  EXPECT_EQ(BrowseListStyleOfKind(1, false), lsParameters);
  EXPECT_EQ(BrowseListStyleOfKind(2, false), lsParameters);
  EXPECT_EQ(BrowseListStyleOfKind(3, false), lsGradient);
  EXPECT_EQ(BrowseListStyleOfKind(6, false), lsFormula);
  EXPECT_EQ(BrowseListStyleOfKind(7, false), lsFormula);
  // Kind 3 alone would suggest the gradient type. The extension narrows it to the map palette, and
  // its upper case does not matter.
  EXPECT_EQ(BrowseEntryFileType("/a/Fire.MAP", 3), ListTestType(fiMapPalette));
}

// --- listings -------------------------------------------------------------------------

TEST_F(FormBrowseList, AFolderListsSubFoldersAndAcceptedFilesWithTheirMarks) {
  std::filesystem::create_directories(Folder + "Sub");
  Write("Good.kxm", MakeEntryHeader("Mandel", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n");
  Write("Set.kpr", ListTestParameterFile);
  Write("Bad.kcl", ListTestColoringFile);
  // IsShown admits every path, so it is not the callback that keeps this file out of the list.
  Write(".Hidden.kpr", ListTestParameterFile);
  Write("Notes.txt", "not ours");
  // A folder listing goes by the extension, so a file of 3000 semicolons still counts as a
  // gradient file. Its length makes the shown size differ from the sort key.
  Write("Big.kgr", std::string(3000, ';'));
  Rate("Good.kxm=R\r\nBad.kcl=N\r\n");
  TListTestModel Rows;
  FillBrowseFolderListing(Rows.Model, Folder, ListTestAllFiles());
  Rows.Order = {lsFolder, 0, true, false};
  // A directory is read in no fixed order, so captions can be compared only after a sort.
  Rows.Model.Sort();
  // The ratings file itself is no type of ours either.
  EXPECT_EQ(Rows.Captions(), "Sub Bad.kcl Big.kgr Good.kxm Set.kpr");
  const TVirtualListItem* Sub = Rows.Find("Sub");
  EXPECT_EQ(Sub->FileType, nullptr);
  EXPECT_EQ(Sub->ImageIndex, 8);
  EXPECT_EQ(Sub->SubItems->GetCount(), 3);
  EXPECT_EQ((*Sub->SubItems)[0], "");
  EXPECT_EQ((*Sub->SubItems)[1], "Folder");
  EXPECT_EQ(Sub->Value1, 0);
  // Only a lower bound, since the folder gets the time of the test run.
  EXPECT_GT(Sub->Value2, 40000);
  const TVirtualListItem* Big = Rows.Find("Big.kgr");
  EXPECT_EQ(Big->FileType, ListTestType(fiGradient));
  EXPECT_EQ(Big->ImageIndex, 3);
  // 3000 / 1024 is about 2.9 and is shown as 3KB, while Value1 keeps the exact 3000 for sorting.
  EXPECT_EQ((*Big->SubItems)[0], "3KB");
  EXPECT_EQ((*Big->SubItems)[1], "Gradient");
  // The shown date is formatted from the same Value2 that the column sorts by, so text and order
  // agree.
  EXPECT_EQ((*Big->SubItems)[2], FormatFileDate(Big->Value2));
  EXPECT_EQ(Big->Value1, 3000);
  EXPECT_EQ(Rows.Find("Good.kxm")->OverlayIndex, 0);
  EXPECT_EQ(Rows.Find("Bad.kcl")->OverlayIndex, 1);
  EXPECT_EQ(Rows.Find("Set.kpr")->OverlayIndex, -1);

  // The window's rules decide what shows.
  TBrowseFolderRules OnlyFormulas = ListTestAllFiles();
  OnlyFormulas.IsShown = [](const std::string& Path, TFileExtendedAttributes) { return Path.find("Sub") == std::string::npos; };
  // Type and Kind are filled in even for a refused extension; the return value alone decides
  // whether the file is listed.
  OnlyFormulas.Accepts = [](const std::string& Extension, const TFileType*& Type, int32_t& Kind) {
    Type = ListTestType(fiFormula);
    Kind = 5;
    return Extension == ".kxm";
  };
  TListTestModel Formulas;
  // Passes the folder without its closing slash; both spellings have to work.
  FillBrowseFolderListing(Formulas.Model, Folder.substr(0, Folder.size() - 1), OnlyFormulas);
  EXPECT_EQ(Formulas.Captions(), "Good.kxm");

  TListTestModel Empty;
  FillBrowseFolderListing(Empty.Model, Folder + "Sub", ListTestAllFiles());
  EXPECT_EQ(Empty.Model.GetCount(), 0);
}

TEST_F(FormBrowseList, AParameterFileListsItsEntriesButCommentsAndParts) {
  const std::string File = Write("Spirals.kpr", ListTestParameterFile);
  TListTestModel Rows;
  FillBrowseParametersListing(Rows.Model, File, ListTestType(fiParameters));
  // Two rows, in the order of the file, since nothing is sorted here. The check is fatal because
  // the lines below read rows 0 and 1.
  ASSERT_EQ(Rows.Captions(), "Golden Spiral No Date");
  const TVirtualListItem* Spiral = Rows.Row(0);
  EXPECT_EQ(Spiral->ImageIndex, 2);
  EXPECT_EQ(Spiral->FileType, ListTestType(fiParameters));
  // The credits "Ann;1/5/2024;" are split into author and date, with the month first, and the two
  // comment lines are joined by a blank.
  const std::vector<std::string> Expected = {"Spiral", ListTestType(fiParameters)->GetDescription(), "Ann",
                                             "January 5, 2024", "A spiral in two lines"};
  EXPECT_EQ(Spiral->SubItems->Strings(), Expected);
  EXPECT_EQ(Spiral->Value1, EncodeDate(2024, 1, 5));
  const TVirtualListItem* Undated = Rows.Row(1);
  EXPECT_EQ((*Undated->SubItems)[3], "") << "no date shows an empty Date";
  // The key 0 is what puts undated entries first in an ascending date sort.
  EXPECT_EQ(Undated->Value1, 0);
}

TEST_F(FormBrowseList, AFractalFileListsItsStoredEntryInTheSameColumns) {
  const std::string Good = Write("Shell.kxr", ListTestFractalFile("Shell {\r\n; stored\r\nfractal:\r\n"
                                                           "  credits=\"Bo;2/3/2021;\"\r\n}\r\n"));
  const std::string Bad = Write("Broken.kxr", "not a fractal file at all");
  TListTestModel Rows;
  FillBrowseParametersListing(Rows.Model, Good, ListTestType(fiFractal));
  ASSERT_EQ(Rows.Model.GetCount(), 1);
  const TVirtualListItem* Row = Rows.Row(0);
  EXPECT_EQ(Row->Caption, "Shell");  // titled by the file's name
  EXPECT_EQ(Row->FileType, ListTestType(fiFractal));
  // Same columns as for a parameter file. The date 2/3/2021 reads as February 3, again with the
  // month first.
  const std::vector<std::string> Expected = {"Shell", "Fractal", "Bo", "February 3, 2021", "stored"};
  EXPECT_EQ(Row->SubItems->Strings(), Expected);
  TListTestModel None;
  FillBrowseParametersListing(None.Model, Bad, ListTestType(fiFractal));
  EXPECT_EQ(None.Model.GetCount(), 0) << "an unreadable fractal file lists nothing";
}

TEST_F(FormBrowseList, GradientsAreTypedByTheirParts) {
  const std::string File = Write("Warm.kgr", ListTestGradientFile);
  TListTestModel Rows;
  FillBrowseGradientListing(Rows.Model, File, ListTestType(fiGradient));
  // Plain and Veil show their identifiers for lack of a title. Broken shows "Half", because its
  // title comes before the quote that never ends.
  ASSERT_EQ(Rows.Captions(), "Warm Sunset Plain Veil Half");
  const struct {
    const char* Identifier;
    const char* Type;
    const char* Comment;
  } Expected[] = {{"Sunset", "Color/Opacity Gradient", "warm"},
                  {"Plain", "Color Gradient", ""},
                  {"Veil", "Opacity Gradient", ""},
                  {"Broken", "Color Gradient", ""}};
  for (int32_t I = 0; I < 4; ++I) {
    const TVirtualListItem* Row = Rows.Row(I);
    EXPECT_EQ(Row->ImageIndex, 3);
    EXPECT_EQ((*Row->SubItems)[0], Expected[I].Identifier);
    // Broken does have an opacity: line, but it lies behind the open quote and is not reached, so
    // the entry counts as color only.
    EXPECT_EQ((*Row->SubItems)[1], Expected[I].Type) << Expected[I].Identifier;
    EXPECT_EQ((*Row->SubItems)[2], Expected[I].Comment);
  }
}

TEST_F(FormBrowseList, AMapPaletteIsOneRowWithItsTextAsComment) {
  // The comment is gathered from what follows the three numbers of each line. It is trimmed at
  // both ends but keeps the double blank inside "second  part", and the third line adds nothing.
  const std::string Map = Write("Fire Glow.map", "0 0 0 first\r\n\t255 128 64   second  part \r\n1 2 3\r\n");
  std::string Garbage(4096, '\0');
  // 37 is odd, so any 256 steps in a row produce each byte value once; the 4096 bytes hold every
  // value 16 times, control characters included.
  for (size_t I = 0; I < Garbage.size(); ++I) Garbage[I] = static_cast<char>((I * 37) & 0xFF);
  const std::string Damaged = Write("Damaged.map", Garbage);
  TListTestModel Rows;
  FillBrowseGradientListing(Rows.Model, Map, ListTestType(fiMapPalette));
  ASSERT_EQ(Rows.Model.GetCount(), 1);
  const std::vector<std::string> Expected = {"Fire Glow", "Color Gradient", "first second  part"};
  EXPECT_EQ(Rows.Row(0)->Caption, "Fire Glow");
  EXPECT_EQ(Rows.Row(0)->SubItems->Strings(), Expected);
  TListTestModel Binary;
  FillBrowseGradientListing(Binary.Model, Damaged, ListTestType(fiMapPalette));
  ASSERT_EQ(Binary.Model.GetCount(), 1);
  // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
  // comparison. Control characters must not reach the Comments column.
  for (char C : (*Binary.Row(0)->SubItems)[2]) EXPECT_GE(static_cast<uint8_t>(C), 0x20u);
}

TEST_F(FormBrowseList, ColoringsSplitIntoInsideAndOutsideUnderTheirFilter) {
  const std::string File = Write("Mixed.kcl", ListTestColoringFile);
  Rate("Mixed.kcl:In=R\r\n");
  struct TCase {
    const TFileType* Filter;
    const char* Captions;
  };
  // An entry without a word in parentheses suits both sides, so Plain One stays under either
  // filter, while Inner and Outer each drop out under the other one.
  const TCase Cases[] = {{nullptr, "Plain One Inner Outer"},
                         {ListTestType(fiColoring), "Plain One Inner Outer"},
                         {ListTestType(fiInside), "Plain One Inner"},
                         {ListTestType(fiOutside), "Plain One Outer"}};
  for (const TCase& Case : Cases) {
    TListTestModel Rows;
    FillBrowseFormulaListing(Rows.Model, File, ListTestType(fiColoring), Case.Filter, "", 6);
    EXPECT_EQ(Rows.Captions(), Case.Captions) << (Case.Filter ? Case.Filter->Name : "no filter");
  }
  TListTestModel Rows;
  FillBrowseFormulaListing(Rows.Model, File, ListTestType(fiColoring), nullptr, "", 6);
  EXPECT_EQ(Rows.Find("Plain One")->FileType, ListTestType(fiColoring));
  EXPECT_EQ(Rows.Find("Inner")->FileType, ListTestType(fiInside));
  EXPECT_EQ(Rows.Find("Outer")->FileType, ListTestType(fiOutside));
  EXPECT_EQ(Rows.Find("Inner")->OverlayIndex, 0) << "the user's rating of the entry";
  EXPECT_EQ(Rows.Find("Outer")->OverlayIndex, 1) << "the entry's own rating";
  EXPECT_EQ(Rows.Find("Plain One")->OverlayIndex, -1);
  const std::vector<std::string> Plain = {"Plain", ListTestType(fiColoring)->GetDescription(), "both"};
  EXPECT_EQ(Rows.Find("Plain One")->SubItems->Strings(), Plain);
  EXPECT_EQ(Rows.Find("Plain One")->ImageIndex, 6);
}

TEST_F(FormBrowseList, PlugInLibrariesListOnlyTheirDerivedClasses) {
  // Loose is no class entry and must be left out. Circle derives from Base, and Other stands
  // alone.
  const std::string File = Write("Shapes.klb",
                                 "Loose {\r\ndefault:\r\n  title=\"Loose entry\"\r\n}\r\n"
                                 "class Base {\r\ndefault:\r\n  title=\"Base\"\r\n}\r\n"
                                 "class Circle(Base) {\r\ndefault:\r\n  title=\"Circle\"\r\n}\r\n"
                                 "class Other {\r\ndefault:\r\n  title=\"Other\"\r\n}\r\n");
  const std::string Formulas = Write("Plain.kxm", "class Stray {\r\ndefault:\r\n  title=\"Stray\"\r\n}\r\n");
  TListTestModel All;
  FillBrowseFormulaListing(All.Model, File, ListTestType(fiClass), nullptr, "", 7);
  EXPECT_EQ(All.Captions(), "Base Circle Other");
  EXPECT_EQ(All.Row(0)->FileType, ListTestType(fiClass));
  TListTestModel Derived;
  // The base class is given as "file:class". Base itself is listed along with Circle, which
  // derives from it, and Other is left out.
  FillBrowseFormulaListing(Derived.Model, File, ListTestType(fiClass), nullptr, "Shapes.klb:Base", 7);
  EXPECT_EQ(Derived.Captions(), "Base Circle");
  TListTestModel NotALibrary;
  FillBrowseFormulaListing(NotALibrary.Model, Formulas, ListTestType(fiFormula), nullptr, "", 5);
  EXPECT_EQ(NotALibrary.Model.GetCount(), 0) << "class entries only in plug-in libraries";
}

// Titles are a shuffled set without repeats: 7919 shares no factor with 50000, so I * 7919 % 50000
// gives each number once, for example 7919 for I = 1 and 5433 for I = 7. The largest product,
// 49999 * 7919, is about 396 million and fits an int32_t.
TEST_F(FormBrowseList, FiftyThousandEntriesListAndSort) {
  std::string Text;
  for (int32_t I = 0; I < 50000; ++I)
    Text += "E" + std::to_string(I) + " {\r\nfractal:\r\n  title=\"T" + std::to_string((I * 7919) % 50000) + "\"\r\n}\r\n";
  const std::string File = Write("Many.kpr", Text);
  TListTestModel Rows;
  FillBrowseParametersListing(Rows.Model, File, ListTestType(fiParameters));
  ASSERT_EQ(Rows.Model.GetCount(), 50000);
  Rows.Order = {lsParameters, 0, true, false};
  Rows.Model.Sort();
  // Neighbors in order are enough to prove the whole list sorted. The check is fatal, so a broken
  // order reports its first wrong pair and not thousands of them.
  for (int32_t I = 1; I < Rows.Model.GetCount(); ++I)
    ASSERT_LE(CompareCollated(Rows.Row(I - 1)->Caption, Rows.Row(I)->Caption), 0) << I;
}
