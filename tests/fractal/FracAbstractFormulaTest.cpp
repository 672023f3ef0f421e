#include "fractal/FracAbstractFormula.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesSettings.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompParametersValues.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

// A slot kind of its own: the base configuration with one code section, and
// one key "mode" that is kept as text and applied at the end of a section.
TCompilerConfiguration* TestSlotConfiguration() {
  static const std::unique_ptr<TCompilerConfiguration> Configuration = [] {
    std::unique_ptr<TFormulaSection> Default;
    auto C = CreateFormulaSlotConfiguration(Default);
    C->SetStartSectionName("TRANSFORM");
    auto Code = std::make_unique<TFormulaSection>("TRANSFORM", stCode);
    Code->AddReadable({prePixel, prePi, preE, preWidth, preHeight, preMagn});
    Code->AddWritable({prePixel, preSolid});
    C->AddSection(std::move(Code));
    C->AddSection(std::move(Default));
    return C;
  }();
  return Configuration.get();
}

class TTestSlot : public TAbstractFormula {
public:
  TTestSlot(TAnimationContainer* Owner, TFileTypeId FileType)
      : TAbstractFormula(Owner, TestSlotConfiguration(), FileType) {
    SetOnChange(TNotifyEvent(this, &TTestSlot::HandleChange));
    ClearFormula();
  }

  std::string Mode = "plain";
  std::string ModeText;
  int32_t ResetCount = 0;
  int32_t ChangeCount = 0;

protected:
  void ReadAnimatedValues(TParReader&) override {
    if (ModeText == "bad") throw EConvertError("bad mode");
    Mode = ModeText;
  }
  int32_t GetInstanceOffset() override { return static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)); }
  void ResetSettings() override {
    ++ResetCount;
    ModeText = "plain";
  }
  void ReadParSettings(TParReader& Reader, const std::string& Key) override {
    if (Key == "mode") ModeText = Reader.GetValue();
  }
  void WriteParSettings(TParWriter& Writer) override {
    if (Mode != "plain") Writer.WriteString("mode", Mode);
  }

private:
  void HandleChange(TObject*) { ++ChangeCount; }
};

class FormulaSlot : public TSlotFixture {
protected:
  FormulaSlot() : TSlotFixture("com.korvexalinth.fracabstractformula.1/") {}

  std::unique_ptr<TTestSlot> NewSlot(TFileTypeId FileType = fiTransform) {
    return std::make_unique<TTestSlot>(&Owner, FileType);
  }
  std::string WriteEntry(const std::string& File, const std::string& Entry, const std::string& Body) {
    return Write(File, MakeEntryHeader(Entry, "", ekEntry) + Body + "}\r\n");
  }
  static std::string TextOf(TAbstractFormula& Slot, TFormulaSaveOptions Options = {}) {
    TParWriter Writer;
    Slot.WritePar(Writer, Options);
    Writer.Finish();
    return Writer.GetText();
  }
};

const char* const ShapesLibrary =
    "class Form {\r\npublic:\r\nfloat func area()\r\nreturn @size\r\nendfunc\r\ndefault:\r\nfloat param size\r\n"
    "default = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\nfloat param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n"
    "class Square(Form) {\r\npublic:\r\n}\r\n";

const char* const KindsBody =
    "global:\r\nimport \"Shapes.klb\"\r\ntransform:\r\npixel = pixel + @offset\r\ndefault:\r\ntitle = \"Kinds\"\r\n"
    "complex param offset\r\ndefault = (1, 2)\r\nendparam\r\nfloat param scale\r\ndefault = 0.5\r\nendparam\r\n"
    "int param count\r\ndefault = 3\r\nendparam\r\nbool param flag\r\ndefault = true\r\nendparam\r\n"
    "color param tint\r\ndefault = rgb(1, 0, 0)\r\nendparam\r\nheading\r\ncaption = \"More\"\r\nendheading\r\n"
    "func fn1\r\ndefault = sin()\r\nendfunc\r\ncolor func mix\r\ndefault = mergescreen()\r\nendfunc\r\n"
    "Form param Shape\r\ndefault = Circle\r\nendparam\r\nImage param picture\r\nendparam\r\n";

TEST_F(FormulaSlot, Smoke) {
  Write("Shapes.klb", ShapesLibrary);
  const std::string Path = WriteEntry("Kinds.kxf", "Kinds", KindsBody);
  auto Slot = NewSlot();
  auto Reader = ReaderOf("transform:\r\nfilename=\"" + Path + "\" entry=\"Kinds\" p_offset=3/4 f_fn1=2 p_Shape.#expanded=no p_Shape.Size=4 p_flag=0 f_mix=3 p_~~0.#expanded=no\r\n");
  Slot->LoadFromPar(*Reader);
  EXPECT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription() << Slot->GetErrorPosition().Line << ":" << Slot->GetErrorPosition().Column;
  for (int I = 0; I < GetErrorManager()->GetMessageCount(); ++I) { auto M = GetErrorManager()->GetMessage(I); std::cout << M.GetText() << " " << M.GetPosition().Line << ":" << M.GetPosition().Column << std::endl; }
  std::cout << TextOf(*Slot, {fsSaveFormulaUIState}) << Slot->GetParams()->GetCount() << " missing " << Reader->Missing.size() << std::endl;
  for (int I = 0; I < Slot->GetParams()->GetCount(); ++I) std::cout << Slot->GetParams()->GetParam(I)->GetInfo()->GetName() << " " << int(Slot->GetParams()->GetParam(I)->GetKind()) << std::endl;
}

}  // namespace
