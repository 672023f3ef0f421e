/*
 * Runs compilers over formula and class files written for the test and checks what a selection,
 * reload, recompile, clear or link leaves behind. A typical test writes a file, selects its entry,
 * then compares three records: the owner's calls from TakeLog, the generations in
 * TRecordingBackEnd::Log, and the messages of the global error manager. Compilers also meet each
 * other through shared state: one that parsed an entry is listed, and another may take over its
 * front end. Order therefore matters, both in which compiler selects first and in which one is the
 * message source. Parameterized tests at the end run sequences of failing and mended compiles and
 * check parameter values and the shown error.
 */
#include "compiler/CompCompiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesSettings.h"
#include "compiler/CompConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "tests/compiler/CompilerObjectTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

class Compiler : public TCompilerFixture {
protected:
  Compiler() : TCompilerFixture("com.korvexalinth.compiler.1/") {}

  // Copies the error manager's list, so a result stays as it was when a later compile clears or
  // replaces the messages. The list belongs to the manager's current source, which need not be the
  // compiler under test: an empty result can mean that another compiler's messages are shown.
  std::vector<TCompilerMessage> Messages() {
    std::vector<TCompilerMessage> Result;
    for (int32_t I = 0; I < GetErrorManager()->GetMessageCount(); ++I)
      Result.push_back(GetErrorManager()->GetMessage(I));
    return Result;
  }
};

// Answers the missing age for every file, as for in-memory files.
class TUnknownAges : public IFileAgeSource {
public:
  // A default TFileAge is the missing one, as GetFileAge().IsMissing() shows after a selection
  // made under this source.
  TFileAge GetFileAge(const std::string&) override { return TFileAge{}; }
};

// Puts a file age source in place for the length of a block. SetFileAgeSource hands back the one
// it replaces, and the destructor sets that again, also when an assertion leaves the test early;
// otherwise later tests would go on asking a destroyed object. The source is not owned and has to
// be declared before the scope, so that it is destroyed after it.
class TFileAgeScope {
public:
  explicit TFileAgeScope(IFileAgeSource* Source) : FOld(SetFileAgeSource(Source)) {}
  ~TFileAgeScope() { SetFileAgeSource(FOld); }

private:
  // The source to put back, held but not owned.
  IFileAgeSource* FOld;
};

const char* const BrokenBody = "init:\r\nint i = 0\r\ni = 1.5\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n";

}  // namespace

// The exact comparison with 0.1L is the point: a literal parsed as double and widened afterwards
// would differ from it wherever long double has more digits than double.
TEST(CompilerStartUp, LiteralsAndParameterDefaultsUseTheConstantsOfGeneratedCode) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpExtended);
  TFloatLiteral Literal;
  Literal.SetText("0.1");
  const std::unique_ptr<TConstant> Constant = Literal.CreateConstant(&Configuration);
  auto* Extended = dynamic_cast<TExtendedFloatConstant*>(Constant.get());
  ASSERT_NE(Extended, nullptr);
  EXPECT_EQ(Extended->GetExtendedValue(), 0.1L);
  // Registering returns the readers that were set before, so the only way to look at them is to
  // swap an empty set in. The next line puts them back at once, before any expectation, since
  // later compiles in the same process need them.
  const TParamConstantReaders Readers = RegisterParamConstantReaders(TParamConstantReaders());
  RegisterParamConstantReaders(Readers);
  EXPECT_NE(Readers.GetInt, nullptr);
  EXPECT_NE(Readers.WriteComplex, nullptr);
}

// A compiler can be asked for its front end, parameters and link context before anything is
// selected, so callers need no null checks for that state. Nothing is generated by construction
// alone: the back end's count is still 0.
TEST_F(Compiler, StartsWithANeverParsedFrontEndAndNoCode) {
  auto C = NewCompiler();
  ASSERT_NE(C->GetFrontEnd(), nullptr);
  EXPECT_EQ(C->GetFrontEnd()->GetSourceText(), "");
  EXPECT_EQ(C->GetParams()->GetCount(), 0);
  EXPECT_EQ(C->Recording()->GetGenerateCount(), 0);
  EXPECT_EQ(C->GetLinkContext()->GetFloatConfiguration(), C->GetFloatConfiguration());
  EXPECT_EQ(C->GetLinkContext()->GetFormulaConstants(), C->GetConstants());
  EXPECT_EQ(C->Recording()->GetLinkContext(), C->GetLinkContext());
  // The cast gives the address of the interface part of the compiler, which is what the back end
  // holds; with several bases it may differ from the address of the whole object.
  EXPECT_EQ(C->Recording()->GetSettingContext(), static_cast<ISettingExpressionContext*>(C.get()));
  EXPECT_EQ(C->GetParent(), &Parent);
  EXPECT_FALSE(C->IsListed());
}

// The coloring type comes from the configuration given at construction, with no formula selected.
// Inside is declared before C, so the configuration outlives the compiler that was built on it.
TEST_F(Compiler, TheLinkContextTakesTheColoringType) {
  const std::unique_ptr<TCompilerConfiguration> Inside = CreateColoringConfiguration(cftInside);
  TTestCompiler C(&Parent, Inside.get(), Log);
  EXPECT_EQ(C.GetLinkContext()->GetOption(), cftInside);
}

// A selection compares file name, entry name and file age with those of the last compile and
// returns without any call to the owner if all three agree. The log sizes tell the cases apart: 1
// after the first selection, still 1 after the same one again, 2 after a selection under another
// spelling.
TEST_F(Compiler, SelectFormulaCompilesOnceWhileNothingChanged) {
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  // TakeLog also empties the log, so the expectation after the second selection sees that
  // selection alone. The order is part of the contract: the owner is told before the code changes,
  // the recalculation is asked for once the code exists, and the change is closed last.
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeCompiled", "Recalculate Select Formula", "CodeChanged"}));
  EXPECT_FALSE(C->GetHasError());
  EXPECT_EQ(C->GetFileName(), Path);
  EXPECT_EQ(C->GetEntryName(), "Main");
  EXPECT_EQ(C->GetFileAge(), GetClassFileAge(Path));
  EXPECT_EQ(C->GetParams()->GetCount(), 2);
  EXPECT_EQ(C->GetErrorPosition(), (TSourcePosition{0, 0}));
  EXPECT_TRUE(C->IsListed());
  EXPECT_EQ(C->ReadSettingsCount, 1);
  // An assertion rather than an expectation, because the following lines index the first element.
  ASSERT_EQ(TRecordingBackEnd::Log().size(), 1u);
  EXPECT_EQ(TRecordingBackEnd::Log()[0].Context, C->GetFrontEnd());
  EXPECT_EQ(TRecordingBackEnd::Log()[0].Params, C->GetParams());
  EXPECT_EQ(TRecordingBackEnd::Log()[0].ParamCount, 2);
  EXPECT_EQ(TRecordingBackEnd::Log()[0].ParamBackEnds, nullptr);
  EXPECT_EQ(TRecordingBackEnd::Log()[0].Flags, 0u);
  // The reader passed to a selection is held only while the selection runs, and here none was
  // given.
  EXPECT_EQ(C->GetParReader(), nullptr);

  ICompilerFrontEnd* FrontEnd = C->GetFrontEnd();
  C->SelectFormula(Path, "Main");
  EXPECT_EQ(TakeLog(), TStrings{});
  EXPECT_EQ(C->GetFrontEnd(), FrontEnd);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 1u);

  // The names compare exactly: another case of the entry's name compiles.
  C->SelectFormula(Path, "MAIN");
  // The entry is still found under "MAIN", so finding it ignores case, while the check for an
  // unchanged selection does not. The name is kept as the caller spelled it.
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 2u);
  EXPECT_EQ(C->GetEntryName(), "MAIN");
}

// Rewriting the file changes its age, which alone makes the next selection compile: the count goes
// from 1 to 2 and stays there when the selection is repeated.
TEST_F(Compiler, AnotherAgeOrAnUnknownAgeCompilesAgain) {
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + MandelBody + "}\r\n");
  C->SelectFormula(Path, "Main");
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 2u);
  C->SelectFormula(Path, "Main");
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 2u);

  // With a missing age there is nothing to prove that the file is unchanged, so two selections of
  // the same entry add two generations, 2 + 2 = 4. Treating two missing ages as equal would leave
  // the old code in use after an edit.
  TUnknownAges Unknown;
  TFileAgeScope Ages(&Unknown);
  C->SelectFormula(Path, "Main");
  C->SelectFormula(Path, "Main");
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 4u);
  EXPECT_TRUE(C->GetFileAge().IsMissing());
}

// The entry is looked up before the compiler touches its own state. That is why the old program,
// the parameter list and the names survive as the same objects, and why the owner sees no
// CodeChanging that it would have to undo.
TEST_F(Compiler, AMissingEntryRaisesAndChangesNothing) {
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  TakeLog();
  ICompilerFrontEnd* FrontEnd = C->GetFrontEnd();
  TParamList* Params = C->GetParams();
  const std::string Missing = Folder + "Missing.kxm";
  // Three ways to find nothing: an entry absent from an existing file, a file that does not exist,
  // and a name that refers to no file on disk.
  const struct {
    std::string File;
    std::string Entry;
  } Cases[] = {{Path, "Julia"}, {Missing, "Main"}, {"::FFFFFFFF:0", "Main"}};
  for (const auto& Case : Cases) {
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared. Reaching
    // ADD_FAILURE means that nothing was raised; an exception of another type is not caught here
    // and fails the test too.
    try {
      C->SelectFormula(Case.File, Case.Entry);
      ADD_FAILURE() << "selected " << Case.File << " " << Case.Entry;
    } catch (const EEntryError& E) {
      EXPECT_EQ(E.GetMessage(),
                "Could not open " + DescribeEntry(Case.File, Case.Entry, ekEntry, edaFormulaAuthor));
    }
  }
  EXPECT_EQ(C->GetFileName(), Path);
  EXPECT_EQ(C->GetEntryName(), "Main");
  EXPECT_EQ(C->GetFrontEnd(), FrontEnd);
  EXPECT_EQ(C->GetParams(), Params);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 1u);
  EXPECT_EQ(TakeLog(), TStrings{});
}

// An error in the formula's text is not thrown at the caller, unlike a missing entry. It is stored
// in the compiler, the parameters are dropped, and code is generated for the empty program, so the
// owner still gets usable code and the full series of calls. OpenFormula is used because it makes
// this compiler the source of the messages.
TEST_F(Compiler, ACompileErrorBecomesOneMessageAndLeavesTheEmptyProgram) {
  const std::string Path = WriteFormula("Broken.kxm", BrokenBody);
  auto C = NewCompiler();
  C->OpenFormula(Path, "Main");
  EXPECT_TRUE(C->GetHasError());
  EXPECT_EQ(C->GetErrorPosition(), (TSourcePosition{3, 4}));
  EXPECT_EQ(C->GetErrorDescription(), Path);
  EXPECT_EQ(C->GetParams()->GetCount(), 0);
  EXPECT_FALSE(C->IsListed());
  const std::vector<TCompilerMessage> Shown = Messages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].GetKind(), cmError);
  EXPECT_EQ(Shown[0].GetErrorCode(), ceTypeError);
  EXPECT_EQ(Shown[0].GetText(), "Incompatible types: expected 'int', found 'float'.");
  EXPECT_EQ(Shown[0].GetPosition(), C->GetErrorPosition());
  EXPECT_EQ(Shown[0].GetDescription(), Path);
  // One generation, of the empty program, then the code is announced as usual.
  ASSERT_EQ(TRecordingBackEnd::Log().size(), 1u);
  // A null context marks the empty program in the recorder; a generation from a parsed formula
  // carries the compiler's front end, as the last expectation of this test shows.
  EXPECT_EQ(TRecordingBackEnd::Log()[0].Context, nullptr);
  EXPECT_EQ(C->GetFrontEnd()->GetSourceText(), "") << "the empty program's front end never parsed";
  EXPECT_EQ(C->CodeCompiledCount, 1);
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeCompiled", "Recalculate Select Formula", "CodeChanged"}));

  // Links do nothing until a compile succeeds.
  C->GetConstants()->SetWidth(640);
  C->GetFloatConfiguration()->SetPrecision(fpExtended);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 1u);
  EXPECT_EQ(C->CodeCompiledCount, 1);

  // Every further selection compiles again.
  C->SelectFormula(Path, "Main");
  C->SelectFormula(Path, "Main");
  // One generation from OpenFormula plus two from these selections. The file's age did not change
  // in between, so a failed compile does not count as up to date.
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 3u);
  EXPECT_EQ(Messages().size(), 1u) << "each compile clears the source's messages";

  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + MandelBody + "}\r\n");
  C->SelectFormula(Path, "Main");
  EXPECT_FALSE(C->GetHasError());
  EXPECT_EQ(C->GetErrorPosition(), (TSourcePosition{0, 0}));
  EXPECT_EQ(Messages().size(), 0u);
  EXPECT_EQ(TRecordingBackEnd::Log().back().Context, C->GetFrontEnd());
}

// The error manager records the errors of its source only; a compiler keeps
// its own error and shows it when asked, and takes the messages by itself
// only while nobody's are shown.
TEST_F(Compiler, ACompilerKeepsItsErrorForTheMessages) {
  const std::string Good = WriteFormula("Good.kxm", MandelBody);
  const std::string Path = WriteFormula("Broken.kxm", BrokenBody);
  auto Shown = NewCompiler();
  // OpenFormula makes this compiler the message source. C below uses SelectFormula, which compiles
  // in the same way but leaves the source alone, so its error reaches no list until it is asked
  // for.
  Shown->OpenFormula(Good, "Main");
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  ASSERT_TRUE(C->GetHasError());
  EXPECT_EQ(C->GetErrorCode(), ceTypeError);
  EXPECT_EQ(C->GetErrorText(), "Incompatible types: expected 'int', found 'float'.");
  EXPECT_TRUE(Messages().empty());
  // Claiming takes the messages only if there is no source; with Shown in place it has no effect.
  // ShowMessages, used further down, replaces the source in any case.
  C->ClaimMessages();
  EXPECT_EQ(GetErrorManager()->GetSource(), Shown.get()) << "another compiler's messages stay";
  EXPECT_TRUE(Messages().empty());

  // Called after each way of becoming the source. The failed size assertion leaves only the
  // lambda, not the test, but it does so before List[0] is read.
  auto ExpectTheError = [&] {
    EXPECT_EQ(GetErrorManager()->GetSource(), C.get());
    const std::vector<TCompilerMessage> List = Messages();
    ASSERT_EQ(List.size(), 1u);
    EXPECT_EQ(List[0].GetKind(), cmError);
    EXPECT_EQ(List[0].GetErrorCode(), ceTypeError);
    EXPECT_EQ(List[0].GetText(), C->GetErrorText());
    EXPECT_EQ(List[0].GetPosition(), (TSourcePosition{3, 4}));
    EXPECT_EQ(List[0].GetDescription(), Path);
  };
  C->ShowMessages();
  ExpectTheError();
  // Showing twice has to give the same single message; if the stored error were added without
  // clearing the list, the size would be 2.
  C->ShowMessages();
  ExpectTheError();
  // With no source left, the claim that had no effect above now succeeds.
  GetErrorManager()->SetSource(nullptr, std::string());
  C->ClaimMessages();
  ExpectTheError();

  // A compile without error forgets it.
  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + MandelBody + "}\r\n");
  C->SelectFormula(Path, "Main");
  EXPECT_FALSE(C->GetHasError());
  EXPECT_EQ(C->GetErrorCode(), ceNone);
  EXPECT_EQ(C->GetErrorText(), "");
  EXPECT_TRUE(Messages().empty());
  // Shown compiled without error, so taking the messages back leaves an empty list and no remains
  // of C's error.
  Shown->ShowMessages();
  EXPECT_TRUE(Messages().empty());
}

// Covers the late form of a missing entry. SelectFormula and Reload look the entry up first, but a
// compile queued by RequestCompile finds out only when EndUpdate runs it, after CodeChanging. The
// compiler then builds the empty program, closes the change and lets the exception out.
TEST_F(Compiler, AnEntryGoneSinceSelectionRaisesAfterTheEmptyProgram) {
  const std::string Path = WriteFormula("Gone.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  TakeLog();
  // A compile requested in an update runs at its end; meanwhile the entry
  // is renamed.
  C->BeginUpdate();
  C->RequestCompile("Again");
  Rewrite(Path, MakeEntryHeader("Renamed", "", ekEntry) + MandelBody + "}\r\n");
  EXPECT_THROW(C->EndUpdate(), EEntryError);
  // The owner ends what it began at the code change also when the compile
  // raises.
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeCompiled", "CodeChanged"}))
      << "the empty program, then the error";
  EXPECT_EQ(C->GetParams()->GetCount(), 0);
  // The exception carries this failure, so it is not recorded as a compile error as well.
  EXPECT_FALSE(C->GetHasError());
  EXPECT_EQ(TRecordingBackEnd::Log().back().Context, nullptr);
  EXPECT_EQ(C->GetFrontEnd()->GetSourceText(), "");
  // Both counters must be back at 0 although an exception went through; a lock left behind would
  // hold back later links and updates of this compiler.
  EXPECT_EQ(C->GetLinkLock(), 0);
  EXPECT_EQ(C->GetUpdateCount(), 0);
  EXPECT_FALSE(C->IsListed());
}

// Reload marks the values to be kept and only then can fail on the lookup. The mark has to be
// taken back when it raises, or the next plain selection would carry "3" into a formula the user
// selected afresh, where the default "2.0" is expected.
TEST_F(Compiler, ReloadOfAnEntryGoneRaisesAndKeepsNothingForLater) {
  const std::string Path = WriteFormula("Gone.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  auto* Power = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0));
  ASSERT_NE(Power, nullptr);
  Power->GetTypedValue()->SetText("3");
  TakeLog();
  Rewrite(Path, MakeEntryHeader("Renamed", "", ekEntry) + MandelBody + "}\r\n");
  EXPECT_THROW(C->Reload(), EEntryError);
  // As with a failed selection, nothing was announced because the lookup comes before the change.
  EXPECT_EQ(TakeLog(), TStrings{});
  EXPECT_FALSE(C->GetKeepValues());
  // The next selection starts at the defaults.
  C->SelectFormula(Path, "Renamed");
  auto* Fresh = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(Fresh->GetTypedValue()->GetText(), "2.0");
}

// The second compiler finds the first in the list and uses its front end instead of parsing again.
// Only the parse is shared: parameters are separate objects, so a value set in one compiler does
// not reach the other, and settings are read for both.
TEST_F(Compiler, TwoCompilersOfOneEntryShareOneParse) {
  const std::string Path = WriteFormula("Shared.kxm", MandelBody);
  auto A = NewCompiler();
  auto B = NewCompiler();
  A->SelectFormula(Path, "Main");
  B->SelectFormula(Path, "Main");
  EXPECT_EQ(B->GetFrontEnd(), A->GetFrontEnd());
  EXPECT_TRUE(A->IsListed());
  EXPECT_FALSE(B->IsListed()) << "only a compiler that parsed itself is listed";
  EXPECT_EQ(B->ReadSettingsCount, 1);
  EXPECT_EQ(B->GetParams()->GetCount(), 2);
  EXPECT_NE(B->GetParams()->GetParam(0), A->GetParams()->GetParam(0));

  // The shared program outlives the compiler that parsed it.
  A.reset();
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  EXPECT_NE(C->GetFrontEnd(), B->GetFrontEnd()) << "B is not listed: C parses";
  // Reading B's text after A is gone shows that B keeps the program alive by itself.
  EXPECT_EQ(B->GetFrontEnd()->GetSourceText(), C->GetFrontEnd()->GetSourceText());
}

// Warnings arise while parsing, so a compiler that took over a finished front end would have none
// to show. The message source therefore parses for itself even though A is listed with the same
// entry. The variable "unused" is there to provoke a warning.
TEST_F(Compiler, TheMessageSourceParsesItselfAndReportsItsWarnings) {
  const std::string Path = WriteFormula(
      "Warned.kxm", "init:\r\nfloat unused = 1\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n");
  auto A = NewCompiler();
  A->SelectFormula(Path, "Main");
  EXPECT_EQ(Messages().size(), 0u) << "A is not the source";
  auto B = NewCompiler();
  B->OpenFormula(Path, "Main");
  EXPECT_NE(B->GetFrontEnd(), A->GetFrontEnd());
  EXPECT_TRUE(B->IsListed());
  const std::vector<TCompilerMessage> Shown = Messages();
  // Without this, an empty list would pass the loop below unchecked.
  ASSERT_FALSE(Shown.empty());
  for (const TCompilerMessage& Message : Shown) {
    EXPECT_EQ(Message.GetKind(), cmWarning);
    EXPECT_EQ(Message.GetDescription(), Path) << "a warning without a text of its own gets the file name";
  }
  // A third compiler takes over the first listed one.
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  EXPECT_EQ(C->GetFrontEnd(), A->GetFrontEnd());
}

// Values are matched by parameter name and not by place. Power moves from index 0 to 1 and must
// arrive there with its "3"; matching by index would give that value to size. The "5" of scale
// finds no parameter of its name and is dropped.
TEST_F(Compiler, ReloadKeepsValuesByName) {
  const std::string Path = WriteFormula("Keep.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  auto* Power = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0));
  auto* Scale = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(1));
  ASSERT_NE(Power, nullptr);
  ASSERT_NE(Scale, nullptr);
  Power->GetTypedValue()->SetText("3");
  Scale->GetTypedValue()->SetText("5");
  // One generation from the selection and one from each SetText.
  EXPECT_EQ(TRecordingBackEnd::Log().size(), 3u) << "each value change links";
  TakeLog();

  // "scale" becomes "size"; "power" moves behind it.
  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) +
                    "init:\r\nz = 0\r\nloop:\r\nz = z ^ @power * @size + pixel\r\nbailout:\r\n|z| < 4\r\n"
                    "default:\r\nparam size\r\ndefault = 1.0\r\nendparam\r\nparam power\r\ndefault = 2.0\r\n"
                    "endparam\r\n}\r\n");
  C->Reload();
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeCompiled", "Recalculate Select Formula", "CodeChanged"}))
      << "values set by the compile link nothing of their own";
  ASSERT_EQ(C->GetParams()->GetCount(), 2);
  auto* Size = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0));
  auto* NewPower = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(1));
  ASSERT_NE(Size, nullptr);
  ASSERT_NE(NewPower, nullptr);
  EXPECT_EQ(NewPower->GetTypedValue()->GetText(), "3");
  // A new parameter starts at the default of the new text, here "1.0".
  EXPECT_EQ(Size->GetTypedValue()->GetText(), "1.0");
  EXPECT_FALSE(C->GetKeepValues());

  // Without Reload the values start at their defaults.
  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + MandelBody + "}\r\n");
  C->SelectFormula(Path, "Main");
  auto* Fresh = dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0));
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(Fresh->GetTypedValue()->GetText(), "2.0");
}

// Clearing ends in the empty program but leaves the messages alone, so the error of the broken
// formula can still be read. A compiler that is already cleared does nothing on a further clear or
// a reload.
TEST_F(Compiler, ClearFormulaBuildsTheEmptyProgramOnce) {
  const std::string Path = WriteFormula("Broken.kxm", BrokenBody);
  auto C = NewCompiler();
  C->OpenFormula(Path, "Main");
  ASSERT_EQ(Messages().size(), 1u);
  TakeLog();
  // The count is taken after the failed compile, which has already logged a generation of its own,
  // so the checks below count only what clearing and linking add.
  const size_t Before = TRecordingBackEnd::Log().size();
  C->ClearFormula();
  EXPECT_TRUE(C->GetEmpty());
  EXPECT_EQ(C->GetFileName(), "");
  EXPECT_EQ(C->GetEntryName(), "");
  ASSERT_EQ(TRecordingBackEnd::Log().size(), Before + 1);
  EXPECT_EQ(TRecordingBackEnd::Log().back().Context, nullptr);
  EXPECT_EQ(Messages().size(), 1u) << "the messages are not touched";
  // The recalculation carries the reason given by the caller; for a clear it is an empty text,
  // hence the trailing space.
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeCompiled", "Recalculate ", "CodeChanged"}));

  C->ClearFormula();
  C->Reload();
  EXPECT_EQ(TRecordingBackEnd::Log().size(), Before + 1);
  EXPECT_EQ(TakeLog(), TStrings{});
  // An empty compiler links the empty program.
  C->RequestLink("Link");
  EXPECT_EQ(TRecordingBackEnd::Log().back().Context, nullptr);
  EXPECT_EQ(TRecordingBackEnd::Log().size(), Before + 2);
}

// A new compiler looks empty but has no code yet. It must not report itself as empty, since the
// first ClearFormula would then be skipped like the repeated one in the test above, and the owner
// would be left without code.
TEST_F(Compiler, AFreshCompilerIsNotEmptyUntilCleared) {
  auto C = NewCompiler();
  EXPECT_FALSE(C->GetEmpty());
  C->ClearFormula();
  EXPECT_TRUE(C->GetEmpty());
  EXPECT_EQ(C->CodeCompiledCount, 1);
  EXPECT_EQ(C->ReadSettingsCount, 1);
}

// Shape comes from the imported library and Local from the formula's own file, while Circle is in
// the library but not used. The list of files thus has two names, and embedding yields three
// entries: Main, Local and Shape.
TEST_F(Compiler, UsedFilesAndEmbeddedEntries) {
  const std::string Library = Write("Shapes.klb", MakeEntryHeader("Shape", "", ekClass) +
                                                      "public:\r\nfloat size\r\n}\r\n" +
                                                      MakeEntryHeader("Circle", "", ekClass) + "public:\r\n}\r\n");
  const std::string Path = Write("Uses.kxm", MakeEntryHeader("Local", "", ekClass) + "public:\r\n}\r\n" +
                                                 MakeEntryHeader("Main", "", ekEntry) +
                                                 "init:\r\nimport \"Shapes.klb\"\r\nShape s = new Shape\r\n"
                                                 "Local l = new Local\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                                                 "bailout:\r\n|z| < 4\r\n}\r\n");
  auto C = NewCompiler();
  EXPECT_EQ(C->GetUsedFiles().GetCount(), 0) << "no file selected";
  C->SelectFormula(Path, "Main");
  ASSERT_FALSE(C->GetHasError()) << C->GetErrorDescription();
  const TStringList& Files = C->GetUsedFiles();
  ASSERT_EQ(Files.GetCount(), 2);
  EXPECT_TRUE(Files.GetSorted());
  EXPECT_EQ(Files.IndexOf(Path) >= 0, true);
  EXPECT_EQ(Files.IndexOf(Library) >= 0, true);
  // The list is sorted, so which of the two files comes first depends on their names and not on
  // the order of use.
  EXPECT_LE(Files[0], Files[1]);

  struct TEmbeddedItem {
    std::string File;
    std::string Entry;
    TEntryKind Kind;
  };
  // Records the entries that EmbedEntries hands over. The key is an output of the call; file and
  // entry name together keep entries of the two files apart.
  class TWriter : public TEmbeddedEntryWriter {
  public:
    using TEmbeddedEntryWriter::TEmbeddedEntryWriter;
    std::vector<TEmbeddedItem> Items;
    void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                      TEntryKind Kind) override {
      Items.push_back({FileName, EntryName, Kind});
      Key = FileName + ":" + EntryName;
    }
  };
  // Declared before the writer, which is given its address.
  TEntryWriter Target;
  TWriter Writer(&Target, ecUncompressed);
  C->EmbedEntries(&Writer);
  ASSERT_EQ(Writer.Items.size(), 3u);
  EXPECT_EQ(Writer.Items[0].File, Path);
  EXPECT_EQ(Writer.Items[0].Entry, "Main");
  EXPECT_EQ(Writer.Items[0].Kind, ekEntry);
  // The formula comes first; the order of the classes after it is left open, so their names are
  // sorted before the comparison.
  std::vector<std::string> Classes{Writer.Items[1].Entry, Writer.Items[2].Entry};
  std::sort(Classes.begin(), Classes.end());
  EXPECT_EQ(Classes, (TStrings{"Local", "Shape"}));
  EXPECT_EQ(Writer.Items[1].Kind, ekClass);
}

// A normal compile may reuse a class that is already compiled. Recompile makes new ones and marks
// the old ones stale, and that mark is what tells other compilers that their program is out of
// date, though neither file name nor age has changed.
TEST_F(Compiler, RecompileCompilesTheUsedClassesAfresh) {
  const std::string Path = Write("Local.kxm", MakeEntryHeader("Local", "", ekClass) + "public:\r\nfloat v\r\n}\r\n" +
                                                  MakeEntryHeader("Main", "", ekEntry) +
                                                  "init:\r\nLocal l = new Local\r\nz = 0\r\nloop:\r\n"
                                                  "z = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n}\r\n");
  auto A = NewCompiler();
  auto B = NewCompiler();
  A->SelectFormula(Path, "Main");
  B->SelectFormula(Path, "Main");
  ASSERT_EQ(B->GetFrontEnd(), A->GetFrontEnd());
  // A plain pointer into the shared program. It stays valid after A recompiles only because B
  // still holds that program, which also rules out that the new class gets the same address.
  TClassDeclaration* Old = A->GetFrontEnd()->GetClassList()->FindByName("Local");
  ASSERT_NE(Old, nullptr);

  A->Recompile();
  // A had only selected the formula and was not the source; a recompile takes the messages over.
  EXPECT_EQ(GetErrorManager()->GetSource(), A.get());
  EXPECT_EQ(GetErrorManager()->GetSourceDescription(), DescribeEntry(Path, "Main", ekEntry, edaFormulaAuthor));
  // B still holds the old program, whose class is stale now.
  EXPECT_TRUE(Old->IsStale());
  TClassDeclaration* New = A->GetFrontEnd()->GetClassList()->FindByName("Local");
  ASSERT_NE(New, nullptr);
  EXPECT_NE(New, Old);
  EXPECT_FALSE(New->IsStale());
  // A stale class is out of date: B compiles again on its next selection.
  const size_t Before = TRecordingBackEnd::Log().size();
  B->SelectFormula(Path, "Main");
  // One generation, but no new parse: B takes the front end that A has just listed.
  EXPECT_EQ(TRecordingBackEnd::Log().size(), Before + 1);
  EXPECT_EQ(B->GetFrontEnd(), A->GetFrontEnd()) << "A is listed again with the fresh program";
}

namespace {

// Names the library a formula imports under another name, as a document
// reader names an embedded copy.
class TRenamingReader : public TParReader {
public:
  std::string From;
  std::string To;
  int32_t Calls = 0;
  // Changes the name in place, and only on an exact match; other names pass through as they are.
  // The counter proves that the compiler asked at all.
  void ResolveFileName(std::string& FileName) override {
    ++Calls;
    if (FileName == From) FileName = To;
  }
};

}  // namespace

// Only Real.klb exists on disk, so the import of Embedded.klb can succeed only if its name is
// resolved through the reader before the file is opened.
TEST_F(Compiler, ImportedFileNamesGoThroughTheSelectingReader) {
  Write("Real.klb", MakeEntryHeader("Shape", "", ekClass) + "public:\r\nfloat size\r\n}\r\n");
  const std::string Path = WriteFormula("Imports.kxm",
                                        "init:\r\nimport \"Embedded.klb\"\r\nShape s = new Shape\r\nz = 0\r\n"
                                        "loop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n");
  auto C = NewCompiler();
  TRenamingReader Reader;
  Reader.From = "Embedded.klb";
  Reader.To = "Real.klb";
  C->SelectFormula(Path, "Main", &Reader);
  EXPECT_FALSE(C->GetHasError()) << C->GetErrorDescription();
  EXPECT_GT(Reader.Calls, 0);
  // The reader lives on the caller's stack, so the compiler must let go of it when the selection
  // ends.
  EXPECT_EQ(C->GetParReader(), nullptr);

  // Without a reader the name stays.
  std::string Name = "Embedded.klb";
  C->ResolveFileName(Name);
  EXPECT_EQ(Name, "Embedded.klb");
}

// The compiler accepts any integer as the type and leaves it in the settings as a literal. The
// range is checked by whoever reads the setting: "3" compiles without an error here and is refused
// by ReadInteger with the bounds 0 and 2.
TEST_F(Compiler, ABuiltInTypeStaysALiteralForTheSlotToRead) {
  struct TCase {
    const char* Value;
    int32_t Read;  // -1: out of the built-in range 0..2
  };
  for (const TCase& Case : {TCase{"0", 0}, TCase{"1", 1}, TCase{"2", 2}, TCase{"3", -1}}) {
    SCOPED_TRACE(Case.Value);
    // Every value gets a file and a compiler of its own, so no round can reuse the program of
    // another.
    const std::string Path = WriteFormula(std::string("BuiltIn") + Case.Value + ".kxm", std::string("builtin:\r\ntype = ") + Case.Value + "\r\n");
    auto C = NewCompiler();
    C->SelectFormula(Path, "Main");
    EXPECT_FALSE(C->GetHasError()) << C->GetErrorPosition().Line;
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(C->Applied.empty()) << "no setting expression is made of TYPE";
    // The section is asked for in capitals although the source has it in small letters, and the
    // same goes for TYPE below.
    TFormulaSettingList* Settings = C->GetFrontEnd()->GetSectionSettings("BUILTIN");
    ASSERT_NE(Settings, nullptr);
    ASSERT_EQ(Settings->GetCount(), 1);
    TFormulaSetting* Type = Settings->GetSetting(0);
    EXPECT_EQ(Type->GetSpecifier(), fssLiteral);
    ASSERT_NE(dynamic_cast<TIntLiteral*>(Type->GetLiteral()), nullptr);

    TFormulaSettingReader Reader(Settings);
    if (Case.Read >= 0) {
      EXPECT_EQ(Reader.ReadInteger("TYPE", 0, 0, 2), Case.Read);
      // TYPE is the only setting in the section, so once it has been read nothing is left over to
      // complain about.
      EXPECT_NO_THROW(Reader.CheckAllUsed());
    } else {
      try {
        Reader.ReadInteger("TYPE", 0, 0, 2);
        ADD_FAILURE() << "TYPE 3 was read";
      } catch (const ECompileError& E) {
        EXPECT_EQ(E.GetCode(), ceLiteralOutOfRange);
        // The error points at the setting in the formula's text, so the reader can report it like
        // an error found by the compiler.
        EXPECT_EQ(E.GetPosition(), Type->GetPosition());
      }
    }
  }
}

// ApplySetting is called through the interface, as a setting expression does it, and must arrive
// in the override. That Applied then holds just this one name also shows that compiling this
// formula applied none.
TEST_F(Compiler, SettingsContextAndTheVirtualOperations) {
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  ISettingExpressionContext* Context = C.get();
  EXPECT_EQ(Context->GetParamList(), C->GetParams());
  Context->ApplySetting("PRECISION", nullptr);
  EXPECT_EQ(C->Applied, TStrings{"PRECISION"});
  // A compile reads the settings once and announces its code once.
  EXPECT_EQ(C->ReadSettingsCount, 1);
  EXPECT_EQ(C->CodeCompiledCount, 1);
  // A link announces code without reading settings.
  C->RequestLink("Link");
  EXPECT_EQ(C->ReadSettingsCount, 1);
  EXPECT_EQ(C->CodeCompiledCount, 2);
  EXPECT_EQ(C->GetSourceText(), C->GetFrontEnd()->GetSourceText());
  EXPECT_NE(C->GetSourceText().find("z = z ^ @power"), std::string::npos);
  EXPECT_EQ(C->GetBaseClassReference(), "");
}

// Two compilers without a selection count as the same formula. This comparison is looser than the
// one in SelectFormula, where "Main" and "MAIN" differ and cause a compile.
TEST_F(Compiler, SameFormulaIgnoresLetterCase) {
  auto A = NewCompiler();
  auto B = NewCompiler();
  EXPECT_TRUE(TCompiler::SameFormula(A.get(), B.get()));
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  A->SelectFormula(Path, "Main");
  EXPECT_FALSE(TCompiler::SameFormula(A.get(), B.get()));
  B->SelectFormula(Path, "MAIN");
  EXPECT_TRUE(TCompiler::SameFormula(A.get(), B.get()));
}

// The error manager and the list of parsed entries both refer to compilers without owning them.
// The destructor has to remove the compiler from both, or the next message or selection would
// follow a dangling pointer.
TEST_F(Compiler, DestroyingTheSourceLeavesTheErrorManagerWithoutOne) {
  const std::string Path = WriteFormula("Mandel.kxm", MandelBody);
  auto C = NewCompiler();
  C->OpenFormula(Path, "Main");
  EXPECT_EQ(GetErrorManager()->GetSource(), C.get());
  EXPECT_TRUE(C->IsListed());
  C.reset();
  EXPECT_EQ(GetErrorManager()->GetSource(), nullptr);
  // A later compile of the entry parses again: nothing of the freed compiler is found.
  auto D = NewCompiler();
  D->SelectFormula(Path, "Main");
  // Being listed means that D parsed the entry itself.
  EXPECT_TRUE(D->IsListed());
}

// The position of an error makes sense only together with its file. Here the formula is correct
// and the class it imports is broken, so the description names the library and not the selected
// file.
TEST_F(Compiler, AnErrorInAUsedClassIsShownWithTheClassFile) {
  const std::string Library =
      Write("Broken.klb", MakeEntryHeader("Shape", "", ekClass) + "public:\r\nfloat size = (\r\n}\r\n");
  const std::string Path = WriteFormula("UsesBroken.kxm",
                                        "init:\r\nimport \"Broken.klb\"\r\nShape s = new Shape\r\nz = 0\r\n"
                                        "loop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n");
  auto C = NewCompiler();
  C->OpenFormula(Path, "Main");
  EXPECT_TRUE(C->GetHasError());
  EXPECT_EQ(C->GetErrorDescription(), Library);
  const std::vector<TCompilerMessage> Shown = Messages();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].GetDescription(), Library);
  EXPECT_EQ(Shown[0].GetText().back(), '.');
  EXPECT_EQ(C->GetParams()->GetCount(), 0);
  // The formula's own file still counts, as the selection itself is kept after the failure.
  EXPECT_EQ(C->GetUsedFiles().GetCount(), 1) << "the empty program uses no class";

  // Mended, the library compiles with the formula; the list of files is made anew.
  Rewrite(Library, MakeEntryHeader("Shape", "", ekClass) + "public:\r\nfloat size\r\n}\r\n");
  C->SelectFormula(Path, "Main");
  EXPECT_FALSE(C->GetHasError()) << C->GetErrorDescription();
  EXPECT_EQ(C->GetUsedFiles().GetCount(), 2);
  // C is the message source and may have warnings to show, so the list is not required to be
  // empty, only free of errors.
  for (const TCompilerMessage& Message : Messages()) EXPECT_EQ(Message.GetKind(), cmWarning) << Message.GetText();
}

// --- values over reloads ----------------------------------------------------------

namespace {

// Against the usual body, scale is called size and stands before power, so both a lost name and a
// changed place are covered.
const char* const RenamedBody =
    "init:\r\nz = 0\r\nloop:\r\nz = z ^ @power * @size + pixel\r\nbailout:\r\n|z| < 4\r\n"
    "default:\r\nparam size\r\ndefault = 1.0\r\nendparam\r\nparam power\r\ndefault = 2.0\r\nendparam\r\n";

// The select operation is up to the test: the values test runs SelectFormula for it, the error
// source test OpenFormula.
enum TReloadOp : uint8_t { roReload, roRecompile, roSelect };

struct TReloadStep {
  // The entry's new body, written before the operation.
  const char* Body;
  TReloadOp Op;
};

// One row of the values test. The name becomes part of the test's name, so it has to be unique and
// consist of letters, digits and underscores.
struct TValuesCase {
  const char* Name;
  std::vector<TReloadStep> Steps;
  // "name=value" of every parameter after the last step, in list order.
  TStrings Values;
};

class CompilerValues : public Compiler, public testing::WithParamInterface<TValuesCase> {
protected:
  // Gives lines such as "power=3". A parameter that is not a float shows as "?" and so fails the
  // comparison with a readable text instead of a null access.
  static TStrings ValuesOf(TCompiler& C) {
    TStrings Result;
    for (int32_t I = 0; I < C.GetParams()->GetCount(); ++I) {
      auto* Float = dynamic_cast<TFloatParam*>(C.GetParams()->GetParam(I));
      Result.push_back(C.GetParams()->GetParam(I)->GetInfo()->GetName() + "=" +
                       (Float != nullptr ? Float->GetTypedValue()->GetText() : std::string("?")));
    }
    return Result;
  }
};

// The document's values (power 3, scale 5) against the formula's defaults
// (2.0 and 1.0): only a compile that keeps values may carry them, also over
// compiles that failed in between.
TEST_P(CompilerValues, SurviveReloadsThatFailInBetween) {
  const TValuesCase& Case = GetParam();
  const std::string Path = WriteFormula("Values.kxm", MandelBody);
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  // Also guards the two casts below: a parameter of another type would have shown as "?" and ended
  // the test here.
  ASSERT_EQ(ValuesOf(*C), (TStrings{"power=2.0", "scale=1.0"}));
  dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(0))->GetTypedValue()->SetText("3");
  dynamic_cast<TFloatParam*>(C->GetParams()->GetParam(1))->GetTypedValue()->SetText("5");

  for (const TReloadStep& Step : Case.Steps) {
    Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + Step.Body + "}\r\n");
    switch (Step.Op) {
      case roReload: C->Reload(); break;
      case roRecompile: C->Recompile(); break;
      case roSelect: C->SelectFormula(Path, "Main"); break;
    }
    // Compared as text; comparing the two pointers would test addresses, not contents.
    const bool Broken = std::string(Step.Body) == BrokenBody;
    ASSERT_EQ(C->GetHasError(), Broken) << C->GetErrorText();
    if (Broken) {
      EXPECT_EQ(C->GetParams()->GetCount(), 0) << "a failed compile has no parameters of its own";
    }
    EXPECT_FALSE(C->GetKeepValues());
  }
  EXPECT_EQ(ValuesOf(*C), Case.Values);
  // A failed reload sets the old parameters aside because its own list is empty. They are given up
  // once a compile succeeds, which the last step of every case does.
  EXPECT_EQ(C->GetKeptParams(), nullptr) << "nothing is held after a compile without error";
}

// In the case with two failures, the second one has no parameters of its own and must not replace
// the held "3" and "5" with nothing. In the last case the failed selection drops the values first,
// so the reload after it finds none to keep and ends at "2.0" and "1.0".
INSTANTIATE_TEST_SUITE_P(
    Compiler, CompilerValues,
    testing::Values(
        TValuesCase{"ReloadUnchanged", {{MandelBody, roReload}}, {"power=3", "scale=5"}},
        TValuesCase{"FailedReloadThenRepaired", {{BrokenBody, roReload}, {MandelBody, roReload}}, {"power=3", "scale=5"}},
        TValuesCase{"TwoFailuresThenRepaired",
                    {{BrokenBody, roReload}, {BrokenBody, roRecompile}, {MandelBody, roReload}},
                    {"power=3", "scale=5"}},
        TValuesCase{"FailedRecompileThenRepaired",
                    {{BrokenBody, roRecompile}, {MandelBody, roRecompile}},
                    {"power=3", "scale=5"}},
        TValuesCase{"RepairedWithAParameterRenamed",
                    {{BrokenBody, roReload}, {RenamedBody, roReload}},
                    {"size=1.0", "power=3"}},
        TValuesCase{"RepairedTwice",
                    {{BrokenBody, roReload}, {MandelBody, roReload}, {BrokenBody, roReload}, {MandelBody, roReload}},
                    {"power=3", "scale=5"}},
        // A selection keeps nothing, and forgets what a failed reload held.
        TValuesCase{"FailedReloadThenASelection",
                    {{BrokenBody, roReload}, {MandelBody, roSelect}},
                    {"power=2.0", "scale=1.0"}},
        TValuesCase{"FailedSelectionThenReload",
                    {{BrokenBody, roSelect}, {MandelBody, roReload}},
                    {"power=2.0", "scale=1.0"}}),
    [](const testing::TestParamInfo<TValuesCase>& Info) { return std::string(Info.param.Name); });

// Whatever compiles the slot again on the user's request shows its error in
// the messages, with file and position, in place of another compiler's.
struct TErrorSourceCase {
  const char* Name;
  TReloadOp Op;
};

class CompilerErrorSource : public Compiler, public testing::WithParamInterface<TErrorSourceCase> {};

// A reload, a recompile and an opening are requests of the user, so their errors must become
// visible even while another compiler owns the messages. The plain selection at the start does not
// do this, which the assertion on Other confirms before the file is broken.
TEST_P(CompilerErrorSource, AFailedCompileShowsItsErrorInPlaceOfAnotherSource) {
  const std::string Path = WriteFormula("Slot.kxm", MandelBody);
  auto Other = NewCompiler();
  Other->OpenFormula(WriteFormula("Other.kxm", MandelBody), "Main");
  auto C = NewCompiler();
  C->SelectFormula(Path, "Main");
  ASSERT_EQ(GetErrorManager()->GetSource(), Other.get());

  Rewrite(Path, MakeEntryHeader("Main", "", ekEntry) + BrokenBody + "}\r\n");
  switch (GetParam().Op) {
    case roReload: C->Reload(); break;
    case roRecompile: C->Recompile(); break;
    // SelectFormula would compile too, but leave Other as the source.
    case roSelect: C->OpenFormula(Path, "Main"); break;
  }
  ASSERT_TRUE(C->GetHasError());
  EXPECT_EQ(GetErrorManager()->GetSource(), C.get());
  EXPECT_EQ(GetErrorManager()->GetSourceDescription(), DescribeEntry(Path, "Main", ekEntry, edaFormulaAuthor));
  const std::vector<TCompilerMessage> Shown = Messages();
  // The messages of the former source are replaced, not added to.
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].GetKind(), cmError);
  EXPECT_EQ(Shown[0].GetDescription(), Path);
  // Counted from 0, the entry's header line first: "i = 1.5", at the 5th character.
  EXPECT_EQ(Shown[0].GetPosition(), (TSourcePosition{3, 4}));
  EXPECT_EQ(Shown[0].GetText(), "Incompatible types: expected 'int', found 'float'.");
}

INSTANTIATE_TEST_SUITE_P(Compiler, CompilerErrorSource,
                         testing::Values(TErrorSourceCase{"Reload", roReload},
                                         TErrorSourceCase{"Recompile", roRecompile},
                                         TErrorSourceCase{"OpenFormula", roSelect}),
                         [](const testing::TestParamInfo<TErrorSourceCase>& Info) {
                           // The case's name replaces the running number in the name of the test,
                           // so a failure tells which operation it was.
                           return std::string(Info.param.Name);
                         });

}  // namespace
