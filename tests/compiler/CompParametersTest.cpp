/*
 * Makes parameter descriptions singly and in lists and checks their captions, lookup keys,
 * starting values and clamped defaults, all without building value objects. The later tests work
 * on TParamInfoList, which finds entries by name and category, stores aliases and borrows a
 * parent's descriptions through Inherit. Borrowed entries still belong to the parent, so a list
 * that lends descriptions is declared before its child and outlives it. Plug-in references are
 * stood in for by a small fake that counts its living instances, which lets a test see who freed
 * what.
 */
#include "compiler/CompParameters.h"

#include <gtest/gtest.h>

#include "compiler/CompLiteralsKinds.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// Position given to descriptions whose place does not matter. Tests that must tell two places
// apart use a second one, such as {9, 1} or {12, 4}.
const TSourcePosition ParametersAt{3, 7};

// A reference that does nothing but name a class and count itself. The count is how the plug-in
// test sees that a refused reference was destroyed.
class TFakeReference : public TClassParamReference {
public:
  // Static, so it is shared by the whole program and not reset between tests; a test sets it to 0
  // before it starts counting.
  static inline int Alive = 0;
  explicit TFakeReference(TAbstractClassDeclaration* Class) : FClass(Class) { ++Alive; }
  ~TFakeReference() override { --Alive; }

  TAbstractClassDeclaration* GetClass() override { return FClass; }
  // Matching by file and class name is switched off; the tests here compare the pointer from
  // GetClass instead.
  bool Matches(const std::string&, const std::string&) override { return false; }
  void EmbedEntries(TEmbeddedEntryWriter*) override {}
  // Ignores the context and keeps the same class. The copy runs through the constructor, so it
  // raises Alive as well.
  std::unique_ptr<TClassParamReference> Clone(ICompilerContext*) override {
    return std::make_unique<TFakeReference>(FClass);
  }

private:
  // Not owned: destroying the reference leaves the class alone.
  TAbstractClassDeclaration* FClass;
};

// Callers pass the temporary's .get() straight to SetDefaultValue, so the literal dies at the end
// of that statement. Reading the default afterwards therefore also proves that the description
// kept its own copy of the text.
std::unique_ptr<TComplexLiteral> ParametersComplex(const std::string& Text) {
  auto Literal = std::make_unique<TComplexLiteral>();
  Literal->SetText(Text);
  return Literal;
}

// Set from text rather than from a number, because "1.50" and "1.5" are the same number but
// different defaults to these tests.
std::unique_ptr<TFloatLiteral> ParametersFloat(const std::string& Text) {
  auto Literal = std::make_unique<TFloatLiteral>();
  Literal->SetText(Text);
  return Literal;
}

// Cuts at each comma and keeps empty pieces, so the result has at least one element: "" gives one
// empty name and "a," gives "a" and "".
std::vector<std::string> Split(const std::string& CommaText) {
  std::vector<std::string> Names;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = CommaText.find(',', Start);
    // Without a further comma, Comma is npos and the count is far too large; substr clips it to
    // the end of the text. For "sin,cabs" the first pass takes 3 characters from 0, the second the
    // rest from 4.
    Names.push_back(CommaText.substr(Start, Comma - Start));
    if (Comma == std::string::npos) return Names;
    Start = Comma + 1;
  }
}

}  // namespace

// The numbered caption needs one fitting letter, in either case, and one digit in range: p3 and P6
// get it, while 7, 0, two digits, a non-digit or another letter leave the name as it was written.
TEST(CompParameters, CaptionsOfNumberedParametersAndFunctions) {
  EXPECT_EQ(TComplexParamInfo("p3", ParametersAt).GetCaption(), "Parameter 3");
  EXPECT_EQ(TComplexParamInfo("P6", ParametersAt).GetCaption(), "Parameter 6");
  for (const char* Name : {"p7", "p0", "px", "p12", "q1"}) EXPECT_EQ(TComplexParamInfo(Name, ParametersAt).GetCaption(), Name);
  // The kind counts too: a real parameter named p1 keeps its plain name.
  EXPECT_EQ(TFloatParamInfo("p1", ParametersAt).GetCaption(), "p1");

  // Functions follow the same scheme with a shorter range: 4 is still numbered, 5 and 0 are not,
  // and mixed case such as fN is accepted.
  EXPECT_EQ(TComplexFuncParamInfo("fn2", ParametersAt).GetCaption(), "Function 2");
  EXPECT_EQ(TComplexFuncParamInfo("FN4", ParametersAt).GetCaption(), "Function 4");
  EXPECT_EQ(TComplexFuncParamInfo("fN1", ParametersAt).GetCaption(), "Function 1");
  EXPECT_EQ(TComplexFuncParamInfo("FN5", ParametersAt).GetCaption(), "FN5");
  EXPECT_EQ(TComplexFuncParamInfo("fn0", ParametersAt).GetCaption(), "fn0");
  // A colour function gets no numbered caption even when its name would fit.
  EXPECT_EQ(TColorFuncParamInfo("fn1", ParametersAt).GetCaption(), "fn1");
}

// A key is one letter for the category, p or f, followed by the name in upper case. The letter
// keeps a parameter and a function of the same name apart, and the folding makes lookups ignore
// case.
TEST(CompParameters, KindsCategoriesAndKeys) {
  EXPECT_EQ(MakeParamKey("abc", tyFloat), "pABC");
  EXPECT_EQ(MakeParamKey("fn1", tyFunction), "fFN1");
  EXPECT_EQ(MakeParamKey("merge", tyColorFunction), "fMERGE");
  // Only a..z are folded.
  EXPECT_EQ(MakeParamKey("x_\xC3\xA4", tyHeading), "pX_\xC3\xA4");

  EXPECT_EQ(TBoolParamInfo("a", ParametersAt).GetKind(), tyBool);
  EXPECT_EQ(TIntParamInfo("a", ParametersAt).GetKind(), tyInt);
  EXPECT_EQ(TColorParamInfo("a", ParametersAt).GetKind(), tyColor);
  EXPECT_EQ(TClassParamInfo("a", "Shape", ParametersAt).GetKind(), tyClass);
  EXPECT_EQ(THeadingParamInfo("a", ParametersAt).GetKind(), tyHeading);
  EXPECT_EQ(TComplexFuncParamInfo("a", ParametersAt).GetCategory(), pcFunction);
  EXPECT_EQ(TColorFuncParamInfo("a", ParametersAt).GetCategory(), pcFunction);
  EXPECT_EQ(THeadingParamInfo("a", ParametersAt).GetCategory(), pcParameter);
}

// Reads descriptions straight after construction, before a setter has run.
TEST(CompParameters, StartingValues) {
  TIntParamInfo Int("i", ParametersAt);
  EXPECT_EQ(Int.GetDefault(), 0);
  // The range is symmetric, so the lowest 32-bit integer, -2147483648, lies just outside it.
  EXPECT_EQ(Int.GetMin(), -2147483647);
  EXPECT_EQ(Int.GetMax(), 2147483647);
  EXPECT_EQ(TFloatParamInfo("f", ParametersAt).GetDefault().GetText(), "0");
  EXPECT_EQ(TColorParamInfo("c", ParametersAt).GetDefault(), MakeAlphaColor(0, 255));
  EXPECT_EQ(TComplexFuncParamInfo("fn1", ParametersAt).GetDefault(), fnSin);
  EXPECT_EQ(TColorFuncParamInfo("m", ParametersAt).GetDefault(), fnMergeNormal);
  EXPECT_TRUE(THeadingParamInfo("h", ParametersAt).GetExpanded());
  // Until another default is set, a plug-in defaults to its declared class, and the position of
  // that default is the position of the declaration.
  TClassParamInfo Plugin("shape", "Shape", ParametersAt);
  EXPECT_EQ(Plugin.GetDefaultClassName(), "Shape");
  EXPECT_EQ(Plugin.GetDefaultPosition(), ParametersAt);
  EXPECT_TRUE(Plugin.GetSelectable());
  EXPECT_EQ(TParamInfo("n", ParametersAt, tyFloat).GetPosition(), ParametersAt);
}

// Tries every description kind against four literal kinds. Conversion goes only towards the wider
// type: an integer fits a real, and both fit a complex, but not the other way round. Colours,
// classes, functions and headings take none of the four.
TEST(CompParameters, DefaultValueIsTakenOnlyFromFittingLiteralKinds) {
  TBoolLiteral True(true);
  TIntLiteral Seven(7);
  auto OneHalf = ParametersFloat("1.50");
  auto OneTwo = ParametersComplex("(1, 2)");
  // The order must match the columns of TCase::Takes, as the loop uses one index for both.
  TLiteral* const Literals[] = {&True, &Seven, OneHalf.get(), OneTwo.get()};

  struct TCase {
    std::unique_ptr<TParamInfo> Info;
    bool Takes[4];  // bool, int, float, complex
  };
  TCase Cases[] = {
      {std::make_unique<TBoolParamInfo>("b", ParametersAt), {true, false, false, false}},
      {std::make_unique<TIntParamInfo>("i", ParametersAt), {false, true, false, false}},
      {std::make_unique<TFloatParamInfo>("f", ParametersAt), {false, true, true, false}},
      {std::make_unique<TComplexParamInfo>("c", ParametersAt), {false, true, true, true}},
      {std::make_unique<TColorParamInfo>("col", ParametersAt), {false, false, false, false}},
      {std::make_unique<TClassParamInfo>("cl", "Shape", ParametersAt), {false, false, false, false}},
      {std::make_unique<TComplexFuncParamInfo>("fn1", ParametersAt), {false, false, false, false}},
      {std::make_unique<TColorFuncParamInfo>("m", ParametersAt), {false, false, false, false}},
      {std::make_unique<THeadingParamInfo>("h", ParametersAt), {false, false, false, false}},
  };
  // The four literals go to the same description in turn, so an accepted one replaces the one
  // before. Only the return value is checked here; the stored text has its own test.
  for (TCase& Case : Cases)
    for (int L = 0; L < 4; ++L)
      EXPECT_EQ(Case.Info->SetDefaultValue(Literals[L]), Case.Takes[L])
          << Case.Info->GetName() << " with literal " << L;
  // A missing literal is answered with false even by a kind that takes literals.
  EXPECT_FALSE(Cases[0].Info->SetDefaultValue(nullptr));
}

TEST(CompParameters, DefaultValuesKeepTheirText) {
  TBoolParamInfo Bool("b", ParametersAt);
  TBoolLiteral True(true);
  Bool.SetDefaultValue(&True);
  EXPECT_TRUE(Bool.GetDefault());

  TFloatParamInfo Real("f", ParametersAt);
  Real.SetDefaultValue(ParametersFloat("1.50").get());
  EXPECT_EQ(Real.GetDefault().GetText(), "1.50");
  TIntLiteral Three(3);
  // An integer becomes the bare text "3", without a decimal point, and replaces the earlier "1.50"
  // completely.
  Real.SetDefaultValue(&Three);
  EXPECT_EQ(Real.GetDefault().GetText(), "3");
  // Bounds that do not move the default leave its text alone.
  Real.SetDefaultValue(ParametersFloat("1.50").get());
  Real.SetMin(1);
  Real.SetMax(2);
  EXPECT_EQ(Real.GetDefault().GetText(), "1.50");

  TComplexParamInfo Cplx("c", ParametersAt);
  Cplx.SetDefaultValue(ParametersComplex("(-1.5, 2.25)").get());
  EXPECT_EQ(Cplx.GetDefault().GetRealText(), "-1.5");
  EXPECT_EQ(Cplx.GetDefault().GetImagText(), "2.25");
  // An integer fills the real part and sets the imaginary part to "0"; the former 2.25 must not
  // survive.
  TIntLiteral Two(2);
  Cplx.SetDefaultValue(&Two);
  EXPECT_EQ(Cplx.GetDefault().GetRealText(), "2");
  EXPECT_EQ(Cplx.GetDefault().GetImagText(), "0");
}

// Each setter clamps the default at once and looks only at its own bound. The starting 0 rises to
// 5 through SetMin(5) and then drops to 3 through SetMax(3), although 3 lies below the minimum.
TEST(CompParameters, IntegerBoundsClampTheDefaultAndTheLastBoundWins) {
  TIntParamInfo Info("i", ParametersAt);
  Info.SetMin(5);
  EXPECT_EQ(Info.GetDefault(), 5);
  Info.SetMax(3);
  EXPECT_EQ(Info.GetDefault(), 3);
  // The contradictory bounds are both stored as given; neither setter adjusts the other.
  EXPECT_EQ(Info.GetMin(), 5);
  EXPECT_EQ(Info.GetMax(), 3);
}

// With names set, the default is an index into them, so three names allow 0 to 2. The clamp must
// work whichever of names and default comes first.
TEST(CompParameters, EnumerationClampsTheDefaultToItsNames) {
  TStringList Three;
  Three.SetCommaText("red,green,blue");
  TIntLiteral Seven(7);
  TIntLiteral MinusOne(-1);

  TIntParamInfo NamesLast("e", ParametersAt);
  NamesLast.SetDefaultValue(&Seven);
  EXPECT_EQ(NamesLast.GetDefault(), 7);  // no names yet: no clamp
  // Setting the names clamps a default that is already there: 7 becomes 3 - 1 = 2.
  NamesLast.SetEnum(Three);
  EXPECT_EQ(NamesLast.GetDefault(), 2);
  EXPECT_EQ(NamesLast.GetEnum().GetCount(), 3);

  TIntParamInfo NamesFirst("e", ParametersAt);
  NamesFirst.SetEnum(Three);
  NamesFirst.SetDefaultValue(&Seven);
  EXPECT_EQ(NamesFirst.GetDefault(), 2);
  NamesFirst.SetDefaultValue(&MinusOne);
  EXPECT_EQ(NamesFirst.GetDefault(), 0);

  TIntParamInfo NoNames("e", ParametersAt);
  // An empty list counts as having no names. Clamping to its last index would mean -1, so the 7 is
  // left alone.
  NoNames.SetEnum(TStringList());
  NoNames.SetDefaultValue(&Seven);
  EXPECT_EQ(NoNames.GetDefault(), 7);
}

// Real and complex bounds carry a flag that says whether they were set at all. When a bound moves
// the default, the default's text is written anew from the bound, as "0" to "2.5" here.
TEST(CompParameters, RealAndComplexBoundsClampTheDefault) {
  TFloatParamInfo Real("f", ParametersAt);
  EXPECT_FALSE(Real.GetMinValid());
  Real.SetMin(2.5L);
  EXPECT_TRUE(Real.GetMinValid());
  EXPECT_EQ(Real.GetDefault().GetText(), "2.5");
  Real.SetMax(1);
  EXPECT_TRUE(Real.GetMaxValid());
  EXPECT_EQ(Real.GetDefault().GetText(), "1");

  // The two parts are clamped separately: (5, -5) with the minimum (0, -1) gives (5, -1), and the
  // maximum (3, 10) then gives (3, -1).
  TComplexParamInfo Cplx("c", ParametersAt);
  Cplx.SetDefaultValue(ParametersComplex("(5, -5)").get());
  Cplx.SetMin(0, -1);
  EXPECT_EQ(Cplx.GetDefault().GetRealText(), "5");
  EXPECT_EQ(Cplx.GetDefault().GetImagText(), "-1");
  Cplx.SetMax(3, 10);
  EXPECT_EQ(Cplx.GetDefault().GetRealText(), "3");
  EXPECT_EQ(Cplx.GetDefault().GetImagText(), "-1");
  EXPECT_TRUE(Cplx.GetMinValid());
  EXPECT_TRUE(Cplx.GetMaxValid());
  EXPECT_EQ(Cplx.GetMaxImag(), 10);
}

// The names are found by function number, so the comma text has to stay in step with the order of
// the function constants; a name inserted in the wrong place would shift all that follow.
TEST(CompParameters, FunctionNameListsMatchTheBuiltInFunctions) {
  // This local hides the helper function of the same name for the rest of the test.
  const auto ParametersComplex = Split(GetFuncParamNames(tyFunction));
  const auto Color = Split(GetFuncParamNames(tyColorFunction));
  // The sizes are asserted rather than expected, because the lookups below would read past the end
  // of a shorter list.
  ASSERT_EQ(static_cast<int32_t>(ParametersComplex.size()), ComplexFuncParamCount);
  ASSERT_EQ(static_cast<int32_t>(Color.size()), ColorFuncParamCount);
  EXPECT_EQ(ParametersComplex[fnSin], "sin");
  EXPECT_EQ(ParametersComplex[fnCAbs_User], "cabs");
  EXPECT_EQ(ParametersComplex[fnRound], "round");
  // Colour functions continue the numbering of the complex ones, so 29 is taken off to get an
  // index into their own list.
  EXPECT_EQ(Color[fnMergeNormal - 29], "normal");
  EXPECT_EQ(Color[fnMergeHSLAddition - 29], "hsladdition");
  EXPECT_EQ(Color[fnMergeBlue - 29], "blue");
  EXPECT_EQ(fnMergeNormal, ComplexFuncParamCount);
  EXPECT_EQ(GetFuncParamNames(tyInt), "");
}

// A heading is unnamed in just one case: it has a text but an empty caption. With both empty it
// counts as named again.
TEST(CompParameters, HeadingsWithOnlyATextAreNotNamed) {
  THeadingParamInfo Heading("h", ParametersAt);
  EXPECT_TRUE(Heading.IsNamedHeading());
  Heading.SetText("Some words");
  EXPECT_TRUE(Heading.IsNamedHeading());  // the caption is still the name
  Heading.SetCaption("");
  EXPECT_FALSE(Heading.IsNamedHeading());
  Heading.SetText("");
  EXPECT_TRUE(Heading.IsNamedHeading());
}

TEST(CompParameters, PluginReferencesMustDescendFromTheDeclaredClass) {
  TFakeClass Base("Shape", "/home/u/Formulas/Lib/Shapes.kcl");
  TFakeClass Derived("Circle", "/home/u/Formulas/Lib/Shapes.kcl", &Base);
  TFakeClass Other("Gradient", "");
  TClassParamInfo Info("shape", "Shape", ParametersAt);
  Info.SetDeclaredClass(&Base);
  // The reference text is the file name without its folders, a colon and the class name. A class
  // without a file, as Gradient below, gives the class name alone.
  EXPECT_EQ(Info.GetDeclaredReference(), "Shapes.kcl:Shape");
  TClassParamInfo BuiltIn("o", "Gradient", ParametersAt);
  BuiltIn.SetDeclaredClass(&Other);
  EXPECT_EQ(BuiltIn.GetDeclaredReference(), "Gradient");

  // Counting starts here, so the 1 checked later stands for the accepted default and nothing else.
  TFakeReference::Alive = 0;
  Info.SetDefaultReference(std::make_unique<TFakeReference>(&Derived));
  EXPECT_EQ(Info.GetDefaultReference()->GetClass(), &Derived);

  const TSourcePosition Elsewhere{9, 1};
  // Caught by hand instead of with EXPECT_THROW because the code, position and message are
  // checked. The position is the one passed to CheckCompatible, not the declaration's.
  try {
    // Only lent to the check. Unwinding destroys it before the handler runs, so it does not
    // disturb the later count.
    TFakeReference Wrong(&Other);
    Info.CheckCompatible(&Wrong, Elsewhere);
    FAIL() << "an unrelated class was accepted";
  } catch (const EClassIncompatibleError& E) {
    EXPECT_EQ(E.GetCode(), ceTypeError);
    EXPECT_EQ(E.GetPosition(), Elsewhere);
    EXPECT_STREQ(E.what(), "Incompatible types: Gradient does not descend from Shape");
  }
  // A refused default is freed and the old one stays.
  EXPECT_THROW(Info.SetDefaultReference(std::make_unique<TFakeReference>(&Other)), EClassIncompatibleError);
  EXPECT_EQ(TFakeReference::Alive, 1);
  EXPECT_EQ(Info.GetDefaultReference()->GetClass(), &Derived);

  Info.SetDefaultClassName("Circle", Elsewhere);
  EXPECT_EQ(Info.GetDefaultClassName(), "Circle");
  EXPECT_EQ(Info.GetDefaultPosition(), Elsewhere);
}

TEST(CompParameters, ParametersAndFunctionsShareNamesInOneList) {
  TParamInfoList List;
  List.Add(std::make_unique<TComplexFuncParamInfo>("x", ParametersAt));
  List.Add(std::make_unique<TFloatParamInfo>("x", ParametersAt));
  List.Add(std::make_unique<TIntParamInfo>("Count", ParametersAt));
  EXPECT_EQ(List.GetCount(), 3);
  // With both categories allowed the parameter at 1 wins over the function at 0, so the category
  // decides before the order in the list.
  EXPECT_EQ(List.IndexOf("X", {pcParameter, pcFunction}), 1);
  EXPECT_EQ(List.IndexOf("x", {pcFunction}), 0);
  EXPECT_EQ(List.IndexOf("count", {pcParameter}), 2);
  EXPECT_EQ(List.IndexOf("count", {pcFunction}), -1);
  EXPECT_EQ(List.IndexOf("missing", {pcParameter, pcFunction}), -1);
  // An empty set of categories finds nothing, even for a name that exists twice.
  EXPECT_EQ(List.IndexOf("x", {}), -1);

  // Deleting moves the later entries down, so the lookup has to follow: Count goes from 2 to 1.
  List.Delete(0);
  EXPECT_EQ(List.IndexOf("x", {pcFunction}), -1);
  EXPECT_EQ(List.IndexOf("count", {pcParameter}), 1);

  // An alias is kept as plain text and its target is not checked; this list has no shape at all.
  List.SetAlias("zoom", "shape.size");
  EXPECT_EQ(List.GetAlias("zoom"), "shape.size");
  EXPECT_EQ(List.GetAlias("other"), "");
  List.Clear();
  EXPECT_EQ(List.GetCount(), 0);
  EXPECT_EQ(List.GetAlias("zoom"), "");
}

TEST(CompParameters, InheritPutsTheParentsDescriptionsFirst) {
  TParamInfoList Parent;
  Parent.Add(std::make_unique<TFloatParamInfo>("b", ParametersAt));
  Parent.Add(std::make_unique<TIntParamInfo>("c", ParametersAt));
  Parent.Add(std::make_unique<TComplexFuncParamInfo>("fn1", ParametersAt));
  TParamInfo* ParentB = Parent.GetItem(0);

  TParamInfoList Child;
  Child.Add(std::make_unique<TBoolParamInfo>("a", ParametersAt));
  // The three borrowed descriptions go in front, so the child's own "a" moves from index 0 to 3.
  Child.Inherit(&Parent);
  ASSERT_EQ(Child.GetCount(), 4);
  EXPECT_EQ(Child.GetInheritedCount(), 3);
  EXPECT_FALSE(Child.GetHasOverrides());
  // The same object, not a copy: changes to the parent's description are seen through the child.
  EXPECT_EQ(Child.GetItem(0), ParentB);
  EXPECT_EQ(Child.GetItem(3)->GetName(), "a");
  EXPECT_EQ(Child.IndexOf("A", {pcParameter}), 3);
  EXPECT_EQ(Child.IndexOf("fn1", {pcFunction}), 2);

  // Clearing gives the borrowed descriptions back without freeing them.
  Child.Clear();
  EXPECT_EQ(Child.GetInheritedCount(), 0);
  EXPECT_EQ(ParentB->GetName(), "b");
  EXPECT_EQ(Parent.GetCount(), 3);

  TParamInfoList Empty;
  Child.Add(std::make_unique<TBoolParamInfo>("a", ParametersAt));
  Child.Inherit(&Empty);
  EXPECT_EQ(Child.GetCount(), 1);
  EXPECT_EQ(Child.GetInheritedCount(), 0);
}

// The names A and a count as equal, so the child keeps its own description and borrows only b. Two
// entries remain instead of three, with the borrowed one first.
TEST(CompParameters, AnOverrideKeepsTheOwnDescriptionOfTheSameKind) {
  TParamInfoList Parent;
  Parent.Add(std::make_unique<TFloatParamInfo>("a", ParametersAt));
  Parent.Add(std::make_unique<TFloatParamInfo>("b", ParametersAt));
  TParamInfoList Child;
  TParamInfo* OwnA = Child.GetItem(Child.Add(std::make_unique<TFloatParamInfo>("A", TSourcePosition{5, 2})));
  Child.Inherit(&Parent);
  ASSERT_EQ(Child.GetCount(), 2);
  EXPECT_TRUE(Child.GetHasOverrides());
  EXPECT_EQ(Child.GetInheritedCount(), 1);
  EXPECT_EQ(Child.GetItem(0)->GetName(), "b");
  EXPECT_EQ(Child.GetItem(1), OwnA);
  EXPECT_EQ(Child.IndexOf("a", {pcParameter}), 1);
}

TEST(CompParameters, AnOverrideOfAnotherKindRaisesAtTheDerivedDescription) {
  TParamInfoList Parent;
  Parent.Add(std::make_unique<TFloatParamInfo>("z", ParametersAt));
  // The clash comes second on purpose: Inherit meets the harmless z first, and the checks below
  // show that z is not left behind in the child after the error.
  Parent.Add(std::make_unique<TFloatParamInfo>("a", ParametersAt));
  TParamInfoList Child;
  const TSourcePosition OwnAt{12, 4};
  Child.Add(std::make_unique<TIntParamInfo>("a", OwnAt));
  try {
    Child.Inherit(&Parent);
    FAIL() << "a kind clash was accepted";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceTypeError);
    EXPECT_EQ(E.GetPosition(), OwnAt);
    EXPECT_STREQ(E.what(), "Incompatible types");
  }
  // The list is as it was.
  ASSERT_EQ(Child.GetCount(), 1);
  EXPECT_EQ(Child.GetItem(0)->GetName(), "a");
  EXPECT_EQ(Child.GetInheritedCount(), 0);
  EXPECT_FALSE(Child.GetHasOverrides());
  EXPECT_EQ(Child.IndexOf("z", {pcParameter}), -1);
}

// Sorting puts borrowed and own entries in any order, so ownership cannot be read from the index.
// Case is ignored: by plain character codes Beta would come before alpha.
TEST(CompParameters, SortingMixesInheritedDescriptionsWithoutFreeingThem) {
  TParamInfoList Parent;
  Parent.Add(std::make_unique<TFloatParamInfo>("zeta", ParametersAt));
  Parent.Add(std::make_unique<TFloatParamInfo>("Beta", ParametersAt));
  TParamInfoList Child;
  Child.Add(std::make_unique<TFloatParamInfo>("alpha", ParametersAt));
  Child.Add(std::make_unique<TFloatParamInfo>("gamma", ParametersAt));
  Child.Inherit(&Parent);
  Child.SortByCaption();
  const char* const Order[] = {"alpha", "Beta", "gamma", "zeta"};
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Child.GetItem(I)->GetCaption(), Order[I]);
  // The lookup follows the new order; zeta was at 0 before the sort.
  EXPECT_EQ(Child.IndexOf("ZETA", {pcParameter}), 3);

  // The first two are now an own and an inherited one: deleting frees only the own.
  Child.Delete(1);  // Beta, borrowed
  Child.Delete(0);  // alpha, own
  // Deleting Beta lowered the count of borrowed entries from 2 to 1; deleting alpha, an own entry,
  // did not touch it.
  EXPECT_EQ(Child.GetInheritedCount(), 1);
  Child.Clear();
  EXPECT_EQ(Parent.GetItem(0)->GetName(), "zeta");
  EXPECT_EQ(Parent.GetItem(1)->GetName(), "Beta");
}
