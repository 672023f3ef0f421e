#pragma once
// The form definitions of the program's windows and the table that
// registers them.
//
// A form definition names its window class's interface file and lists the
// window's components in field order: the field (and outlet) name, the
// component's class name, whether it is a visual control bound to a view
// of the file, and how it is made and stored. Loading (TFormLoader::Load)
// checks the window's class (EInvalidCast "Invalid class typecast"), names
// the window through UniqueComponentName from its class name without the
// leading T, creates each component with the window as owner, stores it in
// its field, names it and binds a visual one (TControl::BindToView); then
// SetProperties sets the window's and each component's properties and
// events, and SetReferences the references between components last.
//
// RegisterFormDefinitions registers every form definition, in the table's
// order, and the binder class "OVFormBinder_" + file name of each with the
// outlets in field order. It runs once in the port's start, before any
// window exists; no definition registers itself from a static initialiser
// (link order would decide which of two registrations wins).

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneLoader.h"

// One component of a form definition as the interface file sees it.
struct TFormOutlet {
  std::string Name;
  std::string ClassName;
  bool Visual;
};

class TFormDefinitionBase : public TFormLoader {
public:
  std::string GetNibName() const override { return FNibName; }
  // The outlets in field order.
  const std::vector<TFormOutlet>& GetOutlets() const { return FOutlets; }
  // The binder class "OVFormBinder_" + file name with the outlets.
  void RegisterBinder() const;

protected:
  explicit TFormDefinitionBase(std::string NibName) : FNibName(std::move(NibName)) {}
  // Names the window, then makes, stores, names and binds each component,
  // calling ComponentMade after each.
  void LoadComponents(TLoadableWinControl& Window);
  // A component was just made, named and (when visual) bound, before the
  // next one is made: what must follow at once (a page joining its page
  // control) goes here.
  virtual void ComponentMade(TLoadableWinControl& /*Window*/, TComponent* /*Component*/) {}
  struct TRow {
    TFormOutlet Outlet;
    std::function<TComponent*(TLoadableWinControl&)> Create;
  };
  std::vector<TRow> FRows;

private:
  std::string FNibName;
  std::vector<TFormOutlet> FOutlets;
  friend void RegisterFormDefinition(const std::type_info&, std::unique_ptr<TFormDefinitionBase>);
  void CollectOutlets();
};

template <class TWindow>
class TFormDefinition : public TFormDefinitionBase {
public:
  void Load(TLoadableWinControl* Form) final {
    auto* Window = dynamic_cast<TWindow*>(Form);
    if (Window == nullptr) throw EInvalidCast("Invalid class typecast");
    LoadComponents(*Window);
    SetProperties(*Window);
    SetReferences(*Window);
  }

protected:
  explicit TFormDefinition(std::string NibName) : TFormDefinitionBase(std::move(NibName)) {}
  // Adds the component Name of class T (ClassName) stored in Field (a field
  // of the window class or of one of its bases).
  template <class T, class TFieldOwner>
  void AddComponent(const char* Name, const char* ClassName, T* TFieldOwner::*Field, bool Visual) {
    static_assert(std::is_base_of_v<TFieldOwner, TWindow>, "a field of the window");
    FRows.push_back({{Name, ClassName, Visual}, [Field](TLoadableWinControl& Form) -> TComponent* {
                       auto& Window = static_cast<TWindow&>(Form);
                       T* Component = new T(&Window);
                       Window.*Field = Component;
                       return Component;
                     }});
  }
  // Every tab sheet joins the page control in Field right after it is bound
  // (the page control comes before its pages in the components' order).
  template <class TPages, class TFieldOwner>
  void JoinPagesTo(TPages* TFieldOwner::*Field) {
    static_assert(std::is_base_of_v<TFieldOwner, TWindow>, "a field of the window");
    FJoinPages = [Field](TWindow& Window) -> TPageControl* { return Window.*Field; };
  }
  void ComponentMade(TLoadableWinControl& Window, TComponent* Component) override {
    if (!FJoinPages) return;
    if (auto* Page = dynamic_cast<TTabSheet*>(Component)) Page->SetPageControl(FJoinPages(static_cast<TWindow&>(Window)));
  }
  // The window's and each component's properties and events.
  virtual void SetProperties(TWindow&) {}
  // References between components, once all exist.
  virtual void SetReferences(TWindow&) {}

private:
  std::function<TPageControl*(TWindow&)> FJoinPages;
};

// The font the program's windows were designed with (window-text colour,
// "MS Sans Serif", no style), which every form definition gives its window.
void SetDesignedFont(TFont& Font);

// The properties every tool window's definition starts with: the class
// library's background colour (clBtnFace), the desktop as the default
// monitor, the designed font, the creation order and 96 pixels per inch;
// Tag 1 where the window is tagged, and the scroll bars hidden where it
// scrolls nothing.
struct TToolFormPreamble {
  bool Tagged = false;
  bool HideScrollBars = false;
  bool OldCreateOrder = false;
};
void SetToolFormPreamble(TForm& Form, const TToolFormPreamble& Preamble);

// Replaces a list view's columns, within one update, by one column for each
// caption (in order); answers the first of them.
TListColumn* SetListColumns(TListColumns& Columns, std::initializer_list<const char*> Captions);

// Puts a top-aligned splitter back under Above, Thickness pixels high. A
// splitter is made left-aligned, so by the time a definition aligns it to
// the top its page has stretched it over the page's whole height, which would
// push everything below it out of sight.
void PlaceSplitterBelow(TControl& Splitter, const TControl& Above, int32_t Thickness);

// Registers Definition as the loader of WindowClass and its binder class.
void RegisterFormDefinition(const std::type_info& WindowClass, std::unique_ptr<TFormDefinitionBase> Definition);

// Registers the program's form definitions in the table's order.
void RegisterFormDefinitions();
