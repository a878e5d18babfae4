// The lexer: a state machine over UTF-16 units that drops format controls,
// folds CR LF and the Unicode line separators into line feeds, and writes one
// token word per token (LINE words before each line's first token).
#include "script/javascript/Lexer.h"

#include <cmath>

#include "script/core/Atoms.h"
#include "script/core/CharClasses.h"
#include "script/core/Errors.h"
#include "script/core/NumberText.h"
#include "script/core/Value.h"
#include "script/javascript/TokenStream.h"
#include "script/javascript/TokenWords.h"

namespace {

// Turns a range of source text into token words and hands them to the bag as one token stream.
// tokenize() primes the reader, then calls nextToken() until the text ends or an error is set.
// nextToken() makes the line words itself and leaves the rest to scanToken(), which picks a scan
// method by the token's first unit. All of them share the one-unit reader: a token that succeeds
// leaves current_ on the first unit after it, where the next one starts. Literals and symbols are
// pooled, and their word carries the pool index.
constexpr sUniChar kLineFeed = 0x0A;
constexpr sUniChar kCarriageReturn = 0x0D;
constexpr sUniChar kLineSeparator = 0x2028;
constexpr sUniChar kParagraphSeparator = 0x2029;
constexpr int32_t kFirstLine = -1;              // the first read makes it line 0
constexpr int32_t kInitialLastKind = kTokAdd;   // so that a leading "/" starts a regular expression
constexpr int32_t kHexEscapeDigits = 2;         // "\xHH"
constexpr int32_t kUnicodeEscapeDigits = 4;     // "\uHHHH"
constexpr int32_t kLongOctalDigits = 3;         // "\0".."\3" take up to three digits
constexpr int32_t kShortOctalDigits = 2;        // "\4".."\7" up to two
constexpr int32_t kSplitUnitLimit = 256;        // Korrath strings store larger units as two bytes
constexpr uint32_t kKrthRegExpLiterals = 0x40;  // Korrath option bit allowing /.../ literals
constexpr int32_t kNoToken = -1;

bool isDigit(sUniChar c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(sUniChar c) { return c >= '0' && c <= '7'; }
bool isHexLetter(sUniChar c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int32_t hexValue(sUniChar c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Letters and digits end a regular-expression literal's flags.
bool isFlagUnit(sUniChar c) { return isDigit(c) || (isUniLetter(c) && c != '$' && c != '_'); }

// Whether a "/" after a word of this kind starts a regular expression. Besides
// the operators and the openers, "!", "~", "?", ":" and the reserved words
// (other than the value words) may stand before one: "return /x/.test(h)".
bool regExpMayFollow(int32_t kind) {
  // A closing parenthesis or bracket, a symbol and a number are in none of these cases, so "(a) /
  // b" divides, while "= /b/" and "( /b/" start an expression.
  if (kind >= kTokFirstAssign && kind <= kTokLastOperator) return true;
  switch (kind) {
    case kTokLParen:
    case kTokLBracket:
    case kTokLBrace:
    case kTokRBrace:
    case kTokLine:
    case kTokSemicolon:
    case kTokComma:
    case kTokNot:
    case kTokBitNot:
    case kTokQuestion:
    case kTokColon:
      return true;
    case kTokFalse:
    case kTokNull:
    case kTokThis:
    case kTokTrue:
      return false;
    default:
      return kind >= kTokFirstReserved && kind <= kTokLastReserved;
  }
}

int32_t singleCharKind(sUniChar c) {
  switch (c) {
    case ',':
      return kTokComma;
    case '?':
      return kTokQuestion;
    case ':':
      return kTokColon;
    case '{':
      return kTokLBrace;
    case '}':
      return kTokRBrace;
    case '[':
      return kTokLBracket;
    case ']':
      return kTokRBracket;
    case '(':
      return kTokLParen;
    case ')':
      return kTokRParen;
    case ';':
      return kTokSemicolon;
    case '~':
      return kTokBitNot;
    default:
      return kNoToken;
  }
}

}  // namespace

jsLexer::jsLexer(jsTokenStreamBag* bag, int32_t start, int32_t count)
    : source_(bag->getSourceText()),
      bag_(bag),
      line_(kFirstLine),
      lastKind_(kInitialLastKind),
      lastSignificantKind_(kInitialLastKind),
      current_(kLineFeed) {
  int32_t length = source_.length();
  if (start < 0 || start > length) start = length;
  // The sum is taken in 64 bits because start plus a very large count would overflow 32 bits
  // before the range check.
  int64_t end = static_cast<int64_t>(start) + count;
  if (count < 0 || end > length) end = length;
  position_ = start;
  end_ = static_cast<int32_t>(end);
}

// ---- The reader ----

bool jsLexer::read() {
  // The result tells whether the line goes on: it is false at the end of the range and at a line
  // feed or carriage return. current_ tells these apart, being 0 only at the end.
  if (position_ >= end_) {
    current_ = 0;
    return false;
  }
  // A line is counted when the reader leaves its line feed, not when it meets it, so line_ still
  // names the old line while the line feed is current. Code that moves position_ back must
  // therefore not leave a line feed in current_, or the line is counted twice.
  if (current_ == kLineFeed) {
    line_++;
    lineStart_ = true;
  }
  const sUniChar* units = source_.chars();
  current_ = units[position_++];
  while (isUniFormatControl(current_)) {
    if (position_ >= end_) {
      current_ = 0;
      return false;
    }
    current_ = units[position_++];
  }
  if (current_ == '\\' && escapesAllowed_) decodeIdentifierEscape();
  return classifyCurrent();
}

// A zero unit in the text becomes a space, which keeps 0 free as the end mark. The Unicode
// separators become line feeds but answer true, so a string or regular expression may contain
// them, whereas a line feed or carriage return breaks it off.
bool jsLexer::classifyCurrent() {
  switch (current_) {
    case 0:
      current_ = ' ';
      return true;
    case kLineFeed:
      return false;
    case kCarriageReturn:
      current_ = kLineFeed;
      if (position_ < end_ && source_.chars()[position_] == kLineFeed) position_++;
      return false;
    case kLineSeparator:
    case kParagraphSeparator:
      current_ = kLineFeed;
      return true;
    default:
      return true;
  }
}

// "\uHHHH" inside an identifier; any other escape there is an error.
void jsLexer::decodeIdentifierEscape() {
  // Decoding reads through read() itself, so it is switched off meanwhile; otherwise a second
  // backslash would start a nested decode.
  escapesAllowed_ = false;
  bool more = read();
  if (more && current_ == 'u') {
    bool broken = false;
    current_ = static_cast<sUniChar>(readHexEscape(kUnicodeEscapeDigits, broken));
  } else {
    setError(kErrBadToken);
  }
  escapeSeen_ = true;
  escapesAllowed_ = true;
}

// Leaves the reader after the escape's last unit: a unit that is no digit is
// left for the letter to stand for itself; a line end or the end of the
// range is left to be read again, and the digits read so far count.
int32_t jsLexer::readHexEscape(int32_t n, bool& broken) {
  sUniChar letter = current_;
  int32_t afterLetter = position_;
  int32_t value = 0;
  for (int32_t i = 0; i < n; i++) {
    int32_t before = position_;
    sUniChar previous = current_;
    if (!read()) {
      // Both the position and the unit are put back, so the caller's next read() meets the line
      // end itself and reports it.
      position_ = before;
      current_ = previous;
      broken = true;
      return value;
    }
    int32_t digit = hexValue(current_);
    if (digit < 0) {
      position_ = afterLetter;
      current_ = letter;
      broken = true;
      return letter;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Looks ahead without moving the reader: only the caller's index advances, so repeated calls see
// successive units. It folds units as read() does, except that CR LF gives two line feeds and
// escapes stay undecoded.
sUniChar jsLexer::peekUnit(int32_t& at) const {
  const sUniChar* units = source_.chars();
  while (at < end_ && isUniFormatControl(units[at])) at++;
  if (at >= end_) return 0;
  sUniChar c = units[at++];
  if (c == 0) return ' ';
  if (c == kCarriageReturn || c == kLineSeparator || c == kParagraphSeparator) return kLineFeed;
  return c;
}

void jsLexer::setError(int16_t code) {
  // Later errors are usually consequences of the first, so only the first is kept.
  if (!error_) error_ = code;
}

// ---- Tokens ----

bool jsLexer::tokenize() {
  read();
  while (current_ != 0 && !error_) nextToken();
  // Text that stops without a line end still gets its closing end-of-line word, unless it gave no
  // tokens at all or already ends with one.
  if (!tokens_.empty() && !error_ && lastKind_ != kTokEndOfLine) tokens_.push_back(makeWord(kTokEndOfLine, 0));
  // The stream is added after an error too, with the words stored before it; the return value is
  // what tells the caller of the failure.
  bag_->addTokenStream(new jsCodeUnit, tokens_, 0);
  return !error_;
}

int32_t jsLexer::nextToken() {
  while (isUniWhiteSpace(current_)) {
    if (!read()) break;
  }
  // position_ is already one past the current unit, so the token being started lies one before it.
  errorPosition_ = position_ > 0 ? position_ - 1 : 0;
  int32_t token = kNoToken;
  if (current_ == kLineFeed) {
    read();
    token = makeWord(kTokEndOfLine, 0);
  } else if (lineStart_) {
    lineStart_ = false;
    // No unit is consumed here: the LINE word goes out alone and the next call scans the token.
    // Line numbers too large for an operand stay at the largest one.
    token = makeWord(kTokLine, line_ > kMaxWordOperand ? kMaxWordOperand : line_);
  } else if (current_ == 0) {
    read();
    if (lastKind_ != kTokEndOfLine) token = makeWord(kTokEndOfLine, 0);
  } else {
    token = scanToken();
  }
  store(token, token != kNoToken);
  if (error_) return kTokBad;
  return token == kNoToken ? kTokEndOfLine : wordKind(token);
}

void jsLexer::store(int32_t token, bool present) {
  if (error_) {
    bag_->recordError(error_, line_ < 0 ? 0 : line_, errorPosition_, sUniString());
    return;
  }
  if (!present) return;
  int32_t kind = wordKind(token);
  // A run of blank lines collapses into one end-of-line word.
  if (kind == kTokEndOfLine && lastKind_ == kTokEndOfLine) return;
  tokens_.push_back(token);
  lastKind_ = kind;
  if (kind != kTokComment) lastSignificantKind_ = kind;
}

int32_t jsLexer::compound(int32_t kind) {
  // The assignment kinds lie at a fixed distance below their operators, so both groups must keep
  // the same order in the token kinds.
  if (current_ != '=') return makeWord(kind, 0);
  read();
  return makeWord(kind - kCompoundOffset, 0);
}

int32_t jsLexer::scanToken() {
  sUniChar c = current_;
  // The index of the token's first unit, kept so that scanIdentifier() can go back to a backslash.
  int32_t start = position_ - 1;
  // Strings and regular expressions need to know whether the line goes on after their opening
  // unit; the other tokens look only at current_.
  bool more = read();
  int32_t single = singleCharKind(c);
  if (single != kNoToken) return makeWord(single, 0);
  switch (c) {
    case '!':
    case '=': {
      int32_t kind = c == '!' ? kTokNot : kTokAssign;
      if (current_ == '=') {
        read();
        kind = c == '!' ? kTokNotEq : kTokEq;
        if (current_ == '=') {
          read();
          kind = c == '!' ? kTokStrictNotEq : kTokStrictEq;
        }
      }
      return makeWord(kind, 0);
    }
    case '&':
    case '|':
    case '+':
    case '-': {
      int32_t doubled = c == '&' ? kTokAnd : c == '|' ? kTokOr : c == '+' ? kTokPreInc : kTokPreDec;
      int32_t single = c == '&' ? kTokBitAnd : c == '|' ? kTokBitOr : c == '+' ? kTokAdd : kTokSub;
      if (current_ == c) {
        read();
        return makeWord(doubled, 0);
      }
      return compound(single);
    }
    case '<':
      if (current_ == '<') {
        read();
        return compound(kTokShl);
      }
      if (current_ == '=') {
        read();
        return makeWord(kTokLessEq, 0);
      }
      return makeWord(kTokLess, 0);
    case '>':
      if (current_ == '=') {
        read();
        return makeWord(kTokGreaterEq, 0);
      }
      if (current_ == '>') {
        read();
        if (current_ == '>') {
          read();
          return compound(kTokUShr);
        }
        return compound(kTokShr);
      }
      return makeWord(kTokGreater, 0);
    case '*':
      if (current_ == '/') {
        setError(kErrBadToken);
        return kNoToken;
      }
      return compound(kTokMul);
    case '%':
      return compound(kTokMod);
    case '^':
      return compound(kTokBitXor);
    case '/':
      if (current_ == '/') return scanLineComment();
      if (current_ == '*') return scanBlockComment();
      // This test comes before the compound operator, so where an expression may start, "/=x/" is
      // a regular expression and not "/=".
      if (regExpMayFollow(lastSignificantKind_)) return scanRegExp(more);
      return compound(kTokDiv);
    case '.':
      if (isDigit(current_)) return scanDecimal(sUniString(u"."));
      while (isUniWhiteSpace(current_)) {
        if (!read()) break;
      }
      return scanIdentifier(c, start);
    case '0':
      if (current_ == 'x' || current_ == 'X') {
        read();
        return scanRadixInteger(16);
      }
      if (current_ == '.' || current_ == 'e' || current_ == 'E') return scanDecimal(sUniString(u"0"));
      // A lone "0" comes here too: no octal digit follows and the value stays 0.
      return scanRadixInteger(8);
    case '\'':
    case '"':
      return scanString(c, more);
    default:
      break;
  }
  if (c >= '1' && c <= '9') {
    sUniString prefix;
    prefix.appendChar(c);
    return scanDecimal(prefix);
  }
  if (c == '\\' || isUniLetter(c)) return scanIdentifier(c, start);
  setError(kErrBadToken);
  return kNoToken;
}

// ---- Comments ----

int32_t jsLexer::scanLineComment() {
  // A Unicode separator does not make read() answer false, so lineStart_ stops the loop one unit
  // later, when the reader has entered the next line.
  while (read() && !lineStart_) {
  }
  return makeWord(kTokComment, 0);
}

int32_t jsLexer::scanBlockComment() {
  read();
  for (;;) {
    if (current_ == 0 && position_ >= end_) {
      setError(kErrUnterminatedComment);
      return kNoToken;
    }
    if (current_ == '*') {
      read();
      if (current_ == '/') {
        read();
        return makeWord(kTokComment, 0);
      }
      continue;
    }
    read();
  }
}

// ---- Literals ----

int32_t jsLexer::poolWord(int32_t kind, int32_t index) {
  // An operand holds 24 bits; a pool beyond that cannot be named.
  if (index > kMaxWordOperand) {
    setError(kErrBadToken);
    return kNoToken;
  }
  return makeWord(kind, index);
}

int32_t jsLexer::scanRegExp(bool more) {
  sUniString text;
  for (;;) {
    if (!more) {
      setError(kErrBadToken);
      return kNoToken;
    }
    if (current_ == '/') break;
    text.appendChar(current_);
    // The backslash and the unit after it are both kept, so "\/" does not end the expression.
    if (current_ == '\\') {
      if (!read()) {
        setError(kErrBadToken);
        return kNoToken;
      }
      text.appendChar(current_);
    }
    more = read();
  }
  read();
  // Pattern and flags share one pooled string, parted by a line feed: "/a\/b/gi" is stored as
  // "a\/b", a line feed and "gi".
  text.appendChar(kLineFeed);
  while (isFlagUnit(current_)) {
    text.appendChar(current_);
    read();
  }
  if (getCurrentFlavour() == kFlavourKrth && !(bag_->krthOptions & kKrthRegExpLiterals)) {
    setError(kErrBadToken);
    return kNoToken;
  }
  return poolWord(kTokRegExp, bag_->appendString(text));
}

void jsLexer::putStringUnit(sUniString& text, sUniChar unit) const {
  // In this flavour 0x20AC is stored as the two units 0x20 and 0xAC, while 0xE9 stays one unit.
  if (unit >= kSplitUnitLimit && getCurrentFlavour() == kFlavourKrth) {
    text.appendChar(static_cast<sUniChar>(unit >> 8));
    text.appendChar(static_cast<sUniChar>(unit & 0xFF));
    return;
  }
  text.appendChar(unit);
}

int32_t jsLexer::scanString(sUniChar quote, bool more) {
  sUniString text;
  bool micr = getCurrentFlavour() == kFlavourMicr;
  for (;;) {
    if (error_) return kNoToken;
    if (!more) {
      setError(kErrUnterminatedString);
      return kNoToken;
    }
    sUniChar unit = current_;
    if (unit == quote) {
      read();
      break;
    }
    if (unit != '\\') {
      putStringUnit(text, unit);
      more = read();
      continue;
    }
    if (!read()) {
      setError(kErrUnterminatedString);
      return kNoToken;
    }
    unit = current_;
    if (isOctalDigit(unit)) {
      int32_t limit = unit <= '3' ? kLongOctalDigits : kShortOctalDigits;
      int32_t value = unit - '0';
      more = read();
      for (int32_t n = 1; n < limit && more && isOctalDigit(current_); n++) {
        value = value * 8 + (current_ - '0');
        more = read();
      }
      putStringUnit(text, static_cast<sUniChar>(value));
      continue;
    }
    switch (unit) {
      case 'b':
        unit = 8;
        break;
      case 'f':
        unit = 12;
        break;
      case 'n':
        unit = 10;
        break;
      case 'r':
        unit = 13;
        break;
      case 't':
        unit = 9;
        break;
      case 'v':
        unit = 11;
        break;
      case 'x':
      case 'X':
      case 'u':
      case 'U': {
        bool broken = false;
        int32_t n = unit == 'x' || unit == 'X' ? kHexEscapeDigits : kUnicodeEscapeDigits;
        unit = static_cast<sUniChar>(readHexEscape(n, broken));
        if (broken && micr) setError(kErrBadNumber);
        break;
      }
      default:
        break;
    }
    putStringUnit(text, unit);
    more = read();
  }
  if (getCurrentFlavour() == kFlavourKrth) {
    int32_t zero = text.findChar(0);
    if (zero >= 0) text.setLength(zero);
  }
  return poolWord(kTokString, bag_->appendString(text));
}

// ---- Identifiers and reserved words ----

int32_t jsLexer::scanIdentifier(sUniChar first, int32_t start) {
  bool dotted = first == '.';
  bool firstEscaped = false;
  escapeSeen_ = false;
  escapesAllowed_ = true;
  sUniString text;
  if (first == '\\') {
    // Read again from the backslash so that the escape is decoded.
    position_ = start;
    // The unit after the backslash may have been a line feed; a space in its place keeps read()
    // from counting that line.
    current_ = ' ';
    read();
    firstEscaped = true;
    text.appendChar(current_);
    read();
  } else {
    if (current_ == '\\') {
      // The backslash was read while escapes were off, so it is read again now that they are on.
      position_--;
      current_ = ' ';
      read();
    }
    if (dotted) {
      if (error_ || !isUniLetter(current_)) {
        escapesAllowed_ = false;
        setError(kErrBadToken);
        return kNoToken;
      }
      firstEscaped = escapeSeen_;
      text.appendChar(current_);
      read();
    } else {
      text.appendChar(first);
    }
  }
  while (!error_ && isUniIdentifierPart(current_)) {
    text.appendChar(current_);
    read();
  }
  // Decoding must be off again on each way out, or read() would treat the backslashes of later
  // strings as identifier escapes.
  escapesAllowed_ = false;
  if (error_) return kNoToken;
  if (firstEscaped && text.charAt(0) == '.') {
    setError(kErrReservedWord);
    return kNoToken;
  }
  int32_t atom = sDataPool::instance().intern(text);
  if (!escapeSeen_ && atom >= kFirstReservedAtom && atom <= kLastReservedAtom)
    return makeWord(atom + kReservedKindOffset, 0);
  return poolWord(dotted ? kTokDotSymbol : kTokSymbol, atom);
}

// ---- Numbers ----

int32_t jsLexer::numberWord(double value) {
  // The value decides, not the spelling: "3.0" and "1e3" become integer words, while fractions,
  // infinity and whole numbers outside the operand range go to the constant pool.
  if (std::floor(value) == value && value >= kMinWordOperand && value <= kMaxWordOperand)
    return makeWord(kTokInteger, static_cast<int32_t>(value));
  return poolWord(kTokNumber, bag_->appendConstant(sValue(value)));
}

// After "0x" or a leading "0": hexadecimal or octal digits.
int32_t jsLexer::scanRadixInteger(int32_t radix) {
  int32_t digits = 0;
  // Gathering in a double lets long literals lose precision instead of overflowing. "0x1F" gives 1
  // * 16 + 15 = 31 and "017" gives 1 * 8 + 7 = 15.
  double value = 0;
  while (!error_) {
    sUniChar d = current_;
    if (isOctalDigit(d) || (radix == 16 && (isDigit(d) || isHexLetter(d)))) {
      value = value * radix + hexValue(d);
      digits++;
      read();
      continue;
    }
    if (d == '8' || d == '9') {
      // "08" and "09" are decimal; a later 8 or 9 is no octal digit.
      if (digits == 0) return scanDecimal(sUniString(u"0"));
      setError(kErrBadNumber);
    } else if (isHexLetter(d)) {
      setError(kErrBadNumber);
    }
    break;
  }
  if (error_) return kNoToken;
  // "0x" needs at least one digit; in octal the leading "0" is a number by itself.
  if (radix == 16 && digits == 0) {
    setError(kErrBadNumber);
    return kNoToken;
  }
  return numberWord(value);
}

// Digits, one ".", an exponent. The text collected is rewritten to the plain
// form the converter reads ("0.5" for ".5", "1e5" for "1.e5").
int32_t jsLexer::scanDecimal(const sUniString& prefix) {
  sUniString text;
  bool seenDot = false;
  auto putDot = [&]() {
    seenDot = true;
    if (text.isEmpty()) text.appendChar('0');
    text.appendChar('.');
  };
  if (prefix.charAt(0) == '.')
    putDot();
  else
    text = prefix;
  for (;;) {
    if (isDigit(current_)) {
      text.appendChar(current_);
      read();
      continue;
    }
    if (current_ == '.') {
      int32_t at = position_;
      sUniChar after = peekUnit(at);
      if (after == 'e' || after == 'E') {
        sUniChar sign = peekUnit(at);
        if (!isDigit(sign) && sign != '+' && sign != '-') break;
      } else if (isUniLetter(after)) {
        break;
      }
      if (seenDot) {
        setError(kErrBadNumber);
        return kNoToken;
      }
      putDot();
      read();
      continue;
    }
    if (current_ == 'e' || current_ == 'E') {
      if (text.charAt(text.length() - 1) == '.') text.setLength(text.length() - 1);
      text.appendChar('e');
      read();
      if (current_ == '+' || current_ == '-') {
        text.appendChar(current_);
        read();
      }
      if (!isDigit(current_)) {
        setError(kErrBadNumber);
        return kNoToken;
      }
      while (isDigit(current_)) {
        text.appendChar(current_);
        read();
      }
    }
    break;
  }
  if (text.charAt(text.length() - 1) == '.') text.setLength(text.length() - 1);
  double value = parseNumber(text, kParseWhole | kParseNoOctal | kParseNoHex);
  if (std::isnan(value)) {
    setError(kErrBadNumber);
    return kNoToken;
  }
  return numberWord(value);
}
