#pragma once
// The settings store: registry-style key paths over the current user's
// preferences. "com.example.app.2/General/Sub/" addresses the preferences
// domain "com.example.app.2", its top-level value "General" (a dictionary)
// and the dictionary "Sub" inside it. Components are separated by "/" or "\"
// alike; an empty component ends the path. Integers are stored as numbers,
// strings as strings, floats as their text; a list named N under the key K
// is one dictionary per item: "K/N" for a list of exactly one item, else
// "K/N_000", "K/N_001", ...
//
// Readers never create anything and answer defaults for whatever is missing
// or of another kind. A writer changes in-memory copies and stores each
// top-level dictionary when it moves to another one; what it stored is
// written out when the last user releases it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "general/Serializers.h"
#include "platform/corefoundation/CFPropertyList.h"
#include "platform/rtl/SysUtils.h"

typedef uint32_t HKEY;
constexpr HKEY HKEY_CURRENT_USER = 2147483649u;

KX_DECLARE_EXCEPTION(ERegistrySerializerException, Exception);

// One open key at a time over one preferences domain.
class TInternalRegistry : public TObject {
public:
  // Root must be HKEY_CURRENT_USER. A read-only registry never creates a
  // dictionary.
  TInternalRegistry(HKEY Root, bool ReadOnly);
  // Closes the open key (storing it when it was opened for writing) and
  // synchronises the domain.
  ~TInternalRegistry() override;
  TInternalRegistry(const TInternalRegistry&) = delete;
  TInternalRegistry& operator=(const TInternalRegistry&) = delete;

  // Opens the key Path; the same path (compared without case) stays open.
  // For writing, missing dictionaries are created (unless read-only) and
  // values of another kind in their place replaced. Raises
  // ERegistrySerializerException when the first component does not begin
  // with "com.".
  bool OpenKey(const std::string& Path, bool ForWrite);
  bool KeyExists(const std::string& Path) { return OpenKey(Path, false); }

  int32_t ReadInteger(const std::string& Path, const std::string& Name, int32_t Default);
  std::string ReadString(const std::string& Path, const std::string& Name, const std::string& Default);
  void WriteInteger(const std::string& Path, const std::string& Name, int32_t Value);
  void WriteString(const std::string& Path, const std::string& Name, const std::string& Value);
  // Removes the value or dictionary that the last component of Path names.
  void DeleteValue(const std::string& Path);

  bool GetReadOnly() const { return FReadOnly; }
  const std::string& GetCurrentPath() const { return FCurrentPath; }

private:
  // Closes the open key and the top-level dictionary.
  void CloseKey();
  void ClearCurrentKey();
  // The value Name of the open key Path (a reference for the caller), or nullptr.
  CFHolder<__CFType> ReadValue(const std::string& Path, const std::string& Name);
  void WriteValue(const std::string& Path, const std::string& Name, CFTypeRef Value);
  CFMutableDictionaryRef MutableCurrent() const;

  bool FReadOnly;
  CFStringHolder FAppId;
  std::string FCurrentPath;
  // The innermost dictionary of the open key, kept alive by TopDictionary;
  // nullptr when the open key is the domain itself.
  CFDictionaryRef FCurrentDictionary = nullptr;
  // Opened for writing: every dictionary from TopDictionary down to
  // CurrentDictionary is one of this registry's own mutable copies.
  bool FCurrentForWrite = false;
  std::string FAppIdText;
  // The top-level dictionary stays open while the keys used lie below it, so
  // a writer copies it once and stores it once, when it moves to another
  // top-level dictionary or ends. It may stay open while no key is.
  CFDictionaryHolder FTopDictionary;
  std::string FTopName;
  // TopDictionary is a mutable copy that is stored when it is closed.
  bool FTopForWrite = false;
  // The dictionaries below TopDictionary that this registry made and may
  // change; the others are shared with the preferences and copied first.
  std::unordered_set<CFDictionaryRef> FOwnCopies;
  // The components of the open key, for comparing paths that differ only in
  // separators or case.
  std::string FCurrentKey;
};

// The values of one key, KeyPath (which always ends with "/").
class TInternalKeySerializer : public TStructuredSerializer {
public:
  TInternalKeySerializer(TInternalRegistry* Registry, const std::string& KeyPath);
  const std::string& GetKeyPath() const { return FKeyPath; }

protected:
  std::string FKeyPath;
  TInternalRegistry* FRegistry;  // not owned
};

class TInternalKeyReader : public TInternalKeySerializer {
public:
  using TInternalKeySerializer::TInternalKeySerializer;
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override;
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override;
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override;
};

class TInternalKeyWriter : public TInternalKeySerializer {
public:
  using TInternalKeySerializer::TInternalKeySerializer;
  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override;
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override;
  // Writes the items, then deletes the items a longer list left behind.
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override;
};

class TRegistryReader : public TStructuredSerializer {
public:
  TRegistryReader(const std::string& Key, HKEY Root);
  ~TRegistryReader() override;

  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override;
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override;
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override;

private:
  std::unique_ptr<TInternalKeyReader> FKeySerializer;
  std::unique_ptr<TInternalRegistry> FRegistry;
};

class TRegistryWriter : public TStructuredSerializer {
public:
  TRegistryWriter(const std::string& Key, HKEY Root);
  // Commits: the last top-level dictionary is stored and the domain written.
  ~TRegistryWriter() override;

  int32_t SerializeInteger(const std::string& Name, int32_t Value, int32_t Default) override;
  std::string SerializeString(const std::string& Name, const std::string& Value,
                              const std::string& Default) override;
  void SerializeList(const std::string& Name, TSerializeListCallback Callback) override;

private:
  std::unique_ptr<TInternalRegistry> FRegistry;
  std::unique_ptr<TInternalKeyWriter> FKeySerializer;
};

// Handed out shared: the serializer is freed, and a writer commits, when the
// last reference goes.
std::shared_ptr<IStructuredSerializer> CreateRegistryReader(const std::string& Key, HKEY Root);
std::shared_ptr<IStructuredSerializer> CreateRegistryWriter(const std::string& Key, HKEY Root);
