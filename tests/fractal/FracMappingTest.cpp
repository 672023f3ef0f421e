/*
 * Checks one mapping on its own: its center, magnification, angle, stretch and skew, the corners
 * and scale derived from them, and their text form. The fixture hangs the mapping on a container
 * driven by a ten-frame controller and logs both change events in order, so a test can compare
 * exactly which announcements a call caused. Text goes through a writer and a reader held in
 * memory. Updates and corner changes can be bracketed by locks that hold back announcements, and
 * several tests check that the lock counts are back at zero afterwards.
 */
#include "fractal/FracMapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "entries/CompPersistent.h"

namespace {

// Records what the mapping announces.
struct TMappingListener {
  void Change(TObject*) { Log.push_back("change"); }
  // The prefix keeps a captioned event distinct from a plain change in the same log, so one
  // comparison covers both the kind and the order of events.
  void Caption(TObject*, const std::string& C) { Log.push_back("caption " + C); }
  std::vector<std::string> Log;
};

// The layer stands in as a container with a real controller.
class MappingTest : public ::testing::Test {
protected:
  // Both handlers are attached before a test body runs, so setup calls inside a test are logged
  // too; tests clear the log after such calls.
  MappingTest() : Owner(&Controller) {
    Controller.SetFrameCount(10);
    Mapping = std::make_unique<TMapping>(&Owner);
    Mapping->SetOnChange(TNotifyEvent(&Listener, &TMappingListener::Change));
    Mapping->SetOnChangeCaption(TMappingCaptionEvent(&Listener, &TMappingListener::Caption));
  }

  // The text of a section as the writer packs it, without the line ends.
  std::string Write(TMappingSaveOptions Options = {}) {
    // Empty options write the whole mapping section; Finish closes the text before it is fetched.
    TParWriter Writer;
    Mapping->WritePar(Writer, Options);
    Writer.Finish();
    return Writer.GetText();
  }

  void Read(const std::string& Text) {
    auto Reader = TParReader::CreateFromText(Text);
    // The second argument is the solid colour for transform sections that name none.
    Mapping->ReadPar(*Reader, 0xFF000000u);
  }

  // The order of these members matters: the container is built with the controller's address and
  // the mapping with the container's.
  TAnimationController Controller;
  TAnimationContainer Owner;
  std::unique_ptr<TMapping> Mapping;
  TMappingListener Listener;
};

// The reader expects sections inside a named entry, so the body gets a heading and braces; the
// body must bring its own line ends.
std::string Entry(const std::string& Body) { return "Test {\r\n" + Body + "}\r\n"; }

}  // namespace

TEST_F(MappingTest, ValuesAtCreation) {
  // -1 stands for no current slot, which is the state of an empty list.
  EXPECT_EQ(Mapping->GetSelectedIndex(), -1);
  EXPECT_EQ(Mapping->GetCenter()->GetRealText(), "0");
  EXPECT_EQ(Mapping->GetMagnification()->GetText(), "1");
  EXPECT_EQ(Mapping->GetStretch()->GetText(), "1");
  EXPECT_EQ(Mapping->GetFloatConfiguration()->GetPrecision(), fpDouble);
  EXPECT_NE(dynamic_cast<TDoubleMapper*>(Mapping->GetMapper()), nullptr);
  // The getters return the value interface, so the animation side is reached by a cast across to
  // the other interface of the same object.
  auto Exponential = [](IFloatValue* V) { return dynamic_cast<IAnimatedObject*>(V)->GetExponential(); };
  EXPECT_TRUE(Exponential(Mapping->GetMagnification()));
  EXPECT_TRUE(Exponential(Mapping->GetStretch()));
  EXPECT_FALSE(Exponential(Mapping->GetAngle()));
  EXPECT_FALSE(Exponential(Mapping->GetSkew()));
  // Constructing the mapping is enough to register it as a child of its owner.
  EXPECT_EQ(Owner.GetChildCount(), 1);
  EXPECT_EQ(Mapping->GetChildCount(), 6) << "the five animated values and the transformation list";
}

// A text outside the range is dropped without an exception and the old value stays. The cases
// share one mapping, so an accepted value is the starting point of the next case: 1E4000 is taken,
// then 1.1E4000 is refused and 1E4000 remains.
TEST_F(MappingTest, ValueBounds) {
  struct TCase {
    IFloatValue* Value;
    const char* Text;
    // True when the text lies within the range. 1E4000 and 1E100 are themselves allowed, while a
    // skew of 90 or -90 is not; an angle of -1E6 is kept as written, without being reduced to one
    // turn.
    bool Taken;
  } const Cases[] = {
      {Mapping->GetMagnification(), "0", false},     {Mapping->GetMagnification(), "1E4000", true},
      {Mapping->GetMagnification(), "1.1E4000", false}, {Mapping->GetMagnification(), "-1", false},
      {Mapping->GetStretch(), "1.1E100", false},     {Mapping->GetStretch(), "1E100", true},
      {Mapping->GetStretch(), "0", false},           {Mapping->GetSkew(), "90", false},
      {Mapping->GetSkew(), "-90", false},            {Mapping->GetSkew(), "89.99", true},
      {Mapping->GetAngle(), "-1E6", true},
  };
  for (const TCase& C : Cases) {
    // Copied before the call, because a refused text must leave exactly this value behind.
    const std::string Before = C.Value->GetText();
    C.Value->SetText(C.Text);
    EXPECT_EQ(C.Value->GetText(), C.Taken ? C.Text : Before) << C.Text;
  }
}

// Changes between BeginUpdate and EndUpdate end in a single event, with a captioned change taking
// precedence over plain ones.
TEST_F(MappingTest, ChangesInsideAnUpdateCollapse) {
  Mapping->BeginUpdate();
  Mapping->Changed();
  Mapping->Changed("First");
  Mapping->Changed();
  Mapping->Changed("Second");
  EXPECT_TRUE(Listener.Log.empty());
  Mapping->EndUpdate();
  // Four calls give one event: the last caption replaces the earlier one, and the plain changes
  // add nothing of their own.
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Second"});
  Listener.Log.clear();
  Mapping->BeginUpdate();
  Mapping->Changed();
  // The caption passed here counts only if a captioned change happened inside the bracket; after a
  // plain change the event stays plain.
  Mapping->EndUpdate("Ignored without a recalculation");
  // Outside a bracket the event follows at once, which accounts for the second entry in the log.
  Mapping->Changed();
  EXPECT_EQ(Listener.Log, (std::vector<std::string>{"change", "change"}));
  Listener.Log.clear();
  Mapping->BeginUpdate();
  Mapping->Changed("Inner");
  // A caption given at the end overrides the one collected inside.
  Mapping->EndUpdate("Outer");
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Outer"});
}

TEST_F(MappingTest, CaptionsByValue) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Listener.Log.clear();
  Mapping->GetCenter()->SetText("1", "2");
  Mapping->GetMagnification()->SetText("5");
  Mapping->GetAngle()->SetText("10");
  Mapping->GetStretch()->SetText("2");
  Mapping->GetSkew()->SetText("3");
  EXPECT_EQ(Listener.Log, (std::vector<std::string>{"caption Center", "caption Magnification",
                                                     "caption Rotation Angle", "caption Stretch",
                                                     "caption Skew Angle"}));
  // Setting a location value only marks the corners as out of date; they are worked out when one
  // is next read.
  EXPECT_TRUE(Mapping->GetCornersStale());
  // The image is 4 / magnification wide in the plane, so one pixel is 4 / (5 * 640) = 0.00125. The
  // stretch of 2 set above does not enter into it.
  EXPECT_EQ(Mapping->GetScale(), 4.0L / (5 * 640));
  // Reading one corner is what triggers the calculation and clears the mark.
  Mapping->GetLeftTop()->GetRealText();
  EXPECT_FALSE(Mapping->GetCornersStale());
}

TEST_F(MappingTest, ImageSizeRecomputesCornersAndScale) {
  Mapping->SetImageWidth(640);
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Image Size"});
  Mapping->SetImageWidth(640);
  EXPECT_EQ(Listener.Log.size(), 1u) << "the same width is no change";
  Mapping->SetImageHeight(480);
  // At magnification 1 around 0 the width of 4 runs from -2 to 2, which puts the right edge at 2.
  EXPECT_EQ(Mapping->GetRightTop()->GetRealText(), "2");
  EXPECT_EQ(Mapping->GetScale(), 4.0L / 640);
  // The lock taken while the corners are recomputed must be released again, or later location
  // changes would be held back.
  EXPECT_EQ(Mapping->GetLocationLock(), 0);
  EXPECT_FALSE(Mapping->GetCornerChangePending());
}

// Outside the lock a corner set by the caller is announced under its own name; inside, the
// announcement waits for the outermost EndCornerUpdate.
TEST_F(MappingTest, CornerCaptionsAndTheCornerLock) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Listener.Log.clear();
  Mapping->GetLeftTop()->SetText("-1", "1.5");
  Mapping->GetRightBottom()->SetText("2", "-1");
  Mapping->GetRightTop()->SetText("2", "1");
  EXPECT_EQ(Listener.Log, (std::vector<std::string>{"caption Left Top", "caption Right Bottom",
                                                     "caption Right Top"}));
  Listener.Log.clear();
  Mapping->BeginCornerUpdate();
  // Taken twice on purpose: the first EndCornerUpdate must neither announce nor clear anything.
  Mapping->BeginCornerUpdate();
  Mapping->GetLeftTop()->SetText("-2", "1.5");
  EXPECT_TRUE(Mapping->GetCornerChangePending());
  Mapping->EndCornerUpdate();
  EXPECT_TRUE(Listener.Log.empty());
  Mapping->EndCornerUpdate();
  // The delayed event is captioned Right Top even though the left top corner was the one set.
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Right Top"});
  EXPECT_FALSE(Mapping->GetCornerChangePending());
  Listener.Log.clear();
  // Corners the mapping computes itself ask for nothing later.
  Mapping->GetMagnification()->SetText("2");
  // Makes the mapping write its stale corners itself, the case that must not leave a pending
  // corner change behind.
  Mapping->GetLeftTop()->GetRealText();
  Listener.Log.clear();
  Mapping->BeginCornerUpdate();
  Mapping->EndCornerUpdate();
  EXPECT_TRUE(Listener.Log.empty());
}

// The center of a zoom animation depends on the magnification: a new
// magnification re-evaluates it.
TEST_F(MappingTest, MagnificationReevaluatesTheCenter) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Controller.SetAnimate(true);
  auto* Center = dynamic_cast<IAnimatedObject*>(Mapping->GetCenter());
  auto* Magn = dynamic_cast<IAnimatedObject*>(Mapping->GetMagnification());
  // Sets keys at frame 0 for both values; the texts set at frame 9, the last of the ten frames,
  // then give each a second key to interpolate towards.
  Center->SetKeyFrame(true);
  Magn->SetKeyFrame(true);
  Controller.SetCurrentFrame(9);
  Mapping->GetCenter()->SetText("1", "0");
  Mapping->GetMagnification()->SetText("1E6");
  Controller.SetCurrentFrame(5);
  // Frame 5 has no key yet, so this is an interpolated center that depends on how far the zoom has
  // progressed.
  const std::string Between = Mapping->GetCenter()->GetRealText();
  Listener.Log.clear();
  Mapping->GetMagnification()->SetText("1E5");  // a new key at frame 5
  EXPECT_NE(Mapping->GetCenter()->GetRealText(), Between);
  // The center moves as a consequence of the magnification and is not announced separately.
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Magnification"});
  EXPECT_EQ(Mapping->GetLocationLock(), 0);
}

TEST_F(MappingTest, PrecisionSwapsTheMapper) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Mapping->GetFloatConfiguration()->SetPrecision(fpExtended);
  EXPECT_NE(dynamic_cast<TExtendedMapper*>(Mapping->GetMapper()), nullptr);
  // The digits are set before the switch to fpHuge, so the new mapper must pick them up when it is
  // created.
  Mapping->GetFloatConfiguration()->SetDigits(70);
  Mapping->GetFloatConfiguration()->SetPrecision(fpHuge);
  auto* Huge = dynamic_cast<THugeMapper*>(Mapping->GetMapper());
  ASSERT_NE(Huge, nullptr);
  EXPECT_EQ(Huge->GetDigits(), 70);
  Mapping->GetFloatConfiguration()->SetPrecision(fpDouble);
  EXPECT_NE(dynamic_cast<TDoubleMapper*>(Mapping->GetMapper()), nullptr);
}

// Values pass into the formula constants unchanged as text, except that the angles are turned from
// degrees into radians: 180 becomes pi and -45 becomes -pi/4.
TEST_F(MappingTest, AssignConstants) {
  Mapping->GetCenter()->SetText("-0.75", "0.1");
  Mapping->GetMagnification()->SetText("1E20");
  Mapping->GetAngle()->SetText("180");
  Mapping->GetSkew()->SetText("-45");
  Mapping->GetStretch()->SetText("2.5");
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  TFormulaConstants C;
  Mapping->AssignConstants(C);
  EXPECT_NEAR(static_cast<double>(C.GetAngle().GetValue()), 3.14159265358979, 1e-12);
  EXPECT_EQ(C.GetCenter().GetRealText(), "-0.75");
  EXPECT_EQ(C.GetCenter().GetImagText(), "0.1");
  EXPECT_EQ(C.GetMagnification().GetText(), "1E20");
  EXPECT_NEAR(static_cast<double>(C.GetSkew().GetValue()), -0.785398163397448, 1e-12);
  EXPECT_EQ(C.GetStretch().GetText(), "2.5");
  EXPECT_EQ(C.GetWidth(), 640);
  EXPECT_EQ(C.GetHeight(), 480);
}

// ---------------------------------------------------------------- sections

TEST_F(MappingTest, LocationAtTheDefaultsWritesCenterAndMagnificationOnly) {
  EXPECT_EQ(Write({msSaveLocationOnly}), "location:\r\n  center=0/0 magn=1\r\n");
  EXPECT_EQ(Write(), "mapping:\r\n  center=0/0 magn=1\r\n");
  EXPECT_EQ(Write({msSaveSelectedTransformsOnly}), "");
  // The comparison is by value, not by text: 0.0 equals the default 0 and is left out.
  Mapping->GetAngle()->SetText("0.0");
  Mapping->GetStretch()->SetText("1.0000000001");
  EXPECT_EQ(Write({msSaveLocationOnly}), "location:\r\n  center=0/0 magn=1 stretch=1.0000000001\r\n")
      << "compared without tolerance";
}

// A constant default can be left out, but an animated value has keys that would be lost, so a key
// frame is enough to have skew written although it is still 0. The angle has no key and stays out.
TEST_F(MappingTest, AnimatedValuesAtTheirDefaultsAreWritten) {
  Controller.SetAnimate(true);
  dynamic_cast<IAnimatedObject*>(Mapping->GetSkew())->SetKeyFrame(true);
  const std::string Text = Write({msSaveLocationOnly});
  EXPECT_NE(Text.find("skew="), std::string::npos) << Text;
  EXPECT_EQ(Text.find("angle="), std::string::npos) << Text;
}

TEST_F(MappingTest, MissingKeysRestoreTheDefaults) {
  Mapping->GetCenter()->SetText("1", "2");
  Mapping->GetMagnification()->SetText("7");
  Mapping->GetAngle()->SetText("30");
  Mapping->GetStretch()->SetText("2");
  Mapping->GetSkew()->SetText("5");
  // A key that is absent resets its value instead of keeping the old one, and a key the mapping
  // does not know is skipped.
  Read(Entry("mapping:\r\n  magn=3 unknown=1\r\n"));
  EXPECT_EQ(Mapping->GetCenter()->GetRealText(), "0");
  EXPECT_EQ(Mapping->GetCenter()->GetImagText(), "0");
  EXPECT_EQ(Mapping->GetMagnification()->GetText(), "3");
  EXPECT_EQ(Mapping->GetAngle()->GetText(), "0");
  EXPECT_EQ(Mapping->GetStretch()->GetText(), "1");
  EXPECT_EQ(Mapping->GetSkew()->GetText(), "0");
}

TEST_F(MappingTest, ReadingIsOneChange) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Listener.Log.clear();
  Read(Entry("location:\r\n  center=1/2 magn=3 angle=4 stretch=5 skew=6\r\n"));
  // Five values are set inside one update, so the log holds one event with the caption of the last
  // value read.
  EXPECT_EQ(Listener.Log, std::vector<std::string>{"caption Skew Angle"});
  EXPECT_EQ(Mapping->GetUpdateCount(), 0);
  EXPECT_EQ(Write({msSaveLocationOnly}), "location:\r\n  center=1/2 magn=3 angle=4 stretch=5 skew=6\r\n");
}

// A layer that has read the label "mapping" itself hands over the first key.
TEST_F(MappingTest, ReadingAfterTheLabel) {
  auto Reader = TParReader::CreateFromText(Entry("mapping:\r\n  center=1/2 magn=3\r\nother:\r\n  a=1\r\n"));
  // A label comes back as an empty item and becomes the reader's current section; the mapping must
  // then accept that section without seeing its label.
  EXPECT_EQ(Reader->ReadItem(), "");
  EXPECT_EQ(Reader->GetSection(), "mapping");
  Mapping->ReadPar(*Reader, 0);
  EXPECT_EQ(Mapping->GetCenter()->GetImagText(), "2");
  EXPECT_EQ(Reader->GetSection(), "other") << "reading stops at the next label";
}

// The cases are a section the mapping does not handle, a count that is no number, and a count of
// one with no transform section following.
TEST_F(MappingTest, BadSectionsRaiseWithThePosition) {
  struct TCase {
    const char* Text;
  } const Cases[] = {
      {"layer:\r\n  magn=3\r\n"},
      {"mapping:\r\n  magn=3 transforms=x\r\n"},
      {"mapping:\r\n  magn=3 transforms=1\r\n"},
  };
  for (const TCase& C : Cases) {
    TMapping M(&Owner);
    auto Reader = TParReader::CreateFromText(Entry(C.Text));
    EXPECT_THROW(M.ReadPar(*Reader, 0), EInvalidParFile) << C.Text;
    // The exception leaves from within the update, so the count must be restored on that path too;
    // otherwise later changes would never be announced.
    EXPECT_EQ(M.GetUpdateCount(), 0) << C.Text;
  }
}

// Deep zoom: the location survives being written and read again unchanged.
TEST_F(MappingTest, DeepZoomLocationRoundTrip) {
  Mapping->SetImageWidth(640);
  Mapping->SetImageHeight(480);
  Mapping->GetCenter()->SetText("-0.743643887037158704752191506114774576308691200000000000000012",
                                "0.131825904205311970493132056385139313058337001234567890123456");
  Mapping->GetMagnification()->SetText("1E50");
  Mapping->GetAngle()->SetText("33.5");
  const std::string First = Write({msSaveLocationOnly});
  std::string Text = First;
  for (int32_t I = 0; I < 10; ++I) {
    TMapping Copy(&Owner);
    // The corners depend on the image size, so the copy needs the same one before they are read.
    Copy.SetImageWidth(640);
    Copy.SetImageHeight(480);
    auto Reader = TParReader::CreateFromText(Entry(Text));
    Copy.ReadPar(*Reader, 0);
    // The corners are read as well, as the display does.
    Copy.GetLeftTop()->GetRealText();
    TParWriter Writer;
    Copy.WritePar(Writer, {msSaveLocationOnly});
    Writer.Finish();
    Text = Writer.GetText();
    // Each round is compared with the first text, not the previous one, so that small drift cannot
    // build up unnoticed.
    ASSERT_EQ(Text, First) << "round " << I;
  }
}
