/*
 * Pins down the contents and behaviour of the list returned by GetFileTypes: its extensions, the
 * types that share them, the lookups, the texts for the open dialog and the visitor calls. The
 * first tests compare the entries with literal tables; the later ones follow an extension to its
 * type, root type and visitor method. Expected types are fetched from the same list and compared
 * by address, so the list has to keep one stable object for each.
 */
#include "general/GenFileTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const TFileTypeList& L() { return GetFileTypes(); }

// The position in this table matters, because a later check fetches .kps by its index 12. An empty
// description goes with icon 0, but .kps has a description and still icon 0.
TEST(GenFileTypes, ExtensionObjectsInCreationOrder) {
  struct TRow {
    const char* Ext;
    const char* Description;
    int32_t Icon;
  };
  const TRow Rows[] = {
      {".kxr", "Fractal Image", 8},        {".kpr", "Fractal Parameters", 2},
      {".par", "", 0},                     {".kgr", "Fractal Gradients", 3},
      {".kal", "Fractal Gradients", 3},    {".map", "", 0},
      {".kxf", "Fractal Transformations", 4}, {".kxm", "Fractal Formulas", 5},
      {".frm", "", 0},                     {".kcl", "Fractal Coloring Algorithms", 6},
      {".klb", "Fractal Plug-In Library", 10}, {".krj", "Fractal Render Job", 9},
      {".kps", "Fractal Presets", 0},
  };
  ASSERT_EQ(L().ExtensionCount(), 13);
  for (int I = 0; I < 13; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(L().GetExtension(I)->Extension, Rows[I].Ext);
    EXPECT_EQ(L().GetExtension(I)->Description, Rows[I].Description);
    EXPECT_EQ(L().GetExtension(I)->IconIndex, Rows[I].Icon);
  }
  EXPECT_THROW(L().GetExtension(13), EListError);
  EXPECT_THROW(L().GetExtension(-1), EListError);
  EXPECT_EQ(L().GetExtension(0)->GetMask(), "*.kxr");
}

TEST(GenFileTypes, TypesAsTabled) {
  struct TRow {
    TFileTypeId Id;
    const char* Name;
    const char* Title;
    TFolderType Folder;
    const char* Masks;
    int BaseType;  // -1: none
    bool InOpenDialog;
  };
  const TRow Rows[] = {
      {fiFractal, "Fractal", "Fractal", foFractal, "*.kxr", -1, true},
      {fiParameters, "Parameter", "Parameter Set", foParameters, "*.kpr;*.par", -1, true},
      {fiGradient, "Gradient", "Gradient", foGradient, "*.kgr;*.kal;*.map", -1, true},
      {fiTransform, "Transformation", "Transformation", foFormula, "*.kxf", -1, true},
      {fiFormula, "Formula", "Formula", foFormula, "*.kxm;*.frm", -1, true},
      {fiColoring, "Coloring", "Coloring Algorithm", foFormula, "*.kcl", -1, true},
      {fiInside, "Inside Coloring", "Inside Coloring Algorithm", foFormula, "*.kcl", fiColoring, false},
      {fiOutside, "Outside Coloring", "Outside Coloring Algorithm", foFormula, "*.kcl", fiColoring, false},
      {fiClass, "Plug-In Library", "Plug-In", foFormula, "*.klb", -1, true},
      {fiAlpha, "", "", foGradient, "*.kal", fiGradient, false},
      {fiMapPalette, "", "", foGradient, "*.map", fiGradient, false},
      {fiRenderJob, "Render Job", "Render Job", foExport, "*.krj", -1, true},
      {fiLayerPreset, "Layer", "Layer", foSystem, "*.kps", -1, false},
      {fiTransformPreset, "Transformation", "Transformation", foSystem, "*.kps", -1, false},
      {fiFormulaPreset, "Fractal Formula", "Fractal Formula", foSystem, "*.kps", -1, false},
      {fiInsidePreset, "Inside Coloring Algorithm", "Inside Coloring Algorithm", foSystem, "*.kps", -1, false},
      {fiOutsidePreset, "Outside Coloring Algorithm", "Outside Coloring Algorithm", foSystem, "*.kps", -1, false},
  };
  ASSERT_EQ(std::size(Rows), size_t(FileTypeIdCount));
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    const TFileType* T = L().GetFileType(R.Id);
    EXPECT_EQ(T->Id, R.Id);
    EXPECT_EQ(T->Name, R.Name);
    EXPECT_EQ(T->Title, R.Title);
    EXPECT_EQ(T->Folder, R.Folder);
    EXPECT_EQ(T->GetMasks(), R.Masks);
    // A type without a parent must hold a null BaseType; for the others the pointer must be the
    // listed object itself, as with fiInside, whose parent is the fiColoring entry.
    EXPECT_EQ(T->BaseType, R.BaseType < 0 ? nullptr : L().GetFileType(TFileTypeId(R.BaseType)));
    EXPECT_EQ(T->Options.Contains(fioInOpenDialog), R.InOpenDialog);
  }
  // Shared extensions are the same objects, not copies.
  EXPECT_EQ(L().GetFileType(fiInside)->GetDefaultExtension(), L().GetFileType(fiColoring)->GetDefaultExtension());
  // .kal is the second mask of fiGradient, hence its extension 1, and the single, therefore
  // default, extension of fiAlpha.
  EXPECT_EQ(L().GetFileType(fiAlpha)->GetDefaultExtension(), L().GetFileType(fiGradient)->GetExtension(1));
  EXPECT_EQ(L().GetFileType(fiOutsidePreset)->GetDefaultExtension(), L().GetExtension(12));
}

TEST(GenFileTypes, LookupByExtension) {
  struct TRow {
    const char* Ext;
    int Id;  // -1: none
  };
  const TRow Rows[] = {
      {".kxr", fiFractal}, {".KXR", fiFractal},      {".KxR", fiFractal},     {"kxr", -1},
      {"*.kxr", -1},       {" .kxr", -1},            {".kcl", fiOutside},     {".kal", fiAlpha},
      {".map", fiMapPalette}, {".kps", fiOutsidePreset}, {".par", fiParameters}, {".frm", fiFormula},
      {".xyz", -1},        {"", -1},
      // Only ASCII letters fold: a dotless capital I is no "i".
      {".KL\xC4\xB0", -1},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Ext);
    const TFileType* T = L().FindByExtension(R.Ext);
    if (R.Id < 0)
      EXPECT_EQ(T, nullptr);
    else
      EXPECT_EQ(T, L().GetFileType(TFileTypeId(R.Id)));
  }
  // A type without a parent is its own root, while .kcl climbs from fiOutside to fiColoring and
  // .map from fiMapPalette to fiGradient.
  EXPECT_EQ(L().FindByExtension(".kps")->GetRootType()->Id, fiOutsidePreset);
  EXPECT_EQ(L().FindByExtension(".kcl")->GetRootType()->Id, fiColoring);
  EXPECT_EQ(L().FindByExtension(".map")->GetRootType()->Id, fiGradient);
}

// A type includes itself and its direct children. The relation does not run upwards from child to
// parent, and null or an unrelated type gives false.
TEST(GenFileTypes, IncludesOneLevel) {
  auto T = [](TFileTypeId Id) { return L().GetFileType(Id); };
  EXPECT_TRUE(T(fiColoring)->Includes(T(fiInside)));
  EXPECT_FALSE(T(fiInside)->Includes(T(fiColoring)));
  EXPECT_TRUE(T(fiGradient)->Includes(T(fiGradient)));
  EXPECT_FALSE(T(fiGradient)->Includes(nullptr));
  EXPECT_FALSE(T(fiFormula)->Includes(T(fiInside)));
}

TEST(GenFileTypes, DescriptionsAndOpenFilter) {
  // The description is built from Name, not Title, which for fiParameters would be "Parameter
  // Set", and lists the extensions without the star of the masks.
  EXPECT_EQ(L().GetFileType(fiParameters)->GetDescription(), "Parameter files (.kpr; .par)");
  EXPECT_EQ(L().GetFileType(fiFormula)->GetDescription(), "Formula files (.kxm; .frm)");
  EXPECT_EQ(L().GetFileType(fiFormula)->JoinMasks(", "), "*.kxm, *.frm");
  // The eight types with fioInOpenDialog each add a description and their masks, split by bars;
  // the closing entry for all files belongs to no type. The presets lack that option, so .kps does
  // not appear.
  EXPECT_EQ(L().GetOpenFilter(),
            "Fractal files (.kxr)|*.kxr|"
            "Parameter files (.kpr; .par)|*.kpr;*.par|"
            "Gradient files (.kgr; .kal; .map)|*.kgr;*.kal;*.map|"
            "Transformation files (.kxf)|*.kxf|"
            "Formula files (.kxm; .frm)|*.kxm;*.frm|"
            "Coloring files (.kcl)|*.kcl|"
            "Plug-In Library files (.klb)|*.klb|"
            "Render Job files (.krj)|*.krj|"
            "All files (*.*)|*.*");
}

// Records the method called for each accepted type.
class TRecordingVisitor : public TFileTypeVisitor {
public:
  std::vector<int> Calls;  // the id for a typed visit; 100 + id (or 99 for none) for VisitDefault
  void VisitFractal(const TFileType* T) override { Calls.push_back(T->Id); }
  void VisitColoring(const TFileType* T) override { Calls.push_back(T->Id); }
  void VisitOutside(const TFileType* T) override { Calls.push_back(T->Id); }
  void VisitOutsidePreset(const TFileType* T) override { Calls.push_back(T->Id); }
  // The offset keeps default visits apart from typed ones, as the ids run from 0 to 16, and 99
  // falls between the two ranges.
  void VisitDefault(const TFileType* T) override { Calls.push_back(T != nullptr ? 100 + T->Id : 99); }
};

TEST(GenFileTypes, VisitorDispatchesPerId) {
  TRecordingVisitor V;
  for (int I = 0; I < FileTypeIdCount; ++I) L().GetFileType(TFileTypeId(I))->Accept(V);
  std::vector<int> Expected;
  for (int I = 0; I < FileTypeIdCount; ++I)
    Expected.push_back(I == fiFractal || I == fiColoring || I == fiOutside || I == fiOutsidePreset ? I : 100 + I);
  EXPECT_EQ(V.Calls, Expected);

  V.Calls.clear();
  L().AcceptExtension(".kcl", V);
  L().AcceptExtension(".kal", V);
  // An unknown extension still reaches the visitor, as VisitDefault with a null type, so a visitor
  // has to allow for null there.
  L().AcceptExtension(".nothing", V);
  EXPECT_EQ(V.Calls, (std::vector<int>{fiOutside, 100 + fiAlpha, 99}));
}

// Each Visit method of the base must route to VisitDefault with the same type.
class TDefaultOnlyVisitor : public TFileTypeVisitor {
public:
  std::vector<const TFileType*> Seen;
  void VisitDefault(const TFileType* T) override { Seen.push_back(T); }
};

TEST(GenFileTypes, DefaultOnlyVisitorSeesEveryType) {
  TDefaultOnlyVisitor V;
  for (int I = 0; I < FileTypeIdCount; ++I) L().GetFileType(TFileTypeId(I))->Accept(V);
  // A Visit method that failed to forward would leave Seen short, and the loop below would then
  // index past its end.
  ASSERT_EQ(V.Seen.size(), size_t(FileTypeIdCount));
  for (int I = 0; I < FileTypeIdCount; ++I) EXPECT_EQ(V.Seen[size_t(I)], L().GetFileType(TFileTypeId(I)));
}

}  // namespace
