#include "ui/FormNewFormula.h"

#include <gtest/gtest.h>

#include <string>

#include "fractal/FracFormula.h"

// The suffix of a new entry's header by file type and choice; the window,
// loaded from its interface file, is tested in tests/port/gui/.

TEST(FormNewFormula, SuffixByFileTypeAndChoice) {
  struct TCase {
    TFileTypeId FileType;
    int32_t Symmetry;
    bool Inside;
    bool Outside;
    const char* Suffix;
  };
  const TCase Cases[] = {
      {fiFormula, 0, false, false, ""},
      {fiFormula, 1, false, false, "XAXIS"},
      {fiFormula, 2, false, false, "XAXIS_NOREAL"},
      {fiFormula, 12, false, false, "PI_SYM_NOPARM"},
      // The side matters only for colorings, the symmetry only for formulas.
      {fiFormula, 0, true, false, ""},
      {fiColoring, 5, true, false, "INSIDE"},
      {fiColoring, 0, false, true, "OUTSIDE"},
      {fiColoring, 0, false, false, ""},
      {fiTransform, 3, true, false, ""},
      {fiClass, 1, false, true, ""},
      // An index outside the list is no symmetry.
      {fiFormula, -1, false, false, ""},
      {fiFormula, 13, false, false, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.FileType) << " " << C.Symmetry << " " << C.Inside << C.Outside);
    EXPECT_EQ(NewFormulaSuffix(C.FileType, C.Symmetry, C.Inside, C.Outside), C.Suffix);
  }
}

// The header a new formula gets names a symmetry the fractal side reads
// back, the pi symmetries included (offered as "PI_SYM" and
// "PI_SYM_NOPARM").
TEST(FormNewFormula, SymmetryKeywordsAreReadBackByTheFractalSide) {
  EXPECT_EQ(NewFormulaSuffix(fiFormula, 0, false, false), "");
  for (int32_t I = 1; I <= 12; ++I) {
    const std::string Suffix = NewFormulaSuffix(fiFormula, I, false, false);
    EXPECT_NE(SymmetryFromName(Suffix), syNone) << Suffix;
    EXPECT_EQ(Suffix, SymmetryItems[I]);
  }
}
