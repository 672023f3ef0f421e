#pragma once
// Merge modes: how a layer's colour is combined with the colour below it, and
// what lies under the lowest merged layer.

#include <cstdint>

#include "platform/rtl/Types.h"

// The order is stored in parameter text (by value name) and in fractal files
// (by ordinal): never reorder.
enum TMergeMode : uint8_t {
  mmPassThrough,  // layer groups only: their layers merge onto what lies below the group
  mmNormal,
  mmMultiply,
  mmScreen,
  mmOverlay,
  mmSoftLight,
  mmHardLight,
  mmDarken,
  mmLighten,
  mmDifference,
  mmHue,
  mmSaturation,
  mmColor,
  mmLuminance,
  mmAddition,
  mmSubtraction,
  mmHSLAddition,
  mmRed,
  mmGreen,
  mmBlue
};
constexpr int32_t MergeModeCount = mmBlue + 1;

enum TMergeBackgroundMode : uint8_t { mbTransparent, mbWhite, mbBlocks, mbPassThrough };
constexpr int32_t MergeBackgroundModeCount = mbPassThrough + 1;

enum TMergeOption : uint8_t { moUseMaskOnly, moFast, moEditable };
constexpr int32_t MergeOptionCount = moEditable + 1;
using TMergeOptions = TSet<TMergeOption, MergeOptionCount>;
