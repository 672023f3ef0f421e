#pragma once
// TStringList: a list of strings with an optional object each, name=value
// access, sorting and the text forms of the run-time library.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
public:
  using TCompare = std::function<int(TStringList& List, int32_t Index1, int32_t Index2)>;

  TStringList() = default;
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  const std::string& Get(int32_t Index) const;
  const std::string& operator[](int32_t Index) const { return Get(Index); }
  void Put(int32_t Index, const std::string& S);
  TObject* GetObject(int32_t Index) const;
  void PutObject(int32_t Index, TObject* Obj);

  // Returns the index of the new string (its sorted place when Sorted; the
  // existing index for dupIgnore; raises EListError for dupError).
  int32_t Add(const std::string& S);
  int32_t AddObject(const std::string& S, TObject* Obj);
  void AddStrings(const TStringList& Source);
  void Assign(const TStringList& Source);
  void Insert(int32_t Index, const std::string& S);
  void InsertObject(int32_t Index, const std::string& S, TObject* Obj);
  void Delete(int32_t Index);
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  void Clear();

  int32_t IndexOf(std::string_view S) const;
  int32_t IndexOfObject(const TObject* Obj) const;
  // Binary search in a sorted list: true when found; Index is the place.
  bool Find(std::string_view S, int32_t& Index) const;

  // name=value access; NameValueSeparator is "=".
  std::string GetName(int32_t Index) const;
  std::string GetValueFromIndex(int32_t Index) const;
  int32_t IndexOfName(std::string_view Name) const;
  std::string GetValue(std::string_view Name) const;
  // An empty value deletes the entry; otherwise replaces or adds "Name=Value".
  void SetValue(std::string_view Name, const std::string& Value);

  // Text: every string followed by LineBreak (CR LF by default). Setting the
  // text splits at CR LF, LF or CR.
  std::string GetText() const;
  void SetText(std::string_view Text);
  std::string GetLineBreak() const { return FLineBreak; }
  void SetLineBreak(std::string LineBreak) { FLineBreak = std::move(LineBreak); }

  // Delimited text: items separated by Delimiter; items holding the quote
  // character, the delimiter or characters up to the blank are quoted (with
  // doubled quotes inside).
  std::string GetDelimitedText() const;
  void SetDelimitedText(std::string_view Text);
  std::string GetCommaText() const;
  void SetCommaText(std::string_view Text);
  char GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(char C) { FDelimiter = C; }
  char GetQuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char C) { FQuoteChar = C; }
  bool GetStrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool B) { FStrictDelimiter = B; }

  bool GetSorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates D) { FDuplicates = D; }
  // Comparison ignores the case of a..z unless CaseSensitive.
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  // When set, the list frees its objects on Delete, Clear and destruction.
  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  void Sort();
  void CustomSort(const TCompare& Compare);

  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  const std::vector<std::string> Strings() const;

private:
  struct TItem {
    std::string S;
    TObject* Obj = nullptr;
  };

  int CompareStrings(std::string_view A, std::string_view B) const;
  void CheckIndex(int32_t Index) const;
  void QuickSort(int32_t L, int32_t R, const TCompare& Compare);
  void FreeObject(TObject* Obj);

  std::vector<TItem> FItems;
  std::string FLineBreak = "\r\n";
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
};
