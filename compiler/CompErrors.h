#pragma once
// Compiler diagnostics: the exception every compile stage raises on its first
// error, the texts of compile errors, warnings and run-time errors, and the
// error manager, the one application-wide list of messages the user sees.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompGeneral.h"
#include "general/GenClasses.h"

enum TCompileError : uint8_t {
  ceNone,
  ceNoStartLabel,
  ceColonLabel,
  ceInvalidLiteral,
  ceInvalidChar,
  ceLiteralOutOfRange,
  ceUnterminatedString,
  ceInvalidPredefined,
  ceExprExpected,
  ceCloseParExpected,
  ceFirstImagLiteral,
  ceLiteralExpected,
  ceOperatorExpected,
  cePipeExpected,
  ceKeywordMisplaced,
  ceVariableExpected,
  ceCannotAssign,
  ceCommaExpected,
  ceInvalidLabel,
  ceTypeError,
  ceLabelExpected,
  ceVariableAlreadyDeclared,
  ceElseIfMisplaced,
  ceElseAfterElse,
  ceElseMisplaced,
  ceEndIfMisplaced,
  ceEndIfExpected,
  ceInvalidParameter,
  ceSettingExpected,
  ceInvalidSetting,
  ceAssignExpected,
  ceParamNested,
  ceIdentifierExpected,
  ceEndParamMisplaced,
  ceEndParamExpected,
  ceMinExceedsMax,
  ceInvalidFunction,
  ceFuncNested,
  ceEndFuncMisplaced,
  ceEndFuncExpected,
  ceEndWhileMisplaced,
  ceEndWhileExpected,
  ceUntilMisplaced,
  ceUntilExpected,
  ceStringExpected,
  ceReadPredefined,
  ceWritePredefined,
  ceFunctionExpected,
  ceCloseBracketExpected,
  ceInvalidArrayReference,
  ceConstantExpected,
  ceLocalWriteToGlobal,
  ceGlobalWriteToParameter,
  ceParamKeywordExpected,
  ceEnumParamExpected,
  ceInvalidEnumValue,
  ceInvalidArguments,
  ceHeadingNested,
  ceEndHeadingMisplaced,
  ceEndHeadingExpected,
  ceInvalidDirective,
  ceDirectiveElseMisplaced,
  ceDirectiveElseAfterElse,
  ceDirectiveEndIfMisplaced,
  ceDirectiveEndIfExpected,
  ceParameterNotAllowed,
  ceReturnMisplaced,
  ceReturnExprExpected,
  ceReturnExprMisplaced,
  ceArgTypeExpected,
  ceVariableNotDeclared,
  ceConstWriteToInstance,
  ceLocalCallToGlobal,
  ceFuncWriteToParameter,
  ceDynArrayExpected,
  ceClassNotDeclared,
  ceDeclarationMisplaced,
  ceMemberExpected,
  ceMemberDeclExpected,
  ceMemberNotAccessible,
  ceFunctionAlreadyDeclared,
  ceInvalidConstructor,
  ceInvalidOverride,
  ceStaticFuncExpected,
  ceInvalidCastArgument,
  ceCircularInheritance,
  ceImportFileNotFound,
  ceCircularParams
};

enum TCompileWarning : uint8_t {
  cwNone,
  cwResultIgnored,
  cwUndeclaredVariable,
  cwVariableNeverUsed,
  cwVariableNeverRead,
  cwBoolConversion,
  cwConvertToBool,
  cwWriteToParameter,
  cwComplexCompare,
  cwUninitializedVariable,
  cwKeywordMisplaced,
  cwDuplicateParameter,
  cwDuplicateSetting,
  cwPluginParamNeedsConstructor,
  cwInvalidSetting
};

enum TRunTimeError : uint8_t {
  reNone,
  reArrayIndexOutOfBounds,
  reIncompatibleArrays,
  reNullObjectReferenceAccess,
  reStorageExceeded,
  reOutOfMemory,
  reStackOverflow
};

enum TCompilerMessageSpecifier : uint8_t { cmWarning, cmError, cmRunTimeMessage };

// The texts of the three tables; empty for the None values and for codes
// outside the tables.
std::string CompileErrorText(TCompileError Code);
std::string WarningText(TCompileWarning Code);
std::string RunTimeErrorText(TRunTimeError Code);

// The first error of a compile. The message is the code's text, followed by
// ": " and Extra when Extra is given.
class ECompileError : public Exception {
public:
  ECompileError(TCompileError Code, const TSourcePosition& Position, const std::string& Extra = std::string());

  TCompileError GetCode() const { return FCode; }
  // Empty when raised; the front end or the compiler object fills in the file
  // or class the error belongs to.
  const std::string& GetDescription() const { return FDescription; }
  const TSourcePosition& GetPosition() const { return FPosition; }

  void SetDescriptionIfEmpty(const std::string& Description);
  // Description when not empty, else Default.
  static std::string ChooseDescription(const std::string& Description, const std::string& Default);

private:
  TCompileError FCode;
  std::string FDescription;
  TSourcePosition FPosition;
};

class TCompilerMessage : public TObject {
public:
  static std::unique_ptr<TCompilerMessage> CreateError(TCompileError Code, const TSourcePosition& Position,
                                                       const std::string& Text, const std::string& Description);
  static std::unique_ptr<TCompilerMessage> CreateRunTime(TRunTimeError Code, const TSourcePosition& Position,
                                                         const std::string& Text, const std::string& Description);
  static std::unique_ptr<TCompilerMessage> CreateWarning(TCompileWarning Code, const TSourcePosition& Position,
                                                         const std::string& Text, const std::string& Description);

  // Meaningful for errors.
  TCompileError GetErrorCode() const { return FErrorCode; }
  // The file or class the message belongs to.
  const std::string& GetDescription() const { return FDescription; }
  const TSourcePosition& GetPosition() const { return FPosition; }
  TCompilerMessageSpecifier GetKind() const { return FKind; }
  // Meaningful for run-time messages.
  TRunTimeError GetRunTimeError() const { return FRunTimeError; }
  // The text shown.
  const std::string& GetText() const { return FText; }
  // Meaningful for warnings.
  TCompileWarning GetWarning() const { return FWarning; }

private:
  TCompilerMessage(TCompilerMessageSpecifier Kind, const TSourcePosition& Position, const std::string& Text,
                   const std::string& Description);

  TCompileError FErrorCode = ceNone;
  std::string FDescription;
  TSourcePosition FPosition;
  TCompilerMessageSpecifier FKind;
  TRunTimeError FRunTimeError = reNone;
  std::string FText;
  TCompileWarning FWarning = cwNone;
};

class TErrorManager;

// The source positions that one image of generated code refers to by id:
// id = Number * 1024 + index. Owned by its user (the code image); a full list
// continues in a follow-on list with a number of its own.
class TErrorPosList : public TObject {
public:
  static constexpr int32_t Capacity = 1024;

  // Made by TErrorManager::NewPosList, which gives it its number.
  TErrorPosList(TErrorManager* Manager, int32_t Number, std::string Description);
  TErrorPosList(const TErrorPosList&) = delete;
  TErrorPosList& operator=(const TErrorPosList&) = delete;
  // Frees the manager's entry for reuse, then the follow-on lists. Only once
  // no run-time message can refer to these ids any more.
  ~TErrorPosList() override;

  // The id of Position; consecutive equal positions share one id.
  int32_t AddPosition(const TSourcePosition& Position);
  // The position stored at Id's index.
  TSourcePosition GetPosition(int32_t Id) const;

  uint32_t GetCount() const { return FCount; }
  const std::string& GetDescription() const { return FDescription; }
  int32_t GetNumber() const { return FNumber; }
  TErrorPosList* GetNext() const { return FNext.get(); }

private:
  friend class TErrorManager;

  TErrorManager* FManager;
  uint32_t FCount = 0;
  std::string FDescription;
  int32_t FNumber;
  std::unique_ptr<TErrorPosList> FNext;
  std::vector<TSourcePosition> FPositions;
};

// Shows the messages of one object at a time, its message source. Every
// operation holds the manager's lock while it reads or changes its fields;
// listeners are told after the lock has been left, on the thread that caused
// the notice, and must not block (they post to the main thread as needed).
class TErrorManager : public TLockedNotificationManager {
public:
  TErrorManager();
  ~TErrorManager() override;

  // A new source or description clears the messages and tells the listeners.
  void SetSource(TObject* Obj, const std::string& Description);
  // SetSource only while there is no source (nobody's messages are shown);
  // answers whether Obj became the source.
  bool SetSourceIfNone(TObject* Obj, const std::string& Description);
  void SourceDestroyed(TObject* Obj);
  // No notice.
  void ClearMessages();
  void ClearRunTimeMessages();
  // Clears the messages when Obj is the source. No notice.
  void BeginCompile(TObject* Obj);
  // Tells the listeners when Obj is the source.
  void EndCompile(TObject* Obj);
  void AddError(TObject* Obj, TCompileError Code, const TSourcePosition& Position, const std::string& Text,
                const std::string& Description);
  // Only with "GenerateWarnings" on; put before the messages at the same or a
  // later position. No notice (the compile's EndCompile tells).
  void AddWarning(TObject* Obj, TCompileWarning Code, const TSourcePosition& Position,
                  const std::string& Description);
  void AddRunTimeError(TObject* Obj, int32_t PosId, TRunTimeError Code);
  void AddRunTimeErrorAt(TObject* Obj, const std::string& Description, const TSourcePosition& Position,
                         TRunTimeError Code);
  // Output of the print function of formulas.
  void AddRunTimeText(TObject* Obj, int32_t PosId, const std::string& Text);

  // A new list in the first free entry, or appended.
  std::unique_ptr<TErrorPosList> NewPosList(const std::string& Description);
  void ReleasePosList(int32_t Number);

  int32_t GetMessageCount();
  // A copy, so that it stays valid while other threads add messages.
  TCompilerMessage GetMessage(int32_t Index);
  TObject* GetSource();
  std::string GetSourceDescription();
  int32_t GetRunTimeCount();

protected:
  // The "GenerateWarnings" and "RunTimeMessageCount" settings of the General
  // section (the configuration's defaults when there is none).
  virtual bool GetGenerateWarnings();
  virtual int32_t GetRunTimeMessageLimit();

private:
  // Caller holds the lock; answers whether a message was appended.
  bool AddRunTimeMessage(TObject* Obj, int32_t PosId, const std::string& Description,
                         const TSourcePosition& Position, const std::string& Text, TRunTimeError Code);
  void ClearMessagesLocked();
  // Caller holds the lock; answers whether source or description changed.
  bool SetSourceLocked(TObject* Obj, const std::string& Description);

  TObject* FSource = nullptr;
  std::string FSourceDescription;
  std::vector<TErrorPosList*> FPosLists;
  std::vector<std::unique_ptr<TCompilerMessage>> FMessages;
  int32_t FRunTimeCount = 0;
};

// The application's error manager.
TErrorManager* GetErrorManager();
