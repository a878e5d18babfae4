// sRegExp: the script engine's regular-expression searcher. It compiles a
// pattern into a list of match atoms (RegExpAtoms.h) and searches UTF-16
// texts with it, keeping the whole match and the captured groups.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Base.h"
#include "script/core/UniString.h"

class reAtom;

// Asked every sRegExp::kStepsPerCheck matching steps; false stops the search
// (the engine's time limit plugs in here).
typedef bool (*reContinueCheck)(void* context);

class sRegExp : public sBase {
 public:
  // A quantifier without an upper bound.
  static constexpr int32_t kUnlimited = INT32_MAX;
  // Groups, classes, alternations and stacked quantifiers nested deeper than
  // this are a syntax error, so matching never recurses deeper.
  static constexpr int32_t kMaxNesting = 128;
  // Compound atoms entered at once during a search (a guard behind the
  // nesting limit; settable for tests).
  static constexpr int32_t kMaxMatchDepth = 2 * kMaxNesting + 8;
  // Matching steps between two calls of the continue check.
  static constexpr int64_t kStepsPerCheck = 1024;
  // Atoms alive in one expression (compiled ones plus the per-repetition
  // copies of a quantifier's group); a search that needs more stops.
  static constexpr int64_t kMaxLiveAtoms = 1 << 18;
  // Group numbers are 16-bit.
  static constexpr int32_t kMaxGroups = 65535;

  // Why the last search stopped before it could answer (it then failed).
  enum StopReason { kNotStopped = 0, kStoppedByCheck, kStepLimit, kDepthLimit, kAtomLimit };

  // Compiles; errorPosition() is -1 when the pattern is valid.
  explicit sRegExp(const sUniString& pattern);
  ~sRegExp() override;
  sRegExp(const sRegExp&) = delete;
  sRegExp& operator=(const sRegExp&) = delete;

  // Searches `text` from the current index; on success capture 0 holds the
  // match, lastMatchStart() its start and currentIndex() its end.
  bool exec(const sUniString& text, bool ignoreCase, bool multiline);

  // A slot at or beyond the capacity is ignored; null clears the slot.
  void setCapture(int32_t index, const sUniString* text);
  void clearCaptures();

  // ---- Read by callers ----
  // Slot i (null when unset or out of range).
  const sUniString* capture(int32_t i) const { return i >= 0 && i < captureCapacity_ ? captures_[i] : nullptr; }
  int32_t captureCapacity() const { return captureCapacity_; }
  int32_t captureCount() const { return captureCount_; }
  int32_t lastMatchStart() const { return lastMatchStart_; }
  int32_t currentIndex() const { return currentIndex_; }
  void setCurrentIndex(int32_t index) { currentIndex_ = index; }
  int32_t errorPosition() const { return errorPosition_; }
  reAtom* firstAtom() const { return firstAtom_; }

  // ---- Stopping ----
  // The process-wide continue check (null: none, searches are unlimited).
  static void setContinueCheck(reContinueCheck check, void* context);
  // The check now in force (null: none) and its context.
  static reContinueCheck continueCheck(void** context);
  // At most this many steps per search for this expression (0: no cap), for
  // users without an engine.
  void setStepLimit(int64_t steps) { stepLimit_ = steps; }
  void setDepthLimit(int32_t depth) { depthLimit_ = depth; }
  StopReason stopReason() const { return stop_; }
  int64_t steps() const { return steps_; }

  // ---- Used by the atoms while they match ----
  const sUniString& text() const { return text_; }
  int32_t index() const { return currentIndex_; }
  void setIndex(int32_t index) { currentIndex_ = index; }
  bool atEnd() const { return currentIndex_ >= text_.length(); }
  // The unit at the index (0 at the end).
  sUniChar current() const { return text_.charAt(currentIndex_); }
  bool ignoreCase() const { return ignoreCase_ != 0; }
  bool multiline() const { return multiline_ != 0; }
  bool stopped() const { return stop_ != kNotStopped; }
  // Counts one step; false once the search has to stop.
  bool step();
  // Entering and leaving a compound atom; enter answers false (and stops the
  // search) past the depth limit, and then needs no leave.
  bool enter();
  void leave() { --depth_; }
  // Per-repetition atom copies: false (and a stopped search) past the limit.
  bool roomForAtoms(int64_t count);
  void atomMade() { ++liveAtoms_; }
  void atomGone() { --liveAtoms_; }
  // The capture undo log: setCapture during a search records the old slot,
  // and undoTo(mark) puts back everything recorded since trailMark().
  int32_t trailMark() const { return static_cast<int32_t>(trail_.size()); }
  void undoTo(int32_t mark);

 private:
  struct TrailEntry {
    int32_t slot;
    sUniString* old;  // owned until undone or committed
  };

  void compile(const sUniString& pattern);
  void replaceSlot(int32_t index, sUniString* value);
  void dropTrail();
  void stop(StopReason why);
  bool matchAt(int32_t start);

  sUniString** captures_ = nullptr;
  int32_t captureCapacity_ = 0;
  int32_t captureCount_ = 0;
  sUniString text_;
  reAtom* firstAtom_ = nullptr;
  int32_t errorPosition_ = -1;
  int32_t lastMatchStart_ = -1;
  int32_t currentIndex_ = 0;
  uint8_t ignoreCase_ = 0;
  uint8_t multiline_ = 0;

  // Search state: the top list's last atom, the undo log and the stop
  // accounting.
  reAtom* lastAtom_ = nullptr;
  std::vector<TrailEntry> trail_;
  bool searching_ = false;
  StopReason stop_ = kNotStopped;
  int64_t steps_ = 0;
  int64_t stepLimit_ = 0;
  int32_t depth_ = 0;
  int32_t depthLimit_ = kMaxMatchDepth;
  int64_t liveAtoms_ = 0;
};
