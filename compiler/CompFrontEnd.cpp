/*
 * Drives the compile of one entry from text to a checked statement list. Parse creates the parsing
 * objects, and ParseEntry lets the tokenizer read the stream, which hands statements back through
 * HandleStatement. Labels and directives are dealt with there; other statements go to the settings
 * parser while it is active, otherwise to the expression parser. Results gather in members that
 * live as long as the front end, whereas the parsing objects are freed when Parse ends, by success
 * or by error. Inheritance and the final check follow once the whole entry has been read.
 */
#include "compiler/CompFrontEnd.h"

#include "compiler/CompChecker.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompInternalObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParameters.h"
#include "compiler/CompSettings.h"
#include "compiler/CompTokenizer.h"
#include "compiler/CompTokens.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesStream.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"

namespace {

int32_t ProgramMajorVersion() {
  const TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetMajorVersion() : 0;
}

}  // namespace

std::vector<std::string> GetGlobalConditionalSymbols(int32_t MajorVersion) {
  std::vector<std::string> Symbols{"KORVEXALINTH"};
  // With major version 3 the loop runs for 2 and 3 and adds VER20 and VER30; with 0 or 1 it adds
  // nothing.
  for (int32_t Version = 2; Version <= MajorVersion; ++Version) Symbols.push_back(Format("VER%d0", {Version}));
  return Symbols;
}

std::shared_ptr<ICompilerFrontEnd> CreateFrontEnd(TCompilerConfiguration* Configuration,
                                                  TClassDeclaration* ClassCompiler) {
  return std::make_shared<TCompilerFrontEnd>(Configuration, ClassCompiler);
}

TCompilerFrontEnd::TCompilerFrontEnd(TCompilerConfiguration* Configuration, TClassDeclaration* ClassCompiler)
    : FConfiguration(Configuration), FClassCompiler(ClassCompiler) {
  if (Configuration == nullptr) throw EInternalCompilerError("A front end needs a compiler configuration");
  // A formula's compile holds the classes it uses; a class entry's classes
  // are held by the compile that uses the class.
  if (ClassCompiler == nullptr) FClassList = std::make_unique<TMasterClassDeclarationList>();
  else FClassList = std::make_unique<TClassDeclarationList>();
  // FDefines must exist before the tokenizer, which receives its plain pointer.
  FDefines = std::make_unique<TConditionalDefineList>();
  FStatements = std::make_unique<TExpressionList>();
  FParamInfos = std::make_unique<TParamInfoList>();
  FVariables = std::make_unique<TVariableList>();
  FFunctions = std::make_unique<TFunctionList>();
  FTokenizer = std::make_unique<TTokenizer>(Configuration, FDefines.get());
  FTokenizer->SetOnStatement(TStatementEvent(this, &TCompilerFrontEnd::HandleStatement));
  FSectionAnalyzer = Configuration->CreateSectionAnalyzer();
  // Each front end has its own copy, so DEFINE and UNDEF in one entry leave the symbols of others
  // alone.
  FDefinedSymbols = GetGlobalConditionalSymbols(ProgramMajorVersion());
  // The root class exists before any class entry names its parent.
  SystemObjectClass();
}

TCompilerFrontEnd::~TCompilerFrontEnd() {
  FDefinedSymbols.clear();
  FUsedCustomFunctions.clear();
  FSectionAnalyzer.reset();
  FSectionSettings.clear();
  FTokenizer.reset();
  FFunctions.reset();
  FVariables.reset();
  FParamInfos.reset();
  FStatements.reset();
  FDefines.reset();
  FClassList.reset();
}

TFormulaSection* TCompilerFrontEnd::GetCurrentSection() { return FSectionAnalyzer->GetCurrentSection(); }

std::unique_ptr<TExpression> TCompilerFrontEnd::ParseExpression(TToken* FirstToken) {
  if (!FParser) throw EInternalCompilerError("Expressions are parsed while the front end parses");
  return FParser->ParseExpression(FirstToken);
}

void TCompilerFrontEnd::AddUsedCustomFunction(const std::string& Name) {
  // Names are compared without regard to case and the first spelling is kept, so a function called
  // many times has one entry and its code is added once.
  for (const TUsedCustomFunction& Item : FUsedCustomFunctions)
    if (SameText(Item.Name, Name)) return;
  FUsedCustomFunctions.push_back({Name, FConfiguration->GetCustomFunctionHandler(Name)});
}

std::vector<std::string> TCompilerFrontEnd::GetUsedCustomFunctions() const {
  std::vector<std::string> Names;
  for (const TUsedCustomFunction& Item : FUsedCustomFunctions) Names.push_back(Item.Name);
  return Names;
}

TFormulaSettingList* TCompilerFrontEnd::GetSectionSettings(const std::string& SectionName) {
  // If two settings sections share a name, the first one wins. The list stays owned by the front
  // end.
  for (const TSectionSettingsItem& Item : FSectionSettings)
    if (SameText(Item.Name, SectionName)) return Item.Settings.get();
  return nullptr;
}

bool TCompilerFrontEnd::IsDefined(const std::string& Name) const {
  for (const std::string& Symbol : FDefinedSymbols)
    if (SameText(Symbol, Name)) return true;
  return false;
}

void TCompilerFrontEnd::AddImport(const std::string& FileName, const TSourcePosition& Position) {
  if (!FResolver) throw ECompileError(ceImportFileNotFound, Position);
  FResolver->AddImport(FileName, Position);
}

void TCompilerFrontEnd::Parse(TEntryFile* Collection, TEntryStream& Stream,
                              std::shared_ptr<IParserListener> Listener) {
  // Other compiles may already read the program; a second parse would
  // change it under them.
  if (FParsed) throw EInternalCompilerError("A front end is parsed once");
  // Set before any work, so a parse that fails cannot be tried again on half-filled lists.
  FParsed = true;
  FFileName = Collection != nullptr ? Collection->GetFileName() : std::string();
  try {
    // The cast has to happen here: IClassImporter is a private base, and std::make_unique could
    // not make the conversion itself.
    FParser = std::make_unique<TParser>(this, static_cast<IClassImporter*>(this));
    FSettingsParser = std::make_unique<TSettingsParser>(this);
    FChecker = std::make_unique<TChecker>(this);
    FListener = std::move(Listener);
    FResolver = std::make_unique<TClassResolver>(FClassList.get(), Collection, FListener);
    ParseEntry(Stream);
  } catch (ECompileError& E) {
    E.SetDescriptionIfEmpty(FFileName);
    FreeParseObjects();
    throw;
  } catch (...) {
    FreeParseObjects();
    throw;
  }
  FreeParseObjects();
}

void TCompilerFrontEnd::FreeParseObjects() {
  FResolver.reset();
  FListener.reset();
  FParser.reset();
  FChecker.reset();
  FSettingsParser.reset();
}

void TCompilerFrontEnd::ParseEntry(TEntryStream& Stream) {
  FSourceText = Stream.GetText();
  FBaseClassReference = Stream.GetBaseClassName();
  Stream.Reset();
  const TSourcePosition StartPosition{Stream.GetLine(), Stream.GetColumn()};
  // HandleStatement runs inside this call, so sections, settings and statements are filled in by
  // the time it returns.
  FTokenizer->Tokenize(Stream);
  const TSourcePosition EndPosition{Stream.GetLine(), Stream.GetColumn()};
  // An IFDEF still open at the end is reported before the last section is closed, so it takes
  // precedence over an unfinished settings block or FUNC.
  if (!FDefines->IsEmpty()) throw ECompileError(ceDirectiveEndIfExpected, EndPosition);
  CloseSection(EndPosition);
  // A custom function that the entry declares itself is the entry's own.
  for (const TUsedCustomFunction& Item : FUsedCustomFunctions)
    if (Item.Handler != nullptr && FFunctions->Find(Item.Name) == nullptr) Item.Handler->AddCode(*FStatements);
  // Find above ran before the parent's functions were joined to FFunctions. The checker runs last,
  // when the inherited lists are in place.
  if (FClassCompiler != nullptr) ResolveParentClass(StartPosition);
  FChecker->Check(EndPosition);
}

void TCompilerFrontEnd::ResolveParentClass(const TSourcePosition& Position) {
  if (!FBaseClassReference.empty()) {
    std::string FilePart;
    std::string ClassName;
    // A reference such as shapes:Circle gives the file part shapes and the class name Circle; the
    // file is imported first so that the class can be found in it.
    SplitEntryReference(FBaseClassReference, FilePart, ClassName);
    if (!FilePart.empty()) FResolver->AddImport(FilePart, Position);
    // The front end passes itself as requester, so ClassCreated can set FParentClass while this
    // call is still running.
    FParentClass = FResolver->ResolveClass(ClassName, Position, this);
    // Must come before the lists are linked below, or a class could end up inheriting from itself.
    CheckCircularInheritance(Position);
  } else {
    FParentClass = GetRootSystemClass();
    if (FParentClass == nullptr) throw EInternalCompilerError("The root class is not registered");
  }
  FResolver->InheritClassList(FParentClass->GetUsedClasses());
  FParamInfos->Inherit(FParentClass->GetParamInfoList());
  FVariables->SetParent(FParentClass->GetVariables());
  FFunctions->InheritFrom(FParentClass->GetFunctions());
}

void TCompilerFrontEnd::CheckCircularInheritance(const TSourcePosition& Position) {
  // A chain that does not lead back to this class ends at the root, which
  // has no parent; a cycle elsewhere in the chain would have been refused
  // when the class on it was compiled, but the walk is bounded all the same.
  int32_t Steps = 0;
  // If A names B and B names A, compiling A visits B, then A, which equals FClassCompiler, and
  // fails. The step count lets 100000 other classes pass and refuses the next.
  for (TClassDeclaration* Class = FParentClass; Class != nullptr; Class = Class->GetParent()) {
    if (Class == FClassCompiler || ++Steps > 100000) throw ECompileError(ceCircularInheritance, Position);
  }
}

void TCompilerFrontEnd::CloseSection(const TSourcePosition& Position) {
  if (FSettingsParser->IsActive()) FSettingsParser->EndSection(Position);
  else FParser->CheckFuncClosed(Position);
}

void TCompilerFrontEnd::HandleStatement(TObject*, TToken* FirstToken) {
  if (FirstToken == nullptr) return;
  // Labels and directives are recognised before the settings parser is asked, so they work inside
  // settings sections too.
  switch (FirstToken->GetKind()) {
    case tsLabel: HandleLabel(FirstToken); break;
    case tsDirective: HandleDirective(FirstToken); break;
    default:
      if (FSettingsParser->IsActive()) FSettingsParser->ParseLine(FirstToken);
      else FParser->ParseStatement(FirstToken);
      break;
  }
}

void TCompilerFrontEnd::HandleLabel(TToken* Label) {
  const TSourcePosition& Position = Label->GetPosition();
  // The old section is closed before the analyzer moves on, so an unfinished block is reported
  // even if the new label is invalid.
  CloseSection(Position);
  const TSectionType Type = FSectionAnalyzer->EnterSection(static_cast<TLabelToken*>(Label)->GetName());
  if (Type == stUnknown) throw ECompileError(ceInvalidLabel, Position);
  TFormulaSection* Section = FSectionAnalyzer->GetCurrentSection();
  if (Type == stSettings || Type == stParamSettings) {
    // Held by pointer, so the list keeps its address for the settings parser when the vector
    // grows.
    FSectionSettings.push_back({Section->GetName(), std::make_unique<TFormulaSettingList>()});
    FSettingsParser->BeginSection(FSectionSettings.back().Settings.get());
  } else {
    // All other sections share one statement list; this marker shows where the section begins in
    // it.
    FStatements->Add(std::make_unique<TSectionExpression>(Position, Section));
  }
}

void TCompilerFrontEnd::HandleDirective(TToken* FirstToken) {
  const TDirective Directive = static_cast<TDirectiveToken*>(FirstToken)->GetDirective();
  const TSourcePosition& Position = FirstToken->GetPosition();
  // Inside a switched-off branch the tokenizer drops the names after the
  // directives: a nested IFDEF opens a conditional that stays off in both
  // branches, DEFINE and UNDEF do nothing, and ELSE and ENDIF count as
  // everywhere, so the nesting stays balanced.
  if (!FDefines->IsActive()) {
    switch (Directive) {
      case dvIfDef: FDefines->PushInactive(); return;
      case dvDefine:
      case dvUndef: return;
      default: break;
    }
  }
  TToken* Next = FirstToken->GetNext();
  std::string Name;
  if (Directive == dvDefine || Directive == dvUndef || Directive == dvIfDef) {
    if (Next == nullptr || Next->GetKind() != tsVariable)
      throw ECompileError(ceIdentifierExpected, Next != nullptr ? Next->GetPosition() : Position);
    Name = static_cast<TIdentifierToken*>(Next)->GetName();
    Next = Next->GetNext();
  }
  // For ELSE and ENDIF, Next is still the token right after the directive, so they accept no name.
  if (Next != nullptr && Next->GetKind() != tsEnd) throw ECompileError(ceCommaExpected, Next->GetPosition());

  switch (Directive) {
    case dvDefine:
      // A symbol is stored once, so UNDEF can stop at its first match. The statement is added even
      // if the symbol was already defined.
      if (!IsDefined(Name)) FDefinedSymbols.push_back(Name);
      FStatements->Add(std::make_unique<TDirectiveExpression>(Position, daDefine, Name));
      break;
    case dvUndef:
      for (auto It = FDefinedSymbols.begin(); It != FDefinedSymbols.end(); ++It) {
        if (SameText(*It, Name)) {
          FDefinedSymbols.erase(It);
          break;
        }
      }
      FStatements->Add(std::make_unique<TDirectiveExpression>(Position, daUndefine, Name));
      break;
    // The condition is decided now: a DEFINE further up counts, one further down does not.
    case dvIfDef: FDefines->IfDef(IsDefined(Name)); break;
    case dvElse: FDefines->ElseBranch(Position); break;
    case dvEndIf: FDefines->EndIf(Position); break;
  }
}
