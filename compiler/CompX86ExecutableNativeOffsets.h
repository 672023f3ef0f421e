#pragma once
// The record through which a native thunk's call reaches its method (macros
// only: included by the assembly of compiler/CompX86ExecutableNative.S and
// checked against TNativeCall in compiler/CompX86ExecutableNative.cpp).

// The method's address.
#define KX_NC_METHOD 0
// Its seven integer arguments: rdi, rsi, rdx, rcx, r8, r9 and the first
// stack argument.
#define KX_NC_ARGUMENTS 8
#define KX_NC_FLAGS 64
// The method's rax.
#define KX_NC_RESULT 72
// The method's st(0), 80 bits, when it returns a real.
#define KX_NC_REAL 80
// A multiple of 16.
#define KX_NC_SIZE 96

// Flags: the thunk pushed a stack argument before it called the trampoline;
// the method returns a real on the x87 stack.
#define KX_NC_STACK_ARGUMENT 1
#define KX_NC_X87_RESULT 2
