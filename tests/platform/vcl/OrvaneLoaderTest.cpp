/*
 * Registers dummy form loaders under class types and checks lookup, naming and release. The
 * registry owns the loaders and is shared by the whole program, so the fixture requires it to be
 * empty at the start and empties it after each test. The dummies report their own destruction,
 * which makes the order of release visible. Two further tests look at a component's loading state
 * and at a frame that has no loader.
 */
#include "platform/vcl/OrvaneLoader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"

// The registry of form loaders and the loading state, without a display.

namespace {

// Points to a vector local to the running test, or is null when nobody is listening.
std::vector<std::string>* LoaderTestFreed = nullptr;

class TLoaderTestLoader : public TFormLoader {
public:
  explicit TLoaderTestLoader(std::string Name) : FName(std::move(Name)) {}
  ~TLoaderTestLoader() override {
    if (LoaderTestFreed != nullptr) LoaderTestFreed->push_back(FName);
  }
  void Load(TLoadableWinControl*) override {}
  std::string GetNibName() const override { return FName; }

private:
  std::string FName;
};

// This form class and the next two add nothing; they exist to have distinct type identities to
// register and look up.
class TLoaderTestForm : public TForm {
public:
  using TForm::TForm;
};
class TLoaderTestDerivedForm : public TLoaderTestForm {
public:
  using TLoaderTestForm::TLoaderTestForm;
};
class TLoaderTestOtherForm : public TForm {
public:
  using TForm::TForm;
};

class OrvaneLoaderTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(GetFormLoaders().empty()) << "the test program registers nothing"; }
  void TearDown() override {
    // Must come before the loaders are freed: the test's own vector is already gone by now, and
    // the destructors would write into it.
    LoaderTestFreed = nullptr;
    FreeFormLoaders();
  }
  // The registry takes ownership, so the returned pointer is for comparison and is valid only
  // until FreeFormLoaders. It is read before the move, which leaves Loader null.
  static TFormLoader* Register(const std::type_info& Class, const std::string& Name) {
    auto Loader = std::make_unique<TLoaderTestLoader>(Name);
    TFormLoader* Result = Loader.get();
    RegisterFormLoader(Class, std::move(Loader));
    return Result;
  }
};

}  // namespace

TEST_F(OrvaneLoaderTest, LookupIsByExactClassAndTheFirstRegistrationWins) {
  TFormLoader* First = Register(typeid(TLoaderTestForm), "FormFirst");
  Register(typeid(TLoaderTestOtherForm), "FormOther");
  Register(typeid(TLoaderTestForm), "FormSecond");
  EXPECT_EQ(FindFormLoader(typeid(TLoaderTestForm)), First);
  EXPECT_EQ(FindFormLoader(typeid(TLoaderTestOtherForm))->GetNibName(), "FormOther");
  EXPECT_EQ(FindFormLoader(typeid(TLoaderTestDerivedForm)), nullptr) << "a subclass builds in code";
  EXPECT_EQ(FindFormLoader(typeid(TForm)), nullptr) << "nor does a base class inherit";
  // FormSecond is counted although no lookup returns it.
  EXPECT_EQ(GetFormLoaders().size(), 3u) << "the registry only grows";
}

TEST_F(OrvaneLoaderTest, FreeFormLoadersFreesInRegistrationOrderAndEmptiesTheRegistry) {
  std::vector<std::string> Freed;
  LoaderTestFreed = &Freed;
  // The names are out of alphabetical order and one class appears twice, so B, A, C can come only
  // from the order of registration.
  Register(typeid(TLoaderTestOtherForm), "B");
  Register(typeid(TLoaderTestForm), "A");
  Register(typeid(TLoaderTestForm), "C");
  FreeFormLoaders();
  EXPECT_EQ(Freed, (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(FindFormLoader(typeid(TLoaderTestForm)), nullptr);
  EXPECT_TRUE(GetFormLoaders().empty());
  FreeFormLoaders();  // twice is harmless
}

TEST_F(OrvaneLoaderTest, TheMainMenuNameIsTheFirstFormsFileFollowedByMenu) {
  Register(typeid(TLoaderTestForm), "FormMain");
  Register(typeid(TLoaderTestOtherForm), "FormServer");
  EXPECT_EQ(MainMenuNibName(typeid(TLoaderTestForm)), "FormMainMenu");
  EXPECT_EQ(MainMenuNibName(typeid(TLoaderTestOtherForm)), "FormServerMenu");
  // The lookup is by exact class here too: a derived form finds no loader, and the name is then
  // empty.
  EXPECT_EQ(MainMenuNibName(typeid(TLoaderTestDerivedForm)), "");
}

TEST(OrvaneLoadingStateTest, SetComponentLoadingSwitchesOnlyLoadingAndReading) {
  TComponent Component(nullptr);
  // Set beforehand, so that the last check can show this state survives the switching on and off
  // of the other two.
  Component.SetDesigning(true);
  SetComponentLoading(&Component, true);
  EXPECT_TRUE(Component.GetComponentState().Contains(csLoading));
  EXPECT_TRUE(Component.GetComponentState().Contains(csReading));
  SetComponentLoading(&Component, false);
  EXPECT_FALSE(Component.GetComponentState().Contains(csLoading));
  EXPECT_FALSE(Component.GetComponentState().Contains(csReading));
  EXPECT_TRUE(Component.GetComponentState().Contains(csDesigning));
}

TEST(OrvaneLoadingStateTest, APlainFrameIs320By240AndReadsNoFile) {
  // Made without an owner, so the test has to delete it. No loader is registered for TFrame, and
  // the size is the default one.
  TFrame* Frame = CreateForm<TFrame>(nullptr);
  EXPECT_EQ(Frame->GetWidth(), 320);
  EXPECT_EQ(Frame->GetHeight(), 240);
  EXPECT_FALSE(Frame->HasNibWindow());
  EXPECT_FALSE(Frame->HandleAllocated());
  delete Frame;
}
