// Entry files, packed bodies and parameter text arrive from downloads and
// render clients: whatever their bytes, reading them gives results or one of
// the program's exceptions, never a crash, a hang or a runaway allocation.
// Mutated samples and random bytes go through every reader; a fixed list of
// seeds runs always, plus one fresh seed that a failure prints.
//
// KX_ROBUST_ITERATIONS raises the number of cases per seed for a long local
// run (the default keeps the sanitizer build within a few seconds).

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "animation/AnimClasses.h"
#include "animation/AnimColors.h"
#include "animation/AnimComplex.h"
#include "animation/AnimController.h"
#include "animation/AnimFloats.h"
#include "animation/AnimOrdinals.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompEntryCompression.h"
#include "entries/CompPersistent.h"
#include "general/GenValues.h"
#include "tests/entries/EntriesTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

int32_t IterationsPerSeed() {
  if (const char* Text = std::getenv("KX_ROBUST_ITERATIONS")) {
    const long N = std::strtol(Text, nullptr, 10);
    if (N > 0) return static_cast<int32_t>(N);
  }
  return 150;
}

// Fixed seeds and a fresh one (or the one KX_TEST_SEED names).
std::vector<uint32_t> Seeds(uint32_t Fresh) {
  return {1, 2, 3, 17, 4242, Fresh};
}

// A printable form of an input for failure messages.
std::string Escaped(const std::string& Text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Result = "\"";
  for (const char C : Text.substr(0, 600)) {
    const auto B = static_cast<uint8_t>(C);
    if (C == '"' || C == '\\') {
      Result += '\\';
      Result += C;
    } else if (B >= 32 && B < 127) {
      Result += C;
    } else {
      Result += "\\x";
      Result += Hex[B >> 4];
      Result += Hex[B & 15];
      Result += "\"\"";  // ends the escape in a C++ literal
    }
  }
  if (Text.size() > 600) Result += "...";
  return Result + "\"";
}

const std::vector<std::string> EntrySamples = {
    "Mandel {\r\n; A comment line\r\n;   second\r\nfractal:\r\n  title=\"Some title\" width=640\r\n"
    "  author=\"Someone\" date=\"March 3, 2005\" rating=4\r\n}\r\n",
    "Julia {\n::ABCDabcd\n}\nclass Shape(Base) {\n  a = \"str { } ;\"  ; comment }\n  b = x \\\n    "
    "continued\n}\n",
    "comment {\r\n text without end\r\n}\r\n\r\nother { formula:\r\n  filename=\"a.kxm\" entry=\"Mandel\"\r\n}\r\n",
    "a {\n\tb\t{\n}\n\"quoted {\" header {\n}\nx{}\r}\r",
    "Lay {\r\ngradient:\r\n  title=\"G\" smooth=yes index=0 numnodes=2\r\n  nodes=\"0.5@#0SS2@#4800E\"\r\n"
    "opacity:\r\n  title=\"\"\r\ndefault:\r\n  title=\"Def\" date=\"2020-01-02\"\r\n}\r\n",
};

const std::vector<std::string> ParSamples = {
    "fractal:\r\n  title=\"A title\" width=640 height=480 layers=1\r\n  credits=\"x;y\" ; comment\r\n",
    "layer:\r\n  caption=\"Background\" opacity=100 visible=yes method=multipleflag\r\n"
    "mapping:\r\n  center=-0.5/0 magn=\"0.5@#0SS2@#4800E\" angle=0\r\n",
    "a=1 b=-2147483648 c=2147483647 d=1e4932 e=-0.0 f=yes g=NO h=FF00FF00 i=\"7@#0LL9@#160\"\r\n"
    "j=\"1/2@#0LL3/4@#10\" k=\"\" l=\"unclosed\r\n",
    "x=\\\r\n   continued y=abc\\\r\n\\\r\nz=\"q\\\r\n  uote\" w:\r\n  q=1.5/-2.5 r=0/0/0 s=/\r\n",
    "c=\"FF102030@#0LL00000000@#20\" o=\"3@#0SS7@#99\" b=\"yes@#0no@#5\"\r\n",
};

const std::vector<std::string> Interesting = {
    "{", "}", "\"", ";", "\\", "\r", "\n", "\r\n", ":", "=", "@#", "@", "#", " ", "\t", std::string(1, '\0'),
    "\xFF", "\x80", "\xC3\xA9", "::", "  ", "/", "99999999999999999999", "2147483648", "-", "e", "1e99999",
    "nan", "inf", "SS", "LL", "E", "0x", "==", "title=", "fractal:", "class ", "(", ")", "\\\r\n", "yes", "no",
};

class TMutator {
public:
  explicit TMutator(uint32_t Seed) : FRandom(Seed) {}

  uint32_t Below(uint32_t N) { return N == 0 ? 0 : static_cast<uint32_t>(FRandom() % N); }

  std::string RandomBytes(uint32_t MaxLength) {
    std::string Result(Below(MaxLength + 1), '\0');
    const bool Printable = Below(2) == 0;
    for (char& C : Result) C = static_cast<char>(Printable ? 32 + Below(95) : Below(256));
    return Result;
  }

  // Several edits of Text: byte changes, inserted tokens, cut, doubled and
  // spliced pieces.
  std::string Mutate(std::string Text, const std::vector<std::string>& Others) {
    const uint32_t Edits = 1 + Below(6);
    for (uint32_t E = 0; E < Edits; ++E) {
      const uint32_t Pos = Below(static_cast<uint32_t>(Text.size()) + 1);
      switch (Below(8)) {
        case 0:
          if (!Text.empty()) Text[Pos % Text.size()] = static_cast<char>(Below(256));
          break;
        case 1:
        case 2:
          Text.insert(Pos, Interesting[Below(static_cast<uint32_t>(Interesting.size()))]);
          break;
        case 3:
          Text.erase(Pos, Below(16));
          break;
        case 4: {
          const uint32_t Len = Below(static_cast<uint32_t>(Text.size() - Pos) + 1);
          Text.insert(Pos, Text.substr(Pos, Len));
          break;
        }
        case 5: {
          const std::string& Other = Others[Below(static_cast<uint32_t>(Others.size()))];
          const uint32_t From = Below(static_cast<uint32_t>(Other.size()));
          Text.insert(Pos, Other.substr(From, Below(40)));
          break;
        }
        case 6:
          Text.resize(Pos);
          break;
        default:
          Text.insert(Pos, RandomBytes(8));
          break;
      }
    }
    return Text;
  }

  // A sample, mutated most of the time, or plain random bytes.
  std::string Input(const std::vector<std::string>& Samples) {
    if (Below(10) == 0) return RandomBytes(200);
    const std::string& Sample = Samples[Below(static_cast<uint32_t>(Samples.size()))];
    if (Below(8) == 0) return Sample;
    std::string Text = Mutate(Sample, Samples);
    for (uint32_t Rounds = Below(3); Rounds > 0; --Rounds) Text = Mutate(Text, Samples);
    return Text;
  }

private:
  std::mt19937 FRandom;
};

// Runs Body on Input; an exception of the program is an allowed outcome,
// anything else fails with the input shown.
void Expect(const char* What, const std::string& Input, const std::function<void()>& Body) {
  try {
    Body();
  } catch (const Exception&) {
  } catch (const std::exception& E) {
    ADD_FAILURE() << What << " raised " << typeid(E).name() << " (" << E.what() << ") for " << Escaped(Input);
  } catch (...) {
    ADD_FAILURE() << What << " raised a foreign exception for " << Escaped(Input);
  }
}

// Every character to the end, with a look-ahead now and then; each step must
// advance, so the walk ends within a bound of the text's length.
void WalkStream(TEntryStream& Stream, TMutator& M) {
  (void)Stream.GetComment();
  const int64_t Bound = 2 * static_cast<int64_t>(Stream.GetLength()) + 16;
  int64_t Steps = 0;
  while (!Stream.Eof()) {
    ASSERT_LT(++Steps, Bound) << "walk does not end";
    (void)Stream.CurrentChar();
    (void)Stream.AtLineEnd();
    switch (M.Below(40)) {
      case 0:
        Stream.PushPosition();
        Stream.NextChar();
        Stream.NextChar();
        Stream.PopPosition();
        break;
      case 1:
        Stream.NextLine();
        break;
      default:
        Stream.NextChar();
        break;
    }
  }
  EXPECT_EQ(Stream.CurrentChar(), '\0');
  Stream.NextChar();
  EXPECT_TRUE(Stream.Eof());
  EXPECT_EQ(Stream.GetComment(), Stream.GetComment());
  Stream.Reset();
  Steps = 0;
  while (!Stream.Eof()) {
    ASSERT_LT(++Steps, Bound) << "walk does not end";
    Stream.NextChar();
  }
}

void ScanEntryData(TEntryData& Entry) {
  static const std::vector<std::string_view> Sections = {"fractal", "FORMULA", "default", ""};
  (void)Entry.GetTitle();
  (void)Entry.HasTitle();
  (void)Entry.GetAuthor();
  (void)Entry.GetCreationDate();
  (void)Entry.GetRating();
  (void)Entry.GetComment();
  (void)Entry.ReferencesEntry("mandel");
  (void)Entry.ReferencesFile("a.kxm");
  (void)Entry.ReferencesEntry("");
  std::vector<std::string> Values;
  (void)Entry.FindSetting("title=", TitleSections);
  (void)Entry.FindSetting("entry", Sections, &Values);
  (void)Entry.FindSetting("", Sections, &Values);
}

void CheckEntryFile(const std::string& Text, TMutator& M) {
  // Every tab size the editor allows; the streams read it at their reset.
  TTabSizeScope Tabs(static_cast<int32_t>(1 + M.Below(16)));
  Expect("entry reader", Text, [&] {
    const TEntryLoadOptions Options = M.Below(2) == 0 ? TEntryLoadOptions{} : TEntryLoadOptions{elLoadContents};
    auto Reader = TEntryReader::CreateFromText(Text, Options);
    for (int32_t I = 0; I < Reader->GetCount(); ++I) {
      TEntryData& Entry = *Reader->GetEntry(I);
      ASSERT_GE(Entry.GetBodyStart(), 0);
      ASSERT_GE(Entry.GetBodyLength(), 0);
      ASSERT_LE(static_cast<int64_t>(Entry.GetBodyStart()) + Entry.GetBodyLength(),
                static_cast<int64_t>(Text.size()));
      ScanEntryData(Entry);
      auto Stream = TEntryStream::CreateFromEntry(Entry);
      WalkStream(*Stream, M);
    }
    (void)Reader->IndexOfEntry("Mandel");
    (void)Reader->IndexOfTitle("Some title");
  });
  Expect("entry stream", Text, [&] {
    auto Stream = TEntryStream::CreateFromText(Text);
    WalkStream(*Stream, M);
  });
  Expect("bare stream", Text, [&] {
    auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    WalkStream(*Stream, M);
  });
}

void CheckEntryBody(const std::string& Body) {
  Expect("entry data scan", Body, [&] {
    TFakeCollection Collection;
    ScanEntryData(Collection.Add("Robust", Body));
  });
}

void CheckHeaderLine(const std::string& Line, TMutator& M) {
  Expect("header", Line, [&] {
    std::string Name, Base;
    int32_t HeaderPos = 0;
    const int32_t Length = static_cast<int32_t>(Line.size());
    const auto Brace = Line.rfind('{');
    int32_t BracePos = static_cast<int32_t>(M.Below(static_cast<uint32_t>(Length) + 3)) - 1;
    switch (M.Below(8)) {
      case 0:
        BracePos = INT32_MIN;
        break;
      case 1:
        BracePos = INT32_MAX;
        break;
      case 2:
      case 3:
        break;
      default:
        if (Brace != std::string::npos) BracePos = static_cast<int32_t>(Brace) + 1;
        break;
    }
    const TEntryIdentifierResult R = IdentifyEntryHeader(Line, BracePos, Name, Base, HeaderPos);
    if (R == eiEntry || R == eiClass) {
      EXPECT_GE(HeaderPos, 1);
      EXPECT_LE(HeaderPos, Length);
    }
  });
}

void CheckPacked(const std::string& Packed) {
  Expect("decompress", Packed, [&] {
    std::string Buffer = Packed;
    DecompressText(Buffer);
    std::string Data;
    (void)TEntryDecompressor().DecodeBody(Packed.data(), static_cast<int32_t>(Packed.size()), Data);
  });
  // The same body inside an entry, expanded by the collection's load.
  const std::string Text = "Packed {\r\n" + Packed + "}\r\n";
  Expect("packed entry", Text, [&] {
    auto Reader = TEntryReader::CreateFromText(Text, {elLoadContents});
    for (int32_t I = 0; I < Reader->GetCount(); ++I) ScanEntryData(*Reader->GetEntry(I));
  });
}

// Animated and plain values of every kind that parameter text feeds.
class TValueSet {
public:
  TValueSet() {
    CreateAnimatedFloatFromText(Float, &Container, "0", {}, 0, 0);
    CreateAnimatedFloat(Ranged, &Container, {}, 0.5L, -1.0L, 1.0L);
    CreateAnimatedComplex(Complex, &Container, "0", "0", {}, 0, 0, 0, 0);
    CreateAnimatedColor(Color, &Container, 0xFF000000u, false);
    CreateAnimatedColor(Opaque, &Container, 0xFF000000u, true);
    CreateAnimatedOrdinal(Ordinal, &Container, 3, 0, 10);
    CreateAnimatedBoolean(Flag, &Container, 0);
    CreateAnimatedEnumeration(Choice, &Container, 0, "first,second,third");
  }

  TAnimationController Controller;
  TAnimationContainer Container{&Controller};
  std::shared_ptr<IFloatValue> Float, Ranged;
  std::shared_ptr<IComplexValue> Complex;
  std::shared_ptr<IColorValue> Color, Opaque;
  std::shared_ptr<IOrdinalValue> Ordinal, Flag, Choice;
  TFloatValue PlainFloat;
  TComplexValue PlainComplex;
  TOrdinalValue PlainOrdinal{0, 100, 0};
};

void ReadAllItems(TParReader& Reader, TValueSet& V, TMutator& M) {
  // Every item takes at least one character, so the number of items is
  // bounded by the text's length.
  const int64_t Bound = static_cast<int64_t>(Reader.GetLength()) + 2;
  for (int64_t Count = 0;; ++Count) {
    ASSERT_LT(Count, Bound) << "items do not end";
    const std::string Name = Reader.ReadItem();
    if (Name.empty() && Reader.GetSection().empty()) break;
    if (Name.empty()) continue;
    (void)Reader.GetValueLowerCase();
    // A failed conversion costs a thrown exception, slow under the
    // sanitizers: each item tries a random third of them.
    const std::vector<std::function<void()>> Conversions = {
        [&] { (void)Reader.GetValueAsBool(); },
        [&] { (void)Reader.GetValueAsInteger(); },
        [&] { (void)Reader.GetValueAsFloat(); },
        [&] { (void)Reader.GetValueAsColor(); },
        [&] { (void)Reader.ReadAnimation(V.Float.get()); },
        [&] { Reader.ReadAnimatedText(V.Ranged.get()); },
        [&] { Reader.ReadAnimatedText(&V.PlainFloat); },
        [&] { Reader.ReadAnimatedComplex(V.Complex.get()); },
        [&] { Reader.ReadAnimatedComplex(&V.PlainComplex); },
        [&] { Reader.ReadAnimatedColor(V.Color.get()); },
        [&] { Reader.ReadAnimatedColor(V.Opaque.get()); },
        [&] { Reader.ReadAnimatedInteger(V.Ordinal.get()); },
        [&] { Reader.ReadAnimatedInteger(V.Flag.get()); },
        [&] { Reader.ReadAnimatedInteger(V.Choice.get()); },
        [&] { Reader.ReadAnimatedInteger(&V.PlainOrdinal); },
    };
    for (const auto& Conversion : Conversions) {
      if (M.Below(3) != 0) continue;
      try {
        Conversion();
      } catch (const Exception&) {
      }
    }
    if (M.Below(4) == 0) Reader.SetCurrentValuesOnly(!Reader.GetCurrentValuesOnly());
  }
  // The keys read are evaluated across the timeline, ends included.
  const int32_t Frames = V.Controller.GetFrameCount();
  for (const int32_t Frame : {1, 2, static_cast<int32_t>(1 + M.Below(static_cast<uint32_t>(Frames))), Frames}) {
    V.Controller.SetCurrentFrame(Frame);
    (void)V.Float->GetValue();
    (void)V.Float->GetText();
    (void)V.Ranged->GetValue();
    (void)V.Complex->GetReal();
    (void)V.Complex->GetImagText();
    (void)V.Color->GetValue();
    (void)V.Opaque->GetValue();
    (void)V.Ordinal->GetValue();
    (void)V.Flag->GetValue();
    (void)V.Choice->GetValue();
  }
  // What was read must read back through the values' own text forms.
  for (IAnimatedObject* Object : {dynamic_cast<IAnimatedObject*>(V.Float.get()),
                                  dynamic_cast<IAnimatedObject*>(V.Complex.get()),
                                  dynamic_cast<IAnimatedObject*>(V.Color.get()),
                                  dynamic_cast<IAnimatedObject*>(V.Ordinal.get())}) {
    ASSERT_NE(Object, nullptr);
    const std::string Form = Object->GetAsText();
    EXPECT_NO_THROW(Object->SetAsText(Form)) << Form;
  }
}

void CheckParText(const std::string& Text, TMutator& M) {
  Expect("parameter text", Text, [&] {
    TValueSet Values;
    auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Reader->SetCurrentValuesOnly(M.Below(3) == 0);
    ReadAllItems(*Reader, Values, M);
  });
  const std::string Entry = "Par {\r\n" + Text + "\r\n}\r\n";
  Expect("parameter entry", Entry, [&] {
    TValueSet Values;
    auto Reader = TParReader::CreateFromText(Entry);
    ReadAllItems(*Reader, Values, M);
  });
}

// Runs Check for each seed; the seed is in the failure's trace.
void ForEachSeed(const std::function<void(TMutator&)>& Check) {
  const int32_t Iterations = IterationsPerSeed();
  const TTestSeed Fresh;
  for (const uint32_t Seed : Seeds(Fresh)) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    TMutator M(Seed);
    for (int32_t I = 0; I < Iterations; ++I) {
      Check(M);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

class EntryRobustnessTest : public ::testing::Test {
protected:
  TTabSizeScope Tabs{4};
};

}  // namespace

TEST_F(EntryRobustnessTest, EntryFilesAndTheirBodies) {
  ForEachSeed([](TMutator& M) {
    const std::string Text = M.Input(EntrySamples);
    CheckEntryFile(Text, M);
    CheckEntryBody(Text);
  });
}

TEST_F(EntryRobustnessTest, HeaderLines) {
  const std::vector<std::string> Lines = {"Mandel {", "class Shape(Base) {", "  name  {  ", "class (x) {",
                                          "a(b) {", "class A(B(C)) {", "\"q\" {", ";x {"};
  ForEachSeed([&](TMutator& M) { CheckHeaderLine(M.Input(Lines), M); });
}

TEST_F(EntryRobustnessTest, PackedBodies) {
  std::vector<std::string> Packed;
  for (const std::string& Sample : EntrySamples) {
    std::string Body = Sample;
    CompressText(Body);
    Packed.push_back(Body);
  }
  ForEachSeed([&](TMutator& M) {
    std::string Body = M.Input(Packed);
    if (M.Below(4) == 0) {
      // A valid packing of garbage: the CRC holds, so the bytes reach zlib
      // and the expanded text reaches the scans.
      Body = M.Input(EntrySamples);
      CompressText(Body);
    }
    CheckPacked(Body);
  });
}

// A quoted animated value built from pieces of the key syntax: values of
// every kind, times from the extremes of the range, curves and the
// exponential mark, in any order.
std::string AnimatedItem(TMutator& M) {
  static const std::vector<std::string> Values = {
      "0.5", "-1e4000", "1e-4000", "nan", "FF102030", "3/4", "yes", "no", "second", "2147483647",
      "-2147483648", "", "/", "0x10", "1.5/-2.5", "7", "-0", "inf", "1e309"};
  static const std::vector<std::string> Times = {"0", "1", "160", "4800", "-1", "-4800", "2147483647",
                                                 "-2147483648", "2147483648", "99999999999", "", "--1", "1-"};
  static const std::vector<std::string> Curves = {"S", "L", "SS", "LL", "SL", "X", "", "E", "SSE", "LLL"};
  const auto Pick = [&M](const std::vector<std::string>& From) {
    return From[M.Below(static_cast<uint32_t>(From.size()))];
  };
  std::string Text = "v=\"";
  for (uint32_t Keys = M.Below(5); Keys > 0; --Keys) Text += Pick(Values) + "@#" + Pick(Times) + Pick(Curves);
  if (M.Below(2) == 0) Text += Pick(Values);
  if (M.Below(8) != 0) Text += '"';
  return Text + " ";
}

TEST_F(EntryRobustnessTest, ParameterText) {
  ForEachSeed([](TMutator& M) {
    std::string Text = M.Input(ParSamples);
    if (M.Below(2) == 0) Text.insert(M.Below(static_cast<uint32_t>(Text.size()) + 1), AnimatedItem(M));
    CheckParText(Text, M);
  });
}

// A packed body of a few hundred kilobytes whose expanded text, once in
// UTF-8, is longer than a 32-bit length can describe. Needs several GB of
// memory: runs only when KX_ROBUST_HUGE is set.
TEST_F(EntryRobustnessTest, BodyTooLongForItsLength) {
  if (std::getenv("KX_ROBUST_HUGE") == nullptr) GTEST_SKIP() << "set KX_ROBUST_HUGE to run";
  std::string Body(size_t(800) << 20, '\x80');  // three UTF-8 bytes each
  CompressText(Body);
  const std::string Text = "Bomb {\r\n" + Body + "}\r\n";
  Body = std::string();
  auto Reader = TEntryReader::CreateFromText(Text);
  ASSERT_EQ(Reader->GetCount(), 1);
  // Not an empty or cut text that reads as if it were the entry.
  EXPECT_THROW(TEntryStream::CreateFromEntry(*Reader->GetEntry(0)), EEntryError);
}
