#pragma once
// The lexical rules of the formula language: the tokenizer reads the text of
// one entry, cuts it into statements, turns each statement into a chain of
// tokens and hands it to its statement handler. Section labels travel alone,
// including the labels that the kind of entry implies where the text has
// none (older files: initial statements, a lone colon, loop statements, a
// comma and the bailout condition). Text inside an inactive conditional
// branch is skipped, directives excepted.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompErrors.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompTokens.h"
#include "platform/rtl/Types.h"

class TCompilerConfiguration;
class TConditionalDefineList;
class TEntryStream;

// Receives each statement (a chain ending in an end token) and each label
// (a single label token). The chain stays the tokenizer's.
using TStatementEvent = TMethod<void(TObject* Sender, TToken* FirstToken)>;

enum TIdentifierType : uint8_t { itNormal, itPredefined, itParameter };

class TTokenizer : public TObject {
public:
  // Neither is owned.
  TTokenizer(TCompilerConfiguration* Configuration, TConditionalDefineList* Defines);
  TTokenizer(const TTokenizer&) = delete;
  TTokenizer& operator=(const TTokenizer&) = delete;
  ~TTokenizer() override;

  // Reads the whole text; the first error (ECompileError) ends the reading,
  // and errors of the statement handler pass through unchanged.
  void Tokenize(TEntryStream& Stream);

  const TStatementEvent& GetOnStatement() const { return FOnStatement; }
  void SetOnStatement(const TStatementEvent& Value) { FOnStatement = Value; }

protected:
  // Delivers a label token alone and frees it afterwards, also on failure.
  virtual void EmitLabel(const std::string& Name, const TSourcePosition& Position);

private:
  TSourcePosition StreamPosition() const;
  char Current() const;
  // StatementEnded tells whether the character was the last of its line.
  void Consume();
  void Append(std::unique_ptr<TToken> Token);
  void FreeStatement();

  void ScanStatement();
  // True when a label ended the statement.
  bool ApplyActiveRules(int32_t& Depth);
  void ApplyInactiveRules();
  void AddSymbol(TSymbol Symbol);
  // "=", "<", ">", "!", "&" and the bar, alone or with their second character.
  void AddOneOrTwoCharSymbol(char Second, TSymbol One, TSymbol Two);
  std::string ReadIdentifier();
  void AddIdentifier(const std::string& Name, TIdentifierType Kind);
  bool FollowedByParen();
  bool DotStartsNumber();
  std::unique_ptr<TLiteral> ReadNumber();
  bool ReadOpenParen();
  void SkipBlanks(TCompileError ErrorCode);
  void ReadString();
  void ReadDirective();
  void ReadPrefixedIdentifier(TIdentifierType Kind, TCompileError ErrorCode);
  void HandleLabel(const std::string& Name, const TSourcePosition& Position);
  void FlushStatement();
  bool LabelFollows();
  [[noreturn]] void RaiseInvalidChar();

  TEntryStream* FStream = nullptr;
  TConditionalDefineList* FDefines;
  TCompilerConfiguration* FConfiguration;
  TSourcePosition FTokenPosition;
  bool FStatementEnded = false;
  std::unique_ptr<TToken> FFirstToken;
  bool FBailoutPending = false;
  TToken* FLastToken = nullptr;
  TStatementEvent FOnStatement;
  bool FFirstLabelPending = true;
  TSourcePosition FStatementStart;
};

// The bare predefined names (PIXEL, LASTSQR, RAND, PI, E, MAXIT, SCRNMAX,
// SCRNPIX, WHITESQ) and the configuration's aliases; UpperName in upper case.
bool LookupBarePredefined(const TCompilerConfiguration* Configuration, const std::string& UpperName,
                          TPredefined& Symbol);
// The bare names first, then the full names; Configuration may be none.
bool LookupPredefined(const TCompilerConfiguration* Configuration, const std::string& UpperName, TPredefined& Symbol);
// The 21 keywords of keyword tokens (IF .. ENDHEADING).
bool LookupKeyword(const std::string& UpperName, TKeyword& Keyword);
// FN1 .. FN4.
bool IsUserFunctionName(const std::string& UpperName);
// Exactly "P1" .. "P6" (upper-case P).
bool IsNumberedParameterName(const std::string& Name);
// RETURN, CONST, NEW, STATIC, THIS, IMPORT written as a variable, or RETURN
// written as a function.
bool LateKeyword(const TToken* Token, TKeyword& Keyword);
// COMPLEX, FLOAT, INT, BOOL, COLOR; any other keyword gives tyUnknown and false.
bool KeywordToVariableType(TKeyword Keyword, TVariableType& Type);
