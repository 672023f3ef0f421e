// Formula text comes from downloads and render clients: whatever it holds,
// the front end must answer with a compiled program or a compile error, never
// a crash, a hang, a leak or a stray internal error. Small valid entries of
// every kind are mutated at random (tokens and bytes) and compiled whole.
//
// The count of cases per seed is KX_FRONTEND_FUZZ_CASES (default small for
// CI); besides the fixed seeds each run draws a fresh one, which KX_TEST_SEED
// replaces.

#include "compiler/CompFrontEnd.h"

#include <gtest/gtest.h>
#include "tests/compiler/CompilerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompErrors.h"
#include "compiler/CompObjects.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompParserListener.h"
#include "entries/CompEntries.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Swallows every warning, since mutated text can raise many and no outcome here depends on them.
// Only exceptions thrown by the compile decide how a case is counted.
class TFrontEndRobustnessQuietListener : public IParserListener {
public:
  void ReportWarning(TCompileWarning, const TSourcePosition&, const std::string&) override {}
};

// The kind of a seed picks the compiler configuration and the file extension in Compile, and
// fkClass takes a separate path there through the class cache.
enum TFuzzKind { fkFormula, fkOutside, fkInside, fkTransform, fkClass };

// Returns a borrowed pointer. The configurations are function statics, built together on the first
// call whatever Kind is, and kept until the process ends, so front ends of many cases share them.
// fkClass falls out of the switch to the configuration that TFrontEndClass keeps for its own
// declarations.
TCompilerConfiguration* ConfigurationOf(TFuzzKind Kind) {
  static const std::unique_ptr<TCompilerConfiguration> Formula = CreateFormulaConfiguration();
  static const std::unique_ptr<TCompilerConfiguration> Outside = CreateColoringConfiguration(cftOutside);
  static const std::unique_ptr<TCompilerConfiguration> Inside = CreateColoringConfiguration(cftInside);
  static const std::unique_ptr<TCompilerConfiguration> Transform = CreateTransformConfiguration();
  switch (Kind) {
    case fkFormula: return Formula.get();
    case fkOutside: return Outside.get();
    case fkInside: return Inside.get();
    case fkTransform: return Transform.get();
    case fkClass: break;
  }
  return TFrontEndClass::Configuration();
}


// Holds plain pointers and owns nothing, so a test that points Body at a std::string must keep
// that string alive while the entry is used. For fkClass the Body is just the derived class;
// Compile puts the parent in front of it.
struct TSeedEntry {
  TFuzzKind Kind;
  const char* Name;
  const char* Body;
};

// Bodies use LF; they are written with CR LF, mutations may mix both.
const TSeedEntry SeedEntries[] = {
    {fkFormula, "Main",
     "init:\n"
     "  z = (0, 0)\n"
     "  complex c = pixel\n"
     "  int n = 0\n"
     "$IFDEF VER20\n"
     "  float r = |z| + 1.5e-3 ; a comment\n"
     "$ELSE\n"
     "  r = 0\n"
     "$ENDIF\n"
     "  bool b = true && !false\n"
     "loop:\n"
     "  z = z^@power + c \\\n"
     "      + 1\n"
     "  n = n + 1\n"
     "  if n > 10 && b\n"
     "    z = sqr(z)\n"
     "  elseif n == 3\n"
     "    z = conj(z) * (1, -2.5)\n"
     "  else\n"
     "    z = z - 1i\n"
     "  endif\n"
     "bailout:\n"
     "  |z| <= @bailout\n"
     "default:\n"
     "  title = \"Test, quoted\"\n"
     "  param power\n"
     "    caption = \"Power\"\n"
     "    default = (2, 0)\n"
     "  endparam\n"
     "  float param bailout\n"
     "    default = 4.0\n"
     "    min = 0\n"
     "  endparam\n"
     "  int param mode\n"
     "    enum = \"a\" \"b\"\n"
     "    default = 1\n"
     "  endparam\n"},
    {fkFormula, "Funcs",
     "global:\n"
     "  float g = 1\n"
     "  float func twice(float a) const\n"
     "    return a * 2\n"
     "  endfunc\n"
     "init:\n"
     "  import \"Lib.klb\"\n"
     "  Shape s = new Shape\n"
     "  float k = s.area() + twice(1) + g\n"
     "  float func f(float &a)\n"
     "    a = 2\n"
     "    return a\n"
     "  endfunc\n"
     "  z = f(k)\n"
     "loop:\n"
     "  z = z * z + pixel\n"
     "  while k > 0\n"
     "    k = k - 1\n"
     "  endwhile\n"
     "bailout:\n"
     "  |z| < 4\n"
     "default:\n"
     "  title = \"Funcs\"\n"
     "  heading\n"
     "    caption = \"More\"\n"
     "  endheading\n"
     "  bool param flag\n"
     "    default = true\n"
     "  endparam\n"},
    {fkOutside, "Average",
     "init:\n"
     "  float sum = 0\n"
     "  int count = 0\n"
     "loop:\n"
     "  sum = sum + |z|\n"
     "  count = count + 1\n"
     "final:\n"
     "  #index = sum / (count + 1) * @p\n"
     "default:\n"
     "  title = \"Average\"\n"
     "  param p\n"
     "    default = 1.0\n"
     "  endparam\n"},
    {fkInside, "Plain",
     "init:\n"
     "$DEFINE Fast\n"
     "$IFDEF fast\n"
     "  complex w = (0.5, 0.25)\n"
     "$ENDIF\n"
     "loop:\n"
     "  w = w + z\n"
     "final:\n"
     "  #index = cabs(w)\n"
     "default:\n"
     "  title = \"Plain\"\n"},
    {fkTransform, "Scale",
     "transform:\n"
     "  #pixel = #pixel * @scale + (0.5, -0.5)\n"
     "default:\n"
     "  title = \"Scale\"\n"
     "  complex param scale\n"
     "    default = (1, 0)\n"
     "  endparam\n"},
    {fkClass, "Derived",
     "public:\n"
     "  float func area()\n"
     "    return v * v + Base.s(1)\n"
     "  endfunc\n"
     "  Base other\n"},
};

// The parent that the class seed derives from, in the same file.
const char* const BaseClassBody =
    "public:\n"
    "  func Base()\n"
    "    v = 1\n"
    "  endfunc\n"
    "  float func area()\n"
    "    return v * 2\n"
    "  endfunc\n"
    "  static float func s(float a)\n"
    "    return a\n"
    "  endfunc\n"
    "  float v\n"
    "protected:\n"
    "  int count\n"
    "private:\n"
    "  complex c\n"
    "default:\n"
    "  param scale\n"
    "    default = 1.0\n"
    "  endparam\n";

// Body of the class Shape in Lib.klb, which SetUp writes for each test. The Funcs seed imports
// that file and calls s.area(), so the name and result type of area must keep matching that seed.
const char* const LibraryBody =
    "public:\n"
    "  float func area()\n"
    "    return 1\n"
    "  endfunc\n";

// Pieces the mutations insert: what the language is made of, and what it
// is not.
const char* const Dictionary[] = {
    "init:", "loop:", "bailout:", "final:", "default:", "global:", "transform:", "switch:", "builtin:",
    "public:", "private:", "protected:", "perturbinit:", "perturbloop:", "param", "endparam", "heading",
    "endheading", "func", "endfunc", "static", "const", "return", "if", "elseif", "else", "endif", "while",
    "endwhile", "repeat", "until", "loop", "new", "this", "import", "\"Lib.klb\"", "\"Missing.klb\"",
    "\"../x.klb\"", "Shape", "Base", "Derived", "Object", "float", "int", "bool", "complex", "color",
    "$IFDEF", "$ELSE", "$ENDIF", "$DEFINE", "$UNDEF", "$IFDEF VER20", "$", "#", "@", "#pixel", "#z", "#index",
    "@power", "@", "(", ")", "[", "]", "{", "}", ",", ".", ":", ";", "=", "==", "+", "-", "*", "/", "^", "%",
    "!", "&&", "||", "<", ">", "<=", "!=", "&", "|", "|z|", "(1,2)", "(1, -2.5e3)", "((1,2),3)", "1i",
    "1e999", "1e-999", "0.", ".5", "99999999999999999999", "-2147483648", "2147483648", "\"", "\"\"",
    "\"abc", "\"\\\"", "\\", "\\\n", "\n", "\r\n", "\r", "\t", " ", "; comment", "'", "?", "~", "`",
    "z", "pixel", "sqr(z)", "oldz(1)", "real(z)", "a[1]", "float a[2]", "true", "false", "caption =",
    "default =", "min =", "max =", "enum =", "hint =", "visible =", "enabled =", "title =", "type =",
    "precision =", "\xC3\xA9", "\xFF", "\x80", std::string_view("\0", 1).data(),
};
constexpr size_t DictionarySize = sizeof(Dictionary) / sizeof(Dictionary[0]);

// Makes random edits from one generator, which also chooses the seed entry in RunSeed. Every draw
// moves the sequence on, so a case is repeated by running its seed again from case 0, and an added
// or removed draw changes all the cases after it.
class TMutator {
public:
  explicit TMutator(uint32_t Seed) : FRandom(Seed) {}

  // Gives a value from 0 to Limit - 1, so Below(4) yields 0 to 3. A Limit of 0 answers 0 without
  // drawing, which avoids a division by zero in the modulo.
  uint32_t Below(uint32_t Limit) { return Limit == 0 ? 0 : static_cast<uint32_t>(FRandom() % Limit); }

  // Applies one to four edits to its own copy of the text. Each edit works on the result of the
  // one before, so later edits may hit pieces that earlier ones inserted.
  std::string Mutate(std::string Text) {
    const uint32_t Count = 1 + Below(4);
    for (uint32_t I = 0; I < Count; ++I) MutateOnce(Text);
    return Text;
  }

private:
  // Token bounds: runs of letters and digits, runs of blanks, single others.
  static std::vector<std::pair<size_t, size_t>> Tokens(const std::string& Text) {
    std::vector<std::pair<size_t, size_t>> Result;
    size_t I = 0;
    while (I < Text.size()) {
      // A token has at least one byte, so the loop advances on any input and the tokens cover the
      // text without gaps. "z^@power" splits into "z", "^", "@" and "power", while CR and LF are
      // two tokens that an edit can part.
      size_t J = I + 1;
      // The cast matters because isalnum is undefined for negative values, and inserted bytes such
      // as 0xFF are negative where char is signed.
      const auto Word = [](char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; };
      if (Word(Text[I]))
        while (J < Text.size() && Word(Text[J])) ++J;
      else if (Text[I] == ' ')
        while (J < Text.size() && Text[J] == ' ') ++J;
      Result.emplace_back(I, J - I);
      I = J;
    }
    return Result;
  }

  std::string Piece() {
    const uint32_t Index = Below(DictionarySize);
    // The NUL entry is one byte long even though the table holds C strings.
    if (Dictionary[Index][0] == '\0') return std::string(1, '\0');
    std::string Result = Dictionary[Index];
    // Blanks around half of the pieces let both forms occur: "if" put before the token "n" gives
    // either "ifn", one new word, or " if n", a keyword followed by a name.
    if (Below(2) == 0) Result = " " + Result + " ";
    return Result;
  }

  // Picks one of ten equally likely edits. Inserting a dictionary piece has two of the ten numbers
  // and so comes up twice as often as the others; 9 goes to the default, which truncates.
  void MutateOnce(std::string& Text) {
    const auto Bounds = Tokens(Text);
    // Empty text has no tokens, and the range {0, 0} stands in for one. Erasing, replacing and
    // inserting at position 0 with length 0 are all valid on an empty string, so the token edits
    // need no check of their own.
    const auto Some = [&]() { return Bounds.empty() ? std::pair<size_t, size_t>{0, 0} : Bounds[Below(Bounds.size())]; };
    switch (Below(10)) {
      case 0: {  // delete a token
        const auto T = Some();
        Text.erase(T.first, T.second);
        break;
      }
      case 1: {  // replace a token
        const auto T = Some();
        Text.replace(T.first, T.second, Piece());
        break;
      }
      case 2:
      case 3: {  // insert a piece before a token
        const auto T = Some();
        Text.insert(T.first, Piece());
        break;
      }
      case 4: {  // duplicate a token
        const auto T = Some();
        Text.insert(T.first, Text.substr(T.first, T.second));
        break;
      }
      case 5: {  // move a token elsewhere
        const auto T = Some();
        const std::string Moved = Text.substr(T.first, T.second);
        Text.erase(T.first, T.second);
        // The size is read after the erase, because the old size could give a position beyond the
        // shortened text. The + 1 makes the very end a possible target.
        Text.insert(Below(static_cast<uint32_t>(Text.size()) + 1), Moved);
        break;
      }
      case 6: {  // delete bytes
        if (Text.empty()) break;
        const size_t At = Below(static_cast<uint32_t>(Text.size()));
        // Asks for one to three bytes; erase stops at the end of the text when fewer remain.
        Text.erase(At, 1 + Below(3));
        break;
      }
      case 7: {  // any byte
        // The position may equal the size, which appends, so this edit also works on empty text.
        // The byte may be NUL or 0x80 and above.
        const size_t At = Below(static_cast<uint32_t>(Text.size()) + 1);
        Text.insert(At, 1, static_cast<char>(Below(256)));
        break;
      }
      case 8: {  // copy a line elsewhere
        if (Text.empty()) break;
        // Finds the line from a random position. In "a\nbc\nd" position 3 finds the LF at 1, so
        // Start is 2, End is 4 and the copied line is "bc\n". If the LF found is the last byte,
        // Start equals the size and the line is empty, which substr allows.
        const size_t From = Text.rfind('\n', Below(static_cast<uint32_t>(Text.size())));
        const size_t Start = From == std::string::npos ? 0 : From + 1;
        const size_t End = Text.find('\n', Start);
        const std::string Line = Text.substr(Start, End == std::string::npos ? std::string::npos : End - Start + 1);
        // The copy goes in after the next LF from a second random position, so it starts a line of
        // its own. With no LF ahead it is appended to the last line instead.
        const size_t To = Text.find('\n', Below(static_cast<uint32_t>(Text.size())));
        Text.insert(To == std::string::npos ? Text.size() : To + 1, Line);
        break;
      }
      default: {  // cut the text short
        // The new length is at most the old one, so resize cuts and does not pad. Length 0 is
        // possible and leaves an empty body for the edits that follow.
        Text.resize(Below(static_cast<uint32_t>(Text.size()) + 1));
        break;
      }
    }
  }

  std::mt19937 FRandom;
};

// Puts a CR before each LF without looking at what precedes it. Text that already has CR LF would
// come out as CR CR LF, so pass bodies written with LF alone.
std::string WithCrLf(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    if (C == '\n') Result += '\r';
    Result += C;
  }
  return Result;
}

// An unset or empty variable gives Default. Anything else goes through atoi and is raised to at
// least 1, so "abc", "0" and "-5" each run a single case rather than none.
int32_t EnvironmentCount(const char* Name, int32_t Default) {
  const char* Value = std::getenv(Name);
  if (Value == nullptr || *Value == '\0') return Default;
  return std::max(1, std::atoi(Value));
}

// Aborts the run, with the case that hangs, when one case takes too long.
class TWatchdog {
public:
  TWatchdog() : FThread([this] { Run(); }) {}
  ~TWatchdog() {
    {
      // FStop changes under the lock, so Run cannot test it, miss the change and then wait past
      // the notification. The join must finish before the members that the thread uses are
      // destroyed.
      std::lock_guard Guard(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  void Start(const std::string& Description) {
    std::lock_guard Guard(FLock);
    // The watchdog keeps its own copy of the text, because its thread has to print it while the
    // compiling thread is stuck.
    FDescription = Description;
    FStarted = std::chrono::steady_clock::now();
    FBusy = true;
  }
  void Stop() {
    std::lock_guard Guard(FLock);
    FBusy = false;
  }

private:
  void Run() {
    std::unique_lock Guard(FLock);
    while (!FStop) {
      // Waiting releases the lock, which lets Start and Stop in. The one second timeout is what
      // makes the check periodic, so a hang is reported about 60 to 61 seconds after Start. The
      // steady clock keeps changes of the system time out of that measure.
      FWake.wait_for(Guard, std::chrono::seconds(1));
      if (FBusy && std::chrono::steady_clock::now() - FStarted > std::chrono::seconds(60)) {
        std::fprintf(stderr, "front end hangs on %s\n", FDescription.c_str());
        // A thread stuck in the parser cannot be interrupted from here, so the whole process ends,
        // after the text has been printed.
        std::abort();
      }
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::string FDescription;
  std::chrono::steady_clock::time_point FStarted;
  bool FBusy = false;
  bool FStop = false;
  // Must stay the last member. Members are initialized in declaration order, and the thread starts
  // at once in Run, which uses the lock, the condition and the flags above.
  std::thread FThread;
};

// The values index Outcomes, so a new outcome needs a larger array there and a place in the
// summary that the mutation test prints.
enum TFrontEndRobustnessOutcome { ocCompiled, ocCompileError, ocNotAvailable, ocNotOpened };

class FrontEndRobustness : public TFrontEndFixture {
protected:
  FrontEndRobustness() : TFrontEndFixture("com.korvexalinth.robustness.1/") {}

  void SetUp() override {
    TFrontEndFixture::SetUp();
    Write("Lib.klb", MakeEntryHeader("Shape", "", ekClass) + WithCrLf(LibraryBody) + "}\r\n");
  }

  // Compiles Body as an entry of the seed's kind in a file of its own (the
  // file manager keeps a file it has read while its age stays the same).
  // Anything but a compile error or a refused feature escapes to the caller.
  TFrontEndRobustnessOutcome Compile(const TSeedEntry& Seed, const std::string& Body) {
    const std::string Name = "Case" + std::to_string(++FileCount);
    if (Seed.Kind == fkClass) {
      // The parent comes first and stays unmutated, so errors arise from the derived class or from
      // how it uses Base. The closing brace is added here and is not part of the mutated Body
      // either.
      const std::string Text = MakeEntryHeader("Base", "", ekClass) + WithCrLf(BaseClassBody) + "}\r\n" +
                               MakeEntryHeader(Seed.Name, "Base", ekClass) + Body + "}\r\n";
      TEntryFile* File = Keep(FileManager()->OpenFile(Write(Name + ".klb", Text), efOpenExisting));
      // A master list holds a reference on each class, as a formula's
      // compile does, for the class and the classes it uses.
      TMasterClassDeclarationList Classes;
      try {
        ClassCompilerCache()->GetClass(&Classes, File, Seed.Name, nullptr, Listener, -1);
      } catch (const ECompileError& E) {
        LastError = E.GetMessage();
        LastErrorCode = E.GetCode();
        LastErrorPosition = E.GetPosition();
        return ocCompileError;
      } catch (const EFeatureNotAvailable&) {
        return ocNotAvailable;
      }
      // GetCount is read again on every pass, so classes appended by the inner loop are visited in
      // their turn and indirectly used classes are reached too. GetUsedClasses may return null,
      // which is skipped.
      for (int32_t I = 0; I < Classes.GetCount(); ++I)
        if (TClassDeclarationList* Used = Classes.GetItem(I)->GetUsedClasses())
          for (int32_t J = 0; J < Used->GetCount(); ++J) Classes.AddDeclaration(Used->GetItem(J));
      return ocCompiled;
    }
    // Both coloring kinds share one extension; what tells them apart is the configuration passed
    // to the front end below.
    const char* Extension = Seed.Kind == fkFormula ? ".kxm" : Seed.Kind == fkTransform ? ".kxf" : ".kcl";
    const std::string Path = Write(Name + Extension, MakeEntryHeader(Seed.Name, "", ekEntry) + Body + "}\r\n");
    TEntryFileHandle Held;
    std::unique_ptr<TEntryStream> Stream;
    try {
      FileManager()->OpenEntryStream(Path, Seed.Name, Held, Stream, ekEntry);
    } catch (const EEntryError&) {
      // The entry reader refused the text: it never reaches the front end.
      return ocNotOpened;
    }
    // Keep takes over the handle before the parse, so the file stays open beyond this call, until
    // RunCase clears Opened.
    TEntryFile* File = Keep(std::move(Held));
    // An open that gives no stream and no exception counts as a compile error, but LastError,
    // LastErrorCode and LastErrorPosition then still hold what an earlier case left.
    if (!Stream) return ocCompileError;
    // The second argument is the class declaration that owns the front end, as TFrontEndClass
    // passes itself. The entries compiled here are no classes and have none.
    auto Target = CreateFrontEnd(ConfigurationOf(Seed.Kind), nullptr);
    try {
      Target->Parse(File, *Stream, Listener);
    } catch (const ECompileError& E) {
      // The position is appended as " at line:column". The bailout test cuts it off again at the
      // last " at ", so the two must change together.
      LastError = E.GetMessage() + " at " + std::to_string(E.GetPosition().Line) + ":" +
                  std::to_string(E.GetPosition().Column);
      LastErrorCode = E.GetCode();
      LastErrorPosition = E.GetPosition();
      return ocCompileError;
    } catch (const EFeatureNotAvailable&) {
      return ocNotAvailable;
    }
    return ocCompiled;
  }

  // Runs Count mutated cases of every seed entry; a failure names the seed,
  // the case and its text.
  void RunSeed(uint32_t Seed, int32_t Count) {
    TMutator Mutator(Seed);
    TWatchdog Watchdog;
    for (int32_t Case = 0; Case < Count; ++Case) {
      // Count is the total for the seed, and each case draws its entry at random. With 300 cases
      // and six entries, each entry gets about 50.
      const TSeedEntry& Entry = SeedEntries[Mutator.Below(std::size(SeedEntries))];
      // The text is converted before it is mutated, so edits can split a CR LF pair or add a bare
      // LF that stays bare.
      const std::string Body = Mutator.Mutate(WithCrLf(Entry.Body));
      RunCase(Entry, Body, "seed " + std::to_string(Seed) + " case " + std::to_string(Case), Watchdog);
      // Stops at the first failing case, since a broken front end would otherwise report its full
      // text for case after case.
      if (HasFailure()) return;
    }
  }

  void RunCase(const TSeedEntry& Entry, const std::string& Body, const std::string& Where, TWatchdog& Watchdog) {
    // Built before the compile, because both the watchdog and a failure message need the exact
    // text of a case that does not finish normally.
    const std::string Description = Where + " (" + Entry.Name + "):\n" + Body;
    Watchdog.Start(Description);
    try {
      // Compile runs before the increment, so a case that throws is counted under no outcome.
      // Whatever reaches the handler is an exception that Compile does not accept as a proper
      // answer, such as an internal error.
      ++Outcomes[Compile(Entry, Body)];
    } catch (const std::exception& E) {
      ADD_FAILURE() << "unexpected " << typeid(E).name() << ": " << E.what() << " at " << Description;
    }
    Watchdog.Stop();
    // Files given back at once keep the file manager's list short over many cases.
    Opened.clear();
    // Checked after every case, failed compiles included, so a class declaration that stays behind
    // is blamed on the case that left it. It has to follow the clearing of Opened, when the case
    // has let go of its files and lists.
    EXPECT_EQ(ClassCompilerCache()->GetCount(), CacheCountBefore) << "declarations left in the cache at " << Description;
  }

  std::shared_ptr<TFrontEndRobustnessQuietListener> Listener = std::make_shared<TFrontEndRobustnessQuietListener>();
  int32_t FileCount = 0;
  std::string LastError;
  // Set on a compile error and not cleared by a successful compile, so a test that runs several
  // cases must reset it in between.
  TCompileError LastErrorCode = ceNone;
  TSourcePosition LastErrorPosition;
  int32_t Outcomes[4] = {};
};

}  // namespace

// The mutations are worth something only if they start from valid text. A seed that no longer
// compiles would stop most of its cases at the same error, and the fuzz test would still pass.
TEST_F(FrontEndRobustness, TheSeedEntriesCompile) {
  for (const TSeedEntry& Entry : SeedEntries) {
    TFrontEndRobustnessOutcome Outcome = ocCompileError;
    try {
      // Compile turns errors of the parse and of the class cache into an outcome. The handler is
      // for a compile error raised outside those calls, and Outcome then keeps its failing value.
      Outcome = Compile(Entry, WithCrLf(Entry.Body));
    } catch (const ECompileError& E) {
      ADD_FAILURE() << Entry.Name << ": " << E.GetMessage();
    }
    EXPECT_EQ(Outcome, ocCompiled) << Entry.Name << ": " << LastError;
  }
}

TEST_F(FrontEndRobustness, ColoringOldZOutsideFinalIsACompileError) {
  const TSeedEntry Entry{fkOutside, "Old", "loop:\n  z = oldz(1)\nfinal:\n  #index = 1\n"};
  // The error code is checked along with the outcome, because any unrelated syntax error in this
  // short body would also give ocCompileError.
  EXPECT_EQ(Compile(Entry, WithCrLf(Entry.Body)), ocCompileError);
  EXPECT_EQ(LastErrorCode, ceInvalidFunction);
}

// Inputs at the edges that random mutation seldom reaches.
TEST_F(FrontEndRobustness, EdgeInputsCompileOrFailCleanly) {
  struct TCase {
    TFuzzKind Kind;
    std::string Body;
  };
  // Any outcome passes; what counts are the checks in RunCase. The second body gives its length,
  // 14 bytes, since a plain literal would end at the NUL. The long runs of "(", "|" and "$" try
  // deep nesting and repeated markers.
  const TCase Cases[] = {
      {fkFormula, ""},
      {fkFormula, std::string("init:\r\nz = \0\r\n", 14)},
      {fkFormula, "init:\r\nz = \"open\r\n"},
      {fkFormula, "init:\r\nz = 1 \\"},
      {fkFormula, "init:\r\nz = " + std::string(2000, '(') + "1\r\n"},
      {fkFormula, "init:\r\nz = " + std::string(2000, '|') + "\r\n"},
      {fkFormula, "init:\r\n" + std::string(500, '$') + "IFDEF a\r\n"},
      {fkClass, "public:\r\n$IFDEF x\r\n"},
      {fkTransform, "transform:\r\n#pixel = (1e99999, -1e-99999)\r\n"},
  };
  TWatchdog Watchdog;
  for (const TCase& Case : Cases) {
    const TSeedEntry Entry{Case.Kind, Case.Kind == fkClass ? "Derived" : Case.Kind == fkTransform ? "Scale" : "Main",
                           Case.Body.c_str()};
    // The body is passed as a std::string of its own, because Entry.Body is a C string and would
    // lose all that follows a NUL.
    RunCase(Entry, Case.Body, "edge case", Watchdog);
  }
}

// A bailout section holds one expression. A statement without a value there
// is a type error at the statement, like any other value that is no bool;
// the control keywords fail as they would anywhere.
TEST_F(FrontEndRobustness, StatementsInABailoutSectionFailAsCompileErrors) {
  const std::string NoType = CompileErrorText(ceTypeError) + ": expected 'bool', found 'no type'";
  struct TCase {
    const char* Bailout;  // the lines of the bailout section, from line 4
    TCompileError Code;
    int32_t Line;
    int32_t Column;
  };
  // Columns count from 0, so "repeat" after two blanks is at column 2, and the f in "  float func
  // f()" at 2 + 6 + 5 = 13. In the last case the loop header is accepted and the error falls on
  // endwhile, one line further down.
  const TCase Cases[] = {
      {"  repeat\r\n", ceTypeError, 4, 2},
      {"  repeat\r\n  until |z| > 4\r\n", ceTypeError, 4, 2},
      {"  func f()\r\n  endfunc\r\n", ceTypeError, 4, 7},  // a declaration stands at its name
      {"  float func f()\r\n    return 1\r\n  endfunc\r\n", ceTypeError, 4, 13},
      {"  until |z| > 4\r\n", ceUntilMisplaced, 4, 2},
      {"  if\r\n", ceExprExpected, 4, 2},
      {"  else\r\n", ceElseMisplaced, 4, 2},
      {"  endif\r\n", ceEndIfMisplaced, 4, 2},
      {"  endwhile\r\n", ceEndWhileMisplaced, 4, 2},
      {"  while |z| < 4\r\n  endwhile\r\n", ceLabelExpected, 5, 2},
  };
  TWatchdog Watchdog;
  for (const TCase& Case : Cases) {
    const std::string Body = std::string("init:\r\n  z = 0\r\nbailout:\r\n") + Case.Bailout;
    SCOPED_TRACE(Body);
    const TSeedEntry Entry{fkFormula, "Main", Body.c_str()};
    // Without the reset, a case that compiles by mistake would keep the code of the case before it
    // and could pass.
    LastErrorCode = ceNone;
    RunCase(Entry, Body, "bailout case", Watchdog);
    EXPECT_EQ(LastErrorCode, Case.Code) << LastError;
    EXPECT_EQ(LastErrorPosition, (TSourcePosition{Case.Line, Case.Column})) << LastError;
    if (Case.Code == ceTypeError) {
      // Searches from the end, so an " at " inside the message itself would survive. "... found
      // 'no type' at 4:2" is cut to the text in NoType.
      EXPECT_EQ(LastError.substr(0, LastError.rfind(" at ")), NoType);
    }
  }
}

TEST_F(FrontEndRobustness, MutatedEntriesCompileOrFailCleanly) {
  // The count applies to each seed, so the default of 300 with five seeds gives 1500 cases.
  const int32_t Count = EnvironmentCount("KX_FRONTEND_FUZZ_CASES", 300);
  // Fixed seeds and a fresh one (or the one KX_TEST_SEED names).
  const TTestSeed Fresh;
  for (const uint32_t Seed : {1u, 2u, 3u, 4u, Fresh.Value()}) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    RunSeed(Seed, Count);
    if (HasFailure()) return;
  }
  // Reached only without failures, so the four numbers add up to five times Count. They show
  // whether the mutations still leave a useful share of texts that compile.
  std::printf("compiled %d, compile errors %d, not available %d, not opened %d\n", Outcomes[ocCompiled],
              Outcomes[ocCompileError], Outcomes[ocNotAvailable], Outcomes[ocNotOpened]);
}
