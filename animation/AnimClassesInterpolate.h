#pragma once
// Values between keys: the segment from Key1 to Key2 of a key search shaped by
// the out-curve of Key1 and the in-curve of Key2, straight or geometric (the
// exponential option), for extended numbers, integers and decimal texts; and
// the shift of all keys by an edit of the current value.
//
// Key values agreeing in about twelve significant digits (deep zoom) never go
// through a binary float: their texts are interpolated in arbitrary precision
// at the length of the longer key text plus 6 digits.

#include <cstdint>
#include <string>

#include "animation/AnimGeneral.h"

// The segment between Key1 and Key2; the caller has excluded a held segment.
// V0 and V3 stand for missing neighbours as the caller chooses.
long double InterpolateExtended(const TAnimationKeySearch& Search, bool Exponential,
                                long double V0, long double V1, long double V2,
                                long double V3);

// Holds at V1 on a step or after the last key; rounds half to even.
int32_t InterpolateOrdinal(const TAnimationKeySearch& Search, bool Exponential, int32_t V0,
                           int32_t V1, int32_t V2, int32_t V3);

// T0 and T3 are empty when their keys are missing. Holds at T1 as it stands;
// raises EConvertError for a key text that is not a number.
std::string InterpolateFloatText(const TAnimationKeySearch& Search, bool Exponential,
                                 const std::string& T0, const std::string& T1,
                                 const std::string& T2, const std::string& T3);

std::string InterpolateHugeText(const TAnimationKeySearch& Search, bool Exponential,
                                const std::string& T0, const std::string& T1,
                                const std::string& T2, const std::string& T3);

// The shift that turns Old into New: a ratio (Offset "0") with the
// exponential option and Old not zero, else a difference (Scale "1").
void GetHugeOffset(bool Exponential, const std::string& Old, const std::string& New,
                   std::string& Scale, std::string& Offset);

// Value * Scale + Offset.
std::string ApplyHugeOffset(const std::string& Value, const std::string& Scale,
                            const std::string& Offset);
