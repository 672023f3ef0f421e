// The parameter text of "PARM": from the cache or inflated from the message.
#include "network/NetServerEngine.h"

#include <zlib.h>

#include <cstring>

#include "general/GenUtils.h"
#include "network/NetProtocol.h"
#include "network/NetServerCache.h"

namespace {

constexpr int32_t ParmFieldsOffset = 8;
constexpr int32_t ParmPayloadOffset = ParmFieldsOffset + static_cast<int32_t>(sizeof(TNetworkParmFields));

[[noreturn]] void RaiseBadText() { throw EServerEngineError("Invalid parameter text"); }

// Inflates one zlib stream to exactly Length bytes: a stream that gives
// fewer, would give more, or does not end there raises. Never writes beyond
// Length (plus one byte that shows a longer stream).
std::string InflateText(const uint8_t* Data, size_t Size, int32_t Length) {
  if (Size == 0 || Size > static_cast<size_t>(NetworkMaxMessageLength)) RaiseBadText();
  std::string Out(static_cast<size_t>(Length) + 1, '\0');
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw EOutOfMemory("Out of memory");
  Z.next_in = const_cast<uint8_t*>(Data);
  Z.avail_in = static_cast<uInt>(Size);
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  const int Rc = inflate(&Z, Z_FINISH);
  const size_t Done = Out.size() - Z.avail_out;
  const bool Rest = Z.avail_in != 0;
  inflateEnd(&Z);
  if (Rc != Z_STREAM_END || Rest || Done != static_cast<size_t>(Length)) RaiseBadText();
  Out.resize(static_cast<size_t>(Length));
  return Out;
}

}  // namespace

bool ReadParameterText(const TNetworkMessage& Message, std::string& Text) {
  Text.clear();
  if (!Message.HasBody(ParmPayloadOffset)) RaiseBadText();
  TNetworkParmFields Fields;
  std::memcpy(&Fields, Message.GetData() + ParmFieldsOffset, sizeof Fields);
  if (Fields.TextLength < 0 || Fields.TextLength > ServerMaxParameterText) RaiseBadText();
  TNetworkServerCache* Cache = GetNetworkServerCache();
  if (Fields.Cached != 0) {
    Text = Cache->Find(Fields.TextCrc, Fields.TextLength);
    return !Text.empty();
  }
  std::string Inflated = InflateText(Message.GetData() + ParmPayloadOffset,
                                     static_cast<size_t>(Message.GetSize() - ParmPayloadOffset), Fields.TextLength);
  if (UpdateCrc32(0, Inflated.data(), Inflated.size()) != Fields.TextCrc) RaiseBadText();
  Cache->Add(Fields.TextCrc, Inflated);
  Text = std::move(Inflated);
  return true;
}

TThreadPriority ServerThreadPriority(int32_t Setting) {
  switch (Setting) {
    case 0: return tpIdle;
    case 1: return tpLowest;
    case 3: return tpNormal;
    default: return tpLower;
  }
}
