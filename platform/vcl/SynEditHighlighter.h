#pragma once
// The highlighter protocol of the editor pack: a highlighter scans one line
// at a time into tokens, each with its attribute (font style and colours),
// and carries a range state from the end of one line to the start of the
// next. The text control stores the state per line and rescans from a
// changed line until a stored state matches again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/rtl/Components.h"
#include "platform/graphics/Graphics.h"

// The style of one kind of token, stored in settings under its storage name.
class TSynHighlighterAttributes : public TPersistent {
public:
  explicit TSynHighlighterAttributes(const std::string& Name) : FName(Name) {}

  const std::string& GetName() const { return FName; }
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor GetForeground() const { return FForeground; }
  void SetForeground(TColor Value);
  TColor GetBackground() const { return FBackground; }
  void SetBackground(TColor Value);
  // Style and colours of another attribute (the name stays); one change
  // notification when anything differs. Other sources go to the inherited
  // assignment.
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChange;

private:
  void Changed();
  std::string FName;
  TFontStyles FStyle = 0;
  TColor FForeground = clNone;
  TColor FBackground = clNone;
};

// The pack's default attribute indices (GetDefaultAttribute).
constexpr int32_t SYN_ATTR_COMMENT = 0;
constexpr int32_t SYN_ATTR_IDENTIFIER = 1;
constexpr int32_t SYN_ATTR_KEYWORD = 2;
constexpr int32_t SYN_ATTR_STRING = 3;
constexpr int32_t SYN_ATTR_WHITESPACE = 4;

class TSynCustomHighlighter : public TComponent {
public:
  explicit TSynCustomHighlighter(TComponent* Owner = nullptr) : TComponent(Owner) {}

  // The virtual operations the text control calls, in the pack's order.
  virtual TSynHighlighterAttributes* GetDefaultAttribute(int32_t Index) = 0;
  virtual bool IsEndOfLine() const = 0;
  virtual int32_t GetRangeState() const = 0;
  virtual void SetRangeState(int32_t Value) = 0;
  virtual void ResetRangeState() = 0;
  // The characters of the current token (the only operation that allocates).
  virtual std::string GetTokenText() const = 0;
  virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;
  virtual int32_t GetTokenKind() const = 0;
  // 0-based position of the current token in the line.
  virtual int32_t GetTokenStart() const = 0;
  virtual void ScanNextToken() = 0;
  // Takes the line (kept until the next call; the caller keeps Text alive)
  // and scans its first token.
  virtual void SetLineText(std::string_view Text, int32_t LineNumber) = 0;

  // The registered attributes, in registration order; not owned.
  int32_t GetAttributeCount() const { return static_cast<int32_t>(FAttributes.size()); }
  TSynHighlighterAttributes* GetAttribute(int32_t Index) const { return FAttributes.at(static_cast<size_t>(Index)); }

  // Who hears that the highlighting changed (text controls repaint).
  void HookHighlightChange(const TNotifyEvent& Event);
  void UnhookHighlightChange(const TNotifyEvent& Event);
  // Tells every hooked listener; the attributes' change events come here.
  void DefHighlightChange(TObject* Sender);

protected:
  void AddAttribute(TSynHighlighterAttributes* Attribute);

private:
  std::vector<TSynHighlighterAttributes*> FAttributes;
  std::vector<TNotifyEvent> FListeners;
};
