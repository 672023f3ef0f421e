/*
 * Checks that the record of formula constants reports real changes to its update handler and stays
 * silent when a value is set again. Integer fields change through setters of the record, while the
 * number and complex fields are changed on the objects that its getters return, so both ways must
 * end in the same handler. TCounter stands in as the listener and counts the calls.
 */
#include "compiler/CompCodeClassesFormulaConstants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Derives from TObject and takes a TObject pointer so that Notified fits TNotifyEvent; the sender
// is ignored.
class TCounter : public TObject {
public:
  int32_t Count = 0;
  void Notified(TObject*) { ++Count; }
};

struct TChangeCase {
  const char* Name;
  std::function<void(TFormulaConstants&)> Change;
};

}  // namespace

TEST(FormulaConstants, EveryFieldNotifiesItsChange) {
  const std::vector<TChangeCase> Cases = {
      {"Angle", [](TFormulaConstants& C) { C.GetAngle().SetText("0.5"); }},
      {"Center", [](TFormulaConstants& C) { C.GetCenter().SetText("1", "-2"); }},
      {"Height", [](TFormulaConstants& C) { C.SetHeight(480); }},
      {"Magnification", [](TFormulaConstants& C) { C.GetMagnification().SetText("1e20"); }},
      {"MaxIterations", [](TFormulaConstants& C) { C.SetMaxIterations(1000); }},
      {"Skew", [](TFormulaConstants& C) { C.GetSkew().SetText("0.1"); }},
      {"Stretch", [](TFormulaConstants& C) { C.GetStretch().SetText("2"); }},
      {"Width", [](TFormulaConstants& C) { C.SetWidth(640); }},
      {"CalculationPurpose", [](TFormulaConstants& C) { C.SetCalculationPurpose(2); }},
  };
  for (const TChangeCase& Case : Cases) {
    // A new record and counter for each row keep the expected count at 1 and start the field from
    // its initial value.
    TFormulaConstants Constants;
    TCounter Counter;
    Constants.SetOnUpdate(TNotifyEvent(&Counter, &TCounter::Notified));
    Case.Change(Constants);
    EXPECT_EQ(Counter.Count, 1) << Case.Name;
    // The same value again is no change.
    Case.Change(Constants);
    EXPECT_EQ(Counter.Count, 1) << Case.Name << " set again";
  }
}

TEST(FormulaConstants, StartEmpty) {
  TFormulaConstants Constants;
  EXPECT_EQ(Constants.GetAngle().GetText(), "0");
  EXPECT_EQ(Constants.GetCenter().GetRealText(), "0");
  EXPECT_EQ(Constants.GetCenter().GetImagText(), "0");
  EXPECT_EQ(Constants.GetMagnification().GetText(), "0");
  EXPECT_EQ(Constants.GetWidth(), 0);
  EXPECT_EQ(Constants.GetHeight(), 0);
  EXPECT_EQ(Constants.GetMaxIterations(), 0);
  EXPECT_EQ(Constants.GetCalculationPurpose(), 0);
}

// Nine fields differ, yet the handler must run once and not nine times, so Assign has to hold back
// the notices of the single fields until the copy is done.
TEST(FormulaConstants, AssignCopiesAllNineFieldsAndNotifiesOnce) {
  TFormulaConstants Source;
  Source.GetAngle().SetText("0.25");
  Source.GetCenter().SetText("-0.75", "0.1");
  Source.SetHeight(600);
  Source.GetMagnification().SetText("12.5");
  Source.SetMaxIterations(500);
  Source.GetSkew().SetText("0.05");
  Source.GetStretch().SetText("1.5");
  Source.SetWidth(800);
  Source.SetCalculationPurpose(3);

  TFormulaConstants Target;
  TCounter Counter;
  Target.SetOnUpdate(TNotifyEvent(&Counter, &TCounter::Notified));
  Target.Assign(Source);
  EXPECT_EQ(Counter.Count, 1);
  EXPECT_EQ(Target.GetAngle().GetText(), "0.25");
  EXPECT_EQ(Target.GetCenter().GetRealText(), "-0.75");
  EXPECT_EQ(Target.GetCenter().GetImagText(), "0.1");
  EXPECT_EQ(Target.GetHeight(), 600);
  EXPECT_EQ(Target.GetMagnification().GetText(), "12.5");
  EXPECT_EQ(Target.GetMaxIterations(), 500);
  EXPECT_EQ(Target.GetSkew().GetText(), "0.05");
  EXPECT_EQ(Target.GetStretch().GetText(), "1.5");
  EXPECT_EQ(Target.GetWidth(), 800);
  EXPECT_EQ(Target.GetCalculationPurpose(), 3);

  // Nothing differs the second time: no notice.
  Target.Assign(Source);
  EXPECT_EQ(Counter.Count, 1);
  // Assigning a record to itself changes nothing and must not count as an update either.
  Target.Assign(Target);
  EXPECT_EQ(Counter.Count, 1);
}
