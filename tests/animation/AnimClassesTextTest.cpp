// Text form of animated values: writing, reading, and the character rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animation/AnimClasses.h"
#include "animation/AnimColors.h"
#include "animation/AnimComplex.h"
#include "animation/AnimFloats.h"
#include "animation/AnimGeneralText.h"
#include "animation/AnimOrdinals.h"
#include "tests/animation/AnimTestSupport.h"

namespace {

// Snapshot of one key, held by value so that it can be compared after the keys it came from have
// changed or gone. KeysOf and the expected lists fill it by position, so the order time, value,
// in-curve, out-curve must stay. The defaulted comparison covers all four fields.
struct TKey {
  int32_t Time;
  std::string Value;
  TAnimationCurve In, Out;
  bool operator==(const TKey&) const = default;
};

// Copies the keys in index order, so the result also checks the order in which the value lists
// them.
std::vector<TKey> KeysOf(TAnimatedObject& Value) {
  std::vector<TKey> Result;
  for (int32_t I = 0; I < Value.GetKeyCount(); ++I) {
    IAnimationKey* K = Value.GetKey(I);
    Result.push_back({K->GetTime(), K->GetValueText(), K->GetCurveIn(), K->GetCurveOut()});
  }
  return Result;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of TKey.
// A failed comparison of key lists then prints entries such as "2@160 in ... out ..." instead of
// raw bytes.
void PrintTo(const TKey& K, std::ostream* Out) {
  *Out << K.Value << "@" << K.Time << " in " << int(K.In) << " out " << int(K.Out);
}

class AnimClassesTextTest : public ::testing::Test {
protected:
  // With the empty option set the two zero bounds do not restrict the value, which is why the
  // tests can read -1.5 or 2e3 into such a float.
  std::shared_ptr<TAnimatedFloat> MakeFloat(const std::string& Text) {
    return std::make_shared<TAnimatedFloat>(&D.Owner, Text, TAnimatedOptions(), 0, 0);
  }
  // As a fixture member it outlives the values local to a test body, which need the owner and its
  // controller until they are destroyed.
  TAnimationFixtureDoubles D;
};

// Runs the same input through three separate functions. Escaping touches only "@" and the
// backslash. Quoting wraps the text as it is, without doubling quotes inside, and is needed for a
// space, "#", a quote, a backslash or a non-ASCII byte, but not for "@", "+", "_" or "/".
// Unquoting takes off one enclosing pair and leaves an unpaired quote alone.
TEST_F(AnimClassesTextTest, CharacterRules) {
  struct TCase {
    std::string Text, Escaped, Quoted, Unquoted;
  } Cases[] = {
      {"", "", "", ""},
      {"0.5", "0.5", "0.5", "0.5"},
      {"0.25/-0.5", "0.25/-0.5", "0.25/-0.5", "0.25/-0.5"},
      {"a_Z+@", "a_Z+\\@", "a_Z+@", "a_Z+@"},
      {"a b", "a b", "\"a b\"", "a b"},
      {"x\\y", "x\\\\y", "\"x\\y\"", "x\\y"},
      {"1@#0", "1\\@#0", "\"1@#0\"", "1@#0"},
      {"\"q\"", "\"q\"", "\"\"q\"\"", "q"},
      {"\"", "\"", "\"\"\"", "\""},  // one character is never a pair of quotes
      {"\"q", "\"q", "\"\"q\"", "\"q"},
      {"\xC3\xA9", "\xC3\xA9", "\"\xC3\xA9\"", "\xC3\xA9"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(EscapeAnimatedValueText(C.Text), C.Escaped);
    EXPECT_EQ(QuoteAnimatedText(C.Text), C.Quoted);
    EXPECT_EQ(UnquoteAnimatedText(C.Text), C.Unquoted);
  }
}

// Positions count from 1, and Position is both input and output: it starts at the first character
// to read and ends one past the last one consumed. In "1@#0LL2@#160" a scan from 7 yields "2" and
// stops at 8, on the "@", so that the caller can go on with the time.
TEST_F(AnimClassesTextTest, ScannerStopsAtFrameMarksAndUndoesEscapes) {
  struct TCase {
    std::string Text;
    int32_t Position, Last;
    std::string Value;
    int32_t End;
  } Cases[] = {
      {"abc", 1, 3, "abc", 4},
      {"1@#0", 1, 4, "1", 2},
      {"x@#-1", 1, 5, "x", 2},
      {"x@#y", 1, 4, "x@#y", 5},        // no digit after the mark: part of the value
      {"x@#", 1, 3, "x@#", 4},          // the mark needs a character after it
      {"a\\@#0", 1, 5, "a@#0", 6},      // an escaped "@" is no mark
      {"a\\\\@#5", 1, 6, "a\\", 4},     // an escaped backslash, then the mark
      {"a\\b", 1, 3, "a\\b", 4},        // a backslash before another character stays
      {"a\\", 1, 2, "a\\", 3},          // and at the end
      {"12@#0", 1, 1, "1", 2},          // Last ends the reading
      {"1@#0LL2@#160", 7, 12, "2", 8},  // from the middle
      {"ab", 1, 99, "ab", 3},           // Last beyond the text
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    // A leftover text here proves that the scanner replaces the result and does not append to it.
    std::string Value = "stale";
    int32_t Position = C.Position;
    ScanAnimatedValueText(Value, C.Text, Position, C.Last);
    EXPECT_EQ(Value, C.Value);
    EXPECT_EQ(Position, C.End);
  }
}

// A keyed text is value, "@#" and time for each key, with two letters between neighbours: the
// out-curve of the left key, then the in-curve of the right one. A closing "E" stands for the
// exponential option, and the whole is quoted because of the "#".
TEST_F(AnimClassesTextTest, WriterForms) {
  auto Plain = MakeFloat("0.5");
  EXPECT_EQ(Plain->GetAsText(), "0.5");

  auto Keyed = MakeFloat("0.5");
  Keyed->AddKey(1);
  // AddKey returns the index of the new key. Frame 31 lies 30 frames after frame 1, at 160 ticks
  // each, hence the time 4800 in the text.
  Keyed->GetKey(Keyed->AddKey(31))->SetValueText("2");
  Keyed->SetExponential(true);
  EXPECT_EQ(Keyed->GetAsText(), "\"0.5@#0SS2@#4800E\"");

  // The slash between the two parts needs no quotes, so an unkeyed complex value is written bare.
  std::shared_ptr<IComplexValue> Complex;
  CreateAnimatedComplex(Complex, &D.Owner, "0.25", "-0.5", {}, 0, 0, 0, 0);
  EXPECT_EQ(GetAnimatedValueText(Complex.get()), "0.25/-0.5");

  // The item with a space is quoted in the list of names, and the writer has to quote it again on
  // its own.
  std::shared_ptr<IOrdinalValue> Named;
  CreateAnimatedEnumeration(Named, &D.Owner, 0, "\"red dot\",blue");
  EXPECT_EQ(GetAnimatedValueText(Named.get()), "\"red dot\"");
}

// Without the escape, the "@" inside a name could be taken for the start of a frame mark. The
// first key therefore writes "x\@y" before its own "@#0", and the reader turns it back into "x@y".
TEST_F(AnimClassesTextTest, EscapedValueTextsSurviveARoundTrip) {
  std::shared_ptr<IOrdinalValue> Value;
  CreateAnimatedEnumeration(Value, &D.Owner, 0, "x@y,p\\q");
  auto& A = dynamic_cast<TAnimatedObject&>(*Value);
  A.AddKey(1);
  A.GetKey(A.AddKey(2))->SetValueText("p\\q");
  const std::string Text = A.GetAsText();
  EXPECT_EQ(Text, "\"x\\@y@#0NNp\\\\q@#160\"");

  // The copy starts at the other ordinal, so a first key with "x@y" can only come from the text.
  std::shared_ptr<IOrdinalValue> Copy;
  CreateAnimatedEnumeration(Copy, &D.Owner, 1, "x@y,p\\q");
  auto& B = dynamic_cast<TAnimatedObject&>(*Copy);
  B.SetAsText(Text);
  EXPECT_EQ(KeysOf(B), KeysOf(A));
  EXPECT_EQ(B.GetAsText(), Text);
}

// These texts are already in the form the writer produces, so reading and writing must give back
// the same characters. The time -320 lies before frame 1 and is kept all the same.
TEST_F(AnimClassesTextTest, KeyedTextsRoundTrip) {
  const char* Texts[] = {
      "\"1@#0NN2@#160\"",
      "\"1@#0LS2@#160SL3@#320\"",
      "\"-1.5@#0SS2e3@#4800E\"",
      "\"1@#0LL1@#0\"",  // equal times are kept
      "\"1@#-320LL2@#160\"",
  };
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    auto V = MakeFloat("0");
    V->SetAsText(Text);
    EXPECT_EQ(V->GetAsText(), Text);
  }
}

TEST_F(AnimClassesTextTest, ReaderEdgeCases) {
  // The first key's in-curve is read as a step (no letter precedes it); a
  // reused key keeps the out-curve it had when no letter follows it.
  const TAnimationCurve S = acSmooth, L = acLinear, N = acStep;
  // Before is read into a float that starts at "0", then Text is read over the result. Keys
  // already present are reused by position. In the surplus row the second key takes its value,
  // time and in-curve from the new text but keeps its linear out-curve, and the third key is
  // deleted. Plain stays "0" there because neither text sets the value key.
  struct TCase {
    const char* Name;
    std::string Before;  // text form read first
    std::string Text;
    std::vector<TKey> Keys;
    std::string Plain;  // the value key's text afterwards
    bool Exponential;
  } Cases[] = {
      {"plain", "7", "3", {}, "3", false},
      {"decreasing time ends the keys", "7", "1@#0LL2@#-5", {{0, "1", N, L}}, "7", false},
      {"a letter other than E", "7", "1@#0LL2@#160X", {{0, "1", N, L}, {160, "2", L, S}}, "7", false},
      {"exponential mark", "7", "1@#0LL2@#160E", {{0, "1", N, L}, {160, "2", L, S}}, "7", true},
      {"one letter after the last key", "7", "1@#0L", {{0, "1", N, L}}, "7", false},
      {"a trailing value without a time", "7", "1@#0LL2", {{0, "1", N, L}}, "2", false},
      {"steps", "7", "1@#0NN2@#160", {{0, "1", N, N}, {160, "2", N, S}}, "7", false},
      {"lower-case letters end the keys", "7", "1@#0ll2@#160", {{0, "1", N, S}}, "7", false},
      {"a time that is no integer", "7", "1@#--3", {}, "7", false},
      {"a time beyond 32 bits", "7", "1@#99999999999", {}, "7", false},
      {"a mark without a digit is part of the value", "7", "5@#x", {}, "7", false},
      {"missing closing quote", "7", "\"1@#0LL2@#160", {{0, "1", N, L}, {160, "2", L, S}}, "7", false},
      {"surplus keys are deleted", "\"1@#0LL2@#160LL3@#320\"", "\"5@#0SS6@#160\"",
       {{0, "5", N, S}, {160, "6", S, L}}, "0", false},
      {"a plain text deletes keys and the exponential option", "\"1@#0LL2@#160E\"", "4", {},
       "4", false},
      {"a value that is no number keeps the key's value", "\"1@#0LL2@#160\"",
       "\"1@#0LLx@#160\"", {{0, "1", N, L}, {160, "2", L, S}}, "0", false},
      {"the empty text changes no number", "7", "", {}, "7", false},
  };
  // Reading stops at the first part that does not fit, and the keys completed before it stay. With
  // "1@#0LL2@#-5" the first key has its linear out-curve by then, while the time -5 lies before 0,
  // so no second key remains and the value key keeps "7".
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto V = MakeFloat("0");
    V->SetAsText(C.Before);
    V->SetAsText(C.Text);
    EXPECT_EQ(KeysOf(*V), C.Keys);
    EXPECT_EQ(V->GetValueKey()->GetValueText(), C.Plain);
    EXPECT_EQ(V->GetExponential(), C.Exponential);
    // Both counts must be back at zero even when the text broke off halfway; otherwise the value
    // would stay inside an open update.
    EXPECT_EQ(V->GetUpdateCount(), 0);
    EXPECT_EQ(V->GetLoadCount(), 0);
    // Each key stores its own index, which has to match its place after keys were added, reused or
    // deleted.
    for (int32_t I = 0; I < V->GetKeyCount(); ++I) EXPECT_EQ(V->GetListedKey(I)->GetIndex(), I);
    // Destroying the value has to take back one mark for each mark its keys made, so a leftover
    // entry shows a key whose frame was marked and never unmarked.
    V.reset();
    EXPECT_TRUE(D.Controller.Marks.empty());
  }
}

// The counterpart of the table row in which a plain text clears the option: there keys were
// deleted, here there were none, so the option survives.
TEST_F(AnimClassesTextTest, AValueWithoutKeysKeepsItsExponentialOptionOnAPlainText) {
  auto V = MakeFloat("1");
  V->SetExponential(true);
  V->SetAsText("2");
  EXPECT_TRUE(V->GetExponential());
  EXPECT_EQ(V->GetText(), "2");
}

// Frame 2 is time 160, exactly on the second key, so the value becomes "2" as soon as the text is
// read, without another frame change.
TEST_F(AnimClassesTextTest, ReadingSetsTheValueAtTheCurrentFrame) {
  auto V = MakeFloat("0");
  D.Controller.SetCurrentFrame(2);
  V->SetAsText("\"1@#0NN2@#160NN3@#320\"");
  EXPECT_EQ(V->GetText(), "2");
  ASSERT_NE(V->GetCurrentKey(), nullptr);
  EXPECT_EQ(V->GetCurrentKey()->GetIndex(), 1);
  // Reading again over the same keys keeps the current key valid.
  V->SetAsText("\"4@#160\"");
  // The second text holds one key, so the old first key is moved to time 160 and the other two go.
  // The current key must follow to index 0 and not point at a deleted key.
  EXPECT_EQ(V->GetCurrentKey(), V->GetListedKey(0));
  EXPECT_EQ(V->GetText(), "4");
}

// Unlike the float, which ignores a bad number, colours and ordinals raise on a text they cannot
// parse. The exception leaves through the reader, which must close its update and load brackets on
// the way.
TEST_F(AnimClassesTextTest, ValueParsersThatRaiseLeaveAConsistentValue) {
  std::shared_ptr<IColorValue> Color;
  CreateAnimatedColor(Color, &D.Owner, 0xFF0000FFu, false);
  auto& C = dynamic_cast<TAnimatedObject&>(*Color);
  // 4278190335 is 0xFF0000FF, a valid colour, so the damage comes only with the second key.
  EXPECT_THROW(C.SetAsText("\"4278190335@#0LLred@#160\""), EConvertError);
  // The key read before the damage stays; the key appended for the bad value
  // does not.
  ASSERT_EQ(C.GetKeyCount(), 1);
  EXPECT_EQ(C.GetKey(0)->GetTime(), 0);
  EXPECT_EQ(C.GetUpdateCount(), 0);
  EXPECT_EQ(C.GetLoadCount(), 0);
  // One mark at frame 1, for the surviving key; the dropped key must leave none at frame 2.
  EXPECT_EQ(D.Controller.Marks, (std::map<int32_t, int32_t>{{1, 1}}));
  EXPECT_THROW(C.SetAsText(""), EConvertError);

  std::shared_ptr<IOrdinalValue> Ordinal;
  CreateAnimatedEnumeration(Ordinal, &D.Owner, 0, "a,b,c");
  auto& O = dynamic_cast<TAnimatedObject&>(*Ordinal);
  // A try block instead of EXPECT_THROW, because the message is checked too.
  try {
    O.SetAsText("d");
    FAIL() << "no error";
  } catch (const EAnimatedOrdinalError& E) {
    EXPECT_EQ(E.GetMessage(), "Invalid ordinal value: 'd'");
  }
  EXPECT_EQ(O.GetUpdateCount(), 0);
  EXPECT_EQ(O.GetLoadCount(), 0);
  // The error belongs to the family the parameter reader catches.
  EXPECT_THROW(O.SetAsText("\"b@#0NNd@#160\""), EAnimationError);
  // Key "b" was complete before "d" failed, so it stays, as with the colour above.
  EXPECT_EQ(O.GetKeyCount(), 1);
}

// The free functions take a value interface and look for the animated side of the object at run
// time. A plain TFloatValue has none, so both directions raise EInvalidCast.
TEST_F(AnimClassesTextTest, TextFormOfAnyObject) {
  std::shared_ptr<IFloatValue> Value;
  CreateAnimatedFloatFromText(Value, &D.Owner, "1", {}, 0, 0);
  SetAnimatedValueText(Value.get(), "\"1@#0LL3@#320\"");
  EXPECT_EQ(GetAnimatedValueText(Value.get()), "\"1@#0LL3@#320\"");
  TFloatValue NotAnimated;
  EXPECT_THROW(GetAnimatedValueText(&NotAnimated), EInvalidCast);
  EXPECT_THROW(SetAnimatedValueText(static_cast<IFloatValue*>(&NotAnimated), "1"), EInvalidCast);
}

}  // namespace
