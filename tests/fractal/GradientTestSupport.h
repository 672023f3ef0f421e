/*
 * Gives gradient tests fixed input and readable output: node lists replace a gradient's colours or
 * opacities within one update, a seeded generator makes random results repeatable, and a listener
 * turns notifications into text lines. The listener does not detach itself, so it has to live as
 * long as its gradient can send events.
 */
#pragma once
// Building gradients for tests, reading their tables, and a recording
// listener of their change events.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fractal/FracGradient.h"

struct TColorNodeSpec {
  int32_t Position;
  uint32_t Color;  // red in bits 0-7
};

struct TOpacityNodeSpec {
  int32_t Position;
  int32_t Opacity;
};

inline void SetColorNodes(TGradient& G, const std::vector<TColorNodeSpec>& Nodes, bool Smooth) {
  G.BeginUpdate();
  TGradientColorItems* Items = G.GetColorItems();
  Items->Clear();
  // The index from InsertNode is used at once, so none is kept across a later insert.
  for (const TColorNodeSpec& N : Nodes) Items->GetNode(Items->InsertNode(N.Position))->SetColor(N.Color);
  Items->SetSmooth(Smooth);
  G.EndUpdate("");
}

inline void SetOpacityNodes(TGradient& G, const std::vector<TOpacityNodeSpec>& Nodes, bool Smooth) {
  G.BeginUpdate();
  TGradientOpacityItems* Items = G.GetOpacityItems();
  Items->Clear();
  for (const TOpacityNodeSpec& N : Nodes)
    Items->GetNode(Items->InsertNode(N.Position))->SetOpacity(N.Opacity);
  Items->SetSmooth(Smooth);
  G.EndUpdate("");
}

// Byte 0 is the lowest: byte 1 of 0x332211 is 0x22. Entry is not range-checked.
inline int32_t TableByte(const TGradient& G, int32_t Entry, int32_t Byte) {
  return (G.GetColorTable()[Entry] >> (8 * Byte)) & 0xFF;
}

// A seeded generator installed for the life of the object.
class TSeededGradientRandom {
public:
  explicit TSeededGradientRandom(uint32_t Seed) : FGenerator(Seed) {
    FPrevious = SetGradientRandom(&FGenerator);
  }
  // Putting the previous generator back lets these objects nest, provided they end in reverse
  // order.
  ~TSeededGradientRandom() { SetGradientRandom(FPrevious); }
  TSeededGradientRandom(const TSeededGradientRandom&) = delete;
  TSeededGradientRandom& operator=(const TSeededGradientRandom&) = delete;

private:
  TGradientRandomGenerator FGenerator;
  IGradientRandom* FPrevious;
};

// Records OnChange and OnUpdated as lines "HistoryAdd:Caption", "Redraw",
// "Updated"...
class TGradientListener : public TObject {
public:
  explicit TGradientListener(TGradient& G) {
    G.SetOnChange(TGradientChangeEvent(this, &TGradientListener::Change));
    G.SetOnUpdated(TGradientEvent(this, &TGradientListener::Updated));
  }

  void Change(TGradient*, TGradientUpdateAction Action, const std::string& Caption) {
    // Indexed by the action's numeric value, so the order has to follow TGradientUpdateAction.
    static const char* const Names[] = {"BeginPreview", "Redraw", "HistoryAdd", "HistoryUpdate"};
    std::string Line = Names[Action];
    // Captions of other actions are dropped.
    if (Action == gaHistoryAdd || Action == gaHistoryUpdate) Line += ":" + Caption;
    Log.push_back(Line);
  }
  void Updated(TGradient*) { Log.push_back("Updated"); }

  // The history lines only.
  std::vector<std::string> History() const {
    std::vector<std::string> Result;
    for (const std::string& L : Log)
      if (L.rfind("History", 0) == 0) Result.push_back(L);
    return Result;
  }

  std::vector<std::string> Log;
};
