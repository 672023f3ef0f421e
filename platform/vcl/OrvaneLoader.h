#pragma once
// Form loaders and loadable windows.
//
// Every form and frame of the program takes its layout from an interface
// file and its components from a form loader: a small class that knows one
// window class, names the file and, when a window of that class is built,
// creates the components, binds each visual one to the view of the same
// outlet name (TControl::BindToView) and sets their properties.
//
// The registry maps a window class to its loader by exact class: a class
// derived from a registered one has no loader and is built in code. It is
// filled once at start-up, before any window exists, read while windows are
// built and emptied at the end (FreeFormLoaders). Main thread only.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Cocoa/OVBase.h"
#include "platform/vcl/Controls.h"

class TLoadableWinControl;

class TFormLoader : public TObject {
public:
  // Builds and binds the components of Form (the window or frame being
  // built, of the loader's class).
  virtual void Load(TLoadableWinControl* Form) = 0;
  // The interface file's name without extension ("FormRender").
  virtual std::string GetNibName() const = 0;
};

// Appends the pair; the registry owns Loader from now on. The registry only
// grows: a second registration for one class is kept but never found.
void RegisterFormLoader(const std::type_info& WindowClass, std::unique_ptr<TFormLoader> Loader);
// The loader of the first pair whose class is exactly WindowClass; nullptr
// when none is.
TFormLoader* FindFormLoader(const std::type_info& WindowClass);
// The registered loaders in registration order (not to be freed).
std::vector<TFormLoader*> GetFormLoaders();
// Frees every loader in registration order and empties the registry (the
// finalisation of the forms module; tests).
void FreeFormLoaders();

// The interface file of the menu bar that goes with the first form of the
// application: the first form's loader's file name followed by "Menu"
// ("FormMainMenu", or "FormServerMenu" in server mode); empty when the
// class has no loader. The application keeps it for every main-menu change.
std::string MainMenuNibName(const std::type_info& FirstFormClass);

// On includes csLoading and csReading in Component's state, off excludes
// both; nothing else of the state changes.
void SetComponentLoading(TComponent* Component, bool On);

// The base of every form and frame: a scrolling windowed control that can
// build itself from its class's interface file.
class TLoadableWinControl : public TScrollingWinControl {
public:
  explicit TLoadableWinControl(TComponent* Owner);
  ~TLoadableWinControl() override;

  // Builds the window (once, from the form's or frame's construction):
  // csCreating; the loader of the exact class; with one, the loading state,
  // alignment suspended, the window of its interface file; the native view
  // (the file window's content view when there is one); csCreating cleared
  // (also on failure); the bounds, anchors, visibility and font from the
  // view; then RunFormLoader.
  void LoadFromNib();
  // The window of the interface file (nullptr without one, or after a frame
  // let go of it).
  OVHandle GetNibWindow() const { return FNibWindow; }
  bool HasNibWindow() const { return FNibWindow != nullptr; }

protected:
  // The end of loading resumes the alignment that LoadFromNib suspended.
  void Loaded() override;
  // Every component inserted while this control loads starts loading too.
  void Notification(TComponent* Component, TOperation Operation) override;
  // The root view of the interface-file window when there is one; else the
  // inherited view.
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  // The file's root view keeps the file's frame: the control takes it
  // before the view would take the control's.
  void AttachHandle(OVHandle Handle) override;
  // Disposes of the interface-file window and clears the field.
  void ReleaseNibWindow();
  void SetNibWindow(OVHandle Window) { FNibWindow = Window; }
  friend void CreateWindowFromNib(TLoadableWinControl* Control, const std::string& Name);

private:
  OVHandle FNibWindow = nullptr;
  bool FAlignSuspended = false;
};

// Makes the window of interface file Name (OVWindowCreateFromNib) Control's
// interface-file window; Exception "Cannot create window from NIB file: " +
// Name when none comes back. The name's platform string is released also
// on failure.
void CreateWindowFromNib(TLoadableWinControl* Control, const std::string& Name);

// Runs Loader.Load on Control, then, whether or not it raised: loading off
// on Control; loading off and the end-of-loading notification for each
// owned component in component-list order; Control's own end-of-loading
// notification (which resumes its alignment). A failure of Load is raised
// again after that.
void RunFormLoader(TLoadableWinControl* Control, TFormLoader& Loader);

