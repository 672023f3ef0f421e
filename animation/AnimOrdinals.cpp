/*
 * Animates an integer whose value follows from its keys: an edit changes keys and leaves the value
 * itself alone, and Interpolate then stores the result and announces it. Text is first resolved to
 * a number, by name or as decimals, and from there takes the same path as a numeric edit. Keys ask
 * their owner whether a number is in range and report a stored change back to it. The factories
 * differ in where the names and the range come from.
 */
#include "animation/AnimOrdinals.h"

#include <climits>

#include "animation/AnimClassesInterpolate.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The cast is unchecked: it relies on CreateKey making the keys of this value TOrdinalAnimationKey
// objects.
int32_t KeyValue(IAnimationKey* Key) {
  // A missing key counts 0; the interpolation replaces it by its neighbour.
  return Key != nullptr ? static_cast<TOrdinalAnimationKey*>(Key)->GetValue() : 0;
}

// An optional sign and decimal digits within 32 bits: unlike the run-time
// library's conversion, no hexadecimal ("$2", "0x2") and no blanks.
bool TryDecimalToInt(const std::string& Text, int32_t& Value) {
  size_t I = 0;
  const bool Negative = !Text.empty() && Text[0] == '-';
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) ++I;
  // Refuses an empty text and a sign without digits.
  if (I == Text.size()) return false;
  int64_t Magnitude = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') return false;
    Magnitude = Magnitude * 10 + (Text[I] - '0');
    // Checked after each digit, so a long text cannot overflow Magnitude. One above INT32_MAX may
    // pass because -2147483648 needs it; without the minus sign, 2147483648 fails after the loop.
    if (Magnitude > int64_t(INT32_MAX) + 1) return false;
  }
  const int64_t V = Negative ? -Magnitude : Magnitude;
  if (V > INT32_MAX) return false;
  Value = static_cast<int32_t>(V);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOrdinalAnimationKey

TOrdinalAnimationKey::TOrdinalAnimationKey(TAnimatedOrdinal* Owner)
    : TAnimationKey(Owner), FOrdinalOwner(Owner) {
  InitValue();
}

std::string TOrdinalAnimationKey::GetValueText() { return FOrdinalOwner->FormatValue(FValue); }

void TOrdinalAnimationKey::SetValueText(const std::string& Text) {
  SetValue(FOrdinalOwner->ParseValue(Text));
}

void TOrdinalAnimationKey::InitValue() { FValue = FOrdinalOwner->GetValue(); }

bool TOrdinalAnimationKey::IsValidValue(int32_t V) { return FOrdinalOwner->IsValidValue(V); }

void TOrdinalAnimationKey::SetValue(int32_t V) {
  // An unchanged or refused value returns before KeyChanged, so the owner hears only of real
  // changes.
  if (V == FValue || !IsValidValue(V)) return;
  FValue = V;
  GetOwner()->KeyChanged(nullptr);
}

// ---------------------------------------------------------------------------
// TAnimatedOrdinal

TAnimatedOrdinal::TAnimatedOrdinal(IAnimationOwner* Owner, int32_t Value, int32_t Minimum,
                                   int32_t Maximum, std::unique_ptr<TStringList> Names)
    : TAnimatedObject(Owner),
      FNames(std::move(Names)),
      FMaximum(Maximum),
      FMinimum(Minimum),
      FValue(Value) {
  // Runs once the fields are set, because a key copies the owner's FValue in its constructor.
  Initialize();
}

std::unique_ptr<TAnimationKey> TAnimatedOrdinal::CreateKey() {
  return std::make_unique<TOrdinalAnimationKey>(this);
}

TAnimationCapabilities TAnimatedOrdinal::GetCapabilities() {
  if (FNames != nullptr) return {};
  return {acInterpolation};
}

std::string TAnimatedOrdinal::FormatValue(int32_t V) const {
  if (FNames != nullptr && V >= 0 && V < FNames->GetCount()) return FNames->Get(V);
  return IntToStr(V);
}

std::string TAnimatedOrdinal::GetValueText() { return QuoteAnimatedText(FormatValue(FValue)); }

int32_t TAnimatedOrdinal::ParseValue(const std::string& Text) const {
  if (FNames != nullptr) {
    // Names go first, so a name made of digits wins over the number it spells. With "no,yes", both
    // "yes" and "1" give 1; "7" parses as 7 and is dropped later by the range check.
    const int32_t Index = FNames->IndexOf(UnquoteAnimatedText(Text));
    if (Index >= 0) return Index;
  }
  int32_t V = 0;
  if (!TryDecimalToInt(Text, V))
    throw EAnimatedOrdinalError(Format("Invalid ordinal value: '%s'", {Text}));
  return V;
}

void TAnimatedOrdinal::SetValue(int32_t V) {
  ValueChanging();
  if (V == FValue) return;
  // A key returned here takes the value alone; null sends the edit to the keys that already exist.
  TAnimationKey* Key = BeginEdit();
  FinishEdit([&] {
    if (Key != nullptr) {
      static_cast<TOrdinalAnimationKey*>(Key)->SetValue(V);
      return;
    }
    if (FNames != nullptr) {
      // Names cannot move by a difference: only the key that governs the
      // current frame takes the new value.
      TAnimationKeySearch Search;
      FindKeys(GetController()->GetCurrentFrame(), Search);
      static_cast<TOrdinalAnimationKey*>(Search.Key1)->SetValue(V);
      return;
    }
    // Tested before the shift, since single keys could still fit: in a range of 0..10, going from
    // 5 to 15 would otherwise move a key at 0 to 10.
    if (!IsValidValue(V)) return;
    // Taken once before the loop and in 64 bits, as two 32-bit values can lie further apart than
    // 32 bits hold. In a range of 0..10, an edit from 5 to 8 turns keys 2, 5, 9 into 5, 8, 9,
    // because 12 is out of range.
    const int64_t Difference = static_cast<int64_t>(V) - FValue;
    for (int32_t I = 0; I < GetKeyCount(); ++I) {
      auto* K = static_cast<TOrdinalAnimationKey*>(GetListedKey(I));
      const int64_t Shifted = K->GetValue() + Difference;
      // A key that would leave the range keeps its value.
      if (Shifted >= FMinimum && Shifted <= FMaximum) K->SetValue(static_cast<int32_t>(Shifted));
    }
  });
}

void TAnimatedOrdinal::Interpolate(const TAnimationKeySearch& Search) {
  const TAnimationKeySearch& S = Search;
  const int32_t V = InterpolateOrdinal(S, GetExponential(), KeyValue(S.Key0), KeyValue(S.Key1),
                                       KeyValue(S.Key2), KeyValue(S.Key3));
  // Frames that give the same number stay silent.
  if (V == FValue) return;
  FValue = V;
  ValueChanged();
}

// ---------------------------------------------------------------------------
// Factories

void CreateAnimatedOrdinal(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                           int32_t Default, int32_t Minimum, int32_t Maximum) {
  Value = std::make_shared<TAnimatedOrdinal>(Owner, Default, Minimum, Maximum, nullptr);
}

void CreateAnimatedOrdinalList(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                               int32_t Default, const TStringList& Names) {
  auto Copy = std::make_unique<TStringList>();
  Copy->Assign(Names);
  // Read while Copy still owns the list. An empty list gives 0..-1, a range that refuses every
  // value.
  const int32_t Maximum = Copy->GetCount() - 1;
  Value = std::make_shared<TAnimatedOrdinal>(Owner, Default, 0, Maximum, std::move(Copy));
}

void CreateAnimatedEnumeration(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                               int32_t Default, const std::string& CommaText) {
  TStringList Names;
  Names.SetCommaText(CommaText);
  CreateAnimatedOrdinalList(Value, Owner, Default, Names);
}

void CreateAnimatedBoolean(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                           int32_t Default) {
  // The order sets the numbers: "no" is 0 and "yes" is 1.
  CreateAnimatedEnumeration(Value, Owner, Default, "no,yes");
}
