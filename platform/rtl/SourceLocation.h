#pragma once
// The position in the source of a call, taken where the caller's default
// argument is evaluated: a caller writes `TSourceLocation At =
// TSourceLocation::current()` and receives the file, line and function of
// the call that left the argument out.
//
// The member names are std::source_location's, so that the two read alike;
// this class is what the code uses because std::source_location is not
// there everywhere the program is built: libstdc++ defines it only for a
// compiler with __builtin_source_location, which clang has only from
// version 15 on. The builtins used here (__builtin_FILE, __builtin_LINE,
// __builtin_FUNCTION) are g++'s and clang's alike; g++ 12 has no column.
// function_name() is the bare name of the calling function (no parameter
// list, as __func__).

#include <cstdint>

class TSourceLocation {
public:
  constexpr TSourceLocation() noexcept = default;

  static constexpr TSourceLocation current(const char* File = __builtin_FILE(),
                                           const char* Function = __builtin_FUNCTION(),
                                           uint_least32_t Line = __builtin_LINE()) noexcept {
    TSourceLocation Result;
    Result.FFile = File;
    Result.FFunction = Function;
    Result.FLine = Line;
    return Result;
  }

  constexpr const char* file_name() const noexcept { return FFile; }
  constexpr const char* function_name() const noexcept { return FFunction; }
  constexpr uint_least32_t line() const noexcept { return FLine; }

private:
  const char* FFile = "";
  const char* FFunction = "";
  uint_least32_t FLine = 0;
};
