#include "compiler/CompClassesKinds.h"

namespace {

// What the code sections of formulas, colorings and classes may read.
const TPredefinedSet CodeReadable{prePixel,   preScreenMax, preScreenPixel, preWhiteSq,  preWidth,
                                  preHeight,  preX,         preY,           preCenter,   preMagn,
                                  preAngle,   preStretch,   preSkew,        preZ,        preRandomRange,
                                  preCalculationPurpose,    preRandom,      prePi,       preE,
                                  preMaxIter};

// Values that stay the same for a whole calculation.
const TPredefinedSet CalculationConstants{preMaxIter, preScreenMax, preWidth, preHeight, preCenter,
                                          preMagn,    preAngle,     preStretch, preSkew, preCalculationPurpose};

TFormulaSection* AddNewSection(TCompilerConfiguration& Configuration, const char* Name, TSectionType Type,
                               const TPredefinedSet& Readable, const TPredefinedSet& Writable,
                               TFormulaSection* Parent = nullptr) {
  auto Section = std::make_unique<TFormulaSection>(Name, Type);
  Section->AddReadable(Readable);
  Section->AddWritable(Writable);
  return Configuration.AddSection(std::move(Section), Parent);
}

// The GLOBAL section after the root, and the constants it reads.
void AddSharedStart(TCompilerConfiguration& Configuration) {
  AddNewSection(Configuration, "GLOBAL", stGlobalCode,
                CalculationConstants + TPredefinedSet{prePi, preE, preRandomRange}, {});
  Configuration.AddConstantPredefined(CalculationConstants);
}

// Chained after the code sections of each kind.
TFormulaSection* AddDefaultSection(TCompilerConfiguration& Configuration) {
  TFormulaSection* Default = AddNewSection(Configuration, "DEFAULT", stParamSettings, {}, {});
  Default->AddSetting("PRECISION", tyInt);
  return Default;
}

}  // namespace

// TOldZHandler

std::unique_ptr<TExpression> TOldZHandler::Expand(TFunctionExpression&, TFormulaSection*) {
  throw EFeatureNotAvailable("TOldZHandler.Expand: OLDZ is not available");
}

void TOldZHandler::AddCode(TExpressionList&) {
  throw EFeatureNotAvailable("TOldZHandler.AddCode: OLDZ is not available");
}

std::unique_ptr<TCompilerConfiguration> CreateFormulaConfiguration() {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  C.AddLeadingSection("INIT");
  C.AddLeadingSection("GLOBAL");
  C.AddLeadingSection("BUILTIN");
  C.SetStartSectionName("INIT");
  C.SetColonSectionName("LOOP");
  C.SetBailoutSectionName("BAILOUT");
  C.AddPredefinedAlias("Z", preZ);

  AddSharedStart(C);
  AddNewSection(C, "INIT", stCode, CodeReadable, {preZ});
  AddNewSection(C, "LOOP", stCode, CodeReadable, {preZ});
  AddNewSection(C, "BAILOUT", stBoolExpr, CodeReadable, {preZ});

  const TPredefinedSet PerturbReadable = CodeReadable - TPredefinedSet{preRandom, preScreenPixel};
  for (const char* Name : {"PERTURBINIT", "PERTURBLOOP"})
    AddNewSection(C, Name, stCode, PerturbReadable + TPredefinedSet{preDZ, preDPixel}, {preDZ})->SetPerturbation(1);
  TFormulaSection* SALoop = nullptr;
  for (const char* Name : {"SAINIT", "SALOOP"}) {
    SALoop = AddNewSection(C, Name, stCode, PerturbReadable + TPredefinedSet{preSA1, preSA2, preSA3},
                           {preSA1, preSA2, preSA3});
    SALoop->SetPerturbation(1);
  }

  TFormulaSection* Default = AddDefaultSection(C);
  Default->AddSetting("PERTURB", tyBool);
  TFormulaSection* Switch = AddNewSection(C, "SWITCH", stSettings, {}, {});
  Switch->AddStringSetting("TYPE");
  // DEFAULT and SWITCH come in either order at the end.
  SALoop->AddChild(Switch);
  Switch->AddChild(Default);

  // Built-in formulas name only their settings. TYPE picks the built-in
  // formula; the slot reads it before it builds the parameter list, so it is
  // a literal, not an expression that compiled code computes later.
  TFormulaSection* BuiltIn = AddNewSection(C, "BUILTIN", stSettings, {}, {}, C.GetRootSection());
  BuiltIn->AddLiteralSetting("TYPE", tyInt);
  BuiltIn->AddChild(Default);
  BuiltIn->AddChild(Switch);
  return Configuration;
}

std::unique_ptr<TCompilerConfiguration> CreateColoringConfiguration(TColoringFormulaType Type) {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  C.SetColoringFormulaType(Type);
  C.AddLeadingSection("INIT");
  C.AddLeadingSection("GLOBAL");
  C.SetStartSectionName("FINAL");

  AddSharedStart(C);
  TFormulaSection* Init = AddNewSection(C, "INIT", stCode, CodeReadable, {});
  TFormulaSection* Loop = AddNewSection(C, "LOOP", stCode, CodeReadable, {});
  TFormulaSection* Final = AddNewSection(C, "FINAL", stCode, CodeReadable + TPredefinedSet{preNumIter},
                                         {preIndex, preSolid, preColor});
  AddDefaultSection(C);

  C.AddExclusivePair(preIndex, preColor);
  C.AddCustomFunction("OLDZ", std::make_unique<TOldZHandler>(Init, Loop, Final));
  return Configuration;
}

std::unique_ptr<TCompilerConfiguration> CreateTransformConfiguration() {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  C.SetStartSectionName("TRANSFORM");

  AddSharedStart(C);
  AddNewSection(C, "TRANSFORM", stCode,
                {prePixel, preRandom, prePi, preE, preScreenMax, preScreenPixel, preWhiteSq, preWidth, preHeight, preX,
                 preY, preCenter, preMagn, preAngle, preStretch, preSkew, preRandomRange, preCalculationPurpose},
                {prePixel, preSolid});
  AddDefaultSection(C);
  return Configuration;
}

std::unique_ptr<TCompilerConfiguration> CreateClassConfiguration() {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  C.SetStartSectionName("PUBLIC");
  C.AddConstantPredefined(CalculationConstants);

  AddNewSection(C, "PUBLIC", stCode, CodeReadable, {})->SetVisibility(mvPublic);
  AddNewSection(C, "PROTECTED", stCode, CodeReadable, {})->SetVisibility(mvProtected);
  AddNewSection(C, "PRIVATE", stCode, CodeReadable, {})->SetVisibility(mvPrivate);
  AddNewSection(C, "DEFAULT", stParamSettings, {}, {});
  return Configuration;
}
