/*
 * Holds the live values of parameters, made from their descriptions. TParamList::Build makes one
 * parameter per description of a known kind, and each kind with a simple value wraps an animated
 * value that reports its changes back to the parameter. The parameter notes that it was modified
 * and passes the caption to its list, which calls its handler. A plug-in parameter holds a class
 * reference and a nested list for that class, so changes, lookups by path and copying run through
 * a tree of lists. Computed defaults come through a table of readers that must be registered
 * before the first one is applied.
 */
#include "compiler/CompParametersValues.h"

#include <cassert>

#include "animation/AnimColors.h"
#include "animation/AnimComplex.h"
#include "animation/AnimFloats.h"
#include "animation/AnimOrdinals.h"
#include "compiler/CompCodeClasses.h"
#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

TParamConstantReaders& Readers() {
  // Created at the first call, so a registration made during static initialization works whatever
  // the order of the source files.
  static TParamConstantReaders Instance;
  return Instance;
}

// The reader, or EInternalCompilerError while the code generator has not
// installed it.
template <class F>
F RequireReader(F Reader) {
  if (Reader == nullptr) throw EInternalCompilerError("No reader of computed parameter defaults is installed");
  return Reader;
}

const TParamCategories BothCategories{pcParameter, pcFunction};

// An unset bound still reaches the factories as the 0 of its description; the missing option is
// what marks that number as meaningless.
TAnimatedOptions BoundOptions(bool MinValid, bool MaxValid) {
  TAnimatedOptions Options;
  if (MinValid) Options.Include(aoMinValid);
  if (MaxValid) Options.Include(aoMaxValid);
  return Options;
}

// The general interface of a freshly made animated value.
template <class I>
std::shared_ptr<IAnimatedObject> AnimatedOf(const std::shared_ptr<I>& Value) {
  auto Result = std::dynamic_pointer_cast<IAnimatedObject>(Value);
  assert(Result != nullptr && "the animation factories make animated values");
  return Result;
}

}  // namespace

// Returns the previous table so that a caller can put it back later.
TParamConstantReaders RegisterParamConstantReaders(const TParamConstantReaders& NewReaders) {
  const TParamConstantReaders Old = Readers();
  Readers() = NewReaders;
  return Old;
}

// Splits at the first dot: "a.b.c" gives Head "a", Rest "b.c" and true; "c" gives Head "c", an
// empty Rest and false. Path is read again after Head is written, so the two must not be the same
// string.
bool SplitParamPath(const std::string& Path, std::string& Head, std::string& Rest) {
  const size_t Dot = Path.find('.');
  if (Dot == std::string::npos) {
    Head = Path;
    Rest.clear();
    return false;
  }
  Head = Path.substr(0, Dot);
  Rest = Path.substr(Dot + 1);
  return true;
}

// ---------------------------------------------------------------------------
// TParam

TParam::TParam(TParamList* Owner, TParamInfo* Info)
    : TAnimationOwner(Owner), FInfo(Info), FOwner(Owner), FKind(Info->GetKind()) {}

TParam::~TParam() = default;

// Called by the animated value ahead of a change, ValueChanged after it. The flag decides whether
// ApplyDefaultSetting may still move the value.
void TParam::ValueChanging(IAnimatedObject*) { FModified = true; }

void TParam::ValueChanged(IAnimatedObject*) { NotifyChanged(""); }

// A kind that does not override this ignores the constant and needs no reader for it.
void TParam::SetDefaultFrom(TConstant*) {}

// Copies by text between parameters of the same kind, either with the animation or as the plain
// value. Parameters without an animated value are passed over here.
void TParam::AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext*) {
  if (Source == nullptr || Source->FKind != FKind || FValue == nullptr || Source->FValue == nullptr) return;
  IAnimatedObject* Own = FValue.get();
  auto TextOf = [CopyAnimation](IAnimatedObject* Value) {
    return CopyAnimation ? Value->GetAsText() : Value->GetValueText();
  };
  const std::string Text = TextOf(Source->FValue.get());
  // Taken in the same form as Text, so that the comparison at the end can tell an ignored edit. If
  // a value of 3 with bounds 0 to 10 is given 12 and stays 3, the modified flag goes back to what
  // it was.
  const std::string Before = TextOf(Own);
  // The animated value marks the parameter modified before it looks at the
  // text; an edit that it refuses must not count as a set value, or a
  // computed default could no longer move it.
  const bool WasModified = FModified;
  try {
    if (CopyAnimation)
      Own->SetAsText(Text);
    else
      Own->SetValueText(Text);
  } catch (const EAnimatedValueError&) {
    // A refused text leaves the parameter as it was and is not reported. Other exceptions pass on
    // to the caller.
    FModified = WasModified;
    return;
  }
  // Values outside the bounds are ignored without an error: the text then
  // stays as it was although another one was given.
  if (Text != Before && TextOf(Own) == Before) FModified = WasModified;
}

// Moves the default, and with it a value that nobody has set. With a constant of 5 an untouched
// value becomes 5, while a value set to 3 stays 3 and only its default changes. The flag is set at
// the end, so a later call moves the default alone until the flag is cleared.
void TParam::ApplyDefaultSetting(TConstant* Constant) {
  SetDefaultFrom(Constant);
  if (!FModified) ResetToDefault();
  FModified = true;
}

void TParam::SetEnabled(bool Value) {
  // Setting the same state again sends no notification; SetVisible works the same way.
  if (Value == FEnabled) return;
  FEnabled = Value;
  NotifyChanged("");
}

void TParam::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  NotifyChanged("");
}

void TParam::NotifyChanged(const std::string& Caption) {
  // An empty caption stands for the parameter's own. A plug-in parameter passes the caption of the
  // nested parameter that changed instead.
  FOwner->NotifyParamChanged(Caption.empty() ? FInfo->GetCaption() : Caption);
}

// ---------------------------------------------------------------------------
// TExpandingParam

TExpandingParam::TExpandingParam(TParamList* Owner, TExpandingParamInfo* Info)
    : TParam(Owner, Info), FExpanded(Info->GetExpanded()) {}

void TExpandingParam::AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext* Context) {
  TParam::AssignParam(Source, CopyAnimation, Context);
  // The fold state is copied from any source that can fold, even when the base method has taken no
  // value from it. A null source gives null here and is skipped.
  if (auto* Expanding = dynamic_cast<TExpandingParam*>(Source)) FExpanded = Expanding->FExpanded;
}

// ---------------------------------------------------------------------------
// Kinds with a value

TBoolParam::TBoolParam(TParamList* Owner, TBoolParamInfo* Info) : TParam(Owner, Info), FDefault(Info->GetDefault()) {
  CreateAnimatedBoolean(FTypedValue, this, FDefault ? 1 : 0);
  SetValue(AnimatedOf(FTypedValue));
  // Stands last in the constructor, as in the other kinds with a value, so the parameter starts
  // unmodified whatever the steps above reported. Otherwise ApplyDefaultSetting would keep the
  // initial value.
  ClearModified();
}

void TBoolParam::SetDefaultFrom(TConstant* Constant) { FDefault = RequireReader(Readers().GetBool)(Constant); }

// The animated value holds 0 or 1, so the default is turned into the same form for the comparison.
bool TBoolParam::IsDefault() { return FTypedValue->GetValue() == (FDefault ? 1 : 0); }

void TBoolParam::ResetToDefault() { FTypedValue->SetValue(FDefault ? 1 : 0); }

TIntParam::TIntParam(TParamList* Owner, TIntParamInfo* Info) : TParam(Owner, Info), FDefault(Info->GetDefault()) {
  // With names the value is a position in the list and the numeric bounds are not passed on;
  // without names the bounds limit the value.
  if (Info->GetEnum().GetCount() == 0)
    CreateAnimatedOrdinal(FTypedValue, this, FDefault, Info->GetMin(), Info->GetMax());
  else
    CreateAnimatedOrdinalList(FTypedValue, this, FDefault, Info->GetEnum());
  SetValue(AnimatedOf(FTypedValue));
  ClearModified();
}

void TIntParam::SetDefaultFrom(TConstant* Constant) {
  // A computed default can lie outside the declared range, which the literal defaults of the
  // description never pass through here: with bounds 0 to 10 a constant of 50 becomes 10.
  FDefault = ClampInteger(RequireReader(Readers().GetInt)(Constant), GetInfo()->GetMin(), GetInfo()->GetMax());
}

bool TIntParam::IsDefault() { return FTypedValue->GetValue() == FDefault; }

void TIntParam::ResetToDefault() { FTypedValue->SetValue(FDefault); }

TFloatParam::TFloatParam(TParamList* Owner, TFloatParamInfo* Info) : TParam(Owner, Info) {
  // A copy of its own, because SetDefaultFrom overwrites it while the description may serve other
  // parameters too.
  FDefault.Assign(&Info->GetDefault());
  CreateAnimatedFloatFromText(FTypedValue, this, FDefault.GetText(),
                              BoundOptions(Info->GetMinValid(), Info->GetMaxValid()), Info->GetMin(),
                              Info->GetMax());
  SetValue(AnimatedOf(FTypedValue));
  GetValue()->SetExponential(Info->GetExponential());
  ClearModified();
}

void TFloatParam::SetDefaultFrom(TConstant* Constant) {
  // The reader writes straight into the default, which is then brought into the bounds: with a
  // maximum of 2 a computed 7.5 ends as the text of 2.
  RequireReader(Readers().WriteFloat)(Constant, &FDefault);
  // Comparisons with NaN are false, so a NaN moves nothing.
  TFloatParamInfo* Info = GetInfo();
  if (Info->GetMinValid() && FDefault.GetValue() < Info->GetMin()) FDefault.SetText(ExtendedToStr(Info->GetMin()));
  if (Info->GetMaxValid() && FDefault.GetValue() > Info->GetMax()) FDefault.SetText(ExtendedToStr(Info->GetMax()));
}

// Compares texts, not numbers, so two spellings of one number count as different.
bool TFloatParam::IsDefault() { return FTypedValue->GetText() == FDefault.GetText(); }

void TFloatParam::ResetToDefault() { FTypedValue->SetText(FDefault.GetText()); }

TComplexParam::TComplexParam(TParamList* Owner, TComplexParamInfo* Info) : TParam(Owner, Info) {
  FDefault.Assign(&Info->GetDefault());
  // The bounds go in as minimum real, minimum imaginary, maximum real, maximum imaginary. They
  // share a type, so the compiler would not notice a swap.
  CreateAnimatedComplex(FTypedValue, this, FDefault.GetRealText(), FDefault.GetImagText(),
                        BoundOptions(Info->GetMinValid(), Info->GetMaxValid()), Info->GetMinReal(),
                        Info->GetMinImag(), Info->GetMaxReal(), Info->GetMaxImag());
  SetValue(AnimatedOf(FTypedValue));
  ClearModified();
}

void TComplexParam::SetDefaultFrom(TConstant* Constant) {
  RequireReader(Readers().WriteComplex)(Constant, &FDefault);
  TComplexParamInfo* Info = GetInfo();
  // Real and imaginary parts are limited independently, as in the description's own clamping.
  if (Info->GetMinValid()) {
    if (FDefault.GetReal() < Info->GetMinReal()) FDefault.SetRealText(ExtendedToStr(Info->GetMinReal()));
    if (FDefault.GetImag() < Info->GetMinImag()) FDefault.SetImagText(ExtendedToStr(Info->GetMinImag()));
  }
  if (Info->GetMaxValid()) {
    if (FDefault.GetReal() > Info->GetMaxReal()) FDefault.SetRealText(ExtendedToStr(Info->GetMaxReal()));
    if (FDefault.GetImag() > Info->GetMaxImag()) FDefault.SetImagText(ExtendedToStr(Info->GetMaxImag()));
  }
}

bool TComplexParam::IsDefault() {
  return FTypedValue->GetRealText() == FDefault.GetRealText() &&
         FTypedValue->GetImagText() == FDefault.GetImagText();
}

void TComplexParam::ResetToDefault() { FTypedValue->SetText(FDefault.GetRealText(), FDefault.GetImagText()); }

TColorParam::TColorParam(TParamList* Owner, TColorParamInfo* Info) : TParam(Owner, Info), FDefault(Info->GetDefault()) {
  CreateAnimatedColor(FTypedValue, this, FDefault, false);
  SetValue(AnimatedOf(FTypedValue));
  ClearModified();
}

void TColorParam::SetDefaultFrom(TConstant* Constant) {
  // The default is stored in the colour form of the animated value, so IsDefault and
  // ResetToDefault can use it directly.
  FDefault = FloatColorToAlphaColor(RequireReader(Readers().GetColor)(Constant));
}

bool TColorParam::IsDefault() { return SameColor(FTypedValue->GetValue(), FDefault); }

void TColorParam::ResetToDefault() { FTypedValue->SetValue(FDefault); }

TFuncParam::TFuncParam(TParamList* Owner, TAbstractFuncParamInfo* Info) : TParam(Owner, Info) {
  // The value is a position in the list of names for this kind, not the function number;
  // GetFunction and SetFunction convert between them.
  CreateAnimatedEnumeration(FTypedValue, this, GetDefaultIndex(), GetFuncParamNames(Info->GetKind()));
  SetValue(AnimatedOf(FTypedValue));
  ClearModified();
}

TUserFunction TFuncParam::GetFunction() const {
  const int32_t Index = FTypedValue->GetValue();
  // Colour functions follow the 29 complex ones in the numbering, so position 3 of a colour
  // parameter is function 32, and position 3 of a complex one is function 3.
  return static_cast<TUserFunction>(GetKind() == tyColorFunction ? Index + ComplexFuncParamCount : Index);
}

void TFuncParam::SetFunction(TUserFunction Value) {
  const int32_t Index = static_cast<int32_t>(Value);
  // The reverse of GetFunction: colour function 31 is position 2. The function must belong to the
  // parameter's kind, since fnSin on a colour parameter would give position -29.
  FTypedValue->SetValue(GetKind() == tyColorFunction ? Index - ComplexFuncParamCount : Index);
}

int32_t TFuncParam::GetDefaultIndex() const {
  // Read from the description each time; this kind keeps no default of its own.
  const int32_t Default = static_cast<int32_t>(GetInfo()->GetDefault());
  return GetKind() == tyColorFunction ? Default - ComplexFuncParamCount : Default;
}

bool TFuncParam::IsDefault() { return FTypedValue->GetValue() == GetDefaultIndex(); }

void TFuncParam::ResetToDefault() { FTypedValue->SetValue(GetDefaultIndex()); }

// ---------------------------------------------------------------------------
// TClassParam

TClassParam::TClassParam(TParamList* Owner, TClassParamInfo* Info)
    : TExpandingParam(Owner, Info), FContainer(TAnimationContainer::CreateChild(Owner->GetContainer())) {
  // The nested values live in a child of the owner's container, and their list reports changes to
  // SubParamChanged.
  FSubParams = std::make_unique<TParamList>(FContainer.get());
  FSubParams->SetOnParamChanged(TParamChangedEvent(this, &TClassParam::SubParamChanged));
  if (TClassParamReference* Default = Info->GetDefaultReference()) {
    FReference = Default->Clone(nullptr);
    // Built directly and not through SetReference, so construction sends no notification. Without
    // a default reference the parameter starts with no class and an empty nested list.
    if (FReference != nullptr) FSubParams->Build(FReference->GetClass()->GetParamInfoList());
  }
}

TClassParam::~TClassParam() = default;

TAbstractClassDeclaration* TClassParam::GetClass() const {
  return FReference != nullptr ? FReference->GetClass() : nullptr;
}

std::unique_ptr<TCodeContextProvider> TClassParam::CreateBackEnd(TLinkContext* LinkContext) {
  TAbstractClassDeclaration* const Class = GetClass();
  // No class means no code, and the caller receives null.
  if (Class == nullptr) return nullptr;
  return Class->CreateBackEnd(LinkContext, FSubParams.get(), nullptr);
}

void TClassParam::AssignParam(TParam* Source, bool CopyAnimation, ICompilerContext* Context) {
  if (Source == nullptr || Source->GetKind() != tyClass) return;
  auto* ClassSource = dynamic_cast<TClassParam*>(Source);
  if (ClassSource == nullptr) return;
  // The class comes first, then the nested values, then the fold state. The handlers are tried
  // from the top, so the two for compile errors and aborts must stay above the general one to be
  // passed on; each handler puts the value back to its default.
  try {
    // A source without a class leaves the own class in place, and an equal class is not set again,
    // which would discard the nested values for nothing.
    if (ClassSource->FReference != nullptr && ClassSource->GetClass() != GetClass())
      SetReference(ClassSource->FReference->Clone(Context));
    // Must follow SetReference, which rebuilds the nested list. If that call kept the old class
    // because the parameter is not selectable, values are still copied wherever name and kind
    // match.
    FSubParams->AssignValues(ClassSource->FSubParams.get(), CopyAnimation, Context);
    SetExpanded(ClassSource->GetExpanded());
  } catch (const ECompileError&) {
    ResetToDefault();
    throw;
  } catch (const EAbort&) {
    ResetToDefault();
    throw;
  } catch (const Exception&) {
    // A class that can no longer be read, say: the value starts over.
    ResetToDefault();
  } catch (...) {
    // Failures of the machine (no memory) are no fault of the value.
    ResetToDefault();
    throw;
  }
}

bool TClassParam::IsDefault() {
  TClassParamReference* Default = GetInfo()->GetDefaultReference();
  TAbstractClassDeclaration* DefaultClass = Default != nullptr ? Default->GetClass() : nullptr;
  TAbstractClassDeclaration* Chosen = GetClass();
  // At least one side is null here, so the comparison is true only when both are.
  if (Chosen == nullptr || DefaultClass == nullptr) return Chosen == DefaultClass;
  // Compared by file and name without regard to case, because two references may lead to different
  // objects for one class. The nested values play no part.
  return SameText(Chosen->GetFileName(), DefaultClass->GetFileName()) &&
         SameText(Chosen->GetName(), DefaultClass->GetName());
}

void TClassParam::ResetToDefault() {
  // The clone is a new reference, so SetReference rebuilds the nested list even for the same class
  // and the nested values return to their defaults. Without a default reference the current class
  // stays.
  if (TClassParamReference* Default = GetInfo()->GetDefaultReference()) SetReference(Default->Clone(nullptr));
}

void TClassParam::SetReference(std::unique_ptr<TClassParamReference> Reference) {
  if (Reference != nullptr && Reference.get() == FReference.get()) {
    // Handed back the reference it holds: keep it, and own it once.
    (void)Reference.release();
    return;
  }
  TClassParamInfo* Info = GetInfo();
  // Throws for a null reference or one without a class, so the lines below can use both without a
  // test. Nothing has been changed at this point.
  Info->CheckCompatible(Reference.get(), Info->GetPosition());
  if (!Info->GetSelectable()) {
    TClassParamReference* Default = Info->GetDefaultReference();
    // A parameter that is not selectable accepts only the class of its default. Any other
    // reference is dropped without an error or a notification.
    if (Default == nullptr || Reference->GetClass() != Default->GetClass()) return;
  }
  std::unique_ptr<TClassParamReference> Old = std::move(FReference);
  FReference = std::move(Reference);
  // The old values point into the old class's descriptions, which the old
  // reference may be keeping alive: they go first.
  FSubParams->Clear();
  Old.reset();
  FSubParams->Build(FReference->GetClass()->GetParamInfoList());
  // Sent last, when the new class and its nested values are in place for whoever reads them in the
  // handler.
  NotifyChanged("");
}

bool TClassParam::HasHelpFile() const {
  TAbstractClassDeclaration* Class = GetClass();
  return Class != nullptr && !Class->GetHelpFile().empty();
}

// Hands the nested caption upwards, so a change several levels down reaches the outermost list
// under the name of the parameter that changed.
void TClassParam::SubParamChanged(TParamList*, const std::string& Caption) { NotifyChanged(Caption); }

THeadingParam::THeadingParam(TParamList* Owner, THeadingParamInfo* Info) : TExpandingParam(Owner, Info) {}

// ---------------------------------------------------------------------------
// Lists

std::string THashedParamList::GetItemKey(TObject* Item) {
  TParamInfo* Info = static_cast<TParam*>(Item)->GetInfo();
  return MakeParamKey(Info->GetName(), Info->GetKind());
}

TParamList::TParamList(TAnimationContainer* Container) : TAnimationOwner(Container), FContainer(Container) {
  assert(Container != nullptr && "a parameter list lives in an animation container");
}

TParamList::~TParamList() { Clear(); }

namespace {

// The kind alone selects the casts, so a description must be of the class that belongs to its
// kind. An unknown kind gives null.
std::unique_ptr<TParam> MakeParam(TParamList* Owner, TParamInfo* Info) {
  switch (Info->GetKind()) {
    case tyComplex:
      return std::make_unique<TComplexParam>(Owner, static_cast<TComplexParamInfo*>(Info));
    case tyFloat:
      return std::make_unique<TFloatParam>(Owner, static_cast<TFloatParamInfo*>(Info));
    case tyInt:
      return std::make_unique<TIntParam>(Owner, static_cast<TIntParamInfo*>(Info));
    case tyBool:
      return std::make_unique<TBoolParam>(Owner, static_cast<TBoolParamInfo*>(Info));
    case tyColor:
      return std::make_unique<TColorParam>(Owner, static_cast<TColorParamInfo*>(Info));
    case tyClass:
      return std::make_unique<TClassParam>(Owner, static_cast<TClassParamInfo*>(Info));
    case tyFunction:
    case tyColorFunction:
      return std::make_unique<TFuncParam>(Owner, static_cast<TAbstractFuncParamInfo*>(Info));
    case tyHeading:
      return std::make_unique<THeadingParam>(Owner, static_cast<THeadingParamInfo*>(Info));
    default:
      return nullptr;
  }
}

}  // namespace

// Appends to what is there, so a list that is built anew has to be cleared first. The descriptions
// are only borrowed and must outlive the parameters, which point to them; the list also reads the
// aliases from them.
void TParamList::Build(TParamInfoList* Infos) {
  FInfos = Infos;
  if (Infos == nullptr) return;
  for (int32_t I = 0; I < Infos->GetCount(); ++I) {
    std::unique_ptr<TParam> Param = MakeParam(this, Infos->GetItem(I));
    // A skipped description shifts the ones behind it: if the second of three is skipped, the
    // third has index 1 here but 2 among the descriptions. Match them by name, not by index.
    if (Param == nullptr) continue;
    FOwned.push_back(std::move(Param));
    try {
      // If listing fails, the parameter just stored is freed again, so both containers keep the
      // same content.
      FItems.Add(FOwned.back().get());
    } catch (...) {
      FOwned.pop_back();
      throw;
    }
  }
}

void TParamList::Clear() {
  // The list of pointers is emptied before the parameters are freed.
  FItems.Clear();
  FOwned.clear();
}

void TParamList::AssignValues(TParamList* Source, bool CopyAnimation, ICompilerContext* Context) {
  if (Source == nullptr) return;
  // Runs over the own parameters: one without a counterpart in the source keeps its value, and
  // source parameters unknown here are ignored.
  for (int32_t I = 0; I < GetCount(); ++I) {
    TParam* Own = GetParam(I);
    // Looked up in the own category: a function keeps the value of the
    // function of its name even when a parameter of that name exists too.
    TParamInfo* Info = Own->GetInfo();
    const int32_t Index = Source->IndexOfParam(Info->GetName(), TParamCategories{Info->GetCategory()});
    if (Index >= 0) Own->AssignParam(Source->GetParam(Index), CopyAnimation, Context);
  }
}

// With both categories a parameter hides a function of the same name, as in
// TParamInfoList::IndexOf.
int32_t TParamList::IndexOfParam(const std::string& Name, TParamCategories Categories) {
  const std::string Upper = UpperCase(Name);
  if (Categories.Contains(pcParameter)) {
    const int32_t Index = FItems.IndexOfName("p" + Upper);
    if (Index >= 0) return Index;
  }
  if (Categories.Contains(pcFunction)) return FItems.IndexOfName("f" + Upper);
  return -1;
}

// Follows the path of an alias through the nested lists. For "a.b.c" it enters plug-in parameter
// a, then b inside it, and looks for c there. It returns null as soon as a step is missing or is
// not a plug-in parameter.
TParam* TParamList::FindParamByAlias(const std::string& Name) {
  if (FInfos == nullptr) return nullptr;
  std::string Path = FInfos->GetAlias(Name);
  TParamList* List = this;
  std::string Head, Rest;
  while (SplitParamPath(Path, Head, Rest)) {
    // Only a parameter can hold a nested list, so functions are not searched on the way; the last
    // piece may be either.
    const int32_t Index = List->IndexOfParam(Head, TParamCategories{pcParameter});
    if (Index < 0) return nullptr;
    TParam* Param = List->GetParam(Index);
    if (Param->GetKind() != tyClass) return nullptr;
    List = static_cast<TClassParam*>(Param)->GetSubParams();
    Path = Rest;
  }
  const int32_t Index = List->IndexOfParam(Path, BothCategories);
  return Index >= 0 ? List->GetParam(Index) : nullptr;
}

void TParamList::NotifyParamChanged(const std::string& Caption) {
  if (FOnParamChanged) FOnParamChanged(this, Caption);
}

// Writes the class chosen in each plug-in parameter and then descends into its nested list,
// because the classes chosen there are values and need not be the declared defaults.
void TParamList::EmbedClassEntries(TEmbeddedEntryWriter* Writer) {
  for (int32_t I = 0; I < GetCount(); ++I) {
    auto* Param = dynamic_cast<TClassParam*>(GetParam(I));
    if (Param == nullptr) continue;
    if (Param->GetReference() != nullptr) Param->GetReference()->EmbedEntries(Writer);
    Param->GetSubParams()->EmbedClassEntries(Writer);
  }
}

void TParamList::AddClassNames(TStringList& List) {
  for (int32_t I = 0; I < GetCount(); ++I) {
    auto* Param = dynamic_cast<TClassParam*>(GetParam(I));
    if (Param == nullptr) continue;
    // Adds the file name of the class, not the class name. A built-in class contributes an empty
    // name, and a file is added again for every parameter whose class comes from it.
    if (TAbstractClassDeclaration* Class = Param->GetClass()) List.Add(Class->GetFileName());
    Param->GetSubParams()->AddClassNames(List);
  }
}
