#include "entries/CompPersistent.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <string_view>

#include "animation/AnimClasses.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonUtils.h"
#include "general/GenColor.h"

namespace {

constexpr int32_t MaxLineLength = 70;
constexpr char Indent[] = "  ";

std::atomic<TClipboardTextReader> ClipboardTextReader{nullptr};

bool IsBlankOrTab(char C) { return C == ' ' || C == '\t'; }

// A byte that continues a UTF-8 sequence; every other byte starts a character.
bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

int32_t CharacterCount(const std::string& Text, size_t From = 0) {
  int32_t Count = 0;
  for (size_t I = From; I < Text.size(); ++I)
    if (!IsContinuationByte(Text[I])) ++Count;
  return Count;
}

// The byte index of the character Count characters after the one at From,
// or the text's size when the text ends before it.
size_t AdvanceCharacters(const std::string& Text, size_t From, int32_t Count) {
  size_t I = From;
  while (Count > 0 && I < Text.size()) {
    ++I;
    while (I < Text.size() && IsContinuationByte(Text[I])) ++I;
    --Count;
  }
  return I;
}

// The text reads back to X through the reader's conversion.
bool ReadsBackAs(const std::string& Text, double X) {
  long double Back;
  if (!TextToExtended(Text, Back, FormatSettings)) return false;
  return static_cast<double>(Back) == X;
}

// X (finite) with Precision significant digits (0: the fewest that
// identify the double), correctly rounded, in the general float form of the
// run-time library with its fifteen digits: plain digits while the point
// lies within them, else one digit, the rest after the point and "E" with
// the exponent.
std::string FormatFloatDigits(double X, int Precision, int& Count) {
  char Buffer[64];
  const std::to_chars_result Result =
      Precision == 0 ? std::to_chars(Buffer, Buffer + sizeof Buffer, X, std::chars_format::scientific)
                     : std::to_chars(Buffer, Buffer + sizeof Buffer, X, std::chars_format::scientific, Precision - 1);
  const std::string_view Scientific(Buffer, static_cast<size_t>(Result.ptr - Buffer));
  const size_t Mark = Scientific.find('e');
  std::string Digits;
  bool Negative = false;
  for (char C : Scientific.substr(0, Mark)) {
    if (C == '-') Negative = true;
    if (C >= '0' && C <= '9') Digits.push_back(C);
  }
  int Exponent = 0;
  std::from_chars(Scientific.data() + Mark + 1 + (Scientific[Mark + 1] == '+' ? 1 : 0),
                  Scientific.data() + Scientific.size(), Exponent);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

  std::string Text = Negative ? "-" : "";
  Count = static_cast<int>(Digits.size());
  if (Digits == "0") return Text + "0";
  // Digits before the point.
  const int Point = Exponent + 1;
  if (Point > 15 || Point < -3) {
    Text += Digits[0];
    if (Count > 1) Text += "." + Digits.substr(1);
    Text += "E" + std::to_string(Exponent);
  } else if (Point <= 0) {
    Text += "0." + std::string(static_cast<size_t>(-Point), '0') + Digits;
  } else if (Point >= Count) {
    Text += Digits + std::string(static_cast<size_t>(Point - Count), '0');
  } else {
    Text += Digits.substr(0, static_cast<size_t>(Point)) + "." + Digits.substr(static_cast<size_t>(Point));
  }
  return Text;
}

std::string FloatToParText(double X) {
  // A NaN or an infinity: the run-time library's text of it.
  if (!std::isfinite(X)) return ExtendedToStr(X);
  // The shortest digits that identify the double; the reader's conversion
  // is not always correctly rounded, so a text it would misread gets more
  // digits until it reads back.
  int Shortest, Count;
  std::string Text = FormatFloatDigits(X, 0, Shortest);
  if (ReadsBackAs(Text, X)) return Text;
  for (int Precision = Shortest + 1; Precision <= 17; ++Precision) {
    std::string Longer = FormatFloatDigits(X, Precision, Count);
    if (ReadsBackAs(Longer, X)) return Longer;
  }
  return Text;
}

}  // namespace

std::string InvalidParFileMessage(int32_t Line, int32_t Column) {
  return Format("Invalid parameter set. The first error \r\nwas encountered at position (%d:%d).",
                {Line, Column});
}

void SetClipboardTextReader(TClipboardTextReader Reader) { ClipboardTextReader.store(Reader); }

bool ReadClipboardText(std::string& Text) {
  TClipboardTextReader Reader = ClipboardTextReader.load();
  Text.clear();
  return Reader != nullptr && Reader(Text);
}

// ---------------------------------------------------------------- reader

void TParReader::LoadFromFile(TParReader& Reader, const std::string& FileName, const std::string& EntryName) {
  TEntryFile* File;
  int32_t Index;
  FileManager()->OpenEntry(FileName, EntryName, File, Index, ekEntry);
  try {
    TEntryStream& Stream = Reader;
    File->LoadEntryStream(Stream, Index);
  } catch (...) {
    File->unlock();
    File->Release();
    throw;
  }
  File->unlock();
  File->Release();
}

std::string TParReader::ClipboardEntryText() {
  std::string Text;
  if (!ReadClipboardText(Text) || Text.empty()) throw EInvalidOperation("Clipboard is empty");
  ConvertToEntryCodePage(Text);
  return Text;
}

std::string TParReader::ReadItem() {
  FSection.clear();
  for (;;) {
    if (Eof()) return std::string();
    const char C = CurrentChar();
    if (IsBlankOrTab(C)) {
      NextChar();
    } else if (C == ';') {
      NextLine();
    } else {
      break;
    }
  }

  FSection.push_back(CurrentChar());
  NextChar();
  for (;;) {
    if (Eof()) break;
    const char C = CurrentChar();
    if (IsBlankOrTab(C) || C == ':' || C == '=') break;
    FSection.push_back(C);
    NextChar();
  }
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
  FQuoted = false;
  if (CurrentChar() != '=') return Name;
  NextChar();
  // "name=" at the very end has lost its value.
  if (Eof()) return std::string();

  if (CurrentChar() == '"') {
    FQuoted = true;
    NextChar();
    while (!Eof() && CurrentChar() != '"') {
      FValue.push_back(CurrentChar());
      NextChar();
    }
    if (!Eof()) NextChar();
  } else {
    while (!Eof() && !IsBlankOrTab(CurrentChar())) {
      FValue.push_back(CurrentChar());
      NextChar();
    }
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

bool TParReader::ReadAnimatedObject(IAnimatedObject* Value) {
  if (Value == nullptr) return false;
  // The colour kind refuses a text with the run-time library's conversion
  // error rather than an animation error; both are a bad value in the text.
  try {
    if (FCurrentValuesOnly)
      Value->SetValueText(FValue);
    else
      Value->SetAsText(FValue);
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

// ---------------------------------------------------------------- writer

void TParWriter::ResetPendingLine() {
  FPendingLine = Indent;
  FPendingLength = 2;
}

void TParWriter::WriteLine(const std::string& Line, bool Continued) {
  Seek(0, soEnd);
  WriteBuffer(Line.data(), static_cast<int64_t>(Line.size()));
  // A line that ends in a backslash of its own (a value or a comment ending
  // in one) would join the next line when read. A continuation onto an
  // empty line keeps the backslash and gives back the line end as a blank.
  if (!Continued) {
    size_t End = Line.size();
    while (End > 0 && IsBlankOrTab(Line[End - 1])) --End;
    if (End > 0 && Line[End - 1] == '\\') WriteBuffer("\\\r\n", 3);
  }
  WriteBuffer("\r\n", 2);
}

void TParWriter::FlushPendingLine() {
  if (FPendingLength > 2) WriteLine(FPendingLine, false);
  ResetPendingLine();
}

void TParWriter::WriteSection(const std::string& Name) {
  FlushPendingLine();
  WriteLine(Name + ":", false);
}

void TParWriter::WriteComment(const std::string& Text) {
  FlushPendingLine();
  WriteLine("; " + Text, false);
}

void TParWriter::WriteItem(const std::string& Item) {
  if (FFinished) return;
  const int32_t ItemLength = CharacterCount(Item);
  if (FPendingLength > 2 && FPendingLength + ItemLength >= MaxLineLength) {
    WriteLine(FPendingLine, false);
    ResetPendingLine();
  } else if (FPendingLine.empty()) {
    ResetPendingLine();
  } else if (FPendingLine.back() != ' ') {
    FPendingLine.push_back(' ');
    ++FPendingLength;
  }

  size_t C = 0;
  for (;;) {
    // I: the first character that does not fit on the line.
    size_t I = AdvanceCharacters(Item, C, MaxLineLength - FPendingLength);
    if (I >= Item.size()) {
      FPendingLine.append(Item, C, std::string::npos);
      FPendingLength += CharacterCount(Item, C);
      return;
    }
    // The next line must not start with white space, which the reader
    // drops as indentation: break before the run of blanks, or after it
    // when it reaches back to the start of this piece.
    if (IsBlankOrTab(Item[I])) {
      size_t J = I;
      while (J > C && IsBlankOrTab(Item[J])) {
        do --J;
        while (J > C && IsContinuationByte(Item[J]));
      }
      if (J > C) {
        I = J;
      } else {
        while (I < Item.size() && IsBlankOrTab(Item[I])) ++I;
      }
    }
    FPendingLine.append(Item, C, I - C);
    FPendingLine.push_back('\\');
    WriteLine(FPendingLine, true);
    ResetPendingLine();
    C = I;
  }
}

void TParWriter::Finish() {
  if (FFinished) return;
  FlushPendingLine();
  FFinished = true;
}

void TParWriter::WriteString(const std::string& Name, const std::string& Value) {
  WriteItem(Name + "=" + Value);
}

void TParWriter::WriteQuoted(const std::string& Name, const std::string& Value) {
  std::string Item = Name + "=\"";
  for (char C : Value)
    if (C != '"') Item.push_back(C);
  Item.push_back('"');
  WriteItem(Item);
}

void TParWriter::WriteBool(const std::string& Name, bool B) { WriteString(Name, B ? "yes" : "no"); }

void TParWriter::WriteInteger(const std::string& Name, int32_t N) { WriteString(Name, IntToStr(N)); }

void TParWriter::WriteFloat(const std::string& Name, double X) { WriteString(Name, FloatToParText(X)); }

void TParWriter::WriteColor(const std::string& Name, uint32_t C) { WriteString(Name, ColorToStr(C)); }

bool TParWriter::WriteAnimatedObject(const std::string& Name, IAnimatedObject* Value) {
  if (Value == nullptr) return false;
  WriteString(Name, FCurrentValuesOnly ? Value->GetValueText() : Value->GetAsText());
  return true;
}

void TParWriter::WriteAnimatedObjectKeys(const std::string& Name, IAnimatedObject* Value) {
  if (FCurrentValuesOnly || Value == nullptr) return;
  if (Value->GetState().Contains(asAnimated)) WriteString(Name, Value->GetAsText());
}

void TParWriter::WriteAnimatedColor(const std::string& Name, IColorValue* Value) {
  if (!WriteAnimatedForm(Name, Value)) WriteColor(Name, Value->GetValue());
}

void TParWriter::WriteAnimatedFloat(const std::string& Name, IFloatValue* Value) {
  if (!WriteAnimatedForm(Name, Value)) WriteString(Name, Value->GetText());
}

void TParWriter::WriteAnimatedInteger(const std::string& Name, IOrdinalValue* Value) {
  if (!WriteAnimatedForm(Name, Value)) WriteInteger(Name, Value->GetValue());
}

void TParWriter::WriteAnimatedComplex(const std::string& Name, IComplexValue* Value) {
  if (!WriteAnimatedForm(Name, Value)) WriteString(Name, Value->GetRealText() + "/" + Value->GetImagText());
}

void TParWriter::WriteAnimatedColorDefault(const std::string& Name, IColorValue* Value, uint32_t Default) {
  if (SameColor(Value->GetValue(), Default))
    WriteAnimatedKeys(Name, Value);
  else
    WriteAnimatedColor(Name, Value);
}

void TParWriter::WriteAnimatedFloatDefault(const std::string& Name, IFloatValue* Value, double Default) {
  // Compared in the value's own precision: a value that differs from the
  // default only beyond a double's digits is still written.
  if (Value->GetValue() == static_cast<long double>(Default))
    WriteAnimatedKeys(Name, Value);
  else
    WriteAnimatedFloat(Name, Value);
}

void TParWriter::WriteAnimatedIntegerDefault(const std::string& Name, IOrdinalValue* Value, int32_t Default) {
  if (Value->GetValue() == Default)
    WriteAnimatedKeys(Name, Value);
  else
    WriteAnimatedInteger(Name, Value);
}

std::string TParWriter::GetText() const {
  const auto& Bytes = GetBytes();
  return std::string(Bytes.begin(), Bytes.end());
}

std::string TParWriter::GetAsEntry(const std::string& Name, TEntrySaveCompression Compression) {
  if (!FFinished) return std::string();
  TEntryWriter Writer;
  Writer.AppendEntry(*this, Name, "", Compression, ekEntry);
  return Writer.GetText();
}

void TParWriter::SaveAsEntry(TStream& Stream, const std::string& Name) {
  if (!FFinished) return;
  TEntryWriter Writer;
  Writer.AppendEntry(*this, Name, "", ecUncompressed, ekEntry);
  Writer.WriteTo(Stream);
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
