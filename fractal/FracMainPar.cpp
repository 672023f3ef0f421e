// The "fractal" section, the comments and the credits of the document.
//
// Temporary bodies: reading, writing and the credits upkeep are being built
// on their own branch and replace this file. Until then the operations that
// construction and the update protocol need do their plain part, the others
// raise.

#include "fractal/FracMain.h"

#include "general/GenSetup.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

[[noreturn]] void NotBuilt(const char* Name) {
  throw Exception(std::string("The document's ") + Name + " is not built yet");
}

std::string ConfiguredUserName() {
  TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetGeneral()->Owner : std::string();
}

}  // namespace

void TCustomFractal::ReadPar(TParReader& /*Reader*/, TFractalLoadOptions /*Options*/,
                             TLoadProgressCallback /*Progress*/, void* /*ProgressData*/) {
  NotBuilt("parameter reader");
}

void TCustomFractal::WritePar(TParWriter& /*Writer*/, TFractalSaveOptions /*Options*/) {
  NotBuilt("parameter writer");
}

std::string TCustomFractal::ExpandCommentLine(const std::string& /*Line*/) { NotBuilt("comment expansion"); }

void TCustomFractal::ResetDefaults(TFractalLoadOptions Options) {
  BeginUpdate();
  try {
    if (Options.Contains(flLoadResolution)) FResolution->SetText(DefaultFractalResolutionText);
    if (Options.Contains(flLoadGamma)) FGamma->SetText(DefaultFractalGammaText);
    if (!IsRestoringUndo()) ResetCredits();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomFractal::ResetComments() {
  TConfigManager* Manager = GetConfigManager();
  SetComments(Manager != nullptr ? Manager->GetFractal()->GetDefaultComments() : std::string());
}

void TCustomFractal::ResetCredits() {
  BeginUpdate();
  try {
    SetAuthor(ConfiguredUserName());
    FCredits.front()->SetDate(Now());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomFractal::SetAuthor(const std::string& Name) {
  if (FCredits.size() == 1) {
    FCredits.front()->SetName(Name);
  } else {
    FCredits.clear();
    FCredits.push_back(std::make_unique<TFractalCredit>(Name, Now()));
  }
  Changed(fhUpdate, std::string());
}

void TCustomFractal::SetCreated(const std::string& /*Text*/) { NotBuilt("credits reader"); }

void TCustomFractal::SetCreditsText(const std::string& /*Text*/) { NotBuilt("credits reader"); }

std::string TCustomFractal::GetCreditsText() { NotBuilt("credits writer"); }

void TCustomFractal::UpdateCredits() {}
