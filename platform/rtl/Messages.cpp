/*
 * Keeps the last recorded modifier flags in one atomic; relaxed order publishes no other data
 * between threads.
 */
#include "platform/rtl/Messages.h"

#include <atomic>

namespace {

std::atomic<uint32_t> MessagesEventModifierFlags{0};

}  // namespace

void RecordEventModifierFlags(uint32_t Flags) {
  MessagesEventModifierFlags.store(Flags, std::memory_order_relaxed);
}

uint32_t GetEventModifierFlags() { return MessagesEventModifierFlags.load(std::memory_order_relaxed); }
