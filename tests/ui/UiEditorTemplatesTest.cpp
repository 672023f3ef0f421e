#include "ui/UiEditorTemplates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "general/RegistrySerializers.h"
#include "platform/vcl/Menus.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

constexpr const char* TemplatesAppId = "com.korvexalinth.templates.1";
constexpr const char* TemplatesKey = "com.korvexalinth.templates.1/Editor/";

std::vector<std::string> TemplatePatterns(const TEditorTemplateList& List) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < List.GetCount(); ++I) Result.push_back(List.GetItem(I)->Pattern);
  return Result;
}

// The patterns that begin with Prefix, without regard to case: what the
// template chooser lists for a typed word.
std::vector<std::string> TemplatesMatching(const TEditorTemplateList& List, const std::string& Prefix) {
  std::vector<std::string> Result;
  for (const std::string& P : TemplatePatterns(List))
    if (SameText(P.substr(0, Prefix.size()), Prefix)) Result.push_back(P);
  return Result;
}

void WriteTemplates(TEditorTemplateList& List) {
  auto Writer = CreateRegistryWriter(TemplatesKey, HKEY_CURRENT_USER);
  List.Serialize(Writer->GetSerializer());
}

void ReadTemplates(TEditorTemplateList& List) {
  auto Reader = CreateRegistryReader(TemplatesKey, HKEY_CURRENT_USER);
  List.Serialize(Reader->GetSerializer());
}

TEST(UiEditorTemplates, DefaultsInTheirOrder) {
  TEditorTemplateList List;
  List.Add("old", "old", "old");
  List.SetDefaults();
  EXPECT_EQ(TemplatePatterns(List),
            (std::vector<std::string>{"if", "ife", "ie", "lw", "lr", "sg", "si", "sl", "sb", "sf", "st", "sd", "sdt",
                                      "ss", "db", "dba", "di", "dia", "df", "dfa", "dc", "dca", "p", "f"}));
  // The section templates begin with "s", the declarations with "d".
  EXPECT_EQ(TemplatesMatching(List, "s").size(), 9u);
  EXPECT_EQ(TemplatesMatching(List, "d"),
            (std::vector<std::string>{"db", "dba", "di", "dia", "df", "dfa", "dc", "dca"}));
  EXPECT_EQ(List.GetItem(2)->Description, "elseif clause");
  EXPECT_EQ(List.FindTemplate("ife"), "if |\r  \relse\r  \rendif");
  EXPECT_EQ(List.FindTemplate("lr"), "repeat\r  \runtil |");
  EXPECT_EQ(List.FindTemplate("sdt"), "default:\r  title = \"|\"");
  EXPECT_EQ(List.FindTemplate("dca"), "complex |[]");
  EXPECT_EQ(List.FindTemplate("p"), "param |\r  caption = \"\"\rendparam");
  EXPECT_EQ(List.FindTemplate("f"), "func |\r  caption = \"\"\rendfunc");
}

TEST(UiEditorTemplates, FindIgnoresCase) {
  TEditorTemplateList List;
  List.SetDefaults();
  EXPECT_EQ(List.FindTemplate("SD"), "default:\r  |");
  EXPECT_EQ(List.FindTemplate("Sd"), "default:\r  |");
  EXPECT_EQ(List.FindTemplate("s"), "");
  EXPECT_EQ(List.FindTemplate(""), "");
  // The first of two equal patterns wins.
  List.Add("IF", "again", "again");
  EXPECT_EQ(List.FindTemplate("If"), "if |\r  \rendif");
}

TEST(UiEditorTemplates, EditingTheList) {
  TEditorTemplateList List;
  List.Add("b", "second", "B");
  List.Add("A", "first", "a");
  List.Add("c", "third", "c");
  List.Add("a", "first again", "a2");
  List.Sort();
  EXPECT_EQ(TemplatePatterns(List), (std::vector<std::string>{"A", "a", "b", "c"}));
  TEditorTemplateList Copy;
  Copy.SetDefaults();
  Copy.Assign(List);
  EXPECT_EQ(TemplatePatterns(Copy), TemplatePatterns(List));
  EXPECT_EQ(Copy.GetItem(1)->Template, "a2");
  // A copy, not shared templates.
  Copy.GetItem(0)->Template = "changed";
  EXPECT_EQ(List.GetItem(0)->Template, "a");
  Copy.Delete(1);
  EXPECT_EQ(TemplatePatterns(Copy), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_THROW(Copy.Delete(3), EListError);
  EXPECT_THROW(Copy.GetItem(-1), EListError);
  Copy.Clear();
  EXPECT_EQ(Copy.GetCount(), 0);
}

// Stored as the list "Template": one item under the name itself, several
// as "Template_000" ...; texts with CR, quotes and bars come back as they
// were.
TEST(UiEditorTemplates, StoredListRoundTrips) {
  TTempConfigHome Home;
  TEditorTemplateList One;
  One.Add("q", "quoted", "say \"|\" || \r  done");
  WriteTemplates(One);
  EXPECT_EQ(Home.ReadJson(TemplatesAppId)["Editor"]["Template"]["Pattern"], "q");
  TEditorTemplateList Read1;
  Read1.SetDefaults();
  ReadTemplates(Read1);
  ASSERT_EQ(Read1.GetCount(), 1);
  EXPECT_EQ(Read1.GetItem(0)->Description, "quoted");
  EXPECT_EQ(Read1.GetItem(0)->Template, "say \"|\" || \r  done");

  TEditorTemplateList Defaults;
  Defaults.SetDefaults();
  WriteTemplates(Defaults);
  const nlohmann::json Editor = Home.ReadJson(TemplatesAppId)["Editor"];
  EXPECT_EQ(Editor["Template_023"]["Pattern"], "f");
  EXPECT_FALSE(Editor.contains("Template"));
  TEditorTemplateList Read24;
  ReadTemplates(Read24);
  ASSERT_EQ(Read24.GetCount(), 24);
  for (int32_t I = 0; I < 24; ++I) {
    EXPECT_EQ(Read24.GetItem(I)->Pattern, Defaults.GetItem(I)->Pattern);
    EXPECT_EQ(Read24.GetItem(I)->Description, Defaults.GetItem(I)->Description);
    EXPECT_EQ(Read24.GetItem(I)->Template, Defaults.GetItem(I)->Template);
  }

  // Shrinking the list leaves no stale items behind.
  WriteTemplates(One);
  TEditorTemplateList Again;
  ReadTemplates(Again);
  EXPECT_EQ(Again.GetCount(), 1);
}

// The list alone reads what is stored, nothing when nothing is: the editor
// section installs the defaults.
TEST(UiEditorTemplates, MissingListReadsEmpty) {
  TTempConfigHome Home;
  TEditorTemplateList List;
  List.SetDefaults();
  ReadTemplates(List);
  EXPECT_EQ(List.GetCount(), 0);
  List.SetDefaults();
  List.Serialize(DefaultReader());
  EXPECT_EQ(List.GetCount(), 0);
}

}  // namespace

namespace {

// The recent-file menus' placeholder: disabled, captioned, freed with the
// menu it was added to; the formula library's entry makes it once the user
// interface has started.
TEST(UiEditorTemplates, EmptyMenuItem) {
  TMenuItem Menu(nullptr);
  TMenuItem* Item = MakeEmptyMenuItem();
  Menu.Add(Item);
  EXPECT_EQ(Item->GetCaption(), "(Empty)");
  EXPECT_FALSE(Item->GetEnabled());
  EXPECT_EQ(Item->GetOwner(), nullptr);
  EXPECT_EQ(Menu.GetItem(0), Item);
}

// A stored list of many templates, with items that lack a pattern or a
// text, reads back whole; the empty pattern is found only as itself.
TEST(UiEditorTemplates, LargeStoredListWithMissingTexts) {
  TTempConfigHome Home;
  nlohmann::json Editor = nlohmann::json::object();
  for (int32_t I = 0; I < 10000; ++I)
    Editor[Format("Template_%.3d", {I})] = {{"Pattern", "p" + std::to_string(I)}, {"Template", "x|"}};
  Editor["Template_005"] = {{"Template", "lone bar |"}};
  Editor["Template_007"] = {{"Description", "neither pattern nor text"}};
  Home.WriteText(TemplatesAppId, nlohmann::json{{"Editor", Editor}}.dump());
  TEditorTemplateList List;
  ReadTemplates(List);
  ASSERT_EQ(List.GetCount(), 10000);
  EXPECT_EQ(List.GetItem(9999)->Pattern, "p9999");
  EXPECT_EQ(List.GetItem(5)->Pattern, "");
  EXPECT_EQ(List.GetItem(5)->Description, "");
  EXPECT_EQ(List.GetItem(7)->Template, "");
  EXPECT_EQ(List.FindTemplate("P42"), "x|");
  EXPECT_EQ(List.FindTemplate(""), "lone bar |");
}

}  // namespace
