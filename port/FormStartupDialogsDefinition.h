#pragma once
// The form definitions of the about box ("FormAbout"), the welcome window
// ("FormWelcome") and the file-association question ("FormAssociations"),
// with the pictures they carry.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormAbout.h"
#include "ui/FormAssociations.h"
#include "ui/FormWelcome.h"

// The about box's picture (a JPEG of 560 x 280) and the welcome window's
// (129 x 375), as "Picture.Data".
std::string AboutPictureData();
std::string WelcomePictureData();

class TAboutFormLoader : public TFormDefinition<TAboutForm> {
public:
  TAboutFormLoader();

protected:
  void SetProperties(TAboutForm& Form) override;
};

class TWelcomeFormLoader : public TFormDefinition<TWelcomeForm> {
public:
  TWelcomeFormLoader();

protected:
  void SetProperties(TWelcomeForm& Form) override;
};

class TAssociationsFormLoader : public TFormDefinition<TAssociationsForm> {
public:
  TAssociationsFormLoader();

protected:
  void SetProperties(TAssociationsForm& Form) override;
  void SetReferences(TAssociationsForm& Form) override;
};
