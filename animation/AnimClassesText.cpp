// The text form of an animated value: the plain value text, or every key as
// "value@#time" with a pair of curve letters between neighbouring keys and a
// final "E" for the exponential option; quoted as a whole when it holds a
// character outside the plain set.
#include "animation/AnimClasses.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {

const char CurveLetters[] = {'N', 'L', 'S'};

bool IsPlainChar(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
         C == '+' || C == '-' || C == '.' || C == '/' || C == '@' || C == '_';
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The character at a 1-based index.
char At(const std::string& Text, int32_t Index) { return Text[static_cast<size_t>(Index) - 1]; }

bool ReadCurve(const std::string& Text, int32_t& Position, int32_t Last, TAnimationCurve& Curve) {
  if (Position > Last) return false;
  switch (At(Text, Position)) {
    case 'N': Curve = acStep; break;
    case 'L': Curve = acLinear; break;
    case 'S': Curve = acSmooth; break;
    default: return false;
  }
  ++Position;
  return true;
}

}  // namespace

std::string EscapeAnimatedValueText(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (char C : Text) {
    if (C == '@' || C == '\\') Result += '\\';
    Result += C;
  }
  return Result;
}

std::string QuoteAnimatedText(const std::string& Text) {
  if (std::all_of(Text.begin(), Text.end(), IsPlainChar)) return Text;
  return '"' + Text + '"';
}

std::string UnquoteAnimatedText(const std::string& Text) {
  if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"')
    return Text.substr(1, Text.size() - 2);
  return Text;
}

void ScanAnimatedValueText(std::string& Value, const std::string& Text, int32_t& Position,
                           int32_t Last) {
  Value.clear();
  // A caller's bounds never reach outside the text.
  Last = std::min<int32_t>(Last, static_cast<int32_t>(Text.size()));
  int32_t I = std::max<int32_t>(Position, 1);
  while (I <= Last) {
    const char C = At(Text, I);
    if (C == '@' && I + 2 <= Last && At(Text, I + 1) == '#' &&
        (At(Text, I + 2) == '-' || IsDigit(At(Text, I + 2))))
      break;
    if (C == '\\' && I < Last && (At(Text, I + 1) == '@' || At(Text, I + 1) == '\\')) ++I;
    Value += At(Text, I);
    ++I;
  }
  Position = I;
}

std::string TAnimatedObject::GetAsText() {
  std::string Result;
  for (size_t I = 0; I < FKeys.size(); ++I) {
    TAnimationKey* Key = FKeys[I].get();
    Result += EscapeAnimatedValueText(Key->GetValueText());
    Result += "@#";
    Result += IntToStr(Key->GetTime());
    if (I + 1 < FKeys.size()) {
      Result += CurveLetters[Key->GetCurveOut()];
      Result += CurveLetters[FKeys[I + 1]->GetCurveIn()];
    }
  }
  if (Result.empty())
    Result = EscapeAnimatedValueText(FValueKey->GetValueText());
  else if (FExponential)
    Result += 'E';
  return QuoteAnimatedText(Result);
}

void TAnimatedObject::SetAsText(const std::string& Text) {
  ValueChanging();
  int32_t Position = 1;
  int32_t Last = static_cast<int32_t>(Text.size());
  // A missing closing quote is tolerated; a single character is never a
  // pair of quotes.
  if (1 < Last && Text.front() == '"') {
    Position = 2;
    if (Text.back() == '"') --Last;
  }
  BeginUpdate();
  ++FLoadCount;
  size_t Count = 0;  // keys read
  // A key appended for the text and not yet filled; removed again when its
  // value cannot be read.
  TAnimationKey* Fresh = nullptr;
  try {
    FChangeFlags.Include(cfEdit);
    const int32_t Frame = FController->GetCurrentFrame();
    FCurrentKey = nullptr;
    TAnimationCurve Curve = acStep;
    int64_t LastTime = 0;
    std::string Value;
    for (;;) {
      ScanAnimatedValueText(Value, Text, Position, Last);
      if (Position > Last) {
        // A plain text, or a trailing value without a time.
        FValueKey->SetValueText(Value);
        break;
      }
      Position += 2;
      const int32_t Start = Position;
      while (Position <= Last && (At(Text, Position) == '-' || IsDigit(At(Text, Position))))
        ++Position;
      int32_t Time = 0;
      if (!TryStrToInt(Text.substr(static_cast<size_t>(Start) - 1,
                                   static_cast<size_t>(Position - Start)),
                       Time))
        break;
      // Times must not decrease; equal times are accepted.
      if (Count > 0 && Time < LastTime) break;
      LastTime = Time;
      if (FKeys.size() == Count) {
        FKeys.push_back(CreateKey());
        Fresh = FKeys.back().get();
      }
      TAnimationKey* Key = FKeys[Count].get();
      Key->SetTime(Time);
      Key->SetValueText(Value);
      Fresh = nullptr;
      Key->SetCurveIn(Curve);
      Key->SetIndex(static_cast<int32_t>(Count));
      ++Count;
      if (Key->GetFrame() == Frame) FCurrentKey = Key;
      if (!ReadCurve(Text, Position, Last, Curve)) break;
      Key->SetCurveOut(Curve);
      if (!ReadCurve(Text, Position, Last, Curve)) break;
    }
    // Old keys still listed count here too, so a plain text read into a
    // value with keys turns its exponential option off.
    if (!FKeys.empty()) SetExponential(Position <= Last && At(Text, Position) == 'E');
    while (FKeys.size() > Count) {
      RemoveKeyAt(static_cast<int32_t>(Count));
      KeyChanged(nullptr);
    }
  } catch (...) {
    if (Fresh != nullptr) {
      auto It = std::find_if(FKeys.begin(), FKeys.end(),
                             [Fresh](const std::unique_ptr<TAnimationKey>& K) { return K.get() == Fresh; });
      if (It != FKeys.end()) {
        if (Fresh == FCurrentKey) FCurrentKey = nullptr;
        FKeys.erase(It);
      }
    }
    --FLoadCount;
    // The keys read so far and the old ones behind them are put back in
    // order and indexed, so the list stays consistent after the failure.
    SortKeys();
    FindCurrentKey();
    EndUpdateAfterFailure();
    throw;
  }
  --FLoadCount;
  EndUpdate();
}
