#pragma once
// Tokens: one statement of formula text is a singly linked chain of tokens in
// source order, always ended by an end token; a label travels alone. Each
// token carries the position of its first character.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompGeneral.h"
#include "compiler/CompLiterals.h"

enum TTokenSpecifier : uint8_t {
  tsEnd,
  tsLabel,
  tsLiteral,
  tsSymbol,
  tsKeyword,
  tsFunction,
  tsVariable,
  tsPredefined,
  tsParameter,
  tsUserFunction,
  tsString,
  tsDirective
};

enum TSymbol : uint8_t {
  symPlus,
  symMinus,
  symAsterisk,
  symSlash,
  symCaret,
  symEqual,
  symDoubleEqual,
  symLess,
  symLessEqual,
  symMore,
  symMoreEqual,
  symExclam,
  symExclamEqual,
  symAmper,
  symDoubleAmper,
  symPipe,
  symDoublePipe,
  symLeftPar,
  symRightPar,
  symLeftBracket,
  symRightBracket,
  symPercent,
  symTilde,
  symComma,
  symDot
};

// The tokenizer makes keyword tokens for kwIf .. kwEndHeading; the last six
// are recognised later from identifier tokens.
enum TKeyword : uint8_t {
  kwIf,
  kwElseIf,
  kwElse,
  kwEndIf,
  kwComplex,
  kwFloat,
  kwInt,
  kwBool,
  kwColor,
  kwTrue,
  kwFalse,
  kwWhile,
  kwEndWhile,
  kwRepeat,
  kwUntil,
  kwParam,
  kwEndParam,
  kwFunc,
  kwEndFunc,
  kwHeading,
  kwEndHeading,
  kwReturn,
  kwConst,
  kwNew,
  kwStatic,
  kwThis,
  kwImport
};

enum TDirective : uint8_t { dvDefine, dvUndef, dvIfDef, dvElse, dvEndIf };

class TToken : public TObject {
public:
  TToken(const TToken&) = delete;
  TToken& operator=(const TToken&) = delete;
  // Frees the rest of the chain too (without recursion, so that a statement
  // of any length can be freed).
  ~TToken() override;

  TToken* GetNext() const { return FNext.get(); }
  // Replaces the following token; the one held before is freed.
  void SetNext(std::unique_ptr<TToken> Next);
  // Unlinks the following token and hands it to the caller.
  std::unique_ptr<TToken> TakeNext() { return std::move(FNext); }

  const TSourcePosition& GetPosition() const { return FPosition; }
  TTokenSpecifier GetKind() const { return FKind; }

protected:
  TToken(const TSourcePosition& Position, TTokenSpecifier Kind) : FPosition(Position), FKind(Kind) {}

private:
  std::unique_ptr<TToken> FNext;
  TSourcePosition FPosition;
  TTokenSpecifier FKind;
};

class TEndToken : public TToken {
public:
  explicit TEndToken(const TSourcePosition& Position) : TToken(Position, tsEnd) {}
};

// A name, as written (its own letter case).
class TIdentifierToken : public TToken {
public:
  const std::string& GetName() const { return FName; }

protected:
  TIdentifierToken(const TSourcePosition& Position, TTokenSpecifier Kind, std::string Name)
      : TToken(Position, Kind), FName(std::move(Name)) {}

private:
  std::string FName;
};

// A section name.
class TLabelToken : public TIdentifierToken {
public:
  TLabelToken(const TSourcePosition& Position, std::string Name)
      : TIdentifierToken(Position, tsLabel, std::move(Name)) {}
};

// A name followed by "(".
class TFunctionToken : public TIdentifierToken {
public:
  TFunctionToken(const TSourcePosition& Position, std::string Name)
      : TIdentifierToken(Position, tsFunction, std::move(Name)) {}
};

class TVariableToken : public TIdentifierToken {
public:
  TVariableToken(const TSourcePosition& Position, std::string Name)
      : TIdentifierToken(Position, tsVariable, std::move(Name)) {}
};

// A name written after the at sign (the sign is not part of the name).
class TParameterToken : public TIdentifierToken {
public:
  TParameterToken(const TSourcePosition& Position, std::string Name)
      : TIdentifierToken(Position, tsParameter, std::move(Name)) {}
};

// A function parameter's name called like a function.
class TUserFunctionToken : public TIdentifierToken {
public:
  TUserFunctionToken(const TSourcePosition& Position, std::string Name)
      : TIdentifierToken(Position, tsUserFunction, std::move(Name)) {}
};

// Owns its literal until TakeLiteral hands it on.
class TLiteralToken : public TToken {
public:
  TLiteralToken(const TSourcePosition& Position, std::unique_ptr<TLiteral> Literal)
      : TToken(Position, tsLiteral), FOwnsLiteral(true), FLiteral(Literal.release()) {}
  ~TLiteralToken() override;

  bool GetOwnsLiteral() const { return FOwnsLiteral; }
  // Still answers the literal after TakeLiteral, which does not clear it.
  TLiteral* GetLiteral() const { return FLiteral; }
  // The caller owns the literal from now on.
  std::unique_ptr<TLiteral> TakeLiteral();

private:
  bool FOwnsLiteral;
  TLiteral* FLiteral;
};

class TSymbolToken : public TToken {
public:
  TSymbolToken(const TSourcePosition& Position, TSymbol Symbol) : TToken(Position, tsSymbol), FSymbol(Symbol) {}
  TSymbol GetSymbol() const { return FSymbol; }

private:
  TSymbol FSymbol;
};

class TKeywordToken : public TToken {
public:
  TKeywordToken(const TSourcePosition& Position, TKeyword Keyword)
      : TToken(Position, tsKeyword), FKeyword(Keyword) {}
  TKeyword GetKeyword() const { return FKeyword; }

private:
  TKeyword FKeyword;
};

class TPredefinedToken : public TToken {
public:
  TPredefinedToken(const TSourcePosition& Position, TPredefined Predefined)
      : TToken(Position, tsPredefined), FPredefined(Predefined) {}
  TPredefined GetPredefined() const { return FPredefined; }

private:
  TPredefined FPredefined;
};

// The characters between the double quotes.
class TStringToken : public TToken {
public:
  TStringToken(const TSourcePosition& Position, std::string Text)
      : TToken(Position, tsString), FText(std::move(Text)) {}
  const std::string& GetText() const { return FText; }

private:
  std::string FText;
};

class TDirectiveToken : public TToken {
public:
  TDirectiveToken(const TSourcePosition& Position, TDirective Directive)
      : TToken(Position, tsDirective), FDirective(Directive) {}
  TDirective GetDirective() const { return FDirective; }

private:
  TDirective FDirective;
};

// Token tests shared by the parser and the settings parser.
inline bool IsSymbol(const TToken* Token, TSymbol Symbol) {
  return Token->GetKind() == tsSymbol && static_cast<const TSymbolToken*>(Token)->GetSymbol() == Symbol;
}

inline bool IsKeyword(const TToken* Token, TKeyword Keyword) {
  return Token->GetKind() == tsKeyword && static_cast<const TKeywordToken*>(Token)->GetKeyword() == Keyword;
}

// The name of an identifier token.
inline const std::string& NameOf(const TToken* Token) {
  return static_cast<const TIdentifierToken*>(Token)->GetName();
}
