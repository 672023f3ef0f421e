#pragma once
// The program's help (module UiHelp): the help book in the bundle's
// resources (a folder of HTML pages named by the information key
// "CFBundleHelpBookName"), the popup help texts that controls show by help
// context number, and the help files that formula entries name.
//
// Everything is opened through ShellExecute (general/OrvaneShellApi.h),
// which hands the page or address to the program the desktop's settings
// name for it and refuses a file that does not exist. A page of the book
// is opened only when its canonical path lies inside the book's folder.

#include <cstdint>
#include <memory>
#include <string>

#include "general/GenHelpPopups.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TApplicationEvents;

// The book's folder inside the bundle's resources (a test installs its own).
constexpr const char* HelpBookInfoKey = "CFBundleHelpBookName";

class THelpViewer : public TObject {
public:
  // Unless the program runs as render server, finds the help book.
  THelpViewer();
  ~THelpViewer() override;

  // The popup topics from the executable's path with the extension ".pht"
  // when that file exists, else from the bundle resource "HelpPopups_pht";
  // a malformed or missing file leaves no topics. Then the keyword table.
  void LoadPopupHelp(TObject* Sender);
  // The same from a given file (missing or malformed: no topics).
  void LoadPopupHelpFile(const std::string& FileName);
  // Reads the keyword table from topic -2: each line holding "$KEYWORD"
  // gives a prefix (before it) and a suffix (after it).
  void LoadKeywords();
  // The book's name from the bundle's information and its folder from the
  // bundle's resources; both empty when the book is not there.
  void RegisterHelpBook();
  // A test's book (Name empty: none).
  void SetHelpBook(const std::string& Name, const std::string& Folder);
  const std::string& GetHelpBookName() const { return FHelpBookName; }
  const std::string& GetHelpBookFolder() const { return FHelpBookFolder; }
  // Where Search writes its forwarding page (default: the user's cache
  // folder, "korvexalinth/help" below it).
  void SetCacheFolder(const std::string& Folder) { FCacheFolder = Folder; }

  // Opens a page of the book; a leading "Html/" (exact) is dropped. A page
  // outside the book or missing opens nothing and tells the user so, as does
  // a missing book. Answers whether it opened (see OpenDocument).
  bool ShowTopic(const std::string& Page);
  // Opens the book's search page with Text (through a small page of the
  // cache folder, as the search page reads its query from the fragment).
  bool Search(const std::string& Text);
  // Text: the topic's text; when its last sentence matches an entry of the
  // keyword table, Link is the entry's keyword and the sentence is cut off.
  void GetPopupHelp(int32_t HelpContext, std::string& Text, std::string& Link) const;
  void ShowContents() {}
  void ShowIndex() {}
  // The application's help event: every request counts as handled, so none
  // reaches a help system the program does not use.
  bool ApplicationHelp(uint16_t Command, intptr_t Data, bool& CallHelp);

  TPopupHelpTopics& GetPopupTopics() { return FPopupTopics; }
  const TStringList& GetKeywordPrefixes() const { return FKeywordPrefixes; }
  const TStringList& GetKeywordSuffixes() const { return FKeywordSuffixes; }

private:
  std::unique_ptr<TApplicationEvents> FEvents;
  std::string FHelpBookName;
  std::string FHelpBookFolder;
  std::string FCacheFolder;
  TPopupHelpTopics FPopupTopics;
  TStringList FKeywordPrefixes;
  TStringList FKeywordSuffixes;
};

// The global viewer, made on first use (which registers its LoadPopupHelp
// with the initialisation manager) and freed at the end of the program.
THelpViewer* GetHelpViewer();

// Opens a file or a web address with its default application (ShellExecute);
// false when it was not handed over, which the user is told (ShellAlert),
// as later a text that no program is set to open or whose program did not
// start.
bool OpenDocument(const std::string& Path);

// --- the pieces, without the system ------------------------------------------

// Text (trimmed) cut at its last sentence: the last "." followed by at least
// one blank, tab, line feed or carriage return and then more text. Answers
// the position where the last sentence starts (after the whitespace), or
// std::string::npos when there is no such ".".
size_t FindLastSentence(const std::string& Text);
// The popup text and link of Text under the keyword table (see GetPopupHelp).
void ApplyPopupKeywords(const std::string& Topic, const TStringList& Prefixes, const TStringList& Suffixes,
                        std::string& Text, std::string& Link);

// What ShowFormulaHelp does with a help file.
enum TFormulaHelpAction : uint8_t { fhaNothing, fhaOpenDocument, fhaShowTopic };

struct TFormulaHelpPlace {
  std::string ExecutableFolder;  // with a trailing "/"
  int32_t MajorVersion = 0;
  std::string FormulaHelpFolder;  // the folder of foFormulaHelp
};
// The path of a formula's help file: relative names that are not web
// addresses are looked for in the executable's folder (with "*" replaced by
// the major version), then beside the formula file, then in the formula help
// folder (taken when none exists). Every "\" becomes "/".
std::string ResolveFormulaHelpPath(const std::string& FormulaFile, const std::string& HelpFile,
                                   const TFormulaHelpPlace& Place);
// Web addresses and ".htm"/".html", ".txt", ".doc", ".pdf" files open as
// documents; the help file "Kx*.chm" (exact) names a page of the book.
TFormulaHelpAction ClassifyFormulaHelp(const std::string& HelpFile, const std::string& Path);
// The place of the running program: its executable's folder, its major
// version and the configured formula help folder.
TFormulaHelpPlace GetFormulaHelpPlace();
// Opens the help a formula entry names (nothing for an empty HelpFile).
void ShowFormulaHelp(const std::string& FormulaFile, const std::string& HelpFile, const std::string& Topic);
void ShowFormulaHelp(const std::string& FormulaFile, const std::string& HelpFile, const std::string& Topic,
                     const TFormulaHelpPlace& Place);

// Text as a URL fragment: every byte but ASCII letters, digits and "-_.~"
// as "%XX".
std::string EscapeHelpQuery(const std::string& Text);
