/*
 * Checks the property accessors against a fake handle that keeps string properties as text and the
 * others as raw bytes. Setter tests call an accessor and inspect what the handle received; getter
 * tests plant a value first and compare what the accessor returns. The fixture counts the
 * framework's assertion reports and expects none at the end, so a transfer of the wrong size fails
 * even when the value looks right. SetUp must fill the property table first, because an id missing
 * from it goes to the base class. The last test covers key events and needs no handle.
 */
#include "platform/vcl/OrvaneUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A handle whose properties are byte blocks of a fixed kind size. Each
// transfer goes through the framework's size check, so an accessor that
// passes another size is reported; the index of the last transfer is kept.
class TUtilsFakeHandle : public OVObject {
public:
  struct TProp {
    // The byte count offered in each transfer. The fixture sets it and Put leaves it alone, so a
    // value put must have exactly this size.
    int32_t Size = 0;
    std::vector<uint8_t> Bytes;
    // Starts at -1 so that a transfer with index 0 can be told from no transfer.
    int32_t Index = -1;
    bool String = false;
    std::string Text;  // a string property's value
    bool None = false; // a string property that reads as none
  };
  std::map<int32_t, TProp> Props;

  static TUtilsFakeHandle* Create() { return new TUtilsFakeHandle; }
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override {
    auto It = Props.find(Id);
    if (It == Props.end()) return OVObject::getProp(Id, Index, Writer);
    TProp& P = It->second;
    P.Index = Index;
    if (P.String) {
      // Returned retained, as the framework does: the reader releases it.
      CFStringRef S = P.None ? nullptr : MakeCFString(P.Text);
      // The eight bytes written are the reference itself, so ownership passes to the reader. If
      // the write is refused nobody took it, and it is released here; null is skipped because
      // CFRelease does not accept it.
      if (!Writer.writeBinary(&S, 8) && S != nullptr) CFRelease(S);
      return;
    }
    Writer.writeBinary(P.Bytes.data(), P.Size);
  }
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    auto It = Props.find(Id);
    if (It == Props.end()) return OVObject::setProp(Id, Index, Reader);
    TProp& P = It->second;
    P.Index = Index;
    // Cleared before the read so that an earlier value cannot pass for the new one when the
    // transfer is refused.
    P.Bytes.assign(size_t(P.Size), 0);
    if (!Reader.readBinary(P.Bytes.data(), P.Size)) return;
    if (P.String) {
      CFStringRef S = nullptr;
      // The bytes hold a reference, not characters. Its text is copied out during the call, so the
      // fake keeps no reference of its own.
      std::memcpy(&S, P.Bytes.data(), 8);
      P.Text = GetCFStringText(S);
    }
  }
  template <class T>
  void Put(int32_t Id, const T& Value) {
    // The argument's type decides the block's size, which is why callers cast: int32_t(0) gives
    // the four bytes of a boolean property.
    TProp& P = Props[Id];
    P.Bytes.resize(sizeof(T));
    std::memcpy(P.Bytes.data(), &Value, sizeof(T));
  }
  template <class T>
  T Get(int32_t Id) const {
    T Value{};
    const TProp& P = Props.at(Id);
    // A size mismatch is reported, then only the smaller size is copied, so nothing is read past
    // the block and the rest of Value stays zero.
    EXPECT_EQ(P.Bytes.size(), sizeof(T));
    std::memcpy(&Value, P.Bytes.data(), std::min(P.Bytes.size(), sizeof(T)));
    return Value;
  }

protected:
  // Protected, so a test cannot delete the handle or put it on the stack; it ends through
  // OVObjectDispose.
  ~TUtilsFakeHandle() override = default;
};

// Property ids of the fake, one per value kind.
enum : int32_t { fpBool = 1100, fpInteger, fpReal, fpPointer, fpPoint, fpSize, fpRect, fpString };

class OrvaneUtilsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FPrevious = OVSetAssertionHandler(&Capture);
    Reports = 0;
    H = TUtilsFakeHandle::Create();
    // A point or a size is two eight-byte doubles, 16 bytes, and a rectangle is four, 32. A string
    // counts 8 for its reference.
    const std::pair<int32_t, int32_t> Kinds[] = {{fpBool, 4},  {fpInteger, 8}, {fpReal, 8}, {fpPointer, 8},
                                                 {fpPoint, 16}, {fpSize, 16},   {fpRect, 32}, {fpString, 8}};
    for (const auto& [Id, Size] : Kinds) {
      H->Props[Id].Size = Size;
      H->Props[Id].Bytes.assign(size_t(Size), 0);
    }
    H->Props[fpString].String = true;
  }
  void TearDown() override {
    // Disposed while Capture is still installed, so a report raised by the disposal counts too.
    OVObjectDispose(H);
    OVSetAssertionHandler(FPrevious);
    EXPECT_EQ(Reports, 0) << "an accessor passed a size the framework refuses";
  }
  static void Capture(const char*, const char*, int32_t, const char*) { ++Reports; }
  // Static because the handler is a plain function without a context argument; SetUp resets it for
  // each test.
  static inline int Reports = 0;
  OVAssertionHandler FPrevious = nullptr;
  TUtilsFakeHandle* H = nullptr;
};

}  // namespace

TEST_F(OrvaneUtilsTest, BooleansAndIntegers) {
  ObjectSetBoolProp(H, fpBool, true, 3);
  EXPECT_EQ(H->Get<int32_t>(fpBool), -1);
  EXPECT_EQ(H->Props[fpBool].Index, 3);
  ObjectSetBoolProp(H, fpBool, false);
  EXPECT_EQ(H->Get<int32_t>(fpBool), 0);
  EXPECT_EQ(H->Props[fpBool].Index, 0);
  // Anything but zero reads as true. INT32_MIN has a low byte of zero, so an accessor looking at
  // one byte only would fail here.
  for (const int32_t Raw : {1, 2, -1, INT32_MIN}) {
    H->Put(fpBool, Raw);
    EXPECT_TRUE(ObjectGetBoolProp(H, fpBool, 5)) << Raw;
    EXPECT_EQ(H->Props[fpBool].Index, 5);
  }
  H->Put(fpBool, int32_t(0));
  EXPECT_FALSE(ObjectGetBoolProp(H, fpBool));

  ObjectSetIntegerProp(H, fpInteger, -5);
  EXPECT_EQ(H->Get<int64_t>(fpInteger), -5);
  ObjectSetIntegerProp(H, fpInteger, INT32_MAX);
  EXPECT_EQ(H->Get<int64_t>(fpInteger), INT32_MAX);
  // Reads keep the low 32 bits: 0x100000007 gives 7, and 0x80000000 becomes INT32_MIN instead of
  // being clamped.
  const std::pair<int64_t, int32_t> Reads[] = {
      {7, 7}, {-7, -7}, {0x100000007LL, 7}, {int64_t(0xFFFFFFFF80000000ULL), INT32_MIN}, {0x80000000LL, INT32_MIN}};
  for (const auto& [Raw, Expected] : Reads) {
    H->Put(fpInteger, Raw);
    EXPECT_EQ(ObjectGetIntegerProp(H, fpInteger), Expected) << Raw;
  }
}

TEST_F(OrvaneUtilsTest, AlignmentCheckStateRealAndPointers) {
  const std::pair<TAlignment, int64_t> Alignments[] = {{taLeftJustify, 0}, {taRightJustify, 1}, {taCenter, 2}};
  for (const auto& [Alignment, Raw] : Alignments) {
    ObjectSetAlignmentProp(H, fpInteger, Alignment);
    EXPECT_EQ(H->Get<int64_t>(fpInteger), Raw);
  }
  // The whole 64-bit value is compared. Cut to 32 bits, 0x100000001 would be 1 and wrongly read as
  // checked.
  const std::pair<int64_t, TCheckBoxState> States[] = {
      {0, cbUnchecked}, {1, cbChecked}, {2, cbGrayed}, {3, cbUnchecked}, {-1, cbUnchecked}, {0x100000001LL, cbUnchecked}};
  for (const auto& [Raw, State] : States) {
    H->Put(fpInteger, Raw);
    EXPECT_EQ(ObjectGetCheckStateProp(H, fpInteger), State) << Raw;
  }
  H->Put(fpReal, 2.5);
  EXPECT_EQ(ObjectGetRealProp(H, fpReal), 2.5);

  int Target = 0;
  ObjectSetPointerProp(H, fpPointer, &Target);
  EXPECT_EQ(H->Get<void*>(fpPointer), &Target);
  TObject Object;
  ObjectSetObjectProp(H, fpPointer, &Object);
  EXPECT_EQ(H->Get<void*>(fpPointer), static_cast<void*>(&Object));
  H->Put(fpPointer, static_cast<void*>(&Target));
  EXPECT_EQ(ObjectGetPointerProp(H, fpPointer, 9), &Target);
  EXPECT_EQ(H->Props[fpPointer].Index, 9);
}

TEST_F(OrvaneUtilsTest, Geometry) {
  // Coordinates are cut toward zero: -1.9 gives -1, where rounding down would give -2.
  H->Put(fpPoint, CGPoint{1.9, -1.9});
  EXPECT_EQ(ObjectGetPointProp(H, fpPoint), Point(1, -1));

  ObjectSetSizeProp(H, fpSize, 1.5f, 0.1f);
  const CGSize Sent = H->Get<CGSize>(fpSize);
  EXPECT_EQ(Sent.width, 1.5);
  EXPECT_EQ(Sent.height, double(0.1f));  // the single widened, not 0.1
  H->Put(fpSize, CGSize{0.1, 7.25});
  const CGSize Read = ObjectGetSizeProp(H, fpSize);
  EXPECT_EQ(Read.width, 0.1);
  EXPECT_EQ(Read.height, 7.25);

  // Edges become origin and extent: 30 - 10 = 20 wide and 60 - 20 = 40 high.
  ObjectSetRectProp(H, fpRect, Rect(10, 20, 30, 60));
  const CGRect R = H->Get<CGRect>(fpRect);
  EXPECT_EQ(R.origin.x, 10);
  EXPECT_EQ(R.origin.y, 20);
  EXPECT_EQ(R.size.width, 20);
  EXPECT_EQ(R.size.height, 40);
  // The far edges are added up before they are cut: 0.9 + 10.5 = 11.4 gives 11 and 1.9 + 10.5 =
  // 12.4 gives 12. Cutting each part first would give 10 and 11.
  H->Put(fpRect, CGRect{{0.9, 1.9}, {10.5, 10.5}});
  EXPECT_EQ(ObjectGetRectProp(H, fpRect, 4), Rect(0, 1, 11, 12));
  EXPECT_EQ(H->Props[fpRect].Index, 4);

  // The conversions themselves, also at the ends of the range.
  EXPECT_EQ(CGRectToRect(CGRect{{-0.5, -1.5}, {1.0, 1.0}}), Rect(0, -1, 0, 0));
  // NaN becomes 0, on the right edge too since NaN + 1 is NaN, and 1e12 is clamped to INT32_MAX.
  EXPECT_EQ(CGRectToRect(CGRect{{NAN, 1e12}, {1, 1}}), Rect(0, INT32_MAX, 0, INT32_MAX));
  // This width is 2^32 - 1, which a 32-bit subtraction could not hold.
  const CGRect Wide = RectToCGRect(Rect(INT32_MIN, 0, INT32_MAX, 1));
  EXPECT_EQ(Wide.size.width, 4294967295.0);
  const CGPoint P = MakeCGPoint(-3, 4);
  EXPECT_EQ(P.x, -3.0);
  EXPECT_EQ(P.y, 4.0);
}

TEST_F(OrvaneUtilsTest, StringsAreConvertedAndReleased) {
  // The single byte E9 must arrive as the two UTF-8 bytes C3 A9.
  ObjectSetStringProp(H, fpString, "caf\xE9");
  EXPECT_EQ(H->Props[fpString].Text, "caf\xC3\xA9");
  ObjectSetStringProp(H, fpString, "");
  EXPECT_EQ(H->Props[fpString].Text, "");
  H->Props[fpString].Text = "R\xC3\xA9sum\xC3\xA9";
  EXPECT_EQ(ObjectGetStringProp(H, fpString), "R\xC3\xA9sum\xC3\xA9");
  H->Props[fpString].None = true;
  EXPECT_EQ(ObjectGetStringProp(H, fpString), "");
}

TEST_F(OrvaneUtilsTest, ANullHandleReadsZero) {
  EXPECT_FALSE(ObjectGetBoolProp(nullptr, fpBool));
  EXPECT_EQ(ObjectGetIntegerProp(nullptr, fpInteger), 0);
  EXPECT_EQ(ObjectGetRectProp(nullptr, fpRect), Rect(0, 0, 0, 0));
  EXPECT_EQ(ObjectGetStringProp(nullptr, fpString), "");
  // There is nothing to compare here: the call only has to return without a report.
  ObjectSetStringProp(nullptr, fpString, "x");
}

TEST(OrvaneUtilsKeyTest, KeyEquivalentsAndTheToolkitVersion) {
  struct TCase {
    TShiftState Shift;
    int64_t Bits;
  };
  // The bits add up, 1 + 2 + 4 = 7 for all three keys, while ssLeft and ssDouble contribute
  // nothing.
  const TCase Cases[] = {{TShiftState(), 0},
                         {TShiftState{ssCtrl}, 1},
                         {TShiftState{ssShift}, 2},
                         {TShiftState{ssAlt}, 4},
                         {TShiftState{ssCtrl, ssShift, ssAlt}, 7},
                         {TShiftState{ssLeft, ssDouble}, 0}};
  for (const TCase& C : Cases) {
    // Filled with 99 so that a field MakeKeyEvent leaves unwritten shows up.
    OVKeyEvent Event{99, 99, 99};
    MakeKeyEvent(Event, 0x41, C.Shift);
    EXPECT_EQ(Event.virtualKey, 0x41);
    EXPECT_EQ(Event.character, 0);
    EXPECT_EQ(Event.shiftState, C.Bits);
  }
  EXPECT_TRUE(AppKitVersionAtLeast833());
}
