// The searcher of sRegExp: the list driver that matches a list of atoms with
// backtracking, exec's scan over the start positions, the capture table with
// its undo log, and the step, depth and size limits that stop a search.
#include "script/core/RegExp.h"

#include <new>

#include "script/core/RegExpAtoms.h"

namespace {

// One check serves every sRegExp in the process; step() hands the context back to it, and nothing
// here frees that context.
reContinueCheck gContinueCheck = nullptr;
void* gContinueContext = nullptr;

}  // namespace

void sRegExp::setContinueCheck(reContinueCheck check, void* context) {
  gContinueCheck = check;
  gContinueContext = context;
}

reContinueCheck sRegExp::continueCheck(void** context) {
  if (context) *context = gContinueContext;
  return gContinueCheck;
}

sRegExp::sRegExp(const sUniString& pattern) { compile(pattern); }

sRegExp::~sRegExp() {
  // searching_ is false outside a scan, so clearCaptures deletes the strings directly and logs
  // nothing. The atoms count themselves out through their owner, so they have to go while this
  // object's members still exist.
  dropTrail();
  clearCaptures();
  sBase::operator delete(captures_);
  delete firstAtom_;
}

// ---- Captures ----

void sRegExp::replaceSlot(int32_t index, sUniString* value) {
  // Takes ownership of value. During a search the old string moves into the undo log instead of
  // being deleted, so that undoTo can put it back. If the log cannot grow, the slot gets its old
  // string again and the new one is freed.
  sUniString* old = captures_[index];
  captures_[index] = value;
  if (searching_) {
    try {
      trail_.push_back(TrailEntry{index, old});
    } catch (...) {
      captures_[index] = old;
      delete value;
      throw;
    }
  } else {
    delete old;
  }
  // captureCount_ is the highest set slot plus one: with slots 0 and 3 set it is 4, and clearing
  // slot 3 brings it down to 1.
  if (value && index >= captureCount_) captureCount_ = index + 1;
  while (captureCount_ > 0 && !captures_[captureCount_ - 1]) --captureCount_;
}

void sRegExp::setCapture(int32_t index, const sUniString* text) {
  if (index < 0 || index >= captureCapacity_) return;
  if (!text && !captures_[index]) return;
  replaceSlot(index, text ? new sUniString(*text) : nullptr);
}

void sRegExp::clearCaptures() {
  for (int32_t i = 0; i < captureCapacity_; ++i) {
    if (captures_[i]) replaceSlot(i, nullptr);
  }
  captureCount_ = 0;
}

void sRegExp::undoTo(int32_t mark) {
  // The newest entry goes first, so a slot changed from "a" to "b" to "c" passes through "b" and
  // ends at "a".
  while (static_cast<int32_t>(trail_.size()) > mark) {
    TrailEntry e = trail_.back();
    trail_.pop_back();
    delete captures_[e.slot];
    captures_[e.slot] = e.old;
    if (e.old && e.slot >= captureCount_) captureCount_ = e.slot + 1;
    while (captureCount_ > 0 && !captures_[captureCount_ - 1]) --captureCount_;
  }
}

// Keeps the slots as they are and forgets how to undo them.
void sRegExp::dropTrail() {
  for (TrailEntry& e : trail_) delete e.old;
  trail_.clear();
}

// ---- Limits ----

void sRegExp::stop(StopReason why) {
  // The first reason is kept; a later one cannot overwrite it until exec clears it.
  if (stop_ == kNotStopped) stop_ = why;
}

bool sRegExp::step() {
  if (stop_ != kNotStopped) return false;
  ++steps_;
  // With a limit of 1000, the 1001st step is the one refused.
  if (stepLimit_ > 0 && steps_ > stepLimit_) {
    stop(kStepLimit);
    return false;
  }
  if (steps_ % kStepsPerCheck == 0 && gContinueCheck && !gContinueCheck(gContinueContext)) {
    stop(kStoppedByCheck);
    return false;
  }
  return true;
}

bool sRegExp::enter() {
  if (stop_ != kNotStopped) return false;
  if (depth_ >= depthLimit_) {
    stop(kDepthLimit);
    return false;
  }
  ++depth_;
  return true;
}

bool sRegExp::roomForAtoms(int64_t count) {
  if (liveAtoms_ + count <= kMaxLiveAtoms) return true;
  stop(kAtomLimit);
  return false;
}

// ---- Searching ----

bool sRegExp::matchAt(int32_t start) {
  currentIndex_ = start;
  if (!firstAtom_) return true;
  bool matched = reAtom::matchList(firstAtom_, lastAtom_, start, false);
  // Runs after success and failure alike, so that no resume flag or repetition level leaks into
  // the next start position or the next exec.
  for (reAtom* a = firstAtom_; a; a = a->next) a->reset();
  return matched && !stopped();
}

bool sRegExp::exec(const sUniString& text, bool ignoreCase, bool multiline) {
  ignoreCase_ = ignoreCase ? 1 : 0;
  multiline_ = multiline ? 1 : 0;
  text_ = text;
  dropTrail();
  searching_ = false;
  clearCaptures();
  stop_ = kNotStopped;
  steps_ = 0;
  depth_ = 0;
  if (currentIndex_ < 0) currentIndex_ = 0;
  const int32_t length = text_.length();
  // A search may start at the very end (an empty match there), not beyond.
  if (currentIndex_ > length) {
    currentIndex_ = 0;
    return false;
  }

  // Whatever leaves the scan (a match, a failure, bad_alloc) ends the undo log.
  struct SearchScope {
    sRegExp* re;
    explicit SearchScope(sRegExp* r) : re(r) { re->searching_ = true; }
    ~SearchScope() {
      re->searching_ = false;
      re->dropTrail();
      re->depth_ = 0;
    }
  } scope(this);

  for (int32_t start = currentIndex_; start <= length; ++start) {
    if (!step()) break;
    if (matchAt(start)) {
      const int32_t end = currentIndex_;
      searching_ = false;
      dropTrail();
      sUniString whole = text_.substring(start, end - start);
      setCapture(0, &whole);
      lastMatchStart_ = start;
      currentIndex_ = end;
      return true;
    }
    undoTo(0);
  }
  searching_ = false;
  dropTrail();
  clearCaptures();
  // A failed search starts the next one from the beginning again, so a later
  // search of a longer text does not miss matches.
  currentIndex_ = 0;
  return false;
}

// ---- The list driver ----

bool reAtom::matchList(reAtom* first, reAtom* last, int32_t start, bool resume) {
  // An empty list matches in exactly one way, so resuming it fails.
  if (!first) return !resume;
  sRegExp* re = first->owner;
  // For the atoms a* and ab on "aab", a* first takes two units and ab fails at 2. kFail steps back
  // to a*, kAdvance asks for its next choice, and kTry matches it again from 0 with one unit; ab
  // then matches at 1.
  enum { kTry, kFail, kAdvance } state = kTry;
  reAtom* a = first;
  if (resume) {
    // The start and mark of each atom are still those of the last success, so the walk can go on
    // backwards from the end.
    a = last;
    state = kAdvance;
  } else {
    a->start = start;
    a->mark = re->trailMark();
    a->reset();
  }
  for (;;) {
    if (re->stopped()) return false;
    switch (state) {
      case kTry:
        re->setIndex(a->start);
        if (!a->match()) {
          state = kFail;
          break;
        }
        if (a == last) return true;
        {
          const int32_t end = re->index();
          a = a->next;
          a->start = end;
          // Taken after the previous atom has matched, so undoing this atom leaves the captures of
          // those before it in place.
          a->mark = re->trailMark();
          a->reset();
        }
        break;
      case kFail:
        // No choice of this atom leads to a match: drop its captures and go
        // back to the one before it.
        re->undoTo(a->mark);
        a->reset();
        if (a == first) {
          re->setIndex(start);
          return false;
        }
        a = a->previous;
        state = kAdvance;
        break;
      case kAdvance:
        // Each retreat costs a step, which lets the limits end a search whose number of
        // combinations explodes.
        if (!re->step()) return false;
        state = a->backtrack() ? kTry : kFail;
        break;
    }
  }
}

void reAtom::clearListCaptures(reAtom* first, bool deep) {
  for (reAtom* a = first; a; a = a->next) a->clearCaptures(deep);
}

bool reAtom::listHasChoices(const reAtom* first) {
  for (const reAtom* a = first; a; a = a->next) {
    if (a->hasChoices()) return true;
  }
  return false;
}

reAtom* reAtom::lastOf(reAtom* first) {
  reAtom* a = first;
  while (a && a->next) a = a->next;
  return a;
}

reAtom* reAtom::copyList(const reAtom* first, reAtom** last) {
  reAtom* head = nullptr;
  reAtom* tail = nullptr;
  try {
    for (const reAtom* a = first; a; a = a->next) {
      reAtom* c = a->copy();
      c->previous = tail;
      if (tail) {
        tail->next = c;
      } else {
        head = c;
      }
      tail = c;
    }
  } catch (...) {
    // The destructor follows next, so deleting the head frees all the copies linked so far.
    delete head;
    throw;
  }
  if (last) *last = tail;
  return head;
}
