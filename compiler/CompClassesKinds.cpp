/*
 * Builds the configurations of formulas, colorings, transformations and classes, and implements
 * the custom function that gives a coloring access to earlier values of #z. Each Create function
 * adds sections in the order in which an entry may write them, since a section added without a
 * parent follows the one added before it. Each section gets the predefined symbols that its code
 * may read and write. TOldZHandler works in two halves: AddCode inserts statements that record #z
 * during the iteration, and Expand replaces a call by a lookup in that record.
 */
#include "compiler/CompClassesKinds.h"

#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompLiteralsKinds.h"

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

// The configuration owns the section; the pointer returned is for further set-up, such as
// settings, visibility or extra links.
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
  // GLOBAL may read only values that hold for the whole calculation, so #z, #pixel and #random are
  // left out, and it may write no predefined symbol.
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

// ---------------------------------------------------------------------------
// TOldZHandler

namespace {

// Expand and AddCode meet only through these names: the expanded call uses the variables that the
// inserted statements declare, so both halves have to use the same ones.
const char* const OldZTemp = "./oldz.temp";
const char* const OldZValues = "/oldz.z";
const char* const OldZIndex = "/oldz.i";

std::unique_ptr<TExpression> Variable(const TSourcePosition& Position, const char* Name) {
  return std::make_unique<TVariableExpression>(Position, Name);
}

std::unique_ptr<TExpression> Element(const TSourcePosition& Position, std::unique_ptr<TExpression> Index) {
  auto Node = std::make_unique<TVariableExpression>(Position, OldZValues);
  Node->AddArgument(std::move(Index));
  return Node;
}

std::unique_ptr<TExpression> Binary(const TSourcePosition& Position, TBinaryOperator Operator,
                                    std::unique_ptr<TExpression> Left, std::unique_ptr<TExpression> Right) {
  return std::make_unique<TBinaryOperatorExpression>(Position, Operator, std::move(Left), std::move(Right));
}

std::unique_ptr<TExpression> IntLiteral(const TSourcePosition& Position, int32_t Value) {
  return std::make_unique<TLiteralExpression>(Position, std::make_unique<TIntLiteral>(Value));
}

std::unique_ptr<TExpression> Predefined(const TSourcePosition& Position, TPredefined Symbol) {
  return std::make_unique<TPredefinedExpression>(Position, Symbol);
}

std::unique_ptr<TExpression> Declaration(const TSourcePosition& Position, TVariableType Type,
                                         std::unique_ptr<TExpression> Declared) {
  return std::make_unique<TDeclarationExpression>(Position, Type, std::move(Declared));
}

// The last node of the section whose label is Label: the node before the
// next label, or the list's last.
TExpressionNode* SectionEnd(TExpressionNode* Label) {
  // A section without statements ends at its own label, so inserting after the result works there
  // too. Nodes without an expression are passed over as part of the section.
  TExpressionNode* Node = Label;
  while (Node->Next != nullptr &&
         !(Node->Next->Expression != nullptr && Node->Next->Expression->GetSpecifier() == esSection))
    Node = Node->Next;
  return Node;
}

// The label of Section; made in front of the first of Following that the
// list holds when Section has none.
TExpressionNode* FindOrOpenSection(TExpressionList& Statements, TFormulaSection* Section,
                                   std::initializer_list<TFormulaSection*> Following) {
  // For a coloring that has only FINAL, a search for INIT with LOOP and FINAL as followers fails
  // at LOOP and then opens INIT in front of FINAL. The result is null when neither the section nor
  // a follower is there.
  for (TFormulaSection* Next : Following)
    if (TExpressionNode* Node = Statements.FindOrInsertSection(Section, Next)) return Node;
  return nullptr;
}

}  // namespace

std::unique_ptr<TExpression> TOldZHandler::Expand(TFunctionExpression& Call, TFormulaSection* Section) {
  const TSourcePosition Position = Call.GetPosition();
  // Only the final section may call the function: the record is complete there, and #numiter,
  // which the range check needs, is readable only there.
  if (Section != FFinalSection) throw ECompileError(ceInvalidFunction, Position);
  if (Call.GetArgumentCount() != 1 || Call.GetArgument(0) == nullptr) throw ECompileError(ceInvalidArguments, Position);
  // temp = n, then (temp >= 0 && temp <= #numiter) ? z[temp] : 0.
  auto Store = Binary(Position, boAssign, Variable(Position, OldZTemp), Call.TakeArgument(0));
  auto InRange = Binary(Position, boBoolAnd,
                        Binary(Position, boBoolMoreEqual, Variable(Position, OldZTemp), IntLiteral(Position, 0)),
                        Binary(Position, boBoolLessEqual, Variable(Position, OldZTemp),
                               Predefined(Position, preNumIter)));
  auto Select = std::make_unique<TBuiltInFunctionExpression>(Position, fnSelect);
  Select->AddArgument(std::move(InRange));
  Select->AddArgument(Element(Position, Variable(Position, OldZTemp)));
  Select->AddArgument(std::make_unique<TLiteralExpression>(Position, std::make_unique<TComplexLiteral>()));
  return Binary(Position, boSequence, std::move(Store), std::move(Select));
}

// Everything goes to the end of its section, after the entry's own statements. The starting #z
// lands in element 0 and the value of the first loop pass in element 1, so element k holds #z as
// pass k saw it. INIT is handled before LOOP, so that when both have to be opened in front of
// FINAL, LOOP ends up behind INIT.
void TOldZHandler::AddCode(TExpressionList& Statements) {
  if (TExpressionNode* Init = FindOrOpenSection(Statements, FInitSection, {FLoopSection, FFinalSection})) {
    const TSourcePosition Position = Init->Expression->GetPosition();
    TExpressionNode* Last = SectionEnd(Init);
    // Declared in the init section although only the expanded calls in the final section use it,
    // so several calls share one declaration.
    Last = Statements.InsertAfter(Last, Declaration(Position, tyInt, Variable(Position, OldZTemp)));
    auto Values = std::make_unique<TVariableExpression>(Position, OldZValues);
    // One element more than #maxiter, because element 0 holds the starting value: with #maxiter at
    // 100 the indices run from 0 to 100.
    Values->AddArgument(Binary(Position, boAdd, Predefined(Position, preMaxIter), IntLiteral(Position, 1)));
    Last = Statements.InsertAfter(Last, Declaration(Position, tyComplex, std::move(Values)));
    Last = Statements.InsertAfter(
        Last, Binary(Position, boAssign, Declaration(Position, tyInt, Variable(Position, OldZIndex)),
                     IntLiteral(Position, 0)));
    Statements.InsertAfter(Last, Binary(Position, boAssign, Element(Position, IntLiteral(Position, 0)),
                                        Predefined(Position, preZ)));
  }
  if (TExpressionNode* Loop = FindOrOpenSection(Statements, FLoopSection, {FFinalSection})) {
    const TSourcePosition Position = Loop->Expression->GetPosition();
    TExpressionNode* Last = SectionEnd(Loop);
    // The index goes up before the store; the other way round, the first pass would overwrite the
    // starting value in element 0.
    Last = Statements.InsertAfter(
        Last, Binary(Position, boAssign, Variable(Position, OldZIndex),
                     Binary(Position, boAdd, Variable(Position, OldZIndex), IntLiteral(Position, 1))));
    Statements.InsertAfter(Last, Binary(Position, boAssign, Element(Position, Variable(Position, OldZIndex)),
                                        Predefined(Position, preZ)));
  }
}

std::unique_ptr<TCompilerConfiguration> CreateFormulaConfiguration() {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  // INIT has to be added first: LeadingSectionFor answers with the first name when a label is none
  // of the three.
  C.AddLeadingSection("INIT");
  C.AddLeadingSection("GLOBAL");
  C.AddLeadingSection("BUILTIN");
  C.SetStartSectionName("INIT");
  C.SetColonSectionName("LOOP");
  C.SetBailoutSectionName("BAILOUT");
  // Lets a formula write z in either letter case for #z.
  C.AddPredefinedAlias("Z", preZ);

  AddSharedStart(C);
  AddNewSection(C, "INIT", stCode, CodeReadable, {preZ});
  AddNewSection(C, "LOOP", stCode, CodeReadable, {preZ});
  AddNewSection(C, "BAILOUT", stBoolExpr, CodeReadable, {preZ});

  // The perturbation and SA sections read what the other code sections read, except #random and
  // #screenpixel, and each pair adds symbols of its own that it may also write.
  const TPredefinedSet PerturbReadable = CodeReadable - TPredefinedSet{preRandom, preScreenPixel};
  for (const char* Name : {"PERTURBINIT", "PERTURBLOOP"})
    AddNewSection(C, Name, stCode, PerturbReadable + TPredefinedSet{preDZ, preDPixel}, {preDZ})->SetPerturbation(1);
  TFormulaSection* SALoop = nullptr;
  for (const char* Name : {"SAINIT", "SALOOP"}) {
    // After the loop SALoop points to SALOOP, the last code section, which gets a second follower
    // below.
    SALoop = AddNewSection(C, Name, stCode, PerturbReadable + TPredefinedSet{preSA1, preSA2, preSA3},
                           {preSA1, preSA2, preSA3});
    SALoop->SetPerturbation(1);
  }

  TFormulaSection* Default = AddDefaultSection(C);
  Default->AddSetting("PERTURB", tyBool);
  // Added without a parent, SWITCH becomes a child of DEFAULT. The two links below add the way
  // from SALOOP straight to SWITCH and the way from SWITCH back to DEFAULT. That closes a cycle,
  // which the section analyzer copes with because it never enters a section twice.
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

// Outside and inside colorings get the same sections and symbols; Type is only recorded in the
// configuration.
std::unique_ptr<TCompilerConfiguration> CreateColoringConfiguration(TColoringFormulaType Type) {
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  TCompilerConfiguration& C = *Configuration;
  C.SetColoringFormulaType(Type);
  C.AddLeadingSection("INIT");
  C.AddLeadingSection("GLOBAL");
  C.SetStartSectionName("FINAL");

  AddSharedStart(C);
  // The three pointers are kept for the handler below. They stay valid while more sections are
  // added, because the configuration holds each section through a pointer of its own.
  TFormulaSection* Init = AddNewSection(C, "INIT", stCode, CodeReadable, {});
  TFormulaSection* Loop = AddNewSection(C, "LOOP", stCode, CodeReadable, {});
  // The only coloring section that may read #numiter and the only one that may write a result:
  // #index, #color or #solid.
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
  // The usual code symbols without #z and #maxiter. The section changes the point through #pixel
  // and may set #solid.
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
  // AddSharedStart isn't used, as classes have no GLOBAL section, so the calculation constants are
  // added here.
  C.AddConstantPredefined(CalculationConstants);

  // The three sections form a chain: an entry may leave out any of them but has to keep this
  // order, so PUBLIC can't follow PRIVATE. None may write a predefined symbol.
  AddNewSection(C, "PUBLIC", stCode, CodeReadable, {})->SetVisibility(mvPublic);
  AddNewSection(C, "PROTECTED", stCode, CodeReadable, {})->SetVisibility(mvProtected);
  AddNewSection(C, "PRIVATE", stCode, CodeReadable, {})->SetVisibility(mvPrivate);
  // Added directly because AddDefaultSection would also declare PRECISION, which isn't among the
  // settings that ReadClassSettings reads.
  AddNewSection(C, "DEFAULT", stParamSettings, {}, {});
  return Configuration;
}
