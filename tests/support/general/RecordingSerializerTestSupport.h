#pragma once
// A writer that records the names a settings method hands to the serializer,
// in order; lists appear as "[Name" ... "]". Tests of stored key orders read
// Names.

#include <cstdint>
#include <string>
#include <vector>

#include "general/Serializers.h"

class TRecordingWriter : public TStructuredSerializer {
public:
  std::vector<std::string> Names;

  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t) override {
    Names.push_back(Name);
    return Value;
  }
  std::string SerializeString(const std::string& Name, const std::string& Value, const std::string&) override {
    Names.push_back(Name);
    return Value;
  }
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override {
    Names.push_back("[" + Name);
    int32_t Count = 0;
    Callback(slGetCount, nullptr, 0, Count);
    for (int32_t I = 0; I < Count; ++I) Callback(slWrite, this, I, Count);
    Names.push_back("]");
  }
};
