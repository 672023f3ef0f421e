#pragma once
// Documents for the timeline's tests: read from parameter text with their
// formulas in a temporary formula folder, calculating nothing (idle
// engines), and the rows a tool window would give the view.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracMain.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"

// The formula of the parameter rows: a bailout, a heading, an invisible
// parameter, a boolean, a plug-in parameter (the third shown one) and an
// integer with value names; the plug-in's class has two parameters.
inline constexpr const char* TimelineShapesLibrary =
    "class Form {\r\npublic:\r\ndefault:\r\nfloat param size\r\ndefault = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\nfloat param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n";
inline constexpr const char* TimelineRowsFormula =
    "global:\r\nimport \"Shapes.klb\"\r\n"
    "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < @bail\r\n"
    "default:\r\ntitle = \"Rows\"\r\n"
    "float param bail\r\ncaption = \"Bailout\"\r\ndefault = 4.0\r\nendparam\r\n"
    "heading\r\ncaption = \"More\"\r\nendheading\r\n"
    "float param hidden\r\nvisible = false\r\nendparam\r\n"
    "bool param flag\r\ncaption = \"Flag\"\r\nendparam\r\n"
    "Form param shape\r\ncaption = \"Shape\"\r\ndefault = Circle\r\nendparam\r\n"
    "int param mode\r\ncaption = \"Mode\"\r\nenum = \"Plain\" \"Fancy\"\r\nendparam\r\n";

class TTimelineDocumentFixture : public TSlotFixture {
protected:
  TTimelineDocumentFixture() : TSlotFixture("com.korvexalinth.timeline.test/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    Write("Shapes.klb", TimelineShapesLibrary);
    RowsFile = Write("Rows.kxm", MakeEntryHeader("Rows", "", ekEntry) + TimelineRowsFormula + "}\r\n");
  }
  void TearDown() override {
    Document.reset();
    TSlotFixture::TearDown();
  }

  // A layer section with the formula "Rows"; ItemKeys are further keys of
  // the item ("opacity=...").
  std::string LayerSection(const std::string& Caption, const std::string& ItemKeys = std::string()) const {
    return "layer:\r\n  caption=\"" + Caption + "\"" + (ItemKeys.empty() ? "" : " " + ItemKeys) +
           "\r\nformula:\r\n  filename=\"" + RowsFile + "\" entry=\"Rows\"\r\n";
  }
  // Reads a document of Items top-level items from the sections Body.
  TFractal& Read(int32_t Items, const std::string& Body) {
    const std::string Text = MakeEntryHeader("Timeline", "", ekEntry) + "fractal:\r\n  width=16 height=12 layers=" +
                             std::to_string(Items) + "\r\n" + Body + "}\r\n";
    Document = MakeFractal<TFractal>(cpNormal);
    auto Reader = TParReader::CreateFromText<TRecordingParReader>(Text);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    EXPECT_TRUE(Reader->CompileErrors.empty()) << Reader->CompileErrors.front();
    return *Document;
  }

  TIdleCalculateEngines IdleEngines;
  std::string RowsFile;
  std::unique_ptr<TFractal> Document;
};
