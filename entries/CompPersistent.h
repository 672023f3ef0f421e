#pragma once
// Parameter text: the section and name=value form in which documents, layers,
// formula slots, gradients and presets store their settings. A reader that
// hands out one item or label at a time, a writer that packs items into lines
// of at most 70 characters, and the base of every object whose animated
// values are stored this way.
//
// Syntax as read: a token is a run of characters whose first character is
// always taken and which ends before blank, tab, ":", "=" or the end. A token
// directly followed by ":" is a section label, by "=" an item with a value
// (quoted up to the next double quote, or plain up to the next blank, tab or
// line end), by anything else an item with an empty value. ";" where a token
// would begin comments out the rest of the line. A backslash that ends a line
// joins the next one without its indentation (the entry text stream does it).

#include <cstdint>
#include <memory>
#include <string>

#include "animation/AnimGeneral.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesStream.h"
#include "general/GenValues.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TFileType;

KX_DECLARE_EXCEPTION(EInvalidParFile, Exception);

// "Invalid parameter set..." at a position given from 1.
std::string InvalidParFileMessage(int32_t Line, int32_t Column);

class TParReader : public TEntryStream {
public:
  TParReader() = default;

  // The constructors of the entry text stream, made as this class (or the
  // descendant T) rather than as a bare stream.
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromBuffer(const void* Buffer, int32_t Len) {
    return TEntryStream::CreateFromBuffer<T>(Buffer, Len);
  }
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromEntry(TEntryData& Entry) {
    return TEntryStream::CreateFromEntry<T>(Entry);
  }
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromStream(TStream& Source) {
    return TEntryStream::CreateFromStream<T>(Source);
  }
  // Text holds the bytes of an entry file (bodies in Windows-1252).
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromText(const std::string& Text) {
    return TEntryStream::CreateFromText<T>(Text);
  }
  // The entry through the file manager; the file is unlocked and its use
  // released once the text is copied. EEntryError "Could not open %s".
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromFile(const std::string& FileName, const std::string& EntryName) {
    return TEntryStream::CreateFromFile<T>(FileName, EntryName);
  }
  // The first entry of the clipboard's text. No text and no entry are
  // reported as an invalid parameter set at (1:1): the user pasted something
  // that is not a parameter set. Anything else (EAbort, no memory) passes on.
  template <class T = TParReader>
  static std::unique_ptr<T> CreateFromClipboard() {
    try {
      return TEntryStream::CreateFromClipboard<T>();
    } catch (const EInvalidOperation&) {
      throw EInvalidParFile(InvalidParFileMessage(1, 1));
    } catch (const EEntryError&) {
      throw EInvalidParFile(InvalidParFileMessage(1, 1));
    }
  }

  // The next item or label. An item gives its name in lower case and leaves
  // its value current; a label gives an empty name and a non-empty
  // GetSection; the end of the text gives an empty name and section.
  std::string ReadItem();

  std::string GetSection() const;
  const std::string& GetValue() const { return FValue; }
  std::string GetValueLowerCase() const;
  bool GetQuoted() const { return FQuoted; }
  bool GetCurrentValuesOnly() const { return FCurrentValuesOnly; }
  void SetCurrentValuesOnly(bool Value) { FCurrentValuesOnly = Value; }
  // Animation mode: set by the reader's creator from the document's
  // animation mode, or when text is pasted while the document records keys.
  // Readers of sections that address selected items (pasted transformations,
  // pasted layers) apply them to the selection instead of adding new ones.
  bool GetAnimate() const { return FAnimate; }
  void SetAnimate(bool Value) { FAnimate = Value; }

  // Conversions of the current value; any failure is EInvalidParFile at the
  // reader's position.
  // "yes" or "no" in any case; nothing else, not even "1".
  bool GetValueAsBool();
  int32_t GetValueAsInteger();
  // "." is the decimal point.
  long double GetValueAsFloat();
  uint32_t GetValueAsColor();

  // Hands the current value to an animated value: its value at the current
  // frame with CurrentValuesOnly, its complete text form otherwise. False,
  // and nothing done, when Value is no animated value (or null).
  template <class I>
  bool ReadAnimation(I* Value) {
    return ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(Value));
  }
  bool ReadAnimatedObject(IAnimatedObject* Value) { return ReadAnimatedObject(Value, FValue); }
  // The same with a text kept from an earlier item (values that a section
  // applies only once all of it is read); a bad text raises at the reader's
  // current position.
  bool ReadAnimatedObject(IAnimatedObject* Value, const std::string& Text);

  // The animated path first, else the plain value through the value
  // interface.
  void ReadAnimatedColor(IColorValue* Value);
  void ReadAnimatedText(IFloatValue* Value);
  void ReadAnimatedInteger(IOrdinalValue* Value);
  // Plain: real part "/" imaginary part, split at the first "/".
  void ReadAnimatedComplex(IComplexValue* Value);

  [[noreturn]] void RaiseInvalid() const;
  // Where the last item read starts (0-based, as GetLine and GetColumn).
  int32_t GetItemLine() const { return FItemLine; }
  int32_t GetItemColumn() const { return FItemColumn; }
  // EInvalidParFile at a position of the text (0-based): where an item
  // starts whose value the reader's user refuses after reading on.
  [[noreturn]] static void RaiseInvalidAt(int32_t Line, int32_t Column);

  // Hooks of the document readers; the base versions do nothing.
  virtual void ResolveFileName(std::string& /*FileName*/) {}
  // An entry embedded in the text in place of a missing file; FileType is
  // null for a file that is no entry file (an image), ClassName empty
  // unless a class is wanted.
  virtual bool FindEmbeddedEntry(std::string& /*FileName*/, std::string& /*EntryName*/,
                                 const TFileType* /*FileType*/, const std::string& /*ClassName*/) {
    return false;
  }
  // False keeps the slots from looking for files on disk (the folders and
  // absolute names of images): only what ResolveFileName and
  // FindEmbeddedEntry give is used.
  virtual bool CanSearchFiles() { return true; }
  virtual void ReportCompileError(const std::string& /*FileName*/, const std::string& /*EntryName*/) {}
  virtual void ReportMissingParameter(const std::string& /*FileName*/, const std::string& /*EntryName*/,
                                      const std::string& /*ParameterName*/) {}

private:
  // Appends to Out the characters from the current one up to the first one
  // that Stop accepts or the end. Characters that lie side by side in the
  // text are appended as one run.
  template <class F>
  void ReadRun(std::string& Out, F Stop);


  bool FAnimate = false;
  bool FCurrentValuesOnly = false;
  int32_t FItemLine = 0;
  int32_t FItemColumn = 0;
  std::string FSection;
  bool FQuoted = false;
  std::string FValue;
};

// Collects parameter text in its own memory. Every written line ends in CR
// LF; items are indented by two blanks and packed into lines of at most 70
// characters (counted as UTF-8 characters). A value that does not fit is
// broken at any character and continued with a backslash, never so that the
// next line starts with a blank or tab (the reader would drop it); reading
// the text back gives every item unchanged.
class TParWriter : public TMemoryStream {
public:
  TParWriter() = default;

  bool GetCurrentValuesOnly() const { return FCurrentValuesOnly; }
  void SetCurrentValuesOnly(bool Value) { FCurrentValuesOnly = Value; }
  bool GetFinished() const { return FFinished; }

  // Section labels and comments are written after Finish too; items are not.
  void WriteSection(const std::string& Name);
  void WriteComment(const std::string& Text);
  void WriteItem(const std::string& Item);
  void Finish();

  void WriteString(const std::string& Name, const std::string& Value);
  // Double quotes are removed from Value: the syntax has no escape for them.
  void WriteQuoted(const std::string& Name, const std::string& Value);
  void WriteBool(const std::string& Name, bool B);
  void WriteInteger(const std::string& Name, int32_t N);
  // The shortest text (at least the fifteen digits of the general float
  // format where they are needed) that the reader turns back into X.
  void WriteFloat(const std::string& Name, double X);
  void WriteColor(const std::string& Name, uint32_t C);

  // The animated text form when the value is animated, else the plain form.
  void WriteAnimatedColor(const std::string& Name, IColorValue* Value);
  void WriteAnimatedFloat(const std::string& Name, IFloatValue* Value);
  void WriteAnimatedInteger(const std::string& Name, IOrdinalValue* Value);
  void WriteAnimatedComplex(const std::string& Name, IComplexValue* Value);

  // When the plain value equals Default (a NaN never does), the item is
  // written only if the value carries keys.
  void WriteAnimatedColorDefault(const std::string& Name, IColorValue* Value, uint32_t Default);
  void WriteAnimatedFloatDefault(const std::string& Name, IFloatValue* Value, double Default);
  void WriteAnimatedIntegerDefault(const std::string& Name, IOrdinalValue* Value, int32_t Default);

  template <class I>
  bool WriteAnimatedForm(const std::string& Name, I* Value) {
    return WriteAnimatedObject(Name, dynamic_cast<IAnimatedObject*>(Value));
  }
  template <class I>
  void WriteAnimatedKeys(const std::string& Name, I* Value) {
    WriteAnimatedObjectKeys(Name, dynamic_cast<IAnimatedObject*>(Value));
  }
  bool WriteAnimatedObject(const std::string& Name, IAnimatedObject* Value);
  void WriteAnimatedObjectKeys(const std::string& Name, IAnimatedObject* Value);

  int64_t GetLength() { return GetSize(); }
  std::string GetText() const;

  // One entry named Name holding the written text, as the bytes of an entry
  // file (body in Windows-1252). Empty before Finish.
  std::string GetAsEntry(const std::string& Name, TEntrySaveCompression Compression);
  // The same entry, uncompressed, appended to Stream; nothing before Finish.
  void SaveAsEntry(TStream& Stream, const std::string& Name);

private:
  // Appends Line and CR LF at the end of the stream; Line is used up.
  // Continued: the line is a piece of a broken item and already ends in its
  // continuation mark.
  void WriteLine(std::string& Line, bool Continued);
  void FlushPendingLine();
  void ResetPendingLine();

  bool FCurrentValuesOnly = false;
  bool FFinished = false;
  std::string FPendingLine;
  // Characters (not bytes) in FPendingLine.
  int32_t FPendingLength = 0;
  std::string FItem;
};

// The base of every object whose animated values are stored as parameter
// text. It adds no state to the container.
class TAnimationPersistentContainer : public TAnimationContainer {
public:
  using TAnimationContainer::TAnimationContainer;

  virtual void LoadFromPar(TParReader& /*Reader*/) {}
  virtual void SaveToPar(TParWriter& /*Writer*/) {}

  // An uncompressed entry named Name holding the object's parameter text.
  std::string SaveToText(const std::string& Name);
  // The same with the values at the current frame and no keys.
  std::string SaveCurrentValuesToText(const std::string& Name);
  // Reads the first entry of Text (the bytes of an entry file).
  void LoadFromText(const std::string& Text);
  // Through the text of an entry named "Default".
  void CopyFrom(TAnimationPersistentContainer& Source);
};
