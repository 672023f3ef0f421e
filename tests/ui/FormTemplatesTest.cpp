#include "ui/FormTemplates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/UiEditorTemplates.h"

// The chooser's rules on the default templates and on odd stored ones; the
// window, loaded from its interface file, is tested in tests/port/gui/.

namespace {

std::vector<std::string> ChooserPatterns(const TEditorTemplateList& List, const std::string& Pattern,
                                         int32_t SortColumn = 0, bool Ascending = true) {
  std::vector<std::string> Result;
  for (const TEditorTemplate* T : TemplateChooserRows(List, Pattern, SortColumn, Ascending))
    Result.push_back(T->Pattern);
  return Result;
}

TEditorTemplateList ChooserDefaults() {
  TEditorTemplateList List;
  List.SetDefaults();
  return List;
}

}  // namespace

TEST(FormTemplates, RowsBeginWithThePatternWithoutCaseSortedByPattern) {
  const TEditorTemplateList List = ChooserDefaults();
  struct TCase {
    const char* Pattern;
    std::vector<std::string> Rows;
  };
  const TCase Cases[] = {
      {"s", {"sb", "sd", "sdt", "sf", "sg", "si", "sl", "ss", "st"}},
      {"S", {"sb", "sd", "sdt", "sf", "sg", "si", "sl", "ss", "st"}},
      {"d", {"db", "dba", "dc", "dca", "df", "dfa", "di", "dia"}},
      {"sD", {"sd", "sdt"}},
      {"if", {"if", "ife"}},
      {"ifelse", {}},
      {"x", {}},
      // Blanks are characters like any other.
      {"  ", {}},
      {"", {"db",  "dba", "dc", "dca", "df", "dfa", "di", "dia", "f",  "ie",  "if", "ife",
            "lr",  "lw",  "p",  "sb",  "sd", "sdt", "sf", "sg",  "si", "sl", "ss", "st"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Pattern);
    EXPECT_EQ(ChooserPatterns(List, C.Pattern), C.Rows);
  }
}

TEST(FormTemplates, SortingByAColumnAndFlippingItsDirection) {
  const TEditorTemplateList List = ChooserDefaults();
  int32_t Column = 0;
  bool Ascending = true;
  // The description column: ascending at the first click, then descending,
  // then ascending again; the pattern column starts ascending again.
  TemplateSortClick(1, Column, Ascending);
  EXPECT_EQ(Column, 1);
  EXPECT_TRUE(Ascending);
  EXPECT_EQ(ChooserPatterns(List, "d", Column, Ascending),
            (std::vector<std::string>{"dba", "db", "dca", "dc", "dfa", "df", "dia", "di"}));
  TemplateSortClick(1, Column, Ascending);
  EXPECT_FALSE(Ascending);
  EXPECT_EQ(ChooserPatterns(List, "d", Column, Ascending),
            (std::vector<std::string>{"di", "dia", "df", "dfa", "dc", "dca", "db", "dba"}));
  TemplateSortClick(1, Column, Ascending);
  EXPECT_TRUE(Ascending);
  TemplateSortClick(1, Column, Ascending);
  TemplateSortClick(0, Column, Ascending);
  EXPECT_EQ(Column, 0);
  EXPECT_TRUE(Ascending);
  TemplateSortClick(0, Column, Ascending);
  EXPECT_EQ(ChooserPatterns(List, "s", Column, Ascending),
            (std::vector<std::string>{"st", "ss", "sl", "si", "sg", "sf", "sdt", "sd", "sb"}));
}

TEST(FormTemplates, ComparingIgnoresCaseAndDescendingNegates) {
  const TEditorTemplate A("Ab", "while Loop", "a"), B("aC", "While loop", "b");
  EXPECT_LT(CompareTemplateRows(A, B, 0, true), 0);
  EXPECT_GT(CompareTemplateRows(A, B, 0, false), 0);
  EXPECT_EQ(CompareTemplateRows(A, B, 1, true), 0);
  EXPECT_EQ(CompareTemplateRows(A, B, 2, false), 0);
}

TEST(FormTemplates, CaptionNamesThePattern) {
  EXPECT_EQ(TemplatesCaption("s"), "Templates Matching 's'");
  EXPECT_EQ(TemplatesCaption("%s"), "Templates Matching '%s'");
}

// Stored lists the user or another program wrote: templates without a
// pattern (listed only when nothing was typed), with a lone trailing bar,
// with leading blanks, and many of them.
TEST(FormTemplates, OddStoredTemplates) {
  TEditorTemplateList List;
  List.Add("", "no pattern", "x");
  List.Add("bar", "lone bar", "bar |");
  List.Add("  x", "blank start", "blank");
  for (int32_t I = 0; I < 10000; ++I) List.Add("t" + std::to_string(I), "many", "t|");
  EXPECT_EQ(ChooserPatterns(List, "b"), std::vector<std::string>{"bar"});
  EXPECT_EQ(TemplateChooserRows(List, "b", 0, true)[0]->Template, "bar |");
  EXPECT_EQ(ChooserPatterns(List, " "), std::vector<std::string>{"  x"});
  EXPECT_EQ(ChooserPatterns(List, "t9999"), std::vector<std::string>{"t9999"});
  EXPECT_EQ(TemplateChooserRows(List, "t", 0, true).size(), 10000u);
  const std::vector<std::string> All = ChooserPatterns(List, "");
  ASSERT_EQ(All.size(), 10003u);
  EXPECT_EQ(All[0], "");
  EXPECT_EQ(All[1], "  x");
}
