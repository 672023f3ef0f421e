/*
 * Turns a checked program into byte code in one forward walk over its expression list. FNode is
 * the shared cursor: a block method moves it past the nodes it used and leaves a foreign end
 * keyword to its caller. Generate prepares storage and the constant evaluator, applies ancestor
 * declarations, then dispatches the top-level nodes; a section gathers its statements in FByteCode
 * and hands that list to the context. A function declaration among the statements switches
 * FByteCode, FLocalStorage and FFunction to its own list and storage, then back. A storage
 * overflow is reported, and the walk resumes behind the section or function concerned.
 */
#include "compiler/CompByteCode.h"

#include <cstddef>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompClassesSections.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsSectionNode(const TExpressionNode* Node) {
  return Node != nullptr && Node->Expression != nullptr && Node->Expression->GetSpecifier() == esSection;
}

// Frees the evaluator when Generate ends, also when an exception leaves.
class TEvaluatorScope {
public:
  explicit TEvaluatorScope(std::unique_ptr<IConstantEvaluator>& Evaluator) : FEvaluator(Evaluator) {}
  ~TEvaluatorScope() { FEvaluator.reset(); }
  TEvaluatorScope(const TEvaluatorScope&) = delete;
  TEvaluatorScope& operator=(const TEvaluatorScope&) = delete;

private:
  std::unique_ptr<IConstantEvaluator>& FEvaluator;
};

}  // namespace

TByteCodeGenerator::TByteCodeGenerator(ICodeGeneratorContext* Context)
    : FSectionList(std::make_unique<TByteCodeList>()), FContext(Context) {
  FByteCode = FSectionList.get();
}

TByteCodeGenerator::~TByteCodeGenerator() = default;

// Answers nullptr for the end of the list and for a node without expression too, so callers can
// pass FNode unchecked.
TKeywordExpression* TByteCodeGenerator::KeywordAt(TExpressionNode* Node) const {
  if (Node == nullptr || Node->Expression == nullptr || Node->Expression->GetSpecifier() != esKeyword)
    return nullptr;
  return static_cast<TKeywordExpression*>(Node->Expression.get());
}

// The end of the list and the next section count as block ends as well, so a block without its end
// keyword cannot run into the following section.
bool TByteCodeGenerator::EndsBlock(TExpressionNode* Node) const {
  if (Node == nullptr || IsSectionNode(Node)) return true;
  if (TKeywordExpression* Keyword = KeywordAt(Node)) switch (Keyword->GetKeyword()) {
      case kwElseIf:
      case kwElse:
      case kwEndIf:
      case kwEndWhile:
      case kwUntil:
      case kwEndFunc:
        return true;
      default:
        break;
    }
  return false;
}

void TByteCodeGenerator::Generate() {
  ICompilerFrontEnd* Program = FContext->GetCompilerContext();
  if (Program == nullptr) return;
  FDebug = false;
  FFunction = nullptr;
  FLocalStorage = nullptr;
  FByteCode = FSectionList.get();
  FTrueLabel = FFalseLabel = NoLabel;
  FContext->GetStorageAllocator()->Reset(Program->GetVariableList(), -1);
  // Starts with one empty entry for each class in the program's list; a repeated run thereby drops
  // the entries of the run before.
  FClassInfos.assign(static_cast<size_t>(Program->GetClassList() != nullptr ? Program->GetClassList()->GetCount() : 0),
                     nullptr);
  TEvaluatorScope Scope(FEvaluator);
  // Without a maker FEvaluator stays empty: operators and functions on folded operands are then
  // emitted as code instead of being computed here.
  if (TConstantEvaluatorMaker Maker = GetConstantEvaluatorMaker()) FEvaluator = Maker(FContext->GetFloatConfiguration());
  // Comes before the program's own nodes, so a setting the program repeats is applied after the
  // inherited one.
  ApplyAncestorDeclarations(Program);
  FNode = Program->GetExpressionList() != nullptr ? Program->GetExpressionList()->GetFirst() : nullptr;
  while (FNode != nullptr) {
    TExpression* Expression = FNode->Expression.get();
    if (Expression == nullptr) {
      FNode = FNode->Next;
      continue;
    }
    switch (Expression->GetSpecifier()) {
      case esDirective:
        GenerateDirective(Expression);
        FNode = FNode->Next;
        break;
      case esSetting:
        GenerateSetting(Expression);
        FNode = FNode->Next;
        break;
      case esSection:
        // GenerateSection itself moves FNode to the next section node or the end; advancing again
        // here would skip a section.
        GenerateSection(Program);
        break;
      default:
        // Code before the first label belongs to no section.
        FNode = FNode->Next;
        break;
    }
  }
}

void TByteCodeGenerator::ApplyAncestorDeclarations(ICompilerFrontEnd* Program) {
  if (Program->GetClassDeclaration() == nullptr) return;
  std::vector<TClassDeclaration*> Ancestors;
  for (TClassDeclaration* Class = Program->GetParentClass(); Class != nullptr; Class = Class->GetParent())
    Ancestors.push_back(Class);
  // The most distant ancestor first.
  for (auto It = Ancestors.rbegin(); It != Ancestors.rend(); ++It) {
    // Built-in classes have no statements.
    auto* Provider = dynamic_cast<IExpressionListProvider*>(*It);
    if (Provider == nullptr || Provider->GetExpressionList() == nullptr) continue;
    for (TExpressionNode* Node = Provider->GetExpressionList()->GetFirst(); Node != nullptr; Node = Node->Next) {
      TExpression* Expression = Node->Expression.get();
      if (Expression == nullptr) continue;
      // Only what stands before the first function declaration of the class is applied; the walk
      // then goes on with the next class.
      if (Expression->GetSpecifier() == esFunctionDecl) break;
      if (Expression->GetSpecifier() == esArrayInit) GenerateArrayDeclaration(Expression);
      if (Expression->GetSpecifier() == esSetting) GenerateSetting(Expression);
    }
  }
}

void TByteCodeGenerator::GenerateDirective(TExpression* Expression) {
  auto* Directive = static_cast<TDirectiveExpression*>(Expression);
  // The name is compared without regard to case. A define switches the flag on, any other action
  // on the same name switches it off, and other names leave it alone.
  if (SameText(Directive->GetName(), "DEBUG")) FDebug = Directive->GetAction() == daDefine;
}

void TByteCodeGenerator::GenerateSetting(TExpression* Expression) {
  auto* Setting = static_cast<TSettingExpression*>(Expression);
  std::unique_ptr<TConstant> Value = GenerateExpression(Setting->GetValue(), euSubExpression);
  if (!Value) throw EInternalCompilerError(Format("The setting %s is not constant", {Setting->GetName()}));
  Setting->Apply(FContext->GetSettingContext(), Value.get());
}

void TByteCodeGenerator::GenerateArrayDeclaration(TExpression* Expression) {
  auto* Init = static_cast<TArrayInitExpression*>(Expression);
  TVariableStorage* Variable = Init->GetStorage();
  // A dynamic array gets its length at run time, so there are no dimensions to record.
  if (Variable->GetFlags().Contains(vfDynamicArray)) return;
  auto* Dimensions = dynamic_cast<TCompoundExpression*>(Init->GetExpression());
  if (Dimensions == nullptr) return;
  // Inside a function only its own locals belong to the function's storage; other variables stay
  // with the instance storage, even when the declaration is reached while a function is generated.
  TStorageAllocator* Storage = FLocalStorage != nullptr && Variable->GetScope() == vsLocal
                                   ? FLocalStorage
                                   : FContext->GetStorageAllocator();
  for (int32_t I = 0; I < Dimensions->GetArgumentCount(); ++I) {
    std::unique_ptr<TConstant> Size = GenerateExpression(Dimensions->GetArgument(I), euSubExpression);
    auto* IntSize = dynamic_cast<TIntConstant*>(Size.get());
    if (IntSize == nullptr)
      throw EInternalCompilerError(Format("The dimension of %s is not a constant integer", {Variable->GetName()}));
    // A size below 1 counts as 1, so a dimension folded to 0 or -5 still reserves one element.
    Storage->SetDimension(Variable->GetIndex(), I, IntSize->GetIntValue() < 1 ? 1 : IntSize->GetIntValue());
  }
}

void TByteCodeGenerator::ReportStorageExceeded(ICompilerFrontEnd* Program, const TCodePosition& Position) {
  GetErrorManager()->AddRunTimeErrorAt(nullptr, Program->GetFileName(), Position, reStorageExceeded);
}

void TByteCodeGenerator::GenerateSection(ICompilerFrontEnd* Program) {
  TFormulaSection* Section = static_cast<TSectionExpression*>(FNode->Expression.get())->GetSection();
  // From here on PredefinedLocation reads #z through the orbit cursor when the section has a
  // nonzero perturbation value.
  FIndirectZ = Section->GetPerturbation() != 0;
  FNode = FNode->Next;
  // One list object serves all sections in turn, so the content handed over with AddSection lasts
  // only until the next section starts.
  FByteCode->Clear();
  TStorageAllocator* Instance = FContext->GetStorageAllocator();
  // After an overflow of the instance storage the remaining sections are skipped node by node;
  // they are still added below, with an empty list.
  if (Instance->GetExceeded()) {
    while (FNode != nullptr && !IsSectionNode(FNode)) FNode = FNode->Next;
  } else {
    try {
      // Such a section consists of a single expression whose value is its result, so only one node
      // is generated; a folded value has to be pushed explicitly.
      if (Section->GetSectionType() == stBoolExpr) {
        if (FNode != nullptr && !IsSectionNode(FNode)) {
          if (FNode->Expression != nullptr)
            if (std::unique_ptr<TConstant> Value = GenerateExpression(FNode->Expression.get(), euSubExpression))
              EmitConstant(*Value);
          FNode = FNode->Next;
        }
        const int32_t End = FByteCode->NewLabel();
        // Both outcomes of the test arrive at End, because the label follows the jump directly.
        FByteCode->EmitConditionalJump(NoLabel, End);
        FByteCode->EmitLabel(End);
      } else {
        GenerateStatements();
      }
      // The size is not used here. The call stands inside the try so that an overflow it raises is
      // reported like one raised by a statement.
      Instance->GetDataSize();
    } catch (const EStorageExceeded& E) {
      // The overflow may leave FNode in the middle of the section and half of the code in the
      // list. The loop finds the next section node and the list is emptied before it is added.
      ReportStorageExceeded(Program, E.GetPosition());
      while (FNode != nullptr && !IsSectionNode(FNode)) FNode = FNode->Next;
      FByteCode->Clear();
    }
  }
  FContext->AddSection(Section->GetName(), FByteCode);
}

// The loop and if methods move FNode themselves, hence the continue after each of them: falling
// through would generate the node behind the block as a plain statement without looking at its
// keyword.
void TByteCodeGenerator::GenerateStatements() {
  while (!EndsBlock(FNode)) {
    if (TKeywordExpression* Keyword = KeywordAt(FNode)) {
      switch (Keyword->GetKeyword()) {
        case kwIf:
          GenerateIf();
          continue;
        case kwWhile:
          GenerateWhile();
          continue;
        case kwRepeat:
          GenerateRepeat();
          continue;
        default:
          break;
      }
    }
    if (FNode->Expression != nullptr && FNode->Expression->GetSpecifier() == esFunctionDecl) {
      GenerateFunction(FContext->GetCompilerContext());
      continue;
    }
    GenerateStatement();
  }
}

void TByteCodeGenerator::GenerateStatement() {
  TExpression* Expression = FNode->Expression.get();
  if (Expression == nullptr) {
    FNode = FNode->Next;
    return;
  }
  // The position is recorded ahead of the statement's code, also for directives, settings and
  // array declarations, which push nothing themselves.
  FByteCode->EmitStatement(Expression->GetPosition());
  switch (Expression->GetSpecifier()) {
    case esDirective:
      GenerateDirective(Expression);
      break;
    case esArrayInit:
      GenerateArrayDeclaration(Expression);
      break;
    case esSetting:
      GenerateSetting(Expression);
      break;
    default:
      if (TKeywordExpression* Keyword = KeywordAt(FNode); Keyword != nullptr && Keyword->GetKeyword() == kwReturn) {
        if (Keyword->GetCondition() != nullptr)
          if (std::unique_ptr<TConstant> Value = GenerateExpression(Keyword->GetCondition(), euSubExpression))
            EmitConstant(*Value);
        // The returned value, if there is one, is already on the stack when the jump leaves the
        // code; a return without value only jumps.
        FByteCode->EmitJump(EndOfCodeLabel);
      } else {
        GenerateExpression(Expression, euStatement);
      }
      break;
  }
  FNode = FNode->Next;
}

// Depth counts the ifs opened on the way. With an inner if, else, endif in the skipped block,
// Depth is 1 at the inner else, so it is passed over, and back to 0 after the inner endif. FNode
// stays on the keyword that stopped the walk.
void TByteCodeGenerator::SkipBlock() {
  int32_t Depth = 0;
  while (FNode != nullptr && !IsSectionNode(FNode)) {
    if (TKeywordExpression* Keyword = KeywordAt(FNode)) {
      const TKeyword Kind = Keyword->GetKeyword();
      if (Kind == kwIf) {
        ++Depth;
      } else if (Depth == 0 && (Kind == kwElseIf || Kind == kwElse || Kind == kwEndIf)) {
        return;
      } else if (Kind == kwEndIf) {
        --Depth;
      }
    }
    FNode = FNode->Next;
  }
}

// Each round stops at the next branch keyword of the same if and steps over it; only endif ends
// the walk. For a taken then-block followed by elseif, else and endif that takes three rounds. The
// end of the list or a new section ends it too.
void TByteCodeGenerator::SkipToEndIf() {
  for (;;) {
    SkipBlock();
    TKeywordExpression* Keyword = KeywordAt(FNode);
    if (Keyword == nullptr) return;
    FNode = FNode->Next;
    if (Keyword->GetKeyword() == kwEndIf) return;
  }
}

// Also entered for an elseif, whose keyword node carries a condition in the same way.
void TByteCodeGenerator::GenerateIf() {
  TKeywordExpression* Keyword = KeywordAt(FNode);
  FNode = FNode->Next;
  const int32_t TrueLabel = FByteCode->NewLabel();
  const int32_t FalseLabel = FByteCode->NewLabel();
  std::unique_ptr<TConstant> Value = GenerateCondition(Keyword->GetCondition(), TrueLabel, FalseLabel);
  // A folded condition needs no test: only the chosen branch is generated. The nodes of the other
  // one are merely stepped over, so directives, settings and array dimensions in it have no
  // effect.
  if (Value) {
    auto* Bool = dynamic_cast<TBoolConstant*>(Value.get());
    if (Bool == nullptr) throw EInternalCompilerError("An if condition folded to a value that is no boolean");
    if (Bool->GetBoolValue()) {
      GenerateStatements();
      SkipToEndIf();
    } else {
      SkipBlock();
      GenerateElsePart();
    }
    return;
  }
  // A true value falls through into the then-block. TrueLabel is there for short-circuit operators
  // that jump to it from inside the condition.
  FByteCode->EmitConditionalJump(NoLabel, FalseLabel);
  FByteCode->EmitLabel(TrueLabel);
  GenerateStatements();
  const int32_t EndLabel = FByteCode->NewLabel();
  FByteCode->EmitJump(EndLabel);
  FByteCode->EmitLabel(FalseLabel);
  // In an elseif chain this recurses, and the innermost call consumes the one endif. The end
  // labels of the outer levels are then placed one behind another at the same spot.
  GenerateElsePart();
  FByteCode->EmitLabel(EndLabel);
}

void TByteCodeGenerator::GenerateElsePart() {
  TKeywordExpression* Keyword = KeywordAt(FNode);
  if (Keyword == nullptr) return;
  switch (Keyword->GetKeyword()) {
    case kwElseIf:
      GenerateIf();
      break;
    case kwElse:
      FNode = FNode->Next;
      GenerateStatements();
      if (KeywordAt(FNode) != nullptr && KeywordAt(FNode)->GetKeyword() == kwEndIf) FNode = FNode->Next;
      break;
    case kwEndIf:
      FNode = FNode->Next;
      break;
    default:
      break;
  }
}

// Both loop kinds test this flag after each pass of the body, which lets a loop whose own
// condition never ends it be left from outside.
void TByteCodeGenerator::PushTerminated() {
  FByteCode->EmitPush(tyBool, MakeLocation(offsetof(TCommonFractalVars, Terminated), msFractalVars));
}

// The layout is: jump to the test, body, terminated check, test, exit. The condition is thus
// checked before the first pass, while the terminated check is reached only after a pass. Keyword
// is fetched first because the condition is generated after FNode has moved past the body.
void TByteCodeGenerator::GenerateWhile() {
  TKeywordExpression* Keyword = KeywordAt(FNode);
  const int32_t TestLabel = FByteCode->NewLabel();
  const int32_t BodyLabel = FByteCode->NewLabel();
  const int32_t ExitLabel = FByteCode->NewLabel();
  FNode = FNode->Next;
  FByteCode->EmitJump(TestLabel);
  FByteCode->EmitLabel(BodyLabel);
  GenerateStatements();
  if (KeywordAt(FNode) != nullptr && KeywordAt(FNode)->GetKeyword() == kwEndWhile) FNode = FNode->Next;
  PushTerminated();
  FByteCode->EmitConditionalJump(ExitLabel, NoLabel);
  FByteCode->EmitLabel(TestLabel);
  // A folded condition is pushed and tested like a computed one, so a constant true loop still has
  // its exit through the terminated check.
  if (std::unique_ptr<TConstant> Value = GenerateCondition(Keyword->GetCondition(), BodyLabel, ExitLabel))
    EmitConstant(*Value);
  FByteCode->EmitConditionalJump(BodyLabel, NoLabel);
  FByteCode->EmitLabel(ExitLabel);
}

void TByteCodeGenerator::GenerateRepeat() {
  const int32_t BodyLabel = FByteCode->NewLabel();
  const int32_t ExitLabel = FByteCode->NewLabel();
  FByteCode->EmitLabel(BodyLabel);
  FNode = FNode->Next;
  GenerateStatements();
  PushTerminated();
  FByteCode->EmitConditionalJump(ExitLabel, NoLabel);
  TKeywordExpression* Until = KeywordAt(FNode);
  if (Until != nullptr && Until->GetKeyword() == kwUntil) {
    // The labels are the reverse of those of a while loop: a true condition leaves, a false one
    // repeats the body.
    if (std::unique_ptr<TConstant> Value = GenerateCondition(Until->GetCondition(), ExitLabel, BodyLabel))
      EmitConstant(*Value);
    FNode = FNode->Next;
  } else {
    throw EInternalCompilerError("A repeat loop without until");
  }
  FByteCode->EmitConditionalJump(NoLabel, BodyLabel);
  FByteCode->EmitLabel(ExitLabel);
}

// Works while a section is half generated, so the section's list is put aside and its code
// continues unchanged afterwards.
void TByteCodeGenerator::GenerateFunction(ICompilerFrontEnd* Program) {
  TFunctionDeclaration* Function = static_cast<TFunctionDeclExpression*>(FNode->Expression.get())->GetDeclaration();
  FNode = FNode->Next;
  TStorageAllocator* Instance = FContext->GetStorageAllocator();
  auto LocalStorage = std::make_unique<TStorageAllocator>(FContext->GetFloatConfiguration());
  auto List = std::make_unique<TByteCodeList>();
  TByteCodeList* SectionList = FByteCode;
  TFunctionDeclaration* SavedFunction = FFunction;
  FFunction = Function;
  FLocalStorage = LocalStorage.get();
  FByteCode = List.get();
  // Needed on both ways out: List and LocalStorage die with this call, and the members would
  // otherwise keep pointing to them.
  auto Restore = [&] {
    FByteCode = SectionList;
    FLocalStorage = nullptr;
    FFunction = SavedFunction;
  };
  try {
    LocalStorage->Reset(Function->GetVariables(), Function->GetParamCount());
    auto SkipToEnd = [&] {
      while (FNode != nullptr && !IsSectionNode(FNode) &&
             !(KeywordAt(FNode) != nullptr && KeywordAt(FNode)->GetKeyword() == kwEndFunc))
        FNode = FNode->Next;
    };
    if (Instance->GetExceeded()) {
      SkipToEnd();
    } else {
      try {
        GenerateStatements();
        Instance->GetDataSize();
        LocalStorage->GetDataSize();
      } catch (const EStorageExceeded& E) {
        ReportStorageExceeded(Program, E.GetPosition());
        SkipToEnd();
        List->Clear();
      }
    }
    if (KeywordAt(FNode) != nullptr && KeywordAt(FNode)->GetKeyword() == kwEndFunc) FNode = FNode->Next;
    // Also called after an overflow, then with an empty list. List and LocalStorage are freed when
    // this method returns.
    FContext->GenerateFunction(Function->GetIndex(), List.get(), LocalStorage.get());
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}
