#include "platform/rtl/Components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One line per notification a component hears: "<listener> <op> <component>".
using TNotificationLog = std::vector<std::string>;

class TLoggingComponent : public TComponent {
public:
  TLoggingComponent(TComponent* Owner, const std::string& Name, TNotificationLog& Log)
      : TComponent(Owner), FLog(Log) {
    SetName(Name);
  }
  ~TLoggingComponent() override { FLog.push_back(GetName() + " freed"); }
  // Called when this component hears that Victim is removed.
  std::function<void(TComponent* Removed)> OnRemove;

protected:
  void Notification(TComponent* Component, TOperation Operation) override {
    TComponent::Notification(Component, Operation);
    FLog.push_back(GetName() + (Operation == opInsert ? " insert " : " remove ") + Component->GetName());
    if (Operation == opRemove && OnRemove) OnRemove(Component);
  }

private:
  TNotificationLog& FLog;
};

int CountOf(const TNotificationLog& Log, const std::string& Line) {
  return static_cast<int>(std::count(Log.begin(), Log.end(), Line));
}

TEST(ComponentsTest, TheOwnerFreesItsComponentsAndTheyLeaveItWhenFreedEarlier) {
  TNotificationLog Log;
  {
    auto Owner = std::make_unique<TComponent>(nullptr);
    new TLoggingComponent(Owner.get(), "A", Log);
    auto* B = new TLoggingComponent(Owner.get(), "B", Log);
    auto* C = new TLoggingComponent(B, "C", Log);
    ASSERT_EQ(Owner->GetComponentCount(), 2);
    EXPECT_EQ(B->GetComponentIndex(), 1);
    EXPECT_THROW(Owner->GetComponent(2), EListError);
    EXPECT_THROW(Owner->GetComponent(-1), EListError);
    EXPECT_EQ(C->GetOwner(), B);
    EXPECT_EQ(Owner->FindComponent("b"), B);
    EXPECT_EQ(Owner->FindComponent("C"), nullptr);  // only its own components
    EXPECT_EQ(Owner->FindComponent(""), nullptr);
    delete C;
    EXPECT_EQ(B->GetComponentCount(), 0);
    // The owner itself hears of its components coming and going.
    EXPECT_EQ(CountOf(Log, "B insert "), 1);  // C is inserted before it is named
    EXPECT_EQ(CountOf(Log, "B remove C"), 1);
  }
  // C once, by itself; A and B once each, by their owner.
  EXPECT_EQ(CountOf(Log, "C freed"), 1);
  EXPECT_EQ(CountOf(Log, "A freed"), 1);
  EXPECT_EQ(CountOf(Log, "B freed"), 1);
}

TEST(ComponentsTest, SiblingsHearOfInsertionAndRemovalThroughTheirOwner) {
  TNotificationLog Log;
  TComponent Owner(nullptr);
  new TLoggingComponent(&Owner, "A", Log);
  auto* B = new TLoggingComponent(&Owner, "B", Log);
  // B is inserted while it is made, before it has its name.
  EXPECT_EQ(CountOf(Log, "A insert "), 1);
  Log.clear();
  delete B;
  EXPECT_EQ(CountOf(Log, "A remove B"), 1);
}

TEST(ComponentsTest, SubscribersHearOfTheEndOnceAndOnlyWhileSubscribed) {
  TNotificationLog Log;
  TComponent OwnerA(nullptr), OwnerB(nullptr);
  auto* Watched = new TLoggingComponent(&OwnerA, "Watched", Log);
  auto* Sibling = new TLoggingComponent(&OwnerA, "Sibling", Log);
  auto* Watcher = new TLoggingComponent(&OwnerB, "Watcher", Log);
  auto* Quitter = new TLoggingComponent(&OwnerB, "Quitter", Log);
  Watched->FreeNotification(Watcher);
  Watched->FreeNotification(Watcher);  // a second subscription counts once
  Watched->FreeNotification(Sibling);  // hears through the owner already
  Watched->FreeNotification(Quitter);
  Watched->RemoveFreeNotification(Quitter);
  Log.clear();
  delete Watched;
  EXPECT_EQ(CountOf(Log, "Watcher remove Watched"), 1);
  EXPECT_EQ(CountOf(Log, "Sibling remove Watched"), 1);
  EXPECT_EQ(CountOf(Log, "Quitter remove Watched"), 0);
  // The subscription went both ways and is gone: freeing the watcher tells
  // nobody outside its owner.
  Log.clear();
  delete Watcher;
  EXPECT_EQ(CountOf(Log, "Sibling remove Watcher"), 0);
  EXPECT_EQ(CountOf(Log, "Quitter remove Watcher"), 1);

  // A subscriber freed first leaves the subscription: freeing the watched
  // component later calls nobody that is gone (the sanitizers would see it).
  auto* Again = new TLoggingComponent(&OwnerA, "Again", Log);
  auto* Early = new TLoggingComponent(&OwnerB, "Early", Log);
  Again->FreeNotification(Early);
  Log.clear();
  delete Early;
  EXPECT_EQ(CountOf(Log, "Again remove Early"), 1);
  Log.clear();
  delete Again;
  EXPECT_EQ(CountOf(Log, "Again freed"), 1);
  EXPECT_EQ(Log.size(), 2u);  // and Sibling, through its owner
}

TEST(ComponentsTest, ComponentsFreedDuringANotificationPassAreSkipped) {
  TNotificationLog Log;
  TComponent Owner(nullptr);
  auto* First = new TLoggingComponent(&Owner, "First", Log);
  auto* Second = new TLoggingComponent(&Owner, "Second", Log);
  auto* Third = new TLoggingComponent(&Owner, "Third", Log);
  auto* Fourth = new TLoggingComponent(&Owner, "Fourth", Log);
  // The pass runs from the last component to the first: Third, hearing that
  // Fourth goes, frees Second, which then must not be called.
  Third->OnRemove = [&](TComponent* Removed) {
    if (Removed == Fourth) delete Second;
  };
  Log.clear();
  delete Fourth;
  EXPECT_EQ(CountOf(Log, "Third remove Fourth"), 1);
  EXPECT_EQ(CountOf(Log, "Second freed"), 1);
  EXPECT_EQ(CountOf(Log, "Second remove Fourth"), 0);
  EXPECT_EQ(CountOf(Log, "First remove Fourth"), 1);
  ASSERT_EQ(Owner.GetComponentCount(), 2);
  EXPECT_EQ(Owner.GetComponent(0), First);
  EXPECT_EQ(Owner.GetComponent(1), Third);
  Third->OnRemove = nullptr;
}

TEST(ComponentsTest, ComponentsFreedWhileTheOwnerFreesItsComponents) {
  TNotificationLog Log;
  {
    TComponent Owner(nullptr);
    auto* Keeper = new TLoggingComponent(&Owner, "Keeper", Log);
    auto* Other = new TLoggingComponent(&Owner, "Other", Log);
    new TLoggingComponent(&Owner, "Last", Log);
    // Hearing that the last one goes, Keeper frees Other out of turn.
    Keeper->OnRemove = [&](TComponent* Removed) {
      if (Removed->GetName() == "Last") delete Other;
    };
  }
  for (const char* Name : {"Keeper freed", "Other freed", "Last freed"}) EXPECT_EQ(CountOf(Log, Name), 1) << Name;
}

TEST(ComponentsTest, NamesAreIdentifiersUniqueUnderOneOwner) {
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName("Button1");
  EXPECT_THROW(B->SetName("button1"), EComponentError);
  EXPECT_EQ(B->GetName(), "");
  A->SetName("BUTTON1");  // a component may change the case of its own name
  EXPECT_EQ(A->GetName(), "BUTTON1");
  B->SetName("_Label2");
  for (const char* Bad : {"1Button", "Two Words", "Dot.Name", "Caf\xC3\xA9", "-"}) {
    EXPECT_THROW(B->SetName(Bad), EComponentError) << Bad;
    EXPECT_EQ(B->GetName(), "_Label2");
  }
  B->SetName("");  // no name at all is allowed, several times
  A->SetName("");
  // A named component cannot join an owner that has that name already.
  TComponent Other(nullptr);
  auto* Stranger = new TComponent(&Other);
  Stranger->SetName("_Label2");
  B->SetName("_Label2");
  EXPECT_THROW(Owner.InsertComponent(Stranger), EComponentError);
  EXPECT_EQ(Stranger->GetOwner(), &Other);
  try {
    A->SetName("_label2");
    FAIL();
  } catch (const EComponentError& E) {
    EXPECT_EQ(E.GetMessage(), "A component named _label2 already exists");
  }
  EXPECT_TRUE(IsValidIdent("a1_"));
  EXPECT_FALSE(IsValidIdent(""));
}

TEST(ComponentsTest, ComponentsWithoutOwnerAreFoundGlobally) {
  auto Form = std::make_unique<TComponent>(nullptr);
  Form->SetName("GlobalLookupForm");
  EXPECT_EQ(FindGlobalComponent("globallookupform"), Form.get());
  // Owned components are not global; one given up by its owner is.
  auto* Child = new TComponent(Form.get());
  Child->SetName("GlobalLookupChild");
  EXPECT_EQ(FindGlobalComponent("GlobalLookupChild"), nullptr);
  Form->RemoveComponent(Child);
  EXPECT_EQ(Child->GetOwner(), nullptr);
  EXPECT_EQ(FindGlobalComponent("GlobalLookupChild"), Child);
  Form->InsertComponent(Child);
  EXPECT_EQ(FindGlobalComponent("GlobalLookupChild"), nullptr);
  Form.reset();
  EXPECT_EQ(FindGlobalComponent("GlobalLookupForm"), nullptr);
  EXPECT_EQ(FindGlobalComponent(""), nullptr);
}

// Loaded sees the properties that were set while loading, its owner's too.
class TLoadingComponent : public TComponent {
public:
  using TComponent::TComponent;
  int LoadedCount = 0;
  int64_t TagSeenByLoaded = 0;
  int64_t OwnerTagSeenByLoaded = 0;

protected:
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCount;
    TagSeenByLoaded = GetTag();
    OwnerTagSeenByLoaded = GetOwner() != nullptr ? GetOwner()->GetTag() : 0;
  }
};

TEST(ComponentsTest, LoadedRunsOncePerComponentAfterAllPropertiesAreSet) {
  TLoadingComponent Form(nullptr);
  Form.SetLoading(true);
  auto* A = new TLoadingComponent(&Form);
  auto* B = new TLoadingComponent(&Form);
  for (TComponent* C : {static_cast<TComponent*>(A), static_cast<TComponent*>(B)}) C->SetLoading(true);
  EXPECT_TRUE(A->GetComponentState().Contains(csLoading));
  EXPECT_TRUE(A->GetComponentState().Contains(csReading));
  // Properties are set in component order, the form's last.
  A->SetTag(1);
  B->SetTag(2);
  Form.SetTag(3);
  // The end of loading, as the port's loader runs it.
  Form.SetLoading(false);
  for (int32_t I = 0; I < Form.GetComponentCount(); ++I) {
    Form.GetComponent(I)->SetLoading(false);
    Form.GetComponent(I)->NotifyLoaded();
  }
  Form.NotifyLoaded();
  Form.NotifyLoaded();  // a second notification does nothing
  A->NotifyLoaded();
  for (TLoadingComponent* C : {A, B, &Form}) {
    EXPECT_EQ(C->LoadedCount, 1);
    EXPECT_FALSE(C->GetComponentState().Contains(csLoading));
    EXPECT_FALSE(C->GetComponentState().Contains(csReading));
  }
  EXPECT_EQ(A->TagSeenByLoaded, 1);
  EXPECT_EQ(A->OwnerTagSeenByLoaded, 3);
  // A component never loaded hears nothing.
  TLoadingComponent Plain(nullptr);
  Plain.NotifyLoaded();
  EXPECT_EQ(Plain.LoadedCount, 0);
}

TEST(ComponentsTest, DestroyingMarksTheOwnedComponents) {
  TComponent Owner(nullptr);
  auto* Child = new TComponent(&Owner);
  auto* Grandchild = new TComponent(Child);
  Owner.Destroying();
  EXPECT_TRUE(Grandchild->GetComponentState().Contains(csDestroying));
  Owner.SetDesigning(true);
  Owner.SetDesignInstance(true);
  EXPECT_TRUE(Owner.GetComponentState().Contains(csDesigning));
  EXPECT_TRUE(Owner.GetComponentState().Contains(csDesignInstance));
  EXPECT_FALSE(Child->GetComponentState().Contains(csDesigning));
}

// --- TPersistent ------------------------------------------------------------

class TPoint3 : public TPersistent {
public:
  int32_t X = 0, Y = 0, Z = 0;
  std::vector<uint8_t> Blob;

  void DefineProperties(TFiler& Filer) override {
    Filer.DefineBinaryProperty("Blob", TStreamProc(this, &TPoint3::ReadBlob), TStreamProc(this, &TPoint3::WriteBlob),
                               !Blob.empty());
  }

protected:
  void AssignTo(TPersistent* Dest) const override {
    if (auto* Other = dynamic_cast<TPoint3*>(Dest)) {
      Other->X = X;
      Other->Y = Y;
      Other->Z = Z;
      return;
    }
    TPersistent::AssignTo(Dest);
  }

private:
  void ReadBlob(TStream& Stream) {
    Blob.resize(static_cast<size_t>(Stream.GetSize()));
    Stream.ReadBuffer(Blob.data(), Stream.GetSize());
  }
  void WriteBlob(TStream& Stream) { Stream.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }
};

TEST(PersistentTest, AssignGoesThroughTheSourcesAssignTo) {
  TPoint3 A, B;
  A.X = 1;
  A.Y = 2;
  A.Z = 3;
  B.Assign(&A);
  EXPECT_EQ(B.Z, 3);
  TComponent Component(nullptr);
  try {
    Component.Assign(&A);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.GetMessage(), "Cannot assign a TPoint3 to a TComponent");
  }
  EXPECT_THROW(A.Assign(&Component), EConvertError);
  EXPECT_THROW(A.Assign(nullptr), EConvertError);
}

// A filer that serves one binary property, as the port's binary filer does.
class TOneBinaryFiler : public TFiler {
public:
  TOneBinaryFiler(std::string Name, std::string Data) : FName(std::move(Name)), FData(std::move(Data)) {}
  std::vector<std::string> Defined;
  void DefineProperty(const std::string& Name, const TReaderProc&, const TWriterProc&, bool) override {
    Defined.push_back(Name);
  }
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&,
                            bool HasData) override {
    Defined.push_back(Name + (HasData ? " (data)" : ""));
    if (!SameText(Name, FName) || !ReadData) return;
    TMemoryStream Stream;
    Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
    Stream.SetPosition(0);
    ReadData(Stream);
  }
  void FlushBuffer() override {}

private:
  std::string FName, FData;
};

TEST(PersistentTest, DefinePropertiesHandsBinaryPropertiesToTheFiler) {
  TPoint3 Point;
  TOneBinaryFiler Filer("blob", "\x01\x02\x03");
  Point.DefineProperties(Filer);
  EXPECT_EQ(Point.Blob, (std::vector<uint8_t>{1, 2, 3}));
  TOneBinaryFiler Again("Other", "x");
  Point.DefineProperties(Again);
  EXPECT_EQ(Again.Defined, std::vector<std::string>{"Blob (data)"});
  EXPECT_EQ(Point.Blob.size(), 3u);
  // The base defines nothing.
  TComponent Component(nullptr);
  TOneBinaryFiler None("Blob", "x");
  Component.DefineProperties(None);
  EXPECT_TRUE(None.Defined.empty());
}

}  // namespace
