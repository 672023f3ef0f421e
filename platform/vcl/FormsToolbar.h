#pragma once
// A form's native tool bar as the class library sees it: which items the
// window's tool bar has (the framework announces each item of the interface
// file's tool bar once, with event 1010 of kind 2, when the window is first
// shown), and the routing of an item's actions (1010 of kind 0 chosen, 1 its
// menu opens) to the form's component whose Name is the item's identifier.

#include <cstdint>
#include <string>

class TCustomForm;
class TComponent;

// A component that stands for an item of its form's native tool bar.
class IToolbarItemClient {
public:
  virtual ~IToolbarItemClient() = default;
  // Kind 0 chosen, 1 its menu opens; Index the segment of a segmented item.
  virtual void ToolbarItemAction(int64_t Kind, int64_t Index) = 0;
};

// Whether the form's window announced a tool bar item named Identifier
// (exact name).
bool FormHasToolbarItem(const TCustomForm* Form, const std::string& Identifier);

// The form's handling of event 1010: kind 2 records the item, other kinds go
// to the component named Identifier (without case, owned by the form) when
// it is a tool bar item client; nothing else.
void FormToolbarItemEvent(TCustomForm* Form, int64_t Kind, const std::string& Identifier, int64_t Index);

// Forgets what the form recorded (its destructor).
void FormToolbarItemsForget(const TCustomForm* Form);
