/*
 * Checks resource streams against a resource manager made of plain tables, and the way an
 * exception that escaped reaches the application's hook. Both the manager and the hook are global
 * settings, so each fixture installs its own in SetUp and puts the previous one back in TearDown.
 * TTableResources counts loads and frees, and every resource test ends by requiring the two to
 * match.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A resource manager over a table of named byte strings in one module; it
// counts the blocks it hands out and takes back.
struct TTableResources {
  // Only its address matters: it serves as the one module handle that Find accepts.
  static inline int Module = 0;
  static inline std::map<std::string, std::string> Table;
  static inline void* ResourceModule = nullptr;
  static inline int Loaded = 0;
  static inline int Freed = 0;

  static TResourceModule GetModuleHandle() { return ResourceModule; }
  static void SetModuleHandle(TResourceModule M) { ResourceModule = M; }
  static bool Enum(TResourceModule) { return false; }
  static bool EnumNames(TResourceModule, int32_t) { return false; }
  static bool EnumLanguages(TResourceModule, int32_t, const std::string&) { return false; }
  static TResourceHandle Find(TResourceModule M, const std::string& Name, int32_t Type) {
    if (M != &Module || Type != RT_RCDATA) return nullptr;
    const auto Found = Table.find(Name);
    // The handle points at the string inside the map, so it holds only while that entry stays in
    // Table.
    return Found != Table.end() ? &Found->second : nullptr;
  }
  static TResourceHandle FindEx(TResourceModule M, int32_t Type, const std::string& Name, uint16_t) {
    return Find(M, Name, Type);
  }
  static TResourceData Load(TResourceModule, TResourceHandle R) {
    ++Loaded;
    // Each load is a separate heap copy that Free has to delete; Lock points into that copy, so
    // its bytes are gone after Free.
    return new std::string(*static_cast<const std::string*>(R));
  }
  static int64_t Size(TResourceModule, TResourceHandle R) {
    return static_cast<int64_t>(static_cast<const std::string*>(R)->size());
  }
  static const void* Lock(TResourceData D) { return static_cast<std::string*>(D)->data(); }
  static bool Unlock(TResourceData) { return true; }
  static bool Free(TResourceData D) {
    ++Freed;
    delete static_cast<std::string*>(D);
    return true;
  }
};

constexpr TResourceManager TableResourceManager = {
    &TTableResources::GetModuleHandle, &TTableResources::SetModuleHandle, &TTableResources::Enum,
    &TTableResources::EnumNames,       &TTableResources::EnumLanguages,   &TTableResources::Find,
    &TTableResources::FindEx,          &TTableResources::Load,            &TTableResources::Size,
    &TTableResources::Lock,            &TTableResources::Unlock,          &TTableResources::Free,
};

class ResourceStreamTest : public testing::Test {
protected:
  void SetUp() override {
    FSaved = SetResourceManager(&TableResourceManager);
    TTableResources::Table = {{"Help_pht", "popup help"}, {"Empty", ""}};
    TTableResources::ResourceModule = nullptr;
    // Static counters outlive a test, so they start from zero each time.
    TTableResources::Loaded = TTableResources::Freed = 0;
  }
  void TearDown() override {
    SetResourceManager(FSaved);
    // The streams are locals of the test body and already destroyed here, so a block still held is
    // one that a stream failed to give back.
    EXPECT_EQ(TTableResources::Loaded, TTableResources::Freed);
  }
  const TResourceManager* FSaved = nullptr;
};

TEST_F(ResourceStreamTest, ANilInstanceIsTheResourceModule) {
  // With no resource module set, a nil instance has nothing to fall back on.
  EXPECT_THROW(TResourceStream(nullptr, "Help_pht", RT_RCDATA), EResNotFound);
  TTableResources::ResourceModule = &TTableResources::Module;
  TResourceStream Stream(nullptr, "Help_pht", RT_RCDATA);
  ASSERT_EQ(Stream.GetSize(), 10);
  std::string Text(10, '\0');
  Stream.ReadBuffer(Text.data(), 10);
  EXPECT_EQ(Text, "popup help");
  // All 10 bytes are read, so the end shows as a count of 0 and not as an exception.
  EXPECT_EQ(Stream.Read(Text.data(), 1), 0);
  // Four back from the end of 10 is 6. Seeking before the start raises, and so does writing, as a
  // resource is read-only.
  EXPECT_EQ(Stream.Seek(-4, soEnd), 6);
  EXPECT_THROW(Stream.Seek(-1, soBeginning), EStreamError);
  EXPECT_THROW(Stream.WriteBuffer("x", 1), EStreamError);
  TResourceStream Empty(&TTableResources::Module, "Empty", RT_RCDATA);
  EXPECT_EQ(Empty.GetSize(), 0);
}

TEST_F(ResourceStreamTest, MissingResourcesRaiseNotFound) {
  struct TCase {
    TResourceModule Module;
    const char* Name;
    int32_t Type;
  };
  const TCase Cases[] = {
      {&TTableResources::Module, "Missing", RT_RCDATA},
      {&TTableResources::Module, "Help_pht", RT_BITMAP},
      {nullptr, "Help_pht", RT_RCDATA},  // no resource module
  };
  // The message names the resource alone, whether the name, the type or the module was at fault.
  for (const TCase& C : Cases) {
    try {
      TResourceStream Stream(C.Module, C.Name, C.Type);
      ADD_FAILURE() << C.Name << " " << C.Type;
    } catch (const EResNotFound& E) {
      EXPECT_EQ(E.GetMessage(), std::string("Resource ") + C.Name + " not found");
    }
  }
  // With no manager at all, even a resource that is in the table counts as not found. TearDown
  // restores the saved manager.
  SetResourceManager(nullptr);
  EXPECT_THROW(TResourceStream(&TTableResources::Module, "Help_pht", RT_RCDATA), EResNotFound);
}

// --- the application's exception handling -------------------------------------

struct TSeenException {
  static inline std::string Message;
  static inline TObject* Sender = nullptr;
  static inline int Count = 0;
  static void Hook(TObject* S, const Exception& E) {
    // Copies the text, since the exception may not outlive the handler.
    Message = E.GetMessage();
    Sender = S;
    ++Count;
  }
};

class ApplicationExceptionTest : public testing::Test {
protected:
  void SetUp() override {
    // Message and Sender keep their last values, so they mean something only after a call counted
    // in the same test.
    TSeenException::Count = 0;
    FSaved = SetApplicationExceptionHook(&TSeenException::Hook);
  }
  void TearDown() override { SetApplicationExceptionHook(FSaved); }
  TApplicationExceptionHook FSaved = nullptr;
};

TEST_F(ApplicationExceptionTest, TheHookReceivesWhatEscapedAndAbortStaysSilent) {
  TObject Sender;
  try {
    throw EReadError("Stream read error");
  } catch (...) {
    // The exception is not passed in; the call picks up the one being handled, so it has to stand
    // inside the catch block.
    ApplicationHandleException(&Sender);
  }
  EXPECT_EQ(TSeenException::Message, "Stream read error");
  EXPECT_EQ(TSeenException::Sender, &Sender);
  try {
    throw EAbort();
  } catch (...) {
    ApplicationHandleException(&Sender);
  }
  try {
    // Not one of the library's own exceptions, yet the hook takes an Exception, so it arrives as
    // one with the same text.
    throw std::runtime_error("from the library");
  } catch (...) {
    ApplicationHandleException(nullptr);
  }
  EXPECT_EQ(TSeenException::Message, "from the library");
  // Three were thrown and two counted: EAbort never reached the hook.
  EXPECT_EQ(TSeenException::Count, 2);
  // Outside a catch block there is nothing to hand on.
  ApplicationHandleException(nullptr);
  EXPECT_EQ(TSeenException::Count, 2);
}

TEST_F(ApplicationExceptionTest, WithoutAHookTheMessageGoesToStderr) {
  SetApplicationExceptionHook(nullptr);
  // Capturing has to begin before the first message is written.
  testing::internal::CaptureStderr();
  try {
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  } catch (...) {
    ApplicationHandleException(nullptr);
  }
  try {
    throw EAbort();
  } catch (...) {
    ApplicationHandleException(nullptr);
  }
  // The exact match also shows that EAbort printed nothing, not even an empty line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot focus a disabled or invisible window\n");
  EXPECT_EQ(TSeenException::Count, 0);
}

}  // namespace
