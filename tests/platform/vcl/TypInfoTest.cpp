/*
 * Checks the class registry: finding classes by name, reading and writing properties by name, and
 * binding methods by name. A small family of test classes is registered once, parents before
 * children, and the fixture makes sure of that before each test. Registration ties a name to a
 * getter with an optional setter, or to a method. A lookup starts at the object's nearest
 * registered class and goes on through its ancestors. Property values travel as a variant holding
 * an int64_t, a double, a string or an object pointer.
 */
#include "platform/rtl/TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/Components.h"

namespace {

// One byte wide, yet its values pass through the registry as int64_t like other ordinals.
enum TTestShape : uint8_t { tsCircle, tsSquare, tsTriangle };

class TTestPicture : public TPersistent {};
// A descendant of the picture property's declared class, used to show that such a property accepts
// derived objects.
class TTestJpegPicture : public TTestPicture {};

class TTestControl : public TComponent {
public:
  using TComponent::TComponent;
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  TTestPicture* GetPicture() const { return FPicture; }
  void SetPicture(TTestPicture* Value) { FPicture = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  double GetRatio() const { return FRatio; }
  TTestShape GetShape() const { return FShape; }
  void SetShape(TTestShape Value) { FShape = Value; }

  // Filled by the handlers of this class and of its descendants, so a test can see which bound
  // method ran, and in what order.
  std::vector<std::string> Calls;
  void ControlClick(TObject*) { Calls.push_back("ControlClick"); }

private:
  int32_t FWidth = 0;
  std::string FCaption;
  TTestPicture* FPicture = nullptr;
  bool FVisible = false;
  double FRatio = 1.5;
  TTestShape FShape = tsCircle;
};

class TTestForm : public TTestControl {
public:
  using TTestControl::TTestControl;
  void OkButtonClick(TObject*) { Calls.push_back("OkButtonClick"); }
  int32_t Measure(int32_t Scale) { return Scale * 2; }
};

// Not registered: it is taken as its nearest registered ancestor.
class TTestUnregisteredForm : public TTestForm {
public:
  using TTestForm::TTestForm;
};

// Registers the test classes for the duration of the suite: the registry
// keeps entries until the class library ends, so they are made once.
void RegisterTypInfoTestClasses() {
  // Looking up one class is enough, since all of them are registered in the same pass.
  if (GetClass("TTestControl") != nullptr) return;
  RegisterClassInfo<TTestPicture, TPersistent>("TTestPicture");
  RegisterClassInfo<TTestJpegPicture, TTestPicture>("TTestJpegPicture");
  // Each property names its getter and setter. Ratio has a getter only, which makes it read-only.
  RegisterClassInfo<TTestControl, TComponent>("TTestControl")
      .AddProperty("Width", &TTestControl::GetWidth, &TTestControl::SetWidth)
      .AddProperty("Caption", &TTestControl::GetCaption, &TTestControl::SetCaption)
      .AddProperty("Picture", &TTestControl::GetPicture, &TTestControl::SetPicture)
      .AddProperty("Visible", &TTestControl::GetVisible, &TTestControl::SetVisible)
      .AddProperty("Ratio", &TTestControl::GetRatio)
      .AddProperty("Shape", &TTestControl::GetShape, &TTestControl::SetShape)
      .AddMethod("ControlClick", &TTestControl::ControlClick);
  // Only what the form adds is listed; the rest is found through its parent, TTestControl.
  RegisterClassInfo<TTestForm, TTestControl>("TTestForm")
      .AddProperty("WIDTH", &TTestControl::GetWidth)  // hides the inherited one
      .AddMethod("OkButtonClick", &TTestForm::OkButtonClick)
      .AddMethod("Measure", &TTestForm::Measure);
}

class TypInfoTest : public testing::Test {
protected:
  // Runs before each test, so no test depends on another having registered the classes.
  void SetUp() override { RegisterTypInfoTestClasses(); }
};

TEST_F(TypInfoTest, ClassesByNameWithoutCaseAlongTheChain) {
  const TClass Form = GetClass("ttestform");
  ASSERT_NE(Form, nullptr);
  // The entry answers with the spelling used at registration, not the one asked for.
  EXPECT_EQ(Form->GetName(), "TTestForm");
  EXPECT_EQ(Form->GetParent(), GetClass("TTestControl"));
  EXPECT_TRUE(Form->InheritsFrom(GetClass("TComponent")));
  EXPECT_TRUE(Form->InheritsFrom(GetClass("TPersistent")));
  EXPECT_FALSE(GetClass("TComponent")->InheritsFrom(Form));
  // GetClass answers null for an unknown name, while FindClass throws.
  EXPECT_EQ(GetClass("TNoSuchClass"), nullptr);
  EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
  // The lookup by C++ type and the one by name must lead to the same entry, as classes are
  // compared by pointer.
  EXPECT_EQ(FindClass("TCOMPONENT"), GetClassInfo(typeid(TComponent)));
  // Registering again answers the entry; another class may not take a name.
  EXPECT_EQ((&RegisterClassInfo<TTestForm, TTestControl>("TTestForm")), Form);
  // "TTestform" differs from a taken name only in case and so counts as the same. The refusal also
  // keeps this class unregistered, which later tests rely on.
  EXPECT_THROW((RegisterClassInfo<TTestUnregisteredForm, TTestForm>("TTestform")), EInvalidOperation);
}

TEST_F(TypInfoTest, AnObjectIsOfItsNearestRegisteredClass) {
  TTestUnregisteredForm Unregistered(nullptr);
  TTestForm Form(nullptr);
  EXPECT_EQ(ClassOf(Form), GetClass("TTestForm"));
  EXPECT_EQ(Form.ClassType(), GetClass("TTestForm"));
  EXPECT_EQ(ClassOf(Unregistered), GetClass("TTestForm"));
  // The class name comes from the object's real type, even though its registry entry is that of an
  // ancestor.
  EXPECT_EQ(Unregistered.ClassName(), "TTestUnregisteredForm");
  TObject Plain;
  // A plain TObject has no registered ancestor to fall back on, so the answer is null.
  EXPECT_EQ(ClassOf(Plain), nullptr);
}

TEST_F(TypInfoTest, PropertiesByNameWithoutCaseAcrossInheritance) {
  TTestUnregisteredForm Form(nullptr);
  struct TCase {
    const char* Name;
    TTypeKind Kind;
    bool Writable;
  };
  // Booleans and enums both report tkEnumeration. The spellings vary in case on purpose.
  const TCase Cases[] = {
      {"caption", tkString, true},   {"Picture", tkClass, true}, {"visible", tkEnumeration, true},
      {"RATIO", tkFloat, false},     {"Shape", tkEnumeration, true},
      {"Name", tkString, true},      // TComponent's
      {"tag", tkInteger, true},
      {"Width", tkInteger, false},  // TTestForm's own, read-only, before TTestControl's
  };
  for (const TCase& C : Cases) {
    const TPropInfo* Info = GetPropInfo(Form, C.Name);
    ASSERT_NE(Info, nullptr) << C.Name;
    EXPECT_EQ(Info->GetKind(), C.Kind) << C.Name;
    EXPECT_EQ(Info->IsWritable(), C.Writable) << C.Name;
  }
  // Only whole names match: no prefix, no longer name, no dotted path, and no method.
  for (const char* Unknown : {"", "Captions", "Capt", "Width.X", "ControlClick"})
    EXPECT_EQ(GetPropInfo(Form, Unknown), nullptr) << Unknown;
}

TEST_F(TypInfoTest, PropertyValuesGoThroughGetterAndSetter) {
  TTestForm Form(nullptr);
  TTestJpegPicture Picture;
  // The casts in these calls choose the variant's alternative explicitly, and each setter expects
  // the one for its own kind.
  GetPropInfo(Form, "Caption")->SetValue(Form, std::string("Render"));
  GetPropInfo(Form, "Picture")->SetValue(Form, static_cast<TObject*>(&Picture));
  GetPropInfo(Form, "Visible")->SetValue(Form, int64_t(1));
  GetPropInfo(Form, "Shape")->SetValue(Form, int64_t(tsTriangle));
  GetPropInfo(Form, "Name")->SetValue(Form, std::string("RenderForm"));
  EXPECT_EQ(Form.GetCaption(), "Render");
  EXPECT_EQ(Form.GetPicture(), &Picture);
  EXPECT_TRUE(Form.GetVisible());
  EXPECT_EQ(Form.GetShape(), tsTriangle);
  EXPECT_EQ(Form.GetName(), "RenderForm");
  EXPECT_EQ(std::get<TObject*>(GetPropInfo(Form, "picture")->GetValue(Form)), &Picture);
  EXPECT_EQ(std::get<double>(GetPropInfo(Form, "Ratio")->GetValue(Form)), 1.5);
  EXPECT_EQ(std::get<int64_t>(GetPropInfo(Form, "Shape")->GetValue(Form)), tsTriangle);
  // Wrong kinds, a read-only property, an object of another class.
  EXPECT_THROW(GetPropInfo(Form, "Caption")->SetValue(Form, int64_t(1)), EPropertyError);
  // A double is the right kind for Ratio, so only the missing setter can cause this error.
  EXPECT_THROW(GetPropInfo(Form, "Ratio")->SetValue(Form, 2.0), EPropertyError);
  TComponent NotAPicture(nullptr);
  // Any TObject compiles here, so the class has to be checked at run time against the property's
  // declared class.
  EXPECT_THROW(GetPropInfo(Form, "Picture")->SetValue(Form, static_cast<TObject*>(&NotAPicture)), EPropertyError);
  // A refused value must leave the earlier one in place.
  EXPECT_EQ(Form.GetPicture(), &Picture);
  // Null belongs to no class but is accepted and clears the property.
  GetPropInfo(Form, "Picture")->SetValue(Form, static_cast<TObject*>(nullptr));
  EXPECT_EQ(Form.GetPicture(), nullptr);
  // A property of one class read on an object of another.
  EXPECT_THROW(GetPropInfo(Form, "Caption")->GetValue(NotAPicture), EInvalidCast);
  // Names keep the component's rules through the registry.
  EXPECT_THROW(GetPropInfo(Form, "Name")->SetValue(Form, std::string("Not valid")), EComponentError);
}

TEST_F(TypInfoTest, AClassTypedPropertyNamesTheClassOfItsValues) {
  TTestForm Form(nullptr);
  // The picture is still null here, so the class comes from the property's declaration and not
  // from its value.
  EXPECT_EQ(GetPropInfo(Form, "Picture")->GetPropertyClass(), GetClass("TTestPicture"));
  EXPECT_TRUE(GetPropInfo(Form, "Picture")->GetPropertyClass()->InheritsFrom(GetClass("TPersistent")));
  EXPECT_EQ(GetPropInfo(Form, "Caption")->GetPropertyClass(), nullptr);
}

TEST_F(TypInfoTest, PublishedMethodsAreBoundByName) {
  TTestUnregisteredForm Form(nullptr);
  // The template argument is the signature wanted. The name matches without regard to case, and
  // the result is already bound to Form.
  const TNotifyEvent Ok = GetPublishedMethod<void(TObject*)>(Form, "okbuttonclick");
  const TNotifyEvent Inherited = GetPublishedMethod<void(TObject*)>(Form, "ControlClick");
  ASSERT_TRUE(Ok);
  ASSERT_TRUE(Inherited);
  Ok(&Form);
  // A null sender does no harm, because the handler does not use its argument.
  Inherited(nullptr);
  EXPECT_EQ(Form.Calls, (std::vector<std::string>{"OkButtonClick", "ControlClick"}));
  // Bound to that form: equal to the method taken directly, so it unbinds.
  EXPECT_TRUE(Ok == TNotifyEvent(static_cast<TTestForm*>(&Form), &TTestForm::OkButtonClick));
  const auto Measure = GetPublishedMethod<int32_t(int32_t)>(Form, "Measure");
  ASSERT_TRUE(Measure);
  EXPECT_EQ(Measure(21), 42);
  // Unknown names, another signature, a class without the method.
  EXPECT_FALSE(GetPublishedMethod<void(TObject*)>(Form, "CancelButtonClick"));
  // Measure exists but takes and returns an int32_t, so the request gives an empty event and not a
  // mismatched call.
  EXPECT_FALSE(GetPublishedMethod<void(TObject*)>(Form, "Measure"));
  TTestControl Control(nullptr);
  // The search goes from a class to its ancestors and not down to TTestForm, where this method is
  // registered.
  EXPECT_FALSE(GetPublishedMethod<void(TObject*)>(Control, "OkButtonClick"));
}

}  // namespace
