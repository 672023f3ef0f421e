#include "compiler/CompGeneral.h"

TVariableType GetPredefinedType(TPredefined Symbol) {
  switch (Symbol) {
    case prePixel:
    case preRandom:
    case preScreenMax:
    case preScreenPixel:
    case preCenter:
    case preZ:
    case preDZ:
    case preDPixel:
    case preSA1:
    case preSA2:
    case preSA3:
      return tyComplex;
    case preLastSqr:
    case prePi:
    case preE:
    case preMagn:
    case preAngle:
    case preStretch:
    case preSkew:
    case preIndex:
    case preRandomRange:
      return tyFloat;
    case preMaxIter:
    case preNumIter:
    case preWidth:
    case preHeight:
    case preX:
    case preY:
    case preCalculationPurpose:
      return tyInt;
    case preWhiteSq:
    case preSolid:
      return tyBool;
    case preColor:
      return tyColor;
  }
  throw EInternalCompilerError("GetPredefinedType: Invalid predefined symbol");
}
