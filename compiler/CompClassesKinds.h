#pragma once
// The configurations of the kinds of compiled entry: fractal formulas, the
// outside and inside colorings, transformations and classes. Each kind's
// code builds its configuration once and shares it with every compilation.

#include <memory>

#include "compiler/CompClassesConfiguration.h"

// Thrown for a language feature whose implementation is not part of this
// program yet.
KX_DECLARE_EXCEPTION(EFeatureNotAvailable, EInternalCompilerError);

// The OLDZ function of colorings (the value of z some iterations back). Its
// expansion needs the coloring slot's stored z values, which do not exist
// yet: Expand and AddCode raise EFeatureNotAvailable.
class TOldZHandler : public TCustomFunctionHandler {
public:
  TOldZHandler(TFormulaSection* InitSection, TFormulaSection* LoopSection, TFormulaSection* FinalSection)
      : FInitSection(InitSection), FLoopSection(LoopSection), FFinalSection(FinalSection) {}

  std::unique_ptr<TExpression> Expand(TFunctionExpression& Call, TFormulaSection* Section) override;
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
