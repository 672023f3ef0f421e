#pragma once
// The program-side conversions between the run-time layer's strings and
// points and the platform's.

#include <string>

#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"
#include "platform/rtl/Types.h"

// A new platform string (the caller releases it): Text as UTF-8, or as
// Windows Latin-1 when it is not valid UTF-8. The empty text gives an empty
// string.
CFStringRef MakeCFString(const std::string& Text);
// The text of S as UTF-8; the empty text for nullptr.
std::string GetCFStringText(CFStringRef S);

// Each coordinate truncated toward zero; values beyond the 32-bit range are
// held at its ends and NaN gives 0.
TPoint CGPointToPoint(double X, double Y);
inline TPoint CGPointToPoint(const CGPoint& P) { return CGPointToPoint(P.x, P.y); }
CGPoint PointToCGPoint(const TPoint& P);
