#include "platform/corefoundation/CFPreferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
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
  // Its file was damaged and could not be moved aside: the domain lives in
  // memory only, so that the file is not replaced.
  bool Blocked = false;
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

// Damage found and not yet given to a hook, and the hook; under StoreLock.
// Never freed, like the domains.
struct TDamageReports {
  std::vector<TCFPreferencesDamage> Pending;
  TCFPreferencesDamageHook Hook = nullptr;
};

TDamageReports& DamageReports() {
  static auto* const Reports = new TDamageReports;
  return *Reports;
}

// Gives the pending damage to the hook, outside the store's lock: a hook may
// read the preferences itself.
void DeliverDamage() {
  std::vector<TCFPreferencesDamage> Reports;
  TCFPreferencesDamageHook Hook;
  {
    std::lock_guard Guard(StoreLock());
    Hook = DamageReports().Hook;
    if (Hook == nullptr) return;
    Reports.swap(DamageReports().Pending);
  }
  for (const TCFPreferencesDamage& Damage : Reports) Hook(Damage);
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

enum TFileRead { frRead, frMissing, frDamaged };

std::string ErrorText(int Error) { return std::string(std::strerror(Error)); }

// Reads the file's values into Values; for a damaged file Values stays empty
// and Reason says what is wrong with it, for the user.
TFileRead ReadDomainFile(const std::string& FileName, CFMutableDictionaryRef Values, std::string& Reason) {
  // Non-blocking: a pipe of that name is damage, not a wait.
  const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return frMissing;
    Reason = "it could not be read (" + ErrorText(errno) + ")";
    return frDamaged;
  }
  std::string Text;
  struct stat Info;
  if (fstat(Fd, &Info) != 0)
    Reason = "it could not be read (" + ErrorText(errno) + ")";
  else if (!S_ISREG(Info.st_mode))
    Reason = "it is not a file";
  else if (Info.st_size > MaxFileSize)
    Reason = "it is larger than 64 MB";
  if (Reason.empty()) {
    Text.resize(static_cast<size_t>(Info.st_size));
    size_t Done = 0;
    while (Reason.empty() && Done < Text.size()) {
      const ssize_t N = read(Fd, Text.data() + Done, Text.size() - Done);
      if (N > 0)
        Done += static_cast<size_t>(N);
      else if (N == 0)
        Text.resize(Done);  // the file shrank while it was read
      else if (errno != EINTR)
        Reason = "it could not be read (" + ErrorText(errno) + ")";
    }
  }
  close(Fd);
  if (!Reason.empty()) return frDamaged;
  if (Text.find_first_not_of(" \t\r\n") == std::string::npos) {
    Reason = "it is empty";
    return frDamaged;
  }
  const nlohmann::json Document = nlohmann::json::parse(Text, nullptr, false);
  if (Document.is_discarded()) {
    Reason = "it is not a settings file (its text is no JSON)";
    return frDamaged;
  }
  if (!Document.is_object()) {
    Reason = "it is not a settings file (its JSON text holds no object)";
    return frDamaged;
  }
  ToDictionary(Document, Values, 1);
  return frRead;
}

// Moves the damaged file aside, beside itself, never over another file;
// answers its new name, or an empty one when it could not be moved.
std::string KeepDamagedFile(const std::string& FileName) {
  for (int Number = 1; Number <= 100; ++Number) {
    const std::string Kept = FileName + ".damaged" + (Number > 1 ? "-" + std::to_string(Number) : std::string());
    if (renameat2(AT_FDCWD, FileName.c_str(), AT_FDCWD, Kept.c_str(), RENAME_NOREPLACE) == 0) return Kept;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::string();
    // A file system without renames that keep their target: a second link,
    // which fails on an existing name too, then the old name goes. Should
    // the old name stay, the copy exists all the same.
    if (link(FileName.c_str(), Kept.c_str()) == 0) {
      unlink(FileName.c_str());
      return Kept;
    }
    if (errno != EEXIST) return std::string();
  }
  return std::string();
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

// Caller holds StoreLock. A damaged file is kept aside before the domain is
// used, so nothing written later replaces it; the damage waits for
// DeliverDamage.
TDomain& GetDomain(const std::string& Id) {
  const std::string FileName = CFPreferencesGetAppFileName(Id);
  TDomain& Domain = Domains()[DomainKey(Id, FileName)];
  if (!Domain.Values) {
    CFMutableDictionaryRef Values = CFDictionaryCreateMutable();
    Domain.Values.reset(Values);
    std::string Reason;
    if (!FileName.empty() && ReadDomainFile(FileName, Values, Reason) == frDamaged) {
      TCFPreferencesDamage Damage{FileName, Reason, KeepDamagedFile(FileName)};
      Domain.Blocked = Damage.KeptAs.empty();
      DamageReports().Pending.push_back(std::move(Damage));
    }
  }
  return Domain;
}

CFMutableDictionaryRef MutableValues(TDomain& Domain) {
  // The domain's own dictionary is made mutable by GetDomain and never handed out.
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
  CFTypeRef Value;
  {
    std::lock_guard Guard(StoreLock());
    TDomain& Domain = GetDomain(ApplicationID->Utf8);
    Value = CFDictionaryGetValue(Domain.Values.get(), Key);
    if (Value != nullptr) CFRetain(Value);
  }
  DeliverDamage();
  return Value;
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
  {
    std::lock_guard Guard(StoreLock());
    TDomain& Domain = GetDomain(ApplicationID->Utf8);
    if (Copy)
      CFDictionarySetValue(MutableValues(Domain), Key, Copy.get());
    else
      CFDictionaryRemoveValue(MutableValues(Domain), Key);
    Domain.Changed = true;
  }
  DeliverDamage();
}

bool CFPreferencesAppSynchronize(CFStringRef ApplicationID) {
  if (ApplicationID == nullptr) return false;
  std::lock_guard Guard(StoreLock());
  const std::string FileName = CFPreferencesGetAppFileName(ApplicationID->Utf8);
  auto& Map = Domains();
  const auto It = Map.find(DomainKey(ApplicationID->Utf8, FileName));
  if (It == Map.end()) return true;
  // A damaged file that stayed in place is not replaced; the domain stays
  // in memory, so that the file is not read (and reported) again.
  if (It->second.Blocked) return !It->second.Changed;
  if (It->second.Changed && !WriteDomain(FileName, It->second.Values.get())) return false;
  Map.erase(It);
  return true;
}

TCFPreferencesDamageHook CFPreferencesSetDamageHook(TCFPreferencesDamageHook Hook) {
  TCFPreferencesDamageHook Previous;
  {
    std::lock_guard Guard(StoreLock());
    Previous = std::exchange(DamageReports().Hook, Hook);
  }
  DeliverDamage();
  return Previous;
}
