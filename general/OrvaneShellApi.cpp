#include "general/OrvaneShellApi.h"

DWORD timeGetTime() { return GetTickCount(); }

namespace {

CFStringHolder ShellApiString(const std::string& Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
}

constexpr int32_t ShellExecuteSuccess = 33;
constexpr int32_t ShellExecuteFileNotFound = 2;

}  // namespace

bool PlaySound(const std::string& Sound, HMODULE, DWORD) {
  const TWindowingServices* Services = GetWindowingServices();
  if (Services == nullptr || Services->PlaySound == nullptr) return false;
  const CFStringHolder Path = ShellApiString(Sound);
  return Path && Services->PlaySound(Path.get());
}

bool sndPlaySound(const std::string& Sound, DWORD Flags) { return PlaySound(Sound, nullptr, Flags); }

int32_t ShellExecute(HWND, const std::string&, const std::string& File, const std::string&, const std::string&,
                     int32_t) {
  const TWindowingServices* Services = GetWindowingServices();
  if (Services == nullptr || Services->ShellExecute == nullptr) return ShellExecuteFileNotFound;
  const CFStringHolder Text = ShellApiString(File);
  return Text && Services->ShellExecute(Text.get()) ? ShellExecuteSuccess : ShellExecuteFileNotFound;
}
