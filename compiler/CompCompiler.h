#pragma once
// The compiler object of one formula slot: it holds the reference to one entry
// (file name and entry name), analyses the entry through a front end, builds
// the parameter list of the program, lets the back end generate code from
// program and parameter values, and reports compile errors to the error
// manager. The formula slots of a document derive from it.
//
// It also decides how much work a change needs: a compile (read, tokenize,
// parse and check the entry) or only a link (new code from the analysed
// program). Compilers of the same file and entry share one analysed program:
// the process-wide list of compilers holds each compiler whose last compile
// parsed its entry itself, and a later compile of the same entry takes that
// front end over instead of parsing again.
//
// A compiler is used on one thread at a time (the main thread, or the thread
// of a render or network document); the list of compilers is shared between
// threads under its own lock, and a shared front end is read-only and counted
// atomically.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompParametersValues.h"
#include "compiler/CompParserListener.h"
#include "entries/CompPersistent.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TEmbeddedEntryWriter;

// The pending update; a later request raises it, never lowers it (except a
// compile request).
enum TCompilerUpdateState : uint8_t { cuIdle, cuChanging, cuRecalculating, cuLinking, cuCompiling };

using TRecalculateEvent = TMethod<void(TObject* Sender, const std::string& Caption)>;

class TCompiler : public TAnimationPersistentContainer, public IParserListener, public ISettingExpressionContext {
public:
  // Parent: the owner's container, whose controller the parameter values
  // use; Configuration: the formula kind, not owned.
  TCompiler(TAnimationContainer* Parent, TCompilerConfiguration* Configuration);
  ~TCompiler() override;
  TCompiler(const TCompiler&) = delete;
  TCompiler& operator=(const TCompiler&) = delete;

  // Compiles at once (also inside BeginUpdate ... EndUpdate) unless the same
  // file and entry (exact names) are selected, compiled without error, the
  // file's age is unchanged and known, and no class the program uses is out
  // of date. An entry the file does not hold raises EEntryError "Could not
  // open %s" and changes nothing. Reader (not owned) is the parameter reader
  // that selects the formula, available to the compile only.
  void SelectFormula(const std::string& FileName, const std::string& EntryName, TParReader* Reader = nullptr);
  // Makes this compiler the source of the error manager's messages first.
  void OpenFormula(const std::string& FileName, const std::string& EntryName);
  // Makes this compiler the error manager's message source, with the error
  // of its last compile: the manager drops the errors of compilers that are
  // not its source, so the compiler keeps its own error (code, text,
  // position, description) and records it again here, without compiling.
  // Nothing when it is the source already (its compile recorded them).
  void ShowMessages();
  // ShowMessages only while the error manager shows nobody's messages; an
  // editor's or another slot's messages stay.
  void ClaimMessages();
  // The empty program, file and entry names empty; nothing when already empty.
  void ClearFormula();
  // Makes this compiler the error manager's message source and compiles the
  // selected entry again, keeping parameter values by name. A compile that
  // fails leaves an empty parameter list but keeps the values it was asked
  // to carry over, for the next compile that keeps values: a formula saved
  // with an error and saved again repaired gets the document's values back
  // (a parameter gone is dropped, a new one starts at its default).
  void Reload();
  // Reload with every class the program uses (and those chosen in plug-in
  // parameters) compiled afresh: a file the formula depends on changed.
  void Recompile();

  // Requests are performed at once when no update is open, otherwise at the
  // outermost EndUpdate. A non-empty Caption of EndUpdate replaces the
  // pending caption.
  void BeginUpdate();
  void EndUpdate(const std::string& Caption = std::string());
  void Changed();
  void Recalculate(const std::string& Caption);
  void RequestLink(const std::string& Caption);
  void RequestCompile(const std::string& Caption);

  // Every parameter of List (none: Params) to its default, in one update
  // captioned "Reset Parameters".
  void ResetParameters(TParamList* List = nullptr);
  // The entry, the entries of the classes it uses and those chosen in
  // plug-in parameters.
  void EmbedEntries(TEmbeddedEntryWriter* Writer);
  // Sorted, without duplicates: the entry's file, the files of the classes
  // the program uses and of those chosen in plug-in parameters; empty without
  // a file. Valid until the next compile.
  const TStringList& GetUsedFiles();
  // Both file names and both entry names equal, ignoring ASCII letter case.
  static bool SameFormula(TCompiler* A, TCompiler* B);
  std::string GetSourceText();
  std::string GetBaseClassReference();

  // IParserListener
  // The parameter reader may name an embedded copy of an imported file.
  void ResolveFileName(std::string& FileName) override;
  // A warning without a description of its own is described by FileName.
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Description) override;

  // ISettingExpressionContext
  TParamList* GetParamList() override { return FParams.get(); }
  // A setting that compiled code computed; nothing here, the slots override it.
  void ApplySetting(const std::string& /*Name*/, TConstant* /*Value*/) override {}

  TCompilerBackEnd* GetBackEnd() const { return FBackEnd.get(); }
  TCompilerConfiguration* GetConfiguration() const { return FConfiguration; }
  TFormulaConstants* GetConstants() const { return FConstants.get(); }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration.get(); }
  TLinkContext* GetLinkContext() const { return FLinkContext.get(); }
  TParamList* GetParams() const { return FParams.get(); }
  ICompilerFrontEnd* GetFrontEnd() const { return FFrontEnd.get(); }
  bool GetHasError() const { return FHasError; }
  bool GetEmpty() const { return FEmpty; }
  const TFileAge& GetFileAge() const { return FFileAge; }
  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetEntryName() const { return FEntryName; }
  const std::string& GetErrorDescription() const { return FErrorDescription; }
  const TSourcePosition& GetErrorPosition() const { return FErrorPosition; }
  // The error's code and its message as recorded ("Incompatible types.").
  TCompileError GetErrorCode() const { return FErrorCode; }
  const std::string& GetErrorText() const { return FErrorText; }
  bool GetKeepValues() const { return FKeepValues; }
  int32_t GetLinkLock() const { return FLinkLock; }
  // The values kept over a failed compile that kept values; none otherwise.
  TParamList* GetKeptParams() const { return FKeptParams.get(); }
  // Set only while SelectFormula runs.
  TParReader* GetParReader() const { return FParReader; }
  TCompilerUpdateState GetPendingState() const { return FPendingState; }
  const std::string& GetPendingCaption() const { return FPendingCaption; }
  int32_t GetUpdateCount() const { return FUpdateCount; }
  // Whether the list of compilers holds this compiler (its last compile
  // parsed the entry itself).
  bool IsListed() const;

  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  const TNotifyEvent& GetOnCodeChanged() const { return FOnCodeChanged; }
  void SetOnCodeChanged(const TNotifyEvent& Value) { FOnCodeChanged = Value; }
  const TRecalculateEvent& GetOnRecalculate() const { return FOnRecalculate; }
  void SetOnRecalculate(const TRecalculateEvent& Value) { FOnRecalculate = Value; }
  const TNotifyEvent& GetOnCodeChanging() const { return FOnCodeChanging; }
  void SetOnCodeChanging(const TNotifyEvent& Value) { FOnCodeChanging = Value; }

protected:
  // After every code generation (compile, link, empty program): the slot
  // takes the generated sections from the back end.
  virtual void CodeCompiled() {}
  // After the front end parsed the entry or was taken over, and for the
  // empty program; before the parameter list is built.
  virtual void ReadSettings() {}

  // Performs the pending update: its state and caption are taken and reset
  // before anything is called. The after-change event of a compile or link
  // follows its before-change event also when the compile or link raises:
  // the owner ends what it began there.
  void DoUpdate();
  // For a slot that holds a formula without an entry (a built-in formula
  // selected directly).
  void SetEmpty(bool Value) { FEmpty = Value; }

private:
  class TListener;
  class TListenerContext;

  void Compile();
  void Link();
  void BuildEmptyProgram();
  // Parses the entry with a front end of its own (step of Compile).
  void ParseEntry();
  // Another listed compiler's front end of the same file, entry and age with
  // no class out of date; none when there is none.
  std::shared_ptr<ICompilerFrontEnd> FindSharedFrontEnd();
  // The names and age, changed under the list's lock: other threads compare
  // them while this compiler is listed.
  void SetSelection(const std::string& FileName, const std::string& EntryName, const TFileAge& FileAge);
  std::string DescribeFormula() const;
  std::unique_ptr<TParamList> NewParamList();
  void ParamChanged(TParamList* Sender, const std::string& Caption);
  void ConfigurationChanged(TObject* Sender);

  std::unique_ptr<TCompilerBackEnd> FBackEnd;
  int32_t FLinkLock = 0;
  TCompilerConfiguration* FConfiguration;
  std::unique_ptr<TFormulaConstants> FConstants;
  bool FHasError = false;
  TFileAge FFileAge;
  std::unique_ptr<TStringList> FUsedFiles;
  std::string FEntryName;
  std::string FErrorDescription;
  TSourcePosition FErrorPosition;
  TCompileError FErrorCode = ceNone;
  std::string FErrorText;
  std::string FFileName;
  std::unique_ptr<TFloatConfiguration> FFloatConfiguration;
  std::shared_ptr<ICompilerFrontEnd> FFrontEnd;
  bool FKeepValues = false;
  std::unique_ptr<TLinkContext> FLinkContext;
  bool FClearRequested = false;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnCodeChanged;
  TRecalculateEvent FOnRecalculate;
  TNotifyEvent FOnCodeChanging;
  std::unique_ptr<TParamList> FParams;
  // Set only while the last compile failed and was one that kept values:
  // the values it should have carried over, with the front end whose
  // descriptions they refer to (the value objects need them alive).
  std::unique_ptr<TParamList> FKeptParams;
  std::shared_ptr<ICompilerFrontEnd> FKeptFrontEnd;
  TParReader* FParReader = nullptr;
  std::string FPendingCaption;
  TCompilerUpdateState FPendingState = cuIdle;
  int32_t FUpdateCount = 0;
  bool FEmpty = false;
  // What the front end's parse reports to: this compiler while it lives.
  std::shared_ptr<TListener> FListener;
};
