/*
 * Checks the number text syntax and the ordinal, float and complex value classes, mostly by
 * counting the events they raise. A recorder is hooked to a value as its change, refresh or
 * validate handler; a test then edits the value and compares the log with the edits that should
 * have counted. A scripted complex value stands at the other end of an assignment and logs the
 * order in which its texts are read or set. Refused and repeated input must leave both the value
 * and the change count as they were.
 */
#include "general/GenValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/CommonUtils.h"

namespace {

// Records every notification it gets, in order.
struct TRecorder {
  // Change and refresh are logged by bare name, a validation together with its text, so a test can
  // ask whether one particular text was put to the handler.
  std::vector<std::string> Calls;
  TObject* LastSender = nullptr;
  // The answer Validate hands back. Flipping it between two calls lets the same text be refused
  // first and accepted later.
  bool Accept = true;
  void Change(TObject* Sender) {
    Calls.push_back("change");
    LastSender = Sender;
  }
  void Refresh(TObject*) { Calls.push_back("refresh"); }
  void Validate(TFloatValue*, const std::string& Text, bool& Valid) {
    Calls.push_back("validate " + Text);
    Valid = Accept;
  }
  // Compares whole entries: "validate" alone would not match "validate 2". Each comparison adds 0
  // or 1 to the sum.
  size_t Count(const std::string& What) const {
    size_t N = 0;
    for (const std::string& C : Calls) N += C == What;
    return N;
  }
};

// A complex value whose texts are read in a recorded order.
struct TScriptedComplex : IComplexValue {
  // Reads and sets share one list, so a single comparison also shows that no other logged call
  // took place.
  std::vector<std::string> Reads;
  // The numbers are 0 while the texts are "2" and "1". An assignment that went through the
  // numbers, or swapped the parts, would therefore show in the result.
  long double GetImag() override { return 0; }
  std::string GetImagText() override { Reads.push_back("imag"); return "2"; }
  long double GetReal() override { return 0; }
  std::string GetRealText() override { Reads.push_back("real"); return "1"; }
  bool IsValidImagText(const std::string&) override { return true; }
  bool IsValidRealText(const std::string&) override { return true; }
  void SetImag(long double) override {}
  void SetImagText(const std::string&) override {}
  void SetReal(long double) override {}
  void SetRealText(const std::string&) override {}
  void SetText(const std::string& R, const std::string& I) override { Reads.push_back("set " + R + " " + I); }
};

}  // namespace

TEST(GenValues, IsFloatTextSyntax) {
  // "1e99999" passes although no long double can hold it: this check is about syntax alone, and
  // range is a matter for the conversion.
  for (const char* T : {"1.5", "-.5", "1.", "2E10", "+3e-7", "0", "007", ".5e+3", "-1.25E-300", "1e99999"})
    EXPECT_TRUE(IsFloatText(T)) << T;
  for (const char* T : {"", ".", "1,5", "1e", "1.5 ", " 1.5", "e5", "+", "-", "+.", "1e+", "1.5.2",
                        "--1", "1e5.0", "0x10", "1e5e5", "INF", "NAN"})
    EXPECT_FALSE(IsFloatText(T)) << T;
}

TEST(GenValues, OrdinalValueClampsOnCreateAndIgnoresOutOfRange) {
  EXPECT_EQ(TOrdinalValue(0, 10, 15).GetValue(), 10);
  EXPECT_EQ(TOrdinalValue(0, 10, -3).GetValue(), 0);
  // With Min 5 above Max 2, the start value 0 is first raised to 5 and then lowered to 2.
  EXPECT_EQ(TOrdinalValue(5, 2, 0).GetValue(), 2);  // Min first, then Max

  TOrdinalValue V(0, 10, 3);
  TRecorder Rec;
  V.SetOnChange(TNotifyEvent(&Rec, &TRecorder::Change));
  V.SetValue(11);
  V.SetValue(-1);
  // 3 is the value already held, so this call is as silent as the two out-of-range ones before it.
  V.SetValue(3);
  EXPECT_EQ(V.GetValue(), 3);
  EXPECT_TRUE(Rec.Calls.empty());
  V.SetValue(4);
  EXPECT_EQ(V.GetValue(), 4);
  EXPECT_EQ(Rec.Count("change"), 1u);
  EXPECT_EQ(Rec.LastSender, static_cast<TObject*>(&V));

  TOrdinalValue Source(0, 100, 50);
  V.Assign(&Source);  // out of V's range: ignored
  EXPECT_EQ(V.GetValue(), 4);
  // 10 is V's upper bound and is taken: both bounds belong to the range.
  TOrdinalValue Other(0, 100, 10);
  V.Assign(&Other);
  EXPECT_EQ(V.GetValue(), 10);
  EXPECT_TRUE(V.IsValidValue(0) && V.IsValidValue(10) && !V.IsValidValue(11));
}

// Long texts are taken without converting every digit where the digits
// show the value in range; the answer is always the conversion's own.
TEST(GenValues, NumberTextsAreReadableExactlyWhenTheyConvert) {
  const std::string Long310 = "0." + std::string(300, '0') + "123456789";
  // The largest long double is about 1.19e4932, so 1e4931 converts and 1e4933 does not. Digit
  // count and exponent have to be weighed together: 2000 nines with e2000 lie just below 1e4000,
  // like 4000 nines without an exponent.
  const std::vector<std::string> Texts = {
      "1e3999", "1e4000", "1e4001", "1e4931", "1e4933", "1e-3999", "1e-4000", "1e-4950", "1e-5000", "0e99999",
      "-0.0", "1e000004000", Long310, "-" + Long310 + "e-3000", std::string(3999, '9'), std::string(4000, '9'),
      std::string(4001, '9'), std::string(5000, '1'), "1." + std::string(4999, '1'), "0." + std::string(4999, '0') + "1",
      std::string(2000, '9') + "e2000", std::string(2000, '9') + "e2001"};
  TComplexValue V;
  for (const std::string& T : Texts) {
    long double Value;
    // The conversion's success is the expected answer, not a table written here. The message cuts
    // the text to 40 characters because some run to thousands.
    EXPECT_EQ(V.IsValidRealText(T), TextToExtended(T, Value, FormatSettings)) << T.substr(0, 40) << " ("
                                                                                 << T.size() << " characters)";
  }
}

TEST(GenValues, FloatValueKeepsOnlyNumberTexts) {
  TFloatValue V;
  EXPECT_EQ(V.GetText(), "0");
  EXPECT_EQ(V.GetValue(), 0);
  TRecorder Rec;
  V.SetOnChange(TNotifyEvent(&Rec, &TRecorder::Change));
  // "1e5000" is well formed but too large for a long double, and is refused like the malformed
  // texts.
  for (const char* T : {"", ".", "1,5", "1e", "1.5 ", "e5", "1e5000"}) {
    V.SetText(T);
    EXPECT_EQ(V.GetText(), "0") << T;
  }
  EXPECT_TRUE(Rec.Calls.empty());
  // Raised once per accepted text, so the comparison catches a missing notification as well as a
  // doubled one.
  size_t Changes = 0;
  for (const char* T : {"1.5", "-.5", "1.", "2E10", "+3e-7"}) {
    V.SetText(T);
    // The text is kept as typed: "-.5" and "1." are not rewritten into a standard form.
    EXPECT_EQ(V.GetText(), T);
    EXPECT_EQ(Rec.Count("change"), ++Changes);
  }
  EXPECT_EQ(V.GetValue(), 3e-7L);
  V.SetText("+3e-7");  // the same text: no change
  EXPECT_EQ(Rec.Count("change"), Changes);
  V.SetText("3e-7");  // the same number, another text: a change
  EXPECT_EQ(Rec.Count("change"), ++Changes);

  V.SetValue(0.1L);
  EXPECT_EQ(V.GetText(), "0.1");
  V.SetValue(std::numeric_limits<long double>::infinity());  // "INF" is no number text
  EXPECT_EQ(V.GetText(), "0.1");
}

TEST(GenValues, FloatValueOnValidateDecides) {
  TFloatValue V;
  TRecorder Rec;
  V.SetOnValidate(TFloatValidateEvent(&Rec, &TRecorder::Validate));
  V.SetOnChange(TNotifyEvent(&Rec, &TRecorder::Change));
  Rec.Accept = false;
  // IsValidText asks the handler too: "2" is a proper number and still comes back invalid.
  EXPECT_FALSE(V.IsValidText("2"));
  V.SetText("2");
  EXPECT_EQ(V.GetText(), "0");
  EXPECT_EQ(Rec.Count("change"), 0u);
  V.SetText("abc");  // no number: OnValidate is not asked
  EXPECT_EQ(Rec.Count("validate abc"), 0u);
  Rec.Accept = true;
  V.SetText("2");
  EXPECT_EQ(V.GetText(), "2");
  EXPECT_EQ(Rec.Count("change"), 1u);

  TFloatValue Copy;
  Copy.Assign(&V);
  EXPECT_EQ(Copy.GetText(), "2");
  // V still has its validator, which now accepts, so the handler would not stop 7.25 on its way
  // back.
  Copy.SetText("7.25");
  Copy.AssignTo(&V);
  EXPECT_EQ(V.GetText(), "7.25");
}

TEST(GenValues, ComplexValueChangesBothPartsOrNeither) {
  TComplexValue V;
  TRecorder Rec;
  V.SetOnChange(TNotifyEvent(&Rec, &TRecorder::Change));
  EXPECT_EQ(V.GetRealText(), "0");
  EXPECT_EQ(V.GetImagText(), "0");
  // A good part beside a bad one stores neither, and the pair "0", "0" is what V already holds.
  // None of the three calls may notify.
  V.SetText("1.5", "x");
  V.SetText("y", "2");
  V.SetText("0", "0");
  EXPECT_EQ(Rec.Count("change"), 0u);
  EXPECT_EQ(V.GetRealText(), "0");
  // Both parts change here, but the pair counts as one change.
  V.SetText("1.5", "-2");
  EXPECT_EQ(Rec.Count("change"), 1u);
  EXPECT_EQ(V.GetReal(), 1.5L);
  EXPECT_EQ(V.GetImag(), -2.0L);
  V.SetRealText("3");  // keeps the imaginary text
  EXPECT_EQ(V.GetRealText(), "3");
  EXPECT_EQ(V.GetImagText(), "-2");
  V.SetImag(0.25L);
  EXPECT_EQ(V.GetImagText(), "0.25");
  V.SetReal(-1e-5L);
  EXPECT_EQ(V.GetRealText(), "-1E-5");
  // One for the pair set by SetText, then one each for SetRealText, SetImag and SetReal.
  EXPECT_EQ(Rec.Count("change"), 4u);
  EXPECT_TRUE(V.IsValidRealText("1e5") && !V.IsValidImagText("1,5"));

  // Own texts passed back swapped.
  V.SetText(V.GetImagText(), V.GetRealText());
  // Both texts must be taken before either part is overwritten. Storing "0.25" as the real part
  // and then rereading it for the imaginary one would leave "0.25" in both.
  EXPECT_EQ(V.GetRealText(), "0.25");
  EXPECT_EQ(V.GetImagText(), "-1E-5");
}

TEST(GenValues, ComplexValueRefreshesBeforeEveryRead) {
  TComplexValue V;
  TRecorder Rec;
  V.SetOnRefresh(TNotifyEvent(&Rec, &TRecorder::Refresh));
  V.GetRealText();
  V.GetRealText();
  // Nothing changed between the two reads, yet each one refreshed.
  EXPECT_EQ(Rec.Count("refresh"), 2u);
  V.GetImag();
  EXPECT_EQ(Rec.Count("refresh"), 3u);
  // Setting the pair refreshes once, not once per part: the count goes from 3 to 4.
  V.SetText("1", "2");
  EXPECT_EQ(Rec.Count("refresh"), 4u);
}

TEST(GenValues, ComplexAssignReadsImaginaryFirst) {
  TScriptedComplex Source;
  TComplexValue V;
  V.Assign(&Source);
  EXPECT_EQ(Source.Reads, (std::vector<std::string>{"imag", "real"}));
  EXPECT_EQ(V.GetRealText(), "1");
  EXPECT_EQ(V.GetImagText(), "2");

  TScriptedComplex Dest;
  TRecorder Rec;
  V.SetOnRefresh(TNotifyEvent(&Rec, &TRecorder::Refresh));
  V.AssignTo(&Dest);
  // One refresh serves both texts, so the pair handed over belongs to a single state.
  EXPECT_EQ(Rec.Count("refresh"), 1u);
  EXPECT_EQ(Dest.Reads, (std::vector<std::string>{"set 1 2"}));

  // Both pointers are null; only their static types tell QueryInterface which interface is wanted.
  IComplexValue* Intf = nullptr;
  EXPECT_EQ(V.QueryInterface(Intf), S_OK);
  IOrdinalValue* None = nullptr;
  EXPECT_EQ(V.QueryInterface(None), E_NOINTERFACE);
}
