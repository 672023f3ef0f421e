#pragma once
// The formula slot: the place in a layer into which one entry of an entry
// file is plugged and compiled (the fractal formula, the inside and outside
// colorings, each transformation of the mapping). A slot is the compiler of
// its entry; this base adds the caption and title, help file and topic, the
// precision digits, the RENDER setting, the executable image of the entry's
// GLOBAL section, and the reading and writing of the slot's parameter
// section with the "p_"/"f_" key rules, plug-in parameters and image
// parameters.
//
// Descendants call ClearFormula at the end of their own constructor (the
// compiler's update runs the slot's virtual operations, which C++ dispatches
// to the descendant only once it is constructed).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "compiler/CompClassesConfiguration.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "entries/CompPersistent.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/Types.h"

class TClassParam;
struct TCommonFractalVars;
class TExecutableCodeAssembler;
class TFormulaConstants;
class TFormulaSettingReader;
class TParam;
class TParamList;
class TRoutineAssembler;

// A file a slot needs is missing and no embedded copy stands in for it.
KX_DECLARE_EXCEPTION(EAbortException, Exception);

enum TFormulaSaveOption : uint8_t { fsSaveCaption, fsSaveRelativePaths, fsSaveFormulaUIState };
constexpr int32_t FormulaSaveOptionCount = fsSaveFormulaUIState + 1;
using TFormulaSaveOptions = TSet<TFormulaSaveOption, FormulaSaveOptionCount>;

// The base every slot kind's configuration extends: the configuration holds
// the section GLOBAL (the calculation's constants, #pi, #e and #randomrange
// readable; the calculation's values count as constants). DefaultSection
// receives the section DEFAULT (stParamSettings, setting PRECISION), not yet
// added: the caller adds its own code sections, then its own settings to
// DEFAULT, then adds DEFAULT to the configuration.
std::unique_ptr<TCompilerConfiguration> CreateFormulaSlotConfiguration(
    std::unique_ptr<TFormulaSection>& DefaultSection);

class TAbstractFormula : public TCompiler {
public:
  // Owner: the layer's container (or the mapping's list); Configuration: the
  // slot kind's, not owned; FileType: fiTransform, fiFormula, fiInside or
  // fiOutside of the program's table.
  TAbstractFormula(TAnimationContainer* Owner, TCompilerConfiguration* Configuration, TFileTypeId FileType);
  ~TAbstractFormula() override;

  // The slot's parameter section: a section label (when the reader stands
  // on one) that must fit the slot kind, "caption", "filename", "entry", the
  // slot's own keys and the parameter keys. A missing entry file without an
  // embedded copy raises EAbortException "Could not find %s"; a wrong label,
  // a bad value of the slot's own keys, or a failure applying them is the
  // reader's EInvalidParFile. Parameters that cannot be placed are reported
  // to the reader as missing and skipped.
  void LoadFromPar(TParReader& Reader) override;
  // WritePar with no options.
  void SaveToPar(TParWriter& Writer) override;
  void WritePar(TParWriter& Writer, TFormulaSaveOptions Options);

  // Selects the slot's entry (PlugIn none) or the class of a plug-in
  // parameter, in attempts: the file name as the reader resolves it, then
  // embedded copies the reader offers. None left: EAbortException "Could
  // not find %s" with the entry's description. Compile errors are reported
  // to the reader; with Strict an incompatible class raises.
  void SelectEntry(TParReader* Reader, const std::string& FileName, const std::string& EntryName,
                   TClassParam* PlugIn, bool Strict);
  // Loads the image of an image parameter; an empty name resets it. A
  // relative name is searched in the image folder and its subfolders; a file
  // that is not found and has no embedded copy raises EAbortException
  // "Could not find %s" with the file name.
  void SelectImage(TParReader* Reader, const std::string& FileName, TClassParam* Param);
  // One key beginning "p_" or "f_" into List (none: the slot's own list);
  // false for any other key. A key that cannot be placed is reported missing
  // (once) and answered true.
  bool ReadParamItem(TParReader& Reader, const std::string& Key, TParamList* List = nullptr);
  // The parameters of List under the keys "p_" + Prefix + name.
  void WriteParams(TParWriter& Writer, TParamList* List, TFormulaSaveOptions Options, const std::string& Prefix);
  // A plug-in parameter alone, as a "plugin" section.
  void ReadPlugInPar(TParReader& Reader, TClassParam* Param);
  void WritePlugInPar(TParWriter& Writer, TClassParam* Param);

  // Report a change when the text differs.
  void SetCaption(const std::string& Value);
  void SetTitle(const std::string& Value);
  void SetDataSize(int32_t Value) { FDataSize = Value; }
  bool HasHelp() const { return !FHelpFile.empty(); }

  // The name, or "plug-in name/sub-path" for a parameter of a plug-in
  // parameter's sub-parameters; empty when the list does not hold it.
  std::string GetParamPath(TParam* Param);
  // The reverse; none when any step fails.
  TParam* FindParamByPath(const std::string& Path);
  // Copies both into the slot's own inside one update.
  void AssignConfiguration(TFloatConfiguration* FloatConfiguration, TFormulaConstants* Constants);
  // Runs the GLOBAL code on a fractal-variable record whose field at
  // GetInstanceOffset points to the slot's instance data block.
  void ExecuteGlobal(TCommonFractalVars* Vars);
  // Clears Image and, with a block, builds one entry from it: prologue (a
  // called frame with WithFrame, else the image's entry prologue), the slot's
  // instance pointer, the block's code, the formula's instance pointer again
  // for a framed entry, epilogue and return.
  void LinkSectionCode(TExecutableCodeAssembler* Image, TRoutineAssembler* Code, bool WithFrame);
  // Path without its folder with fsSaveRelativePaths, else unchanged.
  static std::string MakeStoredFileName(const std::string& Path, TFormulaSaveOptions Options);

  const std::string& GetCaption() const { return FCaption; }
  const std::string& GetTitle() const { return FTitle; }
  const std::string& GetHelpFile() const { return FHelpFile; }
  const std::string& GetHelpTopic() const { return FHelpTopic; }
  int32_t GetDataSize() const { return FDataSize; }
  int32_t GetPrecisionDigits() const { return FPrecisionDigits; }
  bool GetRender() const { return FRender; }
  bool GetUsesImageParameter() const { return FUsesImageParameter; }
  // Written by a calculation thread that ran out of memory or stack, read
  // by the layer: relaxed atomic accesses.
  TRunTimeError GetRunTimeError() const {
    return std::atomic_ref<TRunTimeError>(const_cast<TRunTimeError&>(FRunTimeError)).load(std::memory_order_relaxed);
  }
  void SetRunTimeError(TRunTimeError Value) {
    std::atomic_ref<TRunTimeError>(FRunTimeError).store(Value, std::memory_order_relaxed);
  }
  TFileTypeId GetFileTypeId() const { return FFileTypeId; }
  const TFileType* GetFileType() const;
  // None when no executable image class is installed.
  TExecutableCodeAssembler* GetGlobalCode() const { return FGlobalCode.get(); }

  // Takes PRECISION (negative: 0); other names are the descendant's.
  void ApplySetting(const std::string& Name, TConstant* Value) override;

protected:
  // LoadFromPar with Field (a default of the slot's own keys) set to Value
  // while the section is read; the previous value comes back afterwards,
  // also when reading fails.
  template <class T>
  void LoadFromParWith(TParReader& Reader, T& Field, T Value) {
    const T Previous = Field;
    Field = Value;
    try {
      LoadFromPar(Reader);
    } catch (...) {
      Field = Previous;
      throw;
    }
    Field = Previous;
  }

  // Links GLOBAL without frame and takes the data size, the image-parameter
  // flag and the run-time error.
  void CodeCompiled() override;
  // The DEFAULT section's settings through ReadDefaultSettings; an unread
  // setting is the compile error ceInvalidSetting.
  void ReadSettings() override;
  // Applies the slot's own keys kept as text while reading.
  virtual void ReadAnimatedValues(TParReader& Reader) = 0;
  // The position of the slot kind's instance pointer in the fractal-variable
  // record.
  virtual int32_t GetInstanceOffset() = 0;
  // The slot's own keys to their defaults before a section is read.
  virtual void ResetSettings() = 0;
  // TITLE, HELPFILE, HELPTOPIC, RENDER, RATING; the precision digits to 0.
  virtual void ReadDefaultSettings(TFormulaSettingReader& Settings);
  // One of the slot's own keys (the reader holds its value).
  virtual void ReadParSettings(TParReader& Reader, const std::string& Key) = 0;
  virtual void WriteParSettings(TParWriter& Writer) = 0;

  void SetPrecisionDigits(int32_t Value) { FPrecisionDigits = Value < 0 ? 0 : Value; }

private:
  // Reads the value of a key's name (prefix removed) into List; false when
  // it cannot be placed.
  bool ReadParamValue(TParReader& Reader, const std::string& Name, TParamCategory Category, TParamList* List);

  std::string FCaption;
  int32_t FDataSize = 0;
  int32_t FPrecisionDigits = 0;
  TFileTypeId FFileTypeId;
  std::unique_ptr<TExecutableCodeAssembler> FGlobalCode;
  bool FUsesImageParameter = false;
  std::string FHelpFile;
  std::string FHelpTopic;
  std::string FTitle;
  bool FRender = true;
  TRunTimeError FRunTimeError = reNone;
};
