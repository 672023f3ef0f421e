// Import of Fractint parameter entries into a layer, with small formula,
// coloring and transformation files in a temporary formula folder.

#include "fractal/FracImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompParametersValues.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenSetup.h"
#include "general/HugeOper.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string.
std::string ImportReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Looks among both ordinary parameters and function parameters, and returns null for an unknown
// name. The typed readers below cast the result without a check, so the caller has to know the
// parameter's type.
TParam* Param(TAbstractFormula* Slot, const std::string& Name) {
  TParamList* List = Slot->GetParams();
  const int32_t I = List->IndexOfParam(Name, TParamCategories{pcParameter, pcFunction});
  return I < 0 ? nullptr : List->GetParam(I);
}

int32_t IntOf(TAbstractFormula* Slot, const std::string& Name) {
  TParam* P = Param(Slot, Name);
  if (P == nullptr) ADD_FAILURE() << "no parameter " << Name;
  // ADD_FAILURE does not leave the function, so a value is still needed. This one matches no
  // expectation in the tests.
  return P == nullptr ? -12345 : static_cast<TIntParam*>(P)->GetTypedValue()->GetValue();
}

bool BoolOf(TAbstractFormula* Slot, const std::string& Name) {
  return static_cast<TBoolParam*>(Param(Slot, Name))->GetTypedValue()->GetValue() != 0;
}

long double FloatOf(TAbstractFormula* Slot, const std::string& Name) {
  return static_cast<TFloatParam*>(Param(Slot, Name))->GetTypedValue()->GetValue();
}

// Compares as text, joined by a slash as in a Fractint entry, so the digits are checked as they
// were taken over and not after rounding.
std::string ComplexOf(TAbstractFormula* Slot, const std::string& Name) {
  IComplexValue* V = static_cast<TComplexParam*>(Param(Slot, Name))->GetTypedValue();
  return V->GetRealText() + "/" + V->GetImagText();
}

// The value is a position in the comma separated list of GetFuncParamNames, which is why the tests
// look up the expected number by name.
int32_t FunctionOf(TAbstractFormula* Slot, const std::string& Name) {
  return static_cast<TFuncParam*>(Param(Slot, Name))->GetTypedValue()->GetValue();
}

// Drops the folder, which is a temporary one, and gives for example "Fractint.kxm:mandel".
std::string EntryOf(TAbstractFormula* Slot) {
  return fs::path(Slot->GetFileName()).filename().string() + ":" + Slot->GetEntryName();
}

// Every test gets its own copies of the formula files, its own gradient folder and a fresh layer.
// Import is the usual way in; the tests of whole documents build a fractal of their own.
class FractintImport : public TSlotFixture {
protected:
  FractintImport() : TSlotFixture("com.korvexalinth.fracimport.test/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    for (const char* Name : {"Fractint.kxm", "Fractint.kcl", "Fractint.kxf", "Shapes.kxm"})
      Write(Name, ImportReadFile(std::string(KX_TEST_DATA_DIR) + "/fractint/" + Name));
    Gradients = Home.Folder + "/gradients";
    // The sub folder has to exist for the palette name "@sub/../pal.map" to resolve.
    fs::create_directories(Gradients + "/sub");
    GetConfigManager()->GetFolder()->SetFolder(foGradient, Gradients);
    // 640 by 480 has the aspect 0.75. The image sizes and the stretch expected in the view window
    // test are worked out from these two numbers.
    GetConfigManager()->GetFractal()->DefaultWidth = 640;
    GetConfigManager()->GetFractal()->DefaultHeight = 480;
    NewLayer();
  }
  void NewLayer() {
    // The old layer goes first, so that two layers never share the document's container and update
    // rectangles.
    Layer.reset();
    Layer = std::make_unique<TLayer>(&Document.Container, &Document.UpdateRects, &Document.Policy, cpNormal);
    Layer->SetSize(64, 48);
    Layer->EndUpdate("");
  }
  void TearDown() override {
    // The layer is released before the base class takes down what SetUp built.
    Layer.reset();
    TSlotFixture::TearDown();
  }

  // Imports the items of Text (one Fractint entry's body) into a new layer.
  void Import(const std::string& Text, bool UseImageSize = false) {
    // A new layer for each call keeps one table row from seeing what an earlier row set, also when
    // that import threw halfway.
    NewLayer();
    auto Reader = TParReader::CreateFromText<TRecordingParReader>("frac {\r\n" + Text + "\r\n}\r\n");
    // The importer expects the first item to be read already. It gets that item as an argument and
    // takes the others from the reader itself.
    const std::string First = Reader->ReadItem();
    TFractintImporter Importer(nullptr);
    Importer.SetUseImageSize(UseImageSize);
    // The size is only recorded. ImageSize keeps its old value when the importer does not report
    // one, so a test that checks this sets it to zero first.
    Importer.SetImageSizeHandler([this](int32_t W, int32_t H) { ImageSize = {W, H}; });
    Importer.ImportLayer(*Layer, *Reader, First);
  }

  // Names in the order of the mapping's list. Imports put "ViewWindow" at index 0, so an added
  // transformation is found at index 1.
  std::vector<std::string> Transforms() const {
    std::vector<std::string> Names;
    TTransformList* List = Layer->GetMapping()->GetTransforms();
    for (int32_t I = 0; I < List->GetCount(); ++I) Names.push_back(List->GetItem(I)->GetEntryName());
    return Names;
  }
  TTransform* Transform(int32_t I) const { return Layer->GetMapping()->GetTransforms()->GetItem(I); }

  // The first channel rises from 0 to 255 while the third falls from 255 to 0. Both are straight
  // lines, so the palette reduces to the two gradient nodes that the test of map files expects.
  std::string WriteMap(const std::string& Name) {
    std::string Text;
    for (int I = 0; I < 256; ++I) Text += std::to_string(I) + " 0 " + std::to_string(255 - I) + "\n";
    const std::string Path = Gradients + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Text;
    return Path;
  }

  TFakeEngineInstaller Engines;
  TLayerDocument Document;
  // Declared after Document, whose members it points to, so it is also destroyed before it.
  std::unique_ptr<TLayer> Layer;
  std::string Gradients;
  std::pair<int32_t, int32_t> ImageSize{0, 0};
};

TEST_F(FractintImport, TypeOnlyGivesTheFractintSlotsWithSmoothColorings) {
  Import("type=mandel");
  EXPECT_EQ(EntryOf(Layer->GetFormula()), "Fractint.kxm:mandel");
  // The layer stores one less than Fractint's limit. Without a maxiter item that is the default of
  // 150, giving 149, just as maxiter=500 gives 499 in the next test.
  EXPECT_EQ(Layer->GetFormula()->GetMaxIterations()->GetValue(), 149);
  EXPECT_EQ(EntryOf(Layer->GetInsideColoring()), "Fractint.kcl:inside");
  EXPECT_EQ(EntryOf(Layer->GetOutsideColoring()), "Fractint.kcl:outside");
  EXPECT_EQ(Layer->GetInsideColoring()->GetTransferFunction()->GetValue(), 1);
  EXPECT_EQ(Transforms(), std::vector<std::string>{"ViewWindow"});
  EXPECT_TRUE(BoolOf(Layer->GetInsideColoring(), "smooth"));
  EXPECT_TRUE(BoolOf(Layer->GetOutsideColoring(), "smooth"));
  // The plain outside coloring with the defaults of the import.
  EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "outside"), 1);
  EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "n"), 1);
  EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "biomorph"), -1);
  EXPECT_EQ(FloatOf(Layer->GetFormula(), "bailout"), 4.0L);
  // An import must end every update it began. The tests of failing imports check the same after an
  // exception.
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
}

// Keys and keyword values are written in mixed case here. The unknown key at the end is skipped
// without an error.
TEST_F(FractintImport, KeysAndValuesIgnoreCaseExceptNames) {
  Import("TYPE=Julia MaxIter=500 Params=0.25/-0.5 Bailout=16 BAILOUTEST=Manh Inside=ZMag unknown=1");
  EXPECT_EQ(EntryOf(Layer->GetFormula()), "Fractint.kxm:julia");
  EXPECT_EQ(Layer->GetFormula()->GetMaxIterations()->GetValue(), 499);
  EXPECT_EQ(ComplexOf(Layer->GetFormula(), "seed"), "0.25/-0.5");
  EXPECT_EQ(FloatOf(Layer->GetFormula(), "bailout"), 16.0L);
  EXPECT_EQ(IntOf(Layer->GetFormula(), "test"), 5);
  EXPECT_EQ(IntOf(Layer->GetInsideColoring(), "inside"), 1);
}

// Fractint.kxm serves when no formula file is given. The order of the items counts: a formulafile
// item takes effect only when it stands before the formulaname.
TEST_F(FractintImport, FormulaFileFormulasAreSelectedAfterEveryItem) {
  struct TCase {
    const char* Text;
    const char* Entry;
  };
  const TCase Cases[] = {
      {"type=formula formulaname=Spiral", "Fractint.kxm:Spiral"},
      {"type=formula formulafile=Shapes.kxm formulaname=Spiral", "Shapes.kxm:Spiral"},
      // The name is looked up before the file is known.
      {"type=formula formulaname=Spiral formulafile=Shapes.kxm", "Fractint.kxm:Spiral"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Import(Case.Text);
    EXPECT_EQ(EntryOf(Layer->GetFormula()), Case.Entry);
  }
}

// Values fill the complex parameters as real and imaginary parts, 1/2 for p1 and 3/4 for p2, and
// function names go to fn1 and fn2 by position. The fifth value and the third function left over
// here cause no error.
TEST_F(FractintImport, FormulaFileParametersComeInPairsAndFunctionsByNumber) {
  Import("type=formula formulaname=Spiral params=1/2/3/4/5 function=cos/exp/sqr");
  EXPECT_EQ(ComplexOf(Layer->GetFormula(), "p1"), "1/2");
  EXPECT_EQ(ComplexOf(Layer->GetFormula(), "p2"), "3/4");
  const std::string Names = GetFuncParamNames(tyFunction);
  TStringList List;
  List.SetCommaText(Names);
  EXPECT_EQ(FunctionOf(Layer->GetFormula(), "fn1"), List.IndexOf("cos"));
  EXPECT_EQ(FunctionOf(Layer->GetFormula(), "fn2"), List.IndexOf("exp"));
}

// The type fn(z*z) is stored as the entry fn[z*z], so the parentheses must be replaced before the
// lookup or the entry is not found.
TEST_F(FractintImport, TypeNamesWithParenthesesAreLookedUpWithBrackets) {
  Import("type=fn(z*z) function=cos");
  EXPECT_EQ(EntryOf(Layer->GetFormula()), "Fractint.kxm:fn[z*z]");
  TStringList List;
  List.SetCommaText(GetFuncParamNames(tyFunction));
  EXPECT_EQ(FunctionOf(Layer->GetFormula(), "fn1"), List.IndexOf("cos"));
}

TEST_F(FractintImport, FunctionParametersWithoutANameKeepTheirFunction) {
  TStringList List;
  List.SetCommaText(GetFuncParamNames(tyFunction));
  Import("type=lambdafn");
  EXPECT_EQ(FunctionOf(Layer->GetFormula(), "fn1"), List.IndexOf("sin"));
  // A name the function list does not know is a malformed value.
  EXPECT_THROW(Import("type=lambdafn function=cosxx"), EInvalidParFile);
  // The exception comes in the middle of an import, yet no update may stay open.
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
}

TEST_F(FractintImport, FractintTypeParametersFollowDeclarationOrder) {
  // A single value left for a complex parameter gives it imaginary 0.
  Import("type=lambdafn params=0.5 function=exp");
  EXPECT_EQ(ComplexOf(Layer->GetFormula(), "lambda"), "0.5/0");
  // The single value is used up by the complex parameter declared first, so the bailout after it
  // keeps its default.
  EXPECT_EQ(FloatOf(Layer->GetFormula(), "bailout"), 4.0L);
}

TEST_F(FractintImport, OutsideModes) {
  struct TCase {
    const char* Value;
    int32_t Mode;
    int32_t Color;
  };
  // A number within the 256 colours selects mode 0 and becomes the colour. 256 is just outside and
  // falls back to mode 1 with colour 1, as an unknown word does.
  const TCase Cases[] = {{"7", 0, 7}, {"summ", 5, 1}, {"real", 2, 1}, {"atan", 6, 1}, {"256", 1, 1}, {"other", 1, 1}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    Import(std::string("type=mandel outside=") + Case.Value);
    EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "outside"), Case.Mode);
    EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "n"), Case.Color);
  }
}

TEST_F(FractintImport, InsideModes) {
  struct TCase {
    const char* Value;
    int32_t Mode;
  };
  const TCase Cases[] = {{"bof60", 2}, {"bof61", 3}, {"epsiloncross", 4}, {"period", 5}, {"maxiter", 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    Import(std::string("type=mandel inside=") + Case.Value);
    EXPECT_EQ(IntOf(Layer->GetInsideColoring(), "inside"), Case.Mode);
  }
  // A plain number gives mode 0 and is kept as the colour, even when it is negative.
  Import("type=mandel inside=-1");
  EXPECT_EQ(IntOf(Layer->GetInsideColoring(), "inside"), 0);
  EXPECT_EQ(IntOf(Layer->GetInsideColoring(), "n"), -1);
}

TEST_F(FractintImport, DecompositionCountsHalvings) {
  struct TCase {
    const char* Value;
    int32_t Halvings;
  };
  // The result is the base 2 logarithm less one: 256 is 2 to the 8th and gives 7, and 2 gives 0.
  // The value 100000 would give 15 and is limited to 8.
  for (const TCase& Case : {TCase{"256", 7}, TCase{"2", 0}, TCase{"4", 1}, TCase{"100000", 8}}) {
    SCOPED_TRACE(Case.Value);
    Import(std::string("type=mandel logmap=yes decomp=") + Case.Value);
    EXPECT_EQ(EntryOf(Layer->GetOutsideColoring()), "Fractint.kcl:decomp");
    EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "decomp"), Case.Halvings);
    EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "logmap"), 1);
    EXPECT_TRUE(BoolOf(Layer->GetOutsideColoring(), "smooth"));
  }
}

TEST_F(FractintImport, PotentialBailout) {
  struct TCase {
    const char* Text;
    long double Bailout;
  };
  // The third number is the bailout, and it may be 0 or absent. The last two rows show which item
  // decides: a bailout item counts when the potential has none, while a nonzero one in the
  // potential replaces an earlier bailout item.
  const TCase Cases[] = {
      {"potential=255/2/100", 100},
      // Fractint's 0 means the default: no potential bailout.
      {"potential=255/2/0", 4},
      {"potential=255/2", 4},
      {"potential=255/2/0 bailout=10", 10},
      {"bailout=10 potential=255/2/50", 50},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Import(std::string("type=mandel ") + Case.Text);
    EXPECT_EQ(FloatOf(Layer->GetFormula(), "bailout"), Case.Bailout);
    // The potential also picks the outside coloring. Its first two numbers become maxcol and
    // slope, whatever the third one is.
    EXPECT_EQ(EntryOf(Layer->GetOutsideColoring()), "Fractint.kcl:potential");
    EXPECT_EQ(IntOf(Layer->GetOutsideColoring(), "maxcol"), 255);
    EXPECT_EQ(FloatOf(Layer->GetOutsideColoring(), "slope"), 2.0L);
  }
}

// Biomorphs escape at 100 unless the entry gives a bailout (a potential's
// bailout among them); the type's own bailout stays without biomorphs.
TEST_F(FractintImport, BiomorphBailout) {
  struct TCase {
    const char* Text;
    long double Bailout;
  };
  // Only -1 turns biomorphs off; 0 is a colour like any other and gives 100. The fifth row gives
  // the type's own value 4 explicitly, and it must still count as given: a test of the bailout
  // against its default would wrongly raise it to 100.
  const TCase Cases[] = {
      {"biomorph=1", 100},
      {"biomorph=0", 100},
      {"biomorph=-1", 4},
      {"biomorph=1 bailout=10", 10},
      {"bailout=4 biomorph=3", 4},
      {"biomorph=1 potential=255/2/50", 50},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    Import(std::string("type=mandel ") + Case.Text);
    EXPECT_EQ(FloatOf(Layer->GetFormula(), "bailout"), Case.Bailout);
  }
}

TEST_F(FractintImport, Periodicity) {
  struct TCase {
    const char* Value;
    int32_t Checking;
  };
  // Both spellings of off give 0. 1, -1 and a value that is no number give 2, and the larger
  // number 5 gives 1.
  for (const TCase& Case : {TCase{"no", 0}, TCase{"0", 0}, TCase{"1", 2}, TCase{"-1", 2}, TCase{"x", 2}, TCase{"5", 1}}) {
    SCOPED_TRACE(Case.Value);
    Import(std::string("type=mandel periodicity=") + Case.Value);
    EXPECT_EQ(Layer->GetFormula()->GetPeriodicityChecking()->GetValue(), Case.Checking);
  }
}

TEST_F(FractintImport, DrawingMethodFromPasses) {
  struct TCase {
    const char* Value;
    int32_t Method;
  };
  // The first character decides, so "g6" is taken like "g". The digits 2 and 3 share one method,
  // and 1 and "b" another.
  for (const TCase& Case : {TCase{"g", 0}, TCase{"g6", 0}, TCase{"2", 1}, TCase{"3", 1}, TCase{"1", 2}, TCase{"b", 2}}) {
    SCOPED_TRACE(Case.Value);
    Import(std::string("type=mandel passes=") + Case.Value);
    EXPECT_EQ(Layer->GetDrawingMethod()->GetValue(), Case.Method);
  }
}

// The values are centre x and y, magnification, x magnification, rotation and skew. Rotation runs
// the other way in the layer, so 30 becomes 360 - 30 = 330, and the magnification of 2 becomes 3
// here. An x magnification of 1 without skew adds no transformation.
TEST_F(FractintImport, CenterMagRotationAndStretch) {
  Import("type=mandel center-mag=-0.5/0.25/2/1/30");
  TMapping* Mapping = Layer->GetMapping();
  EXPECT_EQ(Mapping->GetCenter()->GetRealText(), "-0.5");
  EXPECT_EQ(Mapping->GetCenter()->GetImagText(), "0.25");
  EXPECT_DOUBLE_EQ(double(Mapping->GetMagnification()->GetValue()), 3.0);
  EXPECT_DOUBLE_EQ(double(Mapping->GetAngle()->GetValue()), 330.0);
  EXPECT_EQ(Transforms(), std::vector<std::string>{"ViewWindow"});

  // 750 is two full turns and 30 degrees, which gives 330 again. The x magnification and the skew
  // cannot be held by the view and go into a SkewStretch transformation.
  Import("type=mandel center-mag=0/0/1/2/750/10");
  EXPECT_DOUBLE_EQ(double(Layer->GetMapping()->GetAngle()->GetValue()), 330.0);
  EXPECT_EQ(Transforms(), (std::vector<std::string>{"ViewWindow", "SkewStretch"}));
  EXPECT_DOUBLE_EQ(double(FloatOf(Transform(1), "xmag")), 2.0);
  EXPECT_DOUBLE_EQ(double(FloatOf(Transform(1), "skew")), 10.0);

  // The angle must lie from 0 up to but not including 360: -30 gives 30, 720 gives 0 and not 360,
  // and 360.5 leaves half a degree, giving 359.5.
  for (const auto& [Rotation, Angle] : std::vector<std::pair<const char*, double>>{
           {"-30", 30}, {"720", 0}, {"360.5", 359.5}, {"1e30", 0}}) {
    SCOPED_TRACE(Rotation);
    Import(std::string("type=mandel center-mag=0/0/1/1/") + Rotation);
    const double Got = double(Layer->GetMapping()->GetAngle()->GetValue());
    EXPECT_GE(Got, 0.0);
    EXPECT_LT(Got, 360.0);
    // At 1e30 neighbouring floating point values are much more than 360 apart, so the remainder
    // depends on rounding and only its range is checked. Taking off full turns one by one would
    // never end for such a value.
    if (std::string(Rotation) != "1e30") {
      EXPECT_DOUBLE_EQ(Got, Angle);
    }
  }
}

TEST_F(FractintImport, CornersWithAThirdCornerAtTinySpacing) {
  // The order is left, right, bottom, top, so the left top corner is made of the first and the
  // fourth value.
  Import("type=mandel corners=-2/1/-1.5/1.5");
  TMapping* Mapping = Layer->GetMapping();
  EXPECT_EQ(Mapping->GetLeftTop()->GetRealText(), "-2");
  EXPECT_EQ(Mapping->GetLeftTop()->GetImagText(), "1.5");
  EXPECT_EQ(Mapping->GetRightBottom()->GetRealText(), "1");
  EXPECT_EQ(Mapping->GetRightBottom()->GetImagText(), "-1.5");
  EXPECT_EQ(Mapping->GetRightTop()->GetRealText(), "1");
  EXPECT_EQ(Mapping->GetRightTop()->GetImagText(), "1.5");

  // The corners differ only after 50 digits: 40 digits would see one point.
  const std::string One = "1.00000000000000000000000000000000000000000000000000";
  const std::string Two = "2.00000000000000000000000000000000000000000000000000";
  // The last two values are the third corner, the left bottom one. It equals the first and third
  // value here, so the view is not rotated and its right top corner is made of the second and
  // fourth.
  Import("type=mandel corners=" + One + "1/" + One + "3/" + Two + "0/" + Two + "2/" + One + "1/" + Two + "0");
  // Compares numbers and not texts, since the calculated corner may carry rounding digits at its
  // end. The tolerance of 1e-60 is far below the distance between the corners, so a corner that
  // fell onto its neighbour would fail.
  auto Expect = [](const std::string& Text, const std::string& Expected) {
    THugeFloatOper A(200), B(200);
    A.SetText(Text);
    B.SetText(Expected);
    A.Sub(B);
    THugeFloatOper Limit(200);
    Limit.SetText("1e-60");
    A.Abs();
    EXPECT_LT(A.Compare(Limit), 0) << Text << " against " << Expected;
  };
  Mapping = Layer->GetMapping();
  Expect(Mapping->GetRightTop()->GetRealText(), One + "3");
  Expect(Mapping->GetRightTop()->GetImagText(), Two + "2");
}

TEST_F(FractintImport, PaletteRunsInterpolate) {
  // One colour, 254 skipped entries and one more colour fill all 256 places. The straight run from
  // black to white needs just its two end nodes.
  Import("type=mandel colors=000<254>zzz");
  TGradientColorItems* Items = Layer->GetGradient()->GetColorItems();
  ASSERT_EQ(Items->GetCount(), 2);
  EXPECT_EQ(Items->GetNode(0)->GetColor() & 0xFFFFFFu, 0u);
  EXPECT_EQ(Items->GetNode(1)->GetColor() & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_FALSE(Items->GetSmooth());
}

TEST(FractintPalette, Decoding) {
  // Each character is one channel from 0 to 63: digits give 0 to 9, capital letters 10 to 35, then
  // the underscore 36, the backquote 37, and small letters 38 to 63. The value is scaled by 255 /
  // 63 in whole numbers, so "A" gives 10 * 255 / 63 = 40.
  TGradientPalette P = DecodeFractintPalette("0Az_`a<3>z00");
  EXPECT_EQ(P[0][0], 0);
  EXPECT_EQ(P[0][1], 10 * 255 / 63);
  EXPECT_EQ(P[0][2], 255);
  EXPECT_EQ(P[1][0], 36 * 255 / 63);
  EXPECT_EQ(P[1][1], 37 * 255 / 63);
  EXPECT_EQ(P[1][2], 38 * 255 / 63);
  // Entries 2..4 between entry 1 and entry 5, truncating toward zero.
  for (int I = 1; I <= 3; ++I) {
    EXPECT_EQ(P[1 + I][0], P[1][0] + I * (255 - P[1][0]) / 4);
    EXPECT_EQ(P[1 + I][2], P[1][2] + I * (0 - P[1][2]) / 4) << "falling channels truncate toward zero";
  }
  EXPECT_EQ(P[5][0], 255);
  EXPECT_EQ(P[6][0], 0);
  // Skipped entries without a following colour stay black.
  EXPECT_EQ(DecodeFractintPalette("zzz<10>")[5][0], 0);

  std::string Full;
  for (int I = 0; I < 256; ++I) Full += "abc";
  // 256 colours are the most a palette can hold. The list below adds one more to the same text and
  // expects it to be refused.
  EXPECT_EQ(DecodeFractintPalette(Full)[255][0], 38 * 255 / 63);
  // In order: a character that is no colour digit, a run that is not closed, a run without a
  // colour before it, a run length that is no number, a colour cut short, a 257th colour and a run
  // past the last entry.
  for (const std::string& Bad : {std::string("00!"), std::string("000<3"), std::string("<3>000"), std::string("000<x>111"),
                                 std::string("0001"), Full + "000", std::string("000<300>111")}) {
    SCOPED_TRACE(Bad);
    EXPECT_THROW(DecodeFractintPalette(Bad), EImportError);
  }
}

TEST_F(FractintImport, MalformedValuesAreTheReadersInvalidValueError) {
  // The palette decoder reports bad colours as EImportError when called directly. Through the
  // import they arrive as EInvalidParFile, like a bad number in any of the other items here.
  for (const char* Text : {"type=mandel colors=00!000", "type=mandel colors=000<12", "type=mandel viewwindows=1/abc",
                           "type=mandel viewwindows=1/2/no/x", "type=mandel maxiter=lots"}) {
    SCOPED_TRACE(Text);
    EXPECT_THROW(Import(Text), EInvalidParFile);
    EXPECT_EQ(Layer->GetUpdateCount(), 0);
  }
}

TEST_F(FractintImport, AMissingFormulaEntryIsReportedByName) {
  try {
    // The wrong type stands last, so the failure comes after another item was already read. The
    // message has to say that the lookup failed.
    Import("maxiter=10 type=nosuch");
    ADD_FAILURE() << "imported";
  } catch (const EAbortException& E) {
    EXPECT_NE(E.GetMessage().find("Could not find"), std::string::npos) << E.GetMessage();
  }
  EXPECT_EQ(Layer->GetUpdateCount(), 0);
  // What was built stays.
  EXPECT_EQ(EntryOf(Layer->GetInsideColoring()), "Fractint.kcl:inside");
}

TEST_F(FractintImport, ViewWindows) {
  struct TCase {
    const char* Value;
    double Aspect;
    int32_t Width, Height;
  };
  // The values are magnification, aspect as height by width, a crop word, width and height. For
  // aspect 2 the default height 480 gives the width 480 / 2 = 240, and for 0.5 the width 640 gives
  // the height 320. With only a width of 100 the height is 100 * 0.5 = 50, while 100/70 is taken
  // as given and leaves the aspect at 0.5.
  const TCase Cases[] = {
      {"1/20", 0.75, 640, 480},      // out of range: 0.75
      {"1/2", 2, 240, 480},          // the default height bounds the image
      {"1/0.5", 0.5, 640, 320},
      {"1/0.5/no/100", 0.5, 100, 50},
      {"1/0.5/no/100/70", 0.5, 100, 70},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    ImageSize = {0, 0};
    Import(std::string("type=mandel viewwindows=") + Case.Value, true);
    EXPECT_EQ(ImageSize, std::make_pair(Case.Width, Case.Height));
    EXPECT_DOUBLE_EQ(double(FloatOf(Transform(0), "ar")), Case.Aspect);
    // Aspect 2 gives 0.375 and aspect 0.5 gives 1.5, and each needs a stretch. At 0.75 the factor
    // is 1 and no second transformation may appear, so the list is compared in both branches.
    const double Stretch = 0.75 / Case.Aspect;
    if (std::fabs(Stretch - 1) > 0.01) {
      ASSERT_EQ(Transforms(), (std::vector<std::string>{"ViewWindow", "SkewStretch"}));
      EXPECT_DOUBLE_EQ(double(FloatOf(Transform(1), "xmag")), Stretch);
    } else {
      EXPECT_EQ(Transforms(), std::vector<std::string>{"ViewWindow"});
    }
  }
  ImageSize = {0, 0};
  Import("type=mandel viewwindows=1/2", false);
  EXPECT_EQ(ImageSize, std::make_pair(0, 0)) << "the image size is only taken when asked";

  // Sizes beyond the document's bounds: a side of four times the largest,
  // and sides within it whose one image no memory holds.
  for (const char* Value : {"1/0.75/no/4000000/300", "1/0.75/no/1000000/1000000"}) {
    SCOPED_TRACE(Value);
    ImageSize = {0, 0};
    EXPECT_THROW(Import(std::string("type=mandel viewwindows=") + Value, true), EInvalidParFile);
    // The size must be refused before it is reported, so the handler has not been called.
    EXPECT_EQ(ImageSize, std::make_pair(0, 0));
  }
}

TEST_F(FractintImport, InversionAppendsATransformation) {
  // The values are the radius and the centre, which is independent of the view's centre.
  Import("type=mandel center-mag=0.5/0.25/1 invert=2/1/-1");
  ASSERT_EQ(Transforms(), (std::vector<std::string>{"ViewWindow", "Inverse"}));
  EXPECT_DOUBLE_EQ(double(FloatOf(Transform(1), "radius")), 2.0);
  EXPECT_EQ(ComplexOf(Transform(1), "center"), "1/-1");

  // With only a radius given, the inversion is centred on the view. A radius of 0, as in the last
  // import, adds no transformation even though a centre follows.
  Import("type=mandel center-mag=0.5/0.25/1 invert=3");
  EXPECT_EQ(ComplexOf(Transform(1), "center"), "0.5/0.25");
  Import("type=mandel invert=0/1/1");
  EXPECT_EQ(Transforms(), std::vector<std::string>{"ViewWindow"});
}

TEST_F(FractintImport, MapPalettesComeFromTheGradientFolderOnly) {
  WriteMap("pal.map");
  // The folder beside the gradient folder holds a readable copy of the same palette. The refusals
  // below are thus about where a file lies, not about its absence or content.
  fs::create_directories(Home.Folder + "/outside");
  {
    std::ofstream(Home.Folder + "/outside/x.map") << ImportReadFile(Gradients + "/pal.map");
  }
  // Two links lead out of the gradient folder, one to the file and one to its folder. A check of
  // the path text alone would accept both, so the target has to be resolved.
  fs::create_symlink(Home.Folder + "/outside/x.map", Gradients + "/link.map");
  fs::create_symlink(Home.Folder + "/outside", Gradients + "/away");

  // The extension may be left out, and a path with ".." is accepted as long as it ends inside the
  // folder. The title is the file name without its extension.
  for (const char* Name : {"@pal", "@pal.map", "@sub/../pal.map"}) {
    SCOPED_TRACE(Name);
    Import(std::string("type=mandel colors=") + Name);
    EXPECT_EQ(Layer->GetGradient()->GetTitle(), "pal");
    EXPECT_EQ(Layer->GetGradient()->GetColorItems()->GetCount(), 2);
  }
  // A parent path, an absolute path, a linked file and a linked folder; the links are tried with
  // and without the extension, as adding it must not skip the check.
  for (const std::string& Name : {std::string("@../outside/x.map"), "@" + Home.Folder + "/outside/x.map",
                                  std::string("@link.map"), std::string("@link"), std::string("@away/x.map"),
                                  std::string("@away/x")}) {
    SCOPED_TRACE(Name);
    EXPECT_THROW(Import("type=mandel colors=" + Name), EInvalidParFile);
  }
  try {
    // A name that stays inside the folder but has no file is a different error, EGradientError.
    // Only the start of its message is compared.
    Import("type=mandel colors=@missing");
    ADD_FAILURE() << "imported";
  } catch (const EGradientError& E) {
    EXPECT_EQ(E.GetMessage().rfind("Could not open MAP palette file", 0), 0u) << E.GetMessage();
  }
}

TEST_F(FractintImport, TheDocumentsImporterReplacesEveryItemByOneBackgroundLayer) {
  RegisterFractintImporter();
  ASSERT_NE(GetFractintImporter(), nullptr);
  auto Fractal = MakeFractal<TRecordingFractal>();
  // Together with the item the fractal starts with, the document has a layer and a group, so the
  // import has more than one kind of item to replace.
  Fractal->NewLayer("Second");
  Fractal->NewGroup("Group");
  auto Reader = TParReader::CreateFromText<TRecordingParReader>(
      "frac {\r\n  type=julia viewwindows=1/2 maxiter=80\r\n}\r\n");
  const std::string First = Reader->ReadItem();
  // The importer runs inside an update of its caller, as it does in ReadPar's place here, and must
  // leave that one open for the caller to end.
  Fractal->BeginUpdate();
  GetFractintImporter()(*Fractal, *Reader, First, true, nullptr, nullptr);
  Fractal->EndUpdate();
  EXPECT_EQ(DescribeItems(*Fractal), "Background*!");
  ExpectConsistentTree(*Fractal);
  auto* Imported = dynamic_cast<TLayer*>(Fractal->GetItems().GetItem(0));
  ASSERT_NE(Imported, nullptr);
  EXPECT_EQ(EntryOf(Imported->GetFormula()), "Fractint.kxm:julia");
  EXPECT_EQ(Imported->GetFormula()->GetMaxIterations()->GetValue(), 79);
  // The view window's aspect of 2 at the default height of 480 gives 240 by 480, and here it
  // reaches the document itself.
  EXPECT_EQ(Fractal->GetImageWidth(), 240);
  EXPECT_EQ(Fractal->GetImageHeight(), 480);

  // A failure leaves the document as it was, its updates ended: no
  // half-built layer, not the size of a view window read before the fault.
  auto Bad = TParReader::CreateFromText<TRecordingParReader>(
      "frac {\r\n  type=mandel viewwindows=1/0.5/no/200/100 colors=!!!\r\n}\r\n");
  const std::string BadFirst = Bad->ReadItem();
  Fractal->BeginUpdate();
  EXPECT_THROW(GetFractintImporter()(*Fractal, *Bad, BadFirst, true, nullptr, nullptr), EInvalidParFile);
  Fractal->EndUpdate();
  EXPECT_EQ(DescribeItems(*Fractal), "Background*!");
  // The same object is expected, not just an equal one: the old layer must not be rebuilt from a
  // copy.
  EXPECT_EQ(Fractal->GetItems().GetItem(0), Imported);
  EXPECT_EQ(EntryOf(Imported->GetFormula()), "Fractint.kxm:julia");
  EXPECT_EQ(Fractal->GetImageWidth(), 240);
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  ExpectConsistentTree(*Fractal);
  Fractal.reset();
}

TEST_F(FractintImport, TheDocumentReaderHandsFractintEntriesToTheImport) {
  RegisterFractintImporter();
  auto Fractal = MakeFractal<TRecordingFractal>();
  // An entry as found in a real file, with a comment line and a reset item ahead of the type.
  // Neither may disturb the items after it.
  auto Reader = TParReader::CreateFromText<TRecordingParReader>(
      "My_Julia {\r\n; a comment\r\n  reset=2004 type=julia passes=1 center-mag=0/0/1 params=0.3/0.5\r\n"
      "  viewwindows=1/0.5/no/200/100 colors=000<254>zzz\r\n}\r\n");
  Fractal->ReadPar(*Reader, {flLoadImageSize}, nullptr, nullptr);
  ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
  EXPECT_EQ(Fractal->GetItems().GetItem(0)->GetCaption(), "Background");
  auto* Imported = static_cast<TLayer*>(Fractal->GetItems().GetItem(0));
  EXPECT_EQ(EntryOf(Imported->GetFormula()), "Fractint.kxm:julia");
  EXPECT_EQ(ComplexOf(Imported->GetFormula(), "seed"), "0.3/0.5");
  EXPECT_EQ(Imported->GetDrawingMethod()->GetValue(), 2);
  EXPECT_EQ(Imported->GetGradient()->GetColorItems()->GetCount(), 2);
  EXPECT_EQ(Fractal->GetImageWidth(), 200);
  EXPECT_EQ(Fractal->GetImageHeight(), 100);
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  ExpectConsistentTree(*Fractal);

  auto Bad = TParReader::CreateFromText<TRecordingParReader>("Bad {\r\n  type=mandel\r\n  colors=000<12\r\n}\r\n");
  // Reported where the bad item starts, not where the reader stands after
  // it (the next line).
  try {
    Fractal->ReadPar(*Bad, {}, nullptr, nullptr);
    ADD_FAILURE() << "read";
  } catch (const EInvalidParFile& E) {
    // Lines and columns count from 1. The colors item is on the third line behind two blanks, so
    // it is at 3, 3.
    EXPECT_EQ(E.GetMessage(), InvalidParFileMessage(3, 3)) << E.GetMessage();
  }
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  EXPECT_EQ(Fractal->GetItems().GetCount(), 1);
  Fractal.reset();
}

// A refused item is reported at its own line and column, wherever on its
// line it stands and whatever follows it.
TEST_F(FractintImport, ARefusedItemIsReportedWhereItStarts) {
  RegisterFractintImporter();
  struct TCase {
    const char* Lines;
    int32_t Line, Column;
  };
  const TCase Cases[] = {
      {"  type=mandel maxiter=10 colors=000<12\r\n", 2, 26},
      {"  type=mandel\r\n  viewwindows=1/abc maxiter=10\r\n  inside=0\r\n", 3, 3},
      {"  type=lambdafn function=sin/cosxx params=0.5\r\n", 2, 17},
      {"  type=mandel\r\n  maxiter=10\r\n  colors=@../x.map\r\n", 4, 3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Lines);
    auto Fractal = MakeFractal<TRecordingFractal>();
    auto Reader = TParReader::CreateFromText<TRecordingParReader>(std::string("Bad {\r\n") + Case.Lines + "}\r\n");
    try {
      Fractal->ReadPar(*Reader, {}, nullptr, nullptr);
      ADD_FAILURE() << "read";
    } catch (const EInvalidParFile& E) {
      EXPECT_EQ(E.GetMessage(), InvalidParFileMessage(Case.Line, Case.Column)) << E.GetMessage();
    }
  }
}

// An unknown function name is the reader's invalid-value error where the
// item stands, and the document keeps the layers it had.
TEST_F(FractintImport, AnUnknownFunctionNameIsRefusedAtItsItem) {
  RegisterFractintImporter();
  auto Fractal = MakeFractal<TRecordingFractal>();
  // The document gets a size, a renamed layer and a second one, so that any trace of the failed
  // import would show. New layers go to the front, which is why "Mine" is looked for at index 1
  // later.
  Fractal->ChangeImageSize(64, 48);
  Fractal->GetItems().GetItem(0)->SetCaption("Mine");
  Fractal->NewLayer("Second");
  const std::string Before = DescribeItems(*Fractal);
  auto Reader = TParReader::CreateFromText<TRecordingParReader>(
      "Bad {\r\n  type=lambdafn maxiter=20\r\n  function=cosxx\r\n  params=0.5\r\n  inside=0\r\n}\r\n");
  try {
    Fractal->ReadPar(*Reader, {flLoadImageSize}, nullptr, nullptr);
    ADD_FAILURE() << "read";
  } catch (const EInvalidParFile& E) {
    EXPECT_EQ(E.GetMessage(), InvalidParFileMessage(3, 3)) << E.GetMessage();
  }
  EXPECT_EQ(DescribeItems(*Fractal), Before);
  EXPECT_EQ(Fractal->GetItems().GetItem(1)->GetCaption(), "Mine");
  EXPECT_EQ(Fractal->GetUpdateCount(), 0);
  ExpectConsistentTree(*Fractal);

  // A known name in any case, and an empty one for a default function.
  Import("type=lambdafn function=EXP");
  TStringList Names;
  Names.SetCommaText(GetFuncParamNames(tyFunction));
  EXPECT_EQ(FunctionOf(Layer->GetFormula(), "fn1"), Names.IndexOf("exp"));
  EXPECT_NO_THROW(Import("type=lambdafn function=/cos"));
}

// Corners read into a document that has no image size yet are converted at
// the default size: once the document gets its size, its view is the one an
// import into a document of that size gives.
TEST_F(FractintImport, CornersReadBeforeTheDocumentHasASizeKeepTheView) {
  RegisterFractintImporter();
  struct TCase {
    const char* Corners;
    int32_t Width, Height;
  };
  // The default size, the same aspect at another size, a wider and an upright image, and last a
  // view with a third corner. A conversion that used the wrong size would show in the
  // magnification or the stretch.
  const TCase Cases[] = {
      {"-1.5/0.5/-0.5/1", 640, 480},
      {"-1.5/0.5/-0.5/1", 800, 600},
      // Another aspect than the default size's.
      {"-1.5/0.5/-0.5/1", 1000, 500},
      {"-1.5/0.5/-0.5/1", 300, 600},
      // Rotated and stretched: a third corner.
      {"-0.75/0.25/-0.5/0.25/-0.5/-0.25", 640, 480},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Corners) + " at " + std::to_string(C.Width));
    const std::string Entry = std::string("frac {\r\n  type=mandel corners=") + C.Corners + "\r\n}\r\n";
    // Each document needs a reader of its own, as reading uses it up. The entry has no view
    // window, so the document's size comes from ChangeImageSize alone.
    auto Read = [&](TCustomFractal& Fractal) {
      auto Reader = TParReader::CreateFromText<TRecordingParReader>(Entry);
      Fractal.ReadPar(*Reader, {flLoadImageSize}, nullptr, nullptr);
    };
    // The two documents differ only in order: one reads the corners and then gets its size, the
    // other gets its size first.
    auto Fresh = MakeFractal<TRecordingFractal>();
    ASSERT_EQ(Fresh->GetImageWidth(), 0);
    Read(*Fresh);
    Fresh->ChangeImageSize(C.Width, C.Height);
    auto Sized = MakeFractal<TRecordingFractal>();
    Sized->ChangeImageSize(C.Width, C.Height);
    Read(*Sized);
    TMapping* A = static_cast<TLayer*>(Fresh->GetItems().GetItem(0))->GetMapping();
    TMapping* B = static_cast<TLayer*>(Sized->GetItems().GetItem(0))->GetMapping();
    // The texts are compared, so the two ways must agree to the last digit and not just closely.
    EXPECT_EQ(A->GetCenter()->GetRealText(), B->GetCenter()->GetRealText());
    EXPECT_EQ(A->GetCenter()->GetImagText(), B->GetCenter()->GetImagText());
    EXPECT_EQ(A->GetMagnification()->GetText(), B->GetMagnification()->GetText());
    EXPECT_EQ(A->GetAngle()->GetText(), B->GetAngle()->GetText());
    EXPECT_EQ(A->GetStretch()->GetText(), B->GetStretch()->GetText());
    // Two views that both stayed at their default would pass the comparisons above, so the
    // magnification must also differ from 1.
    EXPECT_NE(A->GetMagnification()->GetText(), "1") << "the corners' view, not the default one";
  }
}

}  // namespace
