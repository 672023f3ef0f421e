// The update protocol of the compiler object: which events a sequence of
// requests fires, in which order and with which captions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/CompCompiler.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParametersValues.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "tests/compiler/CompilerObjectTestSupport.h"

namespace {

using TStrings = std::vector<std::string>;

class CompilerUpdate : public TCompilerFixture {
protected:
  CompilerUpdate() : TCompilerFixture("com.korvexalinth.compilerupdate.1/") {}

  // Runs one step of a sequence: "Begin", "End" or "End <caption>",
  // "Changed", "Recalculate <caption>", "Link <caption>", "Compile
  // <caption>", "Select" (the same entry again), "Reload", "Param <text>"
  // (the first parameter's value), "Reset", "Constants", "Precision".
  void Run(TTestCompiler& C, const std::string& Step) {
    const size_t Blank = Step.find(' ');
    const std::string Verb = Step.substr(0, Blank);
    const std::string Argument = Blank == std::string::npos ? std::string() : Step.substr(Blank + 1);
    if (Verb == "Begin") C.BeginUpdate();
    else if (Verb == "End") C.EndUpdate(Argument);
    else if (Verb == "Changed") C.Changed();
    else if (Verb == "Recalculate") C.Recalculate(Argument);
    else if (Verb == "Link") C.RequestLink(Argument);
    else if (Verb == "Compile") C.RequestCompile(Argument);
    else if (Verb == "Select") C.SelectFormula(Path, "Main");
    else if (Verb == "Reload") C.Reload();
    else if (Verb == "Param") dynamic_cast<TFloatParam&>(*C.GetParams()->GetParam(0)).GetTypedValue()->SetText(Argument);
    else if (Verb == "Reset") C.ResetParameters();
    else if (Verb == "Constants") C.GetConstants()->SetMaxIterations(C.GetConstants()->GetMaxIterations() + 1);
    else if (Verb == "Precision") C.GetFloatConfiguration()->SetPrecision(fpExtended);
    else FAIL() << "unknown step " << Step;
  }

  std::unique_ptr<TTestCompiler> Compiled() {
    Path = WriteFormula("Mandel.kxm", MandelBody);
    auto C = NewCompiler();
    C->SelectFormula(Path, "Main");
    TakeLog();
    TRecordingBackEnd::Log().clear();
    return C;
  }

  std::string Path;
};

std::string Join(const TStrings& Items) {
  std::ostringstream Out;
  for (const std::string& Item : Items) Out << "[" << Item << "]";
  return Out.str();
}

const TStrings LinkEvents(const std::string& Caption) {
  return {"CodeChanging", "CodeCompiled", "Recalculate " + Caption, "CodeChanged"};
}

}  // namespace

TEST_F(CompilerUpdate, SequencesFireTheirEvents) {
  struct TCase {
    TStrings Steps;
    TStrings Events;
    // Generations of code the steps cause.
    size_t Generations;
  };
  const TCase Cases[] = {
      {{"Changed"}, {"Change"}, 0},
      {{"Recalculate A"}, {"Recalculate A"}, 0},
      {{"Link B"}, LinkEvents("B"), 1},
      {{"Compile C"}, LinkEvents("C"), 1},
      {{"Begin", "Changed", "Changed", "End"}, {"Change"}, 0},
      {{"Begin", "Recalculate A", "Link B", "End"}, LinkEvents("B"), 1},
      {{"Begin", "Link B", "Recalculate A", "End"}, LinkEvents("B"), 1},
      {{"Begin", "Changed", "Recalculate A", "End X"}, {"Recalculate X"}, 0},
      {{"Begin", "Recalculate A", "End"}, {"Recalculate A"}, 0},
      {{"Begin", "Begin", "Link B", "End", "End"}, LinkEvents("B"), 1},
      {{"Begin", "Begin", "Link B", "End Inner", "End"}, LinkEvents("Inner"), 1},
      {{"Begin", "Compile C", "Link B", "Changed", "End"}, LinkEvents("C"), 1},
      {{"Begin", "Link B", "Compile C", "End"}, LinkEvents("C"), 1},
      {{"Begin", "End", "End"}, {}, 0},
      // The same entry again does nothing, in a bracket or not.
      {{"Select"}, {}, 0},
      {{"Begin", "Select", "End"}, {}, 0},
      // Inside a bracket only the parse runs at once; its link and
      // recalculation wait for the outermost end, whose caption they take.
      {{"Reload"}, LinkEvents("Select Formula"), 1},
      {{"Begin", "Reload", "End Edit"}, {"CodeChanging", "CodeChanged", "CodeChanging", "CodeCompiled",
                                         "Recalculate Edit", "CodeChanged"}, 1},
      // Parameter changes link; in a bracket once.
      {{"Param 3"}, LinkEvents("power"), 1},
      {{"Begin", "Param 3", "Param 4", "End"}, LinkEvents("power"), 1},
      {{"Param 2.0"}, {}, 0},
      {{"Param 3", "Reset"}, {"CodeChanging", "CodeCompiled", "Recalculate power", "CodeChanged", "CodeChanging",
                              "CodeCompiled", "Recalculate Reset Parameters", "CodeChanged"}, 2},
      // Constants and the float configuration link without a caption.
      {{"Constants"}, LinkEvents(""), 1},
      {{"Precision"}, LinkEvents(""), 1},
      {{"Begin", "Constants", "Precision", "Recalculate A", "End"}, LinkEvents(""), 1},
  };
  for (const TCase& Case : Cases) {
    auto C = Compiled();
    for (const std::string& Step : Case.Steps) Run(*C, Step);
    EXPECT_EQ(Join(TakeLog()), Join(Case.Events)) << Join(Case.Steps);
    EXPECT_EQ(TRecordingBackEnd::Log().size(), Case.Generations) << Join(Case.Steps);
    EXPECT_EQ(C->GetUpdateCount(), 0) << Join(Case.Steps);
    EXPECT_EQ(C->GetPendingState(), cuIdle) << Join(Case.Steps);
    EXPECT_EQ(C->GetLinkLock(), 0) << Join(Case.Steps);
  }
}

TEST_F(CompilerUpdate, ThePendingUpdateIsResetBeforeAnyHandlerRuns) {
  auto C = Compiled();
  TCompilerUpdateState Seen = cuCompiling;
  std::string SeenCaption = "?";
  C->DuringCodeChanged = [&] {
    Seen = C->GetPendingState();
    SeenCaption = C->GetPendingCaption();
  };
  C->RequestLink("B");
  EXPECT_EQ(Seen, cuIdle);
  EXPECT_EQ(SeenCaption, "");
}

TEST_F(CompilerUpdate, AHandlerThatOpensAnUpdateGetsTheRecalculationAtItsEnd) {
  auto C = Compiled();
  // The document opens an update while it handles the code change.
  C->SetOnCodeChanging(TNotifyEvent(C.get(), &TTestCompiler::OpenUpdate));
  C->RequestLink("B");
  EXPECT_EQ(TakeLog(), (TStrings{"CodeCompiled", "CodeChanged"}));
  EXPECT_EQ(C->GetPendingState(), cuLinking);
  EXPECT_EQ(C->GetPendingCaption(), "B");
  C->SetOnCodeChanging(nullptr);
  C->EndUpdate();
  EXPECT_EQ(TakeLog(), (TStrings{"CodeCompiled", "Recalculate B", "CodeChanged"}));
}

TEST_F(CompilerUpdate, AFailingLinkSkipsTheRestAndRestoresItsLock) {
  auto C = Compiled();
  TRecordingBackEnd::FailGenerate() = true;
  EXPECT_THROW(C->RequestLink("B"), EInternalCompilerError);
  // No recalculation; the after-change event still ends what the owner began.
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeChanged"}));
  EXPECT_EQ(C->GetLinkLock(), 0);
  EXPECT_EQ(C->GetPendingState(), cuIdle);

  // A compile whose link fails passes the error on with every protected
  // counter and flag restored.
  EXPECT_THROW(C->Reload(), EInternalCompilerError);
  EXPECT_EQ(TakeLog(), (TStrings{"CodeChanging", "CodeChanged"}));
  EXPECT_EQ(C->GetLinkLock(), 0);
  EXPECT_FALSE(C->GetKeepValues());
  EXPECT_EQ(C->GetParReader(), nullptr);
  EXPECT_EQ(C->GetParams()->GetCount(), 2);
  TRecordingBackEnd::FailGenerate() = false;
  C->RequestLink("Again");
  EXPECT_EQ(TakeLog(), LinkEvents("Again"));
}
