#pragma once
// What every animated value shares: the key (a time on the timeline, the frame
// derived from it, the curves into and out of it), the animated object with
// its ordered key list, the search for the keys around a frame, the editing
// rules that turn an edit into a key while recording, key scaling, the change
// protocol towards the owner and the controller, and the text form of an
// animated value (plain value, or keys with times and curve letters).
//
// An edit never stores the current value directly: it changes keys (or the
// value key of an unanimated value), and the current value always follows
// from the keys by interpolation at the controller's current frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "general/CommonClasses.h"
#include "platform/rtl/Types.h"

class TAnimatedObject;

// One key of an animated value; the value itself lives in the key class of
// each kind. A key is listed (Index >= 0) in exactly one key list, or is the
// value key of its owner (Index -1 for ever). Only listed keys count in the
// controller's per-frame key marks.
class TAnimationKey : public TOwnedObject, public IAnimationKey {
public:
  // Curves start smooth when the owner can interpolate, else as steps. The
  // key class of a kind copies the owner's current value (InitValue) at the
  // end of its own constructor.
  explicit TAnimationKey(TAnimatedObject* Owner);
  ~TAnimationKey() override;
  TAnimationKey(const TAnimationKey&) = delete;
  TAnimationKey& operator=(const TAnimationKey&) = delete;

  int32_t GetFrame() override { return FFrame; }
  TAnimationCurve GetCurveIn() override { return FCurveIn; }
  int32_t GetTime() override { return FTime; }
  TAnimationCurve GetCurveOut() override { return FCurveOut; }
  // The time becomes the time of the frame.
  void SetFrame(int32_t Frame) override;
  // A step into this key makes the previous key's out-curve a step; another
  // curve lifts a step there. The two sides of a segment so agree on holding.
  void SetCurveIn(TAnimationCurve Curve) override;
  void SetTime(int32_t Time) override;
  // The mirror of SetCurveIn for the next key's in-curve.
  void SetCurveOut(TAnimationCurve Curve) override;

  // Copies the owner's current value into the key.
  virtual void InitValue() = 0;

  int32_t GetIndex() const { return FIndex; }
  // The first index a key receives marks its frame in the controller.
  void SetIndex(int32_t Index);
  // The frame of the key's time at the controller's current frame rate.
  void UpdateFrame();
  TAnimatedObject* GetOwner() const { return FOwner; }

private:
  bool IsListed() const { return FIndex != -1; }

  int32_t FFrame = 1;
  int32_t FIndex = -1;
  TAnimationCurve FCurveIn;
  TAnimatedObject* FOwner;
  int32_t FTime = 0;
  TAnimationCurve FCurveOut;
};

// What changed since the last notification: keys or their values, the
// current value, and whether the change comes from an edit or from reading
// the text form (such changes reach only the owner, which records its own
// undo step).
enum TAnimationChangeFlag : uint8_t { cfKeys, cfValue, cfEdit };
constexpr int32_t AnimationChangeFlagCount = cfEdit + 1;
using TAnimationChangeFlags = TSet<TAnimationChangeFlag, AnimationChangeFlagCount>;

// The base of all animated values. Shared through counted references (the
// factories of the kinds hand out std::shared_ptr); its owner's child list and
// its controller's observer list refer to it without counting, so it hooks
// itself in at construction and unhooks in its destructor. The owner and the
// controller must outlive it.
class TAnimatedObject : public TObject, public IAnimatedObject {
public:
  ~TAnimatedObject() override;
  TAnimatedObject(const TAnimatedObject&) = delete;
  TAnimatedObject& operator=(const TAnimatedObject&) = delete;

  // IAnimatedRange
  void ClearKeys() override;
  int32_t GetFirstKeyFrame() override;
  int32_t GetLastKeyFrame() override;
  void ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast) override;

  // IAnimatedObject
  void ControllerChanged(TAnimationControllerFlags Flags) override;
  // Raises EListError for an index outside the list; nothing changes then.
  void DeleteKey(int32_t Index) override;
  IAnimationKey* GetAdjacentKey(TAnimationDirection Direction) override;
  IAnimationController* GetController() override { return FController; }
  bool GetExponential() override { return FExponential; }
  bool IsKeyFrame() override { return FCurrentKey != nullptr; }
  // Raises EListError for an index outside the list.
  IAnimationKey* GetKey(int32_t Index) override;
  int32_t GetKeyCount() override { return static_cast<int32_t>(FKeys.size()); }
  TAnimationStateFlags GetState() override;
  std::string GetAsText() override;
  // Does not check for a key already at Frame; returns the new key's index.
  int32_t AddKey(int32_t Frame) override;
  // Times in ticks; the products are formed without overflow and divided
  // truncating toward zero. Keys beyond the end of Selected are scaled.
  void ScaleKeyTimes(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast,
                     const std::vector<bool>& Selected) override;
  void ScaleKeyFrames(int32_t OldFirst, int32_t OldLast, int32_t NewFirst, int32_t NewLast,
                      const std::vector<bool>& Selected) override;
  // Ignored by kinds without the exponential capability.
  void SetExponential(bool Value) override;
  void SetKeyFrame(bool Value) override;
  // Never rejects a text as a whole: the keys before the first element that
  // does not fit stay, later ones are dropped. Only the value parsers of the
  // colour and ordinal kinds raise.
  void SetAsText(const std::string& Text) override;

  // Nesting; the outermost EndUpdate runs the change protocol.
  void BeginUpdate();
  void EndUpdate();

  // The key that an edit of the current value must change, or null when
  // keys exist and none is recorded (the kind then shifts all keys). Leaves
  // one update open for the caller to close (FinishEdit does).
  TAnimationKey* BeginEdit();

  // The change protocol. Key may be null; a listed key at the current frame
  // becomes the current key.
  void KeyChanged(TAnimationKey* Key);
  void ValueChanging();
  void ValueChanged();

  void FindKeys(int32_t Frame, TAnimationKeySearch& Search);
  void FindCurrentKey();
  void UpdateValue();
  void SortKeys();
  void ReindexKeys();
  // True when a key lies exactly at Frame; Index is the first key at or
  // after Frame (the key count when there is none).
  bool SearchKey(int32_t Frame, int32_t& Index);

  IAnimationOwner* GetOwner() const { return FOwner; }
  TAnimationKey* GetValueKey() const { return FValueKey.get(); }
  TAnimationKey* GetCurrentKey() const { return FCurrentKey; }
  TAnimationKey* GetListedKey(int32_t Index) const { return FKeys[Index].get(); }
  int32_t GetUpdateCount() const { return FUpdateCount; }
  int32_t GetLoadCount() const { return FLoadCount; }

protected:
  // The kind sets its own value fields, then calls Initialize at the end of
  // its constructor (the key it creates copies the initial value, which a
  // base constructor could not reach through the virtual CreateKey).
  explicit TAnimatedObject(IAnimationOwner* Owner);
  void Initialize();

  virtual std::unique_ptr<TAnimationKey> CreateKey() = 0;
  // Computes the current value from a key search and stores it, calling
  // ValueChanged when it differs.
  virtual void Interpolate(const TAnimationKeySearch& Search) = 0;

  // Runs Body and closes the update that BeginEdit left open, also when an
  // exception passes.
  template <class F>
  void FinishEdit(F&& Body) {
    try {
      Body();
    } catch (...) {
      EndUpdateAfterFailure();
      throw;
    }
    EndUpdate();
  }

  // Closes an update while an exception passes: the changes made so far are
  // still announced, but a failure of the announcement does not replace the
  // exception that is on its way.
  void EndUpdateAfterFailure();

private:
  void DoChanged();
  // Removes and frees a listed key; the current key never dangles.
  void RemoveKeyAt(int32_t Index);
  void CheckKeyIndex(int32_t Index) const;

  IAnimationController* FController;
  TAnimationKey* FCurrentKey = nullptr;
  bool FExponential = false;
  std::vector<std::unique_ptr<TAnimationKey>> FKeys;
  IAnimationOwner* FOwner;
  std::unique_ptr<TAnimationKey> FValueKey;
  int32_t FLoadCount = 0;
  TAnimationChangeFlags FChangeFlags;
  int32_t FUpdateCount = 0;
  bool FHooked = false;
};

// Text form helpers. Positions are 1-based byte indexes into UTF-8 text; all
// marks are ASCII, which never occurs inside a multi-byte character.

// A backslash before every "@" and every "\".
std::string EscapeAnimatedValueText(const std::string& Text);
// Enclosed in double quotes when a character lies outside + - . / 0-9 @ A-Z
// a-z _ (the empty text stays unquoted).
std::string QuoteAnimatedText(const std::string& Text);
// Without enclosing double quotes when both ends carry one.
std::string UnquoteAnimatedText(const std::string& Text);
// The value text of one key from Position up to (not including) the next
// frame mark "@#" followed by a digit or "-", undoing the escapes; Last is
// the index of the last character to read. Position ends at the "@" of the
// mark, or Last + 1 when no mark followed.
void ScanAnimatedValueText(std::string& Value, const std::string& Text, int32_t& Position,
                           int32_t Last);
