#pragma once
// Parameter values: one value object per parameter description of a compiled
// entry, holding the user's value as an animated value together with the
// default it resets to and the enabled and visible state that setting
// expressions switch at run time. A plug-in parameter holds the class chosen
// for it and a nested list with that class's own parameters.
//
// A formula slot owns one TParamList; a recompile builds a new list from the
// new descriptions and carries the old values over by name and kind, as text,
// so a kept value is re-read under the new bounds and names.
//
// No locks: the formula slot that owns a list serialises access to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompParameters.h"
#include "general/GenColor.h"
#include "general/GenValues.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class ICompilerContext;
class TConstant;
class TEmbeddedEntryWriter;
class TParamList;

// How value objects read a constant that compiled code computed for a
// "DEFAULT" setting. The constant classes belong to the code generator, which
// installs these readers when it initialises; until then taking a default
// from a constant raises EInternalCompilerError.
struct TParamConstantReaders {
  bool (*GetBool)(TConstant* Constant) = nullptr;
  int32_t (*GetInt)(TConstant* Constant) = nullptr;
  TFloatColor (*GetColor)(TConstant* Constant) = nullptr;
  // The value as decimal text into a value object.
  void (*WriteFloat)(TConstant* Constant, IFloatValue* Value) = nullptr;
  void (*WriteComplex)(TConstant* Constant, IComplexValue* Value) = nullptr;
};

// Installs the readers and returns the ones installed before; called at
// start-up, before any thread compiles.
TParamConstantReaders RegisterParamConstantReaders(const TParamConstantReaders& Readers);

// Head before the first ".", Rest after it; false (Head the whole path, Rest
// empty) when the path has no ".".
bool SplitParamPath(const std::string& Path, std::string& Head, std::string& Rest);

// ---------------------------------------------------------------------------
// Value objects

// The base value object. It is the owner of its animated value: the value
// reports every edit through ValueChanging (which marks the parameter
// modified) and every announced change through ValueChanged.
class TParam : public TAnimationOwner {
public:
  TParam(TParamList* Owner, TParamInfo* Info);
  ~TParam() override;

  // Marks the parameter modified. The animated value calls it before it
  // examines an edit, so also for an edit that it then rejects; callers that
  // know of a rejection put Modified back.
  void ValueChanging(IAnimatedObject* Value) override;
  void ValueChanged(IAnimatedObject* Value) override;

  // A default computed by compiled code; nothing here.
  virtual void SetDefaultFrom(TConstant* Constant);
  // Takes over the value of Source when it is of the same kind: with
  // CopyAnimation the whole animated text (keys and curves), else the
  // current value only. A text the value cannot take leaves it and Modified
  // as they were.
  virtual void AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext* Context);
  virtual bool IsDefault() = 0;
  virtual void ResetToDefault() = 0;

  // A "DEFAULT" setting expression: the default follows every evaluation,
  // the value only until it has been set once.
  void ApplyDefaultSetting(TConstant* Constant);

  TParamInfo* GetInfo() const { return FInfo; }
  TParamList* GetOwner() const { return FOwner; }
  TVariableType GetKind() const { return FKind; }
  bool GetModified() const { return FModified; }
  // None for plug-in parameters and headings.
  IAnimatedObject* GetValue() const { return FValue.get(); }
  void SetValue(std::shared_ptr<IAnimatedObject> Value) { FValue = std::move(Value); }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // An empty caption stands for the description's caption.
  void NotifyChanged(const std::string& Caption);

protected:
  // The value objects make their animated value in their constructor; a new
  // value object is unmodified whatever making the value reported.
  void ClearModified() { FModified = false; }

private:
  bool FEnabled = true;
  TParamInfo* FInfo;
  bool FModified = false;
  TParamList* FOwner;
  TVariableType FKind;
  std::shared_ptr<IAnimatedObject> FValue;
  bool FVisible = true;
};

// A parameter whose rows in the parameter panel fold.
class TExpandingParam : public TParam {
public:
  TExpandingParam(TParamList* Owner, TExpandingParamInfo* Info);

  void AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext* Context) override;

  bool GetExpanded() const { return FExpanded; }
  void SetExpanded(bool Value) { FExpanded = Value; }

private:
  bool FExpanded;
};

class TBoolParam : public TParam {
public:
  TBoolParam(TParamList* Owner, TBoolParamInfo* Info);

  void SetDefaultFrom(TConstant* Constant) override;
  bool IsDefault() override;
  void ResetToDefault() override;

  TBoolParamInfo* GetInfo() const { return static_cast<TBoolParamInfo*>(TParam::GetInfo()); }
  bool GetDefault() const { return FDefault; }
  // 0 no, 1 yes.
  IOrdinalValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  bool FDefault;
  std::shared_ptr<IOrdinalValue> FTypedValue;
};

// With names in the description the value is an enumeration 0 .. count - 1,
// otherwise an integer within the description's bounds.
class TIntParam : public TParam {
public:
  TIntParam(TParamList* Owner, TIntParamInfo* Info);

  // Clamped to the description's bounds.
  void SetDefaultFrom(TConstant* Constant) override;
  bool IsDefault() override;
  void ResetToDefault() override;

  TIntParamInfo* GetInfo() const { return static_cast<TIntParamInfo*>(TParam::GetInfo()); }
  int32_t GetDefault() const { return FDefault; }
  IOrdinalValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  int32_t FDefault;
  std::shared_ptr<IOrdinalValue> FTypedValue;
};

// Default and value are texts and compared as texts: a value written 1.0 is
// not at its default 1.
class TFloatParam : public TParam {
public:
  TFloatParam(TParamList* Owner, TFloatParamInfo* Info);

  // Clamped to the description's bounds.
  void SetDefaultFrom(TConstant* Constant) override;
  bool IsDefault() override;
  void ResetToDefault() override;

  TFloatParamInfo* GetInfo() const { return static_cast<TFloatParamInfo*>(TParam::GetInfo()); }
  TFloatValue& GetDefault() { return FDefault; }
  IFloatValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  TFloatValue FDefault;
  std::shared_ptr<IFloatValue> FTypedValue;
};

class TComplexParam : public TParam {
public:
  TComplexParam(TParamList* Owner, TComplexParamInfo* Info);

  // Clamped to the description's bounds, part by part.
  void SetDefaultFrom(TConstant* Constant) override;
  bool IsDefault() override;
  void ResetToDefault() override;

  TComplexParamInfo* GetInfo() const { return static_cast<TComplexParamInfo*>(TParam::GetInfo()); }
  TComplexValue& GetDefault() { return FDefault; }
  IComplexValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  TComplexValue FDefault;
  std::shared_ptr<IComplexValue> FTypedValue;
};

class TColorParam : public TParam {
public:
  TColorParam(TParamList* Owner, TColorParamInfo* Info);

  void SetDefaultFrom(TConstant* Constant) override;
  bool IsDefault() override;
  void ResetToDefault() override;

  TColorParamInfo* GetInfo() const { return static_cast<TColorParamInfo*>(TParam::GetInfo()); }
  TAlphaColor GetDefault() const { return FDefault; }
  IColorValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  TAlphaColor FDefault;
  std::shared_ptr<IColorValue> FTypedValue;
};

// A complex or colour function: the value is the position in the name list
// of its kind; colour functions are TUserFunction values 29 and up.
class TFuncParam : public TParam {
public:
  TFuncParam(TParamList* Owner, TAbstractFuncParamInfo* Info);

  bool IsDefault() override;
  void ResetToDefault() override;

  TAbstractFuncParamInfo* GetInfo() const { return static_cast<TAbstractFuncParamInfo*>(TParam::GetInfo()); }
  TUserFunction GetFunction() const;
  void SetFunction(TUserFunction Value);
  int32_t GetDefaultIndex() const;
  IOrdinalValue* GetTypedValue() const { return FTypedValue.get(); }

private:
  std::shared_ptr<IOrdinalValue> FTypedValue;
};

using TParamChangedEvent = TMethod<void(TParamList* Sender, const std::string& Caption)>;

// A plug-in parameter: the class chosen for it and the values of that class's
// parameters, which live in their own animation container below the list's.
class TClassParam : public TExpandingParam {
public:
  // Starts with a copy of the description's default reference.
  TClassParam(TParamList* Owner, TClassParamInfo* Info);
  ~TClassParam() override;

  // Takes the source's class (resolved again through Context) and then its
  // sub-values by name. When that fails the parameter falls back to its
  // default class; a compile error passes on, anything else is dropped.
  void AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext* Context) override;
  // Same file name and class name as the default class (ASCII case ignored).
  bool IsDefault() override;
  // A fresh copy of the default reference: the sub-values start over too.
  void ResetToDefault() override;

  // Chooses a class. Raises EClassIncompatibleError (the reference freed)
  // for a class that does not descend from the declared class; a parameter
  // that is not selectable silently ignores any class but its default one.
  // The sub-parameters start at the new class's defaults.
  void SetReference(std::unique_ptr<TClassParamReference> Reference);
  bool HasHelpFile() const;

  TClassParamInfo* GetInfo() const { return static_cast<TClassParamInfo*>(TParam::GetInfo()); }
  // None only when the description has no default reference.
  TClassParamReference* GetReference() const { return FReference.get(); }
  // The chosen class, or none.
  TAbstractClassDeclaration* GetClass() const;
  // The code of the chosen class working on this parameter's sub-parameters
  // (the plug-in parameters' code is made as needed); none without a class.
  std::unique_ptr<TCodeContextProvider> CreateBackEnd(TLinkContext* LinkContext);
  TParamList* GetSubParams() const { return FSubParams.get(); }
  TAnimationContainer* GetContainer() const { return FContainer.get(); }

private:
  // A change deep inside the plug-in carries the inner parameter's caption.
  void SubParamChanged(TParamList* Sender, const std::string& Caption);

  // Destroyed in reverse: the sub-parameters (which point into the chosen
  // class's descriptions) before the reference that keeps the class alive,
  // and the container last.
  std::unique_ptr<TAnimationContainer> FContainer;
  std::unique_ptr<TClassParamReference> FReference;
  std::unique_ptr<TParamList> FSubParams;
};

// A heading: no value, always at its default.
class THeadingParam : public TExpandingParam {
public:
  THeadingParam(TParamList* Owner, THeadingParamInfo* Info);

  bool IsDefault() override { return true; }
  void ResetToDefault() override {}

  THeadingParamInfo* GetInfo() const { return static_cast<THeadingParamInfo*>(TParam::GetInfo()); }
};

// ---------------------------------------------------------------------------
// Lists

// Keys each value object like its description (MakeParamKey).
class THashedParamList : public THashedReferenceList {
protected:
  std::string GetItemKey(TObject* Item) override;
};

// The value objects of one compiled entry, in the order of its descriptions.
// The list is the owner of the value objects' animated values in turn, and
// passes what they ask of an owner on to its animation container.
class TParamList : public TAnimationOwner {
public:
  // Container must outlive the list.
  explicit TParamList(TAnimationContainer* Container);
  ~TParamList() override;

  // One value object per description of Infos, appended in order; kinds
  // without values get none. Called on a new list or after Clear; Infos must
  // outlive the value objects.
  void Build(TParamInfoList* Infos);
  void Clear();
  // Each own value object takes the value of the source's value object of
  // the same name and kind; the others keep their defaults.
  void AssignValues(TParamList* Source, bool CopyAnimation, ICompilerContext* Context);
  // -1 when absent; with both categories the parameter is tried first.
  int32_t IndexOfParam(const std::string& Name, TParamCategories Categories);
  int32_t GetCount() const { return FItems.GetCount(); }
  // Raises EListError for an index out of range.
  TParam* GetParam(int32_t Index) const { return static_cast<TParam*>(FItems.GetItem(Index)); }
  // The value object an alias of the descriptions names, following a dotted
  // path through plug-in parameters only; none when the path leads nowhere.
  TParam* FindParamByAlias(const std::string& Name);
  void NotifyParamChanged(const std::string& Caption);
  // The entries of the classes chosen in plug-in parameters, nested ones too.
  void EmbedClassEntries(TEmbeddedEntryWriter* Writer);
  // The files of the classes chosen in plug-in parameters, nested ones too.
  void AddClassNames(TStringList& List);

  TAnimationContainer* GetContainer() const { return FContainer; }
  // None before Build.
  TParamInfoList* GetInfos() const { return FInfos; }
  const TParamChangedEvent& GetOnParamChanged() const { return FOnParamChanged; }
  void SetOnParamChanged(const TParamChangedEvent& Value) { FOnParamChanged = Value; }

private:
  TAnimationContainer* FContainer;
  TParamInfoList* FInfos = nullptr;
  THashedParamList FItems;
  std::vector<std::unique_ptr<TParam>> FOwned;
  TParamChangedEvent FOnParamChanged;
};
