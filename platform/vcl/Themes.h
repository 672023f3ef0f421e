#pragma once
// Theme services, as far as the program draws theme elements itself: the
// tool-bar button (normal, hot, pressed, selected, selected and hot,
// disabled; joined to a neighbour on either side), the track bar's track and
// thumbs, the header item. The toolkit draws them in its current theme onto
// a canvas; an element's content rectangle is the element less the theme's
// border and padding. Without a display nothing is drawn and the content
// rectangle is the element's.
//
// Main thread only.

#include <cstdint>

#include "platform/rtl/Types.h"

class TCanvas;

enum TThemedElement : uint8_t { teHeader, teToolBar, teTrackBar };

enum TThemedToolBar : uint8_t {
  ttbToolBarDontCare,
  ttbToolBarRoot,
  ttbButtonNormal,
  ttbButtonHot,
  ttbButtonPressed,
  ttbButtonDisabled,
  // Latched down (a selected tool).
  ttbButtonChecked,
  ttbButtonCheckedHot
};

enum TThemedTrackBar : uint8_t {
  ttbTrackBarDontCare,
  ttbTrackBarRoot,
  ttbTrack,
  ttbTrackVert,
  // Thumbs: plain ones (horizontal), pointing down (bottom), up (top), plain
  // vertical ones, pointing left and right; each normal, hot, pressed,
  // focused and disabled.
  ttbThumbNormal, ttbThumbHot, ttbThumbPressed, ttbThumbFocused, ttbThumbDisabled,
  ttbThumbBottomNormal, ttbThumbBottomHot, ttbThumbBottomPressed, ttbThumbBottomFocused, ttbThumbBottomDisabled,
  ttbThumbTopNormal, ttbThumbTopHot, ttbThumbTopPressed, ttbThumbTopFocused, ttbThumbTopDisabled,
  ttbThumbVertNormal, ttbThumbVertHot, ttbThumbVertPressed, ttbThumbVertFocused, ttbThumbVertDisabled,
  ttbThumbLeftNormal, ttbThumbLeftHot, ttbThumbLeftPressed, ttbThumbLeftFocused, ttbThumbLeftDisabled,
  ttbThumbRightNormal, ttbThumbRightHot, ttbThumbRightPressed, ttbThumbRightFocused, ttbThumbRightDisabled
};
constexpr int32_t ThemedTrackBarCount = ttbThumbRightDisabled + 1;

enum TThemedHeader : uint8_t { thHeaderDontCare, thHeaderRoot, thHeaderItemNormal, thHeaderItemHot, thHeaderItemPressed };

// What a tool-bar button tells the theme besides its state: a neighbour
// joined on the left or right, whether its form is active (else the
// theme's inactive-window look) and whether the form's focus is inside the
// button's group (taken and not shown).
enum TThemeElementOption : uint8_t { teoJoinedLeft, teoJoinedRight, teoFormActive, teoFocusInside };
constexpr int32_t ThemeElementOptionCount = teoFocusInside + 1;
using TThemeElementOptions = TSet<TThemeElementOption, ThemeElementOptionCount>;

// An element: the part of the control (0 for none: nothing is drawn) and
// its state, numbered from 1 as the themes of the Windows interface number
// them (tool-bar buttons 1 normal, 2 hot, 3 pressed, 4 disabled, 5 checked,
// 6 checked and hot; track-bar parts 1 track, 2 vertical track, 3 to 8
// thumbs plain, bottom, top, vertical, left, right, states 1 normal, 2 hot,
// 3 pressed, 4 focused, 5 disabled; header items 1 normal, 2 hot, 3
// pressed).
struct TThemedElementDetails {
  TThemedElement Element = teToolBar;
  int32_t Part = 0;
  int32_t State = 0;
  TThemeElementOptions Options;
};

class TThemeServices {
public:
  // Whether theme elements are drawn (a display exists).
  bool GetThemesEnabled() const;

  // A tool-bar button's details come with teoFormActive; the caller adds
  // the joins and takes the flag away for an inactive form.
  TThemedElementDetails GetElementDetails(TThemedToolBar Detail) const;
  TThemedElementDetails GetElementDetails(TThemedTrackBar Detail) const;
  TThemedElementDetails GetElementDetails(TThemedHeader Detail) const;

  // Draws the element filling R, clipped to R (and to ClipRect when one is
  // given).
  void DrawElement(TCanvas& Canvas, const TThemedElementDetails& Details, const TRect& R,
                   const TRect* ClipRect = nullptr) const;
  // The same on the canvas whose device context DC is (nothing for another).
  void DrawElement(void* DC, const TThemedElementDetails& Details, const TRect& R,
                   const TRect* ClipRect = nullptr) const;
  // BoundingRect less the element's border and padding; never outside
  // BoundingRect.
  TRect GetElementContentRect(TCanvas& Canvas, const TThemedElementDetails& Details, const TRect& BoundingRect) const;
  TRect GetElementContentRect(void* DC, const TThemedElementDetails& Details, const TRect& BoundingRect) const;
};

// The theme services (stateless).
TThemeServices& ThemeServices();
