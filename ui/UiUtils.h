#pragma once
// Small helpers that many windows share (module UiUtils): menu items with
// images, messages posted to a control's window, window captions and
// untitled document names, the save-changes question, fitting a list column
// to its items and the on-disk spelling of file names. Plain functions
// without state, but for the shell's alert answerer, which tests replace.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Messages.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"

class TControl;
class TCustomForm;
class TListView;

// A new menu item (the caller inserts it into a menu): caption, shortcut and
// click handler, not checked, enabled, help context 0, no component name;
// then its image index and hint.
TMenuItem* NewImageMenuItem(const std::string& Caption, const std::string& Hint, const TNotifyEvent& OnClick,
                            TShortCut ShortCut, int32_t ImageIndex);

// Posts the message to the control's window (delivered later on the main
// thread) and answers what posting answered; a control without a window yet
// (or a non-windowed control) gets nothing, now or later, and the answer is 0.
LRESULT PostControlMessage(TControl* Control, uint32_t Msg, WPARAM WParam, LPARAM LParam);

// The caption becomes "Text - Title", or Text alone for an empty Title. It
// is assigned only when it differs, so an unchanged caption raises no
// caption-change event.
void SetCaptionTitle(TCustomForm* Form, const std::string& Text, const std::string& Title);

// BaseName followed by the smallest number from 1 up that no form of the
// screen has as its exact caption ("Fractal" with Fractal1 and Fractal3
// open gives Fractal2).
std::string MakeUntitledName(const std::string& BaseName);

// Asks whether to save the changes of a document before it closes: Save
// ("Save..." when FileName is empty, since saving will ask for a name),
// Don't Save and Cancel. Answers 6, 7 or 2 (the alert's modal result).
int32_t AskSaveChanges(const std::string& DocumentName, const std::string& FileName);

// The first column's width becomes that of the widest item caption in the
// list view's font, plus 32.
void FitListColumn(TListView* ListView);

// The spelling the file system keeps of Name in Folder: with an empty
// Folder and ":" as Name's second character, Name with its first character
// in upper case; else the first entry a search for Folder + Name finds, or
// Name unchanged when it finds none.
std::string ResolveNameCase(const std::string& Folder, const std::string& Name);

// The path as it stands: paths are shown whole here, whatever the width.
std::string ShortenPath(const std::string& Path, int32_t Width);

// --- the shell's alerts ------------------------------------------------------

// Every alert of the application shell goes through one answerer:
// AdvMessageDlgCaptions (controls/AdvDlgs.h) unless replaced. Plain tests
// install one that records the question and answers without a display.
using TShellAlert = std::function<int32_t(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                          const std::vector<std::string>& Captions)>;
// Installs Alert (an empty one restores the default); answers the one
// installed before, so a test puts it back.
TShellAlert SetShellAlert(TShellAlert Alert);
int32_t ShellAlert(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   const std::vector<std::string>& Captions);
