// The "gradient" and "opacity" sections of parameter text.

#include <algorithm>
#include <vector>

#include "fractal/FracGradient.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Gives null when the value does not also implement IAnimatedObject; ReadAnimatedText then falls
// back to a plain integer.
IAnimatedObject* GradientTextAsAnimated(IOrdinalValue* Value) { return dynamic_cast<IAnimatedObject*>(Value); }

// A remembered text read into an animated value the way the reader reads
// its current value; a bad text is the reader's invalid-value error.
void ReadAnimatedText(TParReader& Reader, IOrdinalValue* Value, const std::string& Text) {
  IAnimatedObject* Animated = GradientTextAsAnimated(Value);
  try {
    if (Animated == nullptr)
      Value->SetValue(StrToInt(Text));
    else if (Reader.GetCurrentValuesOnly())
      Animated->SetValueText(Text);
    else
      Animated->SetAsText(Text);
  } catch (const EAnimationError&) {
    // Both error types end as the reader's own error, so a caller sees a bad remembered text just
    // like a bad value read directly.
    Reader.RaiseInvalid();
  } catch (const EConvertError&) {
    Reader.RaiseInvalid();
  }
}

// The lines of a text, split at CR LF, CR or LF.
std::vector<std::string> SplitLines(const std::string& Text) {
  // The result has at least one entry: an empty text gives one empty line, and a text ending in a
  // break gives an empty last line.
  std::vector<std::string> Lines;
  std::string Line;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\r' || C == '\n') {
      Lines.push_back(Line);
      Line.clear();
      // Skips the LF of a CR LF pair, which would otherwise count as a second break: "a\r\nb"
      // gives two lines, while "a\n\nb" gives three.
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      Line += C;
    }
  }
  Lines.push_back(Line);
  return Lines;
}

enum TSectionKind { skNone, skColor, skOpacity };

// The section that a label opens.
TSectionKind SectionOfLabel(const std::string& Label) {
  // The match is exact and case-sensitive. Any other label gives skNone, which ends the loop in
  // DoReadPar.
  if (Label == "gradient") return skColor;
  if (Label == "opacity" || Label == "alpha") return skOpacity;
  return skNone;
}

}  // namespace

// The order of entries matters to DoReadPar: "linked" and "rotation" take effect at the first
// "index", so they must come before the nodes, and each node's colour, opacity and selection must
// follow its own "index".
void TGradient::WritePar(TParWriter& Writer, TGradientSaveOptions Options,
                         const std::optional<std::string>& Title) {
  const std::string& Caption = Title.has_value() ? *Title : FTitle;
  if (Options.Contains(gsCommentsSeparately) && !FComments.empty())
    for (const std::string& Line : SplitLines(FComments)) Writer.WriteComment(Line);

  auto WriteTitleAndComments = [&] {
    if (Options.Contains(gsCaption)) Writer.WriteQuoted("title", Caption);
    // Escaped here and unescaped again by DoReadPar. With gsCommentsSeparately the comments have
    // already gone out as comment lines.
    if (!Options.Contains(gsCommentsSeparately) && !FComments.empty())
      Writer.WriteQuoted("comments", EscapeText(FComments));
  };

  if (Options.Contains(gsColor)) {
    Writer.WriteSection("gradient");
    WriteTitleAndComments();
    // Written only when an opacity section follows in the same text; DoReadPar takes a missing
    // entry as not linked.
    if (Options.Contains(gsOpacity) && FLinked) Writer.WriteBool("linked", true);
    if (Options.Contains(gsActive)) Writer.WriteBool("active", FColorItems->GetActive());
    Writer.WriteBool("smooth", FColorItems->GetSmooth());
    Writer.WriteAnimatedIntegerDefault("rotation", FColorItems->GetOwnRotation(), 0);
    for (int32_t I = 0; I < FColorItems->GetCount(); ++I) {
      TGradientColorNode* Node = FColorItems->GetNode(I);
      Writer.WriteAnimatedInteger("index", Node->GetPositionValue());
      Writer.WriteAnimatedColor("color", Node->GetColorValue());
      if (Options.Contains(gsSelected)) Writer.WriteBool("selected", Node->GetSelected());
    }
  }

  if (Options.Contains(gsOpacity)) {
    Writer.WriteSection("opacity");
    // With both sections written, the title and comments already stand in the colour section, so
    // they appear only once.
    if (!Options.Contains(gsColor)) WriteTitleAndComments();
    if (Options.Contains(gsActive)) Writer.WriteBool("active", FOpacityItems->GetActive());
    Writer.WriteBool("smooth", FOpacityItems->GetSmooth());
    Writer.WriteAnimatedIntegerDefault("rotation", FOpacityItems->GetOwnRotation(), 0);
    for (int32_t I = 0; I < FOpacityItems->GetCount(); ++I) {
      TGradientOpacityNode* Node = FOpacityItems->GetNode(I);
      Writer.WriteAnimatedInteger("index", Node->GetPositionValue());
      Writer.WriteAnimatedInteger("opacity", Node->GetOpacityValue());
      if (Options.Contains(gsSelected)) Writer.WriteBool("selected", Node->GetSelected());
    }
  }

  // Saving only one of the two lists, or writing somewhere other than a file, leaves the modified
  // flag as it was.
  if (Options.Contains(gsColor) && Options.Contains(gsOpacity) && Options.Contains(gsSavingToFile))
    FModified = false;
}

void TGradient::ReadPar(TParReader& Reader, TGradientLoadOptions Options) {
  BeginUpdate();
  try {
    DoReadPar(Reader, Options);
  } catch (...) {
    // The update must be closed on failure too. A second exception from EndUpdate is swallowed so
    // that the rethrow below passes on the original reading error.
    try {
      EndUpdate("");
    } catch (...) {
    }
    throw;
  }
  EndUpdate("");
  if (Options.Contains(glLoadingFromFile)) FModified = false;
}

void TGradient::DoReadPar(TParReader& Reader, TGradientLoadOptions Options) {
  FComments.clear();
  if (Options.Contains(glLoadParComments)) FComments = Reader.GetComment();

  // These defaults hold for missing entries: not linked, colours active, opacity inactive.
  bool LinkedRead = false;
  bool ColorActive = true;
  bool OpacityActive = false;
  bool ColorFound = false;
  bool OpacityFound = false;
  // The colour nodes in the order read, kept for a linked opacity section.
  std::vector<TGradientNode*> ColorArray;

  std::string Name = Reader.ReadItem();
  // An entry found before any section label is taken as belonging to a colour section; otherwise
  // the label decides.
  TSectionKind Kind = !Name.empty() ? skColor : SectionOfLabel(Reader.GetSection());
  if (Kind != skNone && Name.empty()) Name = Reader.ReadItem();

  while (Kind != skNone) {
    const bool IsColor = Kind == skColor;
    (IsColor ? ColorFound : OpacityFound) = true;
    TGradientItems* List = IsColor ? static_cast<TGradientItems*>(FColorItems.get())
                                   : static_cast<TGradientItems*>(FOpacityItems.get());
    // The rotation is held back as text until the first "index", because the link has to be set
    // before it. In a section without nodes it is never applied.
    std::string RotationText = "0";
    std::vector<TGradientNode*> OwnArray;
    std::vector<TGradientNode*>* Array = &OwnArray;
    int32_t IndexCount = 0;
    bool LinkedOpacity = false;
    TGradientNode* Current = nullptr;

    // An empty name marks the end of the section. Names that match no branch are skipped without
    // an error.
    for (; !Name.empty(); Name = Reader.ReadItem()) {
      if (Name == "title") {
        SetTitle(Reader.GetValue());
      } else if (Name == "comments") {
        SetComments(UnescapeText(Reader.GetValue()));
      } else if (Name == "linked") {
        if (IsColor) LinkedRead = Reader.GetValueAsBool();
      } else if (Name == "active") {
        (IsColor ? ColorActive : OpacityActive) = Reader.GetValueAsBool();
      } else if (Name == "smooth") {
        List->SetSmooth(Reader.GetValueAsBool());
      } else if (Name == "rotation" || Name == "position") {
        RotationText = Reader.GetValue();
      } else if (Name == "index") {
        if (IndexCount == 0) {
          SetLinked(LinkedRead);
          ReadAnimatedText(Reader, List->GetOwnRotation(), RotationText);
          LinkedOpacity = !IsColor && FLinked;
          if (LinkedOpacity) {
            Array = &ColorArray;
          } else {
            // Existing nodes are reused in this fixed order. The list itself cannot serve for
            // that, since each position read may re-sort it.
            for (int32_t I = 0; I < List->GetCount(); ++I) OwnArray.push_back(List->GetNode(I));
          }
        }
        if (LinkedOpacity) {
          if (IndexCount >= static_cast<int32_t>(Array->size())) Reader.RaiseInvalid();
          // Entry k belongs to the k-th colour node read, wherever sorting has put it. If the
          // colours were read at 300 and then 100, the first has index 1, so the first opacity
          // entry goes to opacity node 1.
          const int32_t Index = (*Array)[IndexCount]->GetIndex();
          if (Index < 0 || Index >= List->GetCount()) Reader.RaiseInvalid();
          Current = List->GetNode(Index);
        } else {
          if (IndexCount >= static_cast<int32_t>(Array->size())) Array->push_back(List->AppendNode());
          Current = (*Array)[IndexCount];
        }
        ++IndexCount;
        Reader.ReadAnimatedInteger(Current->GetPositionValue());
        // IndexCount is already incremented, so the previous node is at IndexCount - 2. Nodes read
        // at 0 and 400 share wrapped position 0 and keep their order in the text.
        if (!LinkedOpacity && IndexCount > 1) Current->KeepOrder((*Array)[IndexCount - 2]);
      } else if (Name == "color") {
        // A colour needs a colour section and a preceding "index"; this check also makes the cast
        // below valid.
        if (!IsColor || Current == nullptr) Reader.RaiseInvalid();
        Reader.ReadAnimatedColor(static_cast<TGradientColorNode*>(Current)->GetColorValue());
      } else if (Name == "opacity" || Name == "alpha") {
        if (IsColor || Current == nullptr) Reader.RaiseInvalid();
        Reader.ReadAnimatedInteger(static_cast<TGradientOpacityNode*>(Current)->GetOpacityValue());
      } else if (Name == "selected") {
        if (Current == nullptr) Reader.RaiseInvalid();
        Current->SetSelected(Reader.GetValueAsBool());
      }
    }

    // The end of the section.
    if (!IsColor && FLinked && IndexCount != FColorItems->GetCount()) Reader.RaiseInvalid();
    if (IndexCount == 0) {
      List->Clear();
    } else if (!LinkedOpacity) {
      // Deletes reused nodes that the text did not fill: with five nodes before and three read,
      // entries 4 and 3 go. Each index is looked up afresh because sorting and deleting change it.
      // A linked opacity section is left out, as its Array holds colour nodes.
      for (int32_t K = static_cast<int32_t>(Array->size()) - 1; K >= IndexCount; --K)
        List->DeleteNode((*Array)[K]->GetIndex());
    }
    if (IsColor) {
      // Only the nodes read are kept, since the pointers after them belong to nodes just deleted.
      ColorArray.assign(Array->begin(), Array->begin() + std::min<size_t>(IndexCount, Array->size()));
    }
    // A list that is not empty leaves its section with at least one node selected.
    if (List->GetCount() > 0 && List->GetSelectedCount() == 0) List->GetNode(0)->SetSelected(true);

    Kind = SectionOfLabel(Reader.GetSection());
    if (Kind != skNone) Name = Reader.ReadItem();
  }

  if (!ColorFound && !OpacityFound) Reader.RaiseInvalid();
  // A fractal's text without an opacity section resets the opacity list, so nothing remains from
  // the gradient held before.
  if (Options.Contains(glLoadingFromFractal) && ColorFound && !OpacityFound) FOpacityItems->SetDefault();
  // Applied after all sections, so a list whose section was absent gets its default state too.
  FColorItems->SetActive(ColorActive);
  FOpacityItems->SetActive(OpacityActive);
}
