// The match atoms of sRegExp. A compiled pattern is a doubly linked list of
// atoms; each atom matches at its owner's current index, can be asked for its
// next choice (backtrack) after a match, and can be reset to its first one.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Base.h"
#include "script/core/Containers.h"
#include "script/core/RegExp.h"
#include "script/core/UniString.h"

class reAtom : public sBase {
 public:
  enum Kind {
    kContainer = 0,
    kBol = 1,
    kEol = 2,
    kAnyChar = 3,
    kString = 4,
    kBackRef = 5,
    kQuantifier = 7,
    kAlternate = 8,
    kSubExpr = 9,
    kRange = 10,
    kSet = 11,
    kWord = 13,
    kWordBoundary = 14,
    kWhiteSpace = 15,
  };

  reAtom(sRegExp* owner, int32_t kind);
  // Deletes the atoms after this one too (iteratively, so a long list never
  // deepens the stack).
  ~reAtom() override;
  reAtom(const reAtom&) = delete;
  reAtom& operator=(const reAtom&) = delete;

  // Matches at the owner's index with the current choice, advancing the
  // index past what it consumed.
  virtual bool match() = 0;
  // Adds an atom to the child list (containers only).
  virtual void setChild(reAtom* atom);
  // Moves to the next choice after a match; false when there is none. The
  // caller then matches again from the same start.
  virtual bool backtrack();
  // Back to the first choice.
  virtual void reset();
  // Clears the capture slots of the groups in this atom (deep: with nested
  // groups too).
  virtual void clearCaptures(bool deep);
  // A copy of this atom with copies of its children (not of the atoms after
  // it), for one more repetition of a quantified group.
  virtual reAtom* copy() const = 0;
  // Whether the atom ever offers a second choice; atoms without one hold no
  // state between matches, so one instance serves every repetition.
  virtual bool hasChoices() const { return false; }

  // The list driver: matches the atoms from `first` to `last` in order from
  // `start`, backtracking from the latest atom that has a choice left. With
  // `resume` it looks for the next way to match after a previous success.
  static bool matchList(reAtom* first, reAtom* last, int32_t start, bool resume);
  static void clearListCaptures(reAtom* first, bool deep);
  static bool listHasChoices(const reAtom* first);
  // Copies the list from `first`; `last` receives the copy's last atom.
  static reAtom* copyList(const reAtom* first, reAtom** last);
  static reAtom* lastOf(reAtom* first);

  sRegExp* owner;
  int32_t kind;
  reAtom* next = nullptr;
  reAtom* previous = nullptr;

  // Set by the list driver: where this atom was tried and the capture log
  // mark at that moment.
  int32_t start = 0;
  int32_t mark = 0;
  // Nesting depth of compound atoms inside it (0 for a plain atom); the
  // compiler limits it.
  int32_t depth = 0;
};

// A character class: its members are tried in order on one character.
class reContainer : public reAtom {
 public:
  reContainer(sRegExp* owner, bool negated, int32_t kind = kContainer);
  ~reContainer() override;
  bool match() override;
  void setChild(reAtom* atom) override;
  reAtom* copy() const override;

  uint8_t negated;
  reAtom* child = nullptr;
  reAtom* lastChild = nullptr;

 protected:
  void copyChildrenFrom(const reContainer& other);
  // Gives a fresh copy the copied children of this container; the copy is
  // deleted when that runs out of memory.
  template <typename T>
  T* withChildren(T* fresh) const {
    try {
      fresh->copyChildrenFrom(*this);
    } catch (...) {
      delete fresh;
      throw;
    }
    return fresh;
  }
};

// '^': the start of the text, or of a line with multiline.
class reBol : public reAtom {
 public:
  explicit reBol(sRegExp* owner) : reAtom(owner, kBol) {}
  bool match() override;
  reAtom* copy() const override { return new reBol(owner); }
};

// '$': the end of the text, or of a line with multiline.
class reEol : public reAtom {
 public:
  explicit reEol(sRegExp* owner) : reAtom(owner, kEol) {}
  bool match() override;
  reAtom* copy() const override { return new reEol(owner); }
};

// A run of '.': that many characters, none of them LF.
class reAnyChar : public reAtom {
 public:
  reAnyChar(sRegExp* owner, int32_t count) : reAtom(owner, kAnyChar), count(count) {}
  bool match() override;
  reAtom* copy() const override { return new reAnyChar(owner, count); }

  int32_t count;
};

// A literal text (upper-case folding with ignore case).
class reString : public reAtom {
 public:
  reString(sRegExp* owner, const sUniString& text, int32_t kind = kString) : reAtom(owner, kind), text(text) {}
  bool match() override;
  reAtom* copy() const override { return new reString(owner, text); }

  // Compares `pattern` with the text at the owner's index and advances past
  // it when equal.
  static bool matchText(sRegExp* owner, const sUniChar* pattern, int32_t length);

  sUniString text;
};

// \n: the text group n captured (the empty text when unset).
class reBackRef : public reString {
 public:
  reBackRef(sRegExp* owner, int32_t group) : reString(owner, sUniString(), kBackRef), group(group) {}
  bool match() override;
  reAtom* copy() const override { return new reBackRef(owner, group); }

  int32_t group;
};

// {minimum, maximum} repetitions of its one child, greedy or lazy.
class reQuantifier : public reContainer {
 public:
  reQuantifier(sRegExp* owner, int32_t minimum, int32_t maximum, bool lazy);
  ~reQuantifier() override;
  bool match() override;
  bool backtrack() override;
  void reset() override;
  void clearCaptures(bool deep) override;
  reAtom* copy() const override;
  bool hasChoices() const override;

  int32_t minimum;
  int32_t maximum;
  // Repetitions in the current match, and the most reached in this search.
  int32_t currentCount = 0;
  int32_t highestCount = 0;
  uint8_t lazy;

 private:
  // One repetition of the current match: where it started, the capture log
  // mark before it, and how many repetitions it stands for (a first, empty
  // match below the minimum stands for all the missing ones).
  struct Level {
    int32_t start;
    int32_t end;
    int32_t mark;
    int32_t weight;
  };
  // Matching is a walk over the tree of repetition choices: extend by one
  // more repetition, yield a match, or retreat into the last repetition.
  bool run(bool resume);
  bool canExtend() const;
  // `fresh`: the instance has not been asked for a second choice yet.
  bool matchRepetition(Level& level, reAtom* instance, bool fresh);
  bool splitRun();
  void dropLevel(reAtom* instance);
  reAtom* instanceFor(size_t level);
  int32_t endIndex() const;

  std::vector<Level> levels_;
  // Copies of the child for repetitions 1, 2, ... when the child keeps state
  // between matches; repetition 0 (and every one otherwise) uses the child.
  tsArray<reAtom> instances_;
  int32_t from_ = 0;
  bool resuming_ = false;
  int8_t childHasChoices_ = -1;
};

// Alternatives tried in order; backtracking moves into the current one and
// then on to the next ones.
class reAlternate : public reAtom {
 public:
  explicit reAlternate(sRegExp* owner) : reAtom(owner, kAlternate) {}
  ~reAlternate() override;
  bool match() override;
  bool backtrack() override;
  void reset() override;
  void clearCaptures(bool deep) override;
  reAtom* copy() const override;
  bool hasChoices() const override { return true; }
  // Appends an alternative and owns it (a list; null stands for no atoms).
  void addAlternative(reAtom* first);

  tsArray<reAtom> alternatives;

 private:
  std::vector<reAtom*> lasts_;
  int32_t current_ = 0;
  int32_t altMark_ = 0;
  bool resuming_ = false;
};

// A group: capturing, non-capturing, or a positive or negative lookahead.
class reSubExpr : public reContainer {
 public:
  enum Type { kCapturing = 0, kNonCapturing = 1, kLookahead = 2, kNegativeLookahead = 3 };

  reSubExpr(sRegExp* owner, uint16_t group, uint8_t type);
  bool match() override;
  bool backtrack() override;
  void reset() override;
  void clearCaptures(bool deep) override;
  reAtom* copy() const override;
  bool hasChoices() const override;

  uint16_t group;
  uint8_t type;

 private:
  bool matchLookahead(int32_t from);
  bool resuming_ = false;
  // hasChoices, worked out on first use (the children are fixed by then).
  mutable int8_t choices_ = -1;
  int32_t captureMark_ = 0;
};

// One character within [low, high] (outside it when negated).
class reRange : public reAtom {
 public:
  reRange(sRegExp* owner, sUniChar low, sUniChar high, bool negated)
      : reAtom(owner, kRange), low(low), high(high), negated(negated) {}
  bool match() override;
  reAtom* copy() const override { return new reRange(owner, low, high, negated != 0); }

  uint16_t low;
  uint16_t high;
  uint8_t negated;
};

// One character among the members.
class reSet : public reAtom {
 public:
  reSet(sRegExp* owner, const sUniString& members) : reAtom(owner, kSet), members(members) {}
  bool match() override;
  reAtom* copy() const override { return new reSet(owner, members); }

  sUniString members;
};

// \w and \W.
class reWord : public reAtom {
 public:
  reWord(sRegExp* owner, bool negated) : reAtom(owner, kWord), negated(negated) {}
  bool match() override;
  reAtom* copy() const override { return new reWord(owner, negated != 0); }

  uint8_t negated;
};

// \b and \B; consume nothing.
class reWordBoundary : public reAtom {
 public:
  reWordBoundary(sRegExp* owner, bool negated) : reAtom(owner, kWordBoundary), negated(negated) {}
  bool match() override;
  reAtom* copy() const override { return new reWordBoundary(owner, negated != 0); }

  uint8_t negated;
};

// \s and \S.
class reWhiteSpace : public reAtom {
 public:
  reWhiteSpace(sRegExp* owner, bool negated) : reAtom(owner, kWhiteSpace), negated(negated) {}
  bool match() override;
  reAtom* copy() const override { return new reWhiteSpace(owner, negated != 0); }

  uint8_t negated;
};

// Letters and digits, and '_'.
bool reIsWordChar(sUniChar c);
