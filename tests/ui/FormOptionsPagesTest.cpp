/*
 * Checks the logic behind the options dialog without its window. The first tests cover free
 * functions that read inputs, build captions and texts, and judge folders and syntax elements. The
 * fixture tests then follow the path of the data: the settings are loaded into a plain
 * TOptionsPages value, edited there, and written back by ApplyOptionsPages. Larger objects such as
 * fonts, colours and templates travel beside it as copies passed by pointer. Applying goes page by
 * page, so a failure on a later page leaves the earlier ones written.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "general/GenSetup.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/SynEdit.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormOptionsPages.h"
#include "ui/UiEditorTemplates.h"
#include "ui/UiFormulaHighlighter.h"
#include "ui/UiSetup.h"

namespace {

// Both limits belong to the range and blanks around the number are allowed. "4.5" is refused
// instead of cut, and "99999999999" does not fit 32 bits and must not wrap into the range.
TEST(FormOptionsPagesTest, ValidatedIntegersRefuseTextOutsideTheirRange) {
  struct TCase {
    const char* Text;
    int32_t Min, Max;
    bool Valid;
    int32_t Value;
  };
  const TCase Cases[] = {
      {"8", 1, 128, true, 8},        {" 128 ", 1, 128, true, 128}, {"0", 1, 128, false, 0},
      {"-1", 1, 128, false, 0},      {"129", 1, 128, false, 0},    {"abc", 1, 128, false, 0},
      {"", 1, 128, false, 0},        {"4.5", 1, 128, false, 0},    {"99999999999", 1, 128, false, 0},
      {"0", 0, 9, true, 0},          {"10", 0, 9, false, 0},       {"9", 10, 1000000, false, 0},
      {"1000000", 10, 1000000, true, 1000000}};
  for (const TCase& C : Cases) {
    // A refused text must leave the variable alone, so a value that no case expects is put in
    // first and looked for afterwards.
    int32_t Value = -77;
    EXPECT_EQ(ReadOptionInteger(C.Text, C.Min, C.Max, Value), C.Valid) << '"' << C.Text << '"';
    EXPECT_EQ(Value, C.Valid ? C.Value : -77) << '"' << C.Text << '"';
  }
}

// Valid durations run from 0.1 to 10 seconds. Milliseconds are rounded, not cut: 1.2345 s is
// 1234.5 ms and becomes 1235.
TEST(FormOptionsPagesTest, DurationIsReadInSecondsAndKeptInMilliseconds) {
  struct TCase {
    const char* Text;
    bool Valid;
    int32_t Milliseconds;
  };
  const TCase Cases[] = {{"2.5", true, 2500}, {"0.1", true, 100},  {"10", true, 10000}, {"0.05", false, 0},
                         {"10.01", false, 0}, {"2,5", false, 0},   {"abc", false, 0},   {"", false, 0},
                         {"1.2345", true, 1235}};
  for (const TCase& C : Cases) {
    int32_t Ms = -1;
    EXPECT_EQ(ReadAnimationDuration(C.Text, Ms), C.Valid) << '"' << C.Text << '"';
    if (C.Valid) {
      EXPECT_EQ(Ms, C.Milliseconds) << '"' << C.Text << '"';
    }
  }
  EXPECT_EQ(AnimationDurationText(2500), "2.5");
  EXPECT_EQ(AnimationDurationText(1000), "1");
}

// The program's shared number format switched to a decimal comma (as a
// German system would set it) leaves the dialog's fixed format alone.
TEST(FormOptionsPagesTest, NumbersKeepTheDecimalPointUnderADecimalCommaFormat) {
  // FormatSettings is shared by the whole program. The results are gathered first and the
  // separator is put back before anything is checked, so other tests never see the comma.
  const char Saved = FormatSettings.DecimalSeparator;
  FormatSettings.DecimalSeparator = ',';
  int32_t Ms = 0;
  const bool Read = ReadAnimationDuration("2.5", Ms);
  const std::string Text = AnimationDurationText(2500);
  double Resolution = 0;
  const bool CommaRead = ReadOptionNumber("72,5", 1, 10000, Resolution);
  FormatSettings.DecimalSeparator = Saved;
  EXPECT_TRUE(Read);
  EXPECT_EQ(Ms, 2500);
  EXPECT_EQ(Text, "2.5");
  EXPECT_FALSE(CommaRead);
}

TEST(FormOptionsPagesTest, ResolutionAndFrameRateRanges) {
  double V = 0;
  EXPECT_TRUE(ReadOptionNumber("10000", 1, 10000, V));
  EXPECT_FALSE(ReadOptionNumber("10001", 1, 10000, V));
  EXPECT_FALSE(ReadOptionNumber("0", 1, 10000, V));
  EXPECT_TRUE(ReadOptionNumber("72.5", 1, 10000, V));
  EXPECT_DOUBLE_EQ(V, 72.5);
  EXPECT_FALSE(ReadOptionNumber("51", 1, 50, V));
  // NaN compares false with both limits, so a test for "below the minimum or above the maximum"
  // alone would let it through.
  EXPECT_FALSE(ReadOptionNumber("nan", 1, 50, V));
}

// The size is width x height x 3 bytes x entries, divided by 1048576. For 640 x 480 and 1000000
// entries that is 921600000000 bytes, or 878906 MB, so the product needs more than 32 bits. Three
// bytes, or none with a cache of 0, still show as 1.
TEST(FormOptionsPagesTest, CacheTextTruncatesWholeMegabytesAndShowsAtLeastOne) {
  struct TCase {
    int32_t Width, Height, Cache, Megabytes;
  };
  // 160 x 120 x 3 x 1000 bytes are 54.9 MB.
  const TCase Cases[] = {{160, 120, 1000, 54}, {1, 1, 1, 1}, {1, 1, 0, 1}, {640, 480, 1000000, 878906}};
  for (const TCase& C : Cases)
    EXPECT_EQ(PreviewCacheMegabytes(C.Width, C.Height, C.Cache), C.Megabytes) << C.Width << "x" << C.Height;
  EXPECT_EQ(PreviewCacheText(160, 120, 1000),
            "The maximum size of the preview cache in the system folder is now 54 MB.");
  EXPECT_EQ(PreviewCacheText(1, 1, 1), "The maximum size of the preview cache in the system folder is now 1 MB.");
}

// A stored delay that is not in the list, such as 1500, falls back to item 0. The last item, 6,
// stands for -1, and the match works in both directions.
TEST(FormOptionsPagesTest, DelayListIsMatchedFromItsEndWithTheFirstItemAsFallback) {
  struct TCase {
    int32_t Stored, Item;
  };
  const TCase Cases[] = {{500, 0}, {1000, 1}, {5000, 5}, {-1, 6}, {1500, 0}, {0, 0}};
  for (const TCase& C : Cases) EXPECT_EQ(DelayItemIndex(C.Stored), C.Item) << C.Stored;
  EXPECT_EQ(DelayItemValue(6), -1);
}

// The twelve items are two groups of six with the same modifiers: 0 to 5 for the left button, 6 to
// 11 for the right. Item 11 is thus modifier 5, Ctrl + Alt, of the second group.
TEST(FormOptionsPagesTest, MouseItemsNameTheModifierAndKeepTheirOrder) {
  EXPECT_EQ(MouseItemCaption(0), "Left-drag");
  EXPECT_EQ(MouseItemCaption(2), "Ctrl + Left-drag");
  EXPECT_EQ(MouseItemCaption(4), "Shift + Ctrl + Left-drag");
  EXPECT_EQ(MouseItemCaption(6), "Right-drag");
  EXPECT_EQ(MouseItemCaption(11), "Ctrl + Alt + Right-drag");
  EXPECT_EQ(MouseActionText(maPopupMenu), "Popup menu");
  EXPECT_EQ(MouseActionLabelText(MouseItemCaption(1)), "Shift + Left-drag &action:");
}

// The first flag selects the default set, and the file and entry are then left out of the text
// even though they are filled in. The second flag puts the current layer first and keeps the other
// source as the alternative.
TEST(FormOptionsPagesTest, PreviewKindDescriptions) {
  struct TCase {
    TPreviewKindState Kind;
    const char* Text;
  };
  const TCase Cases[] = {
      {{"a.kpr", "Entry", true, false}, "Based on default parameter set"},
      {{"a.kpr", "Entry", true, true}, "Based on current layer, or on default parameter set"},
      {{"a.kpr", "Entry", false, false}, "Based on Entry in a.kpr"},
      {{"a.kpr", "Entry", false, true}, "Based on current layer, or on Entry in a.kpr"}};
  for (const TCase& C : Cases) EXPECT_EQ(PreviewKindDescription(C.Kind), C.Text);
}

// These indexes are also the places in TOptionsPages::PreviewKinds, so their order must stay
// fixed.
TEST(FormOptionsPagesTest, PreviewKindsAreCaptionedWithTheirTypesLongNames) {
  EXPECT_EQ(PreviewKindCaption(0), "Transformation");
  EXPECT_EQ(PreviewKindCaption(1), "Formula");
  EXPECT_EQ(PreviewKindCaption(2), "Coloring Algorithm");
}

// A click in the sample: the token under the caret names the element; a
// comment begun on an earlier line is still one on this line.
TEST(FormOptionsPagesTest, TheTokenUnderTheCaretNamesItsElement) {
  TSynEditStringList Lines;
  for (const char* Line : {"comment {", "  still a comment", "}", "Mandelbrot {", "init:", "  z = sqr(z) + #pixel",
                           "default:", "  title = \"Two\"", "  param bailout", "}"})
    Lines.Add(Line);
  struct TCase {
    int32_t Line, Char, Element;
  };
  const TCase Cases[] = {
      {1, 1, tkComment},  {2, 5, tkComment},   {4, 1, tkEntry},       {5, 1, tkLabel},
      {6, 1, tkSpace},    {6, 3, tkIdentifier}, {6, 7, tkFunction},   {6, 16, tkPredefined},
      {8, 11, UiFormulaHighlighter::tkString},    {8, 15, UiFormulaHighlighter::tkString},
      {9, 3, tkKey},      {9, 7, tkKey},        {9, 8, tkSpace},      {9, 9, tkIdentifier},
      // Past a line's end, before the first line, after the last.
      {9, 16, -1},        {9, 40, -1},          {0, 1, -1},           {11, 1, -1},
      {6, 0, -1}};
  TSynKorvexalinthSyn Highlighter;
  // The table lists the line first, but TBufferCoord takes the column first, hence the swapped
  // order.
  for (const TCase& C : Cases)
    EXPECT_EQ(SyntaxElementAt(Highlighter, Lines, TBufferCoord{C.Char, C.Line}), C.Element)
        << "line " << C.Line << ", column " << C.Char;
}

TEST(FormOptionsPagesTest, SyntaxElementsShowPlainColoursAndTheSystemColourChecks) {
  TSynHighlighterAttributes Attribute("Keywords");
  Attribute.SetStyle(fsBold | fsUnderline);
  Attribute.SetForeground(clWindowText);
  Attribute.SetBackground(0x0000FF);
  // The view holds plain colours for display plus a flag telling whether the attribute refers to a
  // system colour. The flag is needed because the resolved value alone no longer shows that.
  TSyntaxElementView View = SyntaxElementView(Attribute);
  EXPECT_TRUE(View.Bold);
  EXPECT_FALSE(View.Italic);
  EXPECT_TRUE(View.Underline);
  EXPECT_TRUE(View.SystemForeground);
  EXPECT_FALSE(View.SystemBackground);
  EXPECT_EQ(View.Foreground, ColorToRGB(clWindowText));
  EXPECT_GE(View.Foreground, 0) << "a system colour is shown as the colour it stands for";
  EXPECT_EQ(View.Background, 0x0000FF);

  // A style check touches its own bit only.
  SetSyntaxStyle(Attribute, fsItalic, true);
  // Bold is cleared twice: the second call must do nothing, where a toggle would switch it on
  // again.
  SetSyntaxStyle(Attribute, fsBold, false);
  SetSyntaxStyle(Attribute, fsBold, false);
  EXPECT_EQ(Attribute.GetStyle(), fsItalic | fsUnderline);
  // The plain value of the system colour is not the system colour.
  Attribute.SetBackground(ColorToRGB(clWindow));
  EXPECT_FALSE(SyntaxElementView(Attribute).SystemBackground);
}

// The search paths are listed like a folder but follow other rules: they may be empty, while the
// image folder may not.
TEST(FormOptionsPagesTest, FolderItems) {
  EXPECT_EQ(FolderLocationCaption(foFormulaPublic), "&Public formulas:");
  EXPECT_EQ(FolderLocationCaption(FolderSearchPathsItem), "&Additional search paths:");
  EXPECT_TRUE(FolderHasRememberSwitch(foExport));
  EXPECT_FALSE(FolderHasRememberSwitch(foSystem));
  EXPECT_TRUE(FolderLocationValid(FolderSearchPathsItem, ""));
  EXPECT_FALSE(FolderLocationValid(foImage, ""));
  EXPECT_NE(FolderInfoText(FolderSearchPathsItem), FolderInfoText(foSystem));
  EXPECT_EQ(FolderSelectTitle(foImage), "Select Image library");
}

// Case and a trailing slash make no difference. The comparison has to respect folder borders:
// "/lib/FormulasPublic" starts with the text "/lib/Formulas" but is a sibling, not a subfolder.
// The library itself does not count as inside.
TEST(FormOptionsPagesTest, PublicFolderMustLieStrictlyInsideTheLibrary) {
  struct TCase {
    const char* Library;
    const char* Public;
    bool Inside;
  };
  const TCase Cases[] = {{"/lib/Formulas/", "/lib/Formulas/Public/", true},
                         {"/lib/Formulas", "/lib/Formulas/Public", true},
                         {"/LIB/formulas/", "/lib/Formulas/Public/", true},
                         {"/lib/Formulas/", "/lib/Formulas/", false},
                         {"/lib/Formulas", "/lib/FormulasPublic", false},
                         {"/lib/Formulas/", "/elsewhere/Public/", false},
                         {"/lib/Formulas/Public/", "/lib/Formulas/", false}};
  for (const TCase& C : Cases)
    EXPECT_EQ(PublicFolderInsideLibrary(C.Library, C.Public), C.Inside) << C.Library << " " << C.Public;
}

// Home is a member, so the temporary home exists before the constructor body makes the manager and
// goes away after the destructor body has removed it. Config just points to the installed manager.
// The two folders set here satisfy the rule that the public folder lies inside the library, so a
// plain load and apply goes through.
class FormOptionsPagesConfigTest : public ::testing::Test {
protected:
  FormOptionsPagesConfigTest() {
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.optionspages.test/", "Korvexalinth 2.0",
                                                         2, false));
    Config = GetUIConfigManager();
    Config->GetFolder()->SetFolder(foFormula, "/lib/Formulas/");
    Config->GetFolder()->SetFolder(foFormulaPublic, "/lib/Formulas/Public/");
  }
  ~FormOptionsPagesConfigTest() override { SetConfigManager(nullptr); }
  TTempConfigHome Home;
  TUIConfigManager* Config = nullptr;
};

// The loaded pages are values of their own. Changing them is how the dialog can be cancelled:
// nothing reaches the sections without an apply.
TEST_F(FormOptionsPagesConfigTest, LoadingAndEditingThePagesLeavesTheSectionsAlone) {
  const std::string Owner = Config->GetGeneralConfig()->Owner;
  TOptionsPages Pages = LoadOptionsPages(*Config);
  Pages.Owner = "Someone else";
  Pages.LeftActions[0] = maRotate;
  Pages.Folders[foImage] = "/images";
  Pages.PreviewWidth = 7;
  EXPECT_EQ(Config->GetGeneralConfig()->Owner, Owner);
  EXPECT_NE(Config->GetFractalConfig()->GetLeftAction(meClick), maRotate);
  EXPECT_NE(Config->GetBrowserConfig()->PreviewWidth, 7);
}

TEST_F(FormOptionsPagesConfigTest, ApplyWritesEveryPageAndLowersTheMinimumThreads) {
  // 1500 is not one of the listed delays, so it loads as item 0, and applying the pages writes
  // that item's 500 back.
  Config->GetGeneralConfig()->ToolInputDelay = 1500;
  TOptionsPages Pages = LoadOptionsPages(*Config);
  EXPECT_EQ(Pages.DelayItem, 0);
  Pages.MaxThreads = 4;
  // A minimum above the maximum is not refused but lowered to it, so 8 is stored as 4.
  Pages.MinThreads = 8;
  Pages.RightActions[meAltClick] = maSkew;
  Pages.AnimationDuration = 2500;
  Pages.SizeOverride = true;
  Pages.CheckAssocAtStartup = true;
  Pages.PreviewKinds[1] = {"/lib/Pars/a.kpr", "Entry", false, true};
  Pages.PreviewKinds[2] = {"/lib/Pars/b.kpr", "Other", true, false};
  Pages.Folders[foImage] = "/images";
  Pages.Folders[FolderSearchPathsItem] = "/extra/one; /extra/two";
  Pages.RememberFolders = {true, false, true};
  ApplyOptionsPages(Pages, *Config);

  const TFractalUIConfiguration& Fractal = *Config->GetFractalConfig();
  EXPECT_EQ(Fractal.MaxThreadsEx, 4);
  EXPECT_EQ(Fractal.MinThreads, 4);
  EXPECT_EQ(Fractal.GetRightAction(meAltClick), maSkew);
  EXPECT_EQ(Fractal.AnimationDuration, 2500);
  // The page and the section hold opposite senses: SizeOverride true is stored as UseParameterSize
  // false.
  EXPECT_FALSE(Fractal.UseParameterSize);
  EXPECT_EQ(Config->GetGeneralConfig()->ToolInputDelay, 500);
  EXPECT_EQ(Config->GetGeneralConfig()->CheckAssocAtStartup, 1);
  const TBrowserUIConfiguration& Browser = *Config->GetBrowserConfig();
  const TFileType* Formula = TBrowserConfiguration::GetPreviewFileType(1);
  const TFileType* Coloring = TBrowserConfiguration::GetPreviewFileType(2);
  EXPECT_EQ(Browser.GetPreviewFileName(Formula), "/lib/Pars/a.kpr");
  EXPECT_EQ(Browser.GetPreviewEntry(Formula), "Entry");
  EXPECT_TRUE(Browser.GetPreviewFormulaContext(Formula));
  // A kind on the default set keeps no file.
  EXPECT_EQ(Browser.GetPreviewFileName(Coloring), "");
  EXPECT_EQ(Browser.GetPreviewEntry(Coloring), "");
  const TFolderConfiguration& Folder = *Config->GetFolder();
  // Folders get a closing slash when stored, while the search paths below keep their text as
  // typed.
  EXPECT_EQ(Folder.GetFolder(foImage), "/images/");
  EXPECT_EQ(Folder.GetSearchPathsText(), "/extra/one; /extra/two");
  // The three switches are given in the order open, fractal, export; the false in the middle would
  // show a mix-up.
  EXPECT_TRUE(Folder.RememberOpenFolder);
  EXPECT_FALSE(Folder.RememberFractalFolder);
  EXPECT_TRUE(Folder.RememberExportFolder);

  // What was applied loads back as it was edited.
  const TOptionsPages Again = LoadOptionsPages(*Config);
  EXPECT_EQ(Again.PreviewKinds[1].EntryName, "Entry");
  EXPECT_FALSE(Again.PreviewKinds[1].UseDefault);
  EXPECT_TRUE(Again.PreviewKinds[2].UseDefault);
  EXPECT_TRUE(Again.SizeOverride);
}

// The folders are checked before the first of them is written, so the valid image folder is held
// back along with the bad public one. The general and editor pages come earlier and stay written;
// there is no rollback.
TEST_F(FormOptionsPagesConfigTest, PublicFolderOutsideTheLibraryKeepsTheFoldersButNotTheEarlierPages) {
  TOptionsPages Pages = LoadOptionsPages(*Config);
  Pages.Owner = "New owner";
  Pages.TabSize = 3;
  Pages.Folders[foImage] = "/images";
  Pages.Folders[foFormulaPublic] = "/elsewhere/Public";
  try {
    ApplyOptionsPages(Pages, *Config);
    FAIL() << "the public folder outside the library was accepted";
  } catch (const EOptionsError& E) {
    EXPECT_EQ(E.GetMessage(), "The Public formulas folder must be located in the main formula library");
  }
  EXPECT_EQ(Config->GetGeneralConfig()->Owner, "New owner");
  EXPECT_EQ(Config->GetEditorConfig()->TabSize, 3);
  EXPECT_EQ(Config->GetFolder()->GetFolder(foFormulaPublic), "/lib/Formulas/Public/");
  EXPECT_NE(Config->GetFolder()->GetFolder(foImage), "/images/");

  // Corrected, the whole apply runs again.
  Pages.Folders[foFormulaPublic] = "/lib/formulas/Mine";
  // A second apply writes the earlier pages again with the same values, so repeating it after the
  // error does no harm. "formulas" in another case still counts as inside the library and is
  // stored as typed.
  ApplyOptionsPages(Pages, *Config);
  EXPECT_EQ(Config->GetFolder()->GetFolder(foFormulaPublic), "/lib/formulas/Mine/");
  EXPECT_EQ(Config->GetFolder()->GetFolder(foImage), "/images/");
}

TEST_F(FormOptionsPagesConfigTest, TemplatesAreEditedOnASortedCopyAndReplacedOnApply) {
  TEditorTemplateList& Live = *Config->GetEditorConfig()->GetTemplates();
  Live.Clear();
  Live.Add("zeta", "last", "z");
  Live.Add("Alpha", "first", "a");
  Live.Add("beta", "middle", "b");
  TEditorTemplateList Copy;
  // Sorting happens on the copy alone; the live list keeps zeta in front, which is checked further
  // down.
  LoadOptionsTemplates(*Config, Copy);
  ASSERT_EQ(Copy.GetCount(), 3);
  EXPECT_EQ(Copy.GetItem(0)->Pattern, "Alpha");
  EXPECT_EQ(Copy.GetItem(1)->Pattern, "beta");
  EXPECT_EQ(Copy.GetItem(2)->Pattern, "zeta");

  // The new template goes to the end and not to its sorted place, so Delete(0) removes "Alpha".
  // After applying, the list reads beta, zeta, "(pattern)": the order of the copy is taken over
  // without sorting again.
  const int32_t Added = AddOptionsTemplate(Copy);
  EXPECT_EQ(Copy.GetItem(Added)->Pattern, "(pattern)");
  EXPECT_EQ(Copy.GetItem(Added)->Description, "");
  Copy.Delete(0);
  // Edits of the copy stay there until the pages are applied.
  EXPECT_EQ(Live.GetCount(), 3);
  EXPECT_EQ(Live.GetItem(0)->Pattern, "zeta");

  // Just the templates are handed over. The other pointers in TOptionsCopies keep their defaults
  // and their objects are not replaced.
  ApplyOptionsPages(LoadOptionsPages(*Config), *Config, TOptionsCopies{.Templates = &Copy});
  ASSERT_EQ(Live.GetCount(), 3);
  EXPECT_EQ(Live.GetItem(0)->Pattern, "beta");
  EXPECT_EQ(Live.GetItem(2)->Pattern, "(pattern)");
  // The section holds its own copy.
  Copy.Clear();
  EXPECT_EQ(Live.GetCount(), 3);
}

// Accepts whatever family name is asked for, so the invented face names in the next test do not
// depend on the fonts installed on the machine.
bool OptionsPagesAnyFamily(const std::string&) { return true; }

// The copies the dialog keeps go into the sections in their pages' places;
// the environment font reaches the shared font but is never stored.
TEST_F(FormOptionsPagesConfigTest, CopiesReplaceTheSectionsObjectsAndTheEnvironmentFontIsNotStored) {
  // The shared font and the family query belong to the whole program. Both are saved here and put
  // back in the last two lines.
  TFont SavedShared;
  SavedShared.Assign(GetSharedFont());
  const TFontFamilyQuery SavedQuery = SetFontFamilyQuery(&OptionsPagesAnyFamily);
  TSynKorvexalinthAttributes Attributes;
  Attributes.Assign(Config->GetEditorConfig()->GetAttributes());
  Attributes.GetAttribute(tkKey)->SetForeground(0x0000FF);
  TFont EditorFont, EntryFont, EnvironmentFont;
  EditorFont.SetName("Editor Face");
  EditorFont.SetSize(15);
  EntryFont.SetName("Entry Face");
  EnvironmentFont.SetName("Environment Face");
  EnvironmentFont.SetSize(21);
  TOptionsCopies Copies;
  Copies.Attributes = &Attributes;
  Copies.EditorFont = &EditorFont;
  Copies.EntryFont = &EntryFont;
  Copies.EnvironmentFont = &EnvironmentFont;
  ApplyOptionsPages(LoadOptionsPages(*Config), *Config, Copies);

  EXPECT_EQ(Config->GetEditorConfig()->GetAttributes()->GetAttribute(tkKey)->GetForeground(), 0x0000FF);
  EXPECT_EQ(Config->GetEditorConfig()->GetFont()->GetName(), "Editor Face");
  EXPECT_EQ(Config->GetEditorConfig()->GetFont()->GetSize(), 15);
  EXPECT_EQ(Config->GetBrowserConfig()->GetEntryFont()->GetName(), "Entry Face");
  EXPECT_EQ(Config->GetGeneralConfig()->GetEnvironmentFont()->GetSize(), 21);
  // The environment font takes effect at once in the shared font, besides going into the section's
  // own object.
  EXPECT_EQ(GetSharedFont().GetName(), "Environment Face");
  // The section keeps its own objects.
  Attributes.GetAttribute(tkKey)->SetForeground(0x00FF00);
  EXPECT_EQ(Config->GetEditorConfig()->GetAttributes()->GetAttribute(tkKey)->GetForeground(), 0x0000FF);

  Config->Save();
  const nlohmann::json Stored = Home.ReadJson("com.korvexalinth.optionspages.test");
  // Stored is const, and operator[] on a const json object must not be given a missing key, so the
  // section's presence is asserted first.
  ASSERT_TRUE(Stored.contains("General"));
  for (const auto& [Key, Value] : Stored["General"].items()) EXPECT_EQ(Key.find("Font"), std::string::npos) << Key;
  // A second manager on the same path reads the saved file afresh, which proves that colours and
  // fonts were really stored and not just held in memory by the first one.
  auto Fresh =
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.optionspages.test/", "Korvexalinth 2.0", 2, false);
  Fresh->Load();
  EXPECT_EQ(Fresh->GetEditorConfig()->GetAttributes()->GetAttribute(tkKey)->GetForeground(), 0x0000FF);
  EXPECT_EQ(Fresh->GetEditorConfig()->GetFont()->GetName(), "Editor Face");
  EXPECT_EQ(Fresh->GetBrowserConfig()->GetEntryFont()->GetName(), "Entry Face");
  SetFontFamilyQuery(SavedQuery);
  SetSharedFont(SavedShared);
}

}  // namespace
