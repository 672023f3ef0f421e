/*
 * Compares an interface file with a form's outlets and returns the differences as text. GLib's
 * markup parser drives two callbacks that reduce the XML to a map from object id to the object's
 * class and the class of its first child object; a stack of open objects tells them the parent.
 * Once the whole file has parsed, the window is checked first and then the outlets in their given
 * order, with a table saying which view classes fit a control class. A file that fails to read or
 * parse ends the check with one problem.
 */
#include "tests/port/InterfaceFileCheck.h"

#include <glib.h>

#include <cstring>
#include <map>

namespace {

// The view classes of an interface file that each control class wraps. A
// "+Child" suffix asks for the first child object's class as well (a memo
// is a scrolled window around a text view).
struct TInterfaceKind {
  const char* ControlClass;
  // Alternatives, of which one match is enough: a TPanel passes as an OVFrameView or as a
  // GtkFrame.
  std::vector<std::string> ViewClasses;
};

// A visual outlet whose control class has no row here is reported as a problem, so a new control
// class needs a row before a form can use it. Non-visual classes such as TTimer need none, since
// their outlets never reach the lookup.
const TInterfaceKind InterfaceKinds[] = {
    {"TButton", {"GtkButton"}},
    {"TBitBtn", {"GtkButton"}},
    {"TCheckBox", {"GtkCheckButton"}},
    {"TRadioButton", {"GtkRadioButton"}},
    {"TLabel", {"GtkLabel"}},
    {"TStaticText", {"GtkLabel"}},
    {"TEdit", {"GtkEntry"}},
    {"TComboBox", {"OVComboView"}},
    {"TGroupBox", {"GtkFrame"}},
    {"TPanel", {"OVFrameView", "GtkFrame"}},
    {"TPageControl", {"GtkNotebook"}},
    {"TTabSheet", {"OVFrameView"}},
    {"TStatusBar", {"OVCustomControl"}},
    {"TTrackBar", {"GtkScale"}},
    {"TUpDown", {"OVStepper"}},
    {"TProgressBar", {"GtkProgressBar"}},
    {"TPathControl", {"OVPathControl"}},
    {"TScrollBox", {"GtkScrolledWindow"}},
    {"TMemo", {"GtkScrolledWindow+GtkTextView"}},
    {"TListView", {"OVTableView", "GtkTreeView", "GtkScrolledWindow+OVTableView"}},
    {"TDrawGrid", {"OVTableView", "GtkTreeView"}},
    {"TTreeView", {"OVOutlineView"}},
    {"TVirtualStringTree", {"OVOutlineView", "GtkScrolledWindow+OVOutlineView"}},
    {"TCustomControl", {"OVCustomControl"}},
    {"TPaintBox", {"OVCustomControl"}},
    {"TAdvStatusBar", {"OVCustomControl"}},
    {"TAdvToolBar", {"OVFrameView"}},
    {"TAdvSpeedButton", {"OVCustomControl"}},
    {"TAdvLabel", {"GtkLabel"}},
    {"TAdvDockBar", {"GtkScrolledWindow"}},
    {"TAdvBar", {"GtkScrolledWindow"}},
    {"TAdvScrollDisplay", {"GtkScrolledWindow"}},
    {"TAdvPanel", {"OVFrameView", "GtkFrame", "OVCustomControl"}},
    {"TAdvEdit", {"GtkEntry"}},
    {"TAdvButton", {"GtkButton"}},
    {"TAdvCheckBox", {"GtkCheckButton"}},
    {"TAdvRadioButton", {"GtkRadioButton"}},
    {"TAdvGroupBox", {"GtkFrame"}},
    {"TAdvComboBox", {"OVComboView"}},
    {"TBevel", {"OVCustomControl"}},
    {"TAdvBevel", {"OVCustomControl"}},
    {"TAdvPageControl", {"GtkNotebook"}},
    {"TSplitter", {"OVCustomControl"}},
    {"TAdvMemo", {"GtkScrolledWindow+GtkTextView"}},
    {"TAdvListView", {"OVTableView", "GtkTreeView", "GtkScrolledWindow+OVTableView"}},
    {"TAdvTreeView", {"OVOutlineView", "GtkScrolledWindow+OVOutlineView"}},
    {"TAdvListBox", {"OVTableView", "GtkTreeView", "GtkScrolledWindow+OVTableView"}},
    {"TAdvCheckListBox", {"OVTableView", "GtkTreeView"}},
    {"TAdvColorBox", {"OVCustomControl"}},
    {"TAdvTrackBar", {"OVCustomControl"}},
    {"TImage", {"OVCustomControl"}},
    {"TShape", {"OVCustomControl"}},
    {"TSynEdit", {"GtkScrolledWindow"}},
    {"TExploreRuler", {"OVCustomControl"}},
    {"TEditListBox", {"OVTableView", "GtkTreeView", "GtkScrolledWindow+OVTableView"}},
    {"TAnimationTrackBar", {"OVCustomControl"}},
    {"TAnimationComboBox", {"OVComboView"}},
    {"TAdvSplitter", {"OVCustomControl"}},
    {"TCreditsList", {"GtkScrolledWindow"}},
    {"TAdvGroup", {"GtkScrolledWindow"}},
    {"TAnimationEdit", {"GtkEntry"}},
    {"TAnimationRealEdit", {"GtkEntry"}},
    {"TAnimationImagEdit", {"GtkEntry"}},
    {"TAnimationCheckBox", {"GtkCheckButton"}},
    {"TAnimationColorSelector", {"OVCustomControl"}},
};

struct TInterfaceObject {
  std::string Class;
  // Empty until a child object with a class has been seen, which is also how the scan knows that
  // the place is still free.
  std::string FirstChildClass;
};

struct TInterfaceScan {
  // Holds only objects that have an id; if an id occurs twice, the later object replaces the
  // earlier one.
  std::map<std::string, TInterfaceObject> Objects;
  // The objects open at each depth, by id ("" for those without).
  std::vector<std::string> Open;
};

// Runs at each opening tag but acts on object elements only, so child or property elements between
// two objects do not hide the parent. For an OVFrameView with id "Content" inside the object
// "window", Open is {"window"} on entry: the window's first child class becomes OVFrameView, and
// Open ends as {"window", "Content"}.
void InterfaceScanStart(GMarkupParseContext*, const gchar* Element, const gchar** Names, const gchar** Values,
                        gpointer Data, GError**) {
  auto* Scan = static_cast<TInterfaceScan*>(Data);
  if (std::strcmp(Element, "object") != 0) return;
  std::string Id, Class;
  // GLib passes attribute names and values as parallel arrays, with a null pointer ending the
  // names.
  for (int I = 0; Names[I] != nullptr; ++I) {
    if (std::strcmp(Names[I], "id") == 0) Id = Values[I];
    if (std::strcmp(Names[I], "class") == 0) Class = Values[I];
  }
  // Only the innermost open object is looked at, as both ways through the body leave the loop. If
  // it has no id, nothing is recorded, so a grandchild is never credited to an object further out.
  for (auto It = Scan->Open.rbegin(); It != Scan->Open.rend(); ++It) {
    if (It->empty()) break;
    // The entry already exists, because an object with an id is stored before its id is pushed.
    TInterfaceObject& Parent = Scan->Objects[*It];
    // The first child keeps the place; later siblings do not change it.
    if (Parent.FirstChildClass.empty()) Parent.FirstChildClass = Class;
    break;
  }
  if (!Id.empty()) Scan->Objects[Id] = {Class, ""};
  // Objects without an id are pushed as well, so that each closing object tag pops exactly its own
  // entry.
  Scan->Open.push_back(Id);
}

void InterfaceScanEnd(GMarkupParseContext*, const gchar* Element, gpointer Data, GError**) {
  auto* Scan = static_cast<TInterfaceScan*>(Data);
  if (std::strcmp(Element, "object") == 0 && !Scan->Open.empty()) Scan->Open.pop_back();
}

// Without a plus only the object's own class counts and its child is ignored. For
// "GtkScrolledWindow+GtkTextView" the plus is at index 17, so the object must be a
// GtkScrolledWindow and its first child object a GtkTextView.
bool InterfaceKindMatches(const TInterfaceObject& Object, const std::string& Wanted) {
  const size_t Plus = Wanted.find('+');
  if (Plus == std::string::npos) return Object.Class == Wanted;
  return Object.Class == Wanted.substr(0, Plus) && Object.FirstChildClass == Wanted.substr(Plus + 1);
}

}  // namespace

// Problems are appended in a fixed order, the window's first and then one at most per outlet. The
// tests compare the complete list, so order and wording are part of what callers rely on.
std::vector<std::string> CheckInterfaceFile(const std::string& Path, const std::vector<TFormOutlet>& Outlets) {
  gchar* Text = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Path.c_str(), &Text, &Length, nullptr)) return {Path + ": cannot be read"};
  TInterfaceScan Scan;
  // The callbacks for text, passthrough and errors stay null; GLib then skips these events.
  const GMarkupParser Parser = {InterfaceScanStart, InterfaceScanEnd, nullptr, nullptr, nullptr};
  GMarkupParseContext* Context = g_markup_parse_context_new(&Parser, GMarkupParseFlags(0), &Scan, nullptr);
  // The end call runs only after a successful parse and finds what the first cannot, such as an
  // element still open when the text ends.
  const bool Good = g_markup_parse_context_parse(Context, Text, static_cast<gssize>(Length), nullptr) &&
                    g_markup_parse_context_end_parse(Context, nullptr);
  // Context and text are released before the result is tested, so the early return below leaks
  // neither.
  g_markup_parse_context_free(Context);
  g_free(Text);
  // What was scanned up to the error is dropped, so a broken file yields no further problems about
  // its window or outlets.
  if (!Good) return {Path + ": not well-formed"};
  std::vector<std::string> Problems;
  // The file's window, whose content view becomes the form's view.
  const auto Window = Scan.Objects.find("window");
  // The chain reports one window problem at most: the class is examined only if the window exists,
  // and the content only if the class fits. A window without a child object is reported with an
  // empty class name.
  if (Window == Scan.Objects.end())
    Problems.push_back("no object window");
  else if (Window->second.Class != "CustomWindow" && Window->second.Class != "CustomPanel")
    Problems.push_back("the window is a " + Window->second.Class + ", not a CustomWindow or CustomPanel");
  else if (Window->second.FirstChildClass != "OVFrameView")
    Problems.push_back("the window's content is a " + Window->second.FirstChildClass + ", not an OVFrameView");
  for (const TFormOutlet& Outlet : Outlets) {
    const auto Found = Scan.Objects.find(Outlet.Name);
    // The name must be absent from the file, and the class is not looked up in the table.
    if (!Outlet.Visual) {
      if (Found != Scan.Objects.end()) Problems.push_back("non-visual outlet " + Outlet.Name + " names an object");
      continue;
    }
    if (Found == Scan.Objects.end()) {
      Problems.push_back("visual outlet " + Outlet.Name + " names no object");
      continue;
    }
    const TInterfaceKind* Kind = nullptr;
    // The loop runs on after a match, so if a class had two rows the last would count.
    for (const TInterfaceKind& K : InterfaceKinds)
      if (Outlet.ClassName == K.ControlClass) Kind = &K;
    if (Kind == nullptr) {
      Problems.push_back("outlet " + Outlet.Name + ": no view kind known for " + Outlet.ClassName);
      continue;
    }
    bool Matches = false;
    for (const std::string& Wanted : Kind->ViewClasses) Matches = Matches || InterfaceKindMatches(Found->second, Wanted);
    // The message names the object's own class only. A TMemo whose scrolled window holds something
    // other than a text view is reported as "a GtkScrolledWindow is no view of a TMemo".
    if (!Matches)
      Problems.push_back("outlet " + Outlet.Name + ": a " + Found->second.Class + " is no view of a " +
                         Outlet.ClassName);
  }
  return Problems;
}
