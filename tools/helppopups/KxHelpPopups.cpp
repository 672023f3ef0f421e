// Writes a popup help file from its text source:
//   kx_help_popups <source.txt> <output.pht>
// The source holds topics, each a line "@<context number>" followed by the
// lines of its text (joined with line feeds, trailing empty lines dropped).
// Lines before the first topic that are empty or begin with "#" are
// comments. The output is written whole or not at all.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "general/GenHelpPopups.h"

namespace {

bool ParseContext(const std::string& Text, int32_t& Context) {
  try {
    size_t Used = 0;
    const long Value = std::stol(Text, &Used);
    if (Used != Text.size() || Value < INT32_MIN || Value > INT32_MAX) return false;
    Context = static_cast<int32_t>(Value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kx_help_popups <source.txt> <output.pht>\n");
    return 2;
  }
  std::ifstream Source(argv[1]);
  if (!Source) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  TPopupHelpTopics Topics;
  bool InTopic = false;
  int32_t Context = 0;
  std::string Text;
  auto Finish = [&] {
    while (!Text.empty() && Text.back() == '\n') Text.pop_back();
    if (InTopic) Topics.Add(Context, Text);
    Text.clear();
  };
  std::string Line;
  for (int32_t Number = 1; std::getline(Source, Line); ++Number) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (!Line.empty() && Line[0] == '@') {
      Finish();
      if (!ParseContext(Line.substr(1), Context)) {
        std::fprintf(stderr, "%s:%d: \"@\" and a context number expected\n", argv[1], Number);
        return 1;
      }
      InTopic = true;
    } else if (InTopic) {
      Text += Line + "\n";
    } else if (!Line.empty() && Line[0] != '#') {
      std::fprintf(stderr, "%s:%d: text before the first topic\n", argv[1], Number);
      return 1;
    }
  }
  Finish();
  const std::string Output = argv[2];
  const std::string Temporary = Output + ".tmp";
  try {
    Topics.SaveToFile(Temporary);
    std::filesystem::rename(Temporary, Output);
  } catch (const std::exception& E) {
    std::error_code Ignored;
    std::filesystem::remove(Temporary, Ignored);
    std::fprintf(stderr, "%s: %s\n", Output.c_str(), E.what());
    return 1;
  }
  return 0;
}
