/*
 * Exercises the abstract formula slot through a small concrete subclass, from parameter text to
 * running machine code. A test writes entry files into the fixture's folder, feeds a parameter
 * section to a slot through a recording reader, and then checks the slot's parameters, the text it
 * writes back, the recorded complaints or the linked code. The entry and class library shared by
 * many tests must be on disk before a section names them. The slots of a test hang on the
 * fixture's animation container and share one compiler configuration, while compile state such as
 * the storage limit, the error source and the image folder is global and is set by the tests that
 * need it.
 */
#include "fractal/FracAbstractFormula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesSettings.h"
#include "compiler/CompConstants.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompImages.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompStorage.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

// A slot kind of its own: the base configuration with one code section, and
// one key "mode" that is kept as text and applied at the end of a section.
TCompilerConfiguration* TestSlotConfiguration() {
  // Built once, at the first call, and shared by the slots made here. As a static it stays alive
  // until the program ends, so the raw pointer handed to each slot outlives that slot.
  static const std::unique_ptr<TCompilerConfiguration> Configuration = [] {
    std::unique_ptr<TFormulaSection> Default;
    // The default section comes back through the argument and is not yet part of the
    // configuration; it is added further down, after the code section.
    auto C = CreateFormulaSlotConfiguration(Default);
    C->SetStartSectionName("TRANSFORM");
    auto Code = std::make_unique<TFormulaSection>("TRANSFORM", stCode);
    // Pixel has to be in both lists, because the test entries compute it from itself, as in "pixel
    // = pixel * k". Solid can only be written, and the other names only read.
    Code->AddReadable({prePixel, prePi, preE, preWidth, preHeight, preMagn});
    Code->AddWritable({prePixel, preSolid});
    C->AddSection(std::move(Code));
    C->AddSection(std::move(Default));
    return C;
  }();
  return Configuration.get();
}

// The key "mode" passes through two stages: ReadParSettings only stores its text, and
// ReadAnimatedValues later turns that text into the value in force. A bad value therefore shows up
// after the entry has been selected, not at the key itself.
class TTestSlot : public TAbstractFormula {
public:
  // The handler is set and the members have their initial values before ClearFormula runs. Since
  // the call stands in this constructor's body, the overrides below are already the ones in
  // effect, which would not hold in the base constructor.
  TTestSlot(TAnimationContainer* Owner, TFileTypeId FileType)
      : TAbstractFormula(Owner, TestSlotConfiguration(), FileType) {
    SetOnChange(TNotifyEvent(this, &TTestSlot::HandleChange));
    ClearFormula();
  }

  // The value in force, the one that is written out. It changes only when the text read has been
  // accepted.
  std::string Mode = "plain";
  // The text waiting to be applied. It may hold an unacceptable value after a failed read, until
  // ResetSettings puts "plain" back.
  std::string ModeText;
  // Tests compare this with a count taken just before the step of interest, as construction and
  // earlier loads may have raised it.
  int32_t ResetCount = 0;
  // Also to be compared with an earlier reading, for the same reason as the reset count.
  int32_t ChangeCount = 0;

protected:
  // The throw comes before the assignment, so a refused text leaves Mode as it was. The slot is
  // expected to turn this conversion error into the reader's own error with a position.
  void ReadAnimatedValues(TParReader&) override {
    if (ModeText == "bad") throw EConvertError("bad mode");
    Mode = ModeText;
  }
  // Not the formula's field, so that a framed entry's reload shows.
  int32_t GetInstanceOffset() override { return static_cast<int32_t>(offsetof(TCommonFractalVars, InsideInstance)); }
  // Resets the waiting text and not Mode itself. A section without the key then applies "plain" at
  // its end, so that a value from an earlier section does not linger.
  void ResetSettings() override {
    ++ResetCount;
    ModeText = "plain";
  }
  // A key other than "mode" is dropped without a word, which is why "whatever=1" in a section
  // causes no report.
  void ReadParSettings(TParReader& Reader, const std::string& Key) override {
    if (Key == "mode") ModeText = Reader.GetValue();
  }
  // The default is left out of the text; reading such a section gives "plain" again through
  // ResetSettings.
  void WriteParSettings(TParWriter& Writer) override {
    if (Mode != "plain") Writer.WriteString("mode", Mode);
  }

private:
  void HandleChange(TObject*) { ++ChangeCount; }
};

// Circle, Square and Textured descend from Form and inherit its size; Other does not and serves as
// the incompatible class. Only Circle has a radius and only Textured an image, so tests can tell
// which class a parameter holds from the sub-parameters found.
const char* const ShapesLibrary =
    "class Form {\r\npublic:\r\nfloat func area()\r\nreturn @size\r\nendfunc\r\ndefault:\r\nfloat param size\r\n"
    "default = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\nfloat param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n"
    "class Square(Form) {\r\npublic:\r\n}\r\n"
    "class Textured(Form) {\r\npublic:\r\ndefault:\r\nImage param texture\r\nendparam\r\n}\r\n"
    "class Other {\r\npublic:\r\n}\r\n";

// One parameter of every kind a slot reads and writes, an alternative name
// for a sub-parameter, and settings.
const char* const KindsBody =
    "global:\r\nimport \"Shapes.klb\"\r\ntransform:\r\npixel = pixel + @offset\r\ndefault:\r\ntitle = \"Kinds\"\r\n"
    "complex param offset\r\ndefault = (1, 2)\r\nendparam\r\nfloat param scale\r\ndefault = 0.5\r\nendparam\r\n"
    "int param count\r\ndefault = 3\r\nendparam\r\nbool param flag\r\ndefault = true\r\nendparam\r\n"
    "color param tint\r\ndefault = rgb(1, 0, 0)\r\nendparam\r\nheading\r\ncaption = \"More\"\r\nendheading\r\n"
    "func fn1\r\ndefault = sin()\r\nendfunc\r\ncolor func mix\r\ndefault = mergescreen()\r\nendfunc\r\n"
    "Form param Shape\r\ndefault = Circle\r\nendparam\r\nImage param picture\r\nendparam\r\n"
    "param oldsize = Shape.size\r\n";

// Adds slot creation and entry writing to the shared fixture. Slots made here point to the
// fixture's Owner, so they must be gone before the fixture is; as locals of the test body they
// are.
class FormulaSlot : public TSlotFixture {
protected:
  FormulaSlot() : TSlotFixture("com.korvexalinth.fracabstractformula.1/") {}

  std::unique_ptr<TTestSlot> NewSlot(TFileTypeId FileType = fiTransform) {
    return std::make_unique<TTestSlot>(&Owner, FileType);
  }
  // The closing brace is appended directly to Body, so Body has to end with a line break for the
  // brace to stand on a line of its own.
  std::string WriteEntry(const std::string& File, const std::string& Entry, const std::string& Body) {
    return Write(File, MakeEntryHeader(Entry, "", ekEntry) + Body + "}\r\n");
  }
  // The library of plug-in classes and the entry with a parameter of every
  // kind; answers the entry's path.
  std::string WriteKinds() {
    // The entry imports this library by its bare name, so the file must be in the same folder by
    // the time the entry is compiled.
    Write("Shapes.klb", ShapesLibrary);
    return WriteEntry("Kinds.kxf", "Kinds", KindsBody);
  }
  // Without options the text has full paths and no expanded states, and a caption only where it
  // differs from the title. Finish is called before the text is taken.
  static std::string TextOf(TAbstractFormula& Slot, TFormulaSaveOptions Options = {}) {
    TParWriter Writer;
    Slot.WritePar(Writer, Options);
    Writer.Finish();
    return Writer.GetText();
  }
};


// Gives null both for a path that leads nowhere and for a parameter of another kind. Most callers
// use the result directly, so a wrong path or type there crashes the test instead of failing a
// check.
template <class T>
T* ParamOf(TAbstractFormula& Slot, const std::string& Path) {
  return dynamic_cast<T*>(Slot.FindParamByPath(Path));
}

// Both names come before Items, so the entry is known when the parameter keys are reached. Tests
// that need another order or a missing name spell out the section by hand.
std::string SectionOf(const std::string& Label, const std::string& Path, const std::string& Entry,
                      const std::string& Items = std::string()) {
  return Label + ":\r\nfilename=\"" + Path + "\" entry=\"" + Entry + "\"" + (Items.empty() ? "" : " " + Items) +
         "\r\n";
}

// A slot of each kind writes its section with a value of every parameter
// kind, an animated value and the expanded states, and reads it back to the
// same text, with full and with relative paths.
TEST_F(FormulaSlot, SectionsRoundTripForEverySlotKind) {
  // One entry file serves the four kinds, because the slots share a configuration and differ here
  // only in file type and label.
  const std::string Path = WriteKinds();
  const struct {
    TFileTypeId Kind;
    const char* Label;
  } Kinds[] = {{fiTransform, "transform"}, {fiFormula, "formula"}, {fiInside, "inside"}, {fiOutside, "outside"}};
  for (const auto& K : Kinds) {
    // Four kinds with two sets of options make eight round trips. The expanded states are saved in
    // both sets, so only the form of the paths changes.
    for (const TFormulaSaveOptions Options :
         {TFormulaSaveOptions{fsSaveFormulaUIState}, TFormulaSaveOptions{fsSaveFormulaUIState, fsSaveRelativePaths}}) {
      SCOPED_TRACE(K.Label);
      auto Source = NewSlot(K.Kind);
      // The keys deliberately leave the defaults: offset 3/4 instead of (1, 2), count 9 instead of
      // 3, Square instead of Circle. Size is a parameter that Square inherits from Form, so its
      // key still finds a place after the change of class.
      auto Reader = ReaderOf(SectionOf(K.Label, Path, "Kinds",
                                       "p_offset=3/4 p_scale=0.75 p_count=9 p_flag=no p_tint=255 "
                                       "p_~~0.#expanded=no f_fn1=2 f_mix=3 p_Shape=\"Shapes.klb:Square\" "
                                       "p_Shape.#expanded=no p_Shape.Size=4 mode=fancy"));
      Source->LoadFromPar(*Reader);
      ASSERT_FALSE(Source->GetHasError()) << Source->GetErrorDescription();
      EXPECT_TRUE(Reader->Missing.empty()) << Reader->Missing.front();
      // Two keys joined by "LL", linear between them: 0.5 at tick 0 and 2 at tick 160. At 160
      // ticks a frame these are frames 1 and 2. The quotes belong to the animated text.
      dynamic_cast<IAnimatedObject*>(ParamOf<TFloatParam>(*Source, "scale")->GetTypedValue())
          ->SetAsText("\"0.5@#0LL2@#160\"");

      const std::string Text = TextOf(*Source, Options);
      // Searching backwards from position 0 can only match at the very start, so this checks a
      // prefix without scanning the rest.
      EXPECT_EQ(Text.rfind(std::string(K.Label) + ":\r\n", 0), 0u) << Text;
      EXPECT_NE(Text.find("mode=fancy"), std::string::npos) << Text;
      EXPECT_NE(Text.find(Options.Contains(fsSaveRelativePaths) ? "filename=\"Kinds.kxf\"" : Path), std::string::npos);
      EXPECT_NE(Text.find(Options.Contains(fsSaveRelativePaths) ? "p_Shape=\"Shapes.klb:Square\""
                                                                 : "p_Shape=\"" + Folder + "Shapes.klb:Square\""),
                std::string::npos)
          << Text;
      // The key was read as "Size" and is written as "size": names are matched without regard to
      // case and written as the class declares them.
      EXPECT_NE(Text.find("p_Shape.size=4"), std::string::npos) << Text;
      EXPECT_NE(Text.find("p_Shape.#expanded=no"), std::string::npos) << Text;
      EXPECT_NE(Text.find("p_~~0.#expanded=no"), std::string::npos) << Text;
      EXPECT_NE(Text.find("f_fn1="), std::string::npos) << Text;
      EXPECT_EQ(Text.find("caption"), std::string::npos) << "the caption is the title";

      // Comparing the two texts covers the values not looked at one by one, the animated scale
      // among them.
      auto Copy = NewSlot(K.Kind);
      auto Again = ReaderOf(Text);
      Copy->LoadFromPar(*Again);
      EXPECT_TRUE(Again->Missing.empty());
      EXPECT_EQ(TextOf(*Copy, Options), Text);
      EXPECT_EQ(Copy->Mode, "fancy");
      // This holds for relative paths too: the bare name "Kinds.kxf" is resolved to the full path
      // in the formula folder.
      EXPECT_EQ(Copy->GetFileName(), Path);
    }
  }
}

// The state is read from the section and still must not come out again. The size shows that
// sub-parameters are written even at their default, here the 1.0 that Circle inherits.
TEST_F(FormulaSlot, WithoutTheUIStateOptionNoExpandedStateIsWritten) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds", "p_Shape.#expanded=no")));
  const std::string Text = TextOf(*Slot);
  EXPECT_EQ(Text.find("#expanded"), std::string::npos) << Text;
  EXPECT_NE(Text.find("p_Shape.size=1"), std::string::npos) << Text;
}

// A dotted key is split at the dot: what follows is either the expanded state or the name of a
// sub-parameter. In code the same sub-parameter is addressed with a slash, as "Shape/size".
TEST_F(FormulaSlot, DottedKeysReachExpandedStatesAndSubParameters) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds",
                                   "p_Shape.#expanded=yes p_Shape.Size=4 f_fn1=2 p_~~0.#expanded=no"));
  Slot->LoadFromPar(*Reader);
  EXPECT_TRUE(Reader->Missing.empty());
  EXPECT_TRUE(ParamOf<TClassParam>(*Slot, "Shape")->GetExpanded());
  EXPECT_EQ(ParamOf<TFloatParam>(*Slot, "Shape/size")->GetTypedValue()->GetText(), "4");
  EXPECT_EQ(ParamOf<TFuncParam>(*Slot, "fn1")->GetTypedValue()->GetValue(), 2);
  // The number in an f_ key is the value of the function enumeration, so 2 must come back
  // unchanged from both the value and the function.
  EXPECT_EQ(ParamOf<TFuncParam>(*Slot, "fn1")->GetFunction(), static_cast<TUserFunction>(2));
  // The entry's only heading has no name of its own and is addressed as "~~0".
  EXPECT_FALSE(ParamOf<THeadingParam>(*Slot, "~~0")->GetExpanded());

  // The alternative name stands for the sub-parameter's path.
  auto Alias = ReaderOf(SectionOf("transform", Path, "Kinds", "p_oldsize=6"));
  // Loads into the slot that held size 4, so the 6 can only have come through the alternative
  // name.
  Slot->LoadFromPar(*Alias);
  EXPECT_TRUE(Alias->Missing.empty());
  EXPECT_EQ(ParamOf<TFloatParam>(*Slot, "Shape/size")->GetTypedValue()->GetText(), "6");
}

// Every key that cannot be placed is reported once with the slot's file and
// entry and skipped; keys without a prefix that nobody knows are ignored.
TEST_F(FormulaSlot, KeysThatCannotBePlacedAreReportedOnceAndSkipped) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  // In order: no such parameter, text that is no integer, a float without an expanded state, a
  // parameter under the function prefix, a function under the parameter prefix, a class without
  // that member, and an integer with a sub-parameter. The last key repeats p_count with a good
  // value to show that a refused key does not block a later one.
  auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds",
                                   "p_unknown=1 p_count=abc p_scale.#expanded=yes "
                                   "f_offset=1 p_fn1=1 p_Shape.nothing=2 p_count.x=1 whatever=1 p_count=7"));
  Slot->LoadFromPar(*Reader);
  const std::string Prefix = Path + ":Kinds:";
  // The reports follow the order of the keys, and a key is reported in lower case: p_Shape.nothing
  // arrives as p_shape.nothing.
  EXPECT_EQ(Reader->Missing,
            (std::vector<std::string>{Prefix + "p_unknown", Prefix + "p_count",
                                      Prefix + "p_scale.#expanded", Prefix + "f_offset", Prefix + "p_fn1",
                                      Prefix + "p_shape.nothing", Prefix + "p_count.x"}));
  EXPECT_EQ(ParamOf<TIntParam>(*Slot, "count")->GetTypedValue()->GetValue(), 7) << "reading went on";
  EXPECT_EQ(ParamOf<TFloatParam>(*Slot, "scale")->GetTypedValue()->GetText(), "0.5");
}

TEST_F(FormulaSlot, ASectionWithoutBothNamesLeavesTheSlotWithoutFormula) {
  const std::string Path = WriteKinds();
  // The first variant lacks the file name, the second the entry name. Either gap alone is enough
  // to empty the slot.
  for (const std::string& Items : {std::string("entry=\"Kinds\" p_count=4"), "filename=\"" + Path + "\" p_count=4"}) {
    SCOPED_TRACE(Items);
    auto Slot = NewSlot();
    // The slot starts with a formula, so the checks below prove that the incomplete section
    // removed it, not that it was empty all along.
    Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
    ASSERT_FALSE(Slot->GetEmpty());
    auto Reader = ReaderOf("transform:\r\ncaption=\"Mine\" " + Items + " mode=fancy\r\n");
    Slot->LoadFromPar(*Reader);
    EXPECT_TRUE(Slot->GetEmpty());
    EXPECT_EQ(Slot->GetFileName(), "");
    EXPECT_EQ(Slot->GetTitle(), "(None)");
    // The slot's own settings are still read and applied when there is no formula to select.
    EXPECT_EQ(Slot->Mode, "fancy");
    EXPECT_TRUE(Reader->Missing.empty()) << "the keys are the slot's own or ignored";
    // Neither the caption "Mine" nor the one name that was given survives; only the slot's own key
    // is written.
    EXPECT_EQ(TextOf(*Slot), "transform:\r\n  mode=fancy\r\n");
  }
}

// Inside and outside slots take each other's sections, while transform and formula slots insist on
// their own label.
TEST_F(FormulaSlot, SectionLabelsMustFitTheSlotKind) {
  const std::string Path = WriteKinds();
  const struct {
    TFileTypeId Kind;
    const char* Label;
    bool Accepted;
  } Cases[] = {
      {fiTransform, "transform", true}, {fiTransform, "formula", false}, {fiFormula, "formula", true},
      {fiFormula, "inside", false},     {fiInside, "inside", true},      {fiInside, "outside", true},
      {fiOutside, "outside", true},     {fiOutside, "inside", true},     {fiOutside, "transform", false},
      {fiInside, "layer", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    auto Slot = NewSlot(Case.Kind);
    auto Reader = ReaderOf(SectionOf(Case.Label, Path, "Kinds"));
    if (Case.Accepted) {
      EXPECT_NO_THROW(Slot->LoadFromPar(*Reader));
      EXPECT_EQ(Slot->GetEntryName(), "Kinds");
    } else {
      // Caught by hand because the message holds the reader's position plus one, which can be
      // compared only after the throw, while the reader still stands at the place of the error.
      try {
        Slot->LoadFromPar(*Reader);
        ADD_FAILURE() << "no error";
      } catch (const EInvalidParFile& E) {
        EXPECT_EQ(E.GetMessage(), InvalidParFileMessage(Reader->GetLine() + 1, Reader->GetColumn() + 1));
      }
      EXPECT_TRUE(Slot->GetEmpty());
    }
  }
  // A reader that stands on the label already, and text without a label.
  auto Slot = NewSlot();
  auto OnLabel = ReaderOf(SectionOf("transform", Path, "Kinds"));
  // Reading an item at the label answers an empty key. The reader now stands behind the label, and
  // the slot has to accept the section it is in instead of waiting for another label.
  ASSERT_EQ(OnLabel->ReadItem(), "");
  Slot->LoadFromPar(*OnLabel);
  EXPECT_EQ(Slot->GetEntryName(), "Kinds");
  auto Bare = ReaderOf("filename=\"" + Path + "\" entry=\"Kinds\"\r\n");
  // Text without a label suits a formula slot as well, though the entry was written for
  // transforms. There is no check here; an exception would fail the test.
  NewSlot(fiFormula)->LoadFromPar(*Bare);
}

TEST_F(FormulaSlot, ASectionEndsAtTheNextLabel) {
  const std::string Path = WriteKinds();
  // Both sections lie in one text and go through one reader, so the second load depends on where
  // the first one stopped.
  auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds", "p_count=5") +
                         SectionOf("transform", Path, "Kinds", "p_count=6"));
  auto First = NewSlot();
  auto Second = NewSlot();
  First->LoadFromPar(*Reader);
  // The first load had to read the next label to notice its own end. The second load therefore
  // begins with the reader already on its label.
  EXPECT_EQ(Reader->GetSection(), "transform");
  Second->LoadFromPar(*Reader);
  EXPECT_EQ(ParamOf<TIntParam>(*First, "count")->GetTypedValue()->GetValue(), 5);
  EXPECT_EQ(ParamOf<TIntParam>(*Second, "count")->GetTypedValue()->GetValue(), 6);
}

TEST_F(FormulaSlot, CaptionFollowsTheTitleUnlessOneIsRead) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
  EXPECT_EQ(Slot->GetCaption(), "Kinds");
  EXPECT_EQ(TextOf(*Slot).find("caption"), std::string::npos);
  // With this option the caption is written even though it equals the title.
  EXPECT_NE(TextOf(*Slot, {fsSaveCaption}).find("caption=\"Kinds\""), std::string::npos);

  Slot->LoadFromPar(*ReaderOf("transform:\r\ncaption=\"My own\" filename=\"" + Path + "\" entry=\"Kinds\"\r\n"));
  EXPECT_EQ(Slot->GetCaption(), "My own");
  EXPECT_EQ(Slot->GetTitle(), "Kinds");
  EXPECT_NE(TextOf(*Slot).find("caption=\"My own\""), std::string::npos);

  // From here changes are counted: setting the same caption adds none, and a different one adds
  // one.
  const int32_t Before = Slot->ChangeCount;
  Slot->SetCaption("My own");
  EXPECT_EQ(Slot->ChangeCount, Before);
  Slot->SetCaption("Other");
  EXPECT_EQ(Slot->ChangeCount, Before + 1);
  // The title is already "Kinds", but the caption is "Other". Setting the title pulls the caption
  // back and counts as one change; once both agree, the same call reports nothing.
  Slot->SetTitle("Kinds");
  EXPECT_EQ(Slot->GetCaption(), "Kinds") << "the caption differed from the title";
  EXPECT_EQ(Slot->ChangeCount, Before + 2);
  Slot->SetTitle("Kinds");
  EXPECT_EQ(Slot->ChangeCount, Before + 2);
}

TEST_F(FormulaSlot, BadValuesOfTheSlotsOwnKeysAreTheReadersError) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds", "mode=bad"));
  try {
    Slot->LoadFromPar(*Reader);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidParFile& E) {
    EXPECT_EQ(E.GetMessage(), InvalidParFileMessage(Reader->GetLine() + 1, Reader->GetColumn() + 1));
  }
  // The entry is selected before the waiting settings are applied, so the error cannot undo the
  // selection.
  EXPECT_EQ(Slot->GetEntryName(), "Kinds") << "the entry stays selected";
  // An update left open by the exception would keep the count above zero.
  EXPECT_EQ(Slot->GetUpdateCount(), 0);
  // The failed read left "bad" as the waiting text. Without a reset at the start of the next load,
  // a section without the key would raise the same error again.
  const int32_t Resets = Slot->ResetCount;
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
  EXPECT_EQ(Slot->ResetCount, Resets + 1);
  EXPECT_EQ(Slot->Mode, "plain");
}

// A missing file is replaced by the embedded copy the reader offers; without
// one the reading ends with "Could not find" and the entry's description.
TEST_F(FormulaSlot, EntriesAreSelectedInAttempts) {
  const std::string Path = WriteKinds();
  const std::string Missing = Folder + "gone/Kinds.kxf";
  {
    auto Slot = NewSlot();
    auto Reader = ReaderOf(SectionOf("transform", Missing, "Lost"));
    // The reader looks up the name exactly as it is asked for and replaces both file and entry, so
    // the slot ends up with "Kinds" although "Lost" was requested.
    Reader->Embedded[Missing] = {Path, "Kinds"};
    Slot->LoadFromPar(*Reader);
    EXPECT_EQ(Slot->GetFileName(), Path);
    EXPECT_EQ(Slot->GetEntryName(), "Kinds");
    // A single request, with the file type but no class name, since an entry and not a class was
    // looked for.
    EXPECT_EQ(Reader->EmbeddedRequests, (std::vector<std::string>{Missing + ":Lost|Transformation"}));
  }
  {
    auto Slot = NewSlot();
    auto Reader = ReaderOf(SectionOf("transform", Missing, "Lost"));
    try {
      Slot->LoadFromPar(*Reader);
      ADD_FAILURE() << "no error";
    } catch (const EAbortException& E) {
      EXPECT_EQ(E.GetMessage(), "Could not find " + DescribeEntry(Missing, "Lost", ekEntry, edaFormulaAuthor));
    }
    EXPECT_EQ(Slot->GetUpdateCount(), 0);
  }
  {
    // A reader that keeps offering the same copy does not hold the reading.
    auto Slot = NewSlot();
    auto Reader = ReaderOf(SectionOf("transform", Missing, "Lost"));
    // The copy offered is the very entry that was not found. The attempts must end here, or this
    // test would hang.
    Reader->Embedded[Missing] = {Missing, "Lost"};
    EXPECT_THROW(Slot->LoadFromPar(*Reader), EAbortException);
  }
  {
    // A class that cannot be found is described as a class.
    auto Slot = NewSlot();
    auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds", "p_Shape=\"Nowhere.klb:Circle\""));
    try {
      Slot->LoadFromPar(*Reader);
      ADD_FAILURE() << "no error";
    } catch (const EAbortException& E) {
      EXPECT_EQ(E.GetMessage(), "Could not find class 'Circle' in 'Nowhere.klb'");
    }
    // For a class the request also carries the declared base class, Form, which a replacement
    // would have to descend from.
    EXPECT_EQ(Reader->EmbeddedRequests, (std::vector<std::string>{"Nowhere.klb:Circle|Plug-In Library|Form"}));
  }
}

TEST_F(FormulaSlot, CompileErrorsAreReportedToTheReader) {
  WriteKinds();
  // The sum lacks its right operand, so the entry is found but cannot be compiled.
  const std::string Broken = WriteEntry("Broken.kxf", "Broken", "transform:\r\npixel = pixel +\r\n");
  auto Slot = NewSlot();
  auto Reader = ReaderOf(SectionOf("transform", Broken, "Broken", "p_x=1"));
  Slot->LoadFromPar(*Reader);
  EXPECT_TRUE(Slot->GetHasError());
  EXPECT_EQ(Slot->GetEntryName(), "Broken") << "the slot stays selected with its errors";
  EXPECT_EQ(Reader->CompileErrors, (std::vector<std::string>{Broken + ":Broken"}));
  // The one report is for p_x: the parameter keys are still gone through after a failed compile.
  EXPECT_EQ(Reader->Missing.size(), 1u);

  // A class that does not descend from the declared one is a compile error
  // of the reading too; the parameter keeps its class.
  const std::string Path = Folder + "Kinds.kxf";
  auto Plugged = ReaderOf(SectionOf("transform", Path, "Kinds", "p_Shape=\"Shapes.klb:Other\""));
  Slot->LoadFromPar(*Plugged);
  // The report names the library and class, with the bare name resolved to the full path, and not
  // the entry that holds the parameter.
  EXPECT_EQ(Plugged->CompileErrors, (std::vector<std::string>{Folder + "Shapes.klb:Other"}));
  EXPECT_EQ(ParamOf<TClassParam>(*Slot, "Shape")->GetClass()->GetName(), "Circle");
}

TEST_F(FormulaSlot, SettingsOfTheDefaultSection) {
  // The first row gives the defaults: the entry's name as title, no help, rendering on and 0
  // digits. A negative precision ends up as 0, and a constant expression is evaluated, so 2 + 3
  // gives 5.
  const struct {
    const char* Settings;
    const char* Title;
    const char* HelpFile;
    const char* HelpTopic;
    bool Render;
    int32_t Digits;
  } Cases[] = {
      {"", "Plain", "", "", true, 0},
      {"title = \"Named\"\r\nhelpfile = \"plain.html\"\r\nhelptopic = \"top\"\r\nrender = false\r\n"
       "rating = recommended\r\nprecision = 7\r\n",
       "Named", "plain.html", "top", false, 7},
      {"precision = -3\r\n", "Plain", "", "", true, 0},
      {"precision = 2 + 3\r\n", "Plain", "", "", true, 5},
  };
  int32_t Count = 0;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Settings);
    // A file of its own each: a file rewritten within the same second would
    // be taken for the one compiled before.
    const std::string Path = WriteEntry("Plain" + std::to_string(++Count) + ".kxf", "Plain",
                                        std::string("transform:\r\npixel = pixel\r\ndefault:\r\n") + Case.Settings);
    auto Slot = NewSlot();
    Slot->SelectEntry(nullptr, Path, "Plain", nullptr, false);
    ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
    EXPECT_EQ(Slot->GetTitle(), Case.Title);
    EXPECT_EQ(Slot->GetCaption(), Case.Title);
    EXPECT_EQ(Slot->GetHelpFile(), Case.HelpFile);
    // A topic alone is not enough to judge by; help exists exactly when the help file's name is
    // not empty.
    EXPECT_EQ(Slot->HasHelp(), *Case.HelpFile != 0);
    EXPECT_EQ(Slot->GetHelpTopic(), Case.HelpTopic);
    EXPECT_EQ(Slot->GetRender(), Case.Render);
    EXPECT_EQ(Slot->GetPrecisionDigits(), Case.Digits);
  }
}

TEST_F(FormulaSlot, AnUnknownSettingIsACompileError) {
  const std::string Path = WriteEntry("Odd.kxf", "Odd", "transform:\r\npixel = pixel\r\ndefault:\r\ncolour = 1\r\n");
  auto Slot = NewSlot();
  // Set before the entry is selected, so that the messages of that compile are there to be read;
  // the fixture starts each test without a source.
  GetErrorManager()->SetSource(Slot.get(), "Odd");
  Slot->SelectEntry(nullptr, Path, "Odd", nullptr, false);
  EXPECT_TRUE(Slot->GetHasError());
  ASSERT_GT(GetErrorManager()->GetMessageCount(), 0);
  EXPECT_EQ(GetErrorManager()->GetMessage(0).GetErrorCode(), ceInvalidSetting);
}

// The settings reset the digits at each compile; code generation sets them
// from PRECISION, also when only the link is done again.
TEST_F(FormulaSlot, PrecisionIsAppliedAtEveryCodeGeneration) {
  const std::string Path =
      WriteEntry("Deep.kxf", "Deep", "transform:\r\npixel = pixel\r\ndefault:\r\nprecision = 12\r\n");
  auto Slot = NewSlot();
  Slot->SelectEntry(nullptr, Path, "Deep", nullptr, false);
  EXPECT_EQ(Slot->GetPrecisionDigits(), 12);
  // A setting without a constant must be tolerated. The next call uses lower case and a constant
  // of 0, and the digits are checked only after both.
  Slot->ApplySetting("PRECISION", nullptr);
  TIntConstant Zero(0);
  Slot->ApplySetting("precision", &Zero);
  EXPECT_EQ(Slot->GetPrecisionDigits(), 0);
  TIntConstant Other(3);
  // Another setting's number must not reach the digits; they stay at 0, not 3.
  Slot->ApplySetting("TITLE", &Other);
  EXPECT_EQ(Slot->GetPrecisionDigits(), 0);
  // Linking again brings the 12 back without a new compile, after the calls above had set 0.
  Slot->RequestLink("Relink");
  EXPECT_EQ(Slot->GetPrecisionDigits(), 12);
  Slot->ClearFormula();
  EXPECT_EQ(Slot->GetPrecisionDigits(), 0);
}

// Lets a unique_ptr release the record with the function that matches CreateFractalVars instead of
// a plain delete.
struct TVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};

TEST_F(FormulaSlot, CompiledCodeGivesTheSlotItsSizesAndGlobalCode) {
  WriteKinds();
  // Three global variables of different types, so that the storage is not empty and its size has
  // to be rounded up to a multiple of 16.
  const std::string Path = WriteEntry("Data.kxf", "Data",
                                      "global:\r\nfloat a = 1\r\ncomplex b = 2\r\nint c = 3\r\n"
                                      "transform:\r\npixel = pixel * a + b + c\r\n");
  auto Slot = NewSlot();
  EXPECT_EQ(Slot->GetDataSize(), 0);
  EXPECT_EQ(Slot->GetGlobalCode()->GetLength(), 0) << "no formula, no code";
  Slot->SelectEntry(nullptr, Path, "Data", nullptr, false);
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  EXPECT_GT(Slot->GetDataSize(), 0);
  EXPECT_EQ(Slot->GetDataSize() % 16, 0);
  EXPECT_EQ(Slot->GetDataSize(), Slot->GetBackEnd()->GetStorageAllocator()->GetDataSize());
  EXPECT_GT(Slot->GetGlobalCode()->GetLength(), 0);
  EXPECT_FALSE(Slot->GetUsesImageParameter());
  EXPECT_EQ(Slot->GetRunTimeError(), reNone);

  // The image-parameter flag looks into plug-in parameters too.
  Slot->SelectEntry(nullptr, Folder + "Kinds.kxf", "Kinds", nullptr, false);
  EXPECT_TRUE(Slot->GetUsesImageParameter());
  // This entry has no image parameter itself, and neither has its default class Circle, so the
  // flag starts out false.
  const std::string NoImage = WriteEntry("Plugged.kxf", "Plugged",
                                         "global:\r\nimport \"Shapes.klb\"\r\ntransform:\r\npixel = pixel\r\n"
                                         "default:\r\nForm param Shape\r\ndefault = Circle\r\nendparam\r\n");
  Slot->SelectEntry(nullptr, NoImage, "Plugged", nullptr, false);
  EXPECT_FALSE(Slot->GetUsesImageParameter());
  // Passing the parameter selects a class for it instead of an entry for the slot. Textured brings
  // an image parameter along, and the flag must notice it one level down.
  Slot->SelectEntry(nullptr, "Shapes.klb", "Textured", ParamOf<TClassParam>(*Slot, "Shape"), false);
  EXPECT_TRUE(Slot->GetUsesImageParameter());
}

TEST_F(FormulaSlot, StorageBeyondTheLimitIsTheSlotsRunTimeError) {
  // A million elements exceed a limit of 4096 at whatever element size.
  const std::string Path =
      WriteEntry("Big.kxf", "Big", "global:\r\nfloat big[1000000]\r\ntransform:\r\npixel = pixel\r\n");
  // The limit is one global value reached through a reference. It is put back before the check,
  // which also shows that the slot keeps the error afterwards.
  const int64_t Limit = StorageLimit();
  StorageLimit() = 4096;
  auto Slot = NewSlot();
  Slot->SelectEntry(nullptr, Path, "Big", nullptr, false);
  StorageLimit() = Limit;
  EXPECT_EQ(Slot->GetRunTimeError(), reStorageExceeded);
}

// Without frame a section is an entry of its own that calculation code
// calls with the record; the framed form is a routine that calculation code
// calls from within, which loads the formula's instance pointer again.
TEST_F(FormulaSlot, SectionsLinkWithOrWithoutFrame) {
  const std::string Path =
      WriteEntry("Scale.kxf", "Scale", "global:\r\nfloat k = 3\r\ntransform:\r\npixel = pixel * k\r\n");
  auto Slot = NewSlot();
  Slot->SelectEntry(nullptr, Path, "Scale", nullptr, false);
  ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  TFloatConfiguration* Configuration = Slot->GetFloatConfiguration();
  auto Plain = GetExecutableCodeAssemblerClass()->Create(Configuration);
  Slot->LinkSectionCode(Plain.get(), Slot->GetBackEnd()->FindSectionCode("TRANSFORM"), false);

  // Sixteen spare bytes leave room to move the start up to an aligned address without running past
  // the end.
  std::vector<uint8_t> Block(static_cast<size_t>(Slot->GetDataSize()) + 16);
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars(CreateFractalVars(Configuration));
  // Rounds up to a multiple of 16: an address ending at 40 becomes (40 + 15) / 16 * 16 = 48, and
  // one at 48 stays.
  void* Instance = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(Block.data()) + 15) / 16 * 16);
  // The slot's code finds its variables through this field, because GetInstanceOffset names it. It
  // must be set before any of the code runs.
  Vars->InsideInstance = Instance;
  // The order matters: the storage is initialized first, then the global code stores 3 in k, and
  // only then can the transform use it.
  Slot->GetBackEnd()->GetStorageAllocator()->InitializeData(Instance, nullptr);
  Slot->ExecuteGlobal(Vars.get());
  auto& Fields = reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
  // With k = 3 the pixel (1.5, -2) becomes (4.5, -6). The cast to the double record relies on the
  // slot's default precision being double.
  Fields.Pixel = {1.5, -2};
  Plain->Execute(Vars.get());
  EXPECT_EQ(Fields.Pixel.Re, 4.5);
  EXPECT_EQ(Fields.Pixel.Im, -6);
  // Ends what InitializeData began, while the block that holds the instance still exists.
  Slot->GetBackEnd()->GetStorageAllocator()->FinalizeData(Instance);

  auto Framed = GetExecutableCodeAssemblerClass()->Create(Configuration);
  Slot->LinkSectionCode(Framed.get(), Slot->GetBackEnd()->FindSectionCode("TRANSFORM"), true);
  // mov r15, [r14 + offset], with a 32-bit displacement.
  auto LoadOf = [](size_t Offset) {
    std::vector<uint8_t> Bytes{0x4D, 0x8B, 0xBE};
    // The displacement is stored with its lowest byte first: an offset of 288 gives the bytes 32,
    // 1, 0, 0.
    for (int32_t I = 0; I < 4; ++I) Bytes.push_back(static_cast<uint8_t>(Offset >> (8 * I)));
    return Bytes;
  };
  const std::vector<uint8_t> Code(Framed->GetCode(), Framed->GetCode() + Framed->GetLength());
  const std::vector<uint8_t> Inside = LoadOf(offsetof(TCommonFractalVars, InsideInstance));
  const auto Own = std::search(Code.begin(), Code.end(), Inside.begin(), Inside.end());
  // Has to stop the test on failure, because the next search starts one past this position and
  // would begin beyond the end of the code.
  ASSERT_NE(Own, Code.end());
  const std::vector<uint8_t> Formula = LoadOf(offsetof(TCommonFractalVars, FormulaInstance));
  // Looks only behind the slot's own load, so it proves the order: first the slot's instance, then
  // the formula's pointer again for the caller.
  EXPECT_NE(std::search(Own + 1, Code.end(), Formula.begin(), Formula.end()), Code.end());
  EXPECT_EQ(Code.back(), 0xC3) << "a routine that returns";

  // Linking no section into an assembler that already held code must empty it, and running the
  // empty result must do nothing.
  Slot->LinkSectionCode(Framed.get(), nullptr, true);
  EXPECT_EQ(Framed->GetLength(), 0);
  Framed->Execute(Vars.get());
}

TEST_F(FormulaSlot, ParameterPathsLeadThroughPlugIns) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
  // The radius is found because Shape holds its default class Circle. A path through a parameter
  // that is not a class, such as "offset/x", leads nowhere.
  const struct {
    const char* Path;
    bool Found;
  } Cases[] = {{"offset", true}, {"fn1", true}, {"Shape", true}, {"Shape/size", true},
               {"Shape/radius", true}, {"Shape/nothing", false}, {"offset/x", false}, {"nothing", false}, {"", false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    TParam* Param = Slot->FindParamByPath(Case.Path);
    EXPECT_EQ(Param != nullptr, Case.Found);
    if (Param != nullptr) {
      // The way back from the parameter must give the path it was found by, including the step
      // through the plug-in.
      EXPECT_TRUE(SameText(Slot->GetParamPath(Param), Case.Path));
    }
  }
  // A second slot with the same entry in a container of its own. Its parameter has the same name,
  // so the empty answer shows that the path is found by ownership and not by name.
  TAnimationContainer Elsewhere{&Controller};
  TTestSlot Other(&Elsewhere, fiTransform);
  Other.LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
  EXPECT_EQ(Slot->GetParamPath(Other.FindParamByPath("offset")), "");
}

TEST_F(FormulaSlot, AssignConfigurationLinksOnce) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds")));
  int32_t Links = 0;
  struct TCounter {
    int32_t& Count;
    void Changed(TObject*) { ++Count; }
  } Counter{Links};
  // Attached only after the load, so that the links made while loading are not counted.
  Slot->SetOnCodeChanged(TNotifyEvent(&Counter, &TCounter::Changed));
  TFloatConfiguration Extended;
  Extended.SetPrecision(fpExtended);
  TFormulaConstants Constants;
  // Configuration and constants both change, yet the code must be linked once and not once for
  // each.
  Slot->AssignConfiguration(&Extended, &Constants);
  EXPECT_EQ(Links, 1);
  EXPECT_EQ(Slot->GetFloatConfiguration()->GetPrecision(), fpExtended);
}

TEST_F(FormulaSlot, PlugInSectionsRoundTrip) {
  const std::string Path = WriteKinds();
  auto Slot = NewSlot();
  Slot->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds",
                                        "p_Shape=\"Shapes.klb:Circle\" p_Shape.size=5 p_Shape.radius=7")));
  TClassParam* Shape = ParamOf<TClassParam>(*Slot, "Shape");
  // The closed state is set to show that it does not appear in the plug-in section, which also
  // writes the library without its folder.
  Shape->SetExpanded(false);
  TParWriter Writer;
  Slot->WritePlugInPar(Writer, Shape);
  Writer.Finish();
  const std::string Text = Writer.GetText();
  EXPECT_EQ(Text, "plugin:\r\n  filename=\"Shapes.klb\" class=\"Circle\" p_size=5 p_radius=7\r\n") << Text;

  // Into a slot whose parameter holds another class; keys that are not
  // parameters of the class after the names break the section.
  auto Other = NewSlot();
  Other->LoadFromPar(*ReaderOf(SectionOf("transform", Path, "Kinds", "p_Shape=\"Shapes.klb:Square\"")));
  TClassParam* Target = ParamOf<TClassParam>(*Other, "Shape");
  // The first p_size stands before the names, when the class is not yet known, and has no effect;
  // the one after them gives 5. The unknown p_nothing is reported and does not stop the reading.
  auto Reader = ReaderOf("plugin:\r\n  p_size=9 filename=\"Shapes.klb\" class=\"Circle\" p_size=5 p_radius=7 "
                         "p_nothing=1\r\n");
  Other->ReadPlugInPar(*Reader, Target);
  EXPECT_EQ(Target->GetClass()->GetName(), "Circle");
  EXPECT_EQ(ParamOf<TFloatParam>(*Other, "Shape/radius")->GetTypedValue()->GetText(), "7");
  EXPECT_EQ(ParamOf<TFloatParam>(*Other, "Shape/size")->GetTypedValue()->GetText(), "5");
  EXPECT_EQ(Reader->Missing.size(), 1u) << "an unknown parameter key is reported";
  EXPECT_EQ(Other->GetUpdateCount(), 0);

  // In order: a wrong label, a key without the p_ prefix after the names, a class that does not
  // descend from Form, and a missing class name, which is no error.
  const struct {
    const char* Text;
    bool Raises;
  } Cases[] = {
      {"layer:\r\n  filename=\"Shapes.klb\" class=\"Circle\"\r\n", true},
      {"plugin:\r\n  filename=\"Shapes.klb\" class=\"Circle\" size=5\r\n", true},
      {"plugin:\r\n  filename=\"Shapes.klb\" class=\"Other\"\r\n", true},
      {"plugin:\r\n  filename=\"Shapes.klb\"\r\n", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // Puts Square back before each case. The Circle expected in the last one can then only be the
    // parameter's default, not a class left from before.
    Other->SelectEntry(nullptr, "Shapes.klb", "Square", Target, true);
    auto Bad = ReaderOf(Case.Text);
    if (Case.Raises) {
      EXPECT_ANY_THROW(Other->ReadPlugInPar(*Bad, Target));
    } else {
      Other->ReadPlugInPar(*Bad, Target);
      EXPECT_EQ(Target->GetClass()->GetName(), "Circle") << "back to the default class";
    }
    EXPECT_EQ(Other->GetUpdateCount(), 0);
  }
  // The loop accepts any exception; these two pin down the types, an incompatible class for the
  // third case and an invalid section for the first.
  EXPECT_THROW(Other->ReadPlugInPar(*ReaderOf(Cases[2].Text), Target), EClassIncompatibleError);
  EXPECT_THROW(Other->ReadPlugInPar(*ReaderOf(Cases[0].Text), Target), EInvalidParFile);
}

// Image parameters are found by name in the image folder and its
// subfolders, written by file name when they lie there (the folder compared
// without regard to case), or offered as embedded copies.
TEST_F(FormulaSlot, ImageParametersByFileName) {
  const std::string Path = WriteKinds();
  const std::string Images = Home.Folder + "/images/";
  // Creates the image folder along with its subfolder. The picture goes into the subfolder, so
  // finding it by its bare name needs the deeper search.
  std::filesystem::create_directories(Images + "sub");
  std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/images/rgb3x2.bmp", Images + "sub/pic.bmp");
  std::filesystem::copy_file(std::string(KX_TEST_DATA_DIR) + "/images/rgb3x2.bmp", Home.Folder + "/outside.bmp");
  GetConfigManager()->GetFolder()->SetFolder(foImage, Images);

  auto Slot = NewSlot();
  auto Reader = ReaderOf(SectionOf("transform", Path, "Kinds", "p_picture=\"pic.bmp\""));
  Slot->LoadFromPar(*Reader);
  EXPECT_TRUE(Reader->Missing.empty());
  TClassParam* Picture = ParamOf<TClassParam>(*Slot, "picture");
  ASSERT_NE(GetImageParamClass(Picture), nullptr);
  EXPECT_EQ(GetImageParamClass(Picture)->GetImageFileName(), Images + "sub/pic.bmp");
  EXPECT_NE(TextOf(*Slot).find("p_picture=\"" + Images + "sub/pic.bmp\""), std::string::npos);
  // Only the file name is written, without "sub/", since reading searches the subfolders anyway.
  EXPECT_NE(TextOf(*Slot, {fsSaveRelativePaths}).find("p_picture=\"pic.bmp\""), std::string::npos);
  // The picture's stored name keeps its spelling while the folder changes to upper case, so the
  // short name appears only if case is ignored in the comparison. The real spelling is put back
  // for the loads that follow.
  GetConfigManager()->GetFolder()->SetFolder(foImage, UpperCase(Images));
  EXPECT_NE(TextOf(*Slot, {fsSaveRelativePaths}).find("p_picture=\"pic.bmp\""), std::string::npos);
  GetConfigManager()->GetFolder()->SetFolder(foImage, Images);

  // Outside the image folder the full name stays.
  Slot->SelectImage(nullptr, Home.Folder + "/outside.bmp", Picture);
  EXPECT_NE(TextOf(*Slot, {fsSaveRelativePaths}).find("p_picture=\"" + Home.Folder + "/outside.bmp\""),
            std::string::npos);

  auto Missing = ReaderOf(SectionOf("transform", Path, "Kinds", "p_picture=\"lost.bmp\""));
  try {
    Slot->LoadFromPar(*Missing);
    ADD_FAILURE() << "no error";
  } catch (const EAbortException& E) {
    EXPECT_EQ(E.GetMessage(), "Could not find lost.bmp");
  }
  // The "-" stands for a null file type: an image is requested by its file name alone.
  EXPECT_EQ(Missing->EmbeddedRequests, (std::vector<std::string>{"lost.bmp:|-"}));

  auto Embedded = ReaderOf(SectionOf("transform", Path, "Kinds", "p_picture=\"lost.bmp\""));
  Embedded->Embedded["lost.bmp"] = {Home.Folder + "/outside.bmp", ""};
  Slot->LoadFromPar(*Embedded);
  // The parameter is looked up again after the load instead of going on with the pointer taken
  // before it.
  EXPECT_EQ(GetImageParamClass(Picture = ParamOf<TClassParam>(*Slot, "picture"))->GetImageFileName(),
            Home.Folder + "/outside.bmp");

  // Selecting an empty file name takes the image away, and the parameter counts as default again.
  Slot->SelectImage(nullptr, "", Picture);
  EXPECT_TRUE(Picture->IsDefault());
}

}  // namespace
