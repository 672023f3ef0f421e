#include "platform/vcl/Messages.h"

#include <atomic>
#include <memory>

namespace {
std::atomic<uint32_t> MessagesEventModifierFlags{0};
}  // namespace

void DeliverPostedMessage(void* Data, const TWndMethod& WindowProc) {
  const std::unique_ptr<TMessage> Message(static_cast<TMessage*>(Data));
  if (Message && WindowProc) WindowProc(*Message);
}

void RecordEventModifierFlags(uint32_t Flags) {
  MessagesEventModifierFlags.store(Flags, std::memory_order_relaxed);
}

uint32_t GetEventModifierFlags() { return MessagesEventModifierFlags.load(std::memory_order_relaxed); }
