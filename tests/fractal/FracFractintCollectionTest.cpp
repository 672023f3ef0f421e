// The Fractint formula collection that ships with the program (Fractint.kxm,
// Fractint.kcl, Fractint.kxf in the formula folder beside the bundle): every
// entry compiles, and a Fractint parameter entry naming a type imports into a
// document whose calculation iterates as the type's mathematics says.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "engine/FracTimer.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracImport.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/support/WaitTestSupport.h"

namespace {

namespace fs = std::filesystem;
using TComplex = std::complex<double>;

// A failure guard only: the waits end as soon as their condition holds.
constexpr auto FractintCollectionPatience = std::chrono::seconds(120);

// The shipped collection, as the build copies it beside the test bundles.
std::string CollectionFile(const std::string& Name) { return GetApplicationFolder() + "Formulas/" + Name; }

// The entry names of an entry file, in file order: the text before " {" on
// a line that opens an entry.
std::vector<std::string> EntryNames(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::vector<std::string> Names;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const size_t Blank = Line.find(' ');
    if (Blank != std::string::npos && Blank > 0 && Line.compare(Blank, std::string::npos, " {") == 0 &&
        Line[0] != ';')
      Names.push_back(Line.substr(0, Blank));
  }
  return Names;
}

TParam* FindParam(TAbstractFormula* Slot, const std::string& Name, TParamCategory Category) {
  TParamList* List = Slot->GetParams();
  const int32_t I = List == nullptr ? -1 : List->IndexOfParam(Name, TParamCategories{Category});
  return I < 0 ? nullptr : List->GetParam(I);
}

// Fractint's bailout tests, numbered as the import numbers "bailoutest":
// the quantity that escapes when it reaches the bailout value.
double BailoutQuantity(TComplex Z, int32_t Test) {
  const double X2 = Z.real() * Z.real();
  const double Y2 = Z.imag() * Z.imag();
  switch (Test) {
    case 1: return X2;
    case 2: return Y2;
    case 3: return Y2 > X2 ? Y2 : X2;
    case 4: return Y2 < X2 ? Y2 : X2;
    case 5: return (std::fabs(Z.real()) + std::fabs(Z.imag())) * (std::fabs(Z.real()) + std::fabs(Z.imag()));
    case 6: return (Z.real() + Z.imag()) * (Z.real() + Z.imag());
    default: return X2 + Y2;
  }
}

bool Within(TComplex Z, double Bailout, int32_t Test = 0) { return BailoutQuantity(Z, Test) < Bailout; }

// The Fractint colour of a pixel: the number of iterations after which Step
// (one iteration; false once the orbit ends) ended the orbit, or 0 (the
// inside colour of the test entries) when it ran Limit iterations.
template <class TStep>
int32_t Count(int32_t Limit, TStep Step) {
  for (int32_t N = 1; N <= Limit; ++N)
    if (!Step()) return N;
  return 0;
}

// x^y as the formula language takes it: e^(y log x), and 0 to any power 0.
TComplex Power(TComplex X, TComplex Y) { return std::norm(X) == 0 ? X : std::exp(Y * std::log(X)); }

using TReference = int32_t (*)(TComplex Pixel, int32_t Limit);

struct TTypeCase {
  const char* Items;  // the entry's items besides the view and the colouring
  double XMin, XMax, YMin, YMax;
  TReference Reference;
};

// Phoenix with degree D and the complex p1 and p2 (p1 taken from Q1 at the
// start), as the collection documents it.
int32_t Phoenix(TComplex Z, TComplex Q1, TComplex Q2, int32_t D, int32_t Limit) {
  TComplex Y = 0;
  return Count(Limit, [&] {
    const TComplex T = Z;
    if (D >= 2)
      Z = Power(Z, D) + Q1 * Power(Z, D - 1) + Q2 * Y;
    else if (D <= -3)
      Z = Power(Z, -D) + Q1 * Power(Z, -D - 2) + Q2 * Y;
    else
      Z = Z * Z + Q1 + Q2 * Y;
    Y = T;
    return Within(Z, 4);
  });
}

// Newton's method for z^d - r with the complex degree D, ending when a step
// moves z by less than 0.000001.
int32_t Newton(TComplex Z, TComplex D, TComplex R, int32_t Limit) {
  return Count(Limit, [&] {
    const TComplex Old = Z;
    Z = ((D - 1.0) * Power(Z, D) + R) / (D * Power(Z, D - 1.0));
    return Within(Z, 1e20) && std::norm(Z - Old) >= 1e-12;
  });
}

int32_t Magnet(TComplex Z, TComplex C, bool Second, int32_t Limit) {
  return Count(Limit, [&] {
    const TComplex W = Second ? (Z * Z * Z + 3.0 * (C - 1.0) * Z + (C - 1.0) * (C - 2.0)) /
                                    (3.0 * Z * Z + 3.0 * (C - 2.0) * Z + (C - 1.0) * (C - 2.0) + 1.0)
                              : (Z * Z + C - 1.0) / (2.0 * Z + C - 2.0);
    Z = W * W;
    return Within(Z, 100) && std::norm(Z - 1.0) >= 1e-10;
  });
}

int32_t Barnsley(TComplex Z, TComplex C, int32_t Kind, int32_t Test, int32_t Limit) {
  return Count(Limit, [&] {
    const double X = Z.real(), Y = Z.imag();
    if (Kind == 1)
      Z = X >= 0 ? (Z - 1.0) * C : (Z + 1.0) * C;
    else if (Kind == 2)
      Z = X * C.imag() + C.real() * Y >= 0 ? (Z - 1.0) * C : (Z + 1.0) * C;
    else if (X > 0)
      Z = TComplex(X * X - Y * Y - 1, 2 * X * Y);
    else
      Z = TComplex(X * X - Y * Y - 1 + C.real() * X, 2 * X * Y + C.imag() * X);
    return Within(Z, 4, Test);
  });
}

// One row per Fractint escape-time type of the collection, each with a view
// where the counts differ from pixel to pixel and the type's mathematics as a
// plain loop. Rows name functions and parameters away from the defaults
// where that shows they are read, and vary the bailout test.
const TTypeCase TypeCases[] = {
    {"type=mandel params=0.05/0.02 bailoutest=imag bailout=9", -2.2, 1.0, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z(0.05, 0.02);
       return Count(L, [&] { return Z = Z * Z + P, Within(Z, 9, 2); });
     }},
    {"type=julia params=-0.75/0.1 bailoutest=real", -1.6, 1.6, -1.2, 1.2,
     [](TComplex Z, int32_t L) { return Count(L, [&] { return Z = Z * Z + TComplex(-0.75, 0.1), Within(Z, 4, 1); }); }},
    {"type=mandel4 bailoutest=manh", -1.6, 1.6, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = Z * Z * Z * Z + P, Within(Z, 4, 5); });
     }},
    {"type=julia4 params=0.6/0.55 bailoutest=or", -1.6, 1.6, -1.2, 1.2,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = Z * Z * Z * Z + TComplex(0.6, 0.55), Within(Z, 4, 3); });
     }},
    {"type=lambda params=0.85/0.6 bailoutest=and", -1.5, 2.5, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = TComplex(0.85, 0.6) * Z * (1.0 - Z), Within(Z, 4, 4); });
     }},
    {"type=mandellambda params=0.1/0", -3, 5, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z(0.6, 0);
       return Count(L, [&] { return Z = P * Z * (1.0 - Z), Within(Z, 4); });
     }},
    {"type=manowar", -2.4, 1.6, -1.5, 1.5,
     [](TComplex P, int32_t L) {
       TComplex Z = P, Z1 = P;
       return Count(L, [&] {
         const TComplex T = Z;
         Z = Z * Z + Z1 + P;
         Z1 = T;
         return Within(Z, 4);
       });
     }},
    {"type=manowarj params=0.1/0.2 bailoutest=manr", -1.6, 1.6, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = P, Z1 = P;
       return Count(L, [&] {
         const TComplex T = Z;
         Z = Z * Z + Z1 + TComplex(0.1, 0.2);
         Z1 = T;
         return Within(Z, 4, 6);
       });
     }},
    {"type=spider", -2.8, 1.2, -1.5, 1.5,
     [](TComplex P, int32_t L) {
       TComplex Z = P, C = P;
       return Count(L, [&] {
         Z = Z * Z + C;
         C = C / 2.0 + Z;
         return Within(Z, 4);
       });
     }},
    {"type=tetrate", -4, 4, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z = P;
       return Count(L, [&] { return Z = Power(P, Z), Within(Z, 4); });
     }},
    {"type=sierpinski", -0.5, 1.5, -0.25, 1.25,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] {
         if (Z.imag() > 0.5)
           Z = 2.0 * Z - TComplex(0, 1);
         else if (Z.real() > 0.5)
           Z = 2.0 * Z - 1.0;
         else
           Z = 2.0 * Z;
         return Within(Z, 127);
       });
     }},
    {"type=barnsleym1 bailoutest=manr", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Barnsley(P, P, 1, 6, L); }},
    {"type=barnsleyj1 params=0.6/1.1", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Barnsley(P, TComplex(0.6, 1.1), 1, 0, L); }},
    {"type=barnsleym2", -2, 2, -1.5, 1.5, [](TComplex P, int32_t L) { return Barnsley(P, P, 2, 0, L); }},
    {"type=barnsleyj2 params=0.6/1.1", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Barnsley(P, TComplex(0.6, 1.1), 2, 0, L); }},
    {"type=barnsleym3", -2, 2, -1.5, 1.5, [](TComplex P, int32_t L) { return Barnsley(P, P, 3, 0, L); }},
    {"type=barnsleyj3 params=0.1/0.36", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Barnsley(P, TComplex(0.1, 0.36), 3, 0, L); }},
    {"type=unity", -2, 2, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       double One = 0;
       return Count(L, [&] {
         One = std::norm(Z);
         const double Y = (2 - One) * Z.real();
         const double X = (2 - One) * Y;
         Z = TComplex(X, Y);
         return Within(Z, 4) && One <= 2 && std::fabs(One - 1) >= 0.00001;
       });
     }},
    {"type=marksmandel params=0/0/1.3", -2.2, 1.0, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       const TComplex K = Power(P, 0.3);
       return Count(L, [&] { return Z = K * Z * Z + P, Within(Z, 4); });
     }},
    {"type=marksjulia params=0.1/0.9/1.5", -1.6, 1.6, -1.2, 1.2,
     [](TComplex Z, int32_t L) {
       const TComplex C(0.1, 0.9);
       const TComplex K = Power(C, 0.5);
       return Count(L, [&] { return Z = K * Z * Z + C, Within(Z, 4); });
     }},
    {"type=cmplxmarksmand params=0/0/1.2/0.1", -2.2, 1.0, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       const TComplex K = Power(P, TComplex(0.2, 0.1));
       return Count(L, [&] { return Z = K * Z * Z + P, Within(Z, 4); });
     }},
    {"type=cmplxmarksjul params=0.3/0.6/1.1/0", -1.6, 1.6, -1.2, 1.2,
     [](TComplex Z, int32_t L) {
       const TComplex C(0.3, 0.6);
       const TComplex K = Power(C, TComplex(0.1, 0));
       return Count(L, [&] { return Z = K * Z * Z + C, Within(Z, 4); });
     }},
    {"type=manzpowr params=0/0/3/0.2", -1.6, 1.6, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = Power(Z, TComplex(3, 0.2)) + P, Within(Z, 4); });
     }},
    {"type=julzpowr params=0.3/0.6/2/0", -1.6, 1.6, -1.2, 1.2,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = Power(Z, TComplex(2, 0)) + TComplex(0.3, 0.6), Within(Z, 4); });
     }},
    {"type=manzzpwr params=0/0/2", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = Power(Z, Z) + Power(Z, 2) + P, Within(Z, 4); });
     }},
    {"type=julzzpwr params=-0.3/0.3/2", -2, 2, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = Power(Z, Z) + Power(Z, 2) + TComplex(-0.3, 0.3), Within(Z, 4); });
     }},
    {"type=mandelfn function=cos", -4, 4, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z = P;
       return Count(L, [&] { return Z = P * std::cos(Z), Within(Z, 64); });
     }},
    {"type=lambdafn params=1/0.4", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) { return Count(L, [&] { return Z = TComplex(1, 0.4) * std::sin(Z), Within(Z, 64); }); }},
    {"type=manfn+zsqrd", -2.2, 1.0, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = std::sin(Z) + Z * Z + P, Within(Z, 64); });
     }},
    {"type=julfn+zsqrd params=-0.5/0.5 function=cosh", -2, 2, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = std::cosh(Z) + Z * Z + TComplex(-0.5, 0.5), Within(Z, 64); });
     }},
    {"type=manfn+exp", -4, 4, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = std::sin(Z) + std::exp(Z) + P, Within(Z, 64); });
     }},
    {"type=julfn+exp params=-0.5/0", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = std::sin(Z) + std::exp(Z) + TComplex(-0.5, 0), Within(Z, 64); });
     }},
    {"type=fn*z+z params=1/0.2/0.9/0", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] { return Z = TComplex(1, 0.2) * std::sin(Z) * Z + 0.9 * Z, Within(Z, 64); });
     }},
    {"type=fn+fn function=cos/sqr", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) { return Count(L, [&] { return Z = std::cos(Z) + 0.5 * (Z * Z), Within(Z, 64); }); }},
    {"type=fn*fn", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) { return Count(L, [&] { return Z = std::tan(Z) * std::sin(Z), Within(Z, 64); }); }},
    {"type=sqr(1/fn)", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] {
         const TComplex W = 1.0 / std::exp(Z);
         return Z = W * W, Within(Z, 64);
       });
     }},
    {"type=sqr(fn)", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) {
       return Count(L, [&] {
         const TComplex W = std::sin(Z);
         return Z = W * W, Within(Z, 64);
       });
     }},
    {"type=fn(z*z)", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) { return Count(L, [&] { return Z = std::sin(Z * Z), Within(Z, 64); }); }},
    {"type=fn(z)+fn(pix) params=0.1/0/1/0", -4, 4, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z = P + 0.1;
       const TComplex K = P * P;
       return Count(L, [&] { return Z = std::sin(Z) + K, Within(Z, 64); });
     }},
    {"type=lambda(fn||fn) params=1/0.1/1", -4, 4, -3, 3,
     [](TComplex Z, int32_t L) {
       const TComplex C(1, 0.1);
       return Count(L, [&] { return Z = std::norm(Z) < 1 ? C * std::sin(Z) : C * (Z * Z), Within(Z, 64); });
     }},
    {"type=manlam(fn||fn) params=0/0/10", -4, 4, -3, 3,
     [](TComplex P, int32_t L) {
       TComplex Z = P;
       return Count(L, [&] { return Z = std::norm(Z) < 10 ? P * std::sin(Z) : P * (Z * Z), Within(Z, 64); });
     }},
    {"type=julia(fn||fn) params=0.2/0/8", -2, 2, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       const TComplex C(0.2, 0);
       return Count(L, [&] { return Z = std::norm(Z) < 8 ? std::sin(Z) + C : Z * Z + C, Within(Z, 64); });
     }},
    {"type=mandel(fn||fn) params=0/0/0.5", -2.2, 1.0, -1.2, 1.2,
     [](TComplex P, int32_t L) {
       TComplex Z = 0;
       return Count(L, [&] { return Z = std::norm(Z) < 0.5 ? std::sin(Z) + P : Z * Z + P, Within(Z, 64); });
     }},
    {"type=phoenix params=0.56667/-0.5/0", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Phoenix(P, 0.56667, -0.5, 0, L); }},
    {"type=mandphoenix params=0/0/0", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Phoenix(P, P.real(), P.imag(), 0, L); }},
    {"type=phoenixcplx params=0.2/0.1/0.3/0/3", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Phoenix(P, TComplex(0.2, 0.1), 0.3, 3, L); }},
    {"type=mandphoenixclx params=0/0/0.5/0.1/-3", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Phoenix(P, P, TComplex(0.5, 0.1), -3, L); }},
    {"type=magnet1m", -2, 4, -2.25, 2.25, [](TComplex P, int32_t L) { return Magnet(0, P, false, L); }},
    {"type=magnet1j params=1.5/0.5", -2, 4, -2.25, 2.25,
     [](TComplex P, int32_t L) { return Magnet(P, TComplex(1.5, 0.5), false, L); }},
    {"type=magnet2m", -2, 4, -2.25, 2.25, [](TComplex P, int32_t L) { return Magnet(0, P, true, L); }},
    {"type=magnet2j params=1.5/0.5", -2, 4, -2.25, 2.25,
     [](TComplex P, int32_t L) { return Magnet(P, TComplex(1.5, 0.5), true, L); }},
    {"type=newton params=3", -2, 2, -1.5, 1.5, [](TComplex P, int32_t L) { return Newton(P, 3, 1, L); }},
    {"type=newtbasin params=4/0", -2, 2, -1.5, 1.5, [](TComplex P, int32_t L) { return Newton(P, 4, 1, L); }},
    {"type=complexnewton params=3/0.2/1/0", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Newton(P, TComplex(3, 0.2), 1, L); }},
    {"type=complexbasin params=4/0/1/0.5", -2, 2, -1.5, 1.5,
     [](TComplex P, int32_t L) { return Newton(P, 4, TComplex(1, 0.5), L); }},
    {"type=halley params=5/0.9/0.001/0.1", -2, 2, -1.5, 1.5,
     [](TComplex Z, int32_t L) {
       const TComplex R(0.9, 0.1);
       const double Eps = 0.001 * 0.001;
       return Count(L, [&] {
         const TComplex Old = Z;
         const TComplex F = Power(Z, 6) - Z;
         const TComplex F1 = 6.0 * Power(Z, 5) - 1.0;
         const TComplex F2 = 30.0 * Power(Z, 4);
         Z = Z - R * F / (F1 - F * F2 / (2.0 * F1));
         return Within(Z, 1e20) && std::norm(Z - Old) >= Eps;
       });
     }},
};

class FractintCollection : public TSlotFixture {
protected:
  static constexpr int32_t Width = 16;
  static constexpr int32_t Height = 12;
  // Fractint's iteration limit; the layer runs one iteration less.
  static constexpr int32_t MaxIter = 64;

  FractintCollection() : TSlotFixture("com.korvexalinth.fractintcollection.test/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    RegisterFractintImporter();
    // Settings loaded without a search path reach the collection where an
    // installed program has it, beside the bundle.
    for (const char* Name : {"Fractint.kxm", "Fractint.kcl", "Fractint.kxf"})
      ASSERT_TRUE(fs::is_regular_file(CollectionFile(Name))) << CollectionFile(Name);
  }

  // A document read from a Fractint entry of Items, calculated to the end.
  std::unique_ptr<TFractal> Calculate(const std::string& Items) {
    auto Document = MakeFractal<TFractal>(cpNormal);
    auto Reader = TParReader::CreateFromText("frac {\r\n  " + Items + "\r\n}\r\n");
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    int64_t Done = 0, Total = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
          TStatisticsEnumerator Statistics(Done, Total);
          Document->GetLayers().Enumerate(Statistics);
          return Total > 0 && Done == Total && !Document->IsCalculating();
        },
        FractintCollectionPatience))
        << Done << " of " << Total;
    return Document;
  }

  static TLayer* OnlyLayer(TFractal& Document) {
    TLayerRefList& Items = Document.GetItems();
    EXPECT_EQ(Items.GetCount(), 1);
    return Items.GetCount() == 1 ? dynamic_cast<TLayer*>(Items.GetItem(0)) : nullptr;
  }

  // The Fractint colour that the collection's colorings left in a pixel:
  // colour k lies at k * 399 / 255 of the gradient's 400 positions, plus a
  // smooth fraction below 0.9.
  static int32_t ColourAt(const TLayerImage& Image, int32_t X, int32_t Y) {
    const uint16_t Index = Image.GetPixelIndex(X, Y);
    if (Index >= GradientIndexCount) return -1;
    return static_cast<int32_t>(std::floor(Index / double(GradientIndexCount) * 102000.0 / 399.0 + 0.05));
  }
};

// Every entry of the three files compiles in the slot that the import puts
// it in, and carries the parameters that the import sets.
TEST_F(FractintCollection, EveryEntryCompilesWithTheParametersTheImportSets) {
  TFakeEngineInstaller Engines;
  TLayerDocument Owner;
  TLayer Layer(&Owner.Container, &Owner.UpdateRects, &Owner.Policy, cpNormal);
  Layer.SetSize(8, 6);
  Layer.EndUpdate("");

  const std::vector<std::string> Types = EntryNames(CollectionFile("Fractint.kxm"));
  std::set<std::string> Unique(Types.begin(), Types.end());
  EXPECT_EQ(Unique.size(), Types.size()) << "an entry name appears twice";
  for (const std::string& Name : Types) {
    SCOPED_TRACE("Fractint.kxm:" + Name);
    TFormula* Formula = Layer.GetFormula();
    Formula->SelectEntry(nullptr, "Fractint.kxm", Name, nullptr, true);
    ASSERT_FALSE(Formula->GetHasError()) << Formula->GetErrorDescription();
    EXPECT_EQ(Formula->GetFileName(), CollectionFile("Fractint.kxm"));
    TParam* Bailout = FindParam(Formula, "bailout", pcParameter);
    TParam* Test = FindParam(Formula, "test", pcParameter);
    ASSERT_NE(Bailout, nullptr);
    ASSERT_NE(Test, nullptr);
    EXPECT_EQ(Bailout->GetKind(), tyFloat);
    EXPECT_EQ(Test->GetKind(), tyInt);
    // The numeric parameters come first, in Fractint's order: the import
    // hands out the "params" values in declaration order, so a bailout or
    // test before them would take one.
    TParamList* List = Formula->GetParams();
    int32_t Seen = 0;
    for (int32_t I = 0; I < List->GetCount(); ++I) {
      TParam* P = List->GetParam(I);
      if (P->GetInfo()->GetCategory() != pcParameter) continue;
      if (P == Bailout || P == Test)
        ++Seen;
      else
        EXPECT_EQ(Seen, 0) << P->GetInfo()->GetName() << " follows the bailout parameters";
    }
  }

  struct TColoringEntry {
    const char* Name;
    std::vector<std::pair<const char*, TVariableType>> Params;
  };
  const TColoringEntry Colorings[] = {
      {"inside", {{"inside", tyInt}, {"n", tyInt}, {"smooth", tyBool}}},
      {"outside",
       {{"outside", tyInt}, {"n", tyInt}, {"logmap", tyInt}, {"biomorph", tyInt}, {"bailout", tyFloat},
        {"smooth", tyBool}}},
      {"decomp", {{"decomp", tyInt}, {"logmap", tyInt}, {"smooth", tyBool}}},
      {"potential", {{"maxcol", tyInt}, {"logmap", tyInt}, {"slope", tyFloat}, {"smooth", tyBool}}},
  };
  EXPECT_EQ(EntryNames(CollectionFile("Fractint.kcl")).size(), std::size(Colorings));
  for (const TColoringEntry& Entry : Colorings)
    for (TAbstractColoring* Slot :
         {static_cast<TAbstractColoring*>(Layer.GetInsideColoring()), static_cast<TAbstractColoring*>(Layer.GetOutsideColoring())}) {
      SCOPED_TRACE(std::string("Fractint.kcl:") + Entry.Name);
      Slot->SelectEntry(nullptr, "Fractint.kcl", Entry.Name, nullptr, true);
      ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
      for (const auto& [Name, Kind] : Entry.Params) {
        TParam* P = FindParam(Slot, Name, pcParameter);
        ASSERT_NE(P, nullptr) << Name;
        EXPECT_EQ(P->GetKind(), Kind) << Name;
      }
    }

  const TColoringEntry Transforms[] = {
      {"ViewWindow", {{"ar", tyFloat}}},
      {"SkewStretch", {{"skew", tyFloat}, {"xmag", tyFloat}}},
      {"Inverse", {{"radius", tyFloat}, {"center", tyComplex}}},
  };
  EXPECT_EQ(EntryNames(CollectionFile("Fractint.kxf")).size(), std::size(Transforms));
  for (const TColoringEntry& Entry : Transforms) {
    SCOPED_TRACE(std::string("Fractint.kxf:") + Entry.Name);
    std::unique_ptr<TTransform> Slot = Layer.GetMapping()->CreateTransform();
    Slot->SelectEntry(nullptr, "Fractint.kxf", Entry.Name, nullptr, true);
    ASSERT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
    for (const auto& [Name, Kind] : Entry.Params) {
      TParam* P = FindParam(Slot.get(), Name, pcParameter);
      ASSERT_NE(P, nullptr) << Name;
      EXPECT_EQ(P->GetKind(), Kind) << Name;
    }
  }
}

// Each type, imported from a one-line entry and calculated by the engine,
// gives every pixel the count of a plain loop of the type's mathematics at
// the pixel's point. Pixels whose count changes within a millionth of a
// pixel are skipped: there the last bit of the arithmetic decides.
TEST_F(FractintCollection, EveryTypeIteratesAsItsMathematics) {
  // The table has a row for every type of the collection.
  std::set<std::string> Rows;
  for (const TTypeCase& Case : TypeCases) {
    std::string Type = std::string(Case.Items).substr(5);
    Type = Type.substr(0, Type.find(' '));
    std::replace(Type.begin(), Type.end(), '(', '[');
    std::replace(Type.begin(), Type.end(), ')', ']');
    Rows.insert(Type);
  }
  const std::vector<std::string> Types = EntryNames(CollectionFile("Fractint.kxm"));
  EXPECT_EQ(Rows, std::set<std::string>(Types.begin(), Types.end()));

  for (const TTypeCase& Case : TypeCases) {
    SCOPED_TRACE(Case.Items);
    char View[160];
    // The image size first: corners fit the view to the image as it is.
    std::snprintf(View, sizeof View, " viewwindows=1/0.75/yes/%d/%d corners=%.17g/%.17g/%.17g/%.17g", Width, Height,
                  Case.XMin, Case.XMax, Case.YMin, Case.YMax);
    auto Document = Calculate(std::string(Case.Items) + View + " maxiter=" + std::to_string(MaxIter) +
                              " inside=0 periodicity=0 passes=1");
    TLayer* Layer = OnlyLayer(*Document);
    ASSERT_NE(Layer, nullptr);
    ASSERT_FALSE(Layer->GetFormula()->GetHasError()) << Layer->GetFormula()->GetErrorDescription();
    const TLayerImage& Image = Layer->GetImage();
    ASSERT_EQ(Image.GetWidth(), Width);
    ASSERT_EQ(Image.GetHeight(), Height);
    ASSERT_EQ(Image.GetFormat(), lfIndex);
    const double Dx = (Case.XMax - Case.XMin) / Width;
    const double Dy = (Case.YMax - Case.YMin) / Height;
    int32_t Compared = 0, Mismatches = 0;
    std::set<int32_t> Counts;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) {
        const TComplex Point(Case.XMin + X * Dx, Case.YMax - Y * Dy);
        const int32_t Expected = Case.Reference(Point, MaxIter - 1);
        bool Stable = true;
        for (const TComplex Nudge : {TComplex(1, 0), TComplex(-1, 0), TComplex(0, 1), TComplex(0, -1)})
          Stable = Stable && Case.Reference(Point + 1e-6 * TComplex(Nudge.real() * Dx, Nudge.imag() * Dy), MaxIter - 1) ==
                                 Expected;
        if (!Stable) continue;
        ++Compared;
        Counts.insert(Expected);
        const int32_t Actual = ColourAt(Image, X, Y);
        if (Actual != Expected && ++Mismatches <= 3)
          ADD_FAILURE() << "pixel " << X << "," << Y << " (" << Point << "): " << Actual << " instead of " << Expected
                        << " (index " << Image.GetPixelIndex(X, Y) << ")";
      }
    EXPECT_EQ(Mismatches, 0);
    EXPECT_GE(Compared, Width * Height / 2) << "too few pixels away from a change of count";
    EXPECT_GE(Counts.size(), 3u) << "the view shows too few different counts to tell";
  }
}

// Views beyond the location of the layer: Fractint's center-mag (center,
// magnification as one over the half height, x magnification relative to a
// 4:3 screen, rotation of the picture counter-clockwise and skew of its
// vertical edges, both in degrees), a view window taller than 4:3 and an
// inversion. The image's corners lie where Fractint's definitions put them
// (the inversion then maps every point); every pixel between them shows the
// count of its point.
TEST_F(FractintCollection, ZoomedRotatedSkewedViewsHaveFractintsCorners) {
  struct TViewCase {
    const char* Items;
    int32_t Width, Height;
    TComplex Center;
    double Mag, XMag, Rotation, Skew;
    double InvertRadius;
    TComplex InvertCenter;
    std::vector<std::string> Transforms;
  };
  const TViewCase Cases[] = {
      {"viewwindows=1/0.75/yes/16/12 center-mag=-0.745/0.15/6/1.3/25/12", 16, 12, {-0.745, 0.15}, 6, 1.3, 25, 12, 0,
       0, {"ViewWindow", "SkewStretch"}},
      // A square window whose pixels stay square: Fractint writes the x
      // magnification 4/3 for it.
      {"viewwindows=1/1/yes/12/12 center-mag=-0.1/0.8/4/1.3333333333333333/0/0", 12, 12, {-0.1, 0.8}, 4,
       4.0 / 3, 0, 0, 0, 0, {"ViewWindow"}},
      {"viewwindows=1/0.75/yes/16/12 center-mag=-0.6/0/1.5 invert=0.8/-0.5/0.1", 16, 12, {-0.6, 0}, 1.5, 1, 0, 0, 0.8,
       {-0.5, 0.1}, {"ViewWindow", "Inverse"}},
  };
  const double Pi = 3.14159265358979323846;
  auto Reference = [](TComplex P) {
    TComplex Z = 0;
    return Count(MaxIter - 1, [&] { return Z = Z * Z + P, Within(Z, 4); });
  };
  for (const TViewCase& Case : Cases) {
    SCOPED_TRACE(Case.Items);
    auto Document = Calculate(std::string("type=mandel ") + Case.Items + " maxiter=" + std::to_string(MaxIter) +
                              " inside=0 periodicity=0 passes=1");
    TLayer* Layer = OnlyLayer(*Document);
    ASSERT_NE(Layer, nullptr);
    std::vector<std::string> Transforms;
    TTransformList* List = Layer->GetMapping()->GetTransforms();
    for (int32_t I = 0; I < List->GetCount(); ++I) Transforms.push_back(List->GetItem(I)->GetEntryName());
    EXPECT_EQ(Transforms, Case.Transforms);
    const TLayerImage& Image = Layer->GetImage();
    ASSERT_EQ(Image.GetWidth(), Case.Width);
    ASSERT_EQ(Image.GetHeight(), Case.Height);
    ASSERT_EQ(Image.GetFormat(), lfIndex);

    // The skew moves the top edge to the right; the picture turns
    // counter-clockwise, so the frame turns clockwise over the plane.
    const double HalfHeight = 1 / Case.Mag;
    const double HalfWidth = HalfHeight / (0.75 * Case.XMag);
    const TComplex Turn = std::polar(1.0, -Case.Rotation * Pi / 180);
    auto Corner = [&](double U, double V) {
      return Case.Center +
             Turn * TComplex(U * HalfWidth + V * HalfHeight * std::tan(Case.Skew * Pi / 180), V * HalfHeight);
    };
    const TComplex LeftTop = Corner(-1, 1);
    const TComplex Across = (Corner(1, 1) - LeftTop) / double(Case.Width);
    const TComplex Down = (Corner(-1, -1) - LeftTop) / double(Case.Height);
    auto PointOf = [&](TComplex P) {
      if (Case.InvertRadius == 0) return P;
      return Case.InvertCenter + Case.InvertRadius * Case.InvertRadius / std::conj(P - Case.InvertCenter);
    };

    int32_t Compared = 0, Mismatches = 0;
    std::set<int32_t> Counts;
    for (int32_t Y = 0; Y < Case.Height; ++Y)
      for (int32_t X = 0; X < Case.Width; ++X) {
        const TComplex Point = LeftTop + double(X) * Across + double(Y) * Down;
        const int32_t Expected = Reference(PointOf(Point));
        bool Stable = true;
        for (const TComplex Nudge : {Across, -Across, Down, -Down})
          Stable = Stable && Reference(PointOf(Point + 1e-6 * Nudge)) == Expected;
        if (!Stable) continue;
        ++Compared;
        Counts.insert(Expected);
        const int32_t Actual = ColourAt(Image, X, Y);
        if (Actual != Expected && ++Mismatches <= 3)
          ADD_FAILURE() << "pixel " << X << "," << Y << " (" << PointOf(Point) << "): " << Actual << " instead of "
                        << Expected << " (index " << Image.GetPixelIndex(X, Y) << ")";
      }
    EXPECT_EQ(Mismatches, 0);
    EXPECT_GE(Compared, Case.Width * Case.Height / 2);
    EXPECT_GE(Counts.size(), 5u);
  }
}

// Fractint's inside and outside options through the import: the colour of
// each pixel against the plain loop's orbit (NaN where a row leaves the
// colour to the other coloring). Colours are compared to within the
// rounding of the gradient position.
TEST_F(FractintCollection, InsideAndOutsideOptionsColourAsFractintDoes) {
  struct TOrbit {
    int32_t N = 0;  // escaped after N iterations; 0 inside
    std::vector<TComplex> Zs;
  };
  constexpr double XMin = -2.2, XMax = 1.0, YMin = -1.2, YMax = 1.2;
  constexpr int32_t Limit = MaxIter - 1;
  struct TColouringCase {
    const char* Items;
    double (*Expected)(const TOrbit& Orbit);
    double Bailout = 4;  // of the formula, as the items leave it
  };
  const TColouringCase Cases[] = {
      {"inside=33 outside=7", [](const TOrbit& O) { return O.N == 0 ? 33.0 : 7.0; }},
      // Fractint's "maxiter" inside colour is the iteration limit.
      {"inside=-1", [](const TOrbit& O) { return O.N == 0 ? double(MaxIter) : std::nan(""); }},
      {"inside=zmag", [](const TOrbit& O) { return O.N == 0 ? std::norm(O.Zs.back()) * MaxIter / 2 + 1 : std::nan(""); }},
      {"inside=bof60",
       [](const TOrbit& O) {
         if (O.N != 0) return std::nan("");
         double Min = 1e300;
         for (size_t I = 1; I < O.Zs.size(); ++I) Min = std::min(Min, std::norm(O.Zs[I]));
         return std::sqrt(Min) * 75 + 1;
       }},
      // 4 colours: the quadrant of the last z, continuous as the import
      // leaves the decomposition smooth.
      {"decomp=4",
       [](const TOrbit& O) {
         if (O.N == 0) return std::nan("");
         double A = std::atan2(O.Zs.back().imag(), O.Zs.back().real()) / (2 * 3.14159265358979323846);
         return (A < 0 ? A + 1 : A) * 4;
       }},
      // The potential's first value is the colour at potential zero, the
      // second the slope, the third the formula's bailout. The potential is
      // log |z(n)| / 2^n at the z that escaped.
      {"potential=200/100/100",
       [](const TOrbit& O) {
         if (O.N == 0) return std::nan("");
         const double P = std::log(std::abs(O.Zs.back())) / std::pow(2.0, O.N);
         return std::clamp(200 - 100 * std::sqrt(P) - 1, 1.0, 255.0);
       },
       100},
      // Fractint's biomorphs: an escaped pixel whose last z has a real or
      // imaginary part below the square root of the bailout takes the
      // biomorph colour (the others keep their iteration colour, which the
      // test of flat pictures below sees). Without a bailout of the entry
      // biomorphs escape at 100, with one at that.
      {"biomorph=1",
       [](const TOrbit& O) {
         if (O.N == 0) return std::nan("");
         const TComplex Z = O.Zs.back();
         return std::fabs(Z.real()) < 10 || std::fabs(Z.imag()) < 10 ? 1.0 : std::nan("");
       },
       100},
      {"biomorph=1 bailout=4",
       [](const TOrbit& O) {
         if (O.N == 0) return std::nan("");
         const TComplex Z = O.Zs.back();
         return std::fabs(Z.real()) < 2 || std::fabs(Z.imag()) < 2 ? 1.0 : std::nan("");
       }},
  };
  for (const TColouringCase& Case : Cases) {
    SCOPED_TRACE(Case.Items);
    const double Bailout = Case.Bailout;
    auto OrbitOf = [&](TComplex P) {
      TOrbit Orbit;
      TComplex Z = 0;
      Orbit.Zs.push_back(Z);
      Orbit.N = Count(Limit, [&] { return Z = Z * Z + P, Orbit.Zs.push_back(Z), Within(Z, Bailout); });
      return Orbit;
    };
    char View[160];
    std::snprintf(View, sizeof View, " viewwindows=1/0.75/yes/%d/%d corners=%g/%g/%g/%g", Width, Height, XMin, XMax,
                  YMin, YMax);
    auto Document = Calculate(std::string("type=mandel ") + Case.Items + View + " maxiter=" + std::to_string(MaxIter) +
                              " periodicity=0 passes=1");
    TLayer* Layer = OnlyLayer(*Document);
    ASSERT_NE(Layer, nullptr);
    const TLayerImage& Image = Layer->GetImage();
    ASSERT_EQ(Image.GetFormat(), lfIndex);
    const double Dx = (XMax - XMin) / Width, Dy = (YMax - YMin) / Height;
    int32_t Compared = 0, Mismatches = 0;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) {
        const TComplex Point(XMin + X * Dx, YMax - Y * Dy);
        const TOrbit Orbit = OrbitOf(Point);
        bool Stable = true;
        for (const TComplex Nudge : {TComplex(Dx, 0), TComplex(-Dx, 0), TComplex(0, Dy), TComplex(0, -Dy)})
          Stable = Stable && OrbitOf(Point + 1e-6 * Nudge).N == Orbit.N;
        const double Expected = Case.Expected(Orbit);
        if (!Stable || std::isnan(Expected)) continue;
        ++Compared;
        const double Actual = Image.GetPixelIndex(X, Y) * 102000.0 / (399.0 * GradientIndexCount);
        if (std::fabs(Actual - Expected) > 0.01 && ++Mismatches <= 3)
          ADD_FAILURE() << "pixel " << X << "," << Y << " (" << Point << "): colour " << Actual << " instead of "
                        << Expected;
      }
    EXPECT_EQ(Mismatches, 0);
    EXPECT_GE(Compared, 8);
  }
}

// The colourings that measure more than the iteration count spread the
// escaped pixels of the whole set over many colours, as in Fractint: the
// continuous potential (with and without its bailout value, a gentle and a
// steep slope) and biomorphs, of the Mandelbrot set and of types with
// other bailouts. Each entry renders through the engine at 48 x 36 pixels.
TEST_F(FractintCollection, PotentialAndBiomorphEntriesAreNotFlat) {
  const struct {
    const char* Items;
    size_t MinColours;  // distinct gradient indices of the picture; flat is 2
  } Cases[] = {
      {"type=mandel potential=255/820/40", 40},
      {"type=mandel potential=255/2000", 40},
      {"type=mandel potential=128/100/100", 40},
      // 64 iterations give the Mandelbrot set's outside a few bands; at the
      // bailout of biomorphs (100) many escaped pixels keep them.
      {"type=mandel biomorph=1", 16},
      {"type=mandel biomorph=0 bailout=100", 12},
      {"type=julia params=-0.8/0.156 biomorph=15", 20},
      {"type=lambdafn function=sin params=1/0.4 biomorph=3", 20},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Items);
    auto Document = Calculate(std::string(Case.Items) +
                              " viewwindows=1/0.75/yes/48/36 corners=-2.2/1.0/-1.2/1.2 maxiter=" +
                              std::to_string(MaxIter) + " periodicity=0 passes=1");
    TLayer* Layer = OnlyLayer(*Document);
    ASSERT_NE(Layer, nullptr);
    const TLayerImage& Image = Layer->GetImage();
    ASSERT_EQ(Image.GetWidth(), 48);
    std::set<uint16_t> Indices;
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Indices.insert(Image.GetPixelIndex(X, Y));
    EXPECT_GE(Indices.size(), Case.MinColours);
  }
}

// Fractint types that are no escape-time iteration of the plane (orbits of
// attractors, IFS, L-systems, plasma, diffusion, bifurcation) have no entry:
// their import ends with the slot's own error for a missing entry.
TEST_F(FractintCollection, TypesThatAreNoEscapeTimeIterationAreRefused) {
  for (const char* Type : {"lorenz", "ifs", "lsystem", "plasma", "diffusion", "bifurcation", "kamtorus"}) {
    SCOPED_TRACE(Type);
    auto Document = MakeFractal<TFractal>(cpNormal);
    auto Reader = TParReader::CreateFromText(std::string("frac {\r\n  type=") + Type + "\r\n}\r\n");
    try {
      Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
      ADD_FAILURE() << "imported";
    } catch (const EAbortException& E) {
      EXPECT_NE(std::string(E.what()).find("Could not find"), std::string::npos) << E.what();
      EXPECT_NE(std::string(E.what()).find(Type), std::string::npos) << E.what();
    }
  }
}

}  // namespace
