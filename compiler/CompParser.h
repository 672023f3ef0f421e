#pragma once
// The parser of the formula language: turns the tokens of one statement into
// an expression tree and appends it to the entry's statement list. Recursive
// descent with precedence climbing for the binary operators; a bracketed part
// is handled by first finding the extent of its tokens and then parsing that
// token range as an expression of its own.
//
// Every syntax error raises ECompileError at the offending token. The total
// depth of the descent is capped (MaxParserDepth), so hostile text cannot
// exhaust the stack of the compiling thread, and the trees it builds stay
// shallow enough for the later stages, which walk them recursively as well.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompExpressions.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompTokens.h"

class ICompilerContext;
class IParserListener;
class TFunctionExpression;
class TParserDepthGuard;

enum TOperatorAssociation : uint8_t { oaLeft, oaRight };
enum TParseArrayContext : uint8_t { acDeclaration, acUse };

// Levels of ParseRange, ParseBinary and ParseOperand that one statement may
// stack up; each operator of a chain, each bracket, bar and prefix operator
// costs at least one, so it also bounds the depth of the trees. Measured: the
// parser takes about 150 bytes of stack per level (an optimised build), so at
// the cap it uses a seventh of a compiling thread's 4 MiB, and the checker and
// the code generator, which walk the trees recursively, may take up to about
// 800 bytes per level of tree. Real formulas stay far below it.
constexpr int32_t MaxParserDepth = 4000;
// The extra text of the ceExprExpected raised when the cap is passed.
extern const char* const NestingTooDeepText;

// The import directive as the parser reaches the compile's class resolver.
class IClassImporter {
public:
  virtual ~IClassImporter() = default;
  // FileName as written in the directive; Position is the string's.
  virtual void AddImport(const std::string& FileName, const TSourcePosition& Position) = 0;
};

// The file name an import directive may use: the listener's ResolveFileName
// applied, then a name that is not an in-memory file ("::...") and has a ".."
// component (either slash) is refused with ceImportFileNotFound at Position.
// Formula files come from downloads and render clients, so a name must not
// climb out of the folders it is searched in. Listener may be none.
std::string ResolveImportFileName(IParserListener* Listener, const std::string& FileName,
                                  const TSourcePosition& Position);

class TParser : public TObject {
public:
  // Context: the compile's services, not owned; Importer: the compile's class
  // resolver as the import directive reaches it, not owned (none refuses
  // every import with ceImportFileNotFound).
  TParser(ICompilerContext* Context, IClassImporter* Importer);
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;
  ~TParser() override;

  // Parses one statement and appends its node, if it makes one, to the
  // context's statement list.
  void ParseStatement(TToken* FirstToken);
  // From FirstToken to the end of its statement.
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken);
  // ceEndFuncExpected at Position while a FUNC block is open.
  void CheckFuncClosed(const TSourcePosition& Position) const;

  // Set between FUNC and ENDFUNC; carries over from statement to statement.
  bool GetInFunction() const { return FInFunction; }

private:
  friend class TParserDepthGuard;

  TToken* NextToken();
  TToken* PeekToken();
  bool AtEnd() const;
  std::unique_ptr<TExpression> ParseRange(TToken* FirstToken, TToken* StopToken);
  struct TOperatorRead {
    TBinaryOperator Operator;
    TSourcePosition Position;
  };
  std::unique_ptr<TExpression> ParseBinary(std::unique_ptr<TExpression> Left, TOperatorRead Operator,
                                           TBinaryOperator Outer);
  TOperatorRead ReadOperator();
  std::unique_ptr<TExpression> ParseOperand();
  std::unique_ptr<TExpression> ParseKeywordOperand(TToken* Token);
  std::unique_ptr<TExpression> ParseIdentifier(TToken* Token);
  std::unique_ptr<TExpression> ParseParenthesized(TToken* OpenToken);
  std::unique_ptr<TExpression> ParsePipes(TToken* FirstBar);
  void ParseArrayIndices(TCompoundExpression& Variable, TParseArrayContext Context);
  void ParseArguments(TCompoundExpression& Call);
  // Nodes of keyword statements; none when the keyword starts an expression.
  std::unique_ptr<TExpression> ParseKeywordStatement(TToken* FirstToken);
  // None when the statement is no function declaration; never moves the
  // current token.
  std::unique_ptr<TExpression> ParseFunctionDeclaration(TToken* FirstToken);
  // Raises "nesting too deep" when the brackets still open at a scan's token
  // would carry the descent past the cap.
  void CheckScanDepth(int32_t OpenBrackets, const TToken* Token) const;

  ICompilerContext* FContext;
  IClassImporter* FImporter;
  bool FInFunction = false;
  TToken* FCurrentToken = nullptr;
  TToken* FStopToken = nullptr;
  std::unique_ptr<TEndToken> FEndToken;
  int32_t FDepth = 0;
};
