// The information dictionary of a bundle: the file Resources/Info.txt, UTF-8
// text, one "Key = Value" a line. Key and value are trimmed of spaces and
// tabs; the value is the rest of the line after the first "=" (it may hold
// "=" itself). Empty lines, lines starting with "#" and lines without "=" are
// skipped; of a key given twice the last line counts. Every value is a
// string; a value that is not valid UTF-8 counts as missing. The file is read
// once, at the first look-up.

#include <fstream>
#include <sstream>
#include <string>

#include "Cocoa/OVBase.h"

namespace {

std::string TrimInfoText(const std::string& Text) {
  const size_t First = Text.find_first_not_of(" \t\r");
  if (First == std::string::npos) return std::string();
  const size_t Last = Text.find_last_not_of(" \t\r");
  return Text.substr(First, Last - First + 1);
}

}  // namespace

CFStringRef OVModule::getInfoValue(const std::string& Key) {
  std::lock_guard<std::mutex> Guard(fLock);
  if (!fInfoRead) {
    fInfoRead = true;
    std::ifstream File(CFStringGetUTF8Text(fPath.get()) + "/Resources/Info.txt", std::ios::binary);
    std::string Line;
    while (std::getline(File, Line)) {
      const std::string Trimmed = TrimInfoText(Line);
      const size_t Equals = Trimmed.find('=');
      if (Trimmed.empty() || Trimmed[0] == '#' || Equals == std::string::npos) continue;
      const std::string Name = TrimInfoText(Trimmed.substr(0, Equals));
      const std::string Value = TrimInfoText(Trimmed.substr(Equals + 1));
      if (Name.empty()) continue;
      CFStringRef Text = CFStringCreateWithBytes(Value.data(), Value.size(), kCFStringEncodingUTF8);
      if (Text != nullptr)
        fInfo[Name].reset(Text);
      else
        fInfo.erase(Name);
    }
  }
  const auto Found = fInfo.find(Key);
  return Found != fInfo.end() ? Found->second.get() : nullptr;
}

CFStringRef OVModuleGetInfoDictionaryValue(OVHandle Module, CFStringRef Key) {
  auto* M = dynamic_cast<OVModule*>(Module);
  if (M == nullptr || Key == nullptr) return nullptr;
  return M->getInfoValue(CFStringGetUTF8Text(Key));
}
