#pragma once
// The floating-point control state of the calling thread, read and loaded
// directly: the x87 control word (precision, rounding, exception masks) and
// SSE's MXCSR. Tests use them to set a caller's state and to check that code
// under test restores it.

#include <cstdint>

inline uint16_t ReadControlWord() {
  uint16_t Value;
  asm volatile("fnstcw %0" : "=m"(Value));
  return Value;
}

inline uint32_t ReadMXCSR() {
  uint32_t Value;
  asm volatile("stmxcsr %0" : "=m"(Value));
  return Value;
}

inline void LoadControlWord(uint16_t Value) { asm volatile("fldcw %0" : : "m"(Value)); }

inline void LoadMXCSR(uint32_t Value) { asm volatile("ldmxcsr %0" : : "m"(Value)); }
