#pragma once
// The shell's interactive parameter reader: a formula a document names and
// cannot find is asked for (a replacement chosen, browsed for, downloaded, or
// the name tried again without its folder), a missing image is looked for
// in the image open dialog, a replacement chosen once is used for every
// later use of the same entry, and the problems collected while reading are
// shown. Holding Control, Option and Command together while a document is
// opened reads its colours with red and blue as stored (the thread's
// exchange flag) for as long as the reader lives.

#include <map>
#include <string>
#include <utility>

#include "fractal/FracParameters.h"

class TInteractiveParReader : public TInteractiveParReaderBase {
public:
  TInteractiveParReader();
  ~TInteractiveParReader() override;

  bool FindEmbeddedEntry(std::string& FileName, std::string& EntryName, const TFileType* FileType,
                         const std::string& ClassName) override;
  void HandleMissingFormulas() override { ShowLoadWarnings(); }
  // The collected compile errors and missing parameters through the shell's
  // load-warnings dialog; nothing when there are none.
  void ShowLoadWarnings();

private:
  // Key: file and entry in lower case; value: the replacement's file and
  // entry.
  std::map<std::string, std::pair<std::string, std::string>> FReplacements;
};

// Makes the shell's reader the one documents are read with.
void InstallInteractiveParReader();
