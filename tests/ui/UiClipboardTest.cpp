/*
 * Checks how the clipboard manager names the kind of text it holds, against a fake pasteboard
 * instead of the system one. Text reaches the manager in two ways: put straight on the pasteboard,
 * as another program would, so that its kind must be read from the text, or copied through the
 * manager with a kind the caller states. The fixture builds a fresh manager for each test, counts
 * its notifications and puts the process-wide registrations back afterwards.
 */
#include "ui/UiClipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "platform/rtl/Classes.h"
#include "tests/support/ui/PasteboardTestSupport.h"

namespace {

class UiClipboard : public testing::Test {
protected:
  // The setters hand back the previous managers, which are kept for the destructor. Both slots are
  // emptied before the manager is built, so whatever the first test finds in them comes from its
  // construction. The listener is added last, so the count leaves out anything that happens during
  // construction.
  UiClipboard() {
    FRegistered = SetAnimationClipboardManager(nullptr);
    FRegisteredAdv = SetAdvClipboardManager(nullptr);
    Manager = std::make_unique<TClipboardManager>();
    Manager->AddListener(TNotifyEvent(this, &UiClipboard::Changed));
  }
  ~UiClipboard() override {
    // The manager goes while the fixture its listener points to is still whole, and before the
    // earlier registrations return, so that these are what remains in place.
    Manager.reset();
    SetAnimationClipboardManager(FRegistered);
    SetAdvClipboardManager(FRegisteredAdv);
  }
  void Changed(TObject* Sender) {
    EXPECT_EQ(Sender, Manager.get());
    ++Notifications;
  }

  // Declared before the manager, so the fake is there before the manager is built and outlives it.
  TFakePasteboard Pasteboard;
  std::unique_ptr<TClipboardManager> Manager;
  int32_t Notifications = 0;

private:
  std::shared_ptr<IAnimationClipboardManager> FRegistered;
  std::shared_ptr<IAdvClipboardManager> FRegisteredAdv;
};

TEST_F(UiClipboard, TheManagerRegistersItselfWithTheControlsAndStartsFromAnEmptyClipboard) {
  EXPECT_EQ(AnimationClipboardManager(), Manager.get());
  EXPECT_EQ(AdvClipboardManager(), static_cast<IAdvClipboardManager*>(Manager.get()));
  EXPECT_EQ(Manager->GetFormat(), cfNothing);
  EXPECT_FALSE(Manager->HasData());
  EXPECT_FALSE(AdvClipboardManager()->HasClipboardData());
  // The inner handler checks the message and throws again, because EXPECT_THROW must still see the
  // exception to check its type.
  EXPECT_THROW(
      {
        try {
          Manager->PasteText();
        } catch (const EClipboardError& E) {
          EXPECT_EQ(E.GetMessage(), "Clipboard does not contain suitable data");
          throw;
        }
      },
      EClipboardError);
}

TEST_F(UiClipboard, AChangedClipboardIsClassifiedByItsFirstLabelItemOrEntry) {
  struct TCase {
    const char* Text;
    TClipboardFormat Format;
  };
  // The first deciding part wins: a leading comment line is passed over, and of two entries only
  // the first counts, so Seahorse before Mandel gives a fractal and the reverse order gives code.
  const TCase Cases[] = {
      {"Fractal:\n  title=\"x\"\n", cfFractal},
      {"fractal:\n", cfFractal},
      {"; a comment\ngradient:\n", cfGradient},
      {"alpha:\n", cfGradient},
      {"opacity:\n", cfGradient},
      {"layer:\n", cfLayer},
      {"location:\n", cfLocation},
      {"transform:\n", cfTransform},
      {"formula:\n", cfFormula},
      {"inside:\n", cfColoring},
      {"outside:\n", cfColoring},
      {"files:\n", cfFiles},
      {"plugin:\n", cfPluginParam},
      {"mapping:\n", cfText},
      {"reset=1 type=mandel\n", cfFractal},
      {"width=12\n", cfText},
      {"16711680", cfColor},
      {"0.5/1.25", cfComplex},
      {"a {\r}", cfCode},
      {"", cfNothing},
      // An entry is code, unless its body is a parameter set: another
      // instance's copy of its parameters.
      {"Seahorse {\nfractal:\n  title=\"Seahorse\"\n}\n", cfFractal},
      {"Seahorse {\r\n; made by hand\r\nFractal:\r\n  title=\"Caf\xC3\xA9\"\r\n}\r\n", cfFractal},
      {"Old {\n  reset=1 type=mandel\n}\n", cfFractal},
      {"Seahorse {\nfractal:\n}\nMandel {\ninit:\n  z = 0\n}\n", cfFractal},
      {"Mandel {\ninit:\n  z = 0\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| < 4\n}\n", cfCode},
      {"Spin {\ntransform:\n  #pixel = #pixel * 2\n}\n", cfCode},
      {"Blues {\ngradient:\n  smooth=yes\n}\n", cfCode},
      {"Mandel {\ninit:\n}\nSeahorse {\nfractal:\n}\n", cfCode},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    Pasteboard.Put(C.Text);
    EXPECT_EQ(Manager->GetFormat(), C.Format);
  }
  // A parameter set copied compressed, as long ones are.
  TEntryWriter Writer;
  const std::string Parameters = "fractal:\n  title=\"Seahorse\" width=640 height=480 layers=1\n";
  TMemoryStream Body;
  Body.WriteBuffer(Parameters.data(), static_cast<int64_t>(Parameters.size()));
  Writer.AppendEntry(Body, "Seahorse", "", ecCompressed, ekEntry);
  // With the label still readable, the last check could pass without the body ever being unpacked,
  // so the test stops here.
  ASSERT_EQ(Writer.GetText().find("fractal:"), std::string::npos) << "not compressed";
  Pasteboard.Put(Writer.GetText());
  EXPECT_EQ(Manager->GetFormat(), cfFractal);
}

// Texts of any size and bytes are classified without an exception; the
// numbers take the number tests only when the readers refused them.
TEST_F(UiClipboard, HostileTextsAreClassifiedWithoutError) {
  // A std::string with a stated length, since a plain C string would end at the zero byte of
  // "x\0y".
  struct TCase {
    std::string Text;
    TClipboardFormat Format;
  };
  const TCase Cases[] = {
      {"99999999999999999999", cfText},
      {"12abc", cfText},
      {"/", cfComplex},
      {"\xff\xfe{{{", cfText},
      {"a {", cfText},
      {"}}}} {", cfText},
      {std::string(1 << 20, '{'), cfText},
      {std::string("x\0y", 3), cfText},
  };
  for (const TCase& C : Cases) {
    // Only the first 24 bytes go into the trace, as one case is a megabyte long.
    SCOPED_TRACE(C.Text.substr(0, 24));
    EXPECT_NO_THROW(EXPECT_EQ(ClassifyClipboardText(C.Text), C.Format));
  }
}

TEST_F(UiClipboard, ListenersHearOfAChangedFormatOnlyAndFilesOfEveryCopy) {
  Manager->CopyText("layer:\n", cfLayer);
  Manager->CopyText("layer:\n", cfLayer);
  EXPECT_EQ(Notifications, 1);
  EXPECT_EQ(Manager->GetFormat(), cfLayer);
  Manager->CopyText("files:\n", cfFiles);
  Manager->CopyText("files:\n", cfFiles);
  // One for the change from layer to files and one for the repeated files copy, on top of the
  // first layer copy: three.
  EXPECT_EQ(Notifications, 3);
  // Another program's copy of the same kind changes nothing to hear.
  Pasteboard.Put("files:\n  a=1\n");
  EXPECT_EQ(Manager->GetFormat(), cfFiles);
  EXPECT_EQ(Notifications, 3);
  Pasteboard.Empty();
  EXPECT_EQ(Manager->GetFormat(), cfNothing);
  EXPECT_EQ(Notifications, 4);
}

TEST_F(UiClipboard, AFormatTheProgramSetStandsUntilTheClipboardChanges) {
  // The formula editor's code formats come from its copies only.
  Manager->CopyText("a {\r}", cfFormulaCode);
  EXPECT_EQ(Manager->GetFormat(), cfFormulaCode);
  // This changes the kind but leaves the text alone: the paste below still returns the formula
  // text.
  Manager->ColorCopied();
  EXPECT_TRUE(Manager->HasColor());
  Manager->Clear();
  EXPECT_EQ(Manager->GetFormat(), cfNothing) << "Clear keeps the text but not its kind";
  EXPECT_EQ(Manager->PasteText(), "a {\r}");
  Pasteboard.Put("0.5/1.25");
  EXPECT_TRUE(Manager->HasComplex());
  EXPECT_FALSE(Manager->HasColor());
}

TEST_F(UiClipboard, TheKindACopyNamesStandsAlsoWhenItWasCurrent) {
  Pasteboard.Put("plain words");
  EXPECT_EQ(Manager->GetFormat(), cfText);
  // A whole-number value copied as text stays text to paste back.
  Manager->CopyText("30", cfText);
  EXPECT_EQ(Manager->GetFormat(), cfText);
  // Entries of a parameter file are an entry file's text: copied twice,
  // they are still parameters to paste, not code.
  const std::string Entries = "Seahorse {\nfractal:\n  title=\"Seahorse\"\n}\n";
  Manager->CopyText(Entries, cfFractal);
  Manager->CopyText(Entries, cfFractal);
  EXPECT_EQ(Manager->GetFormat(), cfFractal);
  Pasteboard.Put("gradient:\n");
  EXPECT_EQ(Manager->GetFormat(), cfGradient);
  // The text has no gradient label and the current kind is already gradient, so the stated kind
  // must be recorded even though nothing seems to change.
  Manager->CopyText("whatever the text", cfGradient);
  EXPECT_EQ(Manager->GetFormat(), cfGradient);
}

}  // namespace
