#pragma once
// Forms and frames of the class library, as far as building them from
// interface files needs them (platform/vcl/OrvaneLoader.h).
//
// Construction: a form or frame is made through CreateForm<T>(Owner), which
// constructs T and then builds it (C++ does not dispatch to T's class from
// a base constructor, and the loader is found by the exact class). A
// failure frees the half-built window and propagates. The owner frees the
// window; without owner the caller does.

#include <cstdint>
#include <string>

#include "platform/vcl/OrvaneLoader.h"

enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
constexpr int32_t BorderIconCount = biHelp + 1;
using TBorderIcons = TSet<TBorderIcon, BorderIconCount>;
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormStateItem : uint8_t { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
constexpr int32_t FormStateItemCount = fsActivated + 1;
using TFormState = TSet<TFormStateItem, FormStateItemCount>;

class TCustomForm : public TLoadableWinControl {
public:
  explicit TCustomForm(TComponent* Owner);
  // Child views first, then the form's view, then its window.
  ~TCustomForm() override;

  TFormState GetFormState() const { return FFormState; }
  bool GetOldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) { FOldCreateOrder = Value; }
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value) { FBorderIcons = Value; }
  const std::string& GetCaption() const { return FCaption; }
  // Written to the window when the form has one.
  void SetCaption(const std::string& Value);
  TWindowState GetWindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value) { FWindowState = Value; }
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value) { FFormStyle = Value; }
  bool GetAlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool Value) { FAlphaBlend = Value; }
  uint8_t GetAlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t Value) { FAlphaBlendValue = Value; }
  // The represented file name of the window.
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }

  TNotifyEvent OnCreate;

  // The form's construction after the C++ constructors: fsCreating,
  // LoadFromNib, fsCreating cleared (also on failure), then OnCreate at
  // once when OldCreateOrder is set. Runs once.
  virtual void Construct();
  // OnCreate after construction, unless OldCreateOrder ran it already.
  virtual void AfterConstruction();

protected:
  // Embedded: the loadable view. Top level: the window of the interface
  // file (whose style, title, visibility, state and size limits the form
  // takes) or a window of its own, bound to the form's window events, with
  // the form's stay-on-top, colour, file name and opacity; the view is the
  // window's content view.
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void DoCreate();

private:
  void TakeNibWindowSettings(OVHandle Window);
  int64_t StyleWord() const;
  TFormState FFormState;
  bool FOldCreateOrder = false;
  bool FConstructed = false;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  std::string FCaption;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle = fsNormal;
  bool FAlphaBlend = false;
  uint8_t FAlphaBlendValue = 255;
  std::string FFileName;
  // A window the form made itself (no interface file).
  OVHandle FOwnWindow = nullptr;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* Owner) : TCustomForm(Owner) {}
};

class TCustomFrame : public TLoadableWinControl {
public:
  explicit TCustomFrame(TComponent* Owner);
  // The plain TFrame and design instances: 320 x 240, no interface file.
  // Otherwise LoadFromNib, then the frame lets go of the file's window: its
  // view is placed only where its parent puts it. Runs once.
  virtual void Construct();
  virtual void AfterConstruction() {}

private:
  bool FConstructed = false;
};

class TFrame : public TCustomFrame {
public:
  explicit TFrame(TComponent* Owner) : TCustomFrame(Owner) {}
};

// Constructs a T (a form or frame class) and builds it; frees it again
// when building fails.
template <class T>
T* CreateForm(TComponent* Owner) {
  T* Window = new T(Owner);
  try {
    Window->Construct();
    Window->AfterConstruction();
  } catch (...) {
    delete Window;
    throw;
  }
  return Window;
}

void RegisterFormsClasses();
