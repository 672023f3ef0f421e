#pragma once
// Exceptions, Format and the plain text conversions of the run-time layer.
// Number text always uses "." as the decimal separator and "," as the
// thousands separator, whatever the C locale says.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

// Base of every exception the program raises.
class Exception : public std::exception {
public:
  Exception() = default;
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  ~Exception() override = default;

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& GetMessage() const noexcept { return FMessage; }
  void SetMessage(std::string Message) { FMessage = std::move(Message); }

private:
  std::string FMessage;
};

#define KX_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {             \
  public:                                  \
    using Parent::Parent;                  \
    Name() = default;                      \
  }

// Silent exception: ends an operation without an error message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

KX_DECLARE_EXCEPTION(EConvertError, Exception);
KX_DECLARE_EXCEPTION(EAbstractError, Exception);
KX_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KX_DECLARE_EXCEPTION(EInvalidArgument, Exception);
KX_DECLARE_EXCEPTION(EOutOfMemory, Exception);
// The calculation ran out of stack (deep recursion of formula code).
KX_DECLARE_EXCEPTION(EStackOverflow, Exception);
KX_DECLARE_EXCEPTION(EListError, Exception);
KX_DECLARE_EXCEPTION(EIntError, Exception);
KX_DECLARE_EXCEPTION(EDivByZero, EIntError);
KX_DECLARE_EXCEPTION(ERangeError, EIntError);
KX_DECLARE_EXCEPTION(EIntOverflow, EIntError);
KX_DECLARE_EXCEPTION(EMathError, Exception);
KX_DECLARE_EXCEPTION(EInvalidOp, EMathError);
KX_DECLARE_EXCEPTION(EZeroDivide, EMathError);
KX_DECLARE_EXCEPTION(EOverflow, EMathError);
KX_DECLARE_EXCEPTION(EUnderflow, EMathError);
KX_DECLARE_EXCEPTION(EExternal, Exception);
KX_DECLARE_EXCEPTION(EAccessViolation, EExternal);
KX_DECLARE_EXCEPTION(EOSError, Exception);
// A checked conversion of an object to a class or interface it lacks.
KX_DECLARE_EXCEPTION(EInvalidCast, Exception);

// Raises EAbort.
[[noreturn]] void Abort();

// One argument of Format. Integers remember whether they were 32 or 64 bits
// wide, so that %x and %u of a negative value give the width's digits.
class TVarRec {
public:
  enum TKind : uint8_t { vkInteger, vkInt64, vkExtended, vkString, vkPointer };

  TVarRec(int V) : FKind(vkInteger), FInt(V) {}
  TVarRec(unsigned V) : FKind(vkInt64), FInt(V) {}
  TVarRec(long V) : FKind(vkInt64), FInt(V) {}
  TVarRec(unsigned long V) : FKind(vkInt64), FInt(static_cast<int64_t>(V)) {}
  TVarRec(long long V) : FKind(vkInt64), FInt(V) {}
  TVarRec(unsigned long long V) : FKind(vkInt64), FInt(static_cast<int64_t>(V)) {}
  TVarRec(short V) : FKind(vkInteger), FInt(V) {}
  TVarRec(unsigned short V) : FKind(vkInteger), FInt(V) {}
  TVarRec(signed char V) : FKind(vkInteger), FInt(V) {}
  TVarRec(unsigned char V) : FKind(vkInteger), FInt(V) {}
  TVarRec(bool V) : FKind(vkInteger), FInt(V ? 1 : 0) {}
  TVarRec(char V) : FKind(vkString), FString(1, V) {}
  TVarRec(float V) : FKind(vkExtended), FFloat(V) {}
  TVarRec(double V) : FKind(vkExtended), FFloat(V) {}
  TVarRec(long double V) : FKind(vkExtended), FFloat(V) {}
  TVarRec(const char* V) : FKind(vkString), FString(V ? V : "") {}
  TVarRec(std::string_view V) : FKind(vkString), FString(V) {}
  TVarRec(const std::string& V) : FKind(vkString), FString(V) {}
  TVarRec(const void* V) : FKind(vkPointer), FPointer(V) {}

  TKind Kind() const { return FKind; }
  int64_t AsInteger() const { return FInt; }
  long double AsExtended() const { return FFloat; }
  const std::string& AsString() const { return FString; }
  const void* AsPointer() const { return FPointer; }

private:
  TKind FKind;
  int64_t FInt = 0;
  long double FFloat = 0;
  std::string FString;
  const void* FPointer = nullptr;
};

// Formats like the run-time library's Format:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the types d u x e f g n s p and "%%". Width and precision may be "*".
// %d/%u/%x: precision is the minimum number of digits; %x is upper case.
// %e: precision significant digits (default 15), exponent "E+ddd".
// %f/%n: precision decimals (default 2); %n adds "," thousands separators.
// %g: shortest general form with precision significant digits (default 15).
// %s: precision is the maximum length. %p: 16 upper-case hex digits.
// Raises EConvertError on a mismatch or a missing argument.
std::string Format(std::string_view Pattern, std::initializer_list<TVarRec> Args = {});

std::string IntToStr(int64_t Value);
std::string IntToHex(uint64_t Value, int Digits);
// Decimal (or "$"/"0x" hexadecimal) integer with optional sign and no blanks
// inside; raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& Text);
int64_t StrToInt64(const std::string& Text);
int32_t StrToIntDef(const std::string& Text, int32_t Default);
bool TryStrToInt(const std::string& Text, int32_t& Value);
bool TryStrToInt64(const std::string& Text, int64_t& Value);

// ASCII-only case mapping and comparison: names are compared by folding a..z.
std::string UpperCase(std::string_view Text);
std::string LowerCase(std::string_view Text);
int CompareText(std::string_view A, std::string_view B);
bool SameText(std::string_view A, std::string_view B);
int CompareStr(std::string_view A, std::string_view B);

// Trim removes characters up to and including the blank (control characters too).
std::string Trim(std::string_view Text);
std::string TrimLeft(std::string_view Text);
std::string TrimRight(std::string_view Text);

std::string StringReplaceAll(std::string_view Text, std::string_view From, std::string_view To);
