// Gradient files, the Clipboard's gradient entry, MAP palettes and the node
// fit of a palette.

#include "fractal/FracGradientFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "entries/CompEntriesManager.h"
#include "tests/fractal/GradientTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

namespace fs = std::filesystem;

// Each object owns a fresh temporary folder and deletes it with its contents when it goes out of
// scope, so tests can reuse file names without meeting each other's files. Don't copy one: the
// first copy destroyed would remove the folder the other still uses.
class TMapFolder {
public:
  TMapFolder() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, not a
    // literal. Path copies the result before Template is gone.
    std::string Template = (fs::temp_directory_path() / "kxmap.XXXXXX").string();
    Path = mkdtemp(Template.data());
  }
  ~TMapFolder() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code Ignored;
    fs::remove_all(Path, Ignored);
  }
  std::string Write(const std::string& Name, const std::string& Text) const {
    const std::string File = Path + "/" + Name;
    // Binary mode keeps CR LF and control characters as given. The temporary stream closes at the
    // end of the statement, so the file is complete when its path is returned; an existing file of
    // that name is replaced.
    std::ofstream(File, std::ios::binary) << Text;
    return File;
  }
  std::string Path;
};

// Writes the entries as decimal "red green blue" lines, the plainest form the MAP reader accepts.
std::string PaletteText(const TGradientPalette& P) {
  std::string Text;
  for (const auto& E : P)
    Text += std::to_string(E[0]) + " " + std::to_string(E[1]) + " " + std::to_string(E[2]) + "\n";
  return Text;
}

TGradientPalette Ramp() {
  TGradientPalette P;
  for (int I = 0; I < 256; ++I) P[I] = {uint8_t(I), uint8_t(I), uint8_t(I)};
  return P;
}

struct TNode {
  int32_t Position;
  uint32_t Color;
};

// Masks off the top byte of each colour so that comparisons see only the three channels.
std::vector<TNode> ColorNodes(const TGradient& G) {
  std::vector<TNode> Nodes;
  TGradientColorItems* Items = G.GetColorItems();
  for (int32_t I = 0; I < Items->GetCount(); ++I)
    Nodes.push_back({Items->GetNode(I)->GetPosition(), Items->GetNode(I)->GetColor() & 0xFFFFFFu});
  return Nodes;
}

int32_t Channel(uint32_t Color, int C) { return (Color >> (8 * C)) & 0xFF; }

// The palette index of a node position made by the fit.
int32_t IndexOfPosition(int32_t Position) {
  // Searches for the index whose scaled position matches, as the integer division can't be undone
  // directly. Index 100 gives 39900 / 255 = 156. Positions advance by more than 1 per index, so no
  // two indexes share one, but some are skipped: index 1 gives 1 and index 2 gives 3, so position
  // 2 returns -1.
  for (int32_t I = 0; I < 256; ++I)
    if ((I * 399) / 255 == Position || (I == 255 && Position == 399)) return I;
  return -1;
}

// Every palette entry lies within 4 of the line between its nodes, per
// channel and per palette index; the nodes hold their entries' colours.
void ExpectWithinCorridor(const TGradient& G, const TGradientPalette& P) {
  const std::vector<TNode> Nodes = ColorNodes(G);
  ASSERT_GE(Nodes.size(), 2u);
  ASSERT_EQ(Nodes.front().Position, 0);
  ASSERT_EQ(Nodes.back().Position, 399);
  for (size_t K = 0; K + 1 < Nodes.size(); ++K) {
    // The end nodes are pinned to indexes 0 and 255; only the inner ones are looked up.
    const int32_t A = K == 0 ? 0 : IndexOfPosition(Nodes[K].Position);
    const int32_t B = K + 2 == Nodes.size() ? 255 : IndexOfPosition(Nodes[K + 1].Position);
    ASSERT_GE(A, 0);
    // Nodes must advance strictly, which also keeps the divisor B - A below from being zero.
    ASSERT_GT(B, A);
    for (int C = 0; C < 3; ++C) {
      ASSERT_EQ(Channel(Nodes[K].Color, C), P[A][C]);
      ASSERT_EQ(Channel(Nodes[K + 1].Color, C), P[B][C]);
      for (int32_t I = A; I <= B; ++I) {
        // With 0 at index 10 and 100 at index 20, the line at index 13 is 30, so entries from 26
        // to 34 pass. The 1e-9 in the check absorbs floating-point rounding at the limit.
        const double Line = P[A][C] + double(P[B][C] - P[A][C]) * (I - A) / (B - A);
        ASSERT_LE(std::fabs(P[I][C] - Line), 4.0 + 1e-9) << "index " << I << " channel " << C;
      }
    }
  }
}

void LoadPalette(TGradient& G, const TGradientPalette& P) {
  G.BeginUpdate();
  G.GetColorItems()->LoadPalette(P);
  G.EndUpdate("");
}

TEST(GradientPaletteFit, StraightRampGivesTwoLinearNodes) {
  TGradient G(nullptr);
  LoadPalette(G, Ramp());
  const std::vector<TNode> Nodes = ColorNodes(G);
  ASSERT_EQ(Nodes.size(), 2u);
  EXPECT_EQ(Nodes[0].Position, 0);
  EXPECT_EQ(Nodes[0].Color, 0u);
  EXPECT_EQ(Nodes[1].Position, 399);
  EXPECT_EQ(Nodes[1].Color, 0xFFFFFFu);
  // The corridor is measured against straight lines, so the fit has to switch smooth curves off.
  EXPECT_FALSE(G.GetColorItems()->GetSmooth());
  EXPECT_TRUE(G.GetColorItems()->GetNode(0)->GetSelected());
  EXPECT_EQ(G.GetColorItems()->GetSelectedCount(), 1);
}

// Every channel jumps by 255 between neighbours. A line over two steps, such as 0, 255, 0, would
// pass the middle entry at a distance of 255, so hardly any index can go without a node.
TEST(GradientPaletteFit, AlternatingEntriesGiveANodeAtAlmostEveryIndex) {
  TGradientPalette P;
  for (int I = 0; I < 256; ++I) {
    const uint8_t V = I % 2 ? 255 : 0;
    P[I] = {V, uint8_t(255 - V), V};
  }
  TGradient G(nullptr);
  LoadPalette(G, P);
  EXPECT_GE(G.GetColorItems()->GetCount(), 250);
  ExpectWithinCorridor(G, P);
}

TEST(GradientPaletteFit, RandomPalettesStayWithinTheCorridor) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  for (int Round = 0; Round < 40; ++Round) {
    // Random walks of varying roughness: from smooth ramps to noise.
    const int Step = 1 + Round % 20;
    TGradientPalette P;
    int V[3] = {int(Random() % 256), int(Random() % 256), int(Random() % 256)};
    for (int I = 0; I < 256; ++I)
      for (int C = 0; C < 3; ++C) {
        // The draw gives -Step to Step: for Step 3, 0 to 6 less 3. The cast to int comes before
        // the subtraction, as an unsigned result would wrap instead of going negative.
        V[C] = std::clamp(V[C] + int(Random() % (2 * Step + 1)) - Step, 0, 255);
        P[I][C] = uint8_t(V[C]);
      }
    TGradient G(nullptr);
    LoadPalette(G, P);
    ExpectWithinCorridor(G, P);
    // A failed ASSERT leaves only the helper it stands in, so the loop has to stop itself at the
    // first bad round.
    if (HasFatalFailure()) return;
  }
}

TEST(GradientMapFile, ReadsAValidPalette) {
  TMapFolder Folder;
  TGradientPalette P;
  // Blue is a sawtooth, falling from 252 at index 36 to 3 at index 37, so the fit must place nodes
  // around each drop as well as follow the two straight channels.
  for (int I = 0; I < 256; ++I) P[I] = {uint8_t(I), uint8_t(255 - I), uint8_t((I * 7) % 256)};
  const std::string File = Folder.Write("Sunset Glow.map", PaletteText(P));
  TGradient G(nullptr);
  G.BeginUpdate();
  // Smooth colours, the link and the active opacity list are set first so that the checks below
  // show the import replacing them.
  SetColorNodes(G, {{0, 0x123456}}, true);
  G.SetLinked(true);
  G.GetOpacityItems()->SetActive(true);
  G.LoadFromMapFile(File);
  G.EndUpdate("");
  ExpectWithinCorridor(G, P);
  EXPECT_FALSE(G.GetLinked());
  EXPECT_EQ(G.GetTitle(), "Sunset Glow");
  EXPECT_TRUE(G.GetColorItems()->GetActive());
  // A MAP file carries no opacity, so the import leaves a single fully opaque node at position 0.
  ASSERT_EQ(G.GetOpacityItems()->GetCount(), 1);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetPosition(), 0);
  EXPECT_EQ(G.GetOpacityItems()->GetNode(0)->GetOpacity(), 255);
}

// Lines of a MAP file around a ramp: Line(i) is the text of entry i.
std::string MapText(const std::function<std::string(int)>& Line, int Count = 256) {
  // A Count below 256 yields a file that ends too early.
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += Line(I);
  return Text;
}

std::string N(int I) { return std::to_string(I); }

TEST(GradientMapFile, ParsingTable) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Valid;
  };
  // The valid rows show what the reader tolerates: tabs, spaces or one comma between numbers,
  // anything after blue, lines without content, and junk after the 256th entry. The invalid ones
  // lack a number or an entry, exceed 255, or put two commas in a row.
  const std::vector<TCase> Cases = {
      {"plain", MapText([](int I) { return N(I) + " " + N(I) + " " + N(I) + "\n"; }), true},
      {"255 lines", MapText([](int I) { return N(I) + " " + N(I) + " " + N(I) + "\n"; }, 255), false},
      {"a value of 256", MapText([](int I) { return N(I) + " " + N(I == 9 ? 256 : I) + " " + N(I) + "\n"; }),
       false},
      {"comment after blue",
       MapText([](int I) { return N(I) + " " + N(I) + " " + N(I) + " ; a comment 999\n"; }), true},
      {"fourth number", MapText([](int I) { return N(I) + " " + N(I) + " " + N(I) + " 77\n"; }), true},
      {"CR LF, blank and control-only lines",
       MapText([](int I) { return "\r\n  \t\r\n\x01\r\n  " + N(I) + "\t" + N(I) + ",   " + N(I) + "\r\n"; }),
       true},
      {"extra lines after 256", MapText([](int I) { return N(I) + " " + N(I) + " " + N(I) + "\n"; }) + "x y z\n",
       true},
      {"line ends after green",
       MapText([](int I) { return N(I) + " " + N(I) + (I == 40 ? "" : " " + N(I)) + "\n"; }), false},
      {"line ends right after red", MapText([](int I) { return N(I) + (I == 3 ? "" : " 0 0") + "\n"; }),
       false},
      {"word in place of a number",
       MapText([](int I) { return N(I) + " " + (I == 100 ? "x" : N(I)) + " " + N(I) + "\n"; }), false},
      {"two separators", MapText([](int I) { return N(I) + ",," + N(I) + " " + N(I) + "\n"; }), false},
      {"huge number", MapText([](int I) { return N(I) + " 99999999999999999999 " + N(I) + "\n"; }), false},
      {"empty file", "", false},
  };
  TMapFolder Folder;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Folder.Write("case.map", Case.Text);
    TGradient G(nullptr);
    G.BeginUpdate();
    if (Case.Valid) {
      EXPECT_NO_THROW(G.LoadFromMapFile(File));
      // The valid rows differ only in layout and all spell the same ramp, so one expected palette
      // serves them all.
      if (Case.Text.find("99999") == std::string::npos) ExpectWithinCorridor(G, Ramp());
    } else {
      // A try block instead of EXPECT_THROW, because the message is checked too: every parsing
      // failure reports the same text. Reaching ADD_FAILURE means that the bad file was accepted.
      try {
        G.LoadFromMapFile(File);
        ADD_FAILURE() << "accepted";
      } catch (const EGradientError& E) {
        EXPECT_EQ(E.GetMessage(), "Error reading MAP palette file");
      }
    }
    // Runs after the catch, so the update is closed even when the load threw.
    G.EndUpdate("");
  }
}

TEST(GradientMapFile, UnopenableFilesSayWhichFile) {
  TMapFolder Folder;
  // The second path is the folder itself: it exists, so a mere test for existence would not reject
  // it. Both must be named in the message.
  for (const std::string& File : {Folder.Path + "/missing.map", Folder.Path}) {
    TGradient G(nullptr);
    G.BeginUpdate();
    try {
      G.LoadFromMapFile(File);
      ADD_FAILURE() << "accepted " << File;
    } catch (const EGradientError& E) {
      EXPECT_EQ(E.GetMessage(), "Could not open MAP palette file '" + File + "'");
    }
    G.EndUpdate("");
  }
}

TEST(GradientMapFile, OpeningAMapFileInCapitalsUsesTheMapImport) {
  TMapFolder Folder;
  const std::string File = Folder.Write("GREY.MAP", PaletteText(Ramp()));
  // The extension is matched without regard to case, and the name alone decides: grey.kgr was
  // never written.
  EXPECT_TRUE(IsMapPaletteFile(File));
  EXPECT_FALSE(IsMapPaletteFile(Folder.Path + "/grey.kgr"));
  TGradient G(nullptr);
  TGradientListener Listener(G);
  // A MAP file holds one palette, so the entry name passed here has no effect.
  OpenGradient(G, File, "ignored");
  EXPECT_EQ(G.GetColorItems()->GetCount(), 2);
  EXPECT_EQ(G.GetTitle(), "GREY");
  EXPECT_FALSE(G.GetModified());
  // The listener is attached before the opening, so this also proves that the whole import makes
  // exactly one history step.
  EXPECT_EQ(Listener.History(), std::vector<std::string>{"HistoryAdd:Open Gradient"});
}

TEST(GradientMapFile, PaletteEntryIsOneGradientTitledAfterTheFile) {
  TMapFolder Folder;
  const std::string File = Folder.Write("Deep (sea).map", PaletteText(Ramp()));
  std::unique_ptr<TEntryWriter> Entries = CreateMapPaletteEntry(File);
  ASSERT_EQ(Entries->GetCount(), 1);
  TEntryData* Entry = Entries->GetEntry(0);
  // The entry name is derived from the title "Deep (sea)": space and brackets are dropped and the
  // letter after them becomes a capital.
  EXPECT_EQ(Entry->GetName(), "DeepSea");
  auto Reader = TParReader::CreateFromEntry(*Entry);
  TGradient G(nullptr);
  G.ReadPar(*Reader, {});
  EXPECT_EQ(G.GetColorItems()->GetCount(), 2);
  EXPECT_EQ(G.GetColorItems()->GetNode(1)->GetColor() & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_THROW(CreateMapPaletteEntry(Folder.Path + "/none.map"), EGradientError);
}

// A gradient with comments, title, linked lists and rotation.
void MakeSample(TGradient& G, const std::string& Title) {
  G.BeginUpdate();
  SetColorNodes(G, {{0, 0x0000FF}, {200, 0x00FF00}}, true);
  SetOpacityNodes(G, {{0, 255}, {300, 40}}, false);
  G.SetTitle(Title);
  G.SetComments("first line\r\nsecond line");
  // Gives the gradient a selection, so that the entry test has editor state to find missing from
  // the text.
  G.GetColorItems()->GetNode(1)->SetSelected(true);
  // The gradient is left modified, which the Clipboard test relies on.
  G.EndUpdate("");
}

TEST(GradientEntry, TextHoldsCommentsTitleAndNoEditorState) {
  TGradient G(nullptr);
  MakeSample(G, "Warm Sun: (v2)");
  TParWriter Writer;
  // Active and selected are requested on purpose: the entry writer has to leave them out
  // regardless.
  WriteGradientEntry(G, Writer, {gsColor, gsOpacity, gsActive, gsSelected});
  const std::string Text = Writer.GetText();
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(Text.rfind("; first line\r\n; second line\r\ngradient:", 0), 0u) << Text;
  EXPECT_NE(Text.find("title=\"Warm Sun: (v2)\""), std::string::npos);
  // Searching from the opacity section onwards shows that the title is not repeated there.
  EXPECT_EQ(Text.find("title", Text.find("opacity:")), std::string::npos);
  EXPECT_EQ(Text.find("active"), std::string::npos);
  EXPECT_EQ(Text.find("selected"), std::string::npos);
  EXPECT_EQ(Text.find("linked"), std::string::npos);
  EXPECT_EQ(GradientEntryName(G), "WarmSunV2");

  TParWriter OpacityOnly;
  WriteGradientEntry(G, OpacityOnly, {gsOpacity});
  const std::string OpacityText = OpacityOnly.GetText();
  EXPECT_EQ(OpacityText.find("gradient:"), std::string::npos);
  // Without a colour section the title moves to the opacity section, so it isn't lost.
  EXPECT_NE(OpacityText.find("opacity:\r\n  title="), std::string::npos) << OpacityText;
}

TEST(GradientEntry, LinkedIsWrittenOnlyWithBothSections) {
  TGradient G(nullptr);
  MakeSample(G, "Linked");
  G.SetLinked(true);
  // A link ties the two lists together, so it has no meaning in an entry holding only one of them.
  for (const auto& [Options, Expected] :
       std::vector<std::pair<TGradientSaveOptions, bool>>{{{gsColor, gsOpacity}, true}, {{gsColor}, false}}) {
    TParWriter Writer;
    WriteGradientEntry(G, Writer, Options);
    EXPECT_EQ(Writer.GetText().find("linked=yes") != std::string::npos, Expected);
  }
}

TEST(GradientEntry, ClipboardTextReadsBackWithComments) {
  TGradient G(nullptr);
  MakeSample(G, "Clip Board");
  const std::string Text = GradientClipboardText(G, {gsColor, gsOpacity});
  EXPECT_EQ(Text.rfind("ClipBoard {", 0), 0u) << Text;
  EXPECT_TRUE(G.GetModified());  // not written to a file

  auto Reader = TParReader::CreateFromText(Text);
  TGradient Copy(nullptr);
  // Reading strips the "; " prefixes again and rejoins the comment lines with CR LF, so they match
  // what MakeSample set.
  ReadGradientEntry(Copy, *Reader);
  EXPECT_EQ(Copy.GetTitle(), "Clip Board");
  EXPECT_EQ(Copy.GetComments(), "first line\r\nsecond line");
  EXPECT_EQ(Copy.GetColorItems()->GetCount(), 2);
  EXPECT_EQ(Copy.GetOpacityItems()->GetCount(), 2);
  EXPECT_FALSE(Copy.GetModified());
}

TEST(GradientFile, SavingReplacesEntriesOfTheSameTitleAndKeepsNamesUnique) {
  TMapFolder Folder;
  const std::string File = Folder.Path + "/mine.kgr";
  // An entry of another title that already holds the name the new one
  // would get.
  Folder.Write("mine.kgr",
               "Fire {\r\ngradient:\r\n  title=\"Other\" index=0 color=255\r\n}\r\n"
               "Old {\r\ngradient:\r\n  title=\"FIRE\" index=0 color=255\r\n}\r\n");
  TGradient G(nullptr);
  MakeSample(G, "Fire");
  // Titles are compared without regard to case, so "Old", titled "FIRE", is replaced. The name
  // Fire still belongs to the entry titled "Other", so the new one becomes Fire1.
  SaveGradientToFile(G, File, {gsColor, gsOpacity});
  EXPECT_FALSE(G.GetModified());
  // The second save must replace Fire1 and take that name again, not add a third entry or move on
  // to Fire2.
  SaveGradientToFile(G, File, {gsColor, gsOpacity});

  TEntryFileHandle Handle = FileManager()->OpenFile(File, efOpenExisting);
  Handle->Scan();
  ASSERT_EQ(Handle->GetCount(), 2);
  EXPECT_EQ(Handle->GetEntry(0)->GetName(), "Fire");
  EXPECT_EQ(Handle->GetEntry(0)->GetTitle(), "Other");
  EXPECT_EQ(Handle->GetEntry(1)->GetName(), "Fire1");
  // Releases the file before OpenGradient opens it again below.
  Handle.Reset();

  TGradient Read(nullptr);
  TGradientListener Listener(Read);
  // Entries are opened by name, not title: "Fire" would pick the gradient titled "Other".
  OpenGradient(Read, File, "Fire1");
  EXPECT_EQ(Read.GetTitle(), "Fire");
  EXPECT_EQ(Read.GetComments(), "first line\r\nsecond line");
  EXPECT_EQ(Read.GetOpacityItems()->GetNode(1)->GetOpacity(), 40);
  EXPECT_FALSE(Read.GetModified());
  EXPECT_EQ(Listener.History(), std::vector<std::string>{"HistoryAdd:Open Gradient"});
}

}  // namespace
