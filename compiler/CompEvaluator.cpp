#include "compiler/CompEvaluator.h"

namespace {

TConstantEvaluatorMaker& InstalledMaker() {
  static TConstantEvaluatorMaker Maker = nullptr;
  return Maker;
}

}  // namespace

TConstantEvaluatorMaker SetConstantEvaluatorMaker(TConstantEvaluatorMaker Maker) {
  const TConstantEvaluatorMaker Previous = InstalledMaker();
  InstalledMaker() = Maker;
  return Previous;
}

TConstantEvaluatorMaker GetConstantEvaluatorMaker() { return InstalledMaker(); }
