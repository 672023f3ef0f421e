// The x86-64 code generator: real and complex arithmetic of fpDouble as
// inline SSE2 sequences on operands in SSE registers.

#include "compiler/CompX86CodeGenerator.h"

// Until the inline sequences are linked in, every real routine runs on the
// x87 stack; values in SSE registers go there through temporaries.
bool TX86CodeGenerator::TrySSE2Sequence(TRoutine, int32_t, TVariableType) { return false; }
