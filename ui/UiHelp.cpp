/*
 * Finds and opens help in three forms: pages of the help book, popup texts looked up by context
 * number, and files named by formula entries. Pages and files end in OpenDocument, which hands
 * them to the desktop and tells the user when that fails, while popup texts just go back to the
 * caller. GetHelpViewer makes the shared viewer on first use. Its constructor looks for the book
 * at once, but the popup topics stay empty until the deferred LoadPopupHelp has run.
 */
#include "ui/UiHelp.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVServices.h"
#include "general/GenFileTypes.h"
#include "general/GenInit.h"
#include "general/GenSetup.h"
#include "general/OrvaneShellApi.h"
#include "general/OrvaneSystem.h"
#include "platform/corefoundation/CFString.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/UiProgram.h"
#include "ui/UiUtils.h"

namespace fs = std::filesystem;

namespace {

// ShowTopic removes this prefix by a fixed count of 5 characters, so the two must change together.
constexpr const char* HelpPagePrefix = "Html/";
constexpr const char* HelpKeywordMark = "$KEYWORD";
constexpr int32_t HelpKeywordTopic = -2;

bool HelpIsBlank(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

bool HelpStartsWith(const std::string& Text, const std::string& Prefix) {
  return Text.compare(0, Prefix.size(), Prefix) == 0;
}

bool HelpEndsWith(const std::string& Text, const std::string& Suffix) {
  // The length test comes first because the unsigned subtraction would wrap for a Text shorter
  // than Suffix.
  return Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

bool HelpFileExists(const std::string& Path) {
  std::error_code Error;
  // With an error_code the test answers false for a path it cannot examine instead of throwing. A
  // folder gives false too, and a symbolic link counts by its target.
  return !Path.empty() && fs::is_regular_file(Path, Error);
}

std::string HelpExtension(const std::string& Path) { return LowerCase(fs::path(Path).extension().string()); }

// Percent-escapes every byte of Text but the unreserved ones and the bytes
// of Keep.
std::string HelpEscape(const std::string& Text, const std::string& Keep) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Result;
  // The byte is taken as unsigned so that values from 128 up stay positive and the shift gives an
  // index from 0 to 15. Byte 0xE9 gives digits 14 and 9, written "%E9".
  for (const unsigned char C : Text) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '_' ||
        C == '.' || C == '~' || Keep.find(static_cast<char>(C)) != std::string::npos) {
      Result += static_cast<char>(C);
    } else {
      Result += '%';
      Result += Digits[C >> 4];
      Result += Digits[C & 15];
    }
  }
  return Result;
}

std::string HelpDefaultCacheFolder() {
  const char* Cache = std::getenv("XDG_CACHE_HOME");
  // A relative value is passed over, as is an unset one. When neither variable holds an absolute
  // path the result is empty, and Search then gives up without a message.
  if (Cache != nullptr && Cache[0] == '/') return std::string(Cache) + "/korvexalinth/help";
  const char* Home = std::getenv("HOME");
  if (Home != nullptr && Home[0] == '/') return std::string(Home) + "/.cache/korvexalinth/help";
  return {};
}

std::string HelpExecutablePath() {
  std::error_code Error;
  const fs::path Path = fs::read_symlink("/proc/self/exe", Error);
  return Error ? std::string() : Path.string();
}

// The resource module's bundle path of a resource file; empty when there is none.
std::string HelpResourcePath(const std::string& Name) {
  const auto Find = GetWindowingService(&TWindowingServices::GetModuleResourcePath);
  if (Find == nullptr) return {};
  const CFStringHolder NameText(CFStringCreateWithBytes(Name.data(), Name.size(), kCFStringEncodingUTF8));
  return GetCFStringText(Find(GetResourceModule(), NameText.get(), nullptr));
}

// What the user reads when a page or address found no program to show it:
// the file stays named, so that it can be opened by hand.
constexpr const char* HelpOpenerAdvice =
    "Pages and web addresses open in the programs that the desktop's settings name for them (its default "
    "applications): help pages and web addresses in a web browser.";

void HelpTell(const std::string& Message) { ShellAlert(Message, mtError, TMsgDlgButtons{mbOK}, {}); }

// Runs after ShellExecute has returned, so OpenDocument may already have answered true for the
// text reported here. Detail may be null.
void HelpOpenerFailed(const char* Text, int32_t Failure, const char* Detail) {
  const std::string Said = Detail != nullptr ? Detail : "";
  std::string Why;
  if (Failure == OVShellOpenNoApplication)
    Why = "no program is set to show it" + (Said.empty() ? std::string() : " (" + Said + ")");
  else
    Why = "its program could not be started" + (Said.empty() ? std::string() : " (" + Said + ")");
  HelpTell(std::string("\"") + Text + "\" could not be opened: " + Why + ".\r\r" + HelpOpenerAdvice);
}

// The static lives inside the function, so it is built at the first call. Returning a reference
// lets GetHelpViewer fill the slot.
std::unique_ptr<THelpViewer>& HelpViewerSlot() {
  static std::unique_ptr<THelpViewer> Viewer;
  return Viewer;
}

}  // namespace

// --- the pieces ----------------------------------------------------------------

size_t FindLastSentence(const std::string& Text) {
  // The index is tested before it is decremented, so the unsigned count reaches 0 and stops
  // without wrapping. In "Sets size. See Scale." the final "." has nothing after it, the one at 9
  // is followed by a blank, and the answer is 11.
  for (size_t I = Text.size(); I-- > 0;) {
    if (Text[I] != '.') continue;
    size_t J = I + 1;
    while (J < Text.size() && HelpIsBlank(Text[J])) ++J;
    // At least one blank, then more text: "1.5" and a final "." are passed over.
    if (J > I + 1 && J < Text.size()) return J;
  }
  return std::string::npos;
}

void ApplyPopupKeywords(const std::string& Topic, const TStringList& Prefixes, const TStringList& Suffixes,
                        std::string& Text, std::string& Link) {
  Text = Trim(Topic);
  Link.clear();
  if (Text.empty()) return;
  const size_t Start = FindLastSentence(Text);
  // A topic of a single sentence has no start to find, so it keeps its whole text and gets no
  // link.
  if (Start == std::string::npos) return;
  const std::string Sentence = Text.substr(Start);
  // The first matching row wins, so the order of the table's lines matters.
  for (int32_t I = 0; I < Prefixes.GetCount() && I < Suffixes.GetCount(); ++I) {
    const std::string& Prefix = Prefixes[I];
    const std::string& Suffix = Suffixes[I];
    // Keeps prefix and suffix from overlapping in a short sentence, which would make the length
    // computed for Link wrap below zero.
    if (Sentence.size() < Prefix.size() + Suffix.size()) continue;
    if (!HelpStartsWith(Sentence, Prefix) || !HelpEndsWith(Sentence, Suffix)) continue;
    // With prefix "See " and suffix ".", the sentence "See Scale." has 10 characters, and 10 - 4 -
    // 1 leaves the 5 of "Scale".
    Link = Sentence.substr(Prefix.size(), Sentence.size() - Prefix.size() - Suffix.size());
    // Cut after the sentence's "." (the whitespace before Start belongs to it).
    size_t Dot = Start;
    while (Dot > 0 && Text[Dot - 1] != '.') --Dot;
    Text.resize(Dot);
    return;
  }
}

std::string EscapeHelpQuery(const std::string& Text) { return HelpEscape(Text, ""); }

std::string ResolveFormulaHelpPath(const std::string& FormulaFile, const std::string& HelpFile,
                                   const TFormulaHelpPlace& Place) {
  std::string Path = HelpFile;
  // A leading "\" counts as absolute just like "/", so such a name skips the search and only has
  // its separators changed.
  const bool Relative = !HelpFile.empty() && HelpFile[0] != '/' && HelpFile[0] != '\\';
  if (Relative && !SameText(HelpFile.substr(0, 7), "http://")) {
    const std::string Versioned = StringReplaceAll(HelpFile, "*", IntToStr(Place.MajorVersion));
    std::string FormulaFolder = fs::path(FormulaFile).parent_path().string();
    // The separator is added only to a folder that is there. A bare "/" in front of the name would
    // turn the candidate into a path at the root.
    if (!FormulaFolder.empty()) FormulaFolder += '/';
    std::string HelpFolder = Place.FormulaHelpFolder;
    if (!HelpFolder.empty() && HelpFolder.back() != '/') HelpFolder += '/';
    const std::string Candidates[] = {Place.ExecutableFolder + Versioned, FormulaFolder + HelpFile,
                                      HelpFolder + HelpFile};
    // The fallback is set before the loop, so a file found nowhere still yields a path whose
    // extension can be classified.
    Path = Candidates[2];
    for (const std::string& Candidate : Candidates) {
      // The test needs "/" separators to find anything here, while the candidate itself is
      // converted once at the return.
      if (HelpFileExists(StringReplaceAll(Candidate, "\\", "/"))) {
        Path = Candidate;
        break;
      }
    }
  }
  return StringReplaceAll(Path, "\\", "/");
}

TFormulaHelpAction ClassifyFormulaHelp(const std::string& HelpFile, const std::string& Path) {
  const std::string Extension = HelpExtension(Path);
  if (SameText(Path.substr(0, 7), "http://") || Extension == ".htm" || Extension == ".html") return fhaOpenDocument;
  // Compared with the name as the entry gives it, since Path may already hold the version number
  // in place of "*".
  if (HelpFile == "Kx*.chm") return fhaShowTopic;
  if (Extension == ".txt" || Extension == ".doc" || Extension == ".pdf") return fhaOpenDocument;
  return fhaNothing;
}

TFormulaHelpPlace GetFormulaHelpPlace() {
  TFormulaHelpPlace Place;
  const std::string Executable = HelpExecutablePath();
  if (!Executable.empty()) Place.ExecutableFolder = fs::path(Executable).parent_path().string() + "/";
  Place.MajorVersion = GetProgramInformation()->GetVersion().GetMajor();
  // Without a configuration manager the folder stays empty, and the last candidate is then the
  // bare file name.
  if (TConfigManager* Manager = GetConfigManager()) Place.FormulaHelpFolder = Manager->GetFolder()->GetFolder(foFormulaHelp);
  return Place;
}

void ShowFormulaHelp(const std::string& FormulaFile, const std::string& HelpFile, const std::string& Topic) {
  // Returns before the running program's place is looked up, which an empty entry does not need.
  if (HelpFile.empty()) return;
  ShowFormulaHelp(FormulaFile, HelpFile, Topic, GetFormulaHelpPlace());
}

void ShowFormulaHelp(const std::string& FormulaFile, const std::string& HelpFile, const std::string& Topic,
                     const TFormulaHelpPlace& Place) {
  if (HelpFile.empty()) return;
  const std::string Path = ResolveFormulaHelpPath(FormulaFile, HelpFile, Place);
  switch (ClassifyFormulaHelp(HelpFile, Path)) {
    case fhaOpenDocument:
      OpenDocument(Path);
      break;
    case fhaShowTopic:
      // Converted first because the viewer recognises its page prefix with "/" only:
      // "Html\Scale.htm" becomes "Html/Scale.htm", and the viewer then opens "Scale.htm".
      GetHelpViewer()->ShowTopic(StringReplaceAll(Topic, "\\", "/"));
      break;
    case fhaNothing:
      break;
  }
}

bool OpenDocument(const std::string& Path) {
  // A program that is not found or does not start is told when the lookup ends.
  static const bool Watched = (OVSetShellOpenFailureHandler(&HelpOpenerFailed), true);
  (void)Watched;
  // ShellExecute answers a value above 32 for success; smaller ones are error codes.
  if (ShellExecute(nullptr, "open", Path, "", "", 1) > 32) return true;
  // An address has no file on disk to look for, so it must not get the message about a missing
  // file.
  const bool Address = SameText(Path.substr(0, 7), "http://") || SameText(Path.substr(0, 8), "https://");
  if (!Address && !HelpFileExists(Path)) {
    HelpTell("\"" + Path + "\" could not be opened: the file was not found.");
    return false;
  }
  HelpTell("\"" + Path + "\" could not be opened: the desktop's applications could not be asked.");
  return false;
}

// --- the viewer -------------------------------------------------------------------

THelpViewer::THelpViewer() : FCacheFolder(HelpDefaultCacheFolder()) {
  // Help requests the class library cannot answer end here, handled.
  if (Application != nullptr) {
    FEvents = std::make_unique<TApplicationEvents>();
    FEvents->OnHelp = THelpEvent(this, &THelpViewer::ApplicationHelp);
  }
  RegisterHelpBook();
}

THelpViewer::~THelpViewer() = default;

bool THelpViewer::ApplicationHelp(uint16_t, intptr_t, bool& CallHelp) {
  CallHelp = false;
  return true;
}

void THelpViewer::LoadPopupHelp(TObject*) {
  const std::string Executable = HelpExecutablePath();
  // Only the extension changes: "/opt/app/prog" gives "/opt/app/prog.pht".
  std::string File = Executable.empty() ? std::string() : fs::path(Executable).replace_extension(".pht").string();
  if (!HelpFileExists(File)) File = HelpResourcePath("HelpPopups.pht");
  // File may be empty when the resource is missing too; loading it then just clears the topics.
  LoadPopupHelpFile(File);
}

void THelpViewer::LoadPopupHelpFile(const std::string& FileName) {
  // Cleared before anything is read, so a missing file does not leave the topics of an earlier one
  // in place.
  FPopupTopics.Clear();
  if (HelpFileExists(FileName)) {
    try {
      FPopupTopics.LoadFromFile(FileName);
    } catch (const Exception&) {
      // A damaged file gives no popup help; the program runs on without it.
      FPopupTopics.Clear();
    }
  }
  // Runs after a failed load as well, so that the keyword table always belongs to the topics now
  // held.
  LoadKeywords();
}

void THelpViewer::LoadKeywords() {
  FKeywordPrefixes.Clear();
  FKeywordSuffixes.Clear();
  const std::string Text = FPopupTopics.GetTopic(HelpKeywordTopic);
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Start, End - Start);
    const size_t Mark = Line.find(HelpKeywordMark);
    // Both lists grow together, which keeps a prefix and its suffix at the same index. The line
    // "See $KEYWORD." adds "See " and ".".
    if (Mark != std::string::npos) {
      FKeywordPrefixes.Add(Line.substr(0, Mark));
      FKeywordSuffixes.Add(Line.substr(Mark + std::string(HelpKeywordMark).size()));
    }
    // Steps over one line-break character. A carriage return and line feed pair therefore gives an
    // extra empty line, which holds no mark and is skipped.
    Start = End + 1;
  }
}

void THelpViewer::RegisterHelpBook() {
  // Both are emptied first, so each early return below leaves the viewer without a book.
  FHelpBookName.clear();
  FHelpBookFolder.clear();
  // The server is the same executable in the same bundle: its window's help
  // opens the same book (no help system registers a bundle here).
  const OVHandle Module = GetResourceModule();
  if (Module == nullptr) return;
  const CFStringHolder Key(CFStringCreateWithBytes(HelpBookInfoKey, std::char_traits<char>::length(HelpBookInfoKey),
                                                   kCFStringEncodingUTF8));
  const std::string Name = GetCFStringText(OVModuleGetInfoDictionaryValue(Module, Key.get()));
  if (Name.empty()) return;
  // The book is there when its index page is.
  const std::string Index = HelpResourcePath(Name + "/index.html");
  if (Index.empty()) return;
  SetHelpBook(Name, fs::path(Index).parent_path().string());
}

void THelpViewer::SetHelpBook(const std::string& Name, const std::string& Folder) {
  FHelpBookName = Name;
  // An empty folder is what ShowTopic and Search take as a missing book, so a book without a name
  // must not keep one.
  FHelpBookFolder = Name.empty() ? std::string() : Folder;
}

bool THelpViewer::ShowTopic(const std::string& Page) {
  std::string Name = HelpStartsWith(Page, HelpPagePrefix) ? Page.substr(5) : Page;
  if (Name.empty()) return false;
  std::error_code Error;
  // Resolves symbolic links and fails when the folder does not exist. The page's path is resolved
  // too, so the two can be compared as text.
  const fs::path Book = FHelpBookFolder.empty() ? fs::path() : fs::canonical(FHelpBookFolder, Error);
  if (FHelpBookFolder.empty() || Error) {
    HelpTell("The help is not installed: its pages were not found in the program's resources.");
    return false;
  }
  const fs::path Target = fs::weakly_canonical(Book / Name, Error);
  // The closing "/" keeps a sibling folder from matching: for the book "/b/help", the page
  // "/b/help2/a.html" does not start with "/b/help/". The name "../a.html" resolves to "/b/a.html"
  // and fails the same test.
  const std::string BookText = Book.string() + "/";
  if (Error || !HelpStartsWith(Target.string(), BookText) || !HelpFileExists(Target.string())) {
    HelpTell("The help has no page \"" + Name + "\".");
    return false;
  }
  return OpenDocument(Target.string());
}

bool THelpViewer::Search(const std::string& Text) {
  if (FHelpBookFolder.empty()) {
    HelpTell("The help is not installed: its pages were not found in the program's resources.");
    return false;
  }
  if (FCacheFolder.empty()) return false;
  std::error_code Error;
  // Gives the absolute path that a file address needs, and fails when the page does not exist.
  const fs::path SearchPage = fs::canonical(fs::path(FHelpBookFolder) / "search.html", Error);
  if (Error) {
    HelpTell("The help has no search page.");
    return false;
  }
  fs::create_directories(FCacheFolder, Error);
  if (Error) return false;
  // The query reaches the page only percent-escaped, so that neither quotes
  // nor a closing script tag can end the text they stand in.
  const std::string Address = "file://" + HelpEscape(SearchPage.string(), "/") + "#" + EscapeHelpQuery(Text);
  // The same address stands in a refresh tag, a script and a plain link, so a browser that ignores
  // one can still use another.
  const std::string Html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"refresh\" content=\"0; url=" + Address + "\">\n"
                           "<script>location.replace(\"" + Address + "\");</script>\n"
                           "</head><body><a href=\"" + Address + "\">Search</a></body></html>\n";
  const std::string File = FCacheFolder + "/search.html";
  // The page is written under a temporary name and then renamed over the old one, so the browser
  // cannot load a half-written page.
  const std::string Temporary = File + ".tmp";
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    Out << Html;
    // Flushing makes a failed write show here, before the rename could replace the earlier page.
    // The stream closes at the end of the block, ahead of the rename.
    if (!Out.flush()) return false;
  }
  fs::rename(Temporary, File, Error);
  if (Error) return false;
  return OpenDocument(File);
}

void THelpViewer::GetPopupHelp(int32_t HelpContext, std::string& Text, std::string& Link) const {
  ApplyPopupKeywords(FPopupTopics.GetTopic(HelpContext), FKeywordPrefixes, FKeywordSuffixes, Text, Link);
}

THelpViewer* GetHelpViewer() {
  std::unique_ptr<THelpViewer>& Viewer = HelpViewerSlot();
  if (!Viewer) {
    // Later calls find the slot filled, so LoadPopupHelp is registered once. The manager is handed
    // a plain pointer, while the slot keeps ownership of the viewer.
    Viewer = std::make_unique<THelpViewer>();
    // The popup texts load with the other deferred start-up work.
    GetInitializationManager()->Add(TNotifyEvent(Viewer.get(), &THelpViewer::LoadPopupHelp));
  }
  return Viewer.get();
}
