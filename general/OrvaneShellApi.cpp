/*
 * Answers Windows-style sound and shell calls by fetching the matching function from the installed
 * windowing services at each call, converting the text to a platform string and passing it on; a
 * missing service or string counts as failure.
 */
#include "general/OrvaneShellApi.h"

DWORD timeGetTime() { return GetTickCount(); }

namespace {

CFStringHolder ShellApiString(const std::string& Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
}

// Windows callers test for a result above 32, so 33 is the smallest value that reads as success.
constexpr int32_t ShellExecuteSuccess = 33;
constexpr int32_t ShellExecuteFileNotFound = 2;

}  // namespace

bool PlaySound(const std::string& Sound, HMODULE, DWORD) {
  const auto Play = GetWindowingService(&TWindowingServices::PlaySound);
  if (Play == nullptr) return false;
  const CFStringHolder Path = ShellApiString(Sound);
  return Path && Play(Path.get());
}

bool sndPlaySound(const std::string& Sound, DWORD Flags) { return PlaySound(Sound, nullptr, Flags); }

int32_t ShellExecute(HWND, const std::string&, const std::string& File, const std::string&, const std::string&,
                     int32_t) {
  const auto Open = GetWindowingService(&TWindowingServices::ShellExecute);
  if (Open == nullptr) return ShellExecuteFileNotFound;
  const CFStringHolder Text = ShellApiString(File);
  return Text && Open(Text.get()) ? ShellExecuteSuccess : ShellExecuteFileNotFound;
}
