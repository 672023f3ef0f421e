#include "platform/corefoundation/CFPreferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

// Larger files are no settings of ours and read as an empty domain.
constexpr off_t MaxFileSize = 64 << 20;
// Dictionaries nested deeper than this in a file are skipped; the program's
// own key paths are a handful of levels deep.
constexpr int MaxDepth = 64;

struct TDomain {
  CFDictionaryHolder Values;
  bool Changed = false;
};

std::mutex& StoreLock() {
  static std::mutex Lock;
  return Lock;
}

// Keyed by the domain's file name; a domain without a file by "\n" and its
// identifier, which no file name can be. Never freed: the program saves its
// settings at exit, possibly after the static destructors of the process ran.
std::map<std::string, TDomain>& Domains() {
  static auto* const Map = new std::map<std::string, TDomain>;
  return *Map;
}

std::string ConfigFolder() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  if (Xdg != nullptr && Xdg[0] == '/') return Xdg;
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return std::string(Home) + "/.config";
  std::vector<char> Buffer(16384);
  passwd Entry;
  passwd* Result = nullptr;
  if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Result) == 0 && Result != nullptr &&
      Result->pw_dir != nullptr && Result->pw_dir[0] == '/')
    return std::string(Result->pw_dir) + "/.config";
  return std::string();
}

void ToDictionary(const nlohmann::json& Object, CFMutableDictionaryRef Target, int Depth) {
  for (const auto& [Key, Value] : Object.items()) {
    CFStringHolder KeyString(CFStringCreateWithBytes(Key.data(), Key.size(), kCFStringEncodingUTF8));
    if (!KeyString) continue;
    CFHolder<__CFType> Item;
    if (Value.is_string()) {
      const auto& Text = Value.get_ref<const std::string&>();
      Item.reset(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
    } else if (Value.is_number_integer()) {
      // Signed and unsigned integers of the file; fractions are no integers.
      bool InRange;
      int64_t Number = 0;
      if (Value.is_number_unsigned()) {
        const uint64_t U = Value.get<uint64_t>();
        InRange = U <= static_cast<uint64_t>(INT32_MAX);
        Number = static_cast<int64_t>(InRange ? U : 0);
      } else {
        Number = Value.get<int64_t>();
        InRange = Number >= INT32_MIN && Number <= INT32_MAX;
      }
      if (InRange) Item.reset(CFNumberCreateWithSInt32(static_cast<int32_t>(Number)));
    } else if (Value.is_object() && Depth < MaxDepth) {
      CFMutableDictionaryRef Nested = CFDictionaryCreateMutable();
      Item.reset(Nested);
      ToDictionary(Value, Nested, Depth + 1);
    }
    if (Item) CFDictionarySetValue(Target, KeyString.get(), Item.get());
  }
}

nlohmann::json ToJson(CFDictionaryRef Dictionary) {
  nlohmann::json Object = nlohmann::json::object();
  for (const auto& [Key, Value] : Dictionary->Items) {
    if (CFStringRef S = AsCFString(Value.get()))
      Object[Key] = S->Utf8;
    else if (CFNumberRef N = AsCFNumber(Value.get()))
      Object[Key] = N->Value;
    else if (CFDictionaryRef D = AsCFDictionary(Value.get()))
      Object[Key] = ToJson(D);
  }
  return Object;
}

// The file's values; an empty domain for a missing, unreadable or damaged file.
CFMutableDictionaryRef LoadDomain(const std::string& FileName) {
  CFMutableDictionaryRef Values = CFDictionaryCreateMutable();
  if (FileName.empty()) return Values;
  const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Values;
  std::string Text;
  struct stat Info;
  bool Ok = fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size <= MaxFileSize;
  if (Ok) {
    Text.resize(static_cast<size_t>(Info.st_size));
    size_t Done = 0;
    while (Ok && Done < Text.size()) {
      const ssize_t N = read(Fd, Text.data() + Done, Text.size() - Done);
      if (N > 0)
        Done += static_cast<size_t>(N);
      else if (N == 0)
        Text.resize(Done);  // the file shrank while it was read
      else if (errno != EINTR)
        Ok = false;
    }
  }
  close(Fd);
  if (!Ok) return Values;
  const nlohmann::json Document = nlohmann::json::parse(Text, nullptr, false);
  if (Document.is_object()) ToDictionary(Document, Values, 1);
  return Values;
}

// Creates the missing folders of Folder, each readable by the user alone.
bool MakeFolders(const std::string& Folder) {
  struct stat Info;
  if (stat(Folder.c_str(), &Info) == 0) return S_ISDIR(Info.st_mode);
  const size_t Slash = Folder.find_last_of('/');
  if (Slash != std::string::npos && Slash > 0 && !MakeFolders(Folder.substr(0, Slash))) return false;
  return mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int Fd, const std::string& Text) {
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = write(Fd, Text.data() + Done, Text.size() - Done);
    if (N > 0)
      Done += static_cast<size_t>(N);
    else if (N < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

// The whole file or nothing: a temporary file in the same folder, renamed
// over the old one once it is complete on disk.
bool WriteDomain(const std::string& FileName, CFDictionaryRef Values) {
  if (FileName.empty()) return false;
  const size_t Slash = FileName.find_last_of('/');
  const std::string Folder = FileName.substr(0, Slash);
  if (!Folder.empty() && !MakeFolders(Folder)) return false;
  const std::string Text =
      ToJson(Values).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::string Temp = Folder + "/." + FileName.substr(Slash + 1) + ".XXXXXX";
  const int Fd = mkostemp(Temp.data(), O_CLOEXEC);
  if (Fd < 0) return false;
  bool Ok = fchmod(Fd, 0600) == 0 && WriteAll(Fd, Text) && fsync(Fd) == 0;
  Ok = close(Fd) == 0 && Ok;
  if (Ok) Ok = rename(Temp.c_str(), FileName.c_str()) == 0;
  if (!Ok) unlink(Temp.c_str());
  return Ok;
}

std::string DomainKey(const std::string& Id, const std::string& FileName) {
  return FileName.empty() ? "\n" + Id : FileName;
}

// Caller holds StoreLock.
TDomain& GetDomain(const std::string& Id) {
  const std::string FileName = CFPreferencesGetAppFileName(Id);
  TDomain& Domain = Domains()[DomainKey(Id, FileName)];
  if (!Domain.Values) Domain.Values.reset(LoadDomain(FileName));
  return Domain;
}

CFMutableDictionaryRef MutableValues(TDomain& Domain) {
  // The domain's own dictionary is made mutable by LoadDomain and never handed out.
  return const_cast<CFMutableDictionaryRef>(Domain.Values.get());
}

}  // namespace

std::string CFPreferencesGetAppFileName(const std::string& ApplicationID) {
  if (ApplicationID.empty() || ApplicationID == "." || ApplicationID == ".." ||
      ApplicationID.find('/') != std::string::npos || ApplicationID.find('\0') != std::string::npos)
    return std::string();
  const std::string Folder = ConfigFolder();
  if (Folder.empty()) return std::string();
  return Folder + "/" + ApplicationID + ".json";
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef Key, CFStringRef ApplicationID) {
  if (Key == nullptr || ApplicationID == nullptr) return nullptr;
  std::lock_guard Guard(StoreLock());
  TDomain& Domain = GetDomain(ApplicationID->Utf8);
  CFTypeRef Value = CFDictionaryGetValue(Domain.Values.get(), Key);
  return Value == nullptr ? nullptr : CFRetain(Value);
}

void CFPreferencesSetAppValue(CFStringRef Key, CFPropertyListRef Value, CFStringRef ApplicationID) {
  if (Key == nullptr || ApplicationID == nullptr) return;
  // Stored values are never changed afterwards: dictionaries are copied
  // whole, strings and numbers are immutable.
  CFHolder<__CFType> Copy;
  if (Value != nullptr) {
    if (CFDictionaryRef D = AsCFDictionary(Value))
      Copy.reset(CFDictionaryCreateDeepCopy(D));
    else if (AsCFString(Value) != nullptr || AsCFNumber(Value) != nullptr)
      Copy.reset(CFRetain(Value));
    else
      return;
  }
  std::lock_guard Guard(StoreLock());
  TDomain& Domain = GetDomain(ApplicationID->Utf8);
  if (Copy)
    CFDictionarySetValue(MutableValues(Domain), Key, Copy.get());
  else
    CFDictionaryRemoveValue(MutableValues(Domain), Key);
  Domain.Changed = true;
}

bool CFPreferencesAppSynchronize(CFStringRef ApplicationID) {
  if (ApplicationID == nullptr) return false;
  std::lock_guard Guard(StoreLock());
  const std::string FileName = CFPreferencesGetAppFileName(ApplicationID->Utf8);
  auto& Map = Domains();
  const auto It = Map.find(DomainKey(ApplicationID->Utf8, FileName));
  if (It == Map.end()) return true;
  if (It->second.Changed && !WriteDomain(FileName, It->second.Values.get())) return false;
  Map.erase(It);
  return true;
}
