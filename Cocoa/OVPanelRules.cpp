#include "Cocoa/OVPanelRules.h"

#include <glib.h>

#include <algorithm>

namespace {

struct TAlertButtonKind {
  int32_t Bit;
  const char* Title;
  int32_t Result;
};

// Adding order: Yes, OK, Cancel, No first, then the rest by bit.
constexpr TAlertButtonKind AlertButtonKinds[] = {
    {0, "Yes", 6},    {2, "OK", 1},  {3, "Cancel", 2},    {1, "No", 7},          {4, "Abort", 3}, {5, "Retry", 4},
    {6, "Ignore", 5}, {7, "All", 8}, {8, "No to All", 9}, {9, "Yes to All", 10}, {10, "Help", 0}};
static_assert(std::size(AlertButtonKinds) == OVAlertLastBit + 1);
constexpr int32_t AlertCancelBit = 3;

// Case folding of UTF-8 text (invalid bytes are kept as they are, so such a
// name simply matches no type).
std::string PanelRulesFolded(const std::string& Text) {
  if (!g_utf8_validate(Text.data(), static_cast<gssize>(Text.size()), nullptr)) return Text;
  gchar* Folded = g_utf8_casefold(Text.data(), static_cast<gssize>(Text.size()));
  std::string Result(Folded);
  g_free(Folded);
  return Result;
}

std::string PanelRulesBareType(const std::string& Type) {
  return !Type.empty() && Type.front() == '.' ? Type.substr(1) : Type;
}

}  // namespace

std::vector<OVAlertButton> OVAlertButtonsFor(int32_t Mask, const std::vector<std::string>& Titles) {
  std::vector<OVAlertButton> Buttons;
  for (const TAlertButtonKind& Kind : AlertButtonKinds) {
    if ((Mask & (1 << Kind.Bit)) == 0) continue;
    // Titles follow the bit order, not the adding order.
    const auto Below = static_cast<size_t>(__builtin_popcount(static_cast<uint32_t>(Mask) & ((1u << Kind.Bit) - 1)));
    const bool Given = Below < Titles.size() && !Titles[Below].empty();
    Buttons.push_back({Kind.Bit, Given ? Titles[Below] : Kind.Title, Kind.Result});
  }
  // Without any button the platform shows its own single one, which answers 0.
  if (Buttons.empty()) Buttons.push_back({-1, "OK", 0});
  return Buttons;
}

int32_t OVAlertResultFor(const std::vector<OVAlertButton>& Buttons, int32_t Response) {
  const int64_t Position = static_cast<int64_t>(Response) - OVAlertFirstResponse;
  if (Position >= 0 && Position < static_cast<int64_t>(Buttons.size())) return Buttons[static_cast<size_t>(Position)].Result;
  // Escape or the window manager's close: a question that can be cancelled
  // is cancelled (never its "No", which may throw the user's work away).
  const auto Cancel =
      std::find_if(Buttons.begin(), Buttons.end(), [](const OVAlertButton& B) { return B.Bit == AlertCancelBit; });
  return Cancel != Buttons.end() ? Cancel->Result : 0;
}

bool OVTypesAllowEverything(const std::vector<std::string>& Types) {
  return std::none_of(Types.begin(), Types.end(),
                      [](const std::string& T) { return !PanelRulesBareType(T).empty(); }) ||
         std::find(Types.begin(), Types.end(), "*") != Types.end();
}

bool OVFileNameHasType(const std::string& Name, const std::vector<std::string>& Types) {
  if (OVTypesAllowEverything(Types)) return true;
  const std::string FoldedName = PanelRulesFolded(Name);
  for (const std::string& Type : Types) {
    const std::string Bare = PanelRulesBareType(Type);
    if (Bare.empty()) continue;
    const std::string Suffix = "." + PanelRulesFolded(Bare);
    if (FoldedName.size() > Suffix.size() && FoldedName.ends_with(Suffix)) return true;
  }
  return false;
}

std::string OVFileNameWithType(const std::string& Name, const std::vector<std::string>& Types) {
  if (OVFileNameHasType(Name, Types)) return Name;
  for (const std::string& Type : Types) {
    const std::string Bare = PanelRulesBareType(Type);
    if (!Bare.empty()) return Name + "." + Bare;
  }
  return Name;
}

std::vector<OVFormatChoice> OVFormatChoicesFor(const std::vector<std::string>& FileTypes,
                                               const std::vector<std::string>& FormatNames) {
  std::vector<OVFormatChoice> Choices;
  const size_t Pairs = std::min(FileTypes.size(), FormatNames.size());
  for (size_t I = 0; I < Pairs; ++I) {
    auto Found = std::find_if(Choices.begin(), Choices.end(),
                              [&](const OVFormatChoice& C) { return C.Title == FormatNames[I]; });
    if (Found == Choices.end()) {
      Choices.push_back({FormatNames[I], {}});
      Found = Choices.end() - 1;
    }
    Found->Types.push_back(FileTypes[I]);
  }
  return Choices;
}
