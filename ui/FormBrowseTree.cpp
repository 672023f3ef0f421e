// The browser's folder tree without the window: the shown items of a
// folder, the merge of a folder into a node, node paths and the walk of a
// path to its node.

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "general/CommonClassesFiles.h"
#include "ui/FormBrowse.h"

namespace {

// Attributes of the enumeration: read-only, directory, archive (hidden
// names, system files and volume labels are not reported).
constexpr int32_t BrowseEnumAttributes = faReadOnly | faDirectory | faArchive;

// The next code point of Text at I (advanced); a byte that starts no valid
// UTF-8 sequence stands for itself above the Unicode range, so invalid
// names still order consistently.
char32_t NextCodePoint(std::string_view Text, size_t& I) {
  const auto Byte = [&](size_t K) { return static_cast<unsigned char>(Text[K]); };
  const unsigned char C = Byte(I);
  auto Invalid = [&]() -> char32_t { return 0x110000u + Byte(I++); };
  if (C < 0x80) return static_cast<char32_t>(Text[I++]);
  int32_t Length = 0;
  char32_t Value = 0;
  if ((C & 0xE0) == 0xC0) {
    Length = 2;
    Value = C & 0x1F;
  } else if ((C & 0xF0) == 0xE0) {
    Length = 3;
    Value = C & 0x0F;
  } else if ((C & 0xF8) == 0xF0) {
    Length = 4;
    Value = C & 0x07;
  } else {
    return Invalid();
  }
  if (I + static_cast<size_t>(Length) > Text.size()) return Invalid();
  for (int32_t K = 1; K < Length; ++K) {
    const unsigned char Next = Byte(I + static_cast<size_t>(K));
    if ((Next & 0xC0) != 0x80) return Invalid();
    Value = (Value << 6) | (Next & 0x3F);
  }
  I += static_cast<size_t>(Length);
  return Value;
}

char32_t FoldCase(char32_t C) {
  if (C < 0x80) return (C >= 'A' && C <= 'Z') ? C + ('a' - 'A') : C;
  if (C > 0x10FFFF) return C;
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(C)));
}

std::string_view ExtensionOf(std::string_view Name) {
  const size_t Dot = Name.rfind('.');
  return Dot == std::string_view::npos || Dot == 0 ? std::string_view() : Name.substr(Dot);
}

// The kinds of the extensions met in one folder: a folder holds few
// extensions, so each is looked up among the file types once.
class TAcceptedKinds {
public:
  // The extension's kind, 0 when Rules do not accept it.
  int32_t KindOf(const TBrowseTreeRules& Rules, std::string_view Extension) {
    for (const auto& [Known, Kind] : FKinds)
      if (Known == Extension) return Kind;
    const TFileType* Type = nullptr;
    int32_t Kind = 0;
    if (!Rules.AcceptsFile(std::string(Extension), Type, Kind)) Kind = 0;
    FKinds.emplace_back(Extension, Kind);
    return Kind;
  }

private:
  std::vector<std::pair<std::string, int32_t>> FKinds;
};

}  // namespace

int32_t CompareCollated(std::string_view A, std::string_view B) {
  size_t I = 0;
  size_t J = 0;
  while (I < A.size() && J < B.size()) {
    const unsigned char P = static_cast<unsigned char>(A[I]);
    const unsigned char Q = static_cast<unsigned char>(B[J]);
    // Two ASCII characters are one byte each and fold by a..z alone: the
    // same result as the code-point path, without decoding.
    if ((P | Q) < 0x80) {
      if (P != Q) {
        const unsigned char X = (P >= 'A' && P <= 'Z') ? P + ('a' - 'A') : P;
        const unsigned char Y = (Q >= 'A' && Q <= 'Z') ? Q + ('a' - 'A') : Q;
        if (X != Y) return X < Y ? -1 : 1;
      }
      ++I;
      ++J;
      continue;
    }
    const char32_t X = FoldCase(NextCodePoint(A, I));
    const char32_t Y = FoldCase(NextCodePoint(B, J));
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (I < A.size()) return 1;
  if (J < B.size()) return -1;
  return 0;
}

int32_t CompareCollatedStrict(std::string_view A, std::string_view B) {
  const int32_t Result = CompareCollated(A, B);
  if (Result != 0) return Result;
  return A < B ? -1 : (B < A ? 1 : 0);
}

std::string JoinBrowsePath(const std::string& A, const std::string& Name) {
  return (!A.empty() && A.back() == '/') ? A + Name : A + "/" + Name;
}

std::string BrowsePathNotFoundMessage(const std::string& Path) {
  return "Cannot find the file or folder '" + Path + "'.\rMake sure the path is correct.";
}

// --- kinds

int32_t KindOfFileType(const TFileType* FileType) {
  if (FileType == nullptr) return bkAnyFile;
  switch (FileType->GetRootType()->Id) {
    case fiFractal: return bkFractal;
    case fiParameters: return bkParameters;
    case fiGradient: return bkGradient;
    case fiTransform: return bkTransform;
    case fiFormula: return bkFormula;
    case fiColoring: return bkColoring;
    case fiClass: return bkClass;
    default: return bkAnyFile;
  }
}

const TFileType* FileTypeOfKind(int32_t Kind) {
  static constexpr TFileTypeId Types[] = {fiFractal, fiParameters, fiGradient, fiTransform,
                                          fiFormula, fiColoring,   fiClass};
  if (Kind < bkFractal || Kind > bkClass) return nullptr;
  return GetFileTypes().GetFileType(Types[Kind - bkFractal]);
}

// --- rules

bool TBrowseTreeRules::AcceptsFile(const std::string& Extension, const TFileType*& Type, int32_t& Kind) const {
  Type = Extension.empty() ? nullptr : GetFileTypes().FindByExtension(Extension);
  bool Accepted = false;
  if (FileTypeFilter == nullptr)
    Accepted = Type != nullptr;
  else
    Accepted = Type != nullptr && FileTypeFilter->GetRootType()->Includes(Type);
  Kind = Accepted ? KindOfFileType(Type) : 0;
  return Accepted;
}

bool TBrowseTreeRules::IsShownItem(const std::string& Path, TFileExtendedAttributes Attributes) const {
  if (!Attributes.Contains(faBundle) && !Attributes.Contains(faInvisible) && !Attributes.Contains(faAlias))
    return true;
  if (Path == "/Volumes" || Path == "/Network") return true;
  return !Path.empty() && LibraryFolder.size() >= Path.size() &&
         CompareCollated(std::string_view(LibraryFolder).substr(0, Path.size()), Path) == 0;
}

bool TBrowseTreeRules::IsInLibrary(const std::string& Path) const {
  if (SameText(Path, "Library")) return true;
  if (LibraryFolder.empty()) return false;
  const size_t Length = LibraryFolder.size() - 1;
  return Path.size() >= Length &&
         SameText(std::string_view(Path).substr(0, Length), std::string_view(LibraryFolder).substr(0, Length));
}

TFormulaRating TBrowseTreeRules::RatingOf(const std::string& Name) const {
  if (Rating) return Rating(Name);
  TFormulaRatings* Ratings = GetFormulaRatings();
  return Ratings != nullptr ? Ratings->GetRating(Name, "", frUnrated) : frUnrated;
}

// --- the merge

namespace {

bool KeyBefore(const TBrowseTreeKey& A, const TBrowseTreeKey& B) { return CompareCollatedStrict(A.Key, B.Key) < 0; }

// Folder's shown items in the order the folder lists them; room is made
// for Expected of them at once (the folder's count at its last reading).
std::vector<TBrowseTreeKey> ReadUnsortedKeys(const std::string& Folder, const TBrowseTreeRules& Rules,
                                             size_t Expected = 0) {
  // Names and types are all the tree shows: the listing reads no sizes,
  // times or write rights.
  std::vector<TBrowseTreeKey> Keys;
  Keys.reserve(Expected);
  TAcceptedKinds Kinds;
  std::string Path = Folder;
  ListFolder(Folder, BrowseEnumAttributes, [&](std::string_view Name, int32_t Attr) {
    if (Name.empty() || Name == "." || Name == "..") return;
    Path.resize(Folder.size());
    Path += Name;
    if (!Rules.IsShownItem(Path, GetFileExtendedAttributes(Path))) return;
    // The key is made in place: the name first (for the rating), then its
    // letter before it, in room reserved for it.
    std::string Key;
    Key.reserve(Name.size() + 1);
    Key.assign(Name);
    if ((Attr & faDirectory) != 0) {
      Key.insert(Key.begin(), ' ');
      Keys.push_back({std::move(Key), -1});
      return;
    }
    const int32_t Kind = Kinds.KindOf(Rules, ExtensionOf(Name));
    if (Kind == 0) return;
    const TFormulaRating Rating = Rules.RatingOf(Key);
    char Group = 'B';
    if (Rules.GroupByRating) {
      if (Rating == frRecommended) Group = 'A';
      if (Rating == frNotRecommended) Group = 'C';
    }
    Key.insert(Key.begin(), Group);
    Keys.push_back({std::move(Key), Kind | (static_cast<int32_t>(Rating) << 16)});
  });
  return Keys;
}

// The keys of a folder by their names (the key without its letter): open
// addressing in one array, so that a look-up touches one slot and the one
// key that slot names, with no allocation per key.
class TKeyNameIndex {
public:
  static constexpr size_t None = SIZE_MAX;

  explicit TKeyNameIndex(const std::vector<TBrowseTreeKey>& Keys) : FKeys(Keys) {
    // At most two thirds full, so that probes stay short.
    size_t Size = 16;
    while (2 * Size < 3 * Keys.size()) Size *= 2;
    FMask = Size - 1;
    FSlots.assign(Size, TSlot());
    for (size_t I = 0; I < Keys.size(); ++I) {
      const size_t Hash = std::hash<std::string_view>()(NameOf(Keys[I]));
      size_t At = Hash & FMask;
      while (FSlots[At].Index != Empty) At = (At + 1) & FMask;
      FSlots[At] = {static_cast<uint32_t>(Hash >> 32), static_cast<uint32_t>(I)};
    }
  }

  // The index of the first key named Name, or None.
  size_t Find(std::string_view Name) const {
    const size_t Hash = std::hash<std::string_view>()(Name);
    const auto Tag = static_cast<uint32_t>(Hash >> 32);
    for (size_t At = Hash & FMask; FSlots[At].Index != Empty; At = (At + 1) & FMask)
      if (FSlots[At].Tag == Tag && NameOf(FKeys[FSlots[At].Index]) == Name) return FSlots[At].Index;
    return None;
  }

  // More keys than a slot can number are not indexed.
  static bool CanIndex(size_t Count) { return Count < Empty / 2; }

private:
  static constexpr uint32_t Empty = UINT32_MAX;
  // The high bits of the name's hash (the low bits chose the slot) and the
  // key's index.
  struct TSlot {
    uint32_t Tag = 0;
    uint32_t Index = Empty;
  };
  static std::string_view NameOf(const TBrowseTreeKey& Key) { return std::string_view(Key.Key).substr(1); }

  const std::vector<TBrowseTreeKey>& FKeys;
  std::vector<TSlot> FSlots;
  size_t FMask = 0;
};

// Sorts Keys as ReadBrowseTreeKeys does (one total order: the result is
// the same whichever way it is reached). After an update Node's children
// stand in the order of their keys, so the keys of names that still have
// nodes are taken in the children's order, and only the new keys are
// sorted and placed among them. That order is checked as it is taken: a
// changed rating, grouping or filter can leave the children out of the
// new keys' order, and then all keys are sorted.
void SortKeysAlongNodes(std::vector<TBrowseTreeKey>& Keys, const TTreeNode* Node) {
  if (!TKeyNameIndex::CanIndex(Keys.size())) {
    std::sort(Keys.begin(), Keys.end(), KeyBefore);
    return;
  }
  const TKeyNameIndex IndexOfName(Keys);
  std::vector<bool> Kept(Keys.size());
  std::vector<size_t> KeptInOrder;
  KeptInOrder.reserve(Keys.size());
  for (int32_t I = 0; I < Node->GetCount(); ++I) {
    const size_t Found = IndexOfName.Find(Node->GetItem(I)->GetText());
    if (Found == TKeyNameIndex::None || Kept[Found]) continue;
    if (!KeptInOrder.empty() && !KeyBefore(Keys[KeptInOrder.back()], Keys[Found])) {
      std::sort(Keys.begin(), Keys.end(), KeyBefore);
      return;
    }
    Kept[Found] = true;
    KeptInOrder.push_back(Found);
  }
  std::vector<TBrowseTreeKey> Added;
  for (size_t I = 0; I < Keys.size(); ++I)
    if (!Kept[I]) Added.push_back(std::move(Keys[I]));
  std::sort(Added.begin(), Added.end(), KeyBefore);
  std::vector<TBrowseTreeKey> Result;
  Result.reserve(Keys.size());
  auto Next = KeptInOrder.begin();
  for (TBrowseTreeKey& Key : Added) {
    const auto Behind = std::upper_bound(Next, KeptInOrder.end(), Key,
                                         [&](const TBrowseTreeKey& K, size_t Index) { return KeyBefore(K, Keys[Index]); });
    for (; Next != Behind; ++Next) Result.push_back(std::move(Keys[*Next]));
    Result.push_back(std::move(Key));
  }
  for (; Next != KeptInOrder.end(); ++Next) Result.push_back(std::move(Keys[*Next]));
  Keys = std::move(Result);
}

}  // namespace

std::vector<TBrowseTreeKey> ReadBrowseTreeKeys(const std::string& Folder, const TBrowseTreeRules& Rules) {
  std::vector<TBrowseTreeKey> Keys = ReadUnsortedKeys(Folder, Rules);
  std::sort(Keys.begin(), Keys.end(), KeyBefore);
  return Keys;
}

bool HasDummyChild(const TTreeNode* Node) {
  TTreeNode* First = Node != nullptr ? Node->GetFirstChild() : nullptr;
  return First != nullptr && First->GetText().empty();
}

void UpdateBrowseTreeNode(TTreeView& Tree, TTreeNode* Node, const std::string& Folder,
                          const TBrowseTreeRules& Rules) {
  TTreeNodes& Nodes = Tree.GetItems();
  std::vector<TBrowseTreeKey> Keys = ReadUnsortedKeys(Folder, Rules, static_cast<size_t>(Node->GetCount()) + 16);
  SortKeysAlongNodes(Keys, Node);
  Nodes.BeginUpdate();
  try {
    // The cursor is the index of the child that stands for the current
    // key; children are reached by index, so the merge stays linear.
    // Texts that are equal byte for byte are equal in the strict order,
    // so a kept node costs no collation compare.
    int32_t Cursor = -1;
    for (const TBrowseTreeKey& Key : Keys) {
      const std::string_view Name = std::string_view(Key.Key).substr(1);
      ++Cursor;
      TTreeNode* At = nullptr;
      while (Cursor < Node->GetCount()) {
        At = Node->GetItem(Cursor);
        if (At->GetText() == Name || CompareCollatedStrict(At->GetText(), Name) > 0) break;
        At->Delete();
        At = nullptr;
      }
      TTreeNode* Child = nullptr;
      if (At == nullptr)
        Child = Nodes.AddChild(Node, std::string(Name));
      else
        Child = At->GetText() == Name ? At : Nodes.Insert(At, std::string(Name));
      if (Key.Tag == -1) {
        Child->SetImageIndex(bkFolder);
        Child->SetSelectedIndex(bkFolderOpen);
        Child->SetOverlayIndex(-1);
        if (Child->GetCount() == 0)
          Nodes.AddChild(Child, "");
        else if (Child->GetExpanded() || !Child->GetFirstChild()->GetText().empty())
          UpdateBrowseTreeNode(Tree, Child, Folder + std::string(Name) + "/", Rules);
      } else {
        const int32_t Kind = Key.Tag & 0xFFFF;
        Child->SetImageIndex(Kind);
        Child->SetSelectedIndex(Kind);
        Child->SetOverlayIndex(TBrowseForm::OverlayOfRating(Key.Tag >> 16));
        Child->DeleteChildren();
      }
    }
    while (Node->GetCount() > Cursor + 1) Node->GetItem(Node->GetCount() - 1)->Delete();
  } catch (...) {
    Nodes.EndUpdate();
    throw;
  }
  Nodes.EndUpdate();
}

std::string BrowseNodePath(const TTreeNode* Node, const std::string& LibraryFolder) {
  if (Node == nullptr) return std::string();
  const TTreeNode* Parent = Node->GetParent();
  if (Parent == nullptr) return BrowseNodeKind(Node) == bkLibrary ? LibraryFolder : "/";
  return JoinBrowsePath(BrowseNodePath(Parent, LibraryFolder), Node->GetText());
}

std::string CorrectPathCase(const std::string& Folder, const std::string& Name) {
  std::error_code Error;
  if (std::filesystem::exists(std::filesystem::path(Folder + Name), Error)) {
    // A name that exists as written is kept, also beside twins that differ
    // in case only.
    TFileEnumerator Exact(Folder + "*", faAnyFile);
    while (Exact.Next())
      if (Exact.GetName() == Name) return Name;
  }
  TFileEnumerator Enumerator(Folder + "*", faAnyFile);
  while (Enumerator.Next())
    if (SameText(Enumerator.GetName(), Name)) return Enumerator.GetName();
  return Name;
}

// --- the walk

TBrowseWalkResult WalkBrowsePath(TTreeNode* Root, bool LibraryOnly, std::string& Path,
                                 const TBrowseTreeRules& Rules,
                                 const std::function<void(TTreeNode* Node, const std::string& Folder)>& UpdateNode,
                                 TTreeNode*& Node) {
  // A doubled "/", "." and ".." are resolved first (".." by the text, as
  // a typed location means it): the walk then reaches the node that the
  // location names, never a folder above it.
  if (!Path.empty() && Path[0] == '/') Path = std::filesystem::path(Path).lexically_normal().string();
  // 1-based as the steps count: the first character to walk.
  size_t Start = Path.size() + 1;
  Node = Root;
  if (LibraryOnly) {
    if (!Path.empty() && !SameText(Path, "Library")) {
      if (!Rules.IsInLibrary(Path)) return bwOutsideLibrary;
      if (Rules.LibraryFolder.size() < Path.size()) {
        // The library part as written on disk: it matched without case.
        Path.replace(0, Rules.LibraryFolder.size(), Rules.LibraryFolder);
        Start = Rules.LibraryFolder.size() + 1;
      }
    }
  } else if (!Path.empty() && !SameText(Path, "Computer")) {
    if (Path[0] != '/') throw EBrowseException(BrowsePathNotFoundMessage(Path));
    Start = 2;
  }
  while (Start <= Path.size() && Node != nullptr) {
    const size_t From = Start - 1;
    size_t To = Path.find('/', From);
    if (To == std::string::npos) To = Path.size();
    std::string Component = Path.substr(From, To - From);
    if (Component.empty()) break;
    const std::string Folder = Path.substr(0, From);
    const std::string OnDisk = CorrectPathCase(Folder, Component);
    if (OnDisk != Component) {
      Path.replace(From, Component.size(), OnDisk);
      Component = OnDisk;
    }
    if (HasDummyChild(Node) && UpdateNode) UpdateNode(Node, Folder);
    TTreeNode* Found = nullptr;
    for (int32_t I = 0; I < Node->GetCount() && Found == nullptr; ++I)
      if (Node->GetItem(I)->GetText() == Component) Found = Node->GetItem(I);
    for (int32_t I = 0; I < Node->GetCount() && Found == nullptr; ++I)
      if (SameText(Node->GetItem(I)->GetText(), Component)) Found = Node->GetItem(I);
    if (Found == nullptr) throw EBrowseException(BrowsePathNotFoundMessage(Path));
    Node = Found;
    Start += Component.size() + 1;
  }
  return bwFound;
}

// --- node changes

void TBrowseNodeChanges::End() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && FChangePending) {
    FChangePending = false;
    if (FShow) FShow(FPendingNode);
  }
}

void TBrowseNodeChanges::Selected(TTreeNode* Node) {
  FPendingNode = Node;
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  if (FShow) FShow(Node);
}

void TBrowseNodeChanges::Forget(TTreeNode* Node) {
  if (Node != nullptr && FPendingNode == Node) FPendingNode = nullptr;
}
