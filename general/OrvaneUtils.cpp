/*
 * Passes strings on to the conversions of the system layer and converts points between integer and
 * floating coordinates.
 */
#include "general/OrvaneUtils.h"

#include <cmath>

#include "general/OrvaneSystem.h"

namespace {

int32_t TruncToInt32(double V) {
  if (std::isnan(V)) return 0;
  // Tested before the cast, which is undefined outside the 32-bit range: 3e9 gives 2147483647,
  // while -2.7 passes both tests and gives -2.
  if (V <= -2147483648.0) return INT32_MIN;
  if (V >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(V);
}

}  // namespace

CFStringRef MakeCFString(const std::string& Text) { return StringToCFString(Text); }

std::string GetCFStringText(CFStringRef S) { return CFStringToString(S); }

TPoint CGPointToPoint(double X, double Y) { return TPoint{TruncToInt32(X), TruncToInt32(Y)}; }

CGPoint PointToCGPoint(const TPoint& P) { return CGPoint{static_cast<double>(P.X), static_cast<double>(P.Y)}; }
