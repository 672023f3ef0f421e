/*
 * Exercises the typed reading of named formula settings, the stack of conditional directives and
 * the literal classes. The fixture fills one list with nine settings, each at its own line, so the
 * position in a raised error tells which setting caused it. A reader over that list looks settings
 * up by name, returns a value or the caller's default, and CheckAllUsed then complains about
 * settings that no read asked for. The directive and literal tests work on their objects directly
 * and mostly check what remains after a refused call.
 */
#include "compiler/CompClassesSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiler/CompErrors.h"
#include "compiler/CompLiteralsKinds.h"
#include "general/GenValues.h"

namespace {

std::unique_ptr<TLiteral> Int(int32_t V) { return std::make_unique<TIntLiteral>(V); }
// The text goes through SetText, which throws ELiteralError on malformed input, so a bad number in
// the table below would already fail in the fixture's constructor.
std::unique_ptr<TLiteral> Float(const char* Text) {
  auto L = std::make_unique<TFloatLiteral>();
  L->SetText(Text);
  return L;
}
std::unique_ptr<TLiteral> Complex(const char* Text) {
  auto L = std::make_unique<TComplexLiteral>();
  L->SetText(Text);
  return L;
}

// One setting per line of the table, each at its own line.
class TSettingsFixture : public ::testing::Test {
protected:
  // The order matters as much as the lines: CheckAllUsed reports the first unread setting, and the
  // test for it counts on "flag" coming third. The constructor overloads cover a literal, a text
  // marked as string or identifier, a predefined symbol and a series of strings.
  TSettingsFixture() {
    Add(std::make_unique<TFormulaSetting>("count", At(1), Int(5)));
    Add(std::make_unique<TFormulaSetting>("ratio", At(2), Float("2.5")));
    Add(std::make_unique<TFormulaSetting>("flag", At(3), std::make_unique<TBoolLiteral>(true)));
    Add(std::make_unique<TFormulaSetting>("center", At(4), Complex("(1,-2)")));
    Add(std::make_unique<TFormulaSetting>("title", At(5), "Hello", fssString));
    Add(std::make_unique<TFormulaSetting>("mode", At(6), "Second", fssIdentifier));
    Add(std::make_unique<TFormulaSetting>("mode2", At(7), "nosuch", fssIdentifier));
    Add(std::make_unique<TFormulaSetting>("sym", At(8), preZ));
    Add(std::make_unique<TFormulaSetting>("list", At(9), std::vector<std::string>{"a", "b"}));
  }
  // The column is the same for every setting, so comparing whole positions comes down to comparing
  // lines.
  static TSourcePosition At(int32_t Line) { return {Line, 3}; }
  void Add(std::unique_ptr<TFormulaSetting> S) { FList.Add(std::move(S)); }

  TFormulaSettingList FList;
};

// Runs one read per row. A row with ceNone carries its own expectation inside the lambda and its
// Line is ignored; the other rows must throw with the given code at the line of the setting they
// name.
TEST_F(TSettingsFixture, ReadersTable) {
  struct TCase {
    const char* What;
    std::function<void(TFormulaSettingReader&)> Read;
    TCompileError Code;  // ceNone: no error
    int32_t Line;
  };
  // Shared by the rows through reference captures, so a value survives from row to row. The
  // defaults differ from what the row before leaves: F holds "2.5" when the absent float must turn
  // it into "1.25".
  TFloatValue F;
  TComplexValue C;
  const TCase Cases[] = {
      {"integer", [](auto& R) { EXPECT_EQ(R.ReadInteger("COUNT", 1, 0, 10), 5); }, ceNone, 0},
      {"integer out of range", [](auto& R) { R.ReadInteger("count", 1, 1, 4); }, ceLiteralOutOfRange, 1},
      {"integer from float", [](auto& R) { R.ReadInteger("ratio", 1, 0, 10); }, ceTypeError, 2},
      {"integer as string", [](auto& R) { R.ReadString("count", ""); }, ceInvalidSetting, 1},
      {"absent integer, default outside range", [](auto& R) { EXPECT_EQ(R.ReadInteger("none", 99, 0, 1), 99); },
       ceNone, 0},
      {"float from integer", [&F](auto& R) { R.ReadFloat("count", "0", F); EXPECT_EQ(F.GetText(), "5"); }, ceNone, 0},
      {"float", [&F](auto& R) { R.ReadFloat("ratio", "0", F); EXPECT_EQ(F.GetText(), "2.5"); }, ceNone, 0},
      {"absent float", [&F](auto& R) { R.ReadFloat("none", "1.25", F); EXPECT_EQ(F.GetText(), "1.25"); }, ceNone, 0},
      {"float from bool", [&F](auto& R) { R.ReadFloat("flag", "0", F); }, ceTypeError, 3},
      {"float from string", [&F](auto& R) { R.ReadFloat("title", "0", F); }, ceInvalidSetting, 5},
      {"complex", [&C](auto& R) { R.ReadComplex("center", "0", "0", C); EXPECT_EQ(C.GetRealText() + "," + C.GetImagText(), "1,-2"); },
       ceNone, 0},
      {"complex refuses a float", [&C](auto& R) { R.ReadComplex("ratio", "0", "0", C); }, ceTypeError, 2},
      {"absent complex", [&C](auto& R) { R.ReadComplex("none", "3", "4", C); EXPECT_EQ(C.GetRealText() + "," + C.GetImagText(), "3,4"); },
       ceNone, 0},
      {"bool", [](auto& R) { EXPECT_TRUE(R.ReadBool("flag", false)); }, ceNone, 0},
      {"bool from integer", [](auto& R) { R.ReadBool("count", false); }, ceTypeError, 1},
      {"bool from identifier", [](auto& R) { R.ReadBool("mode", false); }, ceInvalidSetting, 6},
      {"string", [](auto& R) { EXPECT_EQ(R.ReadString("Title", "x"), "Hello"); }, ceNone, 0},
      {"string from identifier", [](auto& R) { R.ReadString("mode", "x"); }, ceInvalidSetting, 6},
      {"identifier", [](auto& R) { EXPECT_EQ(R.ReadIdentifier("mode", "x"), "Second"); }, ceNone, 0},
      {"identifier from string", [](auto& R) { R.ReadIdentifier("title", "x"); }, ceInvalidSetting, 5},
      {"identifier from predefined", [](auto& R) { R.ReadIdentifier("sym", "x"); }, ceInvalidSetting, 8},
      {"enum in any case", [](auto& R) { EXPECT_EQ(R.ReadEnum("mode", "first,SECOND,third", 0), 1); }, ceNone, 0},
      {"enum unknown name", [](auto& R) { R.ReadEnum("mode2", "first,second", 0); }, ceInvalidSetting, 7},
      {"enum from string", [](auto& R) { R.ReadEnum("title", "hello", 0); }, ceInvalidSetting, 5},
      {"enum from a series", [](auto& R) { R.ReadEnum("list", "a,b", 0); }, ceInvalidSetting, 9},
      {"absent enum", [](auto& R) { EXPECT_EQ(R.ReadEnum("none", "a,b", 7), 7); }, ceNone, 0},
  };
  for (const TCase& Case : Cases) {
    TFormulaSettingReader Reader(&FList);
    if (Case.Code == ceNone) {
      EXPECT_NO_THROW(Case.Read(Reader)) << Case.What;
      continue;
    }
    // Only ECompileError is caught; another exception type would leave the loop and fail the whole
    // test.
    try {
      Case.Read(Reader);
      // Records a failure without leaving the function, so the remaining rows still run.
      ADD_FAILURE() << Case.What << ": no error";
    } catch (const ECompileError& E) {
      EXPECT_EQ(E.GetCode(), Case.Code) << Case.What;
      EXPECT_EQ(E.GetPosition(), At(Case.Line)) << Case.What;
    }
  }
}

TEST_F(TSettingsFixture, CheckAllUsedRaisesAtTheFirstUnreadSetting) {
  TFormulaSettingReader Reader(&FList);
  Reader.ReadInteger("count", 0, 0, 10);
  // A setting that failed its type test still counts as read.
  EXPECT_THROW(Reader.ReadInteger("ratio", 0, 0, 10), ECompileError);
  try {
    Reader.CheckAllUsed();
    ADD_FAILURE() << "no error";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceInvalidSetting);
    EXPECT_EQ(E.GetPosition(), At(3));
  }
  Reader.ReadBool("flag", false);
  TComplexValue C;
  Reader.ReadComplex("center", "0", "0", C);
  Reader.ReadString("title", "");
  Reader.ReadIdentifier("mode", "");
  Reader.ReadIdentifier("mode2", "");
  EXPECT_THROW(Reader.ReadString("sym", ""), ECompileError);
  EXPECT_THROW(Reader.ReadString("list", ""), ECompileError);
  EXPECT_NO_THROW(Reader.CheckAllUsed());
}

// A null list is a valid argument and behaves like an empty one: each read gives back its default,
// even 42 outside the range 0..1, and there is nothing left over to report.
TEST(FormulaSettings, ReaderOverNoListAnswersDefaults) {
  TFormulaSettingReader Reader(nullptr);
  EXPECT_TRUE(Reader.ReadBool("a", true));
  EXPECT_EQ(Reader.ReadInteger("b", 42, 0, 1), 42);
  EXPECT_EQ(Reader.ReadString("c", "s"), "s");
  EXPECT_EQ(Reader.ReadIdentifier("d", "i"), "i");
  EXPECT_EQ(Reader.ReadEnum("e", "x,y", 1), 1);
  TFloatValue F;
  Reader.ReadFloat("f", "0.5", F);
  EXPECT_EQ(F.GetText(), "0.5");
  EXPECT_NO_THROW(Reader.CheckAllUsed());
}

// The list accepts names that differ only in case, and the search ignores case. The start index is
// included: from 0 "a" finds "A" at 0, from 1 it finds the entry at 2. A start equal to the count,
// here 3, answers -1 instead of throwing.
TEST(FormulaSettings, IndexOfNameFromAStartIndex) {
  TFormulaSettingList List;
  List.Add(std::make_unique<TFormulaSetting>("A", TSourcePosition{0, 0}, "x", fssIdentifier));
  List.Add(std::make_unique<TFormulaSetting>("b", TSourcePosition{1, 0}, "x", fssIdentifier));
  List.Add(std::make_unique<TFormulaSetting>("a", TSourcePosition{2, 0}, "x", fssIdentifier));
  EXPECT_EQ(List.IndexOfName("a", 0), 0);
  EXPECT_EQ(List.IndexOfName("a", 1), 2);
  EXPECT_EQ(List.IndexOfName("A", 3), -1);
  EXPECT_EQ(List.IndexOfName("c", 0), -1);
  EXPECT_THROW(List.GetSetting(3), EListError);
  // The constructor that takes a text refuses the literal kind, since a literal setting is built
  // from a TLiteral.
  EXPECT_THROW(TFormulaSetting("x", TSourcePosition{}, "t", fssLiteral), EInternalCompilerError);
}

TEST(ConditionalDefines, Stack) {
  TConditionalDefineList D;
  const TSourcePosition P{4, 2};
  // Turns a call into the error code it raises, or ceNone. The lambda has no declared return type,
  // so GetCode and ceNone must have the same type for it to compile.
  auto Code = [](const std::function<void()>& F) {
    try {
      F();
    } catch (const ECompileError& E) {
      return E.GetCode();
    }
    return ceNone;
  };
  // With no open conditional the text counts as active.
  EXPECT_TRUE(D.IsActive());
  EXPECT_TRUE(D.IsEmpty());
  EXPECT_EQ(Code([&] { D.EndIf(P); }), ceDirectiveEndIfMisplaced);
  EXPECT_EQ(Code([&] { D.ElseBranch(P); }), ceDirectiveElseMisplaced);

  D.IfDef(false);
  EXPECT_FALSE(D.IsActive());
  D.ElseBranch(P);
  EXPECT_TRUE(D.IsActive());
  // The refused second ELSE leaves the conditional open, so the EndIf below still finds it and
  // empties the stack.
  EXPECT_EQ(Code([&] { D.ElseBranch(P); }), ceDirectiveElseAfterElse);
  D.EndIf(P);
  EXPECT_TRUE(D.IsEmpty());

  // Only the innermost conditional counts.
  D.IfDef(false);
  // IfDef looks only at its own condition and reads as active even inside an off branch.
  // PushInactive, tested below, is the push that keeps a nested conditional off.
  D.IfDef(true);
  EXPECT_TRUE(D.IsActive());
  D.EndIf(P);
  EXPECT_FALSE(D.IsActive());
  D.EndIf(P);
  EXPECT_TRUE(D.IsEmpty());
  EXPECT_TRUE(D.IsActive());

  // An IFDEF without its ENDIF leaves the stack open; Clear empties it.
  D.IfDef(true);
  EXPECT_FALSE(D.IsEmpty());
  D.Clear();
  EXPECT_TRUE(D.IsEmpty());
}

// An inactive entry accepts one ELSE without switching on and refuses a second like an ordinary
// entry. The outer conditional is untouched meanwhile: after the inner EndIf it is still off, and
// its own first ELSE turns it on.
TEST(ConditionalDefines, PushInactiveStaysOffInBothBranches) {
  TConditionalDefineList D;
  const TSourcePosition P{1, 0};
  D.IfDef(false);
  D.PushInactive();
  EXPECT_FALSE(D.IsActive());
  D.ElseBranch(P);
  EXPECT_FALSE(D.IsActive());
  EXPECT_THROW(D.ElseBranch(P), ECompileError);
  D.EndIf(P);
  EXPECT_FALSE(D.IsActive());
  D.ElseBranch(P);
  EXPECT_TRUE(D.IsActive());
  D.EndIf(P);
  EXPECT_TRUE(D.IsEmpty());
}

// A refused SetText must leave the old value in place, so each failing call on a number is
// followed by a check of the previous text or value.
TEST(Literals, KindsTheTokenizerAndReaderUse) {
  TIntLiteral I(5);
  I.Invert();
  EXPECT_EQ(I.GetText(), "-5");
  // 99999999999 is above 2147483647, the largest 32-bit signed value.
  EXPECT_THROW(I.SetText("99999999999"), ELiteralError);
  EXPECT_EQ(I.GetValue(), -5);
  TFloatLiteral F;
  F.SetText("2.5");
  F.Invert();
  // Inverting twice has to give the original text back, with no sign left behind.
  EXPECT_EQ(F.GetText(), "-2.5");
  F.Invert();
  EXPECT_EQ(F.GetText(), "2.5");
  EXPECT_THROW(F.SetText("1e"), ELiteralError);
  EXPECT_EQ(F.GetText(), "2.5");
  TComplexLiteral C;
  // Spaces are accepted on input and dropped from the stored text.
  C.SetText("( 1.5 , -2 )");
  EXPECT_EQ(C.GetText(), "(1.5,-2)");
  EXPECT_THROW(C.SetText("(1,x)"), ELiteralError);
  EXPECT_EQ(C.GetText(), "(1.5,-2)");
  // A number followed by i is purely imaginary and gets a zero real part; a lone i has no number
  // and is refused.
  C.SetText("3i");
  EXPECT_EQ(C.GetText(), "(0,3)");
  EXPECT_THROW(C.SetText("i"), ELiteralError);
  TBoolLiteral B(false);
  B.SetText("TRUE");
  EXPECT_TRUE(B.GetValue());
  EXPECT_THROW(B.SetText("yes"), ELiteralError);
  EXPECT_THROW(B.Invert(), ELiteralError);
}

}  // namespace
