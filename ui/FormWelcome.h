#pragma once
// The welcome window (module FormWelcome), shown at launch when its option
// is set: a choice of what to read first (the start, what is new, the
// tutorials, the workspace) and a check box to show it again. Its
// components come from its form definition (port/); the choice and the
// appearance rule are plain functions below, reached without a display.

#include <cstdint>
#include <string>

#include "platform/graphics/Graphics.h"
#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvLabel;
class TAdvRadioButton;
class TImage;

// What closing the welcome window does: the option that shows it at launch
// takes the check box's state whatever the result; OK opens the page of the
// first checked of the three help radios (the start radio opens nothing).
enum TWelcomeChoice : int32_t { wcNothing, wcWhatsNew, wcTutorials, wcWorkspace };
struct TWelcomeResult {
  bool ShowAtLaunch;
  TWelcomeChoice Choice;
  bool operator==(const TWelcomeResult&) const = default;
};
TWelcomeResult WelcomeResult(int32_t ModalResult, bool ShowChecked, bool WhatsNew, bool Tutorials, bool Workspace);

// Text with every "$VERSION" replaced by Major in decimal.
std::string WithMajorVersion(const std::string& Text, int32_t Major);

// The appearance is dark when the red, green and blue parts of the window
// colour (an RGB value) add up to less than 192.
bool IsDarkWindowColor(TColor WindowColor);

// A window's picture for the current appearance (the system window colour):
// dark, the "_2x" variant of Resource + "Dark" when there is one, the
// window's colour 0x2E2E30 and its font white; light, the "_2x" variant of
// Resource when there is one, and the font black.
void SetThemedImage(TCustomForm* Window, TImage* Image, const std::string& Resource);

class TWelcomeForm : public TForm {
public:
  explicit TWelcomeForm(TComponent* Owner) : TForm(Owner) {}
  ~TWelcomeForm() override;

  // Handler (bound by the form definition).
  void FormCreate(TObject* Sender);

  // The components, in the order the definition makes them.
  TImage* Image = nullptr;
  TAdvLabel* WelcomeLabel = nullptr;
  TAdvLabel* AdvLabel1 = nullptr;
  TAdvLabel* AdvLabel2 = nullptr;
  TAdvLabel* WhatsNewLabel = nullptr;
  TAdvLabel* AdvLabel4 = nullptr;
  TAdvLabel* AdvLabel5 = nullptr;
  TAdvLabel* AdvLabel6 = nullptr;
  TAdvCheckBox* ShowCheck = nullptr;
  TAdvRadioButton* StartRadio = nullptr;
  TAdvRadioButton* WhatsNewRadio = nullptr;
  TAdvRadioButton* TutorialsRadio = nullptr;
  TAdvRadioButton* WorkspaceRadio = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
};

// Runs the welcome window modally; the option that shows it at launch
// becomes its check box's state whatever the result, and OK clicks the main
// window's item of the chosen page.
void ShowWelcome();
