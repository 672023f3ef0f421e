#pragma once
// Deferred start-up callbacks: singletons register a method while the modules
// initialise, and the program start runs them all once the whole program is
// set up.

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

// Used only on the main thread during start-up.
class TInitializationManager : public TObject {
public:
  void Add(const TNotifyEvent& Method);
  // Calls the methods present at the start, in the order of Add, with the
  // manager as Sender, then empties the list; methods added meanwhile are
  // dropped uncalled. When a method raises, the exception passes on and the
  // list is kept.
  void Execute();
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }

private:
  std::vector<TNotifyEvent> FItems;
};

// The application-wide instance, made on first use (so registering from any
// module's start-up code finds it ready) and freed by its module
// finalisation.
TInitializationManager* GetInitializationManager();
