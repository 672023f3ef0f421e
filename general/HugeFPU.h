#pragma once
// Software floating-point unit: an x87-like stack of eight arbitrary-precision
// registers that generated formula code drives. ST(i) is Registers[Top + i];
// a push writes Registers[Top - 1] and lowers Top; Top = 8 is the empty stack.
//
// The entry points are static member functions that take the processor first,
// so that generated code can call them through plain function addresses.
// None of them checks the stack bounds: the calling code keeps track of the
// depth (CanPush, CanPop and IsValidRegister serve such checks).
//
// No memory is allocated while formulas run at the registers' precision: the
// registers, the pool of work values and the constants 1, 2 and 3 live as long
// as the processor, and all of them share one double-length work buffer (only
// one product or square runs at a time within a processor).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "general/HugeMath.h"

KX_DECLARE_EXCEPTION(EHugeProcessorError, EHugeError);

enum THugeConst : uint8_t { hcOne, hcTwo, hcThree };

class THugeProcessor;

// Register and work value of a processor: takes the processor's work buffer,
// preset constants and pooled work values instead of allocating its own.
class TProcessorFloat : public THugeFloatMath {
public:
  TProcessorFloat(THugeProcessor* Processor, int32_t Precision);
  ~TProcessorFloat() override;

  THugeProcessor* GetProcessor() const { return FProcessor; }

  THugeFloatBase* GetConstantOne() override;
  THugeFloatBase* GetConstantTwo() override;
  THugeFloatBase* GetConstantThree() override;
  void ReleaseConstant(THugeFloatBase* Value) override;
  THugeFloatOper* AcquireOperTemporary() override;
  void ReleaseOperTemporary(THugeFloatOper* Value) override;
  THugeFloatMath* AcquireMathTemporary() override;
  void ReleaseMathTemporary(THugeFloatMath* Value) override;

protected:
  void AllocateWorkBuffer() override;
  void FreeWorkBuffer() override;

private:
  THugeFloatBase* GetPreset(THugeConst Which, int32_t Value);

  THugeProcessor* FProcessor;
};

class THugeProcessor : public TObject {
public:
  static constexpr int32_t RegisterCount = 8;
  // The deepest nesting of the functions: arcsine or arccosine (2) around the
  // two-argument arctangent around the arctangent (4) around a sine or cosine
  // (4) around a reciprocal (2).
  static constexpr int32_t TemporaryCount = 12;

  explicit THugeProcessor(int32_t Precision);
  THugeProcessor(const THugeProcessor&) = delete;
  THugeProcessor& operator=(const THugeProcessor&) = delete;
  ~THugeProcessor() override;

  int32_t GetPrecision() const { return FPrecision; }
  int32_t GetTop() const { return FTop; }
  int32_t GetTempIndex() const { return FTempIndex; }
  // ST(I), for the run-time routines and tests.
  TProcessorFloat& ST(int32_t I) const { return *FRegisters[FTop + I]; }

  // Served to the registers and work values (TProcessorFloat).
  uint64_t* GetWorkBuffer() const { return FWorkBuffer.get(); }
  THugeFloatBase* GetConstant(THugeConst Which) const { return FConstants[Which].get(); }
  bool IsConstant(const THugeFloatBase* Value) const;
  // Strictly LIFO and unchecked against the pool size in release builds.
  TProcessorFloat* AcquireTemporary(int32_t Count);
  void ReleaseTemporary();

  // ---- entry points (processor first)
  static void Init(THugeProcessor* P);
  static bool IsValidRegister(THugeProcessor* P, int32_t I);
  static bool CanPush(THugeProcessor* P);
  static bool CanPop(THugeProcessor* P);
  // A new precision rebuilds every register and empties the stack.
  static void SetPrecision(THugeProcessor* P, int32_t Digits);

  static void LoadRegister(THugeProcessor* P, int32_t I);
  static void Load(THugeProcessor* P, const THugeFloatBase* Value);  // nullptr pushes zero
  static void LoadInteger(THugeProcessor* P, int32_t N);
  static void LoadExtended(THugeProcessor* P, long double X);  // raises EHugeError for an unnormal
  static void LoadZero(THugeProcessor* P);
  static void LoadOne(THugeProcessor* P);
  static void LoadPi(THugeProcessor* P);
  static void LoadE(THugeProcessor* P);

  static void StoreRegister(THugeProcessor* P, int32_t I);
  static void StorePopRegister(THugeProcessor* P, int32_t I);
  static void Store(THugeProcessor* P, THugeFloatBase* Value);     // nullptr does nothing
  static void StorePop(THugeProcessor* P, THugeFloatBase* Value);  // pops also for nullptr
  static void Pop(THugeProcessor* P);
  static void Exchange(THugeProcessor* P, int32_t I);
  static void RotateStack(THugeProcessor* P, int32_t N);
  static long double StoreExtended(THugeProcessor* P);
  static void StoreText(THugeProcessor* P, std::string& Text);
  static void StoreHexText(THugeProcessor* P, std::string& Text);
  static bool IsInfinite(THugeProcessor* P);
  static bool IsNaN(THugeProcessor* P);

  // ST(0) := ST(0) op ST(i); the Rev forms ST(0) := ST(i) op ST(0).
  static void AddRegister(THugeProcessor* P, int32_t I);
  static void SubRegister(THugeProcessor* P, int32_t I);
  static void MulRegister(THugeProcessor* P, int32_t I);
  static void DivRegister(THugeProcessor* P, int32_t I);
  static void SubRevRegister(THugeProcessor* P, int32_t I);
  static void DivRevRegister(THugeProcessor* P, int32_t I);
  // ST(i) := ST(i) op ST(0); the Rev forms ST(i) := ST(0) op ST(i).
  static void AddToRegister(THugeProcessor* P, int32_t I);
  static void SubFromRegister(THugeProcessor* P, int32_t I);
  static void MulToRegister(THugeProcessor* P, int32_t I);
  static void DivToRegister(THugeProcessor* P, int32_t I);
  static void SubRevToRegister(THugeProcessor* P, int32_t I);
  static void DivRevToRegister(THugeProcessor* P, int32_t I);
  // As the To forms, then pop.
  static void AddPop(THugeProcessor* P, int32_t I);
  static void SubPop(THugeProcessor* P, int32_t I);
  static void MulPop(THugeProcessor* P, int32_t I);
  static void DivPop(THugeProcessor* P, int32_t I);
  static void SubRevPop(THugeProcessor* P, int32_t I);
  static void DivRevPop(THugeProcessor* P, int32_t I);
  // ST(i) := ST(i) op Value; the Rev forms ST(i) := Value op ST(i).
  static void AddValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);
  static void SubValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);
  static void MulValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);
  static void DivValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);
  static void SubRevValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);
  static void DivRevValue(THugeProcessor* P, int32_t I, const THugeFloatBase* Value);

  // Complex numbers take two adjacent registers: real part in ST(i), imaginary
  // part in ST(i+1). ComplexMulPop and ComplexSqr use Registers[Top - 1] as
  // scratch, so at most 7 values may be on the stack.
  static void ComplexAddPop(THugeProcessor* P);
  static void ComplexMul2(THugeProcessor* P);
  static void ComplexMulPop(THugeProcessor* P);
  static void ComplexSqr(THugeProcessor* P);

  static int32_t CompareRegister(THugeProcessor* P, int32_t I);
  static int32_t CompareValue(THugeProcessor* P, const THugeFloatBase* Value);
  static int32_t CompareValuePop(THugeProcessor* P, const THugeFloatBase* Value);
  static int32_t Test(THugeProcessor* P);  // Sign of ST(0)

  static void Abs(THugeProcessor* P);
  static void Negate(THugeProcessor* P);
  static void Mul2(THugeProcessor* P);
  static void Half(THugeProcessor* P);
  static void Sqr(THugeProcessor* P);
  static void Recip(THugeProcessor* P);
  // Saturating signed 32-bit conversions of ST(0); ST(0) stays.
  static int32_t Trunc(THugeProcessor* P);
  static int32_t Round(THugeProcessor* P);
  static int32_t Ceil(THugeProcessor* P);
  static int32_t Floor(THugeProcessor* P);
  static void Frac(THugeProcessor* P);
  static void Int(THugeProcessor* P);

  static void Sqrt(THugeProcessor* P);
  static void Sin(THugeProcessor* P);
  static void Cos(THugeProcessor* P);
  static void ArcTan(THugeProcessor* P);
  static void ArcSin(THugeProcessor* P);
  static void ArcCos(THugeProcessor* P);
  static void Log(THugeProcessor* P);
  static void Exp(THugeProcessor* P);
  // The angle of (x = ST(1), y = ST(0)) replaces both; one value is popped.
  static void ArcTan2(THugeProcessor* P);

private:
  void CreateRegisters();
  void FreeRegisters();
  TProcessorFloat& Push() { return *FRegisters[FTop - 1]; }
  void Pushed() { --FTop; }
  void Popped() { ++FTop; }

  std::array<std::unique_ptr<THugeFloatBase>, 3> FConstants;
  int32_t FPrecision;
  std::array<std::unique_ptr<TProcessorFloat>, RegisterCount> FRegisters;
  int32_t FTop = RegisterCount;
  std::unique_ptr<uint64_t[]> FWorkBuffer;
  int32_t FTempIndex = 0;
  std::array<std::unique_ptr<TProcessorFloat>, TemporaryCount> FTemporaries;
};
