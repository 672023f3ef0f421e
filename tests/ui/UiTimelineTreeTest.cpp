/*
 * Checks the tree of rows that the timeline shows for a document: which rows there are, in what
 * order, and what each test expects of their captions, images, ranges and value names. A root row
 * is bound to a document read from text, and child rows are made when GetChild first asks for
 * them. After the document is edited, Bind has to run again before the rows are looked at, since
 * that is where rows are kept, replaced or dropped and key selections are carried over. The later
 * tests use one opacity row with three keys to pin down the selection states.
 */
#include "ui/UiTimelineTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/CompParametersValues.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "platform/rtl/SysUtils.h"
#include "tests/ui/UiTimelineTestSupport.h"

// The timeline's rows over documents read from parameter text.

namespace {

// In the tests written directly on this fixture the root row is a local, so the rows are destroyed
// before TearDown frees the document they are bound to.
class TimelineTree : public TTimelineDocumentFixture {};

// GetChild makes missing rows, so listing the captions also creates all the children. A test that
// checks for unmade rows has to do so before calling this.
std::vector<std::string> TimelineChildCaptions(TTimelineNode& Node) {
  std::vector<std::string> Captions;
  for (int32_t I = 0; I < Node.GetChildCount(); ++I) Captions.push_back(Node.GetChild(I)->GetCaption());
  return Captions;
}

// A fatal assertion cannot be used in a function that returns a value, so a missing child is only
// reported here and the pointer is dereferenced all the same. Callers have to pass an index that
// exists.
TTimelineNode& TimelineChild(TTimelineNode& Node, int32_t Index) {
  TTimelineNode* Found = Node.GetChild(Index);
  EXPECT_NE(Found, nullptr) << Node.GetCaption() << " has no child " << Index;
  return *Found;
}

// A null list gives an empty vector, so a row without value names can be compared like one that
// has them, with a count of 0.
std::vector<std::string> TimelineNames(const TStringList* List) {
  std::vector<std::string> Result;
  if (List != nullptr)
    for (int32_t I = 0; I < List->GetCount(); ++I) Result.push_back(List->Get(I));
  return Result;
}

}  // namespace

TEST_F(TimelineTree, ADocumentWithoutLayersHasOnlyItsRow) {
  TFractal& Fractal = Read(1, LayerSection("Gone"));
  // The document is read with one layer and loses it here, which leaves the root row with nothing
  // to list.
  Fractal.GetLayers().Delete(0);
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  EXPECT_EQ(Root.GetCaption(), "Timeline");
  EXPECT_EQ(Root.GetImageIndex(), 12);
  EXPECT_EQ(Root.GetChildCount(), 0);
  // An index past the last child gives null and does not throw.
  EXPECT_EQ(Root.GetChild(0), nullptr);
  EXPECT_EQ(Root.GetRange(), static_cast<IAnimatedRange*>(&Fractal));
  // Binding to null detaches the row but leaves it usable: it answers with an empty caption, no
  // children and no range.
  Root.Bind(nullptr);
  EXPECT_EQ(Root.GetCaption(), "");
  EXPECT_EQ(Root.GetChildCount(), 0);
  EXPECT_EQ(Root.GetRange(), nullptr);
}

// The rows of a layer, in the table's order, with their images and the
// named values' kinds.
TEST_F(TimelineTree, ALayerShowsItsPartsInOrder) {
  TFractal& Fractal = Read(1, LayerSection("Only"));
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  ASSERT_EQ(Root.GetChildCount(), 1);
  TTimelineNode& Layer = TimelineChild(Root, 0);
  ASSERT_NE(dynamic_cast<TLayerTimelineNode*>(&Layer), nullptr);
  EXPECT_EQ(Layer.GetCaption(), "Only");
  auto* Engine = dynamic_cast<TLayer*>(Fractal.GetItems().GetItem(0));
  ASSERT_NE(Engine, nullptr);
  // The titles come from the engine, so the test does not depend on which colorings a layer starts
  // with. Both strings have to outlive the table below, which keeps only their c_str() pointers.
  const std::string Inside = "Inside: " + Engine->GetInsideColoring()->GetTitle();
  const std::string Outside = "Outside: " + Engine->GetOutsideColoring()->GetTitle();

  struct TRow {
    // Child indices starting from the layer's row; an empty path is the layer itself. {7, 0, 1, 0}
    // goes to "Gradient", its "Color", "Control Point 1" and that point's "Color".
    std::vector<int32_t> Path;
    const char* Caption;
    int32_t Image;
  };
  // Control points start at child 1, because another row comes before them. Under the gradient's
  // "Color" that is "Rotation" at {7, 0, 0}; under "Opacity" the table has no entry for {7, 1, 0}.
  const std::vector<TRow> Rows = {
      {{}, "Only", 37},
      {{0}, "Merge Mode", 87},
      {{1}, "Opacity", 87},
      {{2}, "Location", 45},
      {{2, 0}, "Center", 87},
      {{2, 1}, "Magnification", 87},
      {{2, 2}, "Rotation Angle", 87},
      {{2, 3}, "Stretch (X/Y)", 87},
      {{2, 4}, "Skew Angle", 87},
      {{3}, "Mapping", 89},
      {{4}, "Formula: Rows", 42},
      {{4, 0}, "Periodicity Checking", 87},
      {{4, 1}, "Maximum Iterations", 87},
      {{5}, Inside.c_str(), 43},
      {{5, 0}, "Color Density", 87},
      {{5, 1}, "Transfer Function", 87},
      {{5, 2}, "Solid Color", 87},
      {{5, 3}, "Gradient Offset", 87},
      {{5, 4}, "Repeat Gradient", 87},
      {{6}, Outside.c_str(), 43},
      {{7}, "Gradient", 13},
      {{7, 0}, "Color", 90},
      {{7, 0, 0}, "Rotation", 87},
      {{7, 0, 1}, "Control Point 1", 92},
      {{7, 0, 1, 0}, "Color", 87},
      {{7, 0, 1, 1}, "Position", 87},
      {{7, 1}, "Opacity", 91},
      {{7, 1, 1}, "Control Point 1", 92},
      {{7, 1, 1, 0}, "Opacity", 87},
      {{7, 1, 1, 1}, "Position", 87},
  };
  for (const TRow& Row : Rows) {
    TTimelineNode* Node = &Layer;
    std::string Where = "layer";
    for (const int32_t Index : Row.Path) {
      Where += "/" + std::to_string(Index);
      Node = Node->GetChild(Index);
      // Fatal, because the next step would call GetChild on the null node. Where names the path
      // walked so far, for example layer/7/0.
      ASSERT_NE(Node, nullptr) << Where;
    }
    EXPECT_EQ(Node->GetCaption(), Row.Caption) << Where;
    EXPECT_EQ(Node->GetImageIndex(), Row.Image) << Where;
    EXPECT_NE(Node->GetRange(), nullptr) << Where;
  }
  EXPECT_EQ(TimelineChild(Layer, 3).GetChildCount(), 0) << "no transformations";
  // Indices 0 to 7 are all in the table above, so this count shows that nothing follows
  // "Gradient".
  EXPECT_EQ(Layer.GetChildCount(), 8);

  // The named values: enumerations with their first ordinal, the boolean.
  struct TNamed {
    TTimelineNode* Node;
    // Only the beginning of the list; Count checks the full length.
    std::vector<std::string> First;
    int32_t Count;
    // The ordinal of the first name. With base 1, "Normal" at list index 0 stands for ordinal 1
    // and "Multiply" for 2.
    int32_t Base;
    bool Boolean;
  };
  TTimelineNode& Formula = TimelineChild(Layer, 4);
  TTimelineNode& Coloring = TimelineChild(Layer, 5);
  // The last entry, "Opacity", is the counterexample: a plain number with neither names nor the
  // boolean flag.
  const std::vector<TNamed> Named = {
      {&TimelineChild(Layer, 0), {"Normal", "Multiply"}, 19, 1, false},
      {&TimelineChild(Formula, 0), {"Off", "Conservative", "Normal", "Rough"}, 4, 0, false},
      {&TimelineChild(Coloring, 1), {"None", "Linear"}, 10, 0, false},
      {&TimelineChild(Coloring, 4), {}, 0, 0, true},
      {&TimelineChild(Layer, 1), {}, 0, 0, false},
  };
  for (const TNamed& Row : Named) {
    const std::vector<std::string> All = TimelineNames(Row.Node->GetEnumNames());
    EXPECT_EQ(static_cast<int32_t>(All.size()), Row.Count) << Row.Node->GetCaption();
    // The length is clamped so that a list shorter than First compares as unequal and is not read
    // past its end.
    EXPECT_EQ(std::vector<std::string>(All.begin(), All.begin() + std::min(All.size(), Row.First.size())), Row.First)
        << Row.Node->GetCaption();
    EXPECT_EQ(Row.Node->GetEnumBase(), Row.Base) << Row.Node->GetCaption();
    EXPECT_EQ(Row.Node->IsBoolean(), Row.Boolean) << Row.Node->GetCaption();
  }
  EXPECT_EQ(TimelineNames(TimelineChild(Coloring, 1).GetEnumNames()).back(), "ArcTan");
  EXPECT_EQ(TimelineNames(TimelineChild(Layer, 0).GetEnumNames()).back(), "Blue");
  // List index 4 is ordinal 5 here, since the layer's merge modes start at 1.
  EXPECT_EQ(TimelineNames(TimelineChild(Layer, 0).GetEnumNames())[4], "Soft Light");
}

TEST_F(TimelineTree, TheMappingShowsOneRowPerTransformation) {
  // The second transformation is disabled and still has to get a row. Neither section names an
  // entry, which is why their rows have no parameters to show.
  TFractal& Fractal = Read(1, "layer:\r\n  caption=\"Mapped\"\r\nmapping:\r\n  transforms=2\r\ntransform:\r\n"
                              "transform:\r\n  enabled=no\r\nformula:\r\n  filename=\"" +
                                  RowsFile + "\" entry=\"Rows\"\r\n");
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  // A cast to a reference throws when the row has another class, so the test fails here and does
  // not go on with a null pointer.
  auto& Mapping = dynamic_cast<TMappingTimelineNode&>(TimelineChild(TimelineChild(Root, 0), 3));
  auto& Engine = dynamic_cast<TLayer&>(*Fractal.GetItems().GetItem(0));
  ASSERT_EQ(Engine.GetMapping()->GetTransformCount(), 2);
  // The mapping row's range is the list of transformations, not the mapping object that holds it.
  EXPECT_EQ(Mapping.GetRange(), static_cast<IAnimatedRange*>(Engine.GetMapping()->GetTransforms()));
  ASSERT_EQ(Mapping.GetChildCount(), 2);
  for (int32_t I = 0; I < 2; ++I) {
    auto* Transform = dynamic_cast<TTransformTimelineNode*>(Mapping.GetChild(I));
    ASSERT_NE(Transform, nullptr) << I;
    EXPECT_EQ(Transform->GetImageIndex(), 41);
    EXPECT_EQ(Transform->GetSubject(), static_cast<TObject*>(Engine.GetMapping()->GetTransforms()->GetItem(I)));
    EXPECT_EQ(TimelineChildCaptions(*Transform), (std::vector<std::string>{"Solid Color"})) << "a slot without entry";
  }
}

TEST_F(TimelineTree, AGroupShowsItsItemsAfterItsOwnValues) {
  // The group's items=2 claims the next two sections, "Inner" and "Sub", so the document itself
  // has just one top-level item.
  TFractal& Fractal = Read(1, "group:\r\n  caption=\"Outer\" items=2\r\n" + LayerSection("Inner") +
                                  "group:\r\n  caption=\"Sub\" items=0\r\n");
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  ASSERT_EQ(Root.GetChildCount(), 1);
  TTimelineNode& Outer = TimelineChild(Root, 0);
  ASSERT_NE(dynamic_cast<TGroupTimelineNode*>(&Outer), nullptr);
  EXPECT_EQ(Outer.GetImageIndex(), 37);
  EXPECT_EQ(TimelineChildCaptions(Outer), (std::vector<std::string>{"Merge Mode", "Opacity", "Inner", "Sub"}));
  EXPECT_NE(dynamic_cast<TLayerTimelineNode*>(Outer.GetChild(2)), nullptr);
  EXPECT_NE(dynamic_cast<TGroupTimelineNode*>(Outer.GetChild(3)), nullptr);
  EXPECT_EQ(TimelineChild(Outer, 3).GetChildCount(), 2) << "an empty group has its own values only";
  // A group offers the pass-through mode first, from ordinal 0.
  TTimelineNode& Mode = TimelineChild(Outer, 0);
  EXPECT_EQ(TimelineNames(Mode.GetEnumNames()).front(), "Pass Through");
  // The 19 modes a layer offers plus "Pass Through".
  EXPECT_EQ(Mode.GetEnumNames()->GetCount(), 20);
  EXPECT_EQ(Mode.GetEnumBase(), 0);
}

// Shown parameters: visible and not headings; the plug-in parameter lists
// its own parameters; value names and booleans as declared.
TEST_F(TimelineTree, ParameterRowsFollowTheShownParameters) {
  TFractal& Fractal = Read(1, LayerSection("Only"));
  auto& Engine = dynamic_cast<TLayer&>(*Fractal.GetItems().GetItem(0));
  TParamList* Params = Engine.GetFormula()->GetParams();
  ASSERT_NE(Params, nullptr);
  // Establishes that the parameter exists and is invisible. Without this, its absence from the
  // rows below could also mean that it was never declared.
  const int32_t Hidden = Params->IndexOfParam("hidden", TParamCategories{pcParameter});
  ASSERT_GE(Hidden, 0);
  ASSERT_FALSE(Params->GetParam(Hidden)->GetVisible());

  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  TTimelineNode& Formula = TimelineChild(TimelineChild(Root, 0), 4);
  // Two rows of the formula itself come first, then the shown parameters in order of declaration.
  // The heading and the hidden parameter take no index, so "Flag" directly follows "Bailout".
  EXPECT_EQ(TimelineChildCaptions(Formula),
            (std::vector<std::string>{"Periodicity Checking", "Maximum Iterations", "Bailout", "Flag", "Shape", "Mode"}));
  TTimelineNode& Bailout = TimelineChild(Formula, 2);
  TTimelineNode& Flag = TimelineChild(Formula, 3);
  TTimelineNode& Shape = TimelineChild(Formula, 4);
  TTimelineNode& Mode = TimelineChild(Formula, 5);
  EXPECT_NE(dynamic_cast<TParameterTimelineNode*>(&Bailout), nullptr);
  EXPECT_EQ(Bailout.GetImageIndex(), 88);
  EXPECT_EQ(Bailout.GetEnumNames(), nullptr);
  EXPECT_FALSE(Bailout.IsBoolean());
  EXPECT_TRUE(Flag.IsBoolean());
  EXPECT_EQ(TimelineNames(Mode.GetEnumNames()), (std::vector<std::string>{"Plain", "Fancy"}));
  EXPECT_EQ(Mode.GetEnumBase(), 0);
  // The row's range is the parameter's value object, looked up by the name "bail" and not by the
  // caption.
  EXPECT_EQ(Bailout.GetRange(), static_cast<IAnimatedRange*>(
                                    Params->GetParam(Params->IndexOfParam("bail", TParamCategories{pcParameter}))
                                        ->GetValue()));

  auto* Plugin = dynamic_cast<TClassParamTimelineNode*>(&Shape);
  ASSERT_NE(Plugin, nullptr);
  EXPECT_EQ(Shape.GetImageIndex(), 88);
  EXPECT_EQ(Shape.GetRange(), static_cast<IAnimatedRange*>(Plugin->GetClassParam()->GetContainer()));
  // The default class Circle derives from Form, and the inherited "size" comes before its own
  // "radius". Neither declares a caption, so their names are shown.
  EXPECT_EQ(TimelineChildCaptions(Shape), (std::vector<std::string>{"size", "radius"}));
  EXPECT_NE(dynamic_cast<TParameterTimelineNode*>(Shape.GetChild(1)), nullptr);
}

// A layer replaced by a group at the same index gets a new row of the
// other class; its siblings keep theirs; rows never asked for stay unmade.
TEST_F(TimelineTree, ReBindingKeepsRowsByIdentityAndReplacesChangedKinds) {
  TFractal& Fractal = Read(3, LayerSection("A") + LayerSection("B") + LayerSection("C"));
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  // Only children 0 and 2 are asked for, leaving a gap at 1 for the check below.
  TTimelineNode* A = Root.GetChild(0);
  TTimelineNode* C = Root.GetChild(2);
  EXPECT_EQ(Root.PeekDynamicChild(1), nullptr) << "never asked for";
  TTimelineNode* B = Root.GetChild(1);
  ASSERT_NE(dynamic_cast<TLayerTimelineNode*>(B), nullptr);
  // The index given to PeekDynamicChild leaves out the formula's two fixed rows, so 0 is the first
  // parameter. Reaching the formula row must not have made any parameter rows.
  EXPECT_EQ(dynamic_cast<TContainerTimelineNode&>(TimelineChild(*B, 4)).PeekDynamicChild(0), nullptr) << "parameters never asked for";

  Fractal.GetLayers().Delete(1);
  std::unique_ptr<TLayerGroup> Group = Fractal.NewGroupItem();
  Group->SetCaption("G");
  // The group takes the index the layer had, so a row matched by position alone would keep the
  // wrong class.
  Fractal.GetLayers().Insert(1, std::move(Group));
  Fractal.EndUpdate("Replace");
  Root.Bind(&Fractal);

  ASSERT_EQ(Root.GetChildCount(), 3);
  // Peeking does not make a row, so a row dropped by Bind would show up as null here and not be
  // replaced unnoticed by a new one.
  EXPECT_EQ(Root.PeekDynamicChild(0), A);
  EXPECT_EQ(Root.PeekDynamicChild(2), C);
  TTimelineNode* Replaced = Root.GetChild(1);
  EXPECT_NE(dynamic_cast<TGroupTimelineNode*>(Replaced), nullptr);
  EXPECT_EQ(Replaced->GetCaption(), "G");
  EXPECT_EQ(A->GetCaption(), "A");
  EXPECT_EQ(C->GetCaption(), "C");

  // One layer fewer: the last row goes, the first stays.
  Fractal.GetLayers().Delete(2);
  Root.Bind(&Fractal);
  EXPECT_EQ(Root.GetChildCount(), 2);
  EXPECT_EQ(Root.PeekDynamicChild(0), A);
}

TEST_F(TimelineTree, TheParameterCacheIsClearedByEveryBind) {
  TFractal& Fractal = Read(1, LayerSection("Only"));
  TFractalTimelineNode Root;
  Root.Bind(&Fractal);
  auto& Formula = dynamic_cast<TFormulaTimelineNode&>(TimelineChild(TimelineChild(Root, 0), 4));
  TTimelineNode* Shape = Formula.GetChild(4);
  // The cache counts shown parameters, not child rows: child 4 less the two fixed rows is 2, the
  // plug-in parameter.
  EXPECT_EQ(Formula.GetCachedIndex(), 2);
  Root.Bind(&Fractal);
  EXPECT_EQ(Formula.GetCachedIndex(), -1);
  // Clearing the cache does not discard rows; the same object comes back for the same child.
  EXPECT_EQ(Formula.GetChild(4), Shape);
}

// --- key selection

namespace {

// The layer's "Opacity" row over keys at frames 10, 20 and 30.
class TimelineTreeKeys : public TimelineTree {
protected:
  // The base SetUp has to run first, because it writes the formula file whose path LayerSection
  // puts into the text. A fatal failure here keeps the test body from running.
  void SetUp() override {
    TimelineTree::SetUp();
    TFractal& Fractal = Read(1, LayerSection("Keyed", "opacity=" + KeysAt({{"20", 10}, {"50", 20}, {"80", 30}})));
    Root.Bind(&Fractal);
    Opacity = dynamic_cast<TKeysTimelineNode*>(TimelineChild(Root, 0).GetChild(1));
    ASSERT_NE(Opacity, nullptr);
    // The keys belong to the document and the row only refers to them. The tests edit them through
    // this pointer and then bind Root again.
    Value = dynamic_cast<IAnimatedObject*>(Opacity->GetRange());
    ASSERT_NE(Value, nullptr);
    ASSERT_EQ(Value->GetKeyCount(), 3);
  }
  // Gives one flag for each key the value has now, so comparing with an expected vector checks the
  // number of keys too.
  std::vector<bool> Selected() {
    std::vector<bool> Result;
    for (int32_t I = 0; I < Value->GetKeyCount(); ++I) Result.push_back(Opacity->IsKeySelected(I));
    return Result;
  }

  TFractalTimelineNode Root;
  TKeysTimelineNode* Opacity = nullptr;
  IAnimatedObject* Value = nullptr;
};

}  // namespace

TEST_F(TimelineTreeKeys, SelectedKeysFollowTheirKeysThroughAnEdit) {
  Opacity->SelectKey(1, true);
  Opacity->SelectKey(2, true);
  EXPECT_EQ(Opacity->GetSelection(), tsKeys);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, true}));
  // Indices outside the keys, on either side, answer false; SelectKey throws for one it does not
  // have.
  EXPECT_FALSE(Opacity->IsKeySelected(-1));
  EXPECT_FALSE(Opacity->IsKeySelected(3));

  // The first key goes: the selected ones move to 0 and 1.
  Value->DeleteKey(0);
  Root.Bind(Document.get());
  EXPECT_EQ(Opacity->GetSelection(), tsKeys);
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true}));
  EXPECT_EQ(Opacity->GetSelectedKeys().size(), 2u);

  // One selected key goes: the other stays, at its new index.
  Value->DeleteKey(0);
  // Only the key of frame 30 is left. It began at index 2 and is now at 0.
  Root.Bind(Document.get());
  EXPECT_EQ(Selected(), (std::vector<bool>{true}));
  EXPECT_EQ(Opacity->GetSelection(), tsKeys);

  // None survives: the row stays selected as a whole.
  Value->DeleteKey(0);
  Root.Bind(Document.get());
  EXPECT_EQ(Opacity->GetSelection(), tsRow);
  EXPECT_TRUE(Opacity->GetSelectedKeys().empty());
}

TEST_F(TimelineTreeKeys, AKeyMadeAfterASelectedKeyWasFreedIsNotSelected) {
  // Each case frees the selected middle key and makes a new one; the
  // allocator commonly gives the new key the freed key's memory.
  const struct {
    const char* Name;
    // Both frames lie between 10 and 30, so the new key lands at index 1, just where the selected
    // one was. Neither index, frame nor address may therefore pass for identity.
    int32_t NewFrame;
    std::vector<bool> Expected;
  } Cases[] = {
      {"at the freed key's frame", 20, {false, false, false}},
      {"at another frame", 25, {false, false, false}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Opacity->SelectKey(1, true);
    Value->DeleteKey(1);
    Value->AddKey(Case.NewFrame);
    ASSERT_EQ(Value->GetKeyCount(), 3);
    Root.Bind(Document.get());
    EXPECT_EQ(Selected(), Case.Expected);
    // No selected key survived: the row is selected as a whole.
    EXPECT_EQ(Opacity->GetSelection(), tsRow);
    // The cases share one row and one value, so the whole-row state left by this case is cleared
    // before the next begins.
    Opacity->SetSelection(UiTimelineTree::tsNone);
  }
}

TEST_F(TimelineTreeKeys, TheStatesMoveByTheSelectionRules) {
  // Deselecting the only key leaves nothing selected, not the row.
  Opacity->SetSelection(tsRow);
  Opacity->SelectKey(2, true);
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, true}));
  Opacity->SelectKey(2, false);
  EXPECT_EQ(Opacity->GetSelection(), UiTimelineTree::tsNone);
  EXPECT_TRUE(Opacity->GetSelectedKeys().empty());
  // Deselecting outside the key state changes nothing.
  Opacity->SetSelection(tsRow);
  Opacity->SelectKey(0, false);
  EXPECT_EQ(Opacity->GetSelection(), tsRow);

  // Single keys are selected only through SelectKey.
  struct TCase {
    TTimelineNode* Node;
    TTimelineSelection Set;
    // What GetSelection reports afterwards. Asking for tsKeys stores tsNone, even on a row that
    // has keys, because no key was named.
    TTimelineSelection Stored;
  };
  TTimelineNode& Layer = TimelineChild(Root, 0);
  for (const TCase& Case : std::vector<TCase>{{&Layer, tsKeys, UiTimelineTree::tsNone},
                                              {&Layer, tsRow, tsRow},
                                              {&Root, tsKeys, UiTimelineTree::tsNone},
                                              {Opacity, tsKeys, UiTimelineTree::tsNone},
                                              {Opacity, tsRow, tsRow},
                                              {Opacity, UiTimelineTree::tsNone, UiTimelineTree::tsNone}}) {
    Case.Node->SetSelection(Case.Set);
    EXPECT_EQ(Case.Node->GetSelection(), Case.Stored) << Case.Node->GetCaption() << " " << int(Case.Set);
  }
  // A container has no keys to select.
  Layer.SetSelection(UiTimelineTree::tsNone);
  // On a container this does nothing and does not throw, unlike the unbound value row in the next
  // test.
  Layer.SelectKey(0, true);
  EXPECT_EQ(Layer.GetSelection(), UiTimelineTree::tsNone);
  EXPECT_FALSE(Layer.IsKeySelected(0));

  // A new selection of keys drops the whole-row state; SetSelection drops
  // the keys.
  Opacity->SelectKey(0, true);
  Opacity->SetSelection(tsRow);
  EXPECT_TRUE(Opacity->GetSelectedKeys().empty());
  EXPECT_FALSE(Opacity->IsKeySelected(0));
}

TEST_F(TimelineTreeKeys, SelectingWithoutAValueRaises) {
  // This row is never bound, so it has no value whose keys could be selected. The call has to
  // throw before it changes the selection state.
  TObjectTimelineNode Unbound("Loose", "", false, 0);
  EXPECT_THROW(Unbound.SelectKey(0, true), EInvalidCast);
  EXPECT_EQ(Unbound.GetSelection(), UiTimelineTree::tsNone);
  // A key index the value does not have leaves the selection as it was.
  Opacity->SelectKey(1, true);
  // The value has three keys, so 7 is out of range. The exception's type is left open; what
  // matters is that key 1 stays selected.
  EXPECT_ANY_THROW(Opacity->SelectKey(7, true));
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false}));
}
