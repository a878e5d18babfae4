// The match atoms of sRegExp: single characters and classes, anchors and
// word boundaries, literal texts and back references, and the compound atoms
// (groups, alternations, quantifiers) with their backtracking choices.
#include "script/core/RegExpAtoms.h"

#include <algorithm>
#include <vector>

#include "script/core/CharClasses.h"

namespace {

// Copies of a quantified group kept for reuse when the quantifier is reset;
// more are freed, so nested repetitions cannot pile up copies.
constexpr int32_t kKeptCopies = 8;

// Serves '^' and '$' in multiline mode. reAnyChar has its own, narrower test that refuses only LF,
// so '.' does match a CR.
bool isLineEnd(sUniChar c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

// The upper-case mapping used to compare texts ignoring case; a non-ASCII
// unit whose mapping is ASCII (U+017F, U+0131) keeps its own code.
sUniChar foldUpper(sUniChar c) {
  // The upper case of U+017F is an ASCII S; without the test below, it would compare equal to a
  // plain s.
  sUniChar u = uniToUpper(c);
  return c >= 0x80 && u < 0x80 ? c : u;
}

// Every unit whose fold is another unit, ordered by that fold, so that the
// units folding onto one are found together.
struct FoldSource {
  sUniChar fold;
  sUniChar unit;
  bool operator<(const FoldSource& other) const { return fold != other.fold ? fold < other.fold : unit < other.unit; }
};

const std::vector<FoldSource>& foldSources() {
  static const std::vector<FoldSource> table = [] {
    std::vector<FoldSource> t;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const sUniChar unit = static_cast<sUniChar>(c);
      const sUniChar fold = foldUpper(unit);
      if (fold != unit) t.push_back(FoldSource{fold, unit});
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// Ignoring case, a range holds c when one of its units folds as c does: the
// fold itself or another unit folding onto it ("[Z-a]" holds "z", whose fold
// "Z" is in it; "[a-z]" does not hold U+0130, which folds onto itself).
bool rangeHoldsFold(sUniChar low, sUniChar high, sUniChar c) {
  const sUniChar fold = foldUpper(c);
  if (fold >= low && fold <= high && foldUpper(fold) == fold) return true;
  const std::vector<FoldSource>& sources = foldSources();
  for (auto it = std::lower_bound(sources.begin(), sources.end(), FoldSource{fold, 0});
       it != sources.end() && it->fold == fold; ++it) {
    if (it->unit >= low && it->unit <= high) return true;
  }
  return false;
}

}  // namespace

bool reIsWordChar(sUniChar c) {
  if (c == '_' || (c >= '0' && c <= '9')) return true;
  // '$' is ruled out whatever isUniLetter answers for it. Letters outside ASCII count as word
  // characters as far as that function accepts them.
  return c != '$' && isUniLetter(c);
}

// ---- reAtom ----

reAtom::reAtom(sRegExp* owner, int32_t kind) : owner(owner), kind(kind) { owner->atomMade(); }

reAtom::~reAtom() {
  // Each follower is unlinked before it is deleted, so its own destructor finds no list to follow
  // and the calls do not nest. The owner must outlive its atoms, because the last line counts this
  // one out through it.
  reAtom* n = next;
  next = nullptr;
  while (n) {
    reAtom* after = n->next;
    n->next = nullptr;
    delete n;
    n = after;
  }
  owner->atomGone();
}

void reAtom::setChild(reAtom*) {}
bool reAtom::backtrack() { return false; }
void reAtom::reset() {}
void reAtom::clearCaptures(bool) {}

// ---- reContainer ----

reContainer::reContainer(sRegExp* owner, bool negated, int32_t kind) : reAtom(owner, kind), negated(negated) {}

// Deleting the first child deletes its siblings too, through their next links.
reContainer::~reContainer() { delete child; }

void reContainer::setChild(reAtom* atom) {
  // Expects a single atom that is in no other list, as its links are overwritten here.
  atom->next = nullptr;
  atom->previous = lastChild;
  if (lastChild) {
    lastChild->next = atom;
  } else {
    child = atom;
  }
  lastChild = atom;
  // One more than the deepest child: a child of depth 2 makes this container at least 3.
  if (atom->depth + 1 > depth) depth = atom->depth + 1;
}

void reContainer::copyChildrenFrom(const reContainer& other) {
  // Meant for a fresh container, whose child pointers are overwritten. If copying throws, child is
  // still null and withChildren can delete the container.
  child = copyList(other.child, &lastChild);
  depth = other.depth;
}

reAtom* reContainer::copy() const { return withChildren(new reContainer(owner, negated != 0)); }

bool reContainer::match() {
  if (owner->atEnd()) return false;
  // Every member is tried at the same position, and the index then moves by exactly one unit,
  // whatever the member did to it. With no members, found stays false, so a plain class fails and
  // a negated one takes any unit.
  const int32_t at = owner->index();
  bool found = false;
  for (reAtom* m = child; m && !found; m = m->next) {
    owner->setIndex(at);
    found = m->match();
  }
  owner->setIndex(at);
  if (found == (negated != 0)) return false;
  owner->setIndex(at + 1);
  return true;
}

// ---- Anchors and single characters ----

bool reBol::match() {
  const int32_t i = owner->index();
  // At index 3 of "ab\ncd" the unit before is LF, so this matches in multiline mode. Testing for 0
  // first keeps the read at i - 1 inside the text.
  return i == 0 || (owner->multiline() && isLineEnd(owner->text().charAt(i - 1)));
}

bool reEol::match() { return owner->atEnd() || (owner->multiline() && isLineEnd(owner->current())); }

bool reAnyChar::match() {
  const int32_t at = owner->index();
  const sUniString& t = owner->text();
  // Comparing with what is left, rather than adding count to the index, cannot overflow for a
  // large count.
  if (count > t.length() - at) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (t.charAt(at + i) == 0x0A) return false;
  }
  owner->setIndex(at + count);
  return true;
}

bool reRange::match() {
  if (owner->atEnd()) return false;
  const sUniChar c = owner->current();
  bool in = c >= low && c <= high;
  if (!in && owner->ignoreCase()) in = rangeHoldsFold(low, high, c);
  if (in == (negated != 0)) return false;
  owner->setIndex(owner->index() + 1);
  return true;
}

bool reSet::match() {
  if (owner->atEnd()) return false;
  const sUniChar c = owner->current();
  bool in = members.findChar(c) >= 0;
  if (!in && owner->ignoreCase()) {
    const sUniChar f = foldUpper(c);
    // The exact lookup comes first, so this slower loop runs only when it has failed and case is
    // ignored.
    for (int32_t i = 0; i < members.length() && !in; ++i) in = foldUpper(members.charAt(i)) == f;
  }
  if (!in) return false;
  owner->setIndex(owner->index() + 1);
  return true;
}

bool reWord::match() {
  // Both forms need a unit to consume, so even the negated one fails at the end of the text.
  if (owner->atEnd() || reIsWordChar(owner->current()) == (negated != 0)) return false;
  owner->setIndex(owner->index() + 1);
  return true;
}

// White space and the line terminators, as \s has them.
bool reWhiteSpace::match() {
  if (owner->atEnd()) return false;
  const sUniChar c = owner->current();
  if ((isUniWhiteSpace(c) || isLineEnd(c)) == (negated != 0)) return false;
  owner->setIndex(owner->index() + 1);
  return true;
}

// The end of the text counts as a non-word position, as index 0 does before.
bool reWordBoundary::match() {
  const int32_t i = owner->index();
  const bool before = i > 0 && reIsWordChar(owner->text().charAt(i - 1));
  const bool after = !owner->atEnd() && reIsWordChar(owner->current());
  // In "ab cd", index 2 lies between 'b' and a space, so the two sides differ and \b matches. In
  // an empty text both sides are false, so \B matches.
  return (before != after) != (negated != 0);
}

// ---- Texts ----

bool reString::matchText(sRegExp* re, const sUniChar* pattern, int32_t length) {
  const sUniString& t = re->text();
  const int32_t at = re->index();
  // A length of 0 passes even at the end of the text and consumes nothing.
  if (length > t.length() - at) return false;
  const sUniChar* s = t.chars() + at;
  const bool fold = re->ignoreCase();
  for (int32_t i = 0; i < length; ++i) {
    if (s[i] != pattern[i] && (!fold || foldUpper(s[i]) != foldUpper(pattern[i]))) return false;
  }
  re->setIndex(at + length);
  return true;
}

bool reString::match() { return matchText(owner, text.chars(), text.length()); }

bool reBackRef::match() {
  const sUniString* captured = owner->capture(group);
  // A group that is unset matches without moving the index: in (a)|b\1 on "b", the second
  // alternative succeeds although group 1 never captured.
  if (!captured || group >= owner->captureCount()) return true;
  return matchText(owner, captured->chars(), captured->length());
}

// ---- reSubExpr ----

reSubExpr::reSubExpr(sRegExp* owner, uint16_t group, uint8_t type)
    : reContainer(owner, false, kSubExpr), group(group), type(type) {}

reAtom* reSubExpr::copy() const { return withChildren(new reSubExpr(owner, group, type)); }

bool reSubExpr::hasChoices() const {
  // A lookahead offers no second way to match, whatever its children could do. The answer is
  // cached, so no child may be added after the first call.
  if (choices_ < 0) choices_ = type < kLookahead && listHasChoices(child) ? 1 : 0;
  return choices_ != 0;
}

bool reSubExpr::matchLookahead(int32_t from) {
  const int32_t mark = owner->trailMark();
  const bool matched = matchList(child, lastChild, from, false);
  // Restored on either outcome, because a lookahead consumes nothing.
  owner->setIndex(from);
  // A stopped search makes matchList answer false; without this test a negative lookahead would
  // turn that into a match.
  if (owner->stopped()) return false;
  if (type == kLookahead) {
    // A positive lookahead that matches keeps the captures made inside it. The negative form drops
    // them in both cases.
    if (!matched) owner->undoTo(mark);
    return matched;
  }
  owner->undoTo(mark);
  return !matched;
}

bool reSubExpr::match() {
  if (!owner->enter()) return false;
  const int32_t from = owner->index();
  bool matched;
  if (type >= kLookahead) {
    matched = matchLookahead(from);
  } else {
    const bool resume = resuming_;
    // The flag is used up here, so a later match without a new backtrack starts from the first
    // choice.
    resuming_ = false;
    // The group's own capture was logged after those of its children. Taking it back first shows
    // the children the slots as they were when they last matched, also to a back reference to this
    // group inside it.
    if (resume && type == kCapturing) owner->undoTo(captureMark_);
    matched = matchList(child, lastChild, from, resume) && !owner->stopped();
    if (matched && type == kCapturing) {
      captureMark_ = owner->trailMark();
      // A group that matched nothing captures an empty string, which differs from an unset slot.
      const sUniString captured = owner->text().substring(from, owner->index() - from);
      owner->setCapture(group, &captured);
    }
  }
  owner->leave();
  return matched && !owner->stopped();
}

bool reSubExpr::backtrack() {
  if (!hasChoices()) return false;
  // Only marks the request; the search for the next way happens in the following match(), which
  // the driver starts from the same index.
  resuming_ = true;
  return true;
}

void reSubExpr::reset() { resuming_ = false; }

void reSubExpr::clearCaptures(bool deep) {
  if (type == kCapturing) owner->setCapture(group, nullptr);
  if (deep) clearListCaptures(child, true);
}

// ---- reAlternate ----

reAlternate::~reAlternate() { alternatives.deleteAll(); }

void reAlternate::addAlternative(reAtom* first) {
  try {
    // matchList needs the last atom of each alternative, so lasts_ runs parallel to alternatives.
    // If either append throws, both keep equal lengths and the list passed in is freed, so the
    // caller never has to delete it.
    lasts_.push_back(lastOf(first));
  } catch (...) {
    delete first;
    throw;
  }
  try {
    alternatives.append(first);
  } catch (...) {
    lasts_.pop_back();
    delete first;
    throw;
  }
  for (reAtom* a = first; a; a = a->next) {
    if (a->depth + 1 > depth) depth = a->depth + 1;
  }
}

reAtom* reAlternate::copy() const {
  reAlternate* c = new reAlternate(owner);
  try {
    for (int32_t i = 0; i < alternatives.count(); ++i) c->addAlternative(copyList(alternatives[i], nullptr));
  } catch (...) {
    delete c;
    throw;
  }
  c->depth = depth;
  return c;
}

bool reAlternate::match() {
  if (!owner->enter()) return false;
  const int32_t from = owner->index();
  // For (a|ab)c on "abc", a matches first and c fails at 1. The resumed call finds no other way in
  // a, moves on to ab, and c then matches at 2.
  bool resume = resuming_;
  resuming_ = false;
  int32_t i = resume ? current_ : 0;
  // Taken only on a fresh attempt; a resumed one still needs the mark from before the first
  // alternative.
  if (!resume) altMark_ = owner->trailMark();
  for (; i < alternatives.count(); ++i) {
    if (matchList(alternatives[i], lasts_[static_cast<size_t>(i)], from, resume) && !owner->stopped()) {
      current_ = i;
      owner->leave();
      return true;
    }
    // A failed alternative leaves no captures behind.
    owner->undoTo(altMark_);
    owner->setIndex(from);
    // Only the alternative that matched last can be resumed; those after it start anew.
    resume = false;
    if (!owner->step()) break;
  }
  current_ = 0;
  owner->setIndex(from);
  owner->leave();
  return false;
}

bool reAlternate::backtrack() {
  // Does not yet know whether a choice is left; if none is, the following match() returns false
  // and the driver goes further back.
  resuming_ = true;
  return true;
}

void reAlternate::reset() {
  resuming_ = false;
  current_ = 0;
}

void reAlternate::clearCaptures(bool deep) {
  // An alternation has no slot of its own, so there is nothing to clear unless nested groups are
  // included.
  if (!deep) return;
  for (int32_t i = 0; i < alternatives.count(); ++i) clearListCaptures(alternatives[i], true);
}

// ---- reQuantifier ----

reQuantifier::reQuantifier(sRegExp* owner, int32_t minimum, int32_t maximum, bool lazy)
    : reContainer(owner, false, kQuantifier),
      minimum(minimum < 0 ? 0 : minimum),
      maximum(maximum < this->minimum ? this->minimum : maximum),
      lazy(lazy) {}

reQuantifier::~reQuantifier() { instances_.deleteAll(); }

reAtom* reQuantifier::copy() const { return withChildren(new reQuantifier(owner, minimum, maximum, lazy != 0)); }

bool reQuantifier::hasChoices() const {
  // A fixed count such as {3} over a child without choices can match in only one way.
  if (minimum != maximum) return true;
  return child && child->hasChoices();
}

void reQuantifier::reset() {
  resuming_ = false;
  levels_.clear();
  currentCount = 0;
  // The copies that stay may still hold old choices; run() resets an instance before a new
  // repetition uses it.
  if (instances_.count() > kKeptCopies) {
    instances_.deleteRange(kKeptCopies);
    instances_.setCount(kKeptCopies);
  }
}

void reQuantifier::clearCaptures(bool deep) {
  if (deep) clearListCaptures(child, true);
}

bool reQuantifier::backtrack() {
  if (!hasChoices()) return false;
  resuming_ = true;
  return true;
}

bool reQuantifier::match() {
  if (!child) return true;
  if (!owner->enter()) return false;
  const bool resume = resuming_;
  resuming_ = false;
  const bool matched = run(resume);
  owner->leave();
  return matched && !owner->stopped();
}

int32_t reQuantifier::endIndex() const { return levels_.empty() ? from_ : levels_.back().end; }

// Another repetition is worth trying below the maximum, and at the end of the
// text only while the minimum is not reached (beyond it an empty repetition
// would add nothing).
bool reQuantifier::canExtend() const {
  return currentCount < maximum && (endIndex() < owner->text().length() || currentCount < minimum);
}

reAtom* reQuantifier::instanceFor(size_t level) {
  // A child with choices must remember, for each repetition, which one it took, so that a retreat
  // can continue from there. Repetition 0 uses the child itself and repetition n uses instances_[n
  // - 1]. Null is returned only after the search has been stopped by the atom limit.
  if (childHasChoices_ < 0) childHasChoices_ = child->hasChoices() ? 1 : 0;
  if (level == 0 || childHasChoices_ == 0) return child;
  const int32_t slot = static_cast<int32_t>(level - 1);
  if (slot < instances_.count()) return instances_[slot];
  if (!owner->roomForAtoms(1)) return nullptr;
  reAtom* c = child->copy();
  try {
    instances_.append(c);
  } catch (...) {
    delete c;
    throw;
  }
  return c;
}

bool reQuantifier::matchRepetition(Level& level, reAtom* instance, bool fresh) {
  for (;;) {
    owner->setIndex(level.start);
    if (!instance->match() || owner->stopped()) return false;
    level.end = owner->index();
    if (level.end != level.start) {
      level.weight = 1;
      return true;
    }
    // An empty repetition below the minimum counts. When it was the child's
    // first match from here, every repetition still missing would start from
    // the same place with the same groups and make this very match, so it
    // stands for all of them (backtracking takes them apart again, see
    // splitRun). Beyond the minimum an empty repetition adds nothing, so the
    // child's next choice is tried instead.
    if (currentCount < minimum) {
      level.weight = fresh ? minimum - currentCount : 1;
      return true;
    }
    fresh = false;
    if (!owner->step() || !instance->backtrack()) return false;
  }
}

// The last repetition of a run of empty ones becomes a level of its own,
// matched as it was (its first match, empty), so that backtracking can move
// it on to its next choice while the others stay.
bool reQuantifier::splitRun() {
  const int32_t at = levels_.back().end;
  reAtom* instance = instanceFor(levels_.size());
  if (!instance) return false;
  levels_.back().weight -= 1;
  levels_.push_back(Level{at, at, owner->trailMark(), 1});
  instance->reset();
  instance->clearCaptures(true);
  owner->setIndex(at);
  if (instance->match() && !owner->stopped() && owner->index() == at) return true;
  // Not the match the run stood for (it cannot be otherwise): the run ends.
  dropLevel(instance);
  levels_.back().weight += 1;
  return false;
}

void reQuantifier::dropLevel(reAtom* instance) {
  // The mark lies before the captures were cleared for this repetition, so the values of the
  // previous one come back: (a)* on "aab" still holds "a" after the third attempt fails at 'b'.
  owner->undoTo(levels_.back().mark);
  instance->reset();
  levels_.pop_back();
}

bool reQuantifier::run(bool resume) {
  // kExtend: try one more repetition; kStop: the current count is a
  // candidate; kRetreat: the latest repetition's next choice.
  enum { kExtend, kStop, kRetreat } state;
  if (!resume) {
    from_ = owner->index();
    levels_.clear();
    currentCount = 0;
    state = lazy ? kStop : kExtend;
  } else {
    state = lazy ? kExtend : kRetreat;
  }
  for (;;) {
    if (owner->stopped()) return false;
    switch (state) {
      case kExtend: {
        if (!canExtend()) {
          state = lazy ? kRetreat : kStop;
          break;
        }
        if (!owner->step()) return false;
        reAtom* instance = instanceFor(levels_.size());
        if (!instance) return false;
        levels_.push_back(Level{endIndex(), 0, owner->trailMark(), 1});
        instance->reset();
        instance->clearCaptures(true);
        if (matchRepetition(levels_.back(), instance, true)) {
          currentCount += levels_.back().weight;
          if (currentCount > highestCount) highestCount = currentCount;
          state = lazy ? kStop : kExtend;
        } else {
          dropLevel(instance);
          state = lazy ? kRetreat : kStop;
        }
        break;
      }
      case kStop:
        if (currentCount >= minimum) {
          owner->setIndex(endIndex());
          return true;
        }
        state = lazy ? kExtend : kRetreat;
        break;
      case kRetreat: {
        if (levels_.empty()) {
          owner->setIndex(from_);
          return false;
        }
        if (!owner->step()) return false;
        if (levels_.back().weight > 1 && childHasChoices_ != 0 && !splitRun() && owner->stopped()) return false;
        reAtom* instance = instanceFor(levels_.size() - 1);
        currentCount -= levels_.back().weight;
        if (instance->backtrack() && matchRepetition(levels_.back(), instance, false)) {
          currentCount += levels_.back().weight;
          state = lazy ? kStop : kExtend;
        } else {
          dropLevel(instance);
          state = lazy ? kRetreat : kStop;
        }
        break;
      }
    }
  }
}
