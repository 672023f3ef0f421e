#pragma once
// A recording stand-in for the compiler back end: every Generate is logged
// (which back end, program, parameter list, parameter code and flags) and
// nothing is generated. TRecordingBackEndScope installs it as the maker of
// back ends for one test and restores the maker found before.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompBackEnd.h"
#include "compiler/CompFrontEnd.h"
#include "compiler/CompParametersValues.h"
#include "tests/support/compiler/NullBackEndTestSupport.h"

class TRecordingBackEnd;

struct TGenerateCall {
  TRecordingBackEnd* BackEnd = nullptr;
  // None for the empty program.
  ICompilerFrontEnd* Context = nullptr;
  TParamList* Params = nullptr;
  // The parameter count at the call (-1 without a list).
  int32_t ParamCount = -1;
  TParamBackEndList* ParamBackEnds = nullptr;
  uint32_t Flags = 0;
};

class TRecordingBackEnd : public TNullBackEnd {
public:
  TRecordingBackEnd(TLinkContext* LinkContext, ISettingExpressionContext* SettingContext)
      : FLinkContext(LinkContext), FSettingContext(SettingContext) {
    ++MadeCount();
  }

  static std::unique_ptr<TCompilerBackEnd> Make(TLinkContext* LinkContext, ISettingExpressionContext* Context) {
    return std::make_unique<TRecordingBackEnd>(LinkContext, Context);
  }
  // Every Generate of every recording back end, in order.
  static std::vector<TGenerateCall>& Log() {
    static std::vector<TGenerateCall> Calls;
    return Calls;
  }
  static int32_t& MadeCount() {
    static int32_t Count = 0;
    return Count;
  }
  // While set, Generate logs the call and then raises EInternalCompilerError.
  static bool& FailGenerate() {
    static bool Fail = false;
    return Fail;
  }

  void Generate(ICompilerFrontEnd* Context, TParamList* Params, TParamBackEndList* ParamBackEnds,
                uint32_t Flags) override {
    Log().push_back(TGenerateCall{this, Context, Params, Params != nullptr ? Params->GetCount() : -1,
                                  ParamBackEnds, Flags});
    ++FGenerateCount;
    if (FailGenerate()) throw EInternalCompilerError("generation failed on purpose");
  }

  int32_t GetGenerateCount() const { return FGenerateCount; }
  TLinkContext* GetLinkContext() const { return FLinkContext; }
  ISettingExpressionContext* GetSettingContext() override { return FSettingContext; }

private:
  TLinkContext* FLinkContext;
  ISettingExpressionContext* FSettingContext;
  int32_t FGenerateCount = 0;
};

class TRecordingBackEndScope {
public:
  TRecordingBackEndScope() : FOld(SetCompilerBackEndMaker(&TRecordingBackEnd::Make)) {
    TRecordingBackEnd::Log().clear();
    TRecordingBackEnd::MadeCount() = 0;
    TRecordingBackEnd::FailGenerate() = false;
  }
  ~TRecordingBackEndScope() {
    SetCompilerBackEndMaker(FOld);
    TRecordingBackEnd::Log().clear();
    TRecordingBackEnd::FailGenerate() = false;
  }
  TRecordingBackEndScope(const TRecordingBackEndScope&) = delete;
  TRecordingBackEndScope& operator=(const TRecordingBackEndScope&) = delete;

private:
  TCompilerBackEndMaker FOld;
};
