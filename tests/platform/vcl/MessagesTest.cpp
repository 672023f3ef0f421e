/*
 * Sends messages through a small chain of window classes and checks which handlers run and in what
 * order. Two of the classes are registered with a table of message numbers and methods; dispatch
 * looks for the nearest entry, and a handler can pass the message on to its ancestors until the
 * default handler ends the chain. The log kept by the base class is what the dispatch and delivery
 * tests compare. The remaining tests cover the delivery of heap records, the stored modifier flags
 * and the packing of a rectangle into two message parameters.
 */
#include "platform/vcl/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Components.h"
#include "platform/rtl/TypInfo.h"

namespace {

// Each handler records its class and the message, then sets the result.
class TBaseWindow : public TComponent {
public:
  using TComponent::TComponent;
  std::vector<std::string> Log;
  void WMTimer(TMessage& Message) { Record("Base timer", Message); }
  void WMKeyDown(TMessage& Message) { Record("Base key", Message); }
  void DefaultHandler(TMessage& Message) override { Record("Default", Message); }

protected:
  // The result is the length of the log so far, so the last handler in a chain leaves the highest
  // number. For a timer message the derived handler writes 1 and the base handler 2, and the
  // sender must see 2.
  void Record(const std::string& What, TMessage& Message) {
    Log.push_back(What + " " + std::to_string(Message.Msg));
    Message.Result = static_cast<LRESULT>(Log.size());
  }
};

class TDerivedWindow : public TBaseWindow {
public:
  using TBaseWindow::TBaseWindow;
  // The inherited call names TDerivedWindow itself and not the object's actual class. The search
  // thus starts above this class even for a descendant's object; starting from a registered
  // descendant would find this method again, without end.
  void WMTimer(TMessage& Message) {
    Record("Derived timer", Message);
    // An inherited call of a message method.
    DispatchInherited(GetClassInfo(typeid(TDerivedWindow)), Message);
  }
  // No ancestor handles this message, so the inherited call ends in DefaultHandler.
  void AppMessage(TMessage& Message) {
    Record("Derived app", Message);
    DispatchInherited(GetClassInfo(typeid(TDerivedWindow)), Message);
  }
};

class TMoreDerivedWindow : public TDerivedWindow {
public:
  using TDerivedWindow::TDerivedWindow;
};

void RegisterMessagesTestClasses() {
  // Registrations outlast a single test and SetUp runs before each one, so a second call must do
  // nothing. Both classes are registered together, which makes a look at the first enough.
  if (GetClass("TBaseWindow") != nullptr) return;
  RegisterClassInfo<TBaseWindow, TComponent>("TBaseWindow")
      .AddMessageHandler(WM_TIMER, &TBaseWindow::WMTimer)
      .AddMessageHandler(WM_KEYDOWN, &TBaseWindow::WMKeyDown);
  RegisterClassInfo<TDerivedWindow, TBaseWindow>("TDerivedWindow")
      .AddMessageHandler(WM_TIMER, &TDerivedWindow::WMTimer)
      .AddMessageHandler(WM_APP + 1, &TDerivedWindow::AppMessage);
}

class MessagesTest : public testing::Test {
protected:
  void SetUp() override { RegisterMessagesTestClasses(); }
};

TEST_F(MessagesTest, DispatchFindsTheNearestHandlerOrTheDefaultHandler) {
  TMoreDerivedWindow Window(nullptr);  // unregistered: dispatches as TDerivedWindow
  struct TCase {
    uint32_t Msg;
    std::vector<std::string> Log;
  };
  const TCase Cases[] = {
      {WM_TIMER, {"Derived timer 275", "Base timer 275"}},
      {WM_KEYDOWN, {"Base key 256"}},                      // inherited only
      {WM_APP + 1, {"Derived app 32769", "Default 32769"}},  // no ancestor has one
      {WM_APP + 2, {"Default 32770"}},                     // nobody has one
      {CM_DIALOGCHAR, {"Default 45062"}},
  };
  for (const TCase& C : Cases) {
    // The window is shared by the cases, and the expected result equals the log's length, so the
    // log must start empty each time.
    Window.Log.clear();
    TMessage Message{C.Msg, 7, -7, 0};
    Window.Dispatch(Message);
    EXPECT_EQ(Window.Log, C.Log) << C.Msg;
    EXPECT_EQ(Message.Result, static_cast<LRESULT>(C.Log.size())) << C.Msg;
  }
  // The base class does not see its descendants' handlers.
  TBaseWindow Base(nullptr);
  TMessage App{WM_APP + 1, 0, 0, 0};
  Base.Dispatch(App);
  EXPECT_EQ(Base.Log, std::vector<std::string>{"Default 32769"});
}

TEST_F(MessagesTest, APostedRecordIsDeliveredOnceAndFreed) {
  TDerivedWindow Window(nullptr);
  // A posted record is a heap TMessage that delivery frees (the sanitizers
  // report a leak or a second free).
  DeliverPostedMessage(new TMessage{WM_TIMER, 1, 2, 0}, TWndMethod(&Window, &TPersistent::Dispatch));
  // One timer entry from each class shows that the record was dispatched once.
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"Derived timer 275", "Base timer 275"}));
  // Freed also when the window procedure raises; nothing without a procedure.
  struct TRaising {
    void WindowProc(TMessage&) { throw EAbort(); }
  } Raising;
  EXPECT_THROW(DeliverPostedMessage(new TMessage{WM_APP, 0, 0, 0}, TWndMethod(&Raising, &TRaising::WindowProc)),
               EAbort);
  // No window procedure is given, so the record is freed without being dispatched.
  DeliverPostedMessage(new TMessage{WM_APP, 0, 0, 0}, TWndMethod());
  DeliverPostedMessage(nullptr, TWndMethod(&Window, &TPersistent::Dispatch));
  // Still the two entries of the first delivery: neither the null record nor the ones without this
  // window's procedure reached it.
  EXPECT_EQ(Window.Log.size(), 2u);
}

TEST_F(MessagesTest, TheModifierFlagsOfTheEventBeingHandled) {
  RecordEventModifierFlags(6);
  EXPECT_EQ(GetEventModifierFlags(), 6u);
  // The zero is checked as a value of its own and also leaves no flags behind for later tests.
  RecordEventModifierFlags(0);
  EXPECT_EQ(GetEventModifierFlags(), 0u);
}

// A posted repaint carries its rectangle with 32-bit coordinates; nothing
// packs to the whole control's (0, 0) but the whole control.
TEST(MessagesInvalidateTest, ARectangleTravelsWhole) {
  const TRect Cases[] = {Rect(0, 0, 1, 1), Rect(-5, 6, 70, 80), Rect(39990, 40000, 40010, 40020),
                         Rect(-40000, -40001, 0, 0), Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)};
  for (const TRect& R : Cases) {
    SCOPED_TRACE(testing::Message() << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom);
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    ASSERT_TRUE(RectToInvalidateParams(R, WParam, LParam));
    // The pair (0, 0) is reserved for the whole control, so no real rectangle may be packed to it,
    // not even the smallest one at the origin.
    EXPECT_FALSE(WParam == 0 && LParam == 0);
    TRect Back;
    ASSERT_TRUE(InvalidateParamsToRect(WParam, LParam, Back));
    EXPECT_EQ(Back, R);
  }
  // Filled with recognisable values, to show that a false result leaves the output rectangle
  // alone.
  TRect Untouched = Rect(1, 2, 3, 4);
  EXPECT_FALSE(InvalidateParamsToRect(0, 0, Untouched)) << "the whole control";
  EXPECT_EQ(Untouched, Rect(1, 2, 3, 4));
  // No size at all, no width (5 to 5), and a right edge before the left one (40000 to 39999).
  for (const TRect& Empty : {Rect(0, 0, 0, 0), Rect(5, 5, 5, 9), Rect(40000, 3, 39999, 9)}) {
    WPARAM WParam = 7;
    LPARAM LParam = 7;
    EXPECT_FALSE(RectToInvalidateParams(Empty, WParam, LParam)) << "an empty rectangle asks for nothing";
  }
}

}  // namespace
