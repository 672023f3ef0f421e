#include "fractal/FracAbstractFormula.h"

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The part after the last folder delimiter.
std::string FileNameOf(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

std::unique_ptr<TCompilerConfiguration> CreateFormulaSlotConfiguration(
    std::unique_ptr<TFormulaSection>& DefaultSection) {
  const TPredefinedSet Constants{preMaxIter, preScreenMax, preWidth, preHeight, preCenter,
                                 preMagn,    preAngle,     preStretch, preSkew, preCalculationPurpose};
  auto Configuration = std::make_unique<TCompilerConfiguration>();
  auto Global = std::make_unique<TFormulaSection>("GLOBAL", stGlobalCode);
  Global->AddReadable(Constants + TPredefinedSet{prePi, preE, preRandomRange});
  Configuration->AddSection(std::move(Global));
  Configuration->AddConstantPredefined(Constants);
  DefaultSection = std::make_unique<TFormulaSection>("DEFAULT", stParamSettings);
  DefaultSection->AddSetting("PRECISION", tyInt);
  return Configuration;
}

TAbstractFormula::TAbstractFormula(TAnimationContainer* Owner, TCompilerConfiguration* Configuration,
                                   TFileTypeId FileType)
    : TCompiler(Owner, Configuration), FFileTypeId(FileType) {
  if (GetExecutableCodeAssemblerClass()->Create != nullptr)
    FGlobalCode = GetExecutableCodeAssemblerClass()->Create(GetFloatConfiguration());
}

TAbstractFormula::~TAbstractFormula() { FGlobalCode.reset(); }

const TFileType* TAbstractFormula::GetFileType() const { return GetFileTypes().GetFileType(FFileTypeId); }

void TAbstractFormula::LoadFromPar(TParReader&) {}
void TAbstractFormula::SaveToPar(TParWriter& Writer) { WritePar(Writer, {}); }
void TAbstractFormula::WritePar(TParWriter&, TFormulaSaveOptions) {}
void TAbstractFormula::SelectEntry(TParReader*, const std::string&, const std::string&, TClassParam*, bool) {}
void TAbstractFormula::SelectImage(TParReader*, const std::string&, TClassParam*) {}
bool TAbstractFormula::ReadParamItem(TParReader&, const std::string&, TParamList*) { return false; }
void TAbstractFormula::WriteParams(TParWriter&, TParamList*, TFormulaSaveOptions, const std::string&) {}
void TAbstractFormula::ReadPlugInPar(TParReader&, TClassParam*) {}
void TAbstractFormula::WritePlugInPar(TParWriter&, TClassParam*) {}

void TAbstractFormula::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TAbstractFormula::SetTitle(const std::string& Value) {
  if (Value == FTitle && Value == FCaption) return;
  FTitle = Value;
  FCaption = Value;
  Changed();
}

std::string TAbstractFormula::GetParamPath(TParam*) { return std::string(); }
TParam* TAbstractFormula::FindParamByPath(const std::string&) { return nullptr; }
void TAbstractFormula::AssignConfiguration(TFloatConfiguration*, TFormulaConstants*) {}
void TAbstractFormula::ExecuteGlobal(TCommonFractalVars*) {}
void TAbstractFormula::LinkSectionCode(TExecutableCodeAssembler*, TRoutineAssembler*, bool) {}

std::string TAbstractFormula::MakeStoredFileName(const std::string& Path, TFormulaSaveOptions Options) {
  if (Options.Contains(fsSaveRelativePaths)) return FileNameOf(Path);
  return Path;
}

void TAbstractFormula::ApplySetting(const std::string&, TConstant*) {}
void TAbstractFormula::CodeCompiled() {}
void TAbstractFormula::ReadSettings() {}
void TAbstractFormula::ReadDefaultSettings(TFormulaSettingReader&) {}

bool TAbstractFormula::ReadParamValue(TParReader&, const std::string&, TParamCategory, TParamList*) { return false; }
void TAbstractFormula::ReadParamKind(TParReader&, TParam*) {}
