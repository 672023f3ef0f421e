/*
 * Creates immutable colours, clamping components on the way in so that readers need no range
 * checks, and passes reference counting on to CFRetain and CFRelease.
 */
#include "platform/corefoundation/CGColor.h"

#include <cassert>

namespace {

// Clamped to 0 .. 1; NaN fails both comparisons and becomes 0.
CGFloat CGColorUnitComponent(CGFloat Value) {
  // Testing Value <= 0 instead would let NaN through to the next line, which would return 1.
  if (!(Value > 0)) return 0;
  return Value < 1 ? Value : 1;
}

}  // namespace

CGColorRef CGColorCreateSRGB(CGFloat Red, CGFloat Green, CGFloat Blue, CGFloat Alpha) {
  return new CGColor(CGColorUnitComponent(Red), CGColorUnitComponent(Green), CGColorUnitComponent(Blue),
                     CGColorUnitComponent(Alpha));
}

size_t CGColorGetNumberOfComponents([[maybe_unused]] CGColorRef Color) {
  assert(Color != nullptr && "CGColorGetNumberOfComponents of nil");
  return 4;
}

const CGFloat* CGColorGetComponents(CGColorRef Color) {
  assert(Color != nullptr && "CGColorGetComponents of nil");
  // Points into the colour itself, so it must not be used after the last release.
  return Color->Components;
}

CGFloat CGColorGetAlpha(CGColorRef Color) {
  assert(Color != nullptr && "CGColorGetAlpha of nil");
  return Color->Components[3];
}

CGColorRef CGColorRetain(CGColorRef Color) {
  if (Color != nullptr) CFRetain(Color);
  return Color;
}

void CGColorRelease(CGColorRef Color) {
  if (Color != nullptr) CFRelease(Color);
}
