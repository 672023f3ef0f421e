/*
 * Holds popup help texts by context number and stores them in a small binary format. The stream
 * has a four-byte mark, a version and a count, then all context numbers, then each text with its
 * length in front; integers are 32-bit, low byte first. In memory two parallel lists pair a number
 * with its text by position, so they must always change together.
 */
#include "general/GenHelpPopups.h"

#include <cstring>

#include "general/GenUtils.h"

namespace {

const char Magic[4] = {'K', 'X', 'P', 'H'};
constexpr int32_t Version = 1;

// Assembled byte by byte, so the result does not depend on the machine's byte order: 01 02 00 00
// gives 513. The unsigned shifts keep a set top bit from overflowing.
int32_t GetInt32(const uint8_t* P) {
  return int32_t(uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
}

void HelpPopupsWriteInt32(TStream& Stream, int32_t Value) {
  const uint32_t V = uint32_t(Value);
  const uint8_t Bytes[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
  Stream.WriteBuffer(Bytes, 4);
}

[[noreturn]] void RaiseInvalid() { throw EPopupHelpError("Invalid popup help file"); }

}  // namespace

// Duplicates are not rejected; GetTopic returns the text added first.
void TPopupHelpTopics::Add(int32_t Context, const std::string& Text) {
  FContexts.push_back(Context);
  FTexts.push_back(Text);
}

void TPopupHelpTopics::Clear() {
  FContexts.clear();
  FTexts.clear();
}

std::string TPopupHelpTopics::GetTopic(int32_t Context) const {
  for (size_t I = 0; I < FContexts.size(); ++I)
    if (FContexts[I] == Context) return FTexts[I];
  return "";
}

void TPopupHelpTopics::LoadFromStream(TStream& Stream) {
  uint8_t Header[12];
  Stream.ReadBuffer(Header, sizeof Header);
  if (std::memcmp(Header, Magic, 4) != 0 || GetInt32(Header + 4) != Version) RaiseInvalid();
  const int32_t Count = GetInt32(Header + 8);
  // Every count and length is checked against the bytes the stream still
  // holds before anything is allocated, so a damaged file cannot ask for more
  // memory than its own size.
  int64_t Left = Stream.GetSize() - Stream.GetPosition();
  // The product is taken in 64 bits, since a count of 1073741824 times 4 would not fit in 32.
  if (Count < 0 || int64_t(Count) * 4 > Left) RaiseInvalid();
  std::vector<uint8_t> Numbers(size_t(Count) * 4);
  if (Stream.Read(Numbers.data(), int64_t(Numbers.size())) != int64_t(Numbers.size())) RaiseInvalid();
  Left -= int64_t(Numbers.size());
  std::vector<int32_t> Contexts(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) Contexts[size_t(I)] = GetInt32(Numbers.data() + 4 * I);
  std::vector<std::string> Texts(static_cast<size_t>(Count));
  for (std::string& Text : Texts) {
    uint8_t LengthBytes[4];
    if (Left < 4 || Stream.Read(LengthBytes, 4) != 4) RaiseInvalid();
    Left -= 4;
    const int32_t Length = GetInt32(LengthBytes);
    // Left no longer includes the length field itself, so a text may use exactly the bytes that
    // remain.
    if (Length < 0 || Length > Left) RaiseInvalid();
    Text.resize(size_t(Length));
    if (Stream.Read(Text.data(), Length) != Length) RaiseInvalid();
    Left -= Length;
  }
  // Assigned only after everything has been read, so a failed load leaves the earlier topics in
  // place.
  FContexts = std::move(Contexts);
  FTexts = std::move(Texts);
}

void TPopupHelpTopics::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, ShareDenyWriteMode(fmOpenRead));
  LoadFromStream(Stream);
}

// The order of writing must match LoadFromStream. Lengths count bytes, not characters, and an
// empty text is just a length of 0.
void TPopupHelpTopics::SaveToStream(TStream& Stream) const {
  Stream.WriteBuffer(Magic, 4);
  HelpPopupsWriteInt32(Stream, Version);
  HelpPopupsWriteInt32(Stream, GetCount());
  for (int32_t Context : FContexts) HelpPopupsWriteInt32(Stream, Context);
  for (const std::string& Text : FTexts) {
    HelpPopupsWriteInt32(Stream, static_cast<int32_t>(Text.size()));
    Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  }
}

void TPopupHelpTopics::SaveToFile(const std::string& FileName) const {
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(Stream);
}
