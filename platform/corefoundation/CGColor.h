#pragma once
// Colours of the platform's drawing layer: immutable, reference-counted sRGB
// colours with alpha. Like every platform object a colour starts with one
// reference for its creator (CFRelease or CGColorRelease gives it back).

#include <cstddef>

#include "platform/corefoundation/CFBase.h"

typedef double CGFloat;

struct CGColor : __CFType {
  CGColor(CGFloat Red, CGFloat Green, CGFloat Blue, CGFloat Alpha) : Components{Red, Green, Blue, Alpha} {}
  // Red, green, blue, alpha; each in 0 .. 1.
  const CGFloat Components[4];
};
typedef const CGColor* CGColorRef;
using CGColorHolder = CFHolder<CGColor>;

// A new sRGB colour (one reference for the caller). Each component is clamped
// to 0 .. 1; a component that is not a number counts as 0.
CGColorRef CGColorCreateSRGB(CGFloat Red, CGFloat Green, CGFloat Blue, CGFloat Alpha);
// 4: red, green, blue and alpha.
size_t CGColorGetNumberOfComponents(CGColorRef Color);
// The colour's four components, valid as long as the colour lives.
const CGFloat* CGColorGetComponents(CGColorRef Color);
CGFloat CGColorGetAlpha(CGColorRef Color);
// Retain and release that accept nullptr (and then do nothing).
CGColorRef CGColorRetain(CGColorRef Color);
void CGColorRelease(CGColorRef Color);
