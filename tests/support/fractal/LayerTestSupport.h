#pragma once
// A small layer tree for tests: a test layer that implements the layer's
// operations by recording them, a listener that makes test layers and groups,
// and a root list under a document container whose events are logged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "fractal/FracLayerGroups.h"

// Counts the suspensions of key recording.
class TTestController : public TDummyAnimationController {
public:
  void SuspendRecording() override { ++Suspensions; }
  void ResumeRecording() override { --Suspensions; ++Resumes; }
  int32_t Suspensions = 0;
  int32_t Resumes = 0;
};

// A layer whose section is "layer" with the item keys and an optional
// "marker" key, and whose layer operations write to Log.
class TTestLayer : public TLayerItem, public ILayer {
public:
  explicit TTestLayer(TAnimationContainer* Owner) : TLayerItem(Owner) {}

  TLayerMask GetMask() override { return Mask; }
  void SetMask(TLayerMask Value) override { Mask = Value; }
  bool IsTransparent() override { return Transparent; }

  void LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) override {
    BeginUpdate();
    InitPendingValues();
    bool First = true;
    for (;;) {
      const std::string Name = Reader.ReadItem();
      if (Name.empty()) {
        // A text that holds the layer alone starts with its label.
        if (First && Reader.GetSection() == "layer") {
          First = false;
          continue;
        }
        break;
      }
      First = false;
      if (Name == "marker")
        Marker = Reader.GetValue();
      else
        ReadItemKey(Reader, Name);
    }
    ApplyPendingValues(Reader);
    ++Reads;
    if (Progress != nullptr) {
      Progress(ProgressData, this, 50);
      Progress(ProgressData, this, 100);
    }
    EndUpdate("");
  }
  void SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) override {
    Writer.WriteSection("layer");
    WriteItemKeys(Writer, Options);
    if (!Marker.empty()) Writer.WriteString("marker", Marker);
  }

  // ILayer
  TLayerItem& GetItem() override { return *this; }
  void StopCalculation() override { Log.push_back("stop " + GetCaption()); }
  void ResumeIfResumable() override {
    if (Resumable) Log.push_back("resume " + GetCaption());
  }
  bool IsResumable() override { return Resumable; }
  bool CanRender() override { return RenderAllowed; }
  bool IsInPreviewMode() override { return PreviewMode; }
  TGradient* GetGradient() override { return nullptr; }
  void BeginGradientUpdate() override { Log.push_back("gradient begin " + GetCaption()); }
  void EndGradientControllerUpdate() override { Log.push_back("gradient end " + GetCaption()); }
  void UpdateBackgroundColor() override { Log.push_back("background " + GetCaption()); }
  void ResetLocation() override { Log.push_back("reset " + GetCaption()); }
  void SetPixelsPerInch(int32_t Value) override {
    Log.push_back("ppi " + GetCaption() + " " + std::to_string(Value));
  }
  void CopyImageFrom(ILayer& Source) override {
    Log.push_back("copy " + GetCaption() + " from " + Source.GetItem().GetCaption());
  }
  TLayerStatistics& GetStatistics() override { return Statistics; }
  TLayerImage& GetImage() override { return Image; }
  TUpdateRectList* GetUpdateRects() override { return &UpdateRects; }

  TLayerMask Mask = lmNormal;
  bool Transparent = false;
  bool Resumable = false;
  bool RenderAllowed = true;
  bool PreviewMode = false;
  std::string Marker;
  int32_t Reads = 0;
  std::vector<std::string> Log;
  TLayerStatistics Statistics;
  TLayerImage Image;
  TUpdateRectList UpdateRects;
};

class TTestListener : public ILayerLoadListener {
public:
  explicit TTestListener(TAnimationContainer* Owner) : FOwner(Owner) {}

  bool IsItemOfKind(const std::string& Section, TLayerItem* Item) override {
    if (Section == "layer") return dynamic_cast<TTestLayer*>(Item) != nullptr;
    if (Section == "group") return dynamic_cast<TLayerGroup*>(Item) != nullptr;
    return false;
  }
  std::unique_ptr<TLayerItem> CreateItem(const std::string& Section) override {
    if (Section == "layer") return std::make_unique<TTestLayer>(FOwner);
    if (Section == "group") return std::make_unique<TLayerGroup>(FOwner, *this);
    return nullptr;
  }

private:
  TAnimationContainer* FOwner;
};

// A root list under a document container; the root's events go to Log as
// "changing", "insert 0", "delete 2", "move 0 2", "change Caption".
class TTestTree {
public:
  TTestTree() {
    Layers.OnChanging = TNotifyEvent(this, &TTestTree::Changing);
    Layers.OnChange = TLayerList::TChangeEvent(this, &TTestTree::Change);
    Layers.OnInsert = TLayerList::TIndexEvent(this, &TTestTree::Inserted);
    Layers.OnDelete = TLayerList::TIndexEvent(this, &TTestTree::Deleted);
    Layers.OnMove = TLayerList::TMoveEvent(this, &TTestTree::Moved);
  }

  // A new layer inserted at Index of List, its construction update ended.
  TTestLayer* AddLayer(TLayerItemList& List, int32_t Index, const std::string& Caption) {
    auto Layer = std::make_unique<TTestLayer>(&Document);
    TTestLayer* Raw = Layer.get();
    Raw->SetCaption(Caption);
    List.Insert(Index, std::move(Layer));
    Raw->EndUpdate("");
    return Raw;
  }
  TLayerGroup* AddGroup(TLayerItemList& List, int32_t Index, const std::string& Caption) {
    auto Group = std::make_unique<TLayerGroup>(&Document, Listener);
    TLayerGroup* Raw = Group.get();
    Raw->SetCaption(Caption);
    List.Insert(Index, std::move(Group));
    Raw->EndUpdate("");
    return Raw;
  }

  // The captions of the flat list, separated by blanks.
  std::string FlatCaptions() {
    std::string Text;
    TLayerRefList& Flat = Layers.GetFlatList();
    for (int32_t I = 0; I < Flat.GetCount(); ++I) {
      if (I > 0) Text += ' ';
      Text += Flat.GetItem(I)->GetCaption();
    }
    return Text;
  }

  void Changing(TObject*) { Log.push_back("changing"); }
  void Change(TObject*, const std::string& Caption) { Log.push_back("change " + Caption); }
  void Inserted(TObject*, int32_t Index) { Log.push_back("insert " + std::to_string(Index)); }
  void Deleted(TObject*, int32_t Index) { Log.push_back("delete " + std::to_string(Index)); }
  void Moved(TObject*, int32_t From, int32_t To) {
    Log.push_back("move " + std::to_string(From) + " " + std::to_string(To));
  }

  std::vector<std::string> Log;
  TTestController Controller;
  TAnimationContainer Document{&Controller};
  TTestListener Listener{&Document};
  TLayerList Layers{&Document};
};
