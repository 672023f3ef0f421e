/*
 * Sets up three small windows, the about box, the welcome window and the file-association
 * question, and paints their pictures by formula instead of storing them. The two JPEG pictures
 * are made from functions that return a colour for each pixel, with MixRgb for blending; the
 * question icon comes from a function that returns a colour number. Each loader binds its controls
 * in the constructor, and its SetProperties passes the finished picture data to the image control
 * as a binary property.
 */
#include "port/FormStartupDialogsDefinition.h"

#include <cmath>
#include <complex>

#include "controls/AdvCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

namespace {

// Blends two 0xRRGGBB colours channel by channel; T = 0 gives A and T = 1 gives B. Halfway from
// 0x0B1A3A to 0x3A5FA8, red goes from 11 to 58 and rounds 34.5 up to 35, and the result is
// 0x233D71. T must stay within 0 and 1, as a channel outside 0 to 255 would spill into its
// neighbours.
uint32_t MixRgb(uint32_t A, uint32_t B, double T) {
  const auto Channel = [&](int Shift) {
    const double From = (A >> Shift) & 0xFF, To = (B >> Shift) & 0xFF;
    return static_cast<uint32_t>(std::lround(From + (To - From) * T)) << Shift;
  };
  return Channel(16) | Channel(8) | Channel(0);
}

// The escape time (0..1, 1 inside) of the Mandelbrot set at C.
double EscapeTime(std::complex<double> C) {
  std::complex<double> Z = 0;
  for (int I = 0; I < 64; ++I) {
    Z = Z * Z + C;
    // std::norm is the squared magnitude, so the limit is a distance of 4. For C = 3, Z is 3 (norm
    // 9) and then 12 (norm 144), which returns 1/64.
    if (std::norm(Z) > 16) return I / 64.0;
  }
  // An escape returns at most 63/64, so exactly 1 is reserved for points that stayed bounded
  // through all 64 rounds.
  return 1;
}

// The question mark in a light-blue speech balloon: 1 the balloon, 2 its
// rim, 3 the mark.
int QuestionBalloonPart(double U, double V) {
  // Tests the balloon's outline with its radii of 14 and 11 widened by Grow, or narrowed when it
  // is negative. Running it at two sizes gives the rim without a separate shape.
  const auto InBalloon = [U, V](double Grow) {
    const double Dx = (U - 16) / (14 + Grow), Dy = (V - 13) / (11 + Grow);
    const bool Body = Dx * Dx + Dy * Dy <= 1;
    // The tail: a triangle below the body's left half.
    const bool Tail = V >= 20 && V <= 30 + Grow && U >= 6 - Grow && U <= 14 + Grow && (U - 6) >= (V - 20) * 0.2 - Grow;
    return Body || Tail;
  };
  if (!InBalloon(0.5)) return 0;
  // Inside the large outline but outside the small one is the rim. At (16, 2) the distance 11 fits
  // the radius 11.5 but not 9.5, so the point is rim.
  if (!InBalloon(-1.5)) return 2;
  // The mark: a hook of a ring's upper part, a stem and a dot.
  const double Dx = U - 16, Dy = V - 10, R = std::sqrt(Dx * Dx + Dy * Dy);
  // Keeps the ring's upper half and its right half, leaving the lower left quarter open as in a
  // question mark.
  if (R >= 3 && R <= 5.5 && (Dy <= 0 || Dx >= 0)) return 3;
  if (std::fabs(U - 17.2) <= 1.3 && V >= 13 && V <= 17) return 3;
  // A disc of radius about 1.5 around (17.2, 20); it begins near V = 18.5, which leaves a gap
  // below the stem's end at 17.
  if ((U - 17.2) * (U - 17.2) + (V - 20) * (V - 20) <= 2.3) return 3;
  return 1;
}

}  // namespace

std::string AboutPictureData() {
  // A deep-blue ground with the Mandelbrot set's seahorse valley glowing in
  // it, lighter towards the right where the texts stand.
  return JPEGPictureData(560, 280, [](int32_t X, int32_t Y) {
    // Both axes use 0.7 / 560 = 0.00125 per pixel, so the shape is not stretched. The real part
    // runs from -0.95 to about -0.25, the imaginary part from -0.55 to about -0.2.
    const std::complex<double> C(-0.95 + X * 0.7 / 560, -0.45 + Y * 0.7 / 560 - 0.1);
    const double T = EscapeTime(C);
    const uint32_t Ground = MixRgb(0x0B1A3A, 0x3A5FA8, double(X) / 560);
    // Points inside the set get a fixed dark colour. The square root lifts the low escape times,
    // so 1/64 already blends in 12.5 percent of the light colour.
    return T >= 1 ? 0x050A18 : MixRgb(Ground, 0xF2F6FF, std::sqrt(T));
  });
}

std::string WelcomePictureData() {
  // A tall strip from sky blue to a deep blue with a thin spiral of light.
  return JPEGPictureData(129, 375, [](int32_t X, int32_t Y) {
    const uint32_t Ground = MixRgb(0x8CC4F0, 0x14336E, double(Y) / 375);
    const double Dx = X - 64.0, Dy = Y - 260.0, R = std::sqrt(Dx * Dx + Dy * Dy), A = std::atan2(Dy, Dx);
    // The angular distance to the nearest turn of a logarithmic spiral around (64, 260).
    // std::remainder folds the difference into -pi to pi, so turns join without a seam, and R + 1
    // keeps the logarithm finite at the centre.
    const double Arm = std::fabs(std::remainder(std::log(R + 1) * 6 - A, 2 * M_PI));
    // The limit of 60 keeps the spiral within the strip, from X = 4 to 124 of 129.
    return Arm < 0.35 && R < 60 ? MixRgb(Ground, 0xFFFFFF, 0.6) : Ground;
  });
}

// --- the about box ------------------------------------------------------------------

TAboutFormLoader::TAboutFormLoader() : TFormDefinition<TAboutForm>("FormAbout") {
  using F = TAboutForm;
  AddComponent("Image", "TImage", &F::Image, true);
  AddComponent("VersionLabel", "TAdvLabel", &F::VersionLabel, true);
  AddComponent("BuildLabel", "TAdvLabel", &F::BuildLabel, true);
  AddComponent("CopyrightLabel", "TAdvLabel", &F::CopyrightLabel, true);
  AddComponent("InternetLabel", "TAdvLabel", &F::InternetLabel, true);
  AddComponent("EMailLabel", "TAdvLabel", &F::EMailLabel, true);
  AddComponent("CloseTimer", "TTimer", &F::CloseTimer, false);
}

void TAboutFormLoader::SetProperties(TAboutForm& Form) {
  using F = TAboutForm;
  Form.SetBorderStyle(bsNone);
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  Form.SetFormStyle(fsStayOnTop);
  // So FormCreate (which gives the window a dialog's border) runs inside the
  // constructor, right after loading.
  Form.SetOldCreateOrder(true);
  Form.SetPosition(poScreenCenter);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // The labels lie over the picture and would take clicks away from it, so they share its handler.
  const TNotifyEvent Click(&Form, &F::ImageClick);
  Form.Image->SetAlign(alClient);
  SetBinaryProperty(Form.Image, "Picture.Data", AboutPictureData());
  Form.Image->SetStretch(true);
  Form.Image->OnClick = Click;
  for (TAdvLabel* Label : {Form.VersionLabel, Form.BuildLabel, Form.CopyrightLabel}) {
    Label->SetAlignment(taRightJustify);
    Label->SetTransparent(true);
    Label->OnClick = Click;
  }
  for (TAdvLabel* Label : {Form.InternetLabel, Form.EMailLabel}) {
    Label->SetTransparent(true);
    Label->OnClick = Click;
  }

  // Runs from the moment it is made: the timer's default is enabled.
  Form.CloseTimer->SetInterval(1500);
  // A timer keeps ticking every 1.5 seconds until it is switched off, so the handler can run more
  // than once.
  Form.CloseTimer->SetOnTimer(TNotifyEvent(&Form, &F::CloseTimerTimer));
}

// --- the welcome window ---------------------------------------------------------------

TWelcomeFormLoader::TWelcomeFormLoader() : TFormDefinition<TWelcomeForm>("FormWelcome") {
  using F = TWelcomeForm;
  AddComponent("Image", "TImage", &F::Image, true);
  AddComponent("WelcomeLabel", "TAdvLabel", &F::WelcomeLabel, true);
  AddComponent("AdvLabel1", "TAdvLabel", &F::AdvLabel1, true);
  AddComponent("AdvLabel2", "TAdvLabel", &F::AdvLabel2, true);
  AddComponent("WhatsNewLabel", "TAdvLabel", &F::WhatsNewLabel, true);
  AddComponent("AdvLabel4", "TAdvLabel", &F::AdvLabel4, true);
  AddComponent("AdvLabel5", "TAdvLabel", &F::AdvLabel5, true);
  AddComponent("AdvLabel6", "TAdvLabel", &F::AdvLabel6, true);
  AddComponent("ShowCheck", "TAdvCheckBox", &F::ShowCheck, true);
  AddComponent("StartRadio", "TAdvRadioButton", &F::StartRadio, true);
  AddComponent("WhatsNewRadio", "TAdvRadioButton", &F::WhatsNewRadio, true);
  AddComponent("TutorialsRadio", "TAdvRadioButton", &F::TutorialsRadio, true);
  AddComponent("WorkspaceRadio", "TAdvRadioButton", &F::WorkspaceRadio, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
}

void TWelcomeFormLoader::SetProperties(TWelcomeForm& Form) {
  using F = TWelcomeForm;
  Form.SetColor(clWhite);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs once the form is built (after the constructor).
  Form.SetOldCreateOrder(false);
  Form.SetPosition(poScreenCenter);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);

  Form.Image->SetAutoSize(true);
  SetBinaryProperty(Form.Image, "Picture.Data", WelcomePictureData());
  Form.Image->SetStretch(true);
  Form.WelcomeLabel->SetTransparent(true);
  Form.AdvLabel1->SetTransparent(true);
  Form.AdvLabel6->SetTransparent(true);

  Form.ShowCheck->SetChecked(true);
  // Says the same as the checked flag above; the two must agree, since they are two views of one
  // state.
  Form.ShowCheck->SetState(cbChecked);
  // Last in the tab order, after the four choices (0 to 3) and the buttons (4 and 5), although it
  // is bound before them.
  Form.ShowCheck->SetTabOrder(6);
  Form.StartRadio->SetTabOrder(0);
  // The Tab key enters the group of choices here; the arrow keys move between the radio buttons.
  Form.StartRadio->SetTabStop(true);
  Form.WhatsNewRadio->SetTabOrder(1);
  Form.TutorialsRadio->SetTabOrder(2);
  Form.WorkspaceRadio->SetTabOrder(3);

  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(4);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(5);
}

// --- the file-association question ---------------------------------------------------------

TAssociationsFormLoader::TAssociationsFormLoader() : TFormDefinition<TAssociationsForm>("FormAssociations") {
  using F = TAssociationsForm;
  AddComponent("Image", "TImage", &F::Image, true);
  AddComponent("DescriptionLabel", "TAdvLabel", &F::DescriptionLabel, true);
  AddComponent("QuestionLabel", "TAdvLabel", &F::QuestionLabel, true);
  AddComponent("YesButton", "TAdvButton", &F::YesButton, true);
  AddComponent("NoButton", "TAdvButton", &F::NoButton, true);
  AddComponent("DontAskAgainCheck", "TAdvCheckBox", &F::DontAskAgainCheck, true);
}

void TAssociationsFormLoader::SetProperties(TAssociationsForm& Form) {
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPosition(poScreenCenter);
  Form.SetPixelsPerInch(96);

  // 0x00RRGGBB: the light-blue balloon, its rim and the dark-blue mark.
  static const uint32_t Colors[4] = {0x000000, 0xBFE3FF, 0x3C7DC4, 0x123C78};
  // The part number returned for a point indexes Colors, so a new part needs a new entry in the
  // table.
  SetBinaryProperty(Form.Image, "Picture.Data", IconPictureData(QuestionBalloonPart, Colors));

  Form.YesButton->SetHelpContext(1801);
  Form.YesButton->SetDefault(true);
  Form.YesButton->SetModalResult(mrYes);
  Form.YesButton->SetTabOrder(0);
  Form.NoButton->SetHelpContext(1802);
  // Esc counts as No, so dismissing the question by key never gives mrYes.
  Form.NoButton->SetCancel(true);
  Form.NoButton->SetModalResult(mrNo);
  Form.NoButton->SetTabOrder(1);
  Form.DontAskAgainCheck->SetHelpContext(1800);
  Form.DontAskAgainCheck->SetTabOrder(2);
}

// Starts with the focus on Yes, which is also the default button.
void TAssociationsFormLoader::SetReferences(TAssociationsForm& Form) { Form.SetActiveControl(Form.YesButton); }
