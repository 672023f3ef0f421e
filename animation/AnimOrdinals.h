#pragma once
// Animated integers, booleans and enumerations. With value names the kind
// cannot interpolate: its keys hold (step curves) and an edit without a
// recorded key changes only the key that governs the current frame.

#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimClasses.h"
#include "general/GenValues.h"
#include "platform/rtl/StringList.h"

class TAnimatedOrdinal;

class TOrdinalAnimationKey : public TAnimationKey, public IOrdinalValue {
public:
  explicit TOrdinalAnimationKey(TAnimatedOrdinal* Owner);

  // The name of the value, or its decimal text; not quoted.
  std::string GetValueText() override;
  // Raises EAnimatedOrdinalError for a text that is neither a name nor an
  // integer.
  void SetValueText(const std::string& Text) override;
  void InitValue() override;

  int32_t GetValue() override { return FValue; }
  bool IsValidValue(int32_t V) override;
  // Stores a value that differs and lies within the owner's range.
  void SetValue(int32_t V) override;

private:
  TAnimatedOrdinal* FOrdinalOwner;
  int32_t FValue = 0;
};

class TAnimatedOrdinal : public TAnimatedObject, public IOrdinalValue {
public:
  // Names (may be null) is taken over; without names the value is a plain
  // integer within Minimum..Maximum.
  TAnimatedOrdinal(IAnimationOwner* Owner, int32_t Value, int32_t Minimum, int32_t Maximum,
                   std::unique_ptr<TStringList> Names);

  TAnimationCapabilities GetCapabilities() override;
  // The name or decimal text, quoted for the text form when needed.
  std::string GetValueText() override;
  // Values outside the range are ignored; raises EAnimatedOrdinalError for
  // a text that is neither a name nor an integer.
  void SetValueText(const std::string& Text) override { SetValue(ParseValue(Text)); }

  int32_t GetValue() override { return FValue; }
  bool IsValidValue(int32_t V) override { return FMinimum <= V && V <= FMaximum; }
  void SetValue(int32_t V) override;

  TStringList* GetNames() const { return FNames.get(); }
  int32_t GetMaximum() const { return FMaximum; }
  int32_t GetMinimum() const { return FMinimum; }
  // The name of a value (when there are names and it has one), else its
  // decimal text.
  std::string FormatValue(int32_t V) const;
  // A name (ignoring case and enclosing quotes), else the unstripped text as
  // an integer.
  int32_t ParseValue(const std::string& Text) const;

protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void Interpolate(const TAnimationKeySearch& Search) override;

private:
  std::unique_ptr<TStringList> FNames;
  int32_t FMaximum;
  int32_t FMinimum;
  int32_t FValue;
};

void CreateAnimatedOrdinal(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                           int32_t Default, int32_t Minimum, int32_t Maximum);
// The names are copied; the range is 0 .. count - 1.
void CreateAnimatedOrdinalList(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                               int32_t Default, const TStringList& Names);
// Names from a comma-separated list.
void CreateAnimatedEnumeration(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                               int32_t Default, const std::string& CommaText);
// The names "no" and "yes".
void CreateAnimatedBoolean(std::shared_ptr<IOrdinalValue>& Value, IAnimationOwner* Owner,
                           int32_t Default);
