#pragma once
// The configurations of the kinds of compiled entry: fractal formulas, the
// outside and inside colorings, transformations and classes. Each kind's
// code builds its configuration once and shares it with every compilation.

#include <memory>

#include "compiler/CompClassesConfiguration.h"

// Thrown for a language feature whose implementation is not part of this
// program yet.
KX_DECLARE_EXCEPTION(EFeatureNotAvailable, EInternalCompilerError);

// The OLDZ function of colorings: OLDZ(n) is the value z had after n
// iterations (0: after INIT), or 0 outside the iterations stored so far.
// INIT gains an array of #maxiter + 1 complex values and stores z into its
// first element, LOOP stores z after every iteration, and each call in FINAL
// reads the array through a bounds test. The generated names hold "/", which
// no identifier of an entry can, so they never meet the entry's own.
class TOldZHandler : public TCustomFunctionHandler {
public:
  TOldZHandler(TFormulaSection* InitSection, TFormulaSection* LoopSection, TFormulaSection* FinalSection)
      : FInitSection(InitSection), FLoopSection(LoopSection), FFinalSection(FinalSection) {}

  // ceInvalidFunction outside FINAL, ceInvalidArguments unless the call has
  // exactly one argument (which the replacement takes over).
  std::unique_ptr<TExpression> Expand(TFunctionExpression& Call, TFormulaSection* Section) override;
  // Adds the declarations and the first store at the end of INIT and the
  // store of each iteration at the end of LOOP, opening either section in
  // front of the next one when the entry lacks it. Nothing when the entry has
  // none of INIT, LOOP and FINAL (a call elsewhere fails in Expand).
  void AddCode(TExpressionList& Statements) override;

  TFormulaSection* GetInitSection() const { return FInitSection; }
  TFormulaSection* GetLoopSection() const { return FLoopSection; }
  TFormulaSection* GetFinalSection() const { return FFinalSection; }

private:
  TFormulaSection* FInitSection;
  TFormulaSection* FLoopSection;
  TFormulaSection* FFinalSection;
};

// Sections GLOBAL, INIT, LOOP, BAILOUT, PERTURBINIT, PERTURBLOOP, SAINIT,
// SALOOP, then DEFAULT and SWITCH in either order; BUILTIN only first.
std::unique_ptr<TCompilerConfiguration> CreateFormulaConfiguration();
// Sections GLOBAL, INIT, LOOP, FINAL, DEFAULT; Type is cftOutside or cftInside.
std::unique_ptr<TCompilerConfiguration> CreateColoringConfiguration(TColoringFormulaType Type);
// Sections GLOBAL, TRANSFORM, DEFAULT.
std::unique_ptr<TCompilerConfiguration> CreateTransformConfiguration();
// Sections PUBLIC, PROTECTED, PRIVATE, DEFAULT.
std::unique_ptr<TCompilerConfiguration> CreateClassConfiguration();
