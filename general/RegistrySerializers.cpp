/*
 * Stores integers, strings and lists in the Mac preferences under registry-like key paths. The
 * first path component is the application ID, the second a top-level preference, and further ones
 * are nested dictionaries. A reader or writer hands each call to a key serializer, which adds its
 * key path and passes the call to the registry, which opens the key and reaches the value. The
 * registry keeps one key and its top dictionary open between calls. Changes to that dictionary
 * gather in memory and reach the preferences when CloseKey runs, at the latest in the destructor,
 * so a writer has to be destroyed before its values are sure to be stored.
 */
#include "general/RegistrySerializers.h"

#include <cassert>

#include "general/OrvaneSystem.h"
#include "platform/corefoundation/CFPreferences.h"

namespace {

bool IsSeparator(char C) { return C == '/' || C == '\\'; }

// The components of a key path up to the first empty one.
std::vector<std::string> SplitKeyPath(const std::string& Path) {
  std::vector<std::string> Components;
  std::string Current;
  for (const char C : Path) {
    if (!IsSeparator(C)) {
      Current += C;
    } else {
      // "com.x/A//B" gives "com.x" and "A", and a path that starts with a separator gives nothing.
      // A single separator at the end has no effect.
      if (Current.empty()) return Components;
      Components.push_back(std::move(Current));
      // A string that was moved from has unspecified contents, so it is emptied explicitly.
      Current.clear();
    }
  }
  if (!Current.empty()) Components.push_back(std::move(Current));
  return Components;
}

// Count may be less than the number of components, which is how DeleteValue gets the parent key;
// it must not be greater.
std::string JoinKeyPath(const std::vector<std::string>& Components, size_t Count) {
  std::string Path;
  for (size_t I = 0; I < Count; ++I) {
    if (I > 0) Path += '/';
    Path += Components[I];
  }
  return Path;
}

// Equal for every spelling of the same key: either separator, any case,
// anything after an empty component.
std::string NormalizedKey(const std::string& Path) {
  const auto Components = SplitKeyPath(Path);
  return LowerCase(JoinKeyPath(Components, Components.size()));
}

// The index is padded to three digits: "List" gives "List_007" for 7 and "List_1000" for 1000.
// Reader and writer must both build item keys here, or stored lists would not be found again.
std::string ItemKey(const std::string& Base, int32_t Index) { return Format("%s_%.3d", {Base, Index}); }

CFMutableDictionaryRef AsMutable(CFDictionaryRef Dictionary) {
  // Only called on dictionaries this registry made itself for writing.
  return const_cast<CFMutableDictionaryRef>(Dictionary);
}

}  // namespace

// --- TInternalRegistry --------------------------------------------------------

TInternalRegistry::TInternalRegistry(HKEY Root, bool ReadOnly) : FReadOnly(ReadOnly) {
  if (Root != HKEY_CURRENT_USER)
    throw ERegistrySerializerException(
        "Only HKEY_CURRENT_USER is currently supported for registry serializers on Mac OS X");
}

TInternalRegistry::~TInternalRegistry() {
  // An exception leaving a destructor would end the program, so it is stopped here.
  try {
    CloseKey();
  } catch (...) {
    // Out of memory while storing the last dictionary: what was stored before stays.
  }
  // Comes after CloseKey, which hands over the last dictionary. FAppId is empty if no application
  // was ever opened.
  if (FAppId) CFPreferencesAppSynchronize(FAppId.get());
}

// Forgets the open key but keeps the top dictionary, so that OpenKey can go on using it for
// another key beneath the same top-level name.
void TInternalRegistry::ClearCurrentKey() {
  FCurrentDictionary = nullptr;
  FCurrentForWrite = false;
  FCurrentPath.clear();
  FCurrentKey.clear();
}

void TInternalRegistry::CloseKey() {
  // A dictionary opened for reading has no changes and is not stored back. The store needs FAppId,
  // so CloseKey must run before the application ID is changed.
  if (FTopDictionary && FTopForWrite) {
    CFStringHolder Name(StringToCFString(FTopName));
    CFPreferencesSetAppValue(Name.get(), FTopDictionary.get(), FAppId.get());
  }
  // FCurrentDictionary only borrows a dictionary held by the top one, so it is cleared before that
  // is released.
  ClearCurrentKey();
  FTopDictionary.reset();
  FTopForWrite = false;
  FTopName.clear();
  // The set holds bare addresses. Left filled, it could take a later dictionary at a reused
  // address for one of our own writable copies.
  FOwnCopies.clear();
}

CFMutableDictionaryRef TInternalRegistry::MutableCurrent() const {
  // Opening for writing puts a private mutable copy at each level of the path; without that the
  // cast would lead to changes in an immutable dictionary. Callers first check that
  // FCurrentDictionary is not null.
  assert(FCurrentForWrite && "the open key was opened for reading");
  return AsMutable(FCurrentDictionary);
}

bool TInternalRegistry::OpenKey(const std::string& Path, bool ForWrite) {
  const auto Components = SplitKeyPath(Path);
  const std::string Key = LowerCase(JoinKeyPath(Components, Components.size()));
  // A key open for reading is reopened for writing.
  if (!FCurrentPath.empty() && Key == FCurrentKey && (FCurrentForWrite || !ForWrite)) return true;
  // Done before anything can fail, so that a failed open leaves no key open that a later call
  // could mistake for its own.
  ClearCurrentKey();
  if (ForWrite && FReadOnly) return false;

  // An empty path gives an empty First, which fails the "com." test below. Past that block there
  // is at least one component.
  const std::string First = Components.empty() ? std::string() : Components[0];
  if (!FAppId || !SameText(First, FAppIdText)) {
    // Must come before FAppId is reset, since the open dictionary belongs to the old application.
    CloseKey();
    // Changes already stored in the domain being left are written now, not
    // only when some later user of that domain synchronises it.
    if (FAppId) CFPreferencesAppSynchronize(FAppId.get());
    // Cleared before the test that may throw, so that after an exception the next call sets up the
    // application afresh.
    FAppId.reset();
    FAppIdText.clear();
    if (First.compare(0, 4, "com.") != 0)
      throw ERegistrySerializerException("Registry serializer key should start with an application ID on Mac OS X");
    FAppIdText = First;
    FAppId.reset(StringToCFString(First));
  }

  if (Components.size() == 1) {
    // Values of the domain itself may be top-level dictionaries: store the
    // open one first so that both views agree.
    CloseKey();
    // FCurrentDictionary stays null here. ReadValue, WriteValue and DeleteValue take that as the
    // sign to use the preferences directly.
    FCurrentPath = Path;
    FCurrentKey = Key;
    FCurrentForWrite = ForWrite;
    return true;
  }

  // A top dictionary open for writing also serves reads, which therefore see changes not yet
  // stored. One open for reading is closed and loaded again as a mutable copy when a write comes.
  if (!(FTopDictionary && FTopName == Components[1] && (FTopForWrite || !ForWrite))) {
    CloseKey();
    CFStringHolder TopName(StringToCFString(Components[1]));
    CFHolder<__CFType> Value(CFPreferencesCopyAppValue(TopName.get(), FAppId.get()));
    // Stored values must not be changed in place, so writing works on a mutable copy. For reading,
    // the dictionary is retained, because Value gives up its own reference at the end of this
    // block.
    if (CFDictionaryRef Stored = AsCFDictionary(Value.get())) {
      if (ForWrite)
        FTopDictionary.reset(CFDictionaryCreateMutableCopy(Stored));
      else
        FTopDictionary.reset(static_cast<CFDictionaryRef>(CFRetain(Stored)));
    } else if (!ForWrite) {
      return false;
    } else {
      // A missing preference, or one that is not a dictionary, becomes a new empty dictionary when
      // writing.
      FTopDictionary.reset(CFDictionaryCreateMutable());
    }
    FTopName = Components[1];
    FTopForWrite = ForWrite;
    if (ForWrite) FOwnCopies.insert(FTopDictionary.get());
  }

  // Each nested dictionary is held by its parent, the chain by TopDictionary.
  CFDictionaryRef Current = FTopDictionary.get();
  // Starts at 2 because component 0 is the application and 1 the top dictionary: for "com.x/A/B/C"
  // the loop goes through B and C.
  for (size_t I = 2; I < Components.size(); ++I) {
    CFStringHolder Name(StringToCFString(Components[I]));
    CFDictionaryRef Nested = AsCFDictionary(CFDictionaryGetValue(Current, Name.get()));
    if (Nested != nullptr) {
      // A mutable copy is shallow, so its nested dictionaries are still the stored ones. The first
      // write through a level copies it and puts the copy into its parent; later writes find it in
      // FOwnCopies and build on the earlier changes.
      if (ForWrite && !FOwnCopies.contains(Nested)) {
        CFDictionaryHolder Copy(CFDictionaryCreateMutableCopy(Nested));
        CFDictionarySetValue(AsMutable(Current), Name.get(), Copy.get());
        Nested = Copy.get();
        FOwnCopies.insert(Nested);
      }
    } else if (!ForWrite) {
      return false;
    } else {
      // Replaces a value of another kind standing where a dictionary is needed.
      CFDictionaryHolder Created(CFDictionaryCreateMutable());
      CFDictionarySetValue(AsMutable(Current), Name.get(), Created.get());
      Nested = Created.get();
      FOwnCopies.insert(Nested);
    }
    Current = Nested;
  }

  // Set only once the whole path has been walked, so the four fields describe a key that was
  // really opened.
  FCurrentDictionary = Current;
  FCurrentPath = Path;
  FCurrentKey = Key;
  FCurrentForWrite = ForWrite;
  return true;
}

CFHolder<__CFType> TInternalRegistry::ReadValue(const std::string& Path, const std::string& Name) {
  if (!OpenKey(Path, false)) return nullptr;
  CFStringHolder Key(StringToCFString(Name));
  if (FCurrentDictionary == nullptr) return CFHolder<__CFType>(CFPreferencesCopyAppValue(Key.get(), FAppId.get()));
  CFTypeRef Value = CFDictionaryGetValue(FCurrentDictionary, Key.get());
  // The dictionary lends its value without passing on a reference, so one is added.
  // CFPreferencesCopyAppValue already gives one, and thus the holder owns a reference in both
  // cases.
  return CFHolder<__CFType>(Value == nullptr ? nullptr : CFRetain(Value));
}

void TInternalRegistry::WriteValue(const std::string& Path, const std::string& Name, CFTypeRef Value) {
  // OpenKey refuses writing only on a read-only registry, where the value is dropped without an
  // error.
  if (!OpenKey(Path, true)) return;
  CFStringHolder Key(StringToCFString(Name));
  if (FCurrentDictionary == nullptr)
    CFPreferencesSetAppValue(Key.get(), Value, FAppId.get());
  else
    CFDictionarySetValue(MutableCurrent(), Key.get(), Value);
}

int32_t TInternalRegistry::ReadInteger(const std::string& Path, const std::string& Name, int32_t Default) {
  const auto Value = ReadValue(Path, Name);
  // A stored value of another kind counts as missing, and the default is used; ReadString does the
  // same for texts.
  CFNumberRef Number = AsCFNumber(Value.get());
  return Number == nullptr ? Default : CFNumberGetSInt32Value(Number);
}

std::string TInternalRegistry::ReadString(const std::string& Path, const std::string& Name,
                                          const std::string& Default) {
  const auto Value = ReadValue(Path, Name);
  CFStringRef Text = AsCFString(Value.get());
  return Text == nullptr ? Default : CFStringToString(Text);
}

void TInternalRegistry::WriteInteger(const std::string& Path, const std::string& Name, int32_t Value) {
  CFNumberHolder Number(CFNumberCreateWithSInt32(Value));
  WriteValue(Path, Name, Number.get());
}

void TInternalRegistry::WriteString(const std::string& Path, const std::string& Name, const std::string& Value) {
  CFStringHolder Text(StringToCFString(Value));
  WriteValue(Path, Name, Text.get());
}

void TInternalRegistry::DeleteValue(const std::string& Path) {
  // Split into components rather than at the last separator, so that a path
  // cut short by an empty component deletes the key it actually names.
  const auto Components = SplitKeyPath(Path);
  // A path with one component names the application itself, which is not deleted.
  if (Components.size() < 2) return;
  // The last component is the name to remove and the rest its key: "com.x/A/B" opens "com.x/A" and
  // removes "B".
  if (!OpenKey(JoinKeyPath(Components, Components.size() - 1), true)) return;
  CFStringHolder Key(StringToCFString(Components.back()));
  if (FCurrentDictionary == nullptr) {
    // A null value removes the preference. OpenKey has already stored and closed the top
    // dictionary on this path, so a later CloseKey cannot bring the removed one back.
    CFPreferencesSetAppValue(Key.get(), nullptr, FAppId.get());
  } else {
    // Done before the removal, which may release the dictionary this address points to.
    FOwnCopies.erase(AsCFDictionary(CFDictionaryGetValue(FCurrentDictionary, Key.get())));
    CFDictionaryRemoveValue(MutableCurrent(), Key.get());
  }
}

// --- Key serializers ------------------------------------------------------------

TInternalKeySerializer::TInternalKeySerializer(TInternalRegistry* Registry, const std::string& KeyPath)
    : FKeyPath(KeyPath), FRegistry(Registry) {
  // Lets the list methods append a name directly: "com.x/A" becomes "com.x/A/", and with "List" it
  // makes "com.x/A/List".
  if (FKeyPath.empty() || !IsSeparator(FKeyPath.back())) FKeyPath += '/';
}

int32_t TInternalKeyReader::SerializeInteger(const std::string& Name, int32_t, int32_t Default) {
  return FRegistry->ReadInteger(FKeyPath, Name, Default);
}

std::string TInternalKeyReader::SerializeString(const std::string& Name, const std::string&,
                                                const std::string& Default) {
  return FRegistry->ReadString(FKeyPath, Name, Default);
}

void TInternalKeyReader::SerializeList(const std::string& Name, TSerializeListCallback Callback) {
  int32_t Count = 0;
  // Asks the receiver to empty its list first, so a list with nothing stored comes out empty.
  Callback(slClear, nullptr, 0, Count);
  const std::string Base = FKeyPath + Name;
  std::string Previous;
  for (int32_t I = 0;; ++I) {
    std::string Item;
    // A list of one item is stored under the plain name, a longer one as Name_000, Name_001 and so
    // on. The plain key wins if both exist.
    if (I == 0 && FRegistry->KeyExists(Base)) {
      Item = Base;
    } else {
      Item = ItemKey(Base, I);
      // The first gap ends the list: with _000, _001 and _003 stored, two items are read.
      if (!FRegistry->KeyExists(Item)) break;
    }
    // A name holding an empty component cuts the index off every item key:
    // they would all name one key, over and over.
    std::string Normalized = NormalizedKey(Item);
    if (I > 0 && Normalized == Previous) break;
    Previous = std::move(Normalized);
    // Lives for this one round, so the callback must not keep the pointer.
    TInternalKeyReader Reader(FRegistry, Item);
    Callback(slRead, &Reader, I, Count);
  }
}

// Answers Value itself, so a caller can assign the result to its variable whether it is reading or
// writing. The default is ignored, and a value equal to it is stored as well.
int32_t TInternalKeyWriter::SerializeInteger(const std::string& Name, int32_t Value, int32_t) {
  FRegistry->WriteInteger(FKeyPath, Name, Value);
  return Value;
}

std::string TInternalKeyWriter::SerializeString(const std::string& Name, const std::string& Value,
                                                const std::string&) {
  FRegistry->WriteString(FKeyPath, Name, Value);
  return Value;
}

void TInternalKeyWriter::SerializeList(const std::string& Name, TSerializeListCallback Callback) {
  int32_t Count = 0;
  // Asked before anything is written, because the count decides the form of the first key.
  Callback(slGetCount, nullptr, 0, Count);
  const std::string Base = FKeyPath + Name;
  std::string Previous;
  for (int32_t I = 0;; ++I) {
    std::string Item;
    if (I == 0 && Count == 1) {
      Item = Base;
      // Removes the first item's numbered form, left from a time when the list was longer.
      FRegistry->DeleteValue(ItemKey(Base, 0));
    } else {
      Item = ItemKey(Base, I);
      // The reader prefers the plain key, so one left from a list of one item would hide the new
      // _000. For an empty list this removes the single item.
      if (I == 0) FRegistry->DeleteValue(Base);
    }
    std::string Normalized = NormalizedKey(Item);
    if (I > 0 && Normalized == Previous) break;
    Previous = std::move(Normalized);
    if (I < Count) {
      TInternalKeyWriter Writer(FRegistry, Item);
      Callback(slWrite, &Writer, I, Count);
    } else {
      // An item left over from a longer list.
      if (!FRegistry->KeyExists(Item)) break;
      // When a list shrinks from 5 items to 2, _000 and _001 are written, _002 to _004 are deleted
      // here, and the missing _005 ends the loop.
      FRegistry->DeleteValue(Item);
      // A key that is still there after its deletion ends the loop.
      if (FRegistry->KeyExists(Item)) break;
    }
  }
}

// --- Reader and writer ------------------------------------------------------------

TRegistryReader::TRegistryReader(const std::string& Key, HKEY Root)
    : FRegistry(std::make_unique<TInternalRegistry>(Root, true)) {
  // The serializer keeps a plain pointer to the registry, so the registry must exist first and
  // outlive it.
  FKeySerializer = std::make_unique<TInternalKeyReader>(FRegistry.get(), Key);
}

TRegistryReader::~TRegistryReader() {
  FKeySerializer.reset();
  FRegistry.reset();
}

int32_t TRegistryReader::SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) {
  return FKeySerializer->SerializeInteger(Name, Value, Default);
}

std::string TRegistryReader::SerializeString(const std::string& Name, const std::string& Value,
                                             const std::string& Default) {
  return FKeySerializer->SerializeString(Name, Value, Default);
}

void TRegistryReader::SerializeList(const std::string& Name, TSerializeListCallback Callback) {
  FKeySerializer->SerializeList(Name, Callback);
}

TRegistryWriter::TRegistryWriter(const std::string& Key, HKEY Root)
    : FRegistry(std::make_unique<TInternalRegistry>(Root, false)),
      FKeySerializer(std::make_unique<TInternalKeyWriter>(FRegistry.get(), Key)) {}

TRegistryWriter::~TRegistryWriter() {
  // The serializer goes first because it points to the registry. Destroying the registry then
  // stores the open dictionary and synchronises the preferences.
  FKeySerializer.reset();
  FRegistry.reset();
}

int32_t TRegistryWriter::SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) {
  return FKeySerializer->SerializeInteger(Name, Value, Default);
}

std::string TRegistryWriter::SerializeString(const std::string& Name, const std::string& Value,
                                             const std::string& Default) {
  return FKeySerializer->SerializeString(Name, Value, Default);
}

void TRegistryWriter::SerializeList(const std::string& Name, TSerializeListCallback Callback) {
  FKeySerializer->SerializeList(Name, Callback);
}

std::shared_ptr<IStructuredSerializer> CreateRegistryReader(const std::string& Key, HKEY Root) {
  return std::make_shared<TAutoSerializer>(std::make_unique<TRegistryReader>(Key, Root));
}

std::shared_ptr<IStructuredSerializer> CreateRegistryWriter(const std::string& Key, HKEY Root) {
  // The writer passes into the ownership of the TAutoSerializer, so callers should let go of the
  // shared pointer when they have finished writing.
  return std::make_shared<TAutoSerializer>(std::make_unique<TRegistryWriter>(Key, Root));
}
