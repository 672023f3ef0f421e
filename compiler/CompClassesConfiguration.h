#pragma once
// The language rules of one kind of entry (fractal formula, outside and
// inside coloring, transformation, class): which sections may appear and in
// which order, which predefined symbols count as constants, which names are
// handled by custom function handlers, and how a text without labels is
// divided into sections. Built once per kind and read-only while
// compilations run, so compilations share it without locks.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompClassesSections.h"
#include "compiler/CompGeneral.h"

class TClassDeclaration;
class TClassDeclarationList;
class TClassResolver;
class TExpression;
class TExpressionList;
class TFunctionExpression;
class TFunctionList;
class TParamInfoList;
class TToken;
class TVariableList;
class IParserListener;

enum TColoringFormulaType : uint8_t { cftNone, cftOutside, cftInside };

// Handles the calls of one name that the language does not define itself.
class TCustomFunctionHandler : public TObject {
public:
  // The expression that replaces Call (which stays the caller's; arguments
  // may be moved out of it) in Section.
  virtual std::unique_ptr<TExpression> Expand(TFunctionExpression& Call, TFormulaSection* Section) = 0;
  // Adds the statements that the handler needs to an entry's statement list.
  virtual void AddCode(TExpressionList& /*Statements*/) {}
};

class TFormulaSectionAnalyzer;

class TCompilerConfiguration : public TObject {
public:
  // Holds only the nameless root section; the constants are #pi, #e and
  // #randomrange.
  TCompilerConfiguration();
  TCompilerConfiguration(const TCompilerConfiguration&) = delete;
  TCompilerConfiguration& operator=(const TCompilerConfiguration&) = delete;
  ~TCompilerConfiguration() override;

  // Takes the section and makes it a child of Parent; with no parent, of the
  // section added last before it (the root for the first), so sections added
  // one after the other form a chain. Returns the section.
  TFormulaSection* AddSection(std::unique_ptr<TFormulaSection> Section, TFormulaSection* Parent = nullptr);
  TFormulaSection* GetRootSection() const { return FSections.front().get(); }
  int32_t GetSectionCount() const { return static_cast<int32_t>(FSections.size()); }
  TFormulaSection* GetSection(int32_t Index) const;
  // The caller owns the analyzer; it starts at the root.
  std::unique_ptr<TFormulaSectionAnalyzer> CreateSectionAnalyzer() const;

  void AddLeadingSection(const std::string& Name);
  // The first leading section when there are leading sections and Label is
  // none of them; else an empty text.
  std::string LeadingSectionFor(const std::string& Label) const;

  // Takes ownership of the handler.
  void AddCustomFunction(const std::string& Name, std::unique_ptr<TCustomFunctionHandler> Handler);
  // None for a name without handler.
  TCustomFunctionHandler* GetCustomFunctionHandler(const std::string& Name) const;

  void AddPredefinedAlias(const std::string& Name, TPredefined Symbol);
  // True and the symbol when Name (any letter case) is an alias.
  virtual bool LookupName(const std::string& Name, TPredefined& Symbol) const;

  // An entry may write one of the two, not both.
  void AddExclusivePair(TPredefined A, TPredefined B);
  // The other member of the first pair that holds Symbol on either side.
  bool FindExclusivePartner(TPredefined Symbol, TPredefined& Partner) const;

  void AddConstantPredefined(const TPredefinedSet& Symbols) { FConstantPredefined = FConstantPredefined + Symbols; }
  bool IsConstantPredefined(TPredefined Symbol) const { return FConstantPredefined.Contains(Symbol); }

  // The built-in function a formula calls by Name (any letter case).
  bool LookupBuiltInFunction(const std::string& Name, TUserFunction& Function) const;

  // The section a label of a colon alone opens; empty when such a label is
  // not allowed.
  const std::string& GetColonSectionName() const { return FColonSectionName; }
  void SetColonSectionName(const std::string& Value) { FColonSectionName = Value; }
  TColoringFormulaType GetColoringFormulaType() const { return FColoringFormulaType; }
  void SetColoringFormulaType(TColoringFormulaType Value) { FColoringFormulaType = Value; }
  // The section that receives the last statement of the colon section.
  const std::string& GetBailoutSectionName() const { return FBailoutSectionName; }
  void SetBailoutSectionName(const std::string& Value) { FBailoutSectionName = Value; }
  // The section a text beginning without a label starts in; empty when a
  // label is required.
  const std::string& GetStartSectionName() const { return FStartSectionName; }
  void SetStartSectionName(const std::string& Value) { FStartSectionName = Value; }
  const std::vector<std::string>& GetLeadingSectionNames() const { return FLeadingSectionNames; }

private:
  struct THandlerItem {
    std::string Name;
    std::unique_ptr<TCustomFunctionHandler> Handler;
  };
  struct TAliasItem {
    std::string Name;
    TPredefined Symbol;
  };

  std::string FColonSectionName;
  TColoringFormulaType FColoringFormulaType = cftNone;
  std::vector<THandlerItem> FCustomFunctions;
  std::vector<std::string> FLeadingSectionNames;
  std::string FBailoutSectionName;
  std::string FStartSectionName;
  std::vector<std::pair<TPredefined, TPredefined>> FExclusivePairs;
  TPredefinedSet FConstantPredefined;
  std::vector<TAliasItem> FPredefinedAliases;
  std::vector<std::unique_ptr<TFormulaSection>> FSections;
};

// The walk through the sections of one parse. A section can be entered once,
// and only through the children of the sections after which it may come;
// sections in between may be left out.
class TFormulaSectionAnalyzer : public TObject {
public:
  explicit TFormulaSectionAnalyzer(TFormulaSection* Root) : FCurrentSection(Root) {}

  // The type of the section entered, or stUnknown when Name cannot follow the
  // current section; after that there is no current section.
  TSectionType EnterSection(const std::string& Name);
  // None after a failed step.
  TFormulaSection* GetCurrentSection() const { return FCurrentSection; }

private:
  bool IsEntered(const TFormulaSection* Section) const;
  TFormulaSection* FindSection(TFormulaSection* From, const std::string& Name);

  std::vector<TFormulaSection*> FEnteredSections;
  TFormulaSection* FCurrentSection;
};

// The state of one compile as every compile stage reaches it; the front end
// implements it.
class ICompilerContext {
public:
  virtual ~ICompilerContext() = default;
  // The class that the compiled class entry derives from; none for other kinds.
  virtual TClassDeclaration* GetParentClass() = 0;
  virtual TClassDeclarationList* GetClassList() = 0;
  virtual TClassResolver* GetClassResolver() = 0;
  virtual TCompilerConfiguration* GetConfiguration() = 0;
  // The statement list being built.
  virtual TExpressionList* GetExpressionList() = 0;
  virtual TFunctionList* GetFunctionList() = 0;
  // Receives the warnings of the compile.
  virtual std::shared_ptr<IParserListener> GetListener() = 0;
  virtual TParamInfoList* GetParamInfoList() = 0;
  virtual TFormulaSection* GetCurrentSection() = 0;
  // The class being compiled; none for formulas, colorings and transformations.
  virtual TClassDeclaration* GetClassDeclaration() = 0;
  virtual TVariableList* GetVariableList() = 0;
  // The expression from FirstToken to the end of its statement.
  virtual std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) = 0;
  // Records once per name that the entry calls that custom function.
  virtual void AddUsedCustomFunction(const std::string& Name) = 0;
  virtual bool IsPredefinedUsed(TPredefined Symbol) = 0;
  virtual void MarkPredefinedUsed(TPredefined Symbol) = 0;
};

// The statement list of a compiled class entry.
class IExpressionListProvider {
public:
  virtual ~IExpressionListProvider() = default;
  virtual TExpressionList* GetExpressionList() = 0;
};
