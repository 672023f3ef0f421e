#include "fractal/FracMain.h"

#include <gtest/gtest.h>

#include "FracLayerTestSupport.h"
#include "FracMainTestSupport.h"

TEST(FracMainTest, NewDocumentHoldsOneBackgroundLayer) {
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
  EXPECT_EQ(Fractal->GetItems().GetItem(0)->GetCaption(), "Background");
  EXPECT_EQ(DescribeItems(*Fractal), "Background*!");
  EXPECT_EQ(Fractal->GetResolution()->GetText(), "300");
  EXPECT_EQ(Fractal->GetGamma()->GetText(), "2.2");
  EXPECT_FALSE(Fractal->GetAntiAliasing());
  EXPECT_EQ(Fractal->GetConcurrency(), ccSingleThreaded);
  EXPECT_EQ(Fractal->GetCreditCount(), 1);
  ExpectConsistentTree(*Fractal);
}

TEST(FracMainTest, DisplayDocumentMakesItsDisplayBeforeTheFirstLayer) {
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingDisplayFractal>();
  ASSERT_NE(Fractal->GetUpdateManager(), nullptr);
  EXPECT_EQ(Fractal->GetPixelsPerInch(), 96);
  ASSERT_EQ(Fractal->GetItems().GetCount(), 1);
  EXPECT_TRUE(Fractal->GetItems().GetItem(0)->OnBeforeChange.Assigned());
}
