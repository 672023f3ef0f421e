/*
 * Checks the Photoshop files that TExportPhotoshopImage produces. A provider supplies a merged
 * picture and optional layers, ExportBytes runs the exporter on it, and the result is compared
 * with hand-built bytes, probed at fixed offsets or read back through ImageMagick. Specs list
 * layers from the top down, while the file stores them from the bottom up. The fixed offsets share
 * one layout: 62 bytes of header and resources, the layer section's two lengths at 62 and 66, the
 * layer count at 70 and the first layer record at 72.
 */
#include <gtest/gtest.h>

#include "render/FracExportFormats.h"
#include "tests/render/FracExportFormatsTestSupport.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

using namespace ExportFormatsTest;

// The defaults give a visible, fully opaque, normally blended layer. The tests fill this by
// position in braces, so the order of the members matters.
struct TLayerSpec {
  std::string Name;
  TMergeMode Mode = mmNormal;
  int32_t Opacity = 100;
  bool Visible = true;
  bool Transparent = false;
  TTestPicture Picture;
};

// A provider whose layers (index 0 = top) are test layers of a small tree.
class TLayeredProvider : public TPictureProvider {
public:
  // Each spec becomes a real tree layer at the same index, paired in Layers with the picture that
  // supplies its pixels. Merged is independent of the specs: nothing here blends the layers into
  // it.
  TLayeredProvider(TTestPicture Merged, const std::vector<TLayerSpec>& Specs) {
    Image = std::move(Merged);
    for (size_t I = 0; I < Specs.size(); ++I) {
      const TLayerSpec& Spec = Specs[I];
      TTestLayer* Layer = FTree.AddLayer(FTree.Layers, static_cast<int32_t>(I), Spec.Name);
      Layer->GetMergeMode()->SetValue(Spec.Mode);
      Layer->GetOpacity()->SetValue(Spec.Opacity);
      Layer->SetVisible(Spec.Visible);
      Layer->Transparent = Spec.Transparent;
      Layers.push_back({Layer, Spec.Picture});
    }
  }

private:
  // Layers holds pointers to layers obtained from this tree, so the tree is kept as long as the
  // provider.
  TTestTree FTree;
};

// Reads big-endian values, so the bytes FF FE give 0xFFFE. Access through at() makes output that
// is too short throw instead of being read past its end.
uint32_t Be16At(const TBytes& B, size_t At) { return uint32_t{B.at(At)} << 8 | B.at(At + 1); }
uint32_t Be32At(const TBytes& B, size_t At) { return Be16At(B, At) << 16 | Be16At(B, At + 2); }

// The expected start of a 1 x 1 RGB file with 8 bits per channel: 30 bytes of header and empty
// colour data, then a 4-byte length and 28 bytes of resources, 62 in all. The size is fixed, so
// this serves only 1 x 1 pictures.
TExpected PhotoshopHeader(uint32_t Channels) {
  TExpected E;
  E.Text("8BPS").Be16(1).Zeros(6).Be16(Channels).Be32(1).Be32(1).Be16(8).Be16(3).Be32(0);
  // 300 pixels per inch as 16.16 fixed point.
  E.Be32(28).Text("8BIM").Be16(1005).Be16(0).Be32(16);
  E.Be32(300 * 65536).Be16(1).Be16(1).Be32(300 * 65536).Be16(1).Be16(1);
  return E;
}

// Appends what follows the channel list in a layer record. NameField is the padded size of the
// name including its length byte; it must be at least Name.size() + 1, or the unsigned padding
// count wraps around.
TExpected& LayerRecordTail(TExpected& E, const char* Key, uint32_t Opacity, uint32_t Flags, const std::string& Name,
                           size_t NameField) {
  E.Text("8BIM").Text(Key).U8(Opacity).U8(0).U8(Flags).U8(0);
  // The extra data counts 48 bytes besides the name: two 4-byte lengths and the 40 bytes of
  // blending ranges written below.
  E.Be32(static_cast<uint32_t>(NameField + 48)).Be32(0).Be32(40);
  for (int32_t I = 0; I < 10; ++I) E.Be32(0x0000FFFF);
  E.U8(static_cast<uint32_t>(Name.size())).Text(Name).Zeros(NameField - 1 - Name.size());
  return E;
}

TEST(ExportPhotoshop, WritesLayerRecordsBottomFirstWithPatchedLengths) {
  // The top layer: a 3-character name, hidden, opacity 50, a merge mode
  // Photoshop does not have. The bottom one: a 4-character name, opaque.
  TLayeredProvider Provider({1, 1, {{10, 20, 30, 40}}},
                            {{"abc", mmAddition, 50, false, false, {1, 1, {{1, 2, 3, 4}}}},
                             {"abcd", mmMultiply, 100, true, false, {1, 1, {{5, 6, 7, 8}}}}});
  TExportFields Fields;
  Fields.SaveLayers = true;
  TExpected E = PhotoshopHeader(3);
  ASSERT_EQ(E.Size(), 62u);
  // The inner length 262 runs from the layer count at 70 to the end of the channel data at 332.
  // The outer 270 adds the inner length field itself and the closing 4-byte zero, ending at 336.
  E.Be32(270).Be32(262).Be16(2);
  // Bottom layer without alpha: three channels of 6 bytes each.
  E.Be32(0).Be32(0).Be32(1).Be32(1).Be16(3);
  // Each pair is a channel number and its data length: 2 bytes of compression, 2 of row byte count
  // and 2 of packet make 6.
  E.Be16(0).Be32(6).Be16(1).Be32(6).Be16(2).Be32(6);
  LayerRecordTail(E, "mul ", 255, 0, "abcd", 8);
  ASSERT_EQ(E.Size(), 180u);
  E.Be32(0).Be32(0).Be32(1).Be32(1).Be16(4);
  // 0xFFFF is -1, the number of the alpha channel, which comes before red, green and blue. Its
  // data follows the same order, hence 4, 1, 2, 3 for the top layer.
  E.Be16(0xFFFF).Be32(6).Be16(0).Be32(6).Be16(1).Be32(6).Be16(2).Be32(6);
  // Opacity 50 becomes 50 * 255 / 100 = 127, rounded down. Flag 2 marks the hidden layer, and the
  // unsupported merge mode falls back to "norm".
  LayerRecordTail(E, "norm", 127, 2, "abc", 4);
  ASSERT_EQ(E.Size(), 290u);
  // Channels: compression, one byte count, one literal packet.
  for (uint8_t V : {5, 6, 7, 4, 1, 2, 3}) E.Be16(1).Be16(2).Bytes({0, V});
  // An empty global mask block, counted in the outer length only.
  E.Be32(0);
  ASSERT_EQ(E.Size(), 336u);
  // The merged image stores its compression once, then the row byte counts of all channels, then
  // their packets, unlike the layers, where each channel carries its own compression.
  E.Be16(1).Be16(2).Be16(2).Be16(2).Bytes({0, 10, 0, 20, 0, 30});
  EXPECT_EQ(ExportBytes<TExportPhotoshopImage>(Provider, Fields), E.Get());
}

// The layer section shrinks to a zero length. The picture's alpha of 40 appears only when
// SaveTransparency is set, as a fourth plane after blue.
TEST(ExportPhotoshop, WithoutLayersWritesTheMergedImageOnly) {
  TPictureProvider Provider;
  Provider.Image = {1, 1, {{10, 20, 30, 40}}};
  TExpected Opaque = PhotoshopHeader(3);
  Opaque.Be32(0).Be16(1).Be16(2).Be16(2).Be16(2).Bytes({0, 10, 0, 20, 0, 30});
  EXPECT_EQ(ExportBytes<TExportPhotoshopImage>(Provider, {}), Opaque.Get());

  TExportFields Fields;
  Fields.SaveTransparency = true;
  TExpected Transparent = PhotoshopHeader(4);
  Transparent.Be32(0).Be16(1).Be16(2).Be16(2).Be16(2).Be16(2).Bytes({0, 10, 0, 20, 0, 30, 0, 40});
  EXPECT_EQ(ExportBytes<TExportPhotoshopImage>(Provider, Fields), Transparent.Get());
}

TEST(ExportPhotoshop, AnUnopaqueBottomLayerGivesEveryLayerAndTheImageAlpha) {
  struct TCase {
    const char* Name;
    int32_t Opacity;
    bool Transparent;
    bool HasAlpha;
  };
  const TCase Cases[] = {
      {"opaque", 100, false, false},
      {"opacity 99", 99, false, true},
      {"transparent", 100, true, true},
  };
  for (const TCase& Case : Cases) {
    TLayeredProvider Provider(PatternPicture(3, 2), {{"top", mmScreen, 100, true, false, PatternPicture(3, 2)},
                                                     {"bottom", mmNormal, Case.Opacity, true, Case.Transparent,
                                                      PatternPicture(3, 2)}});
    TExportFields Fields;
    Fields.SaveLayers = true;
    TBytes B = ExportBytes<TExportPhotoshopImage>(Provider, Fields);
    EXPECT_EQ(Be16At(B, 12), Case.HasAlpha ? 4u : 3u) << Case.Name;
    // A negative layer count tells readers that the merged image's first extra channel is its
    // transparency; -2 is stored as 0xFFFE.
    EXPECT_EQ(Be16At(B, 70), Case.HasAlpha ? 0xFFFEu : 2u) << Case.Name;
    // The bottom layer's record comes first.
    EXPECT_EQ(Be16At(B, 72 + 16), Case.HasAlpha ? 4u : 3u) << Case.Name;
  }
}

// The field holds a length byte plus the name, rounded up to a multiple of four: "abc" takes 1 + 3
// = 4, "abcd" takes 5 and so 8. The two-byte character after 254 letters would end at byte 256, so
// it is dropped whole.
TEST(ExportPhotoshop, PadsLayerNamesToFourBytesAndCutsThemAt255) {
  struct TCase {
    std::string Name;
    size_t Field;
    std::string Written;
  };
  const TCase Cases[] = {
      {"", 4, ""},
      {"abc", 4, "abc"},
      {"abcd", 8, "abcd"},
      {"abcdefg", 8, "abcdefg"},
      {std::string(300, 'x'), 256, std::string(255, 'x')},
      // A cut never leaves part of a character behind.
      {std::string(254, 'x') + "\xC3\xA9" + "y", 256, std::string(254, 'x')},
  };
  for (const TCase& Case : Cases) {
    TLayeredProvider Provider(PatternPicture(2, 2), {{Case.Name, mmNormal, 100, true, false, PatternPicture(2, 2)}});
    TExportFields Fields;
    Fields.SaveLayers = true;
    TBytes B = ExportBytes<TExportPhotoshopImage>(Provider, Fields);
    // One bottom layer of three channels: the record's extra data begins at
    // 72 + 48, the name at 72 + 100.
    EXPECT_EQ(Be32At(B, 72 + 48), Case.Field + 48) << Case.Name.size();
    EXPECT_EQ(B.at(172), Case.Written.size()) << Case.Name.size();
    EXPECT_EQ(std::string(B.begin() + 173, B.begin() + 173 + static_cast<ptrdiff_t>(Case.Written.size())), Case.Written);
    // The channel data follows the padded name.
    EXPECT_EQ(Be16At(B, 172 + Case.Field), 1u) << Case.Name.size();
  }
}

TEST(ExportPhotoshop, RefusesALayerSectionPastFourGiB) {
  TLayeredProvider Provider(PatternPicture(4, 3), {{"top", mmNormal, 100, true, false, PatternPicture(4, 3)},
                                                   {"bottom", mmNormal, 100, true, false, PatternPicture(4, 3)}});
  TExportFields Fields;
  Fields.SaveLayers = true;
  // The records end at 72 + 2 x 108; the channel data then seems to begin
  // 4 GiB further on.
  TFarStream Stream;
  Stream.JumpAt = 72 + 2 * 108;
  // The section lengths are 32-bit fields, so a gap of 4 GiB alone already exceeds what they can
  // hold.
  Stream.Jump = int64_t{1} << 32;
  EXPECT_THROW(ExportBytes<TExportPhotoshopImage>(Provider, Fields, &Stream), EExportError);
  // Just below the limit the layers fit.
  TFarStream Near;
  Near.JumpAt = 72 + 2 * 108;
  // Leaves 10000 bytes below the 32-bit limit for the bytes that are really written.
  Near.Jump = 0xFFFFFFFF - 10000;
  EXPECT_NO_THROW(ExportBytes<TExportPhotoshopImage>(Provider, Fields, &Near));
}

TEST(PhotoshopBlendModeKey, TranslatesEveryMergeMode) {
  // Indexed by the numeric value of TMergeMode, so the order must follow the enum. A mode added
  // without a key here leaves a null entry, which does not match any string.
  const char* Keys[MergeModeCount] = {"norm", "norm", "mul ", "scrn", "over", "sLit", "hLit", "dark", "lite", "diff",
                                      "hue ", "sat ", "colr", "lum ", "norm", "norm", "norm", "norm", "norm", "norm"};
  for (int32_t Mode = 0; Mode < MergeModeCount; ++Mode)
    EXPECT_STREQ(PhotoshopBlendModeKey(TMergeMode(Mode)), Keys[Mode]) << Mode;
}

TEST(ExportPhotoshop, ImageMagickReadsTheMergedImageAndTheLayers) {
  struct TCase {
    const char* Name;
    bool SaveLayers;
    bool SaveTransparency;
    bool BottomTransparent;
  };
  const TCase Cases[] = {
      {"merged only", false, false, false},
      {"merged with alpha", false, true, false},
      {"opaque layers", true, false, false},
      {"transparent layers", true, false, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestPicture Top = PatternPicture(23, 4);
    TTestPicture Bottom = PatternPicture(23, 4);
    // Swapping red and blue makes the bottom picture differ from the top one, so layers read back
    // in the wrong order are noticed.
    for (TPixel& P : Bottom.Pixels) std::swap(P.R, P.B);
    TLayeredProvider Provider(PatternPicture(23, 4), {{"Top", mmNormal, 100, true, false, Top},
                                                      {"Bottom", mmNormal, 100, true, Case.BottomTransparent, Bottom}});
    if (!Case.SaveLayers) Provider.Layers.clear();
    TExportFields Fields;
    Fields.SaveLayers = Case.SaveLayers;
    Fields.SaveTransparency = Case.SaveTransparency;
    TTempFile File(ExportBytes<TExportPhotoshopImage>(Provider, Fields), ".psd");
    // Without a layer section a fourth channel is an extra channel, not the
    // transparency, to Photoshop readers (its bytes are checked above).
    const bool MergedAlpha = Case.SaveLayers && Case.BottomTransparent;
    // ImageMagick numbers the merged image 0 and then the layers in file order, so the bottom
    // layer is 1 and the top one 2.
    EXPECT_EQ(ReadWithImageMagick(File.Name(), 0), RGBABytes(Provider.Image, MergedAlpha));
    if (Case.SaveLayers) {
      EXPECT_EQ(ReadWithImageMagick(File.Name(), 1), RGBABytes(Bottom, Case.BottomTransparent));
      EXPECT_EQ(ReadWithImageMagick(File.Name(), 2), RGBABytes(Top, true));
      bool Ok;
      std::string Labels = RunCommand("/usr/bin/identify -format '%[label];' '" + File.Name() + "' 2>/dev/null", Ok);
      // The merged image has no label, which leaves the empty entry before the first semicolon.
      EXPECT_EQ(Labels, ";Bottom;Top;");
    }
  }
}

}  // namespace
