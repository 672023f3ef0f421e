#pragma once
// The front end turns the text of one entry (a formula, coloring,
// transformation or class entry) into an analysed program: it runs the
// tokenizer over the entry, hands each statement to the parser or, in
// settings sections, to the settings parser, follows the section labels,
// carries out the conditional directives, resolves the parent of a class
// entry and finally runs the checker. The same object is the compile context
// that every stage reaches.
//
// A front end is parsed once, on the thread of its compile, and is read-only
// afterwards: compilers on several threads may then hold it (the reference
// count of a shared_ptr is interlocked) and read it at once.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParser.h"
#include "platform/rtl/Types.h"

class TChecker;
class TConditionalDefineList;
class TEntryFile;
class TEntryStream;
class TFormulaSettingList;
class TSettingsParser;
class TToken;
class TTokenizer;

// The analysed program of one entry.
class ICompilerFrontEnd : public ICompilerContext {
public:
  // The name of the entry file, taken at Parse.
  virtual std::string GetFileName() = 0;
  virtual std::string GetSourceText() = 0;
  // The parent written in a class entry's header: a class name, or a file
  // name, a colon and a class name; empty otherwise.
  virtual std::string GetBaseClassReference() = 0;
  // The settings of the settings section of that name (any letter case), or none.
  virtual TFormulaSettingList* GetSectionSettings(const std::string& SectionName) = 0;
  // Reads and checks the entry that Stream reads from Collection (the entry
  // file, which may be none); the first error ends it (ECompileError, with
  // the file name as description when it has none). At most once.
  virtual void Parse(TEntryFile* Collection, TEntryStream& Stream, std::shared_ptr<IParserListener> Listener) = 0;
};

// ClassCompiler: the class being compiled for a class entry, none for other
// entries; not owned.
std::shared_ptr<ICompilerFrontEnd> CreateFrontEnd(TCompilerConfiguration* Configuration,
                                                  TClassDeclaration* ClassCompiler);

// The conditional symbols every entry starts with: "KORVEXALINTH" and
// "VER20" .. "VER<MajorVersion>0".
std::vector<std::string> GetGlobalConditionalSymbols(int32_t MajorVersion);

class TCompilerFrontEnd : public TObject, public ICompilerFrontEnd, public IClassRequester, private IClassImporter {
public:
  TCompilerFrontEnd(TCompilerConfiguration* Configuration, TClassDeclaration* ClassCompiler);
  ~TCompilerFrontEnd() override;
  TCompilerFrontEnd(const TCompilerFrontEnd&) = delete;
  TCompilerFrontEnd& operator=(const TCompilerFrontEnd&) = delete;

  // ICompilerContext
  TClassDeclaration* GetParentClass() override { return FParentClass; }
  TClassDeclarationList* GetClassList() override { return FClassList.get(); }
  // None outside Parse.
  TClassResolver* GetClassResolver() override { return FResolver.get(); }
  TCompilerConfiguration* GetConfiguration() override { return FConfiguration; }
  TExpressionList* GetExpressionList() override { return FStatements.get(); }
  TFunctionList* GetFunctionList() override { return FFunctions.get(); }
  // None outside Parse.
  std::shared_ptr<IParserListener> GetListener() override { return FListener; }
  TParamInfoList* GetParamInfoList() override { return FParamInfos.get(); }
  // The section of the last label.
  TFormulaSection* GetCurrentSection() override;
  TClassDeclaration* GetClassDeclaration() override { return FClassCompiler; }
  TVariableList* GetVariableList() override { return FVariables.get(); }
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) override;
  void AddUsedCustomFunction(const std::string& Name) override;
  bool IsPredefinedUsed(TPredefined Symbol) override { return FUsedPredefined.Contains(Symbol); }
  void MarkPredefinedUsed(TPredefined Symbol) override { FUsedPredefined.Include(Symbol); }

  // ICompilerFrontEnd
  std::string GetFileName() override { return FFileName; }
  std::string GetSourceText() override { return FSourceText; }
  std::string GetBaseClassReference() override { return FBaseClassReference; }
  TFormulaSettingList* GetSectionSettings(const std::string& SectionName) override;
  void Parse(TEntryFile* Collection, TEntryStream& Stream, std::shared_ptr<IParserListener> Listener) override;

  // IClassRequester: the parent class is known before its body is compiled.
  void ClassCreated(TClassDeclaration* Class) override { FParentClass = Class; }

  // Whether the symbol is defined now (any letter case).
  bool IsDefined(const std::string& Name) const;
  const std::vector<std::string>& GetDefinedSymbols() const { return FDefinedSymbols; }
  TPredefinedSet GetUsedPredefined() const { return FUsedPredefined; }
  // The names of the custom functions the entry calls, in order of first use.
  std::vector<std::string> GetUsedCustomFunctions() const;

private:
  struct TUsedCustomFunction {
    std::string Name;
    TCustomFunctionHandler* Handler;
  };
  struct TSectionSettingsItem {
    std::string Name;
    std::unique_ptr<TFormulaSettingList> Settings;
  };

  // IClassImporter: the import directive reaches the resolver of the parse.
  void AddImport(const std::string& FileName, const TSourcePosition& Position) override;

  void ParseEntry(TEntryStream& Stream);
  void HandleStatement(TObject* Sender, TToken* FirstToken);
  void HandleLabel(TToken* Label);
  void HandleDirective(TToken* FirstToken);
  // Closes the open section: an open settings block or FUNC fails at Position.
  void CloseSection(const TSourcePosition& Position);
  void ResolveParentClass(const TSourcePosition& Position);
  void CheckCircularInheritance(const TSourcePosition& Position);
  void FreeParseObjects();

  TClassDeclaration* FParentClass = nullptr;
  std::unique_ptr<TChecker> FChecker;
  std::unique_ptr<TClassDeclarationList> FClassList;
  std::unique_ptr<TClassResolver> FResolver;
  std::unique_ptr<TConditionalDefineList> FDefines;
  TCompilerConfiguration* FConfiguration;
  std::vector<TUsedCustomFunction> FUsedCustomFunctions;
  std::vector<std::string> FDefinedSymbols;
  std::unique_ptr<TExpressionList> FStatements;
  std::string FFileName;
  std::unique_ptr<TFunctionList> FFunctions;
  std::shared_ptr<IParserListener> FListener;
  std::unique_ptr<TParamInfoList> FParamInfos;
  std::unique_ptr<TParser> FParser;
  TPredefinedSet FUsedPredefined;
  std::string FSourceText;
  std::string FBaseClassReference;
  std::unique_ptr<TFormulaSectionAnalyzer> FSectionAnalyzer;
  std::unique_ptr<TSettingsParser> FSettingsParser;
  std::vector<TSectionSettingsItem> FSectionSettings;
  TClassDeclaration* FClassCompiler;
  std::unique_ptr<TTokenizer> FTokenizer;
  std::unique_ptr<TVariableList> FVariables;
  bool FParsed = false;
};
