#pragma once
// Parameter descriptions: the compiled form of the param, func and heading
// blocks of an entry, one description per declared parameter, owned by the
// entry's TParamInfoList. A description is built once during a compile and is
// read-only afterwards, so formula slots that share a front end read it
// without locks. Also the abstract classes through which plug-in parameters
// see the class system.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "general/CommonClasses.h"
#include "general/GenColor.h"
#include "general/GenValues.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class ICompilerContext;
class TClassDeclarationList;
class TCodeContextProvider;
class TEmbeddedEntryWriter;
class TLinkContext;
class TLiteral;
class TParamList;

enum TParamCategory : uint8_t { pcParameter, pcFunction };
constexpr int32_t ParamCategoryCount = pcFunction + 1;
using TParamCategories = TSet<TParamCategory, ParamCategoryCount>;

// tyFunction and tyColorFunction are functions, every other kind a parameter.
TParamCategory GetParamCategory(TVariableType Kind);
// "f" for functions, "p" for parameters, then the name with a..z in upper case.
std::string MakeParamKey(const std::string& Name, TVariableType Kind);

// A function parameter chooses among the built-in functions its kind offers
// (compiler/CompBuiltInFunctions.h): position n of the complex list is
// TUserFunction n (fnSin .. fnRound), position n of the colour list
// TUserFunction 29 + n (fnMergeNormal .. fnMergeBlue).
constexpr int32_t ComplexFuncParamCount = 29;
constexpr int32_t ColorFuncParamCount = 19;
// The names of the list of a function kind, comma-separated; empty for any
// other kind.
std::string GetFuncParamNames(TVariableType Kind);

// ---------------------------------------------------------------------------
// Descriptions

class TParamInfo : public TObject {
public:
  TParamInfo(const std::string& Name, const TSourcePosition& Position, TVariableType Kind);
  TParamInfo(const TParamInfo&) = delete;
  TParamInfo& operator=(const TParamInfo&) = delete;

  // Takes the default of a literal "DEFAULT" setting when the literal's kind
  // fits the description; false (and nothing changed) otherwise.
  virtual bool SetDefaultValue(TLiteral* Literal);

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  const std::string& GetName() const { return FName; }
  const TSourcePosition& GetPosition() const { return FPosition; }
  TVariableType GetKind() const { return FKind; }
  TParamCategory GetCategory() const { return GetParamCategory(FKind); }

private:
  std::string FCaption;
  std::string FHint;
  std::string FName;
  TSourcePosition FPosition;
  TVariableType FKind;
};

// A description whose rows in the parameter panel fold.
class TExpandingParamInfo : public TParamInfo {
public:
  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }

protected:
  TExpandingParamInfo(const std::string& Name, const TSourcePosition& Position, TVariableType Kind)
      : TParamInfo(Name, Position, Kind) {}

private:
  bool FExpanded = false;
};

class TBoolParamInfo : public TParamInfo {
public:
  TBoolParamInfo(const std::string& Name, const TSourcePosition& Position)
      : TParamInfo(Name, Position, tyBool) {}

  bool SetDefaultValue(TLiteral* Literal) override;
  bool GetDefault() const { return FDefault; }

private:
  bool FDefault = false;
};

// With names in Enum the values are 0 .. count - 1 and the default always
// names one of them.
class TIntParamInfo : public TParamInfo {
public:
  TIntParamInfo(const std::string& Name, const TSourcePosition& Position)
      : TParamInfo(Name, Position, tyInt) {}

  bool SetDefaultValue(TLiteral* Literal) override;
  int32_t GetDefault() const { return FDefault; }
  const TStringList& GetEnum() const { return FEnum; }
  // Replaces the names; a list with names clamps the default into it.
  void SetEnum(const TStringList& Names);
  int32_t GetMax() const { return FMax; }
  int32_t GetMin() const { return FMin; }
  // Each stores its bound and clamps the default (Min first, then Max), so
  // the bound set last wins when they cross.
  void SetMax(int32_t Value);
  void SetMin(int32_t Value);

private:
  void ClampToEnum();

  int32_t FDefault = 0;
  TStringList FEnum;
  int32_t FMax = 2147483647;
  int32_t FMin = -2147483647;
};

// The default is kept as the text it was written in; only a bound that moves
// it rewrites it.
class TFloatParamInfo : public TParamInfo {
public:
  TFloatParamInfo(const std::string& Name, const TSourcePosition& Position)
      : TParamInfo(Name, Position, tyFloat) {}

  bool SetDefaultValue(TLiteral* Literal) override;
  // The value objects' readers are not const; change the default only
  // through SetDefaultValue and the bounds.
  TFloatValue& GetDefault() { return FDefault; }
  bool GetExponential() const { return FExponential; }
  void SetExponential(bool Value) { FExponential = Value; }
  long double GetMax() const { return FMax; }
  bool GetMaxValid() const { return FMaxValid; }
  long double GetMin() const { return FMin; }
  bool GetMinValid() const { return FMinValid; }
  void SetMax(long double Value);
  void SetMin(long double Value);

private:
  void ClampDefault();

  TFloatValue FDefault;
  bool FExponential = false;
  long double FMax = 0;
  bool FMaxValid = false;
  long double FMin = 0;
  bool FMinValid = false;
};

class TComplexParamInfo : public TParamInfo {
public:
  // A name "p1" .. "p6" (either case) gets the caption "Parameter 1" .. "Parameter 6".
  TComplexParamInfo(const std::string& Name, const TSourcePosition& Position);

  bool SetDefaultValue(TLiteral* Literal) override;
  TComplexValue& GetDefault() { return FDefault; }
  long double GetMaxReal() const { return FMaxReal; }
  long double GetMaxImag() const { return FMaxImag; }
  bool GetMaxValid() const { return FMaxValid; }
  long double GetMinReal() const { return FMinReal; }
  long double GetMinImag() const { return FMinImag; }
  bool GetMinValid() const { return FMinValid; }
  void SetMax(long double Real, long double Imag);
  void SetMin(long double Real, long double Imag);

private:
  void ClampDefault();

  TComplexValue FDefault;
  long double FMaxReal = 0;
  long double FMaxImag = 0;
  bool FMaxValid = false;
  long double FMinReal = 0;
  long double FMinImag = 0;
  bool FMinValid = false;
};

class TColorParamInfo : public TParamInfo {
public:
  TColorParamInfo(const std::string& Name, const TSourcePosition& Position)
      : TParamInfo(Name, Position, tyColor) {}

  TAlphaColor GetDefault() const { return FDefault; }

private:
  TAlphaColor FDefault = MakeAlphaColor(0, 255);
};

class TAbstractClassDeclaration;
class TClassParamReference;

// The code of the plug-in parameters of one parameter list, one entry per
// parameter in parameter order: the code provider made for the class chosen
// in a plug-in parameter, none for every other parameter. The list owns its
// providers.
using TParamBackEndList = std::vector<std::unique_ptr<TCodeContextProvider>>;

// A plug-in parameter: its value is an object of a class that descends from
// the declared class.
class TClassParamInfo : public TExpandingParamInfo {
public:
  TClassParamInfo(const std::string& Name, const std::string& DeclaredClassName,
                  const TSourcePosition& Position);
  ~TClassParamInfo() override;

  TAbstractClassDeclaration* GetDeclaredClass() const { return FDeclaredClass; }
  // Also makes DeclaredReference: "file:class" with the last component of
  // the class's file, or the class name alone for a class without file.
  void SetDeclaredClass(TAbstractClassDeclaration* Value);
  const std::string& GetDeclaredClassName() const { return FDeclaredClassName; }
  TClassParamReference* GetDefaultReference() const { return FDefaultReference.get(); }
  // Takes the reference when its class is compatible (CheckCompatible at the
  // parameter's position); otherwise the reference is freed and the error
  // passes on.
  void SetDefaultReference(std::unique_ptr<TClassParamReference> Reference);
  const std::string& GetDefaultClassName() const { return FDefaultClassName; }
  const TSourcePosition& GetDefaultPosition() const { return FDefaultPosition; }
  void SetDefaultClassName(const std::string& Name, const TSourcePosition& Position);
  const std::string& GetDeclaredReference() const { return FDeclaredReference; }
  bool GetSelectable() const { return FSelectable; }
  void SetSelectable(bool Value) { FSelectable = Value; }

  // EClassIncompatibleError (ceTypeError, "%s does not descend from %s") at
  // Position when the reference's class does not inherit from DeclaredClass.
  void CheckCompatible(TClassParamReference* Reference, const TSourcePosition& Position) const;

private:
  TAbstractClassDeclaration* FDeclaredClass = nullptr;
  std::string FDeclaredClassName;
  std::unique_ptr<TClassParamReference> FDefaultReference;
  std::string FDefaultClassName;
  TSourcePosition FDefaultPosition;
  std::string FDeclaredReference;
  bool FSelectable = true;
};

// Default holds the TUserFunction value itself, also for colour functions
// (whose list position is Default - 29).
class TAbstractFuncParamInfo : public TParamInfo {
public:
  TUserFunction GetDefault() const { return FDefault; }
  void SetDefault(TUserFunction Value) { FDefault = Value; }

protected:
  TAbstractFuncParamInfo(const std::string& Name, const TSourcePosition& Position, TVariableType Kind,
                         TUserFunction Default)
      : TParamInfo(Name, Position, Kind), FDefault(Default) {}

private:
  TUserFunction FDefault;
};

class TComplexFuncParamInfo : public TAbstractFuncParamInfo {
public:
  // A name "fn1" .. "fn4" (either case) gets the caption "Function 1" .. "Function 4".
  TComplexFuncParamInfo(const std::string& Name, const TSourcePosition& Position);
};

class TColorFuncParamInfo : public TAbstractFuncParamInfo {
public:
  TColorFuncParamInfo(const std::string& Name, const TSourcePosition& Position)
      : TAbstractFuncParamInfo(Name, Position, tyColorFunction, fnMergeNormal) {}
};

class THeadingParamInfo : public TExpandingParamInfo {
public:
  THeadingParamInfo(const std::string& Name, const TSourcePosition& Position);

  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value) { FText = Value; }
  // A heading with a caption, or without text, shows a caption line; one
  // with only a text shows the text alone.
  bool IsNamedHeading() const { return !GetCaption().empty() || FText.empty(); }

private:
  std::string FText;
};

// ---------------------------------------------------------------------------
// Lists

class THashedParamInfoList : public THashedReferenceList {
protected:
  std::string GetItemKey(TObject* Item) override;
};

// The descriptions of one compiled entry. After Inherit the parent class's
// descriptions stand at the front; they are borrowed (the parent class
// outlives this list) and never freed here.
class TParamInfoList : public TObject {
public:
  TParamInfoList();
  ~TParamInfoList() override;
  TParamInfoList(const TParamInfoList&) = delete;
  TParamInfoList& operator=(const TParamInfoList&) = delete;

  // Appends; the list owns the description. Returns its index.
  int32_t Add(std::unique_ptr<TParamInfo> Info);
  // Removes the description; it is freed unless it is borrowed from the parent.
  void Delete(int32_t Index);
  // -1 when absent; with both categories the parameter is tried first.
  int32_t IndexOf(const std::string& Name, TParamCategories Categories);
  int32_t GetCount() const { return FItems->GetCount(); }
  // Raises EListError for an index out of range.
  TParamInfo* GetItem(int32_t Index) const { return static_cast<TParamInfo*>(FItems->GetItem(Index)); }

  // An absent name gives an empty path.
  std::string GetAlias(const std::string& Name) const { return FAliases.GetValue(Name); }
  void SetAlias(const std::string& Name, const std::string& Path) { FAliases.SetValue(Name, Path); }
  const TStringList& GetAliases() const { return FAliases; }

  // Puts the parent's descriptions in front of the own ones. An own
  // description with a parent's name replaces it (HasOverrides), and must be
  // of the same kind: ceTypeError at the own description otherwise, the list
  // unchanged.
  void Inherit(TParamInfoList* Parent);
  // Frees the own descriptions, lets go of the borrowed ones, empties Aliases.
  void Clear();
  // By caption, without regard to ASCII case; equal captions keep their order.
  void SortByCaption();

  bool GetHasOverrides() const { return FHasOverrides; }
  int32_t GetInheritedCount() const { return FInheritedCount; }

private:
  TStringList FAliases;
  bool FHasOverrides = false;
  int32_t FInheritedCount = 0;
  std::unique_ptr<THashedParamInfoList> FItems;
  // Ownership is held apart from the order, so that sorting a list that
  // holds borrowed descriptions cannot make it free the parent's.
  std::vector<std::unique_ptr<TParamInfo>> FOwned;
};

// ---------------------------------------------------------------------------
// The class system as plug-in parameters see it

// A class of the formula language.
class TAbstractClassDeclaration : public TOwnedObject {
public:
  virtual std::string GetTitle() = 0;
  // Empty for built-in classes.
  virtual std::string GetFileName() = 0;
  virtual std::string GetHelpFile() = 0;
  virtual std::string GetHelpTopic() = 0;
  virtual std::string GetName() = 0;
  virtual TParamInfoList* GetParamInfoList() = 0;
  // A code provider of the class working on the given parameter list, its
  // plug-in parameters' code taken from ParamBackEnds (none: made as
  // needed); the caller owns it.
  virtual std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext* LinkContext, TParamList* Params,
                                                               TParamBackEndList* ParamBackEnds) = 0;
  // The class's code for a link context, made once per link context, which owns it.
  virtual TCodeContextProvider* GetLinkedCode(TLinkContext* LinkContext, TParamList* Params) = 0;
  // A class inherits from itself.
  virtual bool InheritsFrom(TAbstractClassDeclaration* Class) = 0;
  virtual void EmbedEntry(TEmbeddedEntryWriter* Writer) = 0;
};

// The class that a plug-in parameter (or its description) refers to.
class TClassParamReference : public TObject {
public:
  virtual TAbstractClassDeclaration* GetClass() = 0;
  // True when the reference is to that class of that file and nothing it
  // uses is out of date.
  virtual bool Matches(const std::string& FileName, const std::string& ClassName) = 0;
  // The entries of the class and of the classes it uses.
  virtual void EmbedEntries(TEmbeddedEntryWriter* Writer) = 0;
  // A new reference to the same class; with a context the class is resolved
  // again through it.
  virtual std::unique_ptr<TClassParamReference> Clone(ICompilerContext* Context) = 0;
};

// A class given to a plug-in parameter does not descend from the declared class.
class EClassIncompatibleError : public ECompileError {
public:
  using ECompileError::ECompileError;
};
