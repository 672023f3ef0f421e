#include "platform/vcl/Messages.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Cocoa/OVBase.h"

namespace {

// Every record PostMessageRecord queued and nobody took yet, with its
// handle. Any thread posts; the main thread delivers and disposes. Never
// freed (a plain pointer made on first use: posts may come from threads that
// outlive the class library's end).
struct TPostedMessages {
  std::mutex Lock;
  std::unordered_map<TMessage*, void*> Pending;
};

TPostedMessages& MessagesPosted() {
  static auto* Posted = new TPostedMessages;
  return *Posted;
}

// The record behind Data, owned by the caller now: taken off the list when
// listed (a record made by hand was never listed). A record freed with its
// handle never comes here: the handle's events reach nobody after its
// dispose event.
std::unique_ptr<TMessage> MessagesTake(void* Data) {
  auto* Message = static_cast<TMessage*>(Data);
  TPostedMessages& Posted = MessagesPosted();
  const std::lock_guard<std::mutex> Guard(Posted.Lock);
  Posted.Pending.erase(Message);
  return std::unique_ptr<TMessage>(Message);
}

}  // namespace

bool PostMessageRecord(void* Handle, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  if (Handle == nullptr) return false;
  auto Message = std::make_unique<TMessage>(TMessage{Msg, WParam, LParam, 0});
  TPostedMessages& Posted = MessagesPosted();
  // Listing and queueing under one lock: a dispose that runs meanwhile frees
  // the record only after it is listed.
  const std::lock_guard<std::mutex> Guard(Posted.Lock);
  Posted.Pending.emplace(Message.get(), Handle);
  if (!OVObjectPostCustomEvent(static_cast<OVHandle>(Handle), Message.get())) {
    Posted.Pending.erase(Message.get());
    return false;
  }
  Message.release();  // listed: freed by delivery or by the handle's dispose
  return true;
}

void DiscardPostedMessages(void* Handle) {
  std::vector<TMessage*> Orphans;
  {
    TPostedMessages& Posted = MessagesPosted();
    const std::lock_guard<std::mutex> Guard(Posted.Lock);
    for (auto It = Posted.Pending.begin(); It != Posted.Pending.end();)
      if (It->second == Handle) {
        Orphans.push_back(It->first);
        It = Posted.Pending.erase(It);
      } else {
        ++It;
      }
  }
  for (TMessage* Message : Orphans) delete Message;
}

int32_t GetPostedMessageCount(void* Handle) {
  TPostedMessages& Posted = MessagesPosted();
  const std::lock_guard<std::mutex> Guard(Posted.Lock);
  int32_t Count = 0;
  for (const auto& Entry : Posted.Pending) Count += Entry.second == Handle ? 1 : 0;
  return Count;
}

void DeliverPostedMessage(void* Data, const TWndMethod& WindowProc) {
  if (Data == nullptr) return;
  const std::unique_ptr<TMessage> Message = MessagesTake(Data);
  if (WindowProc) WindowProc(*Message);
}

namespace {

uint64_t MessagesPackPair(int32_t Low, int32_t High) {
  return static_cast<uint64_t>(static_cast<uint32_t>(Low)) | (static_cast<uint64_t>(static_cast<uint32_t>(High)) << 32);
}
int32_t MessagesLowHalf(uint64_t Bits) { return static_cast<int32_t>(static_cast<uint32_t>(Bits)); }
int32_t MessagesHighHalf(uint64_t Bits) { return static_cast<int32_t>(static_cast<uint32_t>(Bits >> 32)); }

}  // namespace

bool RectToInvalidateParams(const TRect& R, WPARAM& WParam, LPARAM& LParam) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return false;
  WParam = MessagesPackPair(R.Left, R.Top);
  LParam = static_cast<LPARAM>(MessagesPackPair(R.Right, R.Bottom));
  return true;
}

bool InvalidateParamsToRect(WPARAM WParam, LPARAM LParam, TRect& R) {
  if (WParam == 0 && LParam == 0) return false;
  const auto Far = static_cast<uint64_t>(LParam);
  R = TRect{MessagesLowHalf(WParam), MessagesHighHalf(WParam), MessagesLowHalf(Far), MessagesHighHalf(Far)};
  return true;
}
