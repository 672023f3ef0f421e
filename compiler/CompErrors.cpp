/*
 * Keeps the compile and run-time messages of one source object at a time and turns codes into
 * their texts. A compile goes through BeginCompile, AddError and AddWarning, and EndCompile;
 * reports for an object that is not the source are dropped, except for a few run-time errors. A
 * place in the source is named by an id that AddPosition hands out and from which the manager
 * later finds the list and the position. The manager is its own lock for the messages, the source
 * and the table of lists, and Notify is called after that lock is released.
 */
#include "compiler/CompErrors.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "general/GenSetup.h"

namespace {

// Indexed by code; entry 0 stands for ceNone.
constexpr std::array<const char*, ceCircularParams + 1> CompileErrorTexts = {
    "",
    "Initial label expected",
    "Label only consisting of a colon is not allowed",
    "Syntax error in literal number",
    "Invalid character encountered",
    "Literal out of range",
    "Unterminated string (\" expected)",
    "Invalid predefined symbol",
    "Expression expected",
    "')' expected",
    "Invalid complex literal format",
    "Literal expected",
    "Operator expected",
    "'|' expected",
    "Keyword not allowed here",
    "Variable expected",
    "This expression cannot be assigned to",
    "',' or end of line expected",
    "Invalid label encountered",
    "Incompatible types",
    "Label or '}' expected",
    "Duplicate variable declaration",
    "ELSEIF before IF is not allowed",
    "ELSE or ELSEIF after ELSE is not allowed",
    "ELSE before IF is not allowed",
    "ENDIF before IF is not allowed",
    "ENDIF expected after IF",
    "Invalid parameter",
    "Setting identifier expected",
    "Invalid setting",
    "'=' expected",
    "Nesting of PARAM is not allowed",
    "Identifier expected",
    "ENDPARAM before PARAM is not allowed",
    "ENDPARAM expected after PARAM",
    "MIN value is larger than MAX value",
    "Invalid function",
    "Nesting of FUNC is not allowed",
    "ENDFUNC before FUNC is not allowed",
    "ENDFUNC expected after FUNC",
    "ENDWHILE before WHILE is not allowed",
    "ENDWHILE expected after WHILE",
    "UNTIL before REPEAT is not allowed",
    "UNTIL expected after REPEAT",
    "String value expected",
    "Predefined symbol is not readable",
    "Predefined symbol is not writeable",
    "Function expected",
    "']' expected",
    "Invalid array reference",
    "Constant expression expected",
    "Global variables are read-only here",
    "Parameters are read-only in global sections",
    "PARAM expected after type keyword",
    "Enumerated parameter expected",
    "Invalid value for this enumerated parameter",
    "Invalid number of function arguments",
    "Nesting of HEADING is not allowed",
    "ENDHEADING before HEADING is not allowed",
    "ENDHEADING expected after HEADING",
    "Invalid compiler directive",
    "$ELSE without $IFDEF is not allowed",
    "$ELSE after $ELSE is not allowed",
    "$ENDIF without $IFDEF is not allowed",
    "$ENDIF expected after $IFDEF",
    "Parameters are not allowed here",
    "RETURN not allowed outside function",
    "Return expression expected",
    "Return expression not allowed",
    "Argument type expected",
    "Variable must be declared first",
    "Illegal assignment for const function",
    "Call to non-const global function not allowed here",
    "Parameters are read-only inside functions",
    "Dynamic array variable expected",
    "Cannot find class declaration",
    "Declaration not allowed here",
    "Field or method name expected",
    "Field or method declaration expected",
    "Field or method is not accessible",
    "Duplicate function declaration",
    "Invalid constructor declaration",
    "Invalid method override",
    "Static or inherited method expected",
    "Cannot cast this expression",
    "Circular inheritance is not allowed",
    "Imported file not found in search paths",
    "Circular parameter usage is not allowed",
};

// The size comes from the last code, so the texts have to stand in the order of the codes. A
// missing text would leave a null pointer at the end, from which TableText cannot build a string.
constexpr std::array<const char*, cwInvalidSetting + 1> WarningTexts = {
    "",
    "Result of expression is ignored.",
    "Variable has not been declared.",
    "Variable is declared but never used.",
    "Variable is written to but never read back.",
    "Implicit conversion from boolean expression.",
    "Implicit conversion to boolean expression.",
    "Parameters should not be written to.",
    "Imaginary part of complex numbers is ignored.",
    "Variable might not have been initialized.",
    "Keyword not allowed here.",
    "Duplicate parameter definition",
    "Duplicate setting",
    "Plug-in parameter base class should have a constructor",
    "Invalid setting",
};

constexpr std::array<const char*, reStackOverflow + 1> RunTimeErrorTexts = {
    "",
    "Array index out of bounds.",
    "Arrays are not compatible.",
    "Null object reference access",
    "Storage exceeds available memory",
    "Out of memory",
    "Stack overflow",
};

// A code past the end gives an empty text. A negative code does too, since as unsigned it becomes
// a very large number.
template <size_t N>
std::string TableText(const std::array<const char*, N>& Table, unsigned Code) {
  return Code < N ? std::string(Table[Code]) : std::string();
}

constexpr int32_t DefaultRunTimeMessageCount = 100;
constexpr int32_t MinRunTimeMessageCount = 10;
constexpr int32_t MaxRunTimeMessageCount = 1000000;

// Position ids decode as Number * 1024 + index.
constexpr int32_t PosListCapacity = TErrorPosList::Capacity;

}  // namespace

std::string CompileErrorText(TCompileError Code) { return TableText(CompileErrorTexts, Code); }
std::string WarningText(TCompileWarning Code) { return TableText(WarningTexts, Code); }
std::string RunTimeErrorText(TRunTimeError Code) { return TableText(RunTimeErrorTexts, Code); }

// ECompileError

namespace {

// A free function, since the text has to be complete before the Exception base is built. "Invalid
// setting" with the extra "angle" gives "Invalid setting: angle".
std::string CompileErrorMessage(TCompileError Code, const std::string& Extra) {
  std::string Text = CompileErrorText(Code);
  if (!Extra.empty()) Text += ": " + Extra;
  return Text;
}

}  // namespace

ECompileError::ECompileError(TCompileError Code, const TSourcePosition& Position, const std::string& Extra)
    : Exception(CompileErrorMessage(Code, Extra)), FCode(Code), FPosition(Position) {}

// The first description that is not empty stays; later calls change nothing.
void ECompileError::SetDescriptionIfEmpty(const std::string& Description) {
  if (FDescription.empty()) FDescription = Description;
}

std::string ECompileError::ChooseDescription(const std::string& Description, const std::string& Default) {
  return Description.empty() ? Default : Description;
}

// TCompilerMessage

TCompilerMessage::TCompilerMessage(TCompilerMessageSpecifier Kind, const TSourcePosition& Position,
                                   const std::string& Text, const std::string& Description)
    : FDescription(Description), FPosition(Position), FKind(Kind), FText(Text) {}

std::unique_ptr<TCompilerMessage> TCompilerMessage::CreateError(TCompileError Code, const TSourcePosition& Position,
                                                                const std::string& Text,
                                                                const std::string& Description) {
  std::unique_ptr<TCompilerMessage> Message(new TCompilerMessage(cmError, Position, Text, Description));
  Message->FErrorCode = Code;
  return Message;
}

std::unique_ptr<TCompilerMessage> TCompilerMessage::CreateRunTime(TRunTimeError Code, const TSourcePosition& Position,
                                                                  const std::string& Text,
                                                                  const std::string& Description) {
  std::unique_ptr<TCompilerMessage> Message(new TCompilerMessage(cmRunTimeMessage, Position, Text, Description));
  Message->FRunTimeError = Code;
  return Message;
}

std::unique_ptr<TCompilerMessage> TCompilerMessage::CreateWarning(TCompileWarning Code,
                                                                  const TSourcePosition& Position,
                                                                  const std::string& Text,
                                                                  const std::string& Description) {
  std::unique_ptr<TCompilerMessage> Message(new TCompilerMessage(cmWarning, Position, Text, Description));
  Message->FWarning = Code;
  return Message;
}

// TErrorPosList

TErrorPosList::TErrorPosList(TErrorManager* Manager, int32_t Number, std::string Description)
    : FManager(Manager), FDescription(std::move(Description)), FNumber(Number) {
  FPositions.reserve(PosListCapacity);
}

// Gives the number back for reuse, so no position id of this list may be in use any more. FManager
// is null when the manager went first. A following list in FNext is destroyed with this one and
// gives back its own number.
TErrorPosList::~TErrorPosList() {
  if (FManager != nullptr) FManager->ReleasePosList(FNumber);
}

// The third position of list 2 gets the id 2 * 1024 + 2 = 2050. Once a list is full, further
// positions go to FNext, whose own number lets their ids be resolved without this list.
int32_t TErrorPosList::AddPosition(const TSourcePosition& Position) {
  // A run of equal positions shares one id; only the last entry is compared. The test comes before
  // the one for a full list, so a repeat of the last entry starts no new list.
  if (FCount > 0 && FPositions[FCount - 1] == Position) return FNumber * PosListCapacity + int32_t(FCount) - 1;
  if (FCount == uint32_t(PosListCapacity)) {
    if (!FNext) {
      if (FManager == nullptr) throw EInternalCompilerError("TErrorPosList.AddPosition: List is full");
      FNext = FManager->NewPosList(FDescription);
    }
    return FNext->AddPosition(Position);
  }
  FPositions.push_back(Position);
  ++FCount;
  return FNumber * PosListCapacity + int32_t(FCount) - 1;
}

// Uses the index part only, so the caller must have picked the right list: 2050 % 1024 is 2, the
// third entry. An index without an entry, or a negative one, gives an empty position.
TSourcePosition TErrorPosList::GetPosition(int32_t Id) const {
  const int32_t Index = Id % PosListCapacity;
  if (Index < 0 || uint32_t(Index) >= FCount) return TSourcePosition{};
  return FPositions[size_t(Index)];
}

// TErrorManager

TErrorManager::TErrorManager() = default;

TErrorManager::~TErrorManager() {
  ClearMessagesLocked();
  // The position lists belong to their code images; a list that outlives the
  // manager must not reach back into it.
  for (TErrorPosList* List : FPosLists)
    if (List != nullptr) List->FManager = nullptr;
}

bool TErrorManager::GetGenerateWarnings() {
  const TConfigManager* Config = GetConfigManager();
  return Config != nullptr && Config->GetGeneral() != nullptr && Config->GetGeneral()->GenerateWarnings;
}

// Read anew for each run-time message, so a changed setting counts at once. A setting of 3 becomes
// 10, and 5000000 becomes 1000000.
int32_t TErrorManager::GetRunTimeMessageLimit() {
  const TConfigManager* Config = GetConfigManager();
  if (Config == nullptr || Config->GetGeneral() == nullptr) return DefaultRunTimeMessageCount;
  return std::clamp(Config->GetGeneral()->RunTimeMessageCount, MinRunTimeMessageCount, MaxRunTimeMessageCount);
}

// The caller holds the lock and, on true, calls Notify once it is released. Changed is worked out
// before the assignments, as afterwards nothing would differ. Setting the same object and
// description again keeps the messages.
bool TErrorManager::SetSourceLocked(TObject* Obj, const std::string& Description) {
  const bool Changed = Obj != FSource || Description != FSourceDescription;
  FSource = Obj;
  FSourceDescription = Description;
  if (Changed) ClearMessagesLocked();
  return Changed;
}

void TErrorManager::SetSource(TObject* Obj, const std::string& Description) {
  bool Changed;
  {
    std::lock_guard Guard(*this);
    Changed = SetSourceLocked(Obj, Description);
  }
  if (Changed) Notify();
}

bool TErrorManager::SetSourceIfNone(TObject* Obj, const std::string& Description) {
  {
    // Test and change in one locked scope, so that a source set meanwhile by
    // another thread is kept.
    std::lock_guard Guard(*this);
    if (FSource != nullptr || Obj == nullptr) return false;
    SetSourceLocked(Obj, Description);
  }
  // No test is needed here: the source went from null to an object, which is always a change.
  Notify();
  return true;
}

// Has to be called when the object goes away, or GetSource would hand out a dead pointer and a new
// object at the same address would pass for the source.
void TErrorManager::SourceDestroyed(TObject* Obj) {
  bool Changed = false;
  {
    // Test and change in one locked scope, so that a source set meanwhile by
    // another thread is not dropped.
    std::lock_guard Guard(*this);
    if (Obj == FSource) Changed = SetSourceLocked(nullptr, std::string());
  }
  if (Changed) Notify();
}

// The count goes back to 0 from -1 too, so run-time messages are accepted again after the limit
// was hit.
void TErrorManager::ClearMessagesLocked() {
  FMessages.clear();
  FRunTimeCount = 0;
}

// Sends no notification, unlike ClearRunTimeMessages.
void TErrorManager::ClearMessages() {
  std::lock_guard Guard(*this);
  ClearMessagesLocked();
}

void TErrorManager::ClearRunTimeMessages() {
  {
    std::lock_guard Guard(*this);
    // Runs backwards, since an erase shifts only the entries behind it, which are already visited.
    for (size_t I = FMessages.size(); I-- > 0;)
      if (FMessages[I]->GetKind() == cmRunTimeMessage) FMessages.erase(FMessages.begin() + std::ptrdiff_t(I));
    FRunTimeCount = 0;
  }
  Notify();
}

// Old messages go without a notification; EndCompile sends one when the compile is over.
void TErrorManager::BeginCompile(TObject* Obj) {
  std::lock_guard Guard(*this);
  if (Obj == FSource) ClearMessagesLocked();
}

// This also announces the warnings, as AddWarning does not notify by itself.
void TErrorManager::EndCompile(TObject* Obj) {
  bool IsSource;
  {
    std::lock_guard Guard(*this);
    IsSource = Obj == FSource;
  }
  if (IsSource) Notify();
}

void TErrorManager::AddError(TObject* Obj, TCompileError Code, const TSourcePosition& Position,
                             const std::string& Text, const std::string& Description) {
  {
    std::lock_guard Guard(*this);
    if (Obj != FSource) return;
    FMessages.push_back(TCompilerMessage::CreateError(Code, Position, Text, Description));
  }
  Notify();
}

void TErrorManager::AddWarning(TObject* Obj, TCompileWarning Code, const TSourcePosition& Position,
                               const std::string& Description) {
  std::lock_guard Guard(*this);
  if (Obj != FSource || !GetGenerateWarnings()) return;
  auto Before = std::find_if(FMessages.begin(), FMessages.end(), [&](const std::unique_ptr<TCompilerMessage>& M) {
    const TSourcePosition& P = M->GetPosition();
    return P.Line > Position.Line || (P.Line == Position.Line && P.Column >= Position.Column);
  });
  FMessages.insert(Before, TCompilerMessage::CreateWarning(Code, Position, WarningText(Code), Description));
}

// Expects the lock to be held and answers whether a message was stored, so that the caller knows
// whether to notify. A PosId of -1 means that the given description and position count.
bool TErrorManager::AddRunTimeMessage(TObject* Obj, int32_t PosId, const std::string& Description,
                                      const TSourcePosition& Position, const std::string& Text,
                                      TRunTimeError Code) {
  std::string UsedDescription = Description;
  TSourcePosition UsedPosition = Position;
  if (PosId != -1) {
    // An id of a list that no longer exists (or never did) keeps the given
    // description and position rather than reading a freed list.
    const int32_t Number = PosId / PosListCapacity;
    // Id 2050 leads to list 2, whose GetPosition takes entry 2. The sign needs its own test, since
    // -5 / 1024 is 0 and would pass for list 0.
    if (PosId >= 0 && size_t(Number) < FPosLists.size() && FPosLists[size_t(Number)] != nullptr) {
      const TErrorPosList* List = FPosLists[size_t(Number)];
      UsedDescription = List->GetDescription();
      UsedPosition = List->GetPosition(PosId);
    }
  }

  const bool AnyObject = Code == reNullObjectReferenceAccess || Code == reStorageExceeded ||
                         Code == reOutOfMemory || Code == reStackOverflow;
  // A count of -1 means that the closing note was stored, and it shuts out every further message
  // until the count is reset.
  if (!(AnyObject || Obj == FSource) || FRunTimeCount == -1) return false;

  // The count is compared before it is raised. With a limit of 100, counts 0 to 100 still store
  // their message; at 101 the note takes the place of the message, and the count becomes -1.
  if (FRunTimeCount > GetRunTimeMessageLimit()) {
    FMessages.push_back(TCompilerMessage::CreateRunTime(reNone, UsedPosition, "Too many messages.", UsedDescription));
    FRunTimeCount = -1;
  } else {
    FMessages.push_back(TCompilerMessage::CreateRunTime(Code, UsedPosition, Text, UsedDescription));
    ++FRunTimeCount;
  }
  return true;
}

void TErrorManager::AddRunTimeError(TObject* Obj, int32_t PosId, TRunTimeError Code) {
  bool Added;
  {
    std::lock_guard Guard(*this);
    Added = AddRunTimeMessage(Obj, PosId, std::string(), TSourcePosition{}, RunTimeErrorText(Code), Code);
  }
  if (Added) Notify();
}

void TErrorManager::AddRunTimeErrorAt(TObject* Obj, const std::string& Description, const TSourcePosition& Position,
                                      TRunTimeError Code) {
  bool Added;
  {
    std::lock_guard Guard(*this);
    Added = AddRunTimeMessage(Obj, -1, Description, Position, RunTimeErrorText(Code), Code);
  }
  if (Added) Notify();
}

void TErrorManager::AddRunTimeText(TObject* Obj, int32_t PosId, const std::string& Text) {
  bool Added;
  {
    std::lock_guard Guard(*this);
    Added = AddRunTimeMessage(Obj, PosId, std::string(), TSourcePosition{}, Text, reNone);
  }
  if (Added) Notify();
}

// Takes the first free entry before growing the table, so a released number is used again: with
// lists 0 to 2 and 1 released, the next list is 1. The table holds plain pointers, and the caller
// owns the list.
std::unique_ptr<TErrorPosList> TErrorManager::NewPosList(const std::string& Description) {
  std::lock_guard Guard(*this);
  auto Free = std::find(FPosLists.begin(), FPosLists.end(), nullptr);
  const auto Number = static_cast<int32_t>(Free - FPosLists.begin());
  auto List = std::make_unique<TErrorPosList>(this, Number, Description);
  if (Free == FPosLists.end())
    FPosLists.push_back(List.get());
  else
    *Free = List.get();
  return List;
}

void TErrorManager::ReleasePosList(int32_t Number) {
  // Locked although the list's owner guarantees that no message refers to it
  // any more: a NewPosList on another thread may be growing the entries.
  std::lock_guard Guard(*this);
  // The entry is emptied and not removed, because the numbers of the other lists are their places
  // in the table.
  if (Number >= 0 && size_t(Number) < FPosLists.size()) FPosLists[size_t(Number)] = nullptr;
}

int32_t TErrorManager::GetMessageCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FMessages.size());
}

// Returns a copy, which stays usable after the message is cleared from the list.
TCompilerMessage TErrorManager::GetMessage(int32_t Index) {
  std::lock_guard Guard(*this);
  if (Index < 0 || size_t(Index) >= FMessages.size())
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return *FMessages[size_t(Index)];
}

TObject* TErrorManager::GetSource() {
  std::lock_guard Guard(*this);
  return FSource;
}

std::string TErrorManager::GetSourceDescription() {
  std::lock_guard Guard(*this);
  return FSourceDescription;
}

// Gives -1 once the limit was passed, so it is not always a number of messages.
int32_t TErrorManager::GetRunTimeCount() {
  std::lock_guard Guard(*this);
  return FRunTimeCount;
}

// The one manager is built at the first call, and the language lets only one thread build it;
// callers must not delete it.
TErrorManager* GetErrorManager() {
  static TErrorManager Manager;
  return &Manager;
}
