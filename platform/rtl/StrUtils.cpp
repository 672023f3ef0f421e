#include "platform/rtl/StrUtils.h"

#include "platform/rtl/SysUtils.h"

std::string ReplaceText(std::string_view Text, std::string_view From, std::string_view To) {
  if (From.empty()) return std::string(Text);
  // ASCII folding keeps every byte in place, so positions in the folded
  // copies are positions in Text.
  const std::string Folded = LowerCase(Text);
  const std::string Needle = LowerCase(From);
  std::string R;
  size_t Pos = 0;
  for (size_t Hit = Folded.find(Needle); Hit != std::string::npos; Hit = Folded.find(Needle, Pos)) {
    R.append(Text.substr(Pos, Hit - Pos));
    R.append(To);
    Pos = Hit + Needle.size();
  }
  R.append(Text.substr(Pos));
  return R;
}
