// The table of built-in functions: the names a formula reaches, and the
// routines it names, which must exist in every precision that runs them.

#include "compiler/CompBuiltInFunctions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compiler/CompParameters.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool BuiltInFunctionsIsReal(TVariableType Type) { return Type == tyComplex || Type == tyFloat; }

}  // namespace

// Every name finds its own record, in any letter case; exactly the functions
// that the checker and the code generators insert themselves have no name.
TEST(CompBuiltInFunctions, EveryNameFindsItsFunctionAndOnlyInsertedOnesHaveNone) {
  const std::set<TUserFunction> Unnamed{fnCAbs_User, fnToInt, fnToFloat, fnToComplex, fnMul2, fnMul_i,
                                        fnMul_mi,    fnPow3,  fnPow4,    fnSelect,    fnCast};
  std::set<std::string> Names;
  for (int32_t I = 0; I < UserFunctionCount; ++I) {
    const auto Function = static_cast<TUserFunction>(I);
    const TBuiltInFunction& Item = GetBuiltInFunction(Function);
    ASSERT_EQ(Item.Function, Function);
    EXPECT_EQ(Item.Name == nullptr, Unnamed.count(Function) == 1) << I;
    for (const char* Name : {Item.Name, Item.Alias}) {
      if (Name == nullptr) continue;
      EXPECT_TRUE(Names.insert(Name).second) << "the name " << Name << " twice";
      EXPECT_EQ(UpperCase(Name), Name);
      TUserFunction Found;
      ASSERT_TRUE(FindBuiltInFunction(LowerCase(Name), Found)) << Name;
      EXPECT_EQ(Found, Function) << Name;
    }
    // A named function is one the checker accepts.
    EXPECT_EQ(Item.Name != nullptr || Function == fnSelect, Item.Check != bcRefused) << I;
  }
  TUserFunction Found;
  EXPECT_FALSE(FindBuiltInFunction("MERGE", Found));
  EXPECT_FALSE(FindBuiltInFunction("", Found));
}

// A routine a function names runs in double and extended precision from its
// native body, and in arbitrary precision through its handler whenever it
// takes or gives a real value (the software unit holds those).
TEST(CompBuiltInFunctions, EveryRoutineHasABodyAndARealOneAHandler) {
  for (int32_t I = 0; I < UserFunctionCount; ++I) {
    const TBuiltInFunction& Item = GetBuiltInFunction(static_cast<TUserFunction>(I));
    std::set<TVariableType> Types;
    for (const TBuiltInRoutine& Routine : Item.Routines) {
      if (Routine.Routine == rtNone) {
        EXPECT_EQ(Routine.Alternative, rtNone) << I;
        continue;
      }
      EXPECT_TRUE(Types.insert(Routine.Argument).second) << I << ": one routine for each type";
      if (Routine.Alternative != rtNone) {
        EXPECT_NE(Item.AlternativeWhen, baNone) << I;
      }
      EXPECT_EQ(FindBuiltInRoutine(Item.Function, Routine.Argument), &Routine);
      for (TRoutine R : {Routine.Routine, Routine.Alternative}) {
        if (R == rtNone) continue;
        // The integer operations without a body are the code generator's own sequences.
        EXPECT_NE(GetRoutineAddress(R) != nullptr, RoutinesWithoutBody.Contains(R)) << I << " routine " << int32_t(R);
        if (BuiltInFunctionsIsReal(Routine.Argument) || BuiltInFunctionsIsReal(Routine.Result)) {
          EXPECT_NE(GetHugeRoutineAddress(R), nullptr) << I << " routine " << int32_t(R);
        }
      }
    }
    // Functions that the code generator computes by a routine have one;
    // the others are produced without.
    if (Item.Generation == bgRoutine || Item.Generation == bgPartRead) {
      EXPECT_FALSE(Types.empty()) << I;
    }
    if (Item.Generation == bgNoCode || Item.Generation == bgSelect) {
      EXPECT_TRUE(Types.empty()) << I;
    }
    EXPECT_GE(Item.Operands, 1);
  }
  EXPECT_EQ(FindBuiltInRoutine(fnSin, tyInt), nullptr);
  EXPECT_EQ(FindBuiltInRoutine(fnIdent, tyComplex), nullptr);
}

// A function parameter's value is a place in its kind's list: the names are
// those of the records at the places, the complex list first.
TEST(CompBuiltInFunctions, FunctionParameterListsFollowTheEnumeration) {
  TStringList List;
  for (const TVariableType Kind : {tyFunction, tyColorFunction}) {
    const int32_t First = Kind == tyFunction ? 0 : ComplexFuncParamCount;
    const int32_t Count = Kind == tyFunction ? ComplexFuncParamCount : ColorFuncParamCount;
    List.SetCommaText(GetBuiltInParamNames(Kind));
    ASSERT_EQ(List.GetCount(), Count);
    for (int32_t I = 0; I < Count; ++I) {
      const auto Function = static_cast<TUserFunction>(First + I);
      EXPECT_EQ(List[I], GetBuiltInFunction(Function).ParamName);
      EXPECT_TRUE(IsBuiltInParamChoice(Function, Kind));
    }
  }
  EXPECT_TRUE(IsBuiltInParamChoice(fnCAbs_User, tyFunction));
  EXPECT_FALSE(IsBuiltInParamChoice(fnCAbs, tyFunction));
  EXPECT_FALSE(IsBuiltInParamChoice(fnMergeNormal, tyFunction));
  EXPECT_FALSE(IsBuiltInParamChoice(fnSin, tyColorFunction));
  EXPECT_FALSE(IsBuiltInParamChoice(fnSin, tyFloat));
  EXPECT_EQ(GetBuiltInParamNames(tyInt), "");
  EXPECT_EQ(GetBuiltInFunction(fnCAbs).ParamDefault, fnCAbs_User);
}
