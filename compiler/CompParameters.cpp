/*
 * Describes declared parameters and keeps the descriptions in an ordered list with lookup by name.
 * A description takes its default from a literal of a fitting kind, and the bound setters then
 * pull the default they find into range. The list finds items by a key of category letter and
 * upper-case name. Order and ownership are held apart, so Inherit can place a parent's
 * descriptions beside the own ones without taking them over. For a plug-in parameter the declared
 * class must be set before the default reference, which is checked against it.
 */
#include "compiler/CompParameters.h"

#include <algorithm>

#include "compiler/CompBuiltInFunctions.h"
#include "compiler/CompLiteralsKinds.h"
#include "entries/CompEntries.h"
#include "general/CommonUtils.h"
#include "platform/rtl/SysUtils.h"

TParamCategory GetParamCategory(TVariableType Kind) {
  return Kind == tyFunction || Kind == tyColorFunction ? pcFunction : pcParameter;
}

// "Scale" gives "pSCALE" as a float and "fSCALE" as a function, so the two can stand in one list.
// TParamInfoList::IndexOf and TParamList::IndexOfParam put the same keys together by hand; a
// change of the format has to reach both.
std::string MakeParamKey(const std::string& Name, TVariableType Kind) {
  return (GetParamCategory(Kind) == pcFunction ? "f" : "p") + UpperCase(Name);
}

std::string GetFuncParamNames(TVariableType Kind) { return GetBuiltInParamNames(Kind); }

// ---------------------------------------------------------------------------
// Descriptions

TParamInfo::TParamInfo(const std::string& Name, const TSourcePosition& Position, TVariableType Kind)
    : FCaption(Name), FName(Name), FPosition(Position), FKind(Kind) {}

// Refuses every literal; a kind that can take its default from a literal overrides this.
bool TParamInfo::SetDefaultValue(TLiteral*) { return false; }

bool TBoolParamInfo::SetDefaultValue(TLiteral* Literal) {
  // The kind is checked before the cast, since the static_cast below does not check anything
  // itself.
  if (Literal == nullptr || Literal->GetType() != tyBool) return false;
  FDefault = static_cast<TBoolLiteral*>(Literal)->GetValue();
  return true;
}

bool TIntParamInfo::SetDefaultValue(TLiteral* Literal) {
  if (Literal == nullptr || Literal->GetType() != tyInt) return false;
  FDefault = static_cast<TIntLiteral*>(Literal)->GetValue();
  ClampToEnum();
  return true;
}

void TIntParamInfo::SetEnum(const TStringList& Names) {
  FEnum.Assign(Names);
  ClampToEnum();
}

void TIntParamInfo::ClampToEnum() {
  // With three names a default of 5 becomes 2, the last valid position. An empty list is left out
  // because its upper limit would be -1.
  if (FEnum.GetCount() > 0) FDefault = ClampInteger(FDefault, 0, FEnum.GetCount() - 1);
}

void TIntParamInfo::SetMax(int32_t Value) {
  FMax = Value;
  FDefault = ClampInteger(FDefault, FMin, FMax);
}

void TIntParamInfo::SetMin(int32_t Value) {
  FMin = Value;
  FDefault = ClampInteger(FDefault, FMin, FMax);
}

bool TFloatParamInfo::SetDefaultValue(TLiteral* Literal) {
  // An integer literal fits as well; its text is taken over unchanged.
  if (Literal == nullptr || (Literal->GetType() != tyFloat && Literal->GetType() != tyInt)) return false;
  // A text the value refuses is not stored; the literal's kind still fitted.
  FDefault.SetText(Literal->GetText());
  return true;
}

void TFloatParamInfo::SetMax(long double Value) {
  FMax = Value;
  FMaxValid = true;
  ClampDefault();
}

void TFloatParamInfo::SetMin(long double Value) {
  FMin = Value;
  FMinValid = true;
  ClampDefault();
}

void TFloatParamInfo::ClampDefault() {
  // Comparisons with NaN are false, so a NaN bound or default moves nothing.
  if (FMinValid && FDefault.GetValue() < FMin) FDefault.SetText(ExtendedToStr(FMin));
  // Tested after the minimum, so the maximum wins when the bounds cross: with minimum 3 and
  // maximum 1 a default of 2 goes first to 3 and then to 1.
  if (FMaxValid && FDefault.GetValue() > FMax) FDefault.SetText(ExtendedToStr(FMax));
}

namespace {

// "p1" .. "p6" → '1' .. '6'; 0 for any other name.
char ComplexParamDigit(const std::string& Name) {
  if (Name.size() == 2 && (Name[0] == 'p' || Name[0] == 'P') && Name[1] >= '1' && Name[1] <= '6') return Name[1];
  return 0;
}

}  // namespace

TComplexParamInfo::TComplexParamInfo(const std::string& Name, const TSourcePosition& Position)
    : TParamInfo(Name, Position, tyComplex) {
  // The digit 0 counts as false, so any other name keeps the caption that the base constructor
  // took from the name.
  if (const char Digit = ComplexParamDigit(Name)) SetCaption(std::string("Parameter ") + Digit);
}

bool TComplexParamInfo::SetDefaultValue(TLiteral* Literal) {
  if (Literal == nullptr) return false;
  switch (Literal->GetType()) {
    case tyComplex: {
      auto* Complex = static_cast<TComplexLiteral*>(Literal);
      FDefault.SetText(Complex->GetReal().GetText(), Complex->GetImag().GetText());
      return true;
    }
    case tyFloat:
    case tyInt:
      // A real number becomes a complex one with imaginary part 0: the literal 2.5 gives (2.5, 0).
      FDefault.SetText(Literal->GetText(), "0");
      return true;
    default:
      return false;
  }
}

void TComplexParamInfo::SetMax(long double Real, long double Imag) {
  FMaxReal = Real;
  FMaxImag = Imag;
  FMaxValid = true;
  ClampDefault();
}

void TComplexParamInfo::SetMin(long double Real, long double Imag) {
  FMinReal = Real;
  FMinImag = Imag;
  FMinValid = true;
  ClampDefault();
}

// The parts are clamped separately, so the bounds span a rectangle: a maximum of (2, 3) turns a
// default of (5, 1) into (2, 1). Only a part that moves gets a new text.
void TComplexParamInfo::ClampDefault() {
  if (FMinValid) {
    if (FDefault.GetReal() < FMinReal) FDefault.SetRealText(ExtendedToStr(FMinReal));
    if (FDefault.GetImag() < FMinImag) FDefault.SetImagText(ExtendedToStr(FMinImag));
  }
  if (FMaxValid) {
    if (FDefault.GetReal() > FMaxReal) FDefault.SetRealText(ExtendedToStr(FMaxReal));
    if (FDefault.GetImag() > FMaxImag) FDefault.SetImagText(ExtendedToStr(FMaxImag));
  }
}

TClassParamInfo::TClassParamInfo(const std::string& Name, const std::string& DeclaredClassName,
                                 const TSourcePosition& Position)
    : TExpandingParamInfo(Name, Position, tyClass),
      FDeclaredClassName(DeclaredClassName),
      FDefaultClassName(DeclaredClassName),
      FDefaultPosition(Position) {}

TClassParamInfo::~TClassParamInfo() = default;

void TClassParamInfo::SetDeclaredClass(TAbstractClassDeclaration* Value) {
  FDeclaredClass = Value;
  if (Value == nullptr) {
    FDeclaredReference.clear();
    return;
  }
  const std::string FileName = Value->GetFileName();
  if (FileName.empty()) {
    FDeclaredReference = Value->GetName();
    return;
  }
  const size_t Slash = FileName.find_last_of('/');
  // Only the part after the last slash goes into the reference, so "lib/sub/a.x" contributes "a.x"
  // and the folder plays no role.
  FDeclaredReference =
      MakeEntryReference(Slash == std::string::npos ? FileName : FileName.substr(Slash + 1), Value->GetName());
}

void TClassParamInfo::SetDefaultClassName(const std::string& Name, const TSourcePosition& Position) {
  FDefaultClassName = Name;
  FDefaultPosition = Position;
}

void TClassParamInfo::SetDefaultReference(std::unique_ptr<TClassParamReference> Reference) {
  // Checked before the move, so a refused reference leaves the earlier default in place. Without a
  // declared class the check fails for every reference, hence SetDeclaredClass comes first.
  CheckCompatible(Reference.get(), GetPosition());
  FDefaultReference = std::move(Reference);
}

void TClassParamInfo::CheckCompatible(TClassParamReference* Reference, const TSourcePosition& Position) const {
  TAbstractClassDeclaration* Class = Reference != nullptr ? Reference->GetClass() : nullptr;
  // A null reference, a reference without a class and a missing declared class all fall through to
  // the error. The message then uses an empty class name, or the declared name as it was written.
  if (Class != nullptr && FDeclaredClass != nullptr && Class->InheritsFrom(FDeclaredClass)) return;
  const std::string ClassName = Class != nullptr ? Class->GetName() : std::string();
  const std::string DeclaredName = FDeclaredClass != nullptr ? FDeclaredClass->GetName() : FDeclaredClassName;
  throw EClassIncompatibleError(ceTypeError, Position,
                                Format("%s does not descend from %s", {ClassName, DeclaredName}));
}

TComplexFuncParamInfo::TComplexFuncParamInfo(const std::string& Name, const TSourcePosition& Position)
    : TAbstractFuncParamInfo(Name, Position, tyFunction, fnSin) {
  // The length is tested first, which keeps the three index accesses within the name.
  if (Name.size() == 3 && (Name[0] == 'f' || Name[0] == 'F') && (Name[1] == 'n' || Name[1] == 'N') &&
      Name[2] >= '1' && Name[2] <= '4')
    SetCaption(std::string("Function ") + Name[2]);
}

THeadingParamInfo::THeadingParamInfo(const std::string& Name, const TSourcePosition& Position)
    : TExpandingParamInfo(Name, Position, tyHeading) {
  SetExpanded(true);
}

// ---------------------------------------------------------------------------
// TParamInfoList

std::string THashedParamInfoList::GetItemKey(TObject* Item) {
  auto* Info = static_cast<TParamInfo*>(Item);
  return MakeParamKey(Info->GetName(), Info->GetKind());
}

TParamInfoList::TParamInfoList() : FItems(std::make_unique<THashedParamInfoList>()) {}

TParamInfoList::~TParamInfoList() { Clear(); }

int32_t TParamInfoList::Add(std::unique_ptr<TParamInfo> Info) {
  if (!Info) throw EInternalCompilerError("A parameter description is required");
  // The index is taken before ownership moves. If storing the owner fails, the entry is taken out
  // again, so the list never keeps a pointer to a description that is about to be freed.
  const int32_t Index = FItems->Add(Info.get());
  try {
    FOwned.push_back(std::move(Info));
  } catch (...) {
    FItems->Delete(Index);
    throw;
  }
  return Index;
}

void TParamInfoList::Delete(int32_t Index) {
  TParamInfo* Info = GetItem(Index);
  FItems->Delete(Index);
  // A description without an owner here is a borrowed one, so removing it lowers the inherited
  // count instead of freeing anything. The pointer was fetched before the removal because the
  // index no longer leads to it afterwards.
  const auto Own =
      std::find_if(FOwned.begin(), FOwned.end(), [Info](const auto& Item) { return Item.get() == Info; });
  if (Own != FOwned.end())
    FOwned.erase(Own);
  else if (FInheritedCount > 0)
    --FInheritedCount;
}

int32_t TParamInfoList::IndexOf(const std::string& Name, TParamCategories Categories) {
  const std::string Upper = UpperCase(Name);
  if (Categories.Contains(pcParameter)) {
    const int32_t Index = FItems->IndexOfName("p" + Upper);
    if (Index >= 0) return Index;
  }
  if (Categories.Contains(pcFunction)) return FItems->IndexOfName("f" + Upper);
  return -1;
}

void TParamInfoList::Inherit(TParamInfoList* Parent) {
  if (Parent == nullptr || Parent->GetCount() == 0) return;
  // Built aside and swapped in at the end, so an error leaves the list as it was.
  auto Combined = std::make_unique<THashedParamInfoList>();
  bool Overrides = false;
  const TParamCategories Both{pcParameter, pcFunction};
  for (int32_t I = 0; I < Parent->GetCount(); ++I) {
    TParamInfo* Inherited = Parent->GetItem(I);
    // Searched in both categories, so an own parameter also meets an inherited function of its
    // name, and the kind check below then rejects the pair.
    const int32_t OwnIndex = IndexOf(Inherited->GetName(), Both);
    if (OwnIndex < 0) {
      Combined->Add(Inherited);
      continue;
    }
    Overrides = true;
    TParamInfo* Own = GetItem(OwnIndex);
    if (Own->GetKind() != Inherited->GetKind()) throw ECompileError(ceTypeError, Own->GetPosition());
  }
  // Counted before the own descriptions follow. A parent with a, b, c and an own list with b, d
  // give a, c, b, d and a count of 2: the overriding b keeps its place among the own ones.
  const int32_t InheritedCount = Combined->GetCount();
  for (int32_t I = 0; I < GetCount(); ++I) Combined->Add(GetItem(I));
  FItems = std::move(Combined);
  FInheritedCount = InheritedCount;
  if (Overrides) FHasOverrides = true;
}

void TParamInfoList::Clear() {
  // The pointers go before the objects they point to.
  FItems->Clear();
  FOwned.clear();
  FInheritedCount = 0;
  FAliases.Clear();
}

void TParamInfoList::SortByCaption() {
  // Borrowed and own descriptions are mixed by this, so the inherited count then tells how many
  // there are, no longer that they stand in front. Indexes taken earlier are no longer valid.
  FItems->Sort([](TObject* A, TObject* B) {
    return CompareText(static_cast<TParamInfo*>(A)->GetCaption(), static_cast<TParamInfo*>(B)->GetCaption());
  });
}
