#include "entries/CompPersistent.h"

#include <algorithm>
#include <string_view>

#include "animation/AnimClasses.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonUtils.h"
#include "general/GenColor.h"

namespace {

bool PersistentIsBlankOrTab(char C) { return C == ' ' || C == '\t'; }

}  // namespace

std::string InvalidParFileMessage(int32_t Line, int32_t Column) {
  return Format("Invalid parameter set. The first error \r\nwas encountered at position (%d:%d).",
                {Line, Column});
}

// ---------------------------------------------------------------- reader

template <class F>
void TParReader::ReadRun(std::string& Out, F Stop) {
  const std::string& Text = GetText();
  const int32_t Length = GetLength();
  while (!Eof()) {
    const char C = CurrentChar();
    if (Stop(C)) return;
    Out.push_back(C);
    const int32_t Position = GetPosition();
    NextChar();
    // A step of exactly one byte from a byte read as it stands passed no
    // line end and no continuation: the current character is the byte
    // there. (From the blank of a line end, the step over a following
    // one-byte line end is one byte too; the byte it started from then is a
    // line end.) From it up to the next byte that ends the run or that the
    // stream treats specially (tab, line end, backslash), the bytes are read
    // as they stand.
    const char From = Text[static_cast<size_t>(Position)];
    if (GetPosition() != Position + 1 || From == '\r' || From == '\n') continue;
    int32_t End = Position + 1;
    while (End < Length) {
      const char B = Text[static_cast<size_t>(End)];
      if (B == '\\' || B == '\t' || B == '\r' || B == '\n' || Stop(B)) break;
      ++End;
    }
    Out.append(Text, static_cast<size_t>(Position + 1), static_cast<size_t>(End - Position - 1));
    for (int32_t I = Position + 1; I < End; ++I) NextChar();
  }
}

std::string TParReader::ReadItem() {
  FSection.clear();
  for (;;) {
    if (Eof()) return std::string();
    const char C = CurrentChar();
    if (PersistentIsBlankOrTab(C)) {
      NextChar();
    } else if (C == ';') {
      NextLine();
    } else {
      break;
    }
  }

  FItemLine = GetLine();
  FItemColumn = GetColumn();
  FSection.push_back(CurrentChar());
  NextChar();
  ReadRun(FSection, [](char C) { return PersistentIsBlankOrTab(C) || C == ':' || C == '='; });
  // A token that ends the text is neither a label nor an item.
  if (Eof()) {
    FSection.clear();
    return std::string();
  }
  if (CurrentChar() == ':') {
    NextChar();
    return std::string();
  }

  std::string Name = LowerCase(FSection);
  FSection.clear();
  FValue.clear();
  // Without "=" the item has an empty value; Quoted tells of the last value
  // actually read.
  if (CurrentChar() != '=') return Name;
  NextChar();
  // "name=" at the very end has lost its value.
  if (Eof()) return std::string();

  if (CurrentChar() == '"') {
    FQuoted = true;
    NextChar();
    ReadRun(FValue, [](char C) { return C == '"'; });
    if (!Eof()) NextChar();
  } else {
    FQuoted = false;
    ReadRun(FValue, [](char C) { return PersistentIsBlankOrTab(C); });
  }

  if (FCurrentValuesOnly) {
    std::string First;
    int32_t Position = 1;
    ScanAnimatedValueText(First, FValue, Position, static_cast<int32_t>(FValue.size()));
    FValue = std::move(First);
  }
  return Name;
}

std::string TParReader::GetSection() const { return LowerCase(FSection); }

std::string TParReader::GetValueLowerCase() const { return LowerCase(FValue); }

bool TParReader::GetValueAsBool() {
  if (SameText(FValue, "yes")) return true;
  if (SameText(FValue, "no")) return false;
  RaiseInvalid();
}

int32_t TParReader::GetValueAsInteger() {
  try {
    return StrToInt(FValue);
  } catch (const EConvertError&) {
    RaiseInvalid();
  }
}

long double TParReader::GetValueAsFloat() {
  long double X;
  if (!TextToExtended(FValue, X, FormatSettings)) RaiseInvalid();
  return X;
}

uint32_t TParReader::GetValueAsColor() {
  try {
    return StrToColor(FValue);
  } catch (const EConvertError&) {
    RaiseInvalid();
  }
}

bool TParReader::ReadAnimatedObject(IAnimatedObject* Value, const std::string& Text) {
  if (Value == nullptr) return false;
  // The colour kind refuses a text with the run-time library's conversion
  // error rather than an animation error; both are a bad value in the text.
  try {
    if (FCurrentValuesOnly)
      Value->SetValueText(Text);
    else
      Value->SetAsText(Text);
  } catch (const EAnimationError&) {
    RaiseInvalid();
  } catch (const EConvertError&) {
    RaiseInvalid();
  }
  return true;
}

void TParReader::ReadAnimatedColor(IColorValue* Value) {
  if (!ReadAnimation(Value)) Value->SetValue(GetValueAsColor());
}

void TParReader::ReadAnimatedText(IFloatValue* Value) {
  if (!ReadAnimation(Value)) Value->SetText(FValue);
}

void TParReader::ReadAnimatedInteger(IOrdinalValue* Value) {
  if (!ReadAnimation(Value)) Value->SetValue(GetValueAsInteger());
}

void TParReader::ReadAnimatedComplex(IComplexValue* Value) {
  if (ReadAnimation(Value)) return;
  const size_t Slash = FValue.find('/');
  if (Slash == std::string::npos) RaiseInvalid();
  Value->SetText(FValue.substr(0, Slash), FValue.substr(Slash + 1));
}

void TParReader::RaiseInvalid() const {
  throw EInvalidParFile(InvalidParFileMessage(GetLine() + 1, GetColumn() + 1));
}

void TParReader::RaiseInvalidAt(int32_t Line, int32_t Column) {
  throw EInvalidParFile(InvalidParFileMessage(Line + 1, Column + 1));
}

// ---------------------------------------------------------------- container

std::string TAnimationPersistentContainer::SaveToText(const std::string& Name) {
  TParWriter Writer;
  SaveToPar(Writer);
  Writer.Finish();
  return Writer.GetAsEntry(Name, ecUncompressed);
}

std::string TAnimationPersistentContainer::SaveCurrentValuesToText(const std::string& Name) {
  TParWriter Writer;
  Writer.SetCurrentValuesOnly(true);
  SaveToPar(Writer);
  Writer.Finish();
  return Writer.GetAsEntry(Name, ecUncompressed);
}

void TAnimationPersistentContainer::LoadFromText(const std::string& Text) {
  auto Reader = TParReader::CreateFromText(Text);
  LoadFromPar(*Reader);
}

void TAnimationPersistentContainer::CopyFrom(TAnimationPersistentContainer& Source) {
  LoadFromText(Source.SaveToText("Default"));
}
