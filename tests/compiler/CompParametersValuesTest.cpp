/*
 * Turns parameter descriptions into value objects and checks how the values behave when they are
 * edited, reset, given a computed default or carried into the list of a later compile.
 * TParamList::Build makes the objects from a TParamInfoList and they keep pointing to their
 * descriptions, so the fixtures declare descriptions before the lists built from them.
 * AssignValues then moves values from an old list to a new one by name and kind. Plug-in
 * parameters add a nested list for the chosen class, and a shared log counts their references. The
 * fixture swaps the registered constant readers before a test and puts the old ones back
 * afterwards.
 */
#include "compiler/CompParametersValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "compiler/CompLiteralsKinds.h"
#include "entries/CompEntriesCollections.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// Given to the descriptions built here, so an error raised by a value object can be recognised by
// carrying this position.
const TSourcePosition ParametersValuesAt{2, 5};
// The default search scope of Param. A name that belongs to both a parameter and a function needs
// a narrower set.
const TParamCategories Both{pcParameter, pcFunction};

// ---------------------------------------------------------------------------
// Doubles of the class system

// What the references did, shared by all of them in one test.
struct TReferenceLog {
  // Raised by the constructor and lowered by the destructor, so it shows how many references are
  // still owned by someone.
  int32_t Live = 0;
  int32_t Clones = 0;
  std::vector<std::string> Embedded;
  // Raised by the next Clone when set, after counting the clone.
  std::function<void()> CloneFailure;
  // Clone with a context resolves to this class when set (a recompiled class).
  TFakeClass* Resolved = nullptr;
};

// Stands for a chosen class and reports what is done with it. It owns neither the class nor the
// log, and since its destructor writes to the log, the log has to outlive it.
class TParametersValuesFakeReference : public TClassParamReference {
public:
  TParametersValuesFakeReference(TFakeClass* Class, TReferenceLog* Log) : FClass(Class), FLog(Log) { ++FLog->Live; }
  ~TParametersValuesFakeReference() override { --FLog->Live; }

  TAbstractClassDeclaration* GetClass() override { return FClass; }
  // Compares exactly, upper and lower case included.
  bool Matches(const std::string& FileName, const std::string& ClassName) override {
    return FClass->GetFileName() == FileName && FClass->GetName() == ClassName;
  }
  // Leaves the writer untouched, which is why a test may pass null for it.
  void EmbedEntries(TEmbeddedEntryWriter*) override { FLog->Embedded.push_back(FClass->GetName()); }
  std::unique_ptr<TClassParamReference> Clone(ICompilerContext* Context) override {
    ++FLog->Clones;
    if (FLog->CloneFailure) {
      // The failure is taken out and cleared before it runs, because it throws and nothing after
      // the call would be reached. The next Clone, for instance one made while falling back to the
      // default, then works. A moved-from function has no defined content, hence the explicit
      // nullptr.
      const std::function<void()> Failure = std::move(FLog->CloneFailure);
      FLog->CloneFailure = nullptr;
      Failure();
    }
    // Another class is substituted only when both a context and Resolved are given; otherwise the
    // copy names the same class.
    TFakeClass* Class = Context != nullptr && FLog->Resolved != nullptr ? FLog->Resolved : FClass;
    return std::make_unique<TParametersValuesFakeReference>(Class, FLog);
  }

private:
  TFakeClass* FClass;
  TReferenceLog* FLog;
};

// ---------------------------------------------------------------------------
// Computed defaults: the constant classes are the code generator's, so the
// tests hand the value objects a record of their own through the readers.

struct TFakeConstant {
  bool Bool = false;
  int32_t Int = 0;
  TFloatColor Color{0, 0, 0, 0};
  // Real numbers are held as text so that their exact spelling reaches the parameter.
  std::string Real = "0";
  std::string Imag = "0";
};

// The pointer is merely carried through the value objects and cast back by the fake readers. It
// must never be used as a real TConstant, so these constants work only while the fake readers are
// registered.
TFakeConstant* FakeOf(TConstant* Constant) { return reinterpret_cast<TFakeConstant*>(Constant); }
TConstant* AsConstant(TFakeConstant& Fake) { return reinterpret_cast<TConstant*>(&Fake); }

// The readers are the one way from a constant to a value. Real and complex ones write into the
// target instead of returning a number, which keeps the digits as written.
TParamConstantReaders FakeReaders() {
  TParamConstantReaders R;
  R.GetBool = [](TConstant* C) { return FakeOf(C)->Bool; };
  R.GetInt = [](TConstant* C) { return FakeOf(C)->Int; };
  R.GetColor = [](TConstant* C) { return FakeOf(C)->Color; };
  R.WriteFloat = [](TConstant* C, IFloatValue* V) { V->SetText(FakeOf(C)->Real); };
  R.WriteComplex = [](TConstant* C, IComplexValue* V) { V->SetText(FakeOf(C)->Real, FakeOf(C)->Imag); };
  return R;
}

// ---------------------------------------------------------------------------
// Description helpers

template <class T>
T* AddInfo(TParamInfoList& List, std::unique_ptr<T> Info) {
  // Taken before the move, which leaves Info empty. The list owns the description from then on,
  // and the returned pointer is good as long as the list keeps it.
  T* Result = Info.get();
  List.Add(std::move(Info));
  return Result;
}

// The default goes in through a literal, so "1.50" stays "1.50". Bounds that a test sets
// afterwards on the result clamp it.
TFloatParamInfo* AddFloat(TParamInfoList& List, const std::string& Name, const std::string& Default) {
  auto* Info = AddInfo(List, std::make_unique<TFloatParamInfo>(Name, ParametersValuesAt));
  TFloatLiteral Literal;
  Literal.SetText(Default);
  Info->SetDefaultValue(&Literal);
  return Info;
}

TIntParamInfo* AddInt(TParamInfoList& List, const std::string& Name, int32_t Default) {
  auto* Info = AddInfo(List, std::make_unique<TIntParamInfo>(Name, ParametersValuesAt));
  TIntLiteral Literal(Default);
  Info->SetDefaultValue(&Literal);
  return Info;
}

// The names come after the default, so an index that is too large is clamped by SetEnum: 7 with
// "a,b,c" becomes 2.
TIntParamInfo* AddEnum(TParamInfoList& List, const std::string& Name, const std::string& Names, int32_t Default) {
  auto* Info = AddInt(List, Name, Default);
  TStringList Strings;
  Strings.SetCommaText(Names);
  Info->SetEnum(Strings);
  return Info;
}

// Takes a pair such as "(1,-2)" or a single number such as "0".
TComplexParamInfo* AddComplex(TParamInfoList& List, const std::string& Name, const std::string& Default) {
  auto* Info = AddInfo(List, std::make_unique<TComplexParamInfo>(Name, ParametersValuesAt));
  TComplexLiteral Literal;
  Literal.SetText(Default);
  Info->SetDefaultValue(&Literal);
  return Info;
}

// A plug-in description declared with Declared and defaulting to Default.
TClassParamInfo* AddPlugin(TParamInfoList& List, const std::string& Name, TFakeClass* Declared, TFakeClass* Default,
                           TReferenceLog& Log) {
  auto* Info = AddInfo(List, std::make_unique<TClassParamInfo>(Name, Declared->GetName(), ParametersValuesAt));
  // Comes before the default reference, which is checked for descent from this class.
  Info->SetDeclaredClass(Declared);
  Info->SetDefaultReference(std::make_unique<TParametersValuesFakeReference>(Default, &Log));
  return Info;
}

// Records every change notice of a list.
struct TChangeLog {
  // One entry for each notice, so a test sees both how many there were and which caption they
  // carried.
  std::vector<std::string> Captions;
  void Changed(TParamList*, const std::string& Caption) { Captions.push_back(Caption); }
};

class CompParametersValues : public ::testing::Test {
protected:
  void SetUp() override { FOldReaders = RegisterParamConstantReaders(FakeReaders()); }
  // Runs after a failed assertion as well, so one failing test does not leave the fake readers
  // registered for the next.
  void TearDown() override { RegisterParamConstantReaders(FOldReaders); }

  // A list built from Infos in the test's container.
  std::unique_ptr<TParamList> Build(TParamInfoList& Infos) {
    auto List = std::make_unique<TParamList>(&Container);
    // The list remembers the address of Infos and its objects point into it, so Infos must stay in
    // place while the list is used.
    List->Build(&Infos);
    return List;
  }

  // Gives null both for an unknown name and for a value object of another type, so a wrong type
  // shows up as a failed null check.
  template <class T>
  static T* Param(TParamList& List, const std::string& Name, TParamCategories Categories = Both) {
    const int32_t Index = List.IndexOfParam(Name, Categories);
    if (Index < 0) return nullptr;
    return dynamic_cast<T*>(List.GetParam(Index));
  }

  // Values and plug-in containers hook into this one. As a member of the base fixture it is
  // destroyed after the lists in test bodies and derived fixtures.
  TAnimationContainer Container{GetDummyAnimationController()};

private:
  TParamConstantReaders FOldReaders;
};

// ---------------------------------------------------------------------------

TEST_F(CompParametersValues, BuildMakesOneValueObjectPerKindWithItsDefault) {
  // Declared before Infos, because the description's reference writes to the log when it is
  // destroyed.
  TReferenceLog Log;
  TFakeClass Base("Base", "lib.klb");
  TParamInfoList Infos;
  auto* Flag = AddInfo(Infos, std::make_unique<TBoolParamInfo>("flag", ParametersValuesAt));
  TBoolLiteral True(true);
  Flag->SetDefaultValue(&True);
  AddInt(Infos, "count", 7);
  AddEnum(Infos, "mode", "a,b,c", 7);
  AddFloat(Infos, "scale", "1.50")->SetExponential(true);
  AddComplex(Infos, "p1", "(1,-2)");
  AddInfo(Infos, std::make_unique<TColorParamInfo>("tint", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<TComplexFuncParamInfo>("fn1", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<TColorFuncParamInfo>("merge", ParametersValuesAt));
  AddPlugin(Infos, "obj", &Base, &Base, Log);
  AddInfo(Infos, std::make_unique<THeadingParamInfo>("~~1", ParametersValuesAt));
  // The two kinds without value objects stand last among the twelve descriptions, so the ten
  // values keep the same indices as their descriptions in the loop below.
  AddInfo(Infos, std::make_unique<TParamInfo>("text", ParametersValuesAt, tyString));
  AddInfo(Infos, std::make_unique<TParamInfo>("what", ParametersValuesAt, tyUnknown));

  auto List = Build(Infos);
  ASSERT_EQ(List->GetCount(), 10) << "kinds without values get no value object";
  EXPECT_EQ(List->GetInfos(), &Infos);
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TParam* P = List->GetParam(I);
    // Puts the parameter's name into failure messages from the loop, which would otherwise look
    // alike for all ten.
    SCOPED_TRACE(P->GetInfo()->GetName());
    EXPECT_EQ(P->GetInfo(), Infos.GetItem(I));
    EXPECT_EQ(P->GetKind(), P->GetInfo()->GetKind());
    EXPECT_EQ(P->GetOwner(), List.get());
    EXPECT_TRUE(P->GetEnabled());
    EXPECT_TRUE(P->GetVisible());
    EXPECT_FALSE(P->GetModified());
    EXPECT_TRUE(P->IsDefault());
    // A plug-in keeps its state in a reference and sub-parameters, a heading in its expanded flag;
    // neither has an animated value of its own.
    const bool HasValue = P->GetKind() != tyClass && P->GetKind() != tyHeading;
    EXPECT_EQ(P->GetValue() != nullptr, HasValue);
  }

  auto* BoolP = Param<TBoolParam>(*List, "flag");
  ASSERT_NE(BoolP, nullptr);
  // A truth value is stored as the integer 0 or 1 and turns into a word only as text.
  EXPECT_EQ(BoolP->GetTypedValue()->GetValue(), 1);
  EXPECT_EQ(BoolP->GetValue()->GetValueText(), "yes");

  auto* IntP = Param<TIntParam>(*List, "count");
  ASSERT_NE(IntP, nullptr);
  EXPECT_EQ(IntP->GetTypedValue()->GetValue(), 7);

  auto* EnumP = Param<TIntParam>(*List, "mode");
  ASSERT_NE(EnumP, nullptr);
  EXPECT_EQ(EnumP->GetTypedValue()->GetValue(), 2);
  EXPECT_EQ(EnumP->GetValue()->GetValueText(), "c");

  auto* FloatP = Param<TFloatParam>(*List, "scale");
  ASSERT_NE(FloatP, nullptr);
  EXPECT_EQ(FloatP->GetTypedValue()->GetText(), "1.50");
  EXPECT_EQ(FloatP->GetDefault().GetText(), "1.50");
  EXPECT_TRUE(FloatP->GetValue()->GetExponential());

  auto* ComplexP = Param<TComplexParam>(*List, "p1");
  ASSERT_NE(ComplexP, nullptr);
  EXPECT_EQ(ComplexP->GetTypedValue()->GetRealText(), "1");
  EXPECT_EQ(ComplexP->GetTypedValue()->GetImagText(), "-2");

  auto* ColorP = Param<TColorParam>(*List, "tint");
  ASSERT_NE(ColorP, nullptr);
  EXPECT_EQ(ColorP->GetTypedValue()->GetValue(), MakeAlphaColor(0, 255));

  auto* FuncP = Param<TFuncParam>(*List, "fn1", TParamCategories{pcFunction});
  ASSERT_NE(FuncP, nullptr);
  EXPECT_EQ(FuncP->GetFunction(), fnSin);
  EXPECT_EQ(FuncP->GetValue()->GetValueText(), "sin");

  auto* PluginP = Param<TClassParam>(*List, "obj");
  ASSERT_NE(PluginP, nullptr);
  EXPECT_EQ(PluginP->GetClass(), &Base);
  EXPECT_NE(PluginP->GetReference(), PluginP->GetInfo()->GetDefaultReference()) << "a clone, not the description's";

  auto* HeadingP = Param<THeadingParam>(*List, "~~1");
  ASSERT_NE(HeadingP, nullptr);
  EXPECT_TRUE(HeadingP->GetExpanded());

  // Destroyed early, while the log and the container are still there to be asked. The list's clone
  // goes and the live count falls from 2 to 1.
  List.reset();
  EXPECT_EQ(Log.Live, 1) << "only the description's reference is left";
  EXPECT_EQ(Container.GetChildCount(), 0) << "values and plug-in containers have unhooked";
}

// The comparison is made on text, not on numbers. A parameter whose user typed 1.0 over a default
// of 1 counts as changed, although the value is equal.
TEST_F(CompParametersValues, RealAndComplexValuesAreAtTheirDefaultOnlyWithTheSameText) {
  TParamInfoList Infos;
  AddFloat(Infos, "x", "1");
  AddComplex(Infos, "z", "(1,0)");
  auto List = Build(Infos);
  auto* X = Param<TFloatParam>(*List, "x");
  auto* Z = Param<TComplexParam>(*List, "z");

  X->GetTypedValue()->SetText("1.0");
  EXPECT_DOUBLE_EQ(static_cast<double>(X->GetTypedValue()->GetValue()), 1.0);
  EXPECT_FALSE(X->IsDefault()) << "1.0 is not the default 1";
  X->ResetToDefault();
  EXPECT_EQ(X->GetTypedValue()->GetText(), "1");
  EXPECT_TRUE(X->IsDefault());

  // Each part is compared by itself: first the imaginary "0.0" differs from "0", then the real
  // "1." from "1".
  Z->GetTypedValue()->SetText("1", "0.0");
  EXPECT_FALSE(Z->IsDefault());
  Z->GetTypedValue()->SetText("1.", "0");
  EXPECT_FALSE(Z->IsDefault());
  Z->ResetToDefault();
  EXPECT_TRUE(Z->IsDefault());
}

// The stored value is an index into the names of its own kind. Colour functions subtract
// fnMergeNormal, so that one is 0 and fnMergeScreen is 2; complex functions start at 0 and are
// stored unchanged.
TEST_F(CompParametersValues, FunctionParametersCountColourFunctionsFromMergeNormal) {
  TParamInfoList Infos;
  AddInfo(Infos, std::make_unique<TColorFuncParamInfo>("merge", ParametersValuesAt));
  auto* Complex = AddInfo(Infos, std::make_unique<TComplexFuncParamInfo>("fn2", ParametersValuesAt));
  Complex->SetDefault(fnSqrt);
  auto List = Build(Infos);

  auto* Merge = Param<TFuncParam>(*List, "merge");
  EXPECT_EQ(Merge->GetDefaultIndex(), 0);
  EXPECT_TRUE(Merge->IsDefault());
  Merge->SetFunction(fnMergeScreen);
  EXPECT_EQ(Merge->GetTypedValue()->GetValue(), 2);
  EXPECT_EQ(Merge->GetValue()->GetValueText(), "screen");
  EXPECT_EQ(Merge->GetFunction(), fnMergeScreen);
  EXPECT_FALSE(Merge->IsDefault());
  Merge->ResetToDefault();
  EXPECT_EQ(Merge->GetFunction(), fnMergeNormal);
  EXPECT_EQ(Merge->GetValue()->GetValueText(), "normal");

  auto* Fn = Param<TFuncParam>(*List, "fn2");
  EXPECT_EQ(Fn->GetFunction(), fnSqrt);
  EXPECT_EQ(Fn->GetValue()->GetValueText(), "sqrt");
  Fn->SetFunction(fnRound);
  EXPECT_EQ(Fn->GetTypedValue()->GetValue(), static_cast<int32_t>(fnRound));
}

TEST_F(CompParametersValues, EditsMarkModifiedAndNotifyWithTheCaption) {
  TParamInfoList Infos;
  auto* Info = AddFloat(Infos, "x", "1");
  Info->SetCaption("Scale");
  auto List = Build(Infos);
  TChangeLog Changes;
  // Connected after Build, so only the edits below can add entries.
  List->SetOnParamChanged(TParamChangedEvent(&Changes, &TChangeLog::Changed));
  auto* X = Param<TFloatParam>(*List, "x");

  // Editing the value object directly is enough: it reports to its parameter, which sets Modified
  // and sends the caption "Scale", not the name x.
  X->GetTypedValue()->SetText("2");
  EXPECT_TRUE(X->GetModified());
  EXPECT_EQ(Changes.Captions, std::vector<std::string>{"Scale"});

  Changes.Captions.clear();
  // Both flags are already true. Setting a flag to what it is must stay silent.
  X->SetEnabled(true);
  X->SetVisible(true);
  EXPECT_TRUE(Changes.Captions.empty()) << "no change, no notice";
  X->SetEnabled(false);
  X->SetVisible(false);
  EXPECT_FALSE(X->GetEnabled());
  EXPECT_FALSE(X->GetVisible());
  // One notice for each flag that really changed.
  EXPECT_EQ(Changes.Captions, (std::vector<std::string>{"Scale", "Scale"}));
  // A caption given by the caller is passed on as it is instead of the parameter's own.
  X->NotifyChanged("Other");
  EXPECT_EQ(Changes.Captions.back(), "Other");
}

// ---------------------------------------------------------------------------
// Values across a compile

// The previous compile's list with values set by the user, and the next
// compile's descriptions.
class CompParametersRecompile : public CompParametersValues {
protected:
  // The base version is called by hand, as the framework runs only the overriding one; it
  // registers the readers.
  void SetUp() override {
    CompParametersValues::SetUp();
    AddFloat(OldInfos, "x", "1");
    AddInt(OldInfos, "n", 1);
    AddEnum(OldInfos, "mode", "a,b,c", 0);
    AddComplex(OldInfos, "z", "0");
    AddInfo(OldInfos, std::make_unique<TColorParamInfo>("c", ParametersValuesAt));
    AddInfo(OldInfos, std::make_unique<TBoolParamInfo>("b", ParametersValuesAt));
    AddInfo(OldInfos, std::make_unique<TComplexFuncParamInfo>("fn1", ParametersValuesAt));
    AddFloat(OldInfos, "a", "1");
    AddFloat(OldInfos, "retyped", "1");
    Old = Build(OldInfos);
    // The values differ from the new defaults, 50 against 1 for instance, so a value that was
    // carried over cannot be mistaken for a default.
    Param<TFloatParam>(*Old, "x")->GetTypedValue()->SetText("50");
    Param<TIntParam>(*Old, "n")->GetTypedValue()->SetValue(50);
    Param<TIntParam>(*Old, "mode")->GetTypedValue()->SetValue(2);
    Param<TComplexParam>(*Old, "z")->GetTypedValue()->SetText("3", "4");
    Param<TColorParam>(*Old, "c")->GetTypedValue()->SetValue(0x80112233);
    Param<TBoolParam>(*Old, "b")->GetTypedValue()->SetValue(1);
    Param<TFuncParam>(*Old, "fn1")->SetFunction(fnCos);
    Param<TFloatParam>(*Old, "a")->GetTypedValue()->SetText("7");
    Param<TFloatParam>(*Old, "retyped")->GetTypedValue()->SetText("8");
  }

  // Declared before Old and so destroyed after it, as the old values point to these descriptions.
  TParamInfoList OldInfos;
  std::unique_ptr<TParamList> Old;
};

// Runs both ways of copying. Without animation keys they must give the same result.
TEST_F(CompParametersRecompile, ValuesSurviveByNameAndKind) {
  for (const bool CopyAnimation : {false, true}) {
    SCOPED_TRACE(CopyAnimation ? "whole animated text" : "current value");
    TParamInfoList NewInfos;
    // Declared in another order, a parameter renamed and one retyped.
    AddInfo(NewInfos, std::make_unique<TComplexFuncParamInfo>("FN1", ParametersValuesAt));
    AddInfo(NewInfos, std::make_unique<TBoolParamInfo>("b", ParametersValuesAt));
    AddInfo(NewInfos, std::make_unique<TColorParamInfo>("C", ParametersValuesAt));
    AddComplex(NewInfos, "z", "0");
    AddEnum(NewInfos, "mode", "a,b,c", 0);
    AddInt(NewInfos, "n", 1);
    // Written x in the old list: names are matched without regard to case, as are FN1 and C above.
    AddFloat(NewInfos, "X", "1");
    AddFloat(NewInfos, "renamed", "1");
    AddInt(NewInfos, "retyped", 1);
    auto New = Build(NewInfos);
    New->AssignValues(Old.get(), CopyAnimation, nullptr);

    EXPECT_EQ(Param<TFloatParam>(*New, "x")->GetTypedValue()->GetText(), "50");
    EXPECT_EQ(Param<TIntParam>(*New, "n")->GetTypedValue()->GetValue(), 50);
    EXPECT_EQ(Param<TIntParam>(*New, "mode")->GetTypedValue()->GetValue(), 2);
    EXPECT_EQ(Param<TComplexParam>(*New, "z")->GetTypedValue()->GetRealText(), "3");
    EXPECT_EQ(Param<TComplexParam>(*New, "z")->GetTypedValue()->GetImagText(), "4");
    EXPECT_EQ(Param<TColorParam>(*New, "c")->GetTypedValue()->GetValue(), 0x80112233u);
    EXPECT_EQ(Param<TBoolParam>(*New, "b")->GetTypedValue()->GetValue(), 1);
    EXPECT_EQ(Param<TFuncParam>(*New, "fn1")->GetFunction(), fnCos);
    // A value taken over counts as set by the user, so Modified is set although nobody edited the
    // new list.
    for (const char* Kept : {"x", "n", "mode", "z", "c", "b", "fn1"})
      EXPECT_TRUE(New->GetParam(New->IndexOfParam(Kept, Both))->GetModified()) << Kept;

    // No old parameter has this name, so the default 1 stays and nothing marks it as set; the old
    // value of a is not guessed at.
    auto* Renamed = Param<TFloatParam>(*New, "renamed");
    EXPECT_TRUE(Renamed->IsDefault());
    EXPECT_FALSE(Renamed->GetModified());
    auto* Retyped = Param<TIntParam>(*New, "retyped");
    EXPECT_EQ(Retyped->GetTypedValue()->GetValue(), 1) << "a real 8 does not become an integer";
    EXPECT_FALSE(Retyped->GetModified());
  }
}

TEST_F(CompParametersRecompile, TheWholeAnimatedTextTravelsOnlyWhenAsked) {
  IAnimatedObject* Source = Param<TFloatParam>(*Old, "a")->GetValue();
  Source->AddKey(1);
  Source->AddKey(10);
  ASSERT_EQ(Source->GetKeyCount(), 2);

  TParamInfoList NewInfos;
  AddFloat(NewInfos, "a", "1");
  auto Animated = Build(NewInfos);
  Animated->AssignValues(Old.get(), true, nullptr);
  IAnimatedObject* Copy = Param<TFloatParam>(*Animated, "a")->GetValue();
  EXPECT_EQ(Copy->GetKeyCount(), 2);
  EXPECT_EQ(Copy->GetAsText(), Source->GetAsText());

  // A second list from the same descriptions; each list has its own values, so the first copy does
  // not affect this one.
  auto Plain = Build(NewInfos);
  Plain->AssignValues(Old.get(), false, nullptr);
  IAnimatedObject* Current = Param<TFloatParam>(*Plain, "a")->GetValue();
  // Only the value at the current moment was copied, as a plain value without keys.
  EXPECT_EQ(Current->GetKeyCount(), 0);
  EXPECT_EQ(Current->GetValueText(), Source->GetValueText());
}

// The old 50, 50, 2 and (3, 4) break the new limits of 10, 10, two names and (1, 1). AssignValues
// absorbs each refusal, and the values are not clamped: x stays at its default 1 and does not
// become 10.
TEST_F(CompParametersRecompile, AKeptValueTheNewRulesRejectLeavesTheParameterUnmodified) {
  TParamInfoList NewInfos;
  AddFloat(NewInfos, "x", "1")->SetMax(10);
  AddInt(NewInfos, "n", 1)->SetMax(10);
  AddEnum(NewInfos, "mode", "a,b", 0);
  AddComplex(NewInfos, "z", "0")->SetMax(1, 1);
  auto New = Build(NewInfos);
  ASSERT_NO_THROW(New->AssignValues(Old.get(), false, nullptr));

  auto* X = Param<TFloatParam>(*New, "x");
  auto* N = Param<TIntParam>(*New, "n");
  auto* Mode = Param<TIntParam>(*New, "mode");
  auto* Z = Param<TComplexParam>(*New, "z");
  for (TParam* P : std::vector<TParam*>{X, N, Mode, Z}) {
    SCOPED_TRACE(P->GetInfo()->GetName());
    EXPECT_TRUE(P->IsDefault());
    EXPECT_FALSE(P->GetModified());
  }

  // So a computed default still moves the value.
  TFakeConstant Computed;
  Computed.Real = "5";
  // Works only because the refused copy left Modified unset. Had it been set, the default would
  // move to 5 and the value would stay at 1.
  X->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(X->GetTypedValue()->GetText(), "5");
  Computed.Int = 4;
  N->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(N->GetTypedValue()->GetValue(), 4);

  // The same with the whole animated text.
  auto Again = Build(NewInfos);
  ASSERT_NO_THROW(Again->AssignValues(Old.get(), true, nullptr));
  EXPECT_FALSE(Param<TFloatParam>(*Again, "x")->GetModified());
  EXPECT_FALSE(Param<TIntParam>(*Again, "mode")->GetModified());
}

// The new list was edited before the copy. The refused 50 must restore neither the default nor a
// cleared flag: the user's 3 and its Modified both stay.
TEST_F(CompParametersRecompile, ARejectedValueLeavesAnEarlierModifiedAsItWas) {
  TParamInfoList NewInfos;
  AddFloat(NewInfos, "x", "1")->SetMax(10);
  auto New = Build(NewInfos);
  auto* X = Param<TFloatParam>(*New, "x");
  X->GetTypedValue()->SetText("3");
  New->AssignValues(Old.get(), false, nullptr);
  EXPECT_EQ(X->GetTypedValue()->GetText(), "3");
  EXPECT_TRUE(X->GetModified());
}

TEST_F(CompParametersRecompile, AValueKeptFromTheSameTextCountsAsSet) {
  // The old value equals the new default: it was set all the same, so a
  // computed default moves only the default.
  Param<TFloatParam>(*Old, "x")->GetTypedValue()->SetText("1");
  TParamInfoList NewInfos;
  AddFloat(NewInfos, "x", "1");
  auto New = Build(NewInfos);
  New->AssignValues(Old.get(), false, nullptr);
  auto* X = Param<TFloatParam>(*New, "x");
  EXPECT_TRUE(X->GetModified());
  TFakeConstant Computed;
  Computed.Real = "2";
  X->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(X->GetTypedValue()->GetText(), "1");
  EXPECT_FALSE(X->IsDefault());
}

// Parameters and functions are separate name spaces, so f may occur once in each. The copy has to
// match the category too, or one of the two values would be lost.
TEST_F(CompParametersValues, AFunctionKeepsItsValueBesideAParameterOfTheSameName) {
  TParamInfoList Infos;
  AddFloat(Infos, "f", "1");
  AddInfo(Infos, std::make_unique<TComplexFuncParamInfo>("f", ParametersValuesAt));
  auto Old = Build(Infos);
  // The category is spelled out because a search in both finds the parameter, and the cast to
  // TFuncParam below would then give null.
  Param<TFloatParam>(*Old, "f", TParamCategories{pcParameter})->GetTypedValue()->SetText("2");
  Param<TFuncParam>(*Old, "f", TParamCategories{pcFunction})->SetFunction(fnExp);

  auto New = Build(Infos);
  New->AssignValues(Old.get(), false, nullptr);
  EXPECT_EQ(Param<TFloatParam>(*New, "f", TParamCategories{pcParameter})->GetTypedValue()->GetText(), "2");
  EXPECT_EQ(Param<TFuncParam>(*New, "f", TParamCategories{pcFunction})->GetFunction(), fnExp);
}

// ---------------------------------------------------------------------------
// Computed defaults

TEST_F(CompParametersValues, AComputedDefaultMovesTheValueOnlyUntilItWasSet) {
  TParamInfoList Infos;
  AddFloat(Infos, "x", "1");
  auto List = Build(Infos);
  auto* X = Param<TFloatParam>(*List, "x");
  TFakeConstant Computed;

  Computed.Real = "2";
  // Modified is still unset, so default and value move together from 1 to 2. Writing the value
  // sets Modified, although the user did nothing.
  X->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(X->GetTypedValue()->GetText(), "2");
  EXPECT_TRUE(X->IsDefault());
  EXPECT_TRUE(X->GetModified());

  Computed.Real = "3";
  // Modified is now set, so only the default moves on to 3 and the value remains 2.
  X->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(X->GetDefault().GetText(), "3");
  EXPECT_EQ(X->GetTypedValue()->GetText(), "2");
  EXPECT_FALSE(X->IsDefault()) << "the default moved away without an edit";

  // After a user edit the same holds from the first evaluation on.
  auto Edited = Build(Infos);
  auto* Y = Param<TFloatParam>(*Edited, "x");
  Y->GetTypedValue()->SetText("9");
  // Computed still holds "3": the default becomes 3, the user's 9 is kept.
  Y->ApplyDefaultSetting(AsConstant(Computed));
  EXPECT_EQ(Y->GetTypedValue()->GetText(), "9");
}

// A computed default passes the same limits as a declared one. The integer 99 becomes 10, the real
// -5 becomes -1, and the complex (-5, -5) with the minimum (0, -1) becomes (0, -1).
TEST_F(CompParametersValues, ComputedDefaultsAreClampedAndConvertedPerKind) {
  TParamInfoList Infos;
  AddInt(Infos, "n", 0)->SetMax(10);
  auto* XInfo = AddFloat(Infos, "x", "0");
  XInfo->SetMin(-1);
  XInfo->SetMax(1);
  AddComplex(Infos, "z", "0")->SetMin(0, -1);
  AddInfo(Infos, std::make_unique<TBoolParamInfo>("b", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<TColorParamInfo>("c", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<TComplexFuncParamInfo>("fn1", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<THeadingParamInfo>("~~1", ParametersValuesAt));
  auto List = Build(Infos);

  TFakeConstant Computed;
  // One record serves all parameters, as each reader looks only at the fields of its kind.
  Computed.Int = 99;
  Computed.Real = "-5";
  Computed.Imag = "-5";
  Computed.Bool = true;
  Computed.Color = TFloatColor{1.0f, 0.0f, 0.0f, 1.0f};
  // The function and the heading are called as well and must ignore the constant without an error.
  for (int32_t I = 0; I < List->GetCount(); ++I) List->GetParam(I)->ApplyDefaultSetting(AsConstant(Computed));

  EXPECT_EQ(Param<TIntParam>(*List, "n")->GetDefault(), 10);
  EXPECT_EQ(Param<TIntParam>(*List, "n")->GetTypedValue()->GetValue(), 10);
  EXPECT_EQ(Param<TFloatParam>(*List, "x")->GetTypedValue()->GetText(), "-1");
  EXPECT_EQ(Param<TComplexParam>(*List, "z")->GetTypedValue()->GetRealText(), "0");
  EXPECT_EQ(Param<TComplexParam>(*List, "z")->GetTypedValue()->GetImagText(), "-1");
  EXPECT_EQ(Param<TBoolParam>(*List, "b")->GetTypedValue()->GetValue(), 1);
  EXPECT_EQ(Param<TColorParam>(*List, "c")->GetTypedValue()->GetValue(),
            FloatColorToAlphaColor(TFloatColor{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(Param<TFuncParam>(*List, "fn1")->GetFunction(), fnSin) << "functions take no computed default";
  for (int32_t I = 0; I < List->GetCount(); ++I) EXPECT_TRUE(List->GetParam(I)->IsDefault());
}

// With no readers registered there is no way to read the constant. That is reported as an internal
// error rather than ending in a call through an empty reader.
TEST_F(CompParametersValues, WithoutConstantReadersAComputedDefaultIsAnInternalError) {
  TParamInfoList Infos;
  AddInt(Infos, "n", 0);
  auto List = Build(Infos);
  const TParamConstantReaders Saved = RegisterParamConstantReaders(TParamConstantReaders());
  TFakeConstant Computed;
  EXPECT_THROW(List->GetParam(0)->ApplyDefaultSetting(AsConstant(Computed)), EInternalCompilerError);
  // Reached even if the expectation fails, as EXPECT_THROW does not leave the test.
  RegisterParamConstantReaders(Saved);
}

// ---------------------------------------------------------------------------
// Plug-in parameters

// Base with two descendants, each with its own parameters; a class outside
// the family; and a formula with one plug-in parameter "obj" of Base
// defaulting to First.
class CompParametersPlugin : public CompParametersValues {
protected:
  void SetUp() override {
    CompParametersValues::SetUp();
    // The classes get their parameters before Build, because building the plug-in parameter also
    // builds the nested list of its default class.
    AddFloat(First.Params(), "amount", "1");
    AddFloat(Second.Params(), "amount", "2");
    AddInt(Second.Params(), "steps", 3);
    AddFloat(Infos, "x", "0");
    Obj = AddPlugin(Infos, "obj", &Base, &First, Log);
    // Set apart from the name so that notices can be told apart: "Object" means the plug-in
    // itself, "amount" a parameter inside it.
    Obj->SetCaption("Object");
    List = Build(Infos);
    List->SetOnParamChanged(TParamChangedEvent(&Changes, &TChangeLog::Changed));
  }

  TClassParam* Plugin() { return Param<TClassParam>(*List, "obj"); }
  // Adds one to Log.Live. The caller hands it to SetReference, which takes ownership whether it
  // accepts the class or not.
  std::unique_ptr<TParametersValuesFakeReference> Ref(TFakeClass* Class) { return std::make_unique<TParametersValuesFakeReference>(Class, &Log); }

  // Stands first among the members and so is destroyed last; references freed with List and Infos
  // still write to it.
  TReferenceLog Log;
  TFakeClass Base{"Base", "lib.klb"};
  TFakeClass First{"First", "lib.klb", &Base};
  TFakeClass Second{"Second", "lib.klb", &Base};
  TFakeClass Stranger{"Stranger", "other.klb"};
  TParamInfoList Infos;
  TClassParamInfo* Obj = nullptr;
  std::unique_ptr<TParamList> List;
  TChangeLog Changes;
};

TEST_F(CompParametersPlugin, APluginStartsWithACloneOfTheDefaultAndItsClassParameters) {
  TClassParam* P = Plugin();
  EXPECT_EQ(Log.Clones, 1);
  EXPECT_EQ(P->GetClass(), &First);
  ASSERT_EQ(P->GetSubParams()->GetCount(), 1);
  // The nested list uses the class's own descriptions, not copies, so plug-ins of one class share
  // them and differ only in values.
  EXPECT_EQ(P->GetSubParams()->GetInfos(), &First.Params());
  // Each plug-in has a container of its own below the formula's, and its sub-parameters hook into
  // that one.
  EXPECT_EQ(P->GetContainer()->GetParent(), &Container);
  EXPECT_EQ(P->GetSubParams()->GetContainer(), P->GetContainer());
  EXPECT_TRUE(P->IsDefault());

  // A change deep inside reaches the formula's list with the inner caption.
  Param<TFloatParam>(*P->GetSubParams(), "amount")->GetTypedValue()->SetText("5");
  EXPECT_EQ(Changes.Captions, std::vector<std::string>{"amount"});
}

TEST_F(CompParametersPlugin, ChoosingAClassRebuildsTheSubParameters) {
  TClassParam* P = Plugin();
  Param<TFloatParam>(*P->GetSubParams(), "amount")->GetTypedValue()->SetText("5");
  // Drops the notice from the edit above, so what follows belongs to the change of class.
  Changes.Captions.clear();

  P->SetReference(Ref(&Second));
  EXPECT_EQ(P->GetClass(), &Second);
  ASSERT_EQ(P->GetSubParams()->GetCount(), 2);
  // The inner parameters are looked up again because the change of class replaced them. Both
  // classes have an amount, yet the edited 5 is not carried over.
  EXPECT_EQ(Param<TFloatParam>(*P->GetSubParams(), "amount")->GetTypedValue()->GetText(), "2")
      << "the new class's parameters start at their defaults";
  // A change of class sends one notice for the plug-in and none for the new sub-parameters.
  EXPECT_EQ(Changes.Captions, std::vector<std::string>{"Object"});
  EXPECT_FALSE(P->IsDefault());
  EXPECT_EQ(Log.Live, 2) << "the description's and the chosen one";

  P->ResetToDefault();
  EXPECT_EQ(P->GetClass(), &First);
  EXPECT_TRUE(P->IsDefault());
  // The reset starts First afresh; the 5 entered before the change does not come back.
  EXPECT_EQ(Param<TFloatParam>(*P->GetSubParams(), "amount")->GetTypedValue()->GetText(), "1");
}

// The check comes before any change, so after the error the class, its sub-parameters and the
// notices are as before. The position in the error is the description's.
TEST_F(CompParametersPlugin, AnIncompatibleClassIsRefusedAndFreed) {
  TClassParam* P = Plugin();
  TParamList* Before = P->GetSubParams();
  const int32_t BeforeCount = Before->GetCount();
  try {
    P->SetReference(Ref(&Stranger));
    FAIL() << "no error";
  } catch (const EClassIncompatibleError& E) {
    EXPECT_EQ(E.GetCode(), ceTypeError);
    EXPECT_EQ(E.GetPosition(), ParametersValuesAt);
    EXPECT_EQ(std::string(E.GetMessage()), "Incompatible types: Stranger does not descend from Base");
  }
  // The description's default and the one in use; the refused third reference was freed while the
  // error passed through.
  EXPECT_EQ(Log.Live, 2);
  EXPECT_EQ(P->GetClass(), &First);
  EXPECT_EQ(P->GetSubParams()->GetCount(), BeforeCount);
  EXPECT_TRUE(Changes.Captions.empty());
}

// Choosing another compatible class is no error here. The call returns quietly, frees what it was
// given and sends no notice.
TEST_F(CompParametersPlugin, AParameterThatIsNotSelectableIgnoresOtherClasses) {
  Obj->SetSelectable(false);
  TClassParam* P = Plugin();
  ASSERT_NO_THROW(P->SetReference(Ref(&Second)));
  EXPECT_EQ(P->GetClass(), &First);
  EXPECT_EQ(Log.Live, 2) << "the ignored reference is freed";
  EXPECT_TRUE(Changes.Captions.empty());

  // Its default class it still takes (afresh).
  P->SetReference(Ref(&First));
  EXPECT_EQ(P->GetClass(), &First);
  // There is a notice although the class is the same, since the reference was replaced.
  EXPECT_EQ(Changes.Captions, std::vector<std::string>{"Object"});
  EXPECT_THROW(P->SetReference(Ref(&Stranger)), EClassIncompatibleError) << "compatibility comes first";
}

// Recompiling a file makes a new class object, so comparing pointers would lose the default. FIRST
// in LIB.klb still counts as First in lib.klb, but the same class name from another file does not.
TEST_F(CompParametersPlugin, TheDefaultClassIsRecognisedByFileAndNameIgnoringCase) {
  TFakeClass Recompiled("FIRST", "LIB.klb", &Base);
  TFakeClass Elsewhere("First", "other.klb", &Base);
  TClassParam* P = Plugin();
  P->SetReference(Ref(&Recompiled));
  EXPECT_TRUE(P->IsDefault());
  P->SetReference(Ref(&Elsewhere));
  EXPECT_FALSE(P->IsDefault());
}

TEST_F(CompParametersPlugin, ARecompileKeepsTheChosenClassAndItsValues) {
  TClassParam* P = Plugin();
  P->SetReference(Ref(&Second));
  Param<TIntParam>(*P->GetSubParams(), "steps")->GetTypedValue()->SetValue(9);
  P->SetExpanded(true);

  auto New = Build(Infos);
  TClassParam* Q = Param<TClassParam>(*New, "obj");
  // A new plug-in starts collapsed, so the expanded state seen later can only come from the copy.
  ASSERT_FALSE(Q->GetExpanded());
  // Build has cloned the default already, so the test counts from here and not from 0.
  const int32_t ClonesBefore = Log.Clones;
  New->AssignValues(List.get(), false, nullptr);
  EXPECT_EQ(Q->GetClass(), &Second);
  EXPECT_EQ(Log.Clones, ClonesBefore + 1) << "the source's reference is cloned";
  EXPECT_NE(Q->GetReference(), P->GetReference());
  // The class has to be taken over before its values: until then the nested list belongs to First
  // and has no steps to receive the 9.
  EXPECT_EQ(Param<TIntParam>(*Q->GetSubParams(), "steps")->GetTypedValue()->GetValue(), 9);
  EXPECT_TRUE(Q->GetExpanded());

  // The same class is kept without a new reference.
  const int32_t ClonesAfter = Log.Clones;
  New->AssignValues(List.get(), false, nullptr);
  // Both sides already use Second, so only the inner values are copied and the reference in place
  // is kept.
  EXPECT_EQ(Log.Clones, ClonesAfter);
}

TEST_F(CompParametersPlugin, AClassThatCannotBeTakenOverFallsBackToTheDefault) {
  TClassParam* P = Plugin();
  auto New = Build(Infos);
  TClassParam* Q = Param<TClassParam>(*New, "obj");

  // What passes on out of the copy: "" when nothing does.
  const auto PassedOn = [&] {
    // Each return gives a string literal as const char*, so the lambda has a single return type;
    // the caller compares the characters, not the addresses.
    try {
      New->AssignValues(List.get(), false, nullptr);
    } catch (const ECompileError&) {
      return "compile error";
    } catch (const EAbort&) {
      return "abort";
    } catch (const std::bad_alloc&) {
      return "no memory";
    }
    return "";
  };
  struct TCase {
    std::function<void()> Failure;
    const char* Passes;
  };
  const TCase Cases[] = {
      {[] { throw ECompileError(ceClassNotDeclared, ParametersValuesAt); }, "compile error"},
      {[] { throw EEntryError("gone"); }, ""},
      {[] { throw EAbort(); }, "abort"},
      {[] { throw std::bad_alloc(); }, "no memory"},
  };
  // Whatever the failure, the plug-in first falls back to its default. Only then is the error
  // passed on, except the entry error, which ends there.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Passes);
    // Another chosen class, so that the source's reference must be cloned.
    P->SetReference(Ref(&First));
    // Marks the source's values. The fallback is also First, so finding 1 and not 7 afterwards
    // shows that none of them were copied.
    Param<TFloatParam>(*P->GetSubParams(), "amount")->GetTypedValue()->SetText("7");
    // If both sides had the same class, no clone would be made and the failure would never be
    // raised.
    Q->SetReference(Ref(&Second));
    Log.CloneFailure = Case.Failure;
    EXPECT_STREQ(PassedOn(), Case.Passes);
    EXPECT_EQ(Q->GetClass(), &First) << "the default class";
    EXPECT_TRUE(Q->IsDefault());
    EXPECT_EQ(Param<TFloatParam>(*Q->GetSubParams(), "amount")->GetTypedValue()->GetText(), "1");
  }
}

// The name fits but the kind does not: a real value cannot supply a class, so the plug-in keeps
// its default.
TEST_F(CompParametersPlugin, ANonPluginSourceLeavesAPluginAlone) {
  TParamInfoList Other;
  AddFloat(Other, "obj", "1");
  auto Source = Build(Other);
  auto New = Build(Infos);
  New->AssignValues(Source.get(), true, nullptr);
  EXPECT_TRUE(Param<TClassParam>(*New, "obj")->IsDefault());
}

TEST_F(CompParametersPlugin, AliasesFollowDottedPathsThroughPluginsOnly) {
  // Set after the list was built. The lookups below still see these aliases, as the list reads
  // them from its descriptions each time.
  Infos.SetAlias("amt", "obj.amount");
  Infos.SetAlias("plain", "x");
  // The x is found, but a real parameter has nothing inside it, so the rest of the path leads
  // nowhere.
  Infos.SetAlias("throughReal", "x.amount");
  Infos.SetAlias("missing", "obj.nothing");
  Infos.SetAlias("deep", "obj.inner.amount");
  // Case is ignored in the alias and in every step of its path.
  Infos.SetAlias("shout", "OBJ.AMOUNT");
  TClassParam* P = Plugin();

  EXPECT_EQ(List->FindParamByAlias("amt"), P->GetSubParams()->GetParam(0));
  EXPECT_EQ(List->FindParamByAlias("SHOUT"), P->GetSubParams()->GetParam(0));
  EXPECT_EQ(List->FindParamByAlias("plain"), List->GetParam(0));
  EXPECT_EQ(List->FindParamByAlias("throughReal"), nullptr);
  EXPECT_EQ(List->FindParamByAlias("missing"), nullptr);
  EXPECT_EQ(List->FindParamByAlias("deep"), nullptr);
  EXPECT_EQ(List->FindParamByAlias("unknown"), nullptr);
  EXPECT_EQ(List->FindParamByAlias("x"), nullptr) << "a parameter name is no alias";

  // A list that was never built has no descriptions to take aliases from and answers null.
  TParamList Unbuilt(&Container);
  EXPECT_EQ(Unbuilt.FindParamByAlias("amt"), nullptr);
}

TEST_F(CompParametersPlugin, AliasesReachFunctionsOnlyAtTheEndOfThePath) {
  // The fixture's list was built before this line and knows nothing of fx, which is why the test
  // builds a new one.
  AddInfo(First.Params(), std::make_unique<TComplexFuncParamInfo>("fx", ParametersValuesAt));
  AddInfo(Infos, std::make_unique<TComplexFuncParamInfo>("fn", ParametersValuesAt));
  Infos.SetAlias("f", "obj.fx");
  Infos.SetAlias("g", "fn");
  // Only plug-ins can be passed through, so a function in the middle of a path ends the search.
  Infos.SetAlias("h", "fn.fx");
  auto New = Build(Infos);
  TParam* F = New->FindParamByAlias("f");
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->GetKind(), tyFunction);
  ASSERT_NE(New->FindParamByAlias("g"), nullptr);
  EXPECT_EQ(New->FindParamByAlias("h"), nullptr);
}

TEST_F(CompParametersPlugin, ClassEntriesAndFilesOfNestedPluginsAreCollected) {
  TFakeClass Inner("Inner", "inner.klb");
  // Must come before Second is chosen, because that builds the nested list from these
  // descriptions.
  AddPlugin(Second.Params(), "inner", &Inner, &Inner, Log);
  TClassParam* P = Plugin();
  P->SetReference(Ref(&Second));
  Second.SetHelpFile("second.html");
  // The class is asked at the time of the call, so a help file set after the choice is seen.
  EXPECT_TRUE(P->HasHelpFile());

  List->EmbedClassEntries(nullptr);
  // The outer class comes first, then the one found among its sub-parameters.
  EXPECT_EQ(Log.Embedded, (std::vector<std::string>{"Second", "Inner"}));
  TStringList Files;
  // What is collected are the files of the classes, not their names, in the same order from the
  // outside in.
  List->AddClassNames(Files);
  ASSERT_EQ(Files.GetCount(), 2);
  EXPECT_EQ(Files[0], "lib.klb");
  EXPECT_EQ(Files[1], "inner.klb");

  // Choosing First again also removes the nested plug-in; First has no help file.
  P->ResetToDefault();
  EXPECT_FALSE(P->HasHelpFile());
}

TEST_F(CompParametersValues, HeadingsCarryTheirExpandedStateAcrossACompile) {
  TParamInfoList Infos;
  auto* Heading = AddInfo(Infos, std::make_unique<THeadingParamInfo>("~~1", ParametersValuesAt));
  auto Old = Build(Infos);
  Param<THeadingParam>(*Old, "~~1")->SetExpanded(false);
  auto New = Build(Infos);
  auto* H = Param<THeadingParam>(*New, "~~1");
  EXPECT_EQ(H->GetInfo(), Heading);
  // Starts expanded, so the false seen after the copy was taken from the old list.
  EXPECT_TRUE(H->GetExpanded());
  New->AssignValues(Old.get(), false, nullptr);
  EXPECT_FALSE(H->GetExpanded());
  // A collapsed heading still counts as being at its default; the expanded state is not a value.
  EXPECT_TRUE(H->IsDefault());
}

// Only the first dot cuts, so "a.b.c" gives "a" and "b.c" and a caller can walk a path one step at
// a time. The result tells whether there was a dot: "a" and "a." give the same two parts but false
// and true.
TEST(CompParametersValuesPaths, SplitParamPathSplitsAtTheFirstDot) {
  struct TCase {
    const char* Path;
    bool Split;
    const char* Head;
    const char* Rest;
  };
  const TCase Cases[] = {
      {"a", false, "a", ""}, {"a.b", true, "a", "b"}, {"a.b.c", true, "a", "b.c"},
      {".b", true, "", "b"}, {"a.", true, "a", ""},   {"", false, "", ""},
  };
  for (const TCase& Case : Cases) {
    // Filled with a mark to show that both outputs are written in every case, even when there is
    // nothing to split.
    std::string Head = "?", Rest = "?";
    EXPECT_EQ(SplitParamPath(Case.Path, Head, Rest), Case.Split) << Case.Path;
    EXPECT_EQ(Head, Case.Head) << Case.Path;
    EXPECT_EQ(Rest, Case.Rest) << Case.Path;
  }
}

}  // namespace
