#include "compiler/CompTokens.h"

TToken::~TToken() {
  // Each token is unlinked before it is freed, so no destructor further down
  // the chain has anything left to free.
  std::unique_ptr<TToken> Rest = std::move(FNext);
  while (Rest) Rest = std::move(Rest->FNext);
}

void TToken::SetNext(std::unique_ptr<TToken> Next) { FNext = std::move(Next); }

TLiteralToken::~TLiteralToken() {
  if (FOwnsLiteral) delete FLiteral;
}

std::unique_ptr<TLiteral> TLiteralToken::TakeLiteral() {
  if (!FOwnsLiteral) throw EInternalCompilerError("TLiteralToken.TakeLiteral: Literal already taken");
  FOwnsLiteral = false;
  return std::unique_ptr<TLiteral>(FLiteral);
}
