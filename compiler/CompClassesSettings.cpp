/*
 * Holds settings as parsed, hands them out by name with checks, and tracks nested conditional
 * directives. A read looks its setting up, marks it used and then tests specifier and literal
 * type, so CheckAllUsed must come after the last read. The marks run parallel to the list by
 * index; deleting a setting while a reader is in use would shift them onto other settings. The
 * conditional stack shares no state with the settings.
 */
#include "compiler/CompClassesSettings.h"

#include "compiler/CompErrors.h"
#include "compiler/CompLiteralsKinds.h"
#include "general/GenValues.h"

// TFormulaSetting

TFormulaSetting::TFormulaSetting(std::string Name, const TSourcePosition& Position, std::vector<std::string> Values)
    : FValues(std::move(Values)), FName(std::move(Name)), FPosition(Position), FSpecifier(fssEnum) {}

TFormulaSetting::TFormulaSetting(std::string Name, const TSourcePosition& Position, std::unique_ptr<TLiteral> Literal)
    : FName(std::move(Name)), FLiteral(std::move(Literal)), FPosition(Position), FSpecifier(fssLiteral) {
  // The test reads the member because the parameter of nearly the same name has already been moved
  // from and is empty here.
  if (!FLiteral) throw EInternalCompilerError("TFormulaSetting.Create: Literal expected");
}

TFormulaSetting::TFormulaSetting(std::string Name, const TSourcePosition& Position, TPredefined Predefined)
    : FName(std::move(Name)), FPosition(Position), FPredefined(Predefined), FSpecifier(fssPredefined) {}

TFormulaSetting::TFormulaSetting(std::string Name, const TSourcePosition& Position, std::string Text,
                                 TFormulaSettingSpecifier Specifier)
    : FName(std::move(Name)), FPosition(Position), FSpecifier(Specifier), FText(std::move(Text)) {
  // Any other specifier would point readers at a value field that this constructor leaves unset.
  if (Specifier != fssString && Specifier != fssIdentifier && Specifier != fssParameter)
    throw EInternalCompilerError("TFormulaSetting.Create: Invalid specifier for a text setting");
}

TFormulaSetting::~TFormulaSetting() = default;

// TFormulaSettingList

int32_t TFormulaSettingList::Add(std::unique_ptr<TFormulaSetting> Setting) {
  // Refusing null here lets IndexOfName and the readers dereference every item without a test.
  if (!Setting) throw EInternalCompilerError("TFormulaSettingList.Add: Setting expected");
  FItems.push_back(std::move(Setting));
  return GetCount() - 1;
}

TFormulaSetting* TFormulaSettingList::GetSetting(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<size_t>(Index)].get();
}

// Later settings move down by one index, so a loop that deletes must look at the same index again.
void TFormulaSettingList::Delete(int32_t Index) {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  FItems.erase(FItems.begin() + Index);
}

// A negative start counts as 0, and a start at or past the end gives -1. To step through settings
// of the same name, pass the previous result plus 1.
int32_t TFormulaSettingList::IndexOfName(const std::string& Name, int32_t StartIndex) const {
  for (int32_t I = StartIndex < 0 ? 0 : StartIndex; I < GetCount(); ++I)
    if (SameText(FItems[static_cast<size_t>(I)]->GetName(), Name)) return I;
  return -1;
}

// TFormulaSettingReader

TFormulaSettingReader::TFormulaSettingReader(TFormulaSettingList* Settings)
    : FUsed(Settings ? static_cast<size_t>(Settings->GetCount()) : 0, 0), FSettings(Settings) {}

// Marks only the first setting of a name. If a name is given twice, at indexes 0 and 1, each read
// takes index 0, and CheckAllUsed then raises at the position of index 1.
TFormulaSetting* TFormulaSettingReader::Find(const std::string& Name) {
  if (!FSettings) return nullptr;
  const int32_t Index = FSettings->IndexOfName(Name, 0);
  if (Index < 0) return nullptr;
  // The list may have grown since the reader was made.
  if (static_cast<size_t>(Index) >= FUsed.size()) FUsed.resize(static_cast<size_t>(FSettings->GetCount()), 0);
  FUsed[static_cast<size_t>(Index)] = 1;
  return FSettings->GetSetting(Index);
}

TLiteral* TFormulaSettingReader::LiteralOf(const TFormulaSetting& Setting) {
  if (Setting.GetSpecifier() != fssLiteral || !Setting.GetLiteral())
    throw ECompileError(ceInvalidSetting, Setting.GetPosition());
  return Setting.GetLiteral();
}

bool TFormulaSettingReader::ReadBool(const std::string& Name, bool Default) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) return Default;
  auto* Literal = dynamic_cast<TBoolLiteral*>(LiteralOf(*Setting));
  if (!Literal) throw ECompileError(ceTypeError, Setting->GetPosition());
  return Literal->GetValue();
}

int32_t TFormulaSettingReader::ReadInteger(const std::string& Name, int32_t Default, int32_t Minimum,
                                           int32_t Maximum) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) return Default;
  auto* Literal = dynamic_cast<TIntLiteral*>(LiteralOf(*Setting));
  if (!Literal) throw ECompileError(ceTypeError, Setting->GetPosition());
  // Both bounds are allowed values: with Minimum 1 and Maximum 10, a literal 10 passes and 11
  // raises ceLiteralOutOfRange.
  if (Literal->GetValue() < Minimum || Literal->GetValue() > Maximum)
    throw ECompileError(ceLiteralOutOfRange, Setting->GetPosition());
  return Literal->GetValue();
}

void TFormulaSettingReader::ReadFloat(const std::string& Name, const std::string& DefaultText, IFloatValue& Value) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) {
    Value.SetText(DefaultText);
    return;
  }
  TLiteral* Literal = LiteralOf(*Setting);
  if (Literal->GetType() != tyFloat && Literal->GetType() != tyInt)
    throw ECompileError(ceTypeError, Setting->GetPosition());
  // The number travels as text, not through a native floating-point type, so no digits are lost
  // before Value converts it.
  Value.SetText(Literal->GetText());
}

void TFormulaSettingReader::ReadComplex(const std::string& Name, const std::string& DefaultReal,
                                        const std::string& DefaultImag, IComplexValue& Value) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) {
    Value.SetText(DefaultReal, DefaultImag);
    return;
  }
  auto* Literal = dynamic_cast<TComplexLiteral*>(LiteralOf(*Setting));
  if (!Literal) throw ECompileError(ceTypeError, Setting->GetPosition());
  Literal->AssignTo(Value);
}

std::string TFormulaSettingReader::ReadString(const std::string& Name, const std::string& Default) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) return Default;
  if (Setting->GetSpecifier() != fssString) throw ECompileError(ceInvalidSetting, Setting->GetPosition());
  return Setting->GetText();
}

std::string TFormulaSettingReader::ReadIdentifier(const std::string& Name, const std::string& Default) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) return Default;
  if (Setting->GetSpecifier() != fssIdentifier) throw ECompileError(ceInvalidSetting, Setting->GetPosition());
  return Setting->GetText();
}

// Compares the setting's text with one trimmed choice after another, counting commas as it goes.
// With Choices "Off, Linear, Cubic" and the text "cubic", Index runs 0, 1, 2 and the answer is 2.
// The order of Choices therefore fixes the numbers that callers receive. Default is returned as
// given and need not be a valid index.
int32_t TFormulaSettingReader::ReadEnum(const std::string& Name, const std::string& Choices, int32_t Default) {
  TFormulaSetting* Setting = Find(Name);
  if (!Setting) return Default;
  if (Setting->GetSpecifier() != fssIdentifier) throw ECompileError(ceInvalidSetting, Setting->GetPosition());
  int32_t Index = 0;
  size_t Start = 0;
  for (;;) {
    const size_t Comma = Choices.find(',', Start);
    const std::string Choice =
        Trim(std::string_view(Choices).substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start));
    if (SameText(Choice, Setting->GetText())) return Index;
    // The end is tested after the comparison because the last choice has no comma behind it.
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
    ++Index;
  }
  // A name outside Choices is an error; Default stands in only for an absent setting.
  throw ECompileError(ceInvalidSetting, Setting->GetPosition());
}

void TFormulaSettingReader::CheckAllUsed() const {
  if (!FSettings) return;
  // An index beyond the marks belongs to a setting added after the reader was made and not read
  // since, so it counts as unused.
  for (int32_t I = 0; I < FSettings->GetCount(); ++I)
    if (static_cast<size_t>(I) >= FUsed.size() || !FUsed[static_cast<size_t>(I)])
      throw ECompileError(ceInvalidSetting, FSettings->GetSetting(I)->GetPosition());
}

// TConditionalDefineList

void TConditionalDefineList::IfDef(bool Defined) { FItems.push_back(std::make_unique<TConditionalDefine>(Defined)); }

// The first argument has no effect on the result, since the always-inactive flag alone makes
// IsActive false in both branches.
void TConditionalDefineList::PushInactive() {
  FItems.push_back(std::make_unique<TConditionalDefine>(false, true));
}

// Only flips a flag; IsActive then compares it with the condition. After IfDef(true) the text is
// active, and ElseBranch makes both flags true and so switches it off; after IfDef(false) it goes
// the other way round.
void TConditionalDefineList::ElseBranch(const TSourcePosition& Position) {
  if (FItems.empty()) throw ECompileError(ceDirectiveElseMisplaced, Position);
  TConditionalDefine& Top = *FItems.back();
  if (Top.GetInElseBranch()) throw ECompileError(ceDirectiveElseAfterElse, Position);
  Top.SetInElseBranch(true);
}

void TConditionalDefineList::EndIf(const TSourcePosition& Position) {
  if (FItems.empty()) throw ECompileError(ceDirectiveEndIfMisplaced, Position);
  FItems.pop_back();
  // Closing the outermost conditional also gives back the vector's storage, which pop_back keeps.
  if (FItems.empty()) Clear();
}

// Looking at the innermost entry is enough only if conditionals met in inactive text are opened
// with PushInactive. IfDef(true) there would make the text active again.
bool TConditionalDefineList::IsActive() const { return FItems.empty() || FItems.back()->IsActive(); }

void TConditionalDefineList::Clear() { std::vector<std::unique_ptr<TConditionalDefine>>().swap(FItems); }
