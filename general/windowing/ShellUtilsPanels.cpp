/*
 * Hands the caller's strings and window to the folder panel and turns the first path of its answer
 * into a string.
 */
#include "general/windowing/ShellUtilsPanels.h"

#include "Cocoa/OVPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"

std::string SelectFolderDialog(TObject* OwnerForm, const std::string& Title, const std::string& InitialFolder) {
  std::string Result = InitialFolder;
  // Held so that both strings are released however the panel ends.
  CFStringHolder TitleText(MakeCFString(Title));
  CFStringHolder Folder(MakeCFString(InitialFolder));
  OVFilePanelParams Params{};
  Params.title = TitleText.get();
  Params.directory = Folder.get();
  // A null owner, or one that is no form, fails the cast and leaves parent at the zero that
  // Params{} gave it.
  if (auto* Form = dynamic_cast<TCustomForm*>(OwnerForm)) Params.parent = reinterpret_cast<uint64_t>(Form->GetWindowHandle());
  if (OVRunSelectFolderPanel(&Params) == 1) {
    CFArrayRef Paths = AsCFArray(Params.fileNames);
    if (Paths != nullptr && CFArrayGetCount(Paths) > 0)
      Result = GetCFStringText(AsCFString(static_cast<CFTypeRef>(CFArrayGetValueAtIndex(Paths, 0))));
  }
  return Result;
}
