#pragma once
// Serializers of remembered settings. An object that keeps settings has one
// settings method taking a serializer; it calls the serializer once per
// setting, X = S->SerializeInteger(Name, X, Default), and that one method
// loads (a reader answers the stored value or the default), saves (a writer
// stores the value and answers it unchanged) and resets (the default reader
// answers the default).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Types.h"

class TSettingSerializer;
class TStructuredSerializer;

// The steps of the list protocol, see TStructuredSerializer::SerializeList.
enum TSerializeListAction : uint8_t { slClear, slRead, slGetCount, slWrite };

// The callback of a list: Serializer is the item's serializer (nullptr for
// slClear and slGetCount) and is valid only during the call.
using TSerializeListCallback =
    TMethod<void(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index, int32_t& Count)>;

// An object's settings method.
using TSerializeMethod = TMethod<void(TSettingSerializer* Serializer)>;

class TSerializer : public TObject {};

class TSettingSerializer : public TSerializer {
public:
  TSettingSerializer();

  // Stored as text in the general float format with 15 significant digits;
  // a stored text that is no number answers Default.
  virtual long double SerializeFloat(const std::string& Name, long double Value, long double Default);
  // Stored as decimal text unless a descendant stores numbers; a stored text
  // that is no integer answers Default.
  virtual int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default);
  virtual std::string SerializeString(const std::string& Name, const std::string& Value,
                                      const std::string& Default) = 0;

  // Stored as the integer 1 or 0; any stored integer other than 0 is true.
  bool SerializeBool(const std::string& Name, bool Value, bool Default);
  // A length in screen pixels. The first pixel value of a serializer stores
  // (or reads) the resolution under DpiValueName; stored values are rescaled
  // from that resolution to the current one.
  int32_t SerializePixels(const std::string& Name, int32_t Value, int32_t Default);

  // The same with the value as its own default: a reader leaves the value
  // unchanged when the setting is absent.
  bool SerializeBoolValue(const std::string& Name, bool Value) { return SerializeBool(Name, Value, Value); }
  int32_t SerializeIntegerValue(const std::string& Name, int32_t Value) {
    return SerializeInteger(Name, Value, Value);
  }
  long double SerializeFloatValue(const std::string& Name, long double Value) {
    return SerializeFloat(Name, Value, Value);
  }
  std::string SerializeStringValue(const std::string& Name, const std::string& Value) {
    return SerializeString(Name, Value, Value);
  }
  int32_t SerializePixelsValue(const std::string& Name, int32_t Value) {
    return SerializePixels(Name, Value, Value);
  }

  const std::string& GetDpiValueName() const { return FDpiValueName; }
  // A new name starts over: the next pixel value stores (or reads) the
  // resolution under it.
  void SetDpiValueName(const std::string& Value) {
    if (Value == FDpiValueName) return;
    FDpiValueName = Value;
    FStoredDpi = 0;
  }
  int32_t GetCurrentDpi() const { return FCurrentDpi; }
  // The screen resolution is taken from the screen when the serializer is
  // made; a serializer that loads for another screen may be told its own.
  void SetCurrentDpi(int32_t Value) { FCurrentDpi = Value; }
  // 0 until the first pixel value; then the resolution the stored pixel
  // values refer to (never 0 after that).
  int32_t GetStoredDpi() const { return FStoredDpi; }

private:
  std::string FDpiValueName;
  int32_t FCurrentDpi;
  int32_t FStoredDpi;
};

class TStructuredSerializer : public TSettingSerializer {
public:
  // List protocol.
  // A reader calls Callback(slClear, nullptr, 0, Count) once, then
  // Callback(slRead, ItemReader, I, Count) for each stored item in index
  // order from 0; the callee empties its list on slClear and appends one item
  // per slRead.
  // A writer sets Count = 0 and calls Callback(slGetCount, nullptr, 0, Count)
  // once, then Callback(slWrite, ItemWriter, I, Count) for I in 0..Count-1.
  virtual void SerializeList(const std::string& Name, TSerializeListCallback Callback) = 0;

  // An object's settings under the sub-key Name, stored as a list of one
  // item. Reading a missing sub-key runs Method with DefaultReader(), which
  // resets the object.
  void SerializeObject(const std::string& Name, TSerializeMethod Method);
};

// Answers every default; reading through it resets an object.
class TDefaultReader : public TStructuredSerializer {
public:
  long double SerializeFloat(const std::string& Name, long double Value, long double Default) override;
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override;
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override;
  // Calls Callback(slClear, nullptr, 0, Count) and nothing more.
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override;
};

// The process-wide default reader; it holds no state besides its resolution
// fields and is shared by every thread.
TDefaultReader* DefaultReader();

// Turns an object's settings method into a list callback of one item. When
// the list was cleared but no item followed (the object is missing from the
// store), Finish (or else the destructor) runs the method with DefaultReader().
class TObjectCallbackHandler : public TObject {
public:
  explicit TObjectCallbackHandler(TSerializeMethod Method);
  ~TObjectCallbackHandler() override;
  TObjectCallbackHandler(const TObjectCallbackHandler&) = delete;
  TObjectCallbackHandler& operator=(const TObjectCallbackHandler&) = delete;

  void ListCallback(TSerializeListAction Action, TStructuredSerializer* Serializer, int32_t Index,
                    int32_t& Count);
  // Runs the pending reset, once.
  void Finish();

private:
  TSerializeMethod FMethod;
  bool FResetPending = false;
};

// A serializer handed out to its users; a writer commits what it stored when
// the last user releases it (the destructor of the serializer).
class IStructuredSerializer {
public:
  virtual ~IStructuredSerializer() = default;
  virtual TStructuredSerializer* GetSerializer() = 0;
};

// Windows and dialogs that remember their settings.
class ISerialize {
public:
  virtual ~ISerialize() = default;
  virtual void Serialize(TSettingSerializer* Serializer) = 0;
};

// Owns one serializer behind IStructuredSerializer; hand it out as a
// std::shared_ptr<IStructuredSerializer> so the last release frees it.
class TAutoSerializer : public TObject, public IStructuredSerializer {
public:
  explicit TAutoSerializer(std::unique_ptr<TStructuredSerializer> Serializer);
  TStructuredSerializer* GetSerializer() override { return FSerializer.get(); }

private:
  std::unique_ptr<TStructuredSerializer> FSerializer;
};
