#include "port/OrvaneUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"

namespace {

// --- Event dispatch ----------------------------------------------------------

// A bare handle: events are raised on it directly, as the framework does.
class TPortFakeHandle : public OVObject {
public:
  static TPortFakeHandle* Create() { return new TPortFakeHandle; }

protected:
  ~TPortFakeHandle() override = default;
};

struct TPortReceiver : TObject {
  std::string Name;
  std::vector<int32_t> Seen;
  std::vector<OVHandle> Senders;
  std::vector<void*> Datas;
  std::function<void(TEventData&)> Action;
  explicit TPortReceiver(std::string N) : Name(std::move(N)) {}
  void OnEvent(TEventData& Event) {
    EXPECT_EQ(Event.Result, 0);
    Seen.push_back(Event.EventId);
    Senders.push_back(Event.Sender);
    Datas.push_back(Event.Data);
    if (Action) Action(Event);
  }
  TEventMethod Method() { return TEventMethod(this, &TPortReceiver::OnEvent); }
};

class PortDispatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Shown.clear();
    FPrevious = SetApplicationExceptionHook(&Capture);
    H = TPortFakeHandle::Create();
  }
  void TearDown() override {
    if (H != nullptr) OVObjectDispose(H);
    SetApplicationExceptionHook(FPrevious);
  }
  static void Capture(TObject*, const Exception& E) { Shown.push_back(E.GetMessage()); }
  static inline std::vector<std::string> Shown;
  TApplicationExceptionHook FPrevious = nullptr;
  TPortFakeHandle* H = nullptr;
};

}  // namespace

TEST_F(PortDispatchTest, AnEventReachesTheBoundMethodAndAnswersItsResult) {
  TPortReceiver A("A");
  BindEventHandler(A.Method(), H);
  int Record = 0;
  A.Action = [](TEventData& E) { E.Result = -2; };
  EXPECT_EQ(H->sendEvent(evControlAction, &Record), -2);  // sign-extended
  A.Action = nullptr;
  EXPECT_EQ(H->sendEvent(evCustom), 0);
  EXPECT_EQ(A.Seen, (std::vector<int32_t>{evControlAction, evCustom}));
  EXPECT_EQ(A.Senders[0], H);
  EXPECT_EQ(A.Datas[0], &Record);
  EXPECT_EQ(A.Datas[1], nullptr);
  // The dispose event frees the binding (LeakSanitizer) and calls nothing.
  OVObjectDispose(H);
  H = nullptr;
  EXPECT_EQ(A.Seen.size(), 2u);
  EXPECT_TRUE(Shown.empty());
}

TEST_F(PortDispatchTest, EscapingExceptionsStopAtTheBoundary) {
  struct TCase {
    const char* Name;
    std::function<void()> Raise;
    std::vector<std::string> Shown;
    int64_t Answer;
  };
  const TCase Cases[] = {
      {"an Exception", [] { throw Exception("boom"); }, {"boom"}, 5},
      {"an abort is silent", [] { throw EAbort(); }, {}, 5},
      // Not the run-time library's: caught at the callback, reported the same
      // way; the method's Result is gone with its frame.
      {"std::bad_alloc", [] { throw std::bad_alloc(); }, {"std::bad_alloc"}, 0},
      {"an int", [] { throw 42; }, {"Unknown exception"}, 0},
  };
  TPortReceiver A("A");
  BindEventHandler(A.Method(), H);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Shown.clear();
    A.Action = [&C](TEventData& E) {
      E.Result = 5;
      C.Raise();
    };
    EXPECT_EQ(H->sendEvent(evControlAction), C.Answer);
    EXPECT_EQ(Shown, C.Shown);
  }
  // The binding still works.
  A.Action = nullptr;
  H->sendEvent(evControlResized);
  EXPECT_EQ(A.Seen.back(), evControlResized);
}

namespace {

struct TPortDirect {
  std::vector<void*> Datas;
  std::function<int64_t()> Action;
  static int64_t Receive(void* Receiver, void* Data) {
    auto* Self = static_cast<TPortDirect*>(Receiver);
    Self->Datas.push_back(Data);
    return Self->Action ? Self->Action() : 0;
  }
};

// The receiver given as a pointer, or as the template argument that calls
// it in the handle's own callback: the same behaviour.
class PortDirectEventTest : public PortDispatchTest, public testing::WithParamInterface<bool> {
protected:
  void SetDirect(TPortDirect& Direct) {
    if (GetParam())
      SetDirectEvent<&TPortDirect::Receive>(H, evCustom, &Direct);
    else
      SetDirectEvent(H, evCustom, &TPortDirect::Receive, &Direct);
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Receivers, PortDirectEventTest, testing::Bool());

TEST_P(PortDirectEventTest, TheDirectEventGoesToItsReceiverUntilTheHandleIsBoundAgain) {
  TPortDirect Direct;
  TPortReceiver A("A"), B("B");
  BindEventHandler(A.Method(), H);
  SetDirect(Direct);
  int Record = 0;
  Direct.Action = [] { return int64_t(-3); };
  EXPECT_EQ(H->sendEvent(evCustom, &Record), -3);
  EXPECT_EQ(H->sendEvent(evControlAction, &Record), 0);
  EXPECT_EQ(Direct.Datas, std::vector<void*>{&Record});
  EXPECT_EQ(A.Seen, std::vector<int32_t>{evControlAction});
  // What escapes the receiver stops at the boundary as a method's would.
  Direct.Action = []() -> int64_t { throw Exception("boom"); };
  EXPECT_EQ(H->sendEvent(evCustom), 0);
  Direct.Action = []() -> int64_t { throw std::bad_alloc(); };
  EXPECT_EQ(H->sendEvent(evCustom), 0);
  EXPECT_EQ(Shown, (std::vector<std::string>{"boom", "std::bad_alloc"}));
  // Ended, the event reaches the method again; a new binding starts without it.
  SetDirectEvent(H, evCustom, nullptr, nullptr);
  H->sendEvent(evCustom);
  EXPECT_EQ(A.Seen.back(), evCustom);
  SetDirect(Direct);
  BindEventHandler(B.Method(), H);
  H->sendEvent(evCustom);
  EXPECT_EQ(B.Seen, std::vector<int32_t>{evCustom});
  EXPECT_EQ(Direct.Datas.size(), 3u);
}

TEST_F(PortDispatchTest, BindingAgainReplacesTheFormerHandlerAndFreesIt) {
  TPortReceiver A("A"), B("B");
  BindEventHandler(A.Method(), H);
  BindEventHandler(B.Method(), H);  // A's handler is freed here (LeakSanitizer)
  H->sendEvent(evControlAction);
  EXPECT_TRUE(A.Seen.empty());
  EXPECT_EQ(B.Seen, std::vector<int32_t>{evControlAction});
  // The same method bound twice is two bindings, the first freed.
  BindEventHandler(B.Method(), H);
  H->sendEvent(evControlAction);
  EXPECT_EQ(B.Seen.size(), 2u);
  BindEventHandler(A.Method(), nullptr);  // nothing to bind, nothing made
}

TEST_F(PortDispatchTest, AHandleReboundInItsOwnEvent) {
  // The dispatching handler is freed only when its dispatch returns (an
  // earlier free would be a use after free under AddressSanitizer), and the
  // answer is still the Result it set.
  TPortReceiver A("A"), B("B"), C("C");
  A.Action = [&](TEventData& E) {
    BindEventHandler(B.Method(), E.Sender);
    BindEventHandler(C.Method(), E.Sender);  // B's handler, never dispatching, goes at once
    E.Result = 3;
  };
  BindEventHandler(A.Method(), H);
  EXPECT_EQ(H->sendEvent(evControlAction), 3);
  H->sendEvent(evControlTextChanged);
  EXPECT_EQ(A.Seen, std::vector<int32_t>{evControlAction});
  EXPECT_TRUE(B.Seen.empty());
  EXPECT_EQ(C.Seen, std::vector<int32_t>{evControlTextChanged});
}

TEST_F(PortDispatchTest, AHandleDisposedInItsOwnEvent) {
  TPortReceiver A("A");
  A.Action = [&](TEventData& E) {
    OVObjectDispose(E.Sender);
    E.Result = 4;
  };
  BindEventHandler(A.Method(), H);
  // The test keeps the object alive past its disposal, as the framework's
  // own reference does while it sends.
  H->retain();
  TPortFakeHandle* const Held = H;
  H = nullptr;
  EXPECT_EQ(Held->sendEvent(evControlAction), 4);
  EXPECT_EQ(Held->sendEvent(evControlAction), 0);  // cleared: nobody hears it
  Held->release();
  EXPECT_EQ(A.Seen, std::vector<int32_t>{evControlAction});
}

TEST_F(PortDispatchTest, NestedEventsOfOneHandle) {
  // An event raised from inside another (a control changing itself) and a
  // rebinding in the inner one: the outer dispatch still ends cleanly.
  TPortReceiver A("A"), B("B");
  A.Action = [&](TEventData& E) {
    if (E.EventId == evControlAction) {
      EXPECT_EQ(H->sendEvent(evControlTextChanged), 0);
      E.Result = 8;
    } else {
      BindEventHandler(B.Method(), E.Sender);
    }
  };
  BindEventHandler(A.Method(), H);
  EXPECT_EQ(H->sendEvent(evControlAction), 8);
  EXPECT_EQ(A.Seen, (std::vector<int32_t>{evControlAction, evControlTextChanged}));
  H->sendEvent(evControlResized);
  EXPECT_EQ(B.Seen, std::vector<int32_t>{evControlResized});
}

// --- Component names ---------------------------------------------------------

TEST(PortNamesTest, TheFirstFreeNameUnderTheOwnerOrGlobally) {
  TComponent Owner(nullptr);
  auto* First = new TComponent(&Owner);
  First->SetName("RenderForm");
  auto* Other = new TComponent(&Owner);
  EXPECT_EQ(UniqueComponentName(Other, "RenderForm"), "RenderForm_1");
  auto* Second = new TComponent(&Owner);
  Second->SetName("RenderForm_1");
  EXPECT_EQ(UniqueComponentName(Other, "RenderForm"), "RenderForm_2");
  EXPECT_EQ(UniqueComponentName(Other, "renderform"), "renderform_2");  // found without case
  EXPECT_EQ(UniqueComponentName(Other, "ToolForm"), "ToolForm");
  EXPECT_EQ(UniqueComponentName(First, "RenderForm"), "RenderForm");  // itself does not count

  // Without owner: the global lookup.
  TComponent Global1(nullptr), Global2(nullptr), Fresh(nullptr);
  Global1.SetName("PortNamesForm");
  Global2.SetName("PortNamesForm_1");
  EXPECT_EQ(UniqueComponentName(&Fresh, "PortNamesForm"), "PortNamesForm_2");
  EXPECT_EQ(UniqueComponentName(&Fresh, "PortNamesOther"), "PortNamesOther");
  // The owner's components are not global.
  EXPECT_EQ(UniqueComponentName(&Fresh, "RenderForm"), "RenderForm");
}

// --- Binary property data ------------------------------------------------------

namespace {

// A control with a picture, an icon, a property that is nil and one that is
// no object.
class TPortImageHolder : public TComponent {
public:
  explicit TPortImageHolder(TComponent* Owner) : TComponent(Owner) {}
  TPicture* GetPicture() const { return FPicture.get(); }
  TIcon* GetIcon() const { return FIcon.get(); }
  TPicture* GetNothing() const { return nullptr; }
  int32_t GetNumber() const { return 7; }
  TPortImageHolder* GetSelf() const { return const_cast<TPortImageHolder*>(this); }

private:
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();
  std::unique_ptr<TIcon> FIcon = std::make_unique<TIcon>();
};

void PortRegisterHolder() {
  RegisterClassInfo<TPicture, TPersistent>("TPicture");
  RegisterClassInfo<TPortImageHolder, TComponent>("TPortImageHolder")
      .AddProperty("Picture", &TPortImageHolder::GetPicture)
      .AddProperty("Icon", &TPortImageHolder::GetIcon)
      .AddProperty("Nothing", &TPortImageHolder::GetNothing)
      .AddProperty("Number", &TPortImageHolder::GetNumber)
      .AddProperty("Self", &TPortImageHolder::GetSelf);
}

std::string PortBytes(const TMemoryStream& S) {
  return std::string(reinterpret_cast<const char*>(S.GetMemory()), S.GetBytes().size());
}

// A picture's "Data" holding a one-pixel bitmap of Colour (count given or
// the true one).
std::string PortPictureData(const std::string& ClassName, uint32_t Colour, int64_t Count = -1) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(1, 1);
  B.GetScanLine(0)[0] = Colour;
  TMemoryStream Bmp;
  B.SaveToStream(Bmp);
  TMemoryStream S;
  S.WriteValue(uint8_t(ClassName.size()));
  S.WriteBuffer(ClassName.data(), int64_t(ClassName.size()));
  S.WriteValue(uint32_t(Count < 0 ? Bmp.GetSize() : Count));
  S.WriteBuffer(Bmp.GetMemory(), Bmp.GetSize());
  return PortBytes(S);
}

std::string PortReadError(TPersistent* Instance, const std::string& Path, const std::string& Data) {
  try {
    SetBinaryProperty(Instance, Path, Data);
  } catch (const EReadError& E) {
    return E.GetMessage();
  }
  return "(no error)";
}

}  // namespace

TEST(PortBinaryPropertyTest, PathsToAPicture) {
  PortRegisterHolder();
  TPortImageHolder Holder(nullptr);
  constexpr uint32_t Red = 0xFF0000FFu, Green = 0xFF00FF00u;
  SetBinaryProperty(&Holder, "Picture.Data", PortPictureData("TBitmap", Red));
  ASSERT_NE(dynamic_cast<TBitmap*>(Holder.GetPicture()->GetGraphic()), nullptr);
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Red);
  // Segments and the binary property's name both match without case.
  SetBinaryProperty(&Holder, "picture.data", PortPictureData("TBitmap", Green));
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Green);
  SetBinaryProperty(&Holder, "SELF.Picture.Data", PortPictureData("TBitmap", Red));
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Red);

  struct TCase {
    const char* Path;
    const char* Error;
  };
  const TCase Errors[] = {
      {"Nope.Data", "Unknown property: \"Nope\""},
      {"a..b", "Unknown property: \"a\""},
      {"Picture..Data", "Unknown property: \"\""},
      {"Nothing.Data", "Invalid property path"},
      {"Number.Data", "Invalid property path"},
  };
  for (const TCase& C : Errors) EXPECT_EQ(PortReadError(&Holder, C.Path, PortPictureData("TBitmap", Green)), C.Error) << C.Path;
  // Paths whose last segment names no binary property change nothing.
  for (const char* Path : {"", "Picture.", "Picture.Bitmap", "Picture", "Icon.Data"})
    EXPECT_EQ(PortReadError(&Holder, Path, PortPictureData("TBitmap", Green)), "(no error)") << Path;
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Red);
  EXPECT_TRUE(Holder.GetIcon()->GetImages().empty());

  // A reader that fails: the error propagates, the picture keeps its bitmap.
  EXPECT_EQ(PortReadError(&Holder, "Picture.Data", PortPictureData("TBitmap", Green, 1 << 20)), "Stream read error");
  EXPECT_EQ(PortReadError(&Holder, "Picture.Data", std::string("\x07TBitm", 6)), "Stream read error");
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Red);
  EXPECT_THROW(SetBinaryProperty(&Holder, "Picture.Data", PortPictureData("TBitmap", Green, 3)), EReadError);  // a cut BMP
  EXPECT_EQ(Holder.GetPicture()->GetBitmap().GetScanLine(0)[0], Red);
  // A class name no format has: an empty picture.
  SetBinaryProperty(&Holder, "Picture.Data", PortPictureData("TGif", Green));
  EXPECT_EQ(Holder.GetPicture()->GetGraphic(), nullptr);
}

namespace {

// An "IL" stream: the header, the colour bitmap and, with Mask, the mask.
std::string PortImageList(int32_t Count, int32_t Width, int32_t Height, TBitmap& Colour, TBitmap* Mask) {
  TMemoryStream S;
  const uint16_t Header[14] = {0x4C49, 0x0101, uint16_t(Count), uint16_t(Count), 4, uint16_t(Width), uint16_t(Height),
                               0xFFFF, 0xFFFF, uint16_t(Mask != nullptr ? 1 : 0), 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  S.WriteBuffer(Header, sizeof Header);
  Colour.SaveToStream(S);
  if (Mask != nullptr) Mask->SaveToStream(S);
  return PortBytes(S);
}

uint32_t PortCellColour(int32_t I) { return 0xFF000000u | uint32_t(I * 10) | uint32_t(255 - I * 10) << 16; }

}  // namespace

TEST(PortBinaryPropertyTest, ImageListBitmaps) {
  {
    SCOPED_TRACE("17 images four a row, with a mask");
    TBitmap Colour, Mask;
    Colour.SetPixelFormat(pf24bit);
    Mask.SetPixelFormat(pf24bit);
    Colour.SetSize(4 * 16, 5 * 16);
    Mask.SetSize(4 * 16, 5 * 16);
    for (int32_t I = 0; I < 20; ++I)
      for (int32_t Y = 0; Y < 16; ++Y)
        for (int32_t X = 0; X < 16; ++X) {
          Colour.GetScanLine((I / 4) * 16 + Y)[(I % 4) * 16 + X] = PortCellColour(I);
          // The top-left pixel of each cell is transparent.
          Mask.GetScanLine((I / 4) * 16 + Y)[(I % 4) * 16 + X] = X == 0 && Y == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    TImageList List(nullptr);
    SetBinaryProperty(&List, "Bitmap", PortImageList(17, 16, 16, Colour, &Mask));
    ASSERT_EQ(List.GetCount(), 17);
    EXPECT_EQ(List.GetWidth(), 16);
    EXPECT_EQ(List.GetAllocBy(), 4);
    for (const int32_t I : {0, 3, 4, 16}) {
      SCOPED_TRACE(I);
      EXPECT_EQ(List.GetImage(I)->GetScanLine(5)[7], PortCellColour(I));
      EXPECT_EQ(List.GetImage(I)->GetScanLine(0)[0] >> 24, 0u);
    }
  }
  {
    SCOPED_TRACE("alpha only");
    TBitmap Colour;
    Colour.SetPixelFormat(pf32bit);
    Colour.SetSize(2 * 8, 8);
    for (int32_t Y = 0; Y < 8; ++Y)
      for (int32_t X = 0; X < 16; ++X) Colour.GetScanLine(Y)[X] = X < 8 ? 0x80102030u : 0x00000000u;
    TImageList List(nullptr);
    SetBinaryProperty(&List, "BITMAP", PortImageList(2, 8, 8, Colour, nullptr));
    ASSERT_EQ(List.GetCount(), 2);
    EXPECT_EQ(List.GetImage(0)->GetScanLine(3)[3], 0x80102030u);
    EXPECT_EQ(List.GetImage(1)->GetScanLine(3)[3] >> 24, 0u);
  }
  {
    SCOPED_TRACE("short header, wrong magic");
    TImageList List(nullptr);
    TBitmap Colour;
    Colour.SetSize(8, 8);
    std::string Data = PortImageList(1, 8, 8, Colour, nullptr);
    EXPECT_EQ(PortReadError(&List, "Bitmap", Data.substr(0, 27)), "Failed to read ImageList data from stream");
    Data[0] = 'J';
    EXPECT_EQ(PortReadError(&List, "Bitmap", Data), "Failed to read ImageList data from stream");
    EXPECT_EQ(List.GetCount(), 0);
  }
}
