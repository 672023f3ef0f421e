#pragma once
// Value interfaces through which editors, formula parameters, animation keys
// and documents exchange single values, and the plain (not animated)
// implementations. Real numbers are held as the text that was typed or read,
// so they survive loading and saving unchanged; they become numbers only
// when read as numbers.

#include <cstdint>
#include <string>
#include <string_view>

#include "general/CommonClasses.h"
#include "platform/rtl/Types.h"

// Number syntax of values and formula literals: optional sign, digits with
// an optional "." (at least one digit in all), optional exponent "E"/"e"
// with optional sign and at least one digit. No blanks or other separators.
bool IsFloatText(std::string_view Text);

class IOrdinalValue {
public:
  virtual ~IOrdinalValue() = default;
  virtual int32_t GetValue() = 0;
  virtual bool IsValidValue(int32_t V) = 0;
  virtual void SetValue(int32_t V) = 0;
};

// A colour in the class library's layout (red in bits 0-7, green 8-15, blue
// 16-23); implemented by the animation model only.
class IColorValue {
public:
  virtual ~IColorValue() = default;
  virtual uint32_t GetValue() = 0;
  virtual void SetValue(uint32_t Color) = 0;
};

class IFloatValue {
public:
  virtual ~IFloatValue() = default;
  virtual long double GetValue() = 0;
  virtual std::string GetText() = 0;
  virtual bool IsValidText(const std::string& T) = 0;
  virtual void SetValue(long double X) = 0;
  virtual void SetText(const std::string& T) = 0;
};

class IComplexValue {
public:
  virtual ~IComplexValue() = default;
  virtual long double GetImag() = 0;
  virtual std::string GetImagText() = 0;
  virtual long double GetReal() = 0;
  virtual std::string GetRealText() = 0;
  virtual bool IsValidImagText(const std::string& T) = 0;
  virtual bool IsValidRealText(const std::string& T) = 0;
  virtual void SetImag(long double X) = 0;
  virtual void SetImagText(const std::string& T) = 0;
  virtual void SetReal(long double X) = 0;
  virtual void SetRealText(const std::string& T) = 0;
  // Both parts change together or not at all.
  virtual void SetText(const std::string& RealText, const std::string& ImagText) = 0;
};

// An integer within Min..Max; Min <= Value <= Max always holds (when Min <= Max).
class TOrdinalValue : public TOwnedObject, public IOrdinalValue {
public:
  // Value is clamped: raised to Min first, then lowered to Max.
  TOrdinalValue(int32_t Min, int32_t Max, int32_t Value);

  int32_t GetValue() override { return FValue; }
  bool IsValidValue(int32_t V) override { return FMin <= V && V <= FMax; }
  // A value outside the range is ignored, not clamped; OnChange once per change.
  void SetValue(int32_t V) override;
  void Assign(TOrdinalValue* Source);

  int32_t GetMax() const { return FMax; }
  int32_t GetMin() const { return FMin; }
  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }

private:
  int32_t FMax;
  int32_t FMin;
  TNotifyEvent FOnChange;
  int32_t FValue;
};

class TFloatValue;
// May refuse a text that is a number by setting Valid to false.
using TFloatValidateEvent = TMethod<void(TFloatValue* Sender, const std::string& Text, bool& Valid)>;

// A real number held as its text; the text is always a readable number.
class TFloatValue : public TOwnedObject, public IFloatValue {
public:
  TFloatValue() = default;

  long double GetValue() override;
  std::string GetText() override { return FText; }
  bool IsValidText(const std::string& T) override;
  void SetValue(long double X) override;
  // Ignores a text that is no number or that OnValidate refuses; OnChange
  // once per change of the text (compared exactly).
  void SetText(const std::string& T) override;
  void Assign(IFloatValue* Source);
  void AssignTo(IFloatValue* Dest);

  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  const TFloatValidateEvent& GetOnValidate() const { return FOnValidate; }
  void SetOnValidate(const TFloatValidateEvent& Value) { FOnValidate = Value; }

private:
  TNotifyEvent FOnChange;
  TFloatValidateEvent FOnValidate;
  std::string FText = "0";
};

// A complex number held as two texts, both always readable numbers.
// OnRefresh runs before the texts are read, so their owner can bring them
// up to date.
class TComplexValue : public TOwnedObject, public IComplexValue {
public:
  TComplexValue() = default;

  long double GetImag() override;
  std::string GetImagText() override;
  long double GetReal() override;
  std::string GetRealText() override;
  bool IsValidImagText(const std::string& T) override;
  bool IsValidRealText(const std::string& T) override;
  void SetImag(long double X) override;
  void SetImagText(const std::string& T) override;
  void SetReal(long double X) override;
  void SetRealText(const std::string& T) override;
  void SetText(const std::string& RealText, const std::string& ImagText) override;
  // Reads the imaginary text of Source before the real one.
  void Assign(IComplexValue* Source);
  void AssignTo(IComplexValue* Dest);

  const TNotifyEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  const TNotifyEvent& GetOnRefresh() const { return FOnRefresh; }
  void SetOnRefresh(const TNotifyEvent& Value) { FOnRefresh = Value; }

private:
  void Refresh();

  std::string FImagText = "0";
  TNotifyEvent FOnChange;
  TNotifyEvent FOnRefresh;
  std::string FRealText = "0";
};
