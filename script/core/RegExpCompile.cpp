// The pattern compiler of sRegExp: reads the pattern in tokens (with its
// escapes) and builds the atom list left to right; a syntax error leaves an
// empty list and records the position of the error.
#include <new>

#include "script/core/RegExp.h"
#include "script/core/RegExpAtoms.h"

namespace {

// Decimal digits beyond this value stop counting (bounds and back
// references saturate instead of overflowing).
constexpr int64_t kNumberCap = sRegExp::kUnlimited;

bool isDigit(sUniChar c) { return c >= '0' && c <= '9'; }
bool isOctal(sUniChar c) { return c >= '0' && c <= '7'; }
int hexValue(sUniChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// '}' is absent, so a '}' that closes no bounds is a plain character. The backslash is absent
// because readToken handles it before asking here. Inside a class only ']' keeps its special
// meaning; parseClass takes the others as members.
bool isSpecial(sUniChar c) {
  switch (c) {
    case '|':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '^':
    case '$':
    case '*':
    case '+':
    case '?':
    case '.':
      return true;
    default:
      return false;
  }
}

// One unit or escape of the pattern. `number` is set only for kBackRef, and `pos` is the index of
// the token's first unit (the backslash of an escape), used as an error position. `escaped` lets
// parseClass tell "\-" from a range dash.
struct Token {
  enum Type { kChar, kSpecial, kClassEscape, kBackRef, kBoundary, kNonBoundary };
  Type type = kChar;
  sUniChar c = ' ';
  bool escaped = false;
  int32_t number = 0;
  int32_t pos = 0;
};

// An atom list under construction; deletes what it still holds.
struct AtomList {
  reAtom* first = nullptr;
  reAtom* last = nullptr;
  AtomList() = default;
  AtomList(const AtomList&) = delete;
  AtomList& operator=(const AtomList&) = delete;
  // Deleting the first atom is enough, since an atom's destructor deletes the atoms after it.
  // After release() there is nothing left to delete.
  ~AtomList() { delete first; }

  bool isEmpty() const { return !first; }
  // Takes ownership of `a` and overwrites both its links, so `a` must already be detached from any
  // other list.
  void append(reAtom* a) {
    a->previous = last;
    a->next = nullptr;
    if (last) {
      last->next = a;
    } else {
      first = a;
    }
    last = a;
  }
  // Unlinks the last atom and hands it to the caller, or answers null for an empty list. The atom
  // comes back with both links null, ready for another append.
  reAtom* takeLast() {
    reAtom* a = last;
    if (!a) return nullptr;
    last = a->previous;
    if (last) {
      last->next = nullptr;
    } else {
      first = nullptr;
    }
    a->previous = nullptr;
    return a;
  }
  reAtom* release() {
    reAtom* f = first;
    first = last = nullptr;
    return f;
  }
};

// The capturing groups of the whole pattern, counted before it is compiled:
// a back reference may name a group that opens after it (it then matches the
// empty text). Escaped units and the insides of classes open no group.
int32_t countGroups(const sUniString& p) {
  // For "(a)[(]\((?:b)(c)" the result is 2: the '(' in the class, the escaped one and the "(?" one
  // are all passed over.
  const int32_t len = p.length();
  int32_t groups = 0;
  for (int32_t i = 0; i < len; ++i) {
    const sUniChar c = p.charAt(i);
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      ++i;
      if (i < len && p.charAt(i) == '^') ++i;
      if (i < len && p.charAt(i) == ']') continue;  // "[]" and "[^]" end at once
      for (; i < len && p.charAt(i) != ']'; ++i) {
        if (p.charAt(i) == '\\') ++i;
      }
    } else if (c == '(' && (i + 1 >= len || p.charAt(i + 1) != '?') && groups < sRegExp::kMaxGroups) {
      ++groups;
    }
  }
  return groups;
}

// A recursive descent parser: parseList reads tokens and calls parseGroup, which calls parseList
// for the inside. Errors do not unwind by exception; fail() records a position and the loops stop
// once error_ is no longer negative. The pattern is held by reference and must outlive the
// compiler.
class reCompiler {
 public:
  reCompiler(sRegExp* owner, const sUniString& pattern)
      : owner_(owner), p_(pattern), len_(pattern.length()), allGroups_(countGroups(pattern)) {}

  // Compiles the whole pattern into `list`; answers the error position or -1.
  int32_t run(AtomList& list) {
    parseList(list, 0, false);
    return error_;
  }
  int32_t groups() const { return groups_; }

 private:
  void fail(int32_t pos) {
    // The first error wins, so follow-up failures while the parser backs out do not move the
    // reported position.
    if (error_ < 0) error_ = pos;
  }
  // A pushed-back token counts as input still to come. parseGroup relies on this to tell a group
  // ended by ')' from one cut off by the end of the pattern.
  bool atEnd() const { return !havePushed_ && pos_ >= len_; }
  // The raw next unit of the pattern when nothing is pushed back (0 at the end).
  sUniChar peekRaw() const { return !havePushed_ && pos_ < len_ ? p_.charAt(pos_) : sUniChar(0); }
  // There is room for one token only. parseList uses it to leave the closing ')' for parseGroup,
  // and pos_ already lies past that token.
  void pushBack(const Token& t) {
    pushed_ = t;
    havePushed_ = true;
  }

  Token readToken(bool inClass);
  void readEscape(Token& t, bool inClass);
  void parseList(AtomList& list, int32_t nesting, bool inGroup);
  void closeAlternative(reAlternate* alternate, AtomList& list);
  void parseGroup(AtomList& list, const Token& open, int32_t nesting);
  void parseClass(AtomList& list, const Token& open);
  bool readBraces(int32_t& minimum, int32_t& maximum);
  void applyQuantifier(AtomList& list, int32_t minimum, int32_t maximum, int32_t pos);
  void appendLiteral(AtomList& list, sUniChar c);
  void appendDot(AtomList& list);
  reAtom* classEscapeAtom(sUniChar c);
  bool checkDepth(const reAtom* atom, int32_t pos);

  sRegExp* owner_;
  const sUniString& p_;
  const int32_t len_;
  // The capturing groups of the whole pattern: the highest group number a
  // back reference may name.
  const int32_t allGroups_;
  int32_t pos_ = 0;
  int32_t error_ = -1;
  int32_t groups_ = 0;
  bool havePushed_ = false;
  Token pushed_;
  // The literal run or '.' run that the next literal or '.' extends.
  reString* openRun_ = nullptr;
  reAnyChar* openDots_ = nullptr;
};

Token reCompiler::readToken(bool inClass) {
  if (havePushed_) {
    havePushed_ = false;
    return pushed_;
  }
  Token t;
  t.pos = pos_;
  if (pos_ >= len_) {
    // Reading past the end: a syntax error at the end, and a blank.
    fail(len_);
    return t;
  }
  const sUniChar c = p_.charAt(pos_++);
  t.c = c;
  if (c == '\\') {
    t.escaped = true;
    readEscape(t, inClass);
  } else if (isSpecial(c)) {
    t.type = Token::kSpecial;
  }
  return t;
}

void reCompiler::readEscape(Token& t, bool inClass) {
  if (pos_ >= len_) {
    fail(len_);
    t.c = ' ';
    return;
  }
  const int32_t at = pos_;
  const sUniChar c = p_.charAt(pos_++);
  t.c = c;
  // The whole digit run is tried as one decimal group number. With 1 group in the pattern, "\12"
  // gives 12 > 1, so pos_ stays put and the switch below reads it as octal: 1 * 8 + 2 = 10. With
  // 12 groups or more it is back reference 12. In a class it is never a back reference.
  if (!inClass && c >= '1' && c <= '9') {
    int64_t value = 0;
    int32_t end = at;
    while (end < len_ && isDigit(p_.charAt(end))) {
      if (value < kNumberCap) value = value * 10 + (p_.charAt(end) - '0');
      ++end;
    }
    if (value <= allGroups_) {
      t.type = Token::kBackRef;
      t.number = static_cast<int32_t>(value);
      pos_ = end;
      return;
    }
  }
  switch (c) {
    // Digits after "\0" are not consumed: "\012" is the character 0 followed by the literal text
    // "12".
    case '0':
      t.c = 0;
      return;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      // Up to three octal digits; "\8" is the character 0 and an unread '8'.
      int32_t value = 0;
      // Steps back to the first digit, which the switch value already consumed, so that the loop
      // sees all of them: "\101" gives 1 * 64 + 0 * 8 + 1 = 65, 'A'.
      pos_ = at;
      for (int n = 0; n < 3 && pos_ < len_ && isOctal(p_.charAt(pos_)); ++n)
        value = value * 8 + (p_.charAt(pos_++) - '0');
      t.c = static_cast<sUniChar>(value);
      return;
    }
    case 'd':
    case 'D':
    case 's':
    case 'S':
    case 'w':
    case 'W':
      // t.c keeps the letter, from which classEscapeAtom later picks the atom.
      t.type = Token::kClassEscape;
      return;
    case 'b':
      if (inClass) {
        t.c = 8;
      } else {
        t.type = Token::kBoundary;
      }
      return;
    case 'B':
      if (inClass) {
        fail(at);
      } else {
        t.type = Token::kNonBoundary;
      }
      return;
    case 'f':
      t.c = 12;
      return;
    case 'n':
      t.c = 10;
      return;
    case 'r':
      t.c = 13;
      return;
    case 't':
      t.c = 9;
      return;
    case 'v':
      t.c = 11;
      return;
    case 'c': {
      if (pos_ >= len_) {
        fail(len_);
        return;
      }
      const sUniChar l = p_.charAt(pos_++);
      // Either case names the same control character: "\cj" folds 106 to 74, and 74 - 64 gives 10.
      // Anything but a letter is an error at that unit.
      const sUniChar upper = (l >= 'a' && l <= 'z') ? static_cast<sUniChar>(l - 32) : l;
      if (upper >= 'A' && upper <= 'Z') {
        t.c = static_cast<sUniChar>(upper - 64);
      } else {
        fail(pos_ - 1);
        t.c = l;
      }
      return;
    }
    case 'o': {
      int32_t value = 0;
      int n = 0;
      for (; n < 3 && pos_ < len_ && isOctal(p_.charAt(pos_)); ++n) value = value * 8 + (p_.charAt(pos_++) - '0');
      // Without an octal digit t.c is still 'o', so the escape stands for the letter itself.
      if (n > 0) t.c = static_cast<sUniChar>(value);
      return;
    }
    case 'x':
    case 'u': {
      const int32_t digits = c == 'x' ? 2 : 4;
      // With too few units left, or a non-hex digit below, the escape stands for the letter and
      // nothing after it is consumed: "\x4g" is the text "x4g". pos_ therefore moves only after
      // all digits have been accepted, as in "\x41", which gives 4 * 16 + 1 = 65.
      if (len_ - pos_ < digits) return;
      int32_t value = 0;
      for (int32_t i = 0; i < digits; ++i) {
        const int h = hexValue(p_.charAt(pos_ + i));
        if (h < 0) return;
        value = value * 16 + h;
      }
      pos_ += digits;
      t.c = static_cast<sUniChar>(value);
      return;
    }
    default:
      // Any other escaped unit stands for itself. The type is still kChar, so "\." or "\(" is a
      // literal.
      return;
  }
}

// Callers add the atom to their list first, so a failure here only records the error and the list
// still deletes the atom.
bool reCompiler::checkDepth(const reAtom* atom, int32_t pos) {
  if (atom->depth <= sRegExp::kMaxNesting) return true;
  fail(pos);
  return false;
}

void reCompiler::appendLiteral(AtomList& list, sUniChar c) {
  // The run grows only while it is still the last atom of this very list. The null test matters
  // too: an empty list has a null `last`, which would equal a null openRun_.
  if (openRun_ && list.last == openRun_) {
    openRun_->text.appendChar(c);
    return;
  }
  sUniString one;
  one.setLength(1);
  one.setCharAt(0, c);
  reString* s = new reString(owner_, one);
  list.append(s);
  openRun_ = s;
  openDots_ = nullptr;
}

void reCompiler::appendDot(AtomList& list) {
  if (openDots_ && list.last == openDots_) {
    ++openDots_->count;
    return;
  }
  reAnyChar* a = new reAnyChar(owner_, 1);
  list.append(a);
  openDots_ = a;
  openRun_ = nullptr;
}

reAtom* reCompiler::classEscapeAtom(sUniChar c) {
  switch (c) {
    case 'd':
      return new reRange(owner_, '0', '9', false);
    case 'D':
      return new reRange(owner_, '0', '9', true);
    case 's':
      return new reWhiteSpace(owner_, false);
    case 'S':
      return new reWhiteSpace(owner_, true);
    case 'w':
      return new reWord(owner_, false);
    default:
      return new reWord(owner_, true);
  }
}

// After '{': "n}", "n,}" or "n,m}" give bounds; anything else leaves the
// reader just after the '{', which is then a literal.
bool reCompiler::readBraces(int32_t& minimum, int32_t& maximum) {
  // The lambda below returns how many digits it read, not the value. That separates "{2,}" (no
  // upper digits, so unlimited) from "{2,0}", and makes "{,5}" a literal because the lower bound
  // is missing.
  const int32_t save = pos_;
  auto number = [this](int64_t& value) {
    int32_t n = 0;
    value = 0;
    while (pos_ < len_ && isDigit(p_.charAt(pos_))) {
      if (value < kNumberCap) value = value * 10 + (p_.charAt(pos_) - '0');
      ++pos_;
      ++n;
    }
    if (value > kNumberCap) value = kNumberCap;
    return n;
  };
  int64_t low = 0;
  int64_t high = 0;
  if (number(low) > 0 && pos_ < len_) {
    if (p_.charAt(pos_) == '}') {
      ++pos_;
      minimum = maximum = static_cast<int32_t>(low);
      return true;
    }
    if (p_.charAt(pos_) == ',') {
      ++pos_;
      const int32_t n = number(high);
      if (pos_ < len_ && p_.charAt(pos_) == '}') {
        ++pos_;
        minimum = static_cast<int32_t>(low);
        maximum = n > 0 ? static_cast<int32_t>(high) : sRegExp::kUnlimited;
        // A reversed pair is no error: "{5,2}" means exactly 5.
        if (maximum < minimum) maximum = minimum;
        return true;
      }
    }
  }
  // Digits and a comma may have been read by now. Going back lets them be read again as ordinary
  // text, so "{2,x" matches literally.
  pos_ = save;
  return false;
}

void reCompiler::applyQuantifier(AtomList& list, int32_t minimum, int32_t maximum, int32_t pos) {
  bool lazy = false;
  while (peekRaw() == '?') {
    ++pos_;
    lazy = true;
  }
  // A quantifier with nothing before it is dropped without an error: "*a" compiles like "a", and
  // the same holds right after '(' or '|'.
  if (list.isEmpty()) return;
  // A quantifier applies to the last character of a literal run or the last
  // '.' of a '.' run alone.
  reAtom* target = nullptr;
  // For "abc*" the run "abc" is cut to "ab" and a new atom "c" becomes the target. A run of one
  // character is taken from the list whole by the last branch, so no empty run stays behind.
  if (openRun_ && list.last == openRun_ && openRun_->text.length() > 1) {
    const int32_t n = openRun_->text.length();
    sUniString lastChar = openRun_->text.substring(n - 1, 1);
    target = new reString(owner_, lastChar);
    openRun_->text.setLength(n - 1);
  } else if (openDots_ && list.last == openDots_ && openDots_->count > 1) {
    --openDots_->count;
    target = new reAnyChar(owner_, 1);
  } else {
    target = list.takeLast();
  }
  openRun_ = nullptr;
  openDots_ = nullptr;
  reQuantifier* q = nullptr;
  // At this point `target` belongs to no list, so it has to be deleted by hand if the allocation
  // throws.
  try {
    q = new reQuantifier(owner_, minimum, maximum, lazy);
  } catch (...) {
    delete target;
    throw;
  }
  q->setChild(target);
  list.append(q);
  // Stacked quantifiers such as "a**" wrap one another without any recursion in the parser, so the
  // nesting check in parseGroup does not see them; the atom's own depth does.
  checkDepth(q, pos);
}

void reCompiler::parseGroup(AtomList& list, const Token& open, int32_t nesting) {
  // Checked before the recursion, which bounds the parser's stack use on deeply nested patterns.
  if (nesting + 1 > sRegExp::kMaxNesting) {
    fail(open.pos);
    return;
  }
  uint8_t type = reSubExpr::kCapturing;
  if (peekRaw() == '?') {
    ++pos_;
    if (pos_ >= len_) {
      fail(len_);
      return;
    }
    const sUniChar c = p_.charAt(pos_);
    if (c == ':') {
      type = reSubExpr::kNonCapturing;
    } else if (c == '=') {
      type = reSubExpr::kLookahead;
    } else if (c == '!') {
      type = reSubExpr::kNegativeLookahead;
    } else {
      fail(pos_);
      return;
    }
    ++pos_;
  }
  uint16_t number = 0;
  if (type == reSubExpr::kCapturing) {
    if (groups_ >= sRegExp::kMaxGroups) {
      fail(open.pos);
      return;
    }
    // Numbered at the '(' and before the inside is parsed, so groups count in the order they open:
    // in "((a)b)" the outer group is 1 and the inner one 2. Other group types keep the number 0.
    number = static_cast<uint16_t>(++groups_);
  }
  openRun_ = nullptr;
  openDots_ = nullptr;
  AtomList inner;
  parseList(inner, nesting + 1, true);
  // On an early return `inner` deletes the atoms built so far.
  if (error_ >= 0) return;
  // Without an error, parseList leaves a group either at a pushed-back ')' or at the end of the
  // pattern, so the end here means the ')' is missing.
  if (atEnd()) {
    fail(len_);
    return;
  }
  readToken(false);  // the ')' that ended the inner list
  reSubExpr* group = new reSubExpr(owner_, number, type);
  list.append(group);
  for (reAtom* n = inner.release(); n;) {
    // The successor is read first, because setChild puts `n` into the group's own child list.
    reAtom* after = n->next;
    group->setChild(n);
    n = after;
  }
  openRun_ = nullptr;
  openDots_ = nullptr;
  checkDepth(group, open.pos);
}

void reCompiler::parseClass(AtomList& list, const Token& open) {
  openRun_ = nullptr;
  openDots_ = nullptr;
  bool negated = false;
  if (peekRaw() == '^') {
    ++pos_;
    negated = true;
  }
  if (peekRaw() == ']') {
    ++pos_;
    // "[]" matches nothing, "[^]" any character (line ends too).
    list.append(new reContainer(owner_, negated));
    return;
  }
  reContainer* cls = new reContainer(owner_, negated);
  // Appended before it has any members, so that the list owns the class on each early return
  // below.
  list.append(cls);
  sUniString members;
  // The latest character is held back in `prev`, since a '-' may turn it into the low end of a
  // range. For "[abc-f]", `members` holds "ab" and `prev` is 'c' when the '-' arrives, giving the
  // set "ab" and the range c to f.
  bool havePrev = false;
  sUniChar prev = 0;
  auto flushMembers = [&]() {
    if (havePrev) members.appendChar(prev);
    havePrev = false;
    if (!members.isEmpty()) {
      cls->setChild(new reSet(owner_, members));
      members.clear();
    }
  };
  for (;;) {
    if (error_ >= 0) return;
    if (atEnd()) {
      fail(len_);
      return;
    }
    const Token t = readToken(true);
    if (t.type == Token::kSpecial && t.c == ']') break;
    if (t.type == Token::kClassEscape) {
      flushMembers();
      cls->setChild(classEscapeAtom(t.c));
      continue;
    }
    // A '-' is a plain member when it is escaped, comes first, stands right before the ']', or
    // follows a range or class escape, where no character is pending. So "[a-c-e]" is the range a
    // to c plus the members '-' and 'e'.
    if (t.c == '-' && !t.escaped && havePrev && !atEnd() && peekRaw() != ']') {
      const Token high = readToken(true);
      if (high.type == Token::kClassEscape) {
        fail(high.pos);
        return;
      }
      const sUniChar low = prev;
      // Cleared before the flush, or the low end would also be added to the set.
      havePrev = false;
      flushMembers();
      cls->setChild(new reRange(owner_, low, high.c, false));
      continue;
    }
    if (havePrev) members.appendChar(prev);
    prev = t.c;
    havePrev = true;
  }
  flushMembers();
  checkDepth(cls, open.pos);
}

// Appends to `list` until the pattern ends, an error occurs or, in a group, a ')' is met. It
// always starts with no open run, so a literal never extends a run of the enclosing list.
void reCompiler::parseList(AtomList& list, int32_t nesting, bool inGroup) {
  reAlternate* alternate = nullptr;
  AtomList alternates;  // holds the reAlternate until the list is done
  int32_t alternatePos = 0;
  openRun_ = nullptr;
  openDots_ = nullptr;
  while (error_ < 0 && !atEnd()) {
    const Token t = readToken(false);
    // After a failed read the token is only a filler and must not become an atom.
    if (error_ >= 0) break;
    switch (t.type) {
      case Token::kChar:
        appendLiteral(list, t.c);
        continue;
      case Token::kBackRef:
        list.append(new reBackRef(owner_, t.number));
        openRun_ = nullptr;
        openDots_ = nullptr;
        continue;
      case Token::kClassEscape:
        list.append(classEscapeAtom(t.c));
        openRun_ = nullptr;
        openDots_ = nullptr;
        continue;
      case Token::kBoundary:
      case Token::kNonBoundary:
        list.append(new reWordBoundary(owner_, t.type == Token::kNonBoundary));
        openRun_ = nullptr;
        openDots_ = nullptr;
        continue;
      case Token::kSpecial:
        break;
    }
    switch (t.c) {
      case ')':
        // Outside a group a ')' is a literal, as a ']' without its '[' is.
        if (inGroup) {
          pushBack(t);
          goto done;
        }
        appendLiteral(list, t.c);
        break;
      case ']':
        appendLiteral(list, t.c);
        break;
      case '.':
        appendDot(list);
        break;
      case '^':
        list.append(new reBol(owner_));
        openRun_ = nullptr;
        openDots_ = nullptr;
        break;
      case '$':
        list.append(new reEol(owner_));
        openRun_ = nullptr;
        openDots_ = nullptr;
        break;
      case '*':
        applyQuantifier(list, 0, sRegExp::kUnlimited, t.pos);
        break;
      case '+':
        applyQuantifier(list, 1, sRegExp::kUnlimited, t.pos);
        break;
      case '?':
        applyQuantifier(list, 0, 1, t.pos);
        break;
      case '{': {
        int32_t minimum = 0;
        int32_t maximum = 0;
        if (readBraces(minimum, maximum)) {
          applyQuantifier(list, minimum, maximum, t.pos);
        } else {
          appendLiteral(list, t.c);
        }
        break;
      }
      case '(':
        parseGroup(list, t, nesting);
        break;
      case '[':
        parseClass(list, t);
        break;
      case '|':
        // The atoms so far form the first alternative; each further '|'
        // closes one. An empty alternative matches the empty text.
        if (!alternate) {
          // An alternation adds a nesting level just as a group does, so it is held to the same
          // limit.
          if (nesting + 1 > sRegExp::kMaxNesting) {
            fail(t.pos);
            break;
          }
          alternate = new reAlternate(owner_);
          alternates.append(alternate);
          alternatePos = t.pos;
        }
        // This empties `list` for the next alternative. "a|b|" closes "a" and "b" here, and the
        // end of the list adds a third, empty one.
        closeAlternative(alternate, list);
        openRun_ = nullptr;
        openDots_ = nullptr;
        break;
    }
  }
done:
  if (alternate && error_ < 0) {
    closeAlternative(alternate, list);
    // closeAlternative has just emptied `list`, so the alternation becomes its only atom. Taking
    // it out of `alternates` passes on the ownership; after an error it stays there and is deleted
    // with that list.
    list.append(alternates.takeLast());
    checkDepth(alternate, alternatePos);
  }
}

void reCompiler::closeAlternative(reAlternate* alternate, AtomList& list) {
  if (list.isEmpty()) {
    // An empty string atom stands in for the missing atoms, so the alternative has something that
    // matches without consuming anything.
    alternate->addAlternative(new reString(owner_, sUniString()));
  } else {
    alternate->addAlternative(list.release());
  }
}

}  // namespace

void sRegExp::compile(const sUniString& pattern) {
  AtomList list;
  reCompiler compiler(this, pattern);
  errorPosition_ = compiler.run(list);
  const int32_t groups = errorPosition_ < 0 ? compiler.groups() : 0;
  // Groups are numbered from 1, so group n can use slot n and slot 0 belongs to none of them.
  // After a syntax error that one slot is all there is.
  captureCapacity_ = groups + 1;
  captures_ =
      static_cast<sUniString**>(sBase::operator new(sizeof(sUniString*) * static_cast<size_t>(captureCapacity_)));
  // The memory comes raw from operator new, so each slot has to be set to null here.
  for (int32_t i = 0; i < captureCapacity_; ++i) captures_[i] = nullptr;
  if (errorPosition_ < 0) {
    // Must come before release(), which clears both ends of the list. After an error neither
    // member is set here, and `list` deletes the partly built atoms on return.
    lastAtom_ = list.last;
    firstAtom_ = list.release();
  }
}
