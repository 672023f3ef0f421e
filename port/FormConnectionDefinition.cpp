/*
 * Sets up the connection dialog and draws its picture in code instead of loading one.
 * ConnectionPixel gives the colour of a single point, and ConnectionPictureData collects 32 by 32
 * of them in a bitmap and packs it as picture property data, which SetProperties hands to the
 * image. The constructor registers the components with their form members; SetProperties and
 * SetReferences use those members, so the components must exist by then.
 */
#include "port/FormConnectionDefinition.h"

#include <cmath>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/OrvaneUtils.h"

namespace {

// Opaque colour words (red in the low byte) of the picture.
constexpr uint32_t ConnectionRgb(uint32_t R, uint32_t G, uint32_t B) { return 0xFF000000u | (B << 16) | (G << 8) | R; }

// The picture's colour at (X, Y): the button face behind a grey server box
// (left) with drive slots and a light, a blue globe (right) and the cable
// between them.
uint32_t ConnectionPixel(int32_t X, int32_t Y) {
  // Red sits in the low byte, so the face colour EC, E9, D8 becomes 0xFFD8E9EC.
  const uint32_t Face = ConnectionRgb(0xEC, 0xE9, 0xD8), Rim = ConnectionRgb(0x40, 0x40, 0x48),
                 Box = ConnectionRgb(0xB8, 0xBC, 0xC4), Slot = ConnectionRgb(0x58, 0x5C, 0x64),
                 Light = ConnectionRgb(0x2E, 0xC0, 0x3C), Sea = ConnectionRgb(0x2A, 0x6E, 0xDC),
                 Land = ConnectionRgb(0x9C, 0xD0, 0xFF), Cable = ConnectionRgb(0x30, 0x30, 0x30);
  if (X >= 2 && X <= 14 && Y >= 3 && Y <= 28) {
    // The first match wins, so the one-pixel rim is tested before the slots and the light, and the
    // plain box colour is what remains.
    if (X == 2 || X == 14 || Y == 3 || Y == 28) return Rim;
    if ((Y == 8 || Y == 12 || Y == 16) && X >= 4 && X <= 12) return Slot;
    if (Y >= 23 && Y <= 25 && X >= 10 && X <= 12) return Light;
    return Box;
  }
  // The centre lies between pixels, which makes the globe symmetric over an even number of them.
  const double DX = X - 23.5, DY = Y - 11.5;
  const double R = std::sqrt(DX * DX + DY * DY);
  // Points beyond 5.6 form the rim. Inside, a distance below 1 picks the two middle columns, 23
  // and 24, and the two middle rows, 11 and 12, as a light cross. At (20, 8) both distances are
  // -3.5 and R is about 4.95, so it is sea. At (23, 18) R is about 6.52, just outside, and there
  // the cable begins.
  if (R <= 6.5) return R > 5.6 ? Rim : (std::abs(DX) < 1 || std::abs(DY) < 1 ? Land : Sea);
  // The cable: down from the globe, then left into the box.
  if ((X == 23 && Y >= 18 && Y <= 24) || (Y == 24 && X >= 15 && X <= 23)) return Cable;
  return Face;
}

}  // namespace

std::string ConnectionPictureData() {
  TBitmap Picture;
  Picture.SetPixelFormat(pf24bit);
  Picture.SetSize(32, 32);
  for (int32_t Y = 0; Y < 32; ++Y) {
    // A row is written as one 32-bit word per pixel, although the picture's format is pf24bit.
    uint32_t* Row = Picture.GetScanLine(Y);
    for (int32_t X = 0; X < 32; ++X) Row[X] = ConnectionPixel(X, Y);
  }
  // Writing through the row pointer bypasses the bitmap's own methods, so the change is announced
  // by hand before the data is taken.
  Picture.Changed();
  TMemoryStream Stream;
  Picture.WriteData(Stream);
  std::string Out;
  // Length of the class name that follows: picture data starts with a counted name telling which
  // graphic class reads the rest.
  Out.push_back(7);
  Out += "TBitmap";
  // Built with an explicit size because the bitmap bytes may contain zeros.
  return Out + std::string(reinterpret_cast<const char*>(Stream.GetMemory()), size_t(Stream.GetSize()));
}

TConnectionFormLoader::TConnectionFormLoader() : TFormDefinition("FormConnection") {
  using F = TConnectionForm;
  AddComponent("HostLabel", "TAdvLabel", &F::HostLabel, true);
  AddComponent("PortLabel", "TAdvLabel", &F::PortLabel, true);
  AddComponent("PasswordLabel", "TAdvLabel", &F::PasswordLabel, true);
  AddComponent("Image", "TImage", &F::Image, true);
  AddComponent("InfoLabel", "TAdvLabel", &F::InfoLabel, true);
  AddComponent("HostInput", "TAdvEdit", &F::HostInput, true);
  AddComponent("PortInput", "TAdvEdit", &F::PortInput, true);
  AddComponent("DefaultCheck", "TAdvCheckBox", &F::DefaultCheck, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("PasswordInput", "TAdvEdit", &F::PasswordInput, true);
}

void TConnectionFormLoader::SetProperties(TConnectionForm& Form) {
  using F = TConnectionForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  // Asked before the dialog closes, also after OK or Cancel, and able to keep it open.
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Image->SetAutoSize(true);
  SetBinaryProperty(Form.Image, "Picture.Data", ConnectionPictureData());

  struct TEditRow {
    TAdvEdit* F::*Field;
    int32_t HelpContext;
  };
  // Can be static because member pointers hold no address of a particular form; the TabOrder array
  // below holds real controls and is built on each call.
  static const TEditRow Edits[] = {{&F::HostInput, 2000}, {&F::PortInput, 2003}, {&F::PasswordInput, 2001}};
  for (const TEditRow& Row : Edits) {
    TAdvEdit* Edit = Form.*Row.Field;
    Edit->SetDoubleBuffered(true);
    Edit->SetParentDoubleBuffered(false);
    Edit->SetHelpContext(Row.HelpContext);
  }
  // Host, password, port, box, OK, Cancel, though the password is made
  // last: set in that order, each place holds.
  TWinControl* const TabOrder[] = {Form.HostInput,    Form.PasswordInput, Form.PortInput,
                                   Form.DefaultCheck, Form.OkButton,      Form.CancelButton};
  // The 6 is the length of the array above; change them together.
  for (int32_t I = 0; I < 6; ++I) TabOrder[I]->SetTabOrder(I);
  Form.PortInput->OnInput = TNotifyEvent(&Form, &F::PortInputInput);
  Form.PortInput->OnValidate = TValidateEvent(&Form, &F::PortInputValidate);
  Form.PasswordInput->SetPasswordChar('*');

  Form.DefaultCheck->SetHelpContext(2004);
  Form.DefaultCheck->OnClick = TNotifyEvent(&Form, &F::DefaultCheckClick);
  Form.OkButton->SetHelpContext(2005);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.CancelButton->SetHelpContext(2006);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
}

void TConnectionFormLoader::SetReferences(TConnectionForm& Form) {
  // A label's access key moves the focus to the edit linked here.
  Form.HostLabel->SetFocusControl(Form.HostInput);
  Form.PortLabel->SetFocusControl(Form.PortInput);
  Form.PasswordLabel->SetFocusControl(Form.PasswordInput);
  Form.SetActiveControl(Form.HostInput);
}
