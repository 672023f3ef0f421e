#include "Cocoa/OVColors.h"

GdkRGBA OVColorToRGBA(int32_t Value) {
  if (Value == 0x1FFFFFFF) return GdkRGBA{0, 0, 0, 0};
  if (Value < 0) return GdkRGBA{0, 0, 0, 1};
  return GdkRGBA{(Value & 0xFF) / 255.0, ((Value >> 8) & 0xFF) / 255.0, ((Value >> 16) & 0xFF) / 255.0, 1};
}

int32_t OVColorFromRGBA(const GdkRGBA& Color) {
  auto Byte = [](double C) { return static_cast<int32_t>(C * 255) & 0xFF; };
  return Byte(Color.red) | Byte(Color.green) << 8 | Byte(Color.blue) << 16;
}
