#pragma once
// The highlighter of the formula language: entry headers and the text
// between entries, and inside entries comments, keywords, section labels,
// identifiers, function calls, predefined symbols, parameters, numbers,
// strings, directives and invalid characters, plus compressed entry bodies.
// Its styles live in a TSynKorvexalinthAttributes, one per token kind, which
// the editor configuration stores under "Syntax".

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Components.h"
#include "platform/vcl/SynEditHighlighter.h"

class TSettingSerializer;

// tkString is also a value of the class library's TTypeKind: the token kinds
// live in this module's namespace and are brought out, all but that one
// (UiFormulaHighlighter::tkString).
namespace UiFormulaHighlighter {
enum TTokenKind : uint8_t {
  tkComment,
  tkIdentifier,
  tkKey,
  tkLabel,
  tkNumber,
  tkSpace,
  tkString,
  tkEntry,
  tkSymbol,
  tkPredefined,
  tkParameter,
  tkFunction,
  tkDirective,
  tkInvalid,
  tkNull
};
}  // namespace UiFormulaHighlighter
using UiFormulaHighlighter::TTokenKind;
using UiFormulaHighlighter::tkComment;
using UiFormulaHighlighter::tkIdentifier;
using UiFormulaHighlighter::tkKey;
using UiFormulaHighlighter::tkLabel;
using UiFormulaHighlighter::tkNumber;
using UiFormulaHighlighter::tkSpace;
using UiFormulaHighlighter::tkEntry;
using UiFormulaHighlighter::tkSymbol;
using UiFormulaHighlighter::tkPredefined;
using UiFormulaHighlighter::tkParameter;
using UiFormulaHighlighter::tkFunction;
using UiFormulaHighlighter::tkDirective;
using UiFormulaHighlighter::tkInvalid;
using UiFormulaHighlighter::tkNull;
constexpr int32_t TokenKindCount = tkNull + 1;

// What a line's scan starts in: between entries, inside an entry body, in a
// string continued from the line before, inside a compressed body.
enum TRangeState : uint8_t { rsOutside, rsFormula, rsFormulaString, rsCompressed };

enum TSynKxFileType : uint8_t { ftFormula, ftParameters };

class TSynKorvexalinthAttributes : public TComponent {
public:
  explicit TSynKorvexalinthAttributes(TComponent* Owner = nullptr);
  ~TSynKorvexalinthAttributes() override;

  // nullptr for tkNull.
  TSynHighlighterAttributes* GetAttribute(TTokenKind Kind) const;
  // From another attributes object kind by kind; any other source goes to
  // the inherited assignment.
  void Assign(const TPersistent* Source) override;
  void SetDefaults();
  // Three integers per attribute: storage name + "Style", "ForeColor",
  // "BackColor".
  void Serialize(TSettingSerializer* Serializer);

private:
  std::array<std::unique_ptr<TSynHighlighterAttributes>, TokenKindCount> FAttributes;
};

class TSynKorvexalinthSyn : public TSynCustomHighlighter {
public:
  explicit TSynKorvexalinthSyn(TComponent* Owner = nullptr);
  ~TSynKorvexalinthSyn() override;

  TSynHighlighterAttributes* GetDefaultAttribute(int32_t Index) override;
  bool IsEndOfLine() const override { return FTokenKind == tkNull; }
  int32_t GetRangeState() const override { return FRange; }
  // A value outside the four states counts as rsOutside.
  void SetRangeState(int32_t Value) override;
  void ResetRangeState() override { FRange = rsOutside; }
  std::string GetTokenText() const override;
  TSynHighlighterAttributes* GetTokenAttribute() const override;
  int32_t GetTokenKind() const override { return FTokenKind; }
  int32_t GetTokenStart() const override { return FTokenStart; }
  void ScanNextToken() override;
  void SetLineText(std::string_view Text, int32_t LineNumber) override;

  TSynKxFileType GetFileKind() const { return FFileKind; }
  // Tells the text controls that the highlighting changed, when it does.
  void SetFileKind(TSynKxFileType Value);
  TSynKorvexalinthAttributes* GetAttributes() const { return FAttributes.get(); }

private:
  char At(int32_t Position) const {
    return Position < static_cast<int32_t>(FLine.size()) ? FLine[static_cast<size_t>(Position)] : '\0';
  }
  void ScanOutside();
  // Defined where ScanNextToken, its one caller, inlines it.
  inline void ScanFormula();
  // Both start at R and answer the position after their token.
  int32_t ScanIdentifier(int32_t R);
  int32_t ScanString(int32_t R);
  void ScanCompressed();

  std::string_view FLine;
  int32_t FLineNumber = 0;
  int32_t FRun = 0;
  int32_t FTokenStart = 0;
  TTokenKind FTokenKind = tkNull;
  TRangeState FRange = rsOutside;
  TSynKxFileType FFileKind = ftFormula;
  std::unique_ptr<TSynKorvexalinthAttributes> FAttributes;
};
