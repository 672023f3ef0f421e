// The writer of parameter text: items wrapped at the line width, numbers
// in the shortest form that reads back to the same value.
#include "entries/CompPersistent.h"

#include <algorithm>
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

bool PersistentWriterIsBlankOrTab(char C) { return C == ' ' || C == '\t'; }

// A byte that continues a UTF-8 sequence; every other byte starts a character.
bool IsContinuationByte(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

// Written without branches on the bytes, so the compiler turns it into
// vector code: most parameter text is ASCII and this runs for every item.
int32_t CharacterCount(const std::string& Text, size_t From = 0) {
  const char* P = Text.data();
  unsigned char High = 0;
  for (size_t I = From; I < Text.size(); ++I) High |= static_cast<unsigned char>(P[I]);
  if (High < 0x80) return static_cast<int32_t>(Text.size() - From);
  int32_t Count = 0;
  for (size_t I = From; I < Text.size(); ++I)
    Count += (static_cast<unsigned char>(P[I]) & 0xC0) != 0x80;
  return Count;
}

// The byte index of the character Count characters after the one at From,
// or the text's size when the text ends before it.
size_t AdvanceCharacters(const std::string& Text, size_t From, int32_t Count) {
  if (Count <= 0) return From;
  // Over ASCII bytes a character is a byte; the byte after them starts a
  // character too, as no sequence can begin before it.
  const size_t End = std::min(Text.size(), From + static_cast<size_t>(Count));
  unsigned char High = 0;
  const char* P = Text.data();
  for (size_t I = From; I < End; ++I) High |= static_cast<unsigned char>(P[I]);
  if (High < 0x80) return End;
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
    Text.push_back(Digits[0]);
    if (Count > 1) {
      Text.push_back('.');
      Text.append(Digits, 1);
    }
    Text.push_back('E');
    Text.append(std::to_string(Exponent));
  } else if (Point <= 0) {
    Text.append("0.");
    Text.append(static_cast<size_t>(-Point), '0');
    Text.append(Digits);
  } else if (Point >= Count) {
    Text.append(Digits);
    Text.append(static_cast<size_t>(Point - Count), '0');
  } else {
    Text.append(Digits, 0, static_cast<size_t>(Point));
    Text.push_back('.');
    Text.append(Digits, static_cast<size_t>(Point));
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

// ---------------------------------------------------------------- writer

void TParWriter::ResetPendingLine() {
  FPendingLine = Indent;
  FPendingLength = 2;
}

void TParWriter::WriteLine(std::string& Line, bool Continued) {
  // A line that ends in a backslash of its own (a value or a comment ending
  // in one) would join the next line when read. A continuation onto an
  // empty line keeps the backslash and gives back the line end as a blank.
  if (!Continued) {
    size_t End = Line.size();
    while (End > 0 && PersistentWriterIsBlankOrTab(Line[End - 1])) --End;
    if (End > 0 && Line[End - 1] == '\\') Line.append("\\\r\n");
  }
  Line.append("\r\n");
  Seek(0, soEnd);
  WriteBuffer(Line.data(), static_cast<int64_t>(Line.size()));
}

void TParWriter::FlushPendingLine() {
  if (FPendingLength > 2) WriteLine(FPendingLine, false);
  ResetPendingLine();
}

void TParWriter::WriteSection(const std::string& Name) {
  FlushPendingLine();
  std::string Line = Name + ":";
  WriteLine(Line, false);
}

void TParWriter::WriteComment(const std::string& Text) {
  FlushPendingLine();
  std::string Line = "; " + Text;
  WriteLine(Line, false);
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
    const int32_t Room = MaxLineLength - FPendingLength;
    // I: the first character that does not fit on the line. No more bytes
    // than fit are never more characters.
    size_t I = Item.size() - C <= static_cast<size_t>(std::max(Room, 0)) ? Item.size()
                                                                         : AdvanceCharacters(Item, C, Room);
    if (I >= Item.size()) {
      FPendingLine.append(Item, C, std::string::npos);
      FPendingLength += C == 0 ? ItemLength : CharacterCount(Item, C);
      return;
    }
    // The next line must not start with white space, which the reader
    // drops as indentation: break before the run of blanks, or after it
    // when it reaches back to the start of this piece.
    if (PersistentWriterIsBlankOrTab(Item[I])) {
      size_t J = I;
      while (J > C && PersistentWriterIsBlankOrTab(Item[J])) {
        do --J;
        while (J > C && IsContinuationByte(Item[J]));
      }
      if (J > C) {
        I = J;
      } else {
        while (I < Item.size() && PersistentWriterIsBlankOrTab(Item[I])) ++I;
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
  // One buffer for all items spares an allocation per item.
  FItem.assign(Name);
  FItem.push_back('=');
  FItem.append(Value);
  WriteItem(FItem);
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
