#pragma once
// The parameter readers every document read goes through. A collection
// reader reads one entry of an entry collection and serves the other entries
// of that collection as the embedded copies of formulas, colorings,
// transformations and class libraries that a saved parameter set carries; a
// reporting reader collects the problems met while reading (a formula that
// does not compile, a parameter that no longer exists) instead of failing;
// the interactive reader base adds the constructors used when the user opens
// or pastes parameters. The application shell installs its own interactive
// reader class, which shows the collected problems.
//
// Embedded entries are installed only into files inside the formula folder:
// a file name from the parameter text that is absolute or holds ".." is
// resolved (symbolic links and ".." followed) and refused when it leads
// anywhere else, so that a parameter set cannot write outside that folder.

#include <cstdint>
#include <memory>
#include <string>

#include "entries/CompEntriesCollections.h"
#include "entries/CompPersistent.h"
#include "platform/rtl/StringList.h"

class TFileType;
class TStream;

// The key under which an entry is embedded in a parameter set: the file name
// with every blank turned into "_", ":", "class:" for a class entry, then the
// entry name.
std::string MakeEmbeddedEntryKey(const std::string& FileName, const std::string& EntryName, bool IsClass);

// Path, resolved as the system would open it (symbolic links and ".." of
// existing folders followed; the part that does not exist yet taken
// lexically), when it lies inside Folder (itself resolved the same way, whole
// path components compared); empty otherwise, and for a relative Path, an
// empty Folder, a chain of more than 40 links or a file standing where a
// folder is needed.
std::string ResolvePathInsideFolder(const std::string& Path, const std::string& Folder);

// Reads one entry of a collection; the collection's other entries are the
// embedded entries of the parameter set.
class TCollectionParReader : public TParReader {
public:
  TCollectionParReader() = default;
  // Releases the collection when it is owned: an entry file's use goes back
  // to the file manager, any other collection is freed.
  ~TCollectionParReader() override;

  // Installs every embedded class entry of FileName into the file it names
  // (found below the formula folder, else made there). FileName is not
  // changed.
  void ResolveFileName(std::string& FileName) override;
  // The embedded copy of EntryName of FileName (under its key, else under
  // "FRM:" + EntryName) installed into that file; FileName then names the
  // file it was installed into. False for an empty entry name, a missing
  // copy and a file outside the formula folder. FileType and ClassName are
  // not used.
  bool FindEmbeddedEntry(std::string& FileName, std::string& EntryName, const TFileType* FileType,
                         const std::string& ClassName) override;
  // Appends the collection's entry at Index to TargetFile under EntryName
  // (made unique), as a class or a plain entry, unless the file already has
  // an entry of that name (compared without case).
  void InstallEmbeddedEntry(int32_t Index, const std::string& TargetFile, const std::string& EntryName,
                            bool IsClass);

  TEntryCollection* GetCollection() const { return FCollection; }
  bool GetOwnsCollection() const { return FOwnedFile || FOwnedCollection; }

  // Not owned.
  void SetCollection(TEntryCollection* Collection);
  // Owned: the use is given back when the reader goes.
  void SetCollection(TEntryFileHandle File);
  void SetCollection(std::unique_ptr<TEntryCollection> Collection);

private:
  TEntryCollection* FCollection = nullptr;
  TEntryFileHandle FOwnedFile;
  std::unique_ptr<TEntryCollection> FOwnedCollection;
};

// Collects what goes wrong while a document is read, each text once.
class TReportingParReader : public TCollectionParReader {
public:
  TReportingParReader();

  // The entry at Index of Collection (not owned), read under the
  // collection's lock.
  template <class T = TReportingParReader>
  static std::unique_ptr<T> Create(TEntryCollection& Collection, int32_t Index) {
    auto Reader = std::make_unique<T>();
    Reader->SetCollection(&Collection);
    Collection.LoadEntryStream(*Reader, Index);
    return Reader;
  }

  // "Error compiling '%s' in '%s'." with the entry and the displayed file
  // name.
  void ReportCompileError(const std::string& FileName, const std::string& EntryName) override;
  // "Could not locate parameter '%s' in '%s' in '%s'." with the parameter,
  // the entry and the displayed file name.
  void ReportMissingParameter(const std::string& FileName, const std::string& EntryName,
                              const std::string& ParameterName) override;

  const TStringList& GetCompileErrors() const { return FCompileErrors; }
  const TStringList& GetMissingParameters() const { return FMissingParameters; }

private:
  TStringList FCompileErrors;
  TStringList FMissingParameters;
};

// The reader of documents the user opens or pastes; the application shell
// derives its own, which shows the collected messages.
class TInteractiveParReaderBase : public TReportingParReader {
public:
  TInteractiveParReaderBase() = default;

  // The first entry of the clipboard's text. No text, or a text without an
  // entry, is the invalid-value error.
  template <class T = TInteractiveParReaderBase>
  static std::unique_ptr<T> CreateFromClipboard() {
    auto Reader = std::make_unique<T>();
    Reader->LoadFirstEntry(ClipboardCollection(*Reader));
    return Reader;
  }
  // The entry of the file through the file manager ("Could not open %s"
  // passes through); the reader keeps the file's use.
  template <class T = TInteractiveParReaderBase>
  static std::unique_ptr<T> CreateFromEntry(const std::string& FileName, const std::string& EntryName) {
    auto Reader = std::make_unique<T>();
    Reader->LoadEntry(FileName, EntryName);
    return Reader;
  }
  // The entry at Index of the file; the reader keeps the file's use. An
  // entry that cannot be had is EEntryError "Could not open entry %d in
  // '%s'" with Index + 1.
  template <class T = TInteractiveParReaderBase>
  static std::unique_ptr<T> CreateFromFileIndex(const std::string& FileName, int32_t Index) {
    auto Reader = std::make_unique<T>();
    Reader->LoadFileIndex(FileName, Index);
    return Reader;
  }
  // The first entry of Stream, from its position; the stream stays the
  // caller's and must outlive the reader. No entry is the invalid-value
  // error.
  template <class T = TInteractiveParReaderBase>
  static std::unique_ptr<T> CreateFromStream(TStream& Stream) {
    auto Reader = std::make_unique<T>();
    Reader->LoadFirstEntry(TEntryReader::CreateFromStream(Stream));
    return Reader;
  }

  // Called by the reader's users once the document is read, so that a
  // descendant can show what was collected. Nothing here.
  virtual void HandleMissingFormulas() {}

protected:
  void LoadFirstEntry(std::unique_ptr<TEntryCollection> Collection);
  void LoadEntry(const std::string& FileName, const std::string& EntryName);
  void LoadFileIndex(const std::string& FileName, int32_t Index);
  // The clipboard's text as a collection; the invalid-value error of Reader
  // when there is no text.
  static std::unique_ptr<TEntryCollection> ClipboardCollection(const TParReader& Reader);
};

// The constructors of the interactive reader class in use: the shell
// installs its own at start-up; the fractal-file reader and the opening and
// pasting of parameters make their readers through it.
struct TInteractiveParReaderClass {
  std::unique_ptr<TInteractiveParReaderBase> (*CreateFromClipboard)();
  std::unique_ptr<TInteractiveParReaderBase> (*CreateFromEntry)(const std::string& FileName,
                                                                const std::string& EntryName);
  std::unique_ptr<TInteractiveParReaderBase> (*CreateFromFileIndex)(const std::string& FileName, int32_t Index);
  std::unique_ptr<TInteractiveParReaderBase> (*CreateFromStream)(TStream& Stream);
};

// The constructors of T, a descendant of TInteractiveParReaderBase.
template <class T>
const TInteractiveParReaderClass* InteractiveParReaderClassOf() {
  static const TInteractiveParReaderClass Class{
      [] { return std::unique_ptr<TInteractiveParReaderBase>(T::template CreateFromClipboard<T>()); },
      [](const std::string& FileName, const std::string& EntryName) {
        return std::unique_ptr<TInteractiveParReaderBase>(T::template CreateFromEntry<T>(FileName, EntryName));
      },
      [](const std::string& FileName, int32_t Index) {
        return std::unique_ptr<TInteractiveParReaderBase>(T::template CreateFromFileIndex<T>(FileName, Index));
      },
      [](TStream& Stream) {
        return std::unique_ptr<TInteractiveParReaderBase>(T::template CreateFromStream<T>(Stream));
      }};
  return &Class;
}

// TInteractiveParReaderBase's until another is installed. Setting answers
// the class installed before; nullptr installs the base class again.
const TInteractiveParReaderClass* SetInteractiveParReaderClass(const TInteractiveParReaderClass* Class);
const TInteractiveParReaderClass& GetInteractiveParReaderClass();
