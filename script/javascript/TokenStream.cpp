// Token streams and their bag: iteration over token and code words, the
// listing and word texts, and the regeneration of readable source text from
// the lexer's token words (used for the source text of functions).
#include "script/javascript/TokenStream.h"

#include "script/core/Atoms.h"
#include "script/javascript/TokenWords.h"

namespace {

// A negative operand has its upper bits cut off by this mask: -4 prints as FFFFFC in the listing.
constexpr int32_t kOperand24Mask = 0xFFFFFF;  // operands print as 24-bit two's complement
constexpr int32_t kNamePadding = 9;           // "%-9ls" before a name or value
// With four spaces a level, a line starts with at most 128 spaces. The depth itself is still
// counted beyond the limit, so that the closing braces balance.
constexpr int32_t kMaxIndentLevels = 32;      // deeper blocks are not indented further
constexpr const sUniChar* kIndent = u"    ";
// Must stay the word NUMBER padded to kNamePadding columns, as wordText() writes it; otherwise
// regenerate() no longer recognizes the prefix and leaves it in the source text.
constexpr const sUniChar* kNumberPrefix = u"NUMBER   ";

const sUniString& atomName(int32_t atom) { return sDataPool::instance().getName(atom); }

// The string between double quotes, or single quotes when it holds a double
// quote; with `escape`, the quote, backslashes and line ends are escaped so
// that the text reads back as the same string.
sUniString quoted(const sUniString& text, bool escape) {
  // Text with both kinds of quote gets single quotes, so its single quotes are the ones escaped:
  // a"b'c becomes 'a"b\'c'.
  sUniChar quote = text.findChar('"') >= 0 ? '\'' : '"';
  sUniString out;
  out.appendChar(quote);
  for (int32_t i = 0; i < text.length(); i++) {
    sUniChar c = text.charAt(i);
    if (escape) {
      const sUniChar* replacement = nullptr;
      switch (c) {
        case '\\':
          replacement = u"\\\\";
          break;
        case '\n':
          replacement = u"\\n";
          break;
        case '\r':
          replacement = u"\\r";
          break;
        case 0x2028:
          replacement = u"\\u2028";
          break;
        case 0x2029:
          replacement = u"\\u2029";
          break;
        default:
          break;
      }
      if (replacement) {
        out.appendChars(replacement);
        continue;
      }
      if (c == quote) out.appendChar('\\');
      // The other control characters become two-digit hex escapes, a tab \x09 for instance. Line
      // feed and carriage return were already handled by the switch and don't get here.
      if (c < 0x20) {
        sUniString hex;
        hex.format(u"\\x%02X", static_cast<int32_t>(c));
        out.appendString(hex);
        continue;
      }
    }
    out.appendChar(c);
  }
  out.appendChar(quote);
  return out;
}

bool isReservedKind(int32_t kind) { return kind >= kTokFirstReserved && kind <= kTokLastReserved; }

}  // namespace

// ---- Bags ----

sTokenStream* sTokenStreamBag::getStream(int32_t index) const { return streams.at(index); }

jsTokenStreamBag::jsTokenStreamBag(sEngine* engine, const sUniString& name, const sUniString& source) : engine(engine) {
  this->name = name;
  errorRecord.source = source;
}

jsTokenStreamBag::~jsTokenStreamBag() {
  streams.deleteAll();
  constantPool.deleteAll();
}

// The new stream takes over the unit and deletes it in its destructor. A negative index, or one at
// or past the count, appends; with three streams, index 3 appends while index 1 inserts there and
// returns 1.
int32_t jsTokenStreamBag::addTokenStream(jsCodeUnit* unit, const std::vector<int32_t>& words, int32_t index) {
  jsTokenStream* stream = new jsTokenStream(this, words, unit);
  if (index < 0 || index >= streams.count()) return streams.append(stream);
  streams.insert(stream, index);
  return index;
}

// The pool owns the new entry until the bag is destroyed. Words refer to entries by index through
// their operand, so entries must not be moved or removed while streams use them.
int32_t jsTokenStreamBag::appendConstant(const sValue& value) { return constantPool.append(new sXValue(value)); }

int32_t jsTokenStreamBag::appendString(const sUniString& text) { return constantPool.append(new sXValue(text)); }

// Deletes one stream, and the whole bag once the slots from 1 on are all empty. A result of true
// means the bag itself is gone, so the caller must not touch it or its streams again. A null
// stream, or one that isn't in this bag, changes nothing and gives false.
bool jsTokenStreamBag::releaseStream(sTokenStream* stream) {
  if (!stream) return false;
  int32_t index = streams.indexOf(stream);
  if (index < 0) return false;
  // The slot is emptied rather than removed, so the other streams keep their indices.
  streams.set(index, nullptr);
  delete stream;
  // Slot 0 is not looked at: a stream left there does not keep the bag alive and goes with it.
  for (int32_t i = 1; i < streams.count(); i++)
    if (streams.at(i)) return false;
  delete this;
  return true;
}

// Only the first error is kept; later ones, and code 0, are ignored. The line is limited to 0
// through kMaxLine, while the position is stored as given.
void jsTokenStreamBag::recordError(int16_t code, int32_t line, int32_t position, const sUniString& detail) {
  if (errorRecord.code != 0 || code == 0) return;
  errorRecord.code = code;
  errorRecord.line = line < 0 ? 0 : line > sErrorInfo::kMaxLine ? sErrorInfo::kMaxLine : line;
  errorRecord.position = position;
  // Every message template is "%1": the message is the detail text.
  errorRecord.message = detail;
}

// ---- Streams ----

jsTokenStream::jsTokenStream(jsTokenStreamBag* bag, const std::vector<int32_t>& words, jsCodeUnit* unit)
    : bag_(bag), unit_(unit), words_(words), pool_(&bag->constantPool) {
  if (unit_) name = atomName(unit_->name);
}

jsTokenStream::~jsTokenStream() { delete unit_; }

sTokenStreamBag* jsTokenStream::getBag() const { return bag_; }

// Any index outside the words reads as the end of the stream, which lets regenerate() look ahead
// without a bounds check of its own.
int32_t jsTokenStream::kindAt(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(words_.size())) return kTokEndOfStream;
  return wordKind(words_[static_cast<size_t>(index)]);
}

const sXValue* jsTokenStream::poolEntry(int32_t index) const { return pool_->at(index); }

// Reads the word at the cursor and moves the cursor on, even when it is out of range and the
// result is false. The value may point to scratch_, which the whole stream shares: the next call
// overwrites it, also when made with another cursor. Callers that need it longer must copy it.
bool jsTokenStream::next(sTokenCursor& cursor) {
  int32_t index = cursor.index;
  cursor.index++;
  if (index < 0 || index >= static_cast<int32_t>(words_.size())) {
    cursor.word = kTokEndOfStream;
    cursor.kind = kTokEndOfStream;
    cursor.operand = 0;
    scratch_.setInteger(0);
    cursor.value = &scratch_;
    return false;
  }
  int32_t word = words_[static_cast<size_t>(index)];
  cursor.word = word;
  cursor.kind = wordKind(word);
  cursor.operand = wordOperand(word);
  if (cursor.kind == kTokSymbol || cursor.kind == kTokDotSymbol || cursor.kind == kTokPropty) {
    scratch_ = sDataPool::instance().getValue(cursor.operand);
    cursor.value = &scratch_;
  } else if (cursor.kind >= kTokFunction && cursor.kind <= kTokEnter) {
    const sXValue* entry = poolEntry(cursor.operand);
    if (!entry) scratch_.setUndefined();
    cursor.value = entry ? static_cast<const sValue*>(entry) : &scratch_;
  } else {
    scratch_.setInteger(cursor.operand);
    cursor.value = &scratch_;
  }
  return true;
}

const std::vector<sUniString>& jsTokenStream::getParameterNames() {
  if (!parameterNamesMade_) {
    // Set before the names are gathered, so a stream without a unit or parameters is not examined
    // again. Changes to the unit's parameters after the first call are not picked up. Zero atoms
    // are skipped, so an index here can be lower than the parameter's own position.
    parameterNamesMade_ = true;
    if (unit_)
      for (int32_t atom : unit_->parameters)
        if (atom != 0) parameterNames_.push_back(atomName(atom));
  }
  return parameterNames_;
}

// The form in the word's table row decides how the operand is read: as an atom, a plain number, a
// pool index or a jump distance. Strings are quoted without escapes here, so a line end in one
// shows up as it is.
sUniString jsTokenStream::wordText(int32_t word, int32_t position) const {
  int32_t kind = wordKind(word);
  int32_t operand = wordOperand(word);
  const sWordFormRow& row = wordFormOf(kind);
  sUniString out;
  switch (row.form) {
    case wfFixed:
      out = row.text;
      break;
    case wfName:
      out.format(u"%-*ls%ls", kNamePadding, row.text, atomName(operand));
      break;
    case wfDotName:
      out.format(u"%-*ls.%ls", kNamePadding, row.text, atomName(operand));
      break;
    case wfOperand:
      out.format(u"%-*ls%ld", kNamePadding, row.text, operand);
      break;
    case wfPoolString:
    case wfPoolRegExp:
    case wfPoolValue: {
      const sXValue* entry = poolEntry(operand);
      sXValue value = entry ? sXValue(*entry) : sXValue();
      sUniString text = value.asString();
      if (row.form == wfPoolString)
        out.format(u"%-*ls%ls", kNamePadding, row.text, quoted(text, false));
      else if (row.form == wfPoolRegExp)
        out.format(u"%-*ls/%ls/", kNamePadding, row.text, text);
      else
        out.format(u"%-*ls%ls", kNamePadding, row.text, text);
      break;
    }
    case wfReserved:
      out = atomName(kind - kReservedKindOffset);
      break;
    case wfJump:
      // Jumps count from the word after the jump: at position 10, operand -4 prints target 7. With
      // a negative position the bare distance is printed.
      out.format(u"%-8ls %ld", row.text, position >= 0 ? position + 1 + operand : operand);
      break;
    case wfCount:
      out.format(u"%-8ls %ld", row.text, operand);
      break;
    case wfUnknown:
      out.format(u"???      %02X", kind);
      break;
  }
  return out;
}

sUniString jsTokenStream::listing() {
  sUniString out, line;
  for (size_t i = 0; i < words_.size(); i++) {
    int32_t word = words_[i];
    int32_t index = static_cast<int32_t>(i);
    line.format(u"%04d: %02X %06lX %ls\n", index, wordKind(word), wordOperand(word) & kOperand24Mask,
                wordText(word, index));
    out.appendString(line);
  }
  return out;
}

sUniString jsTokenStream::wordLine(int32_t word) {
  sUniString out;
  out.format(u"%02X %06lX %ls", wordKind(word), wordOperand(word) & kOperand24Mask, wordText(word));
  return out;
}

// ---- Source regeneration ----

sUniString jsTokenStream::regenerate(int32_t start, int32_t count, int32_t indent) {
  if (indent < 0) indent = 0;
  sUniString text;
  auto putIndent = [&](int32_t depth) {
    for (int32_t i = 0; i < depth && i < kMaxIndentLevels; i++) text.appendChars(kIndent);
  };
  putIndent(indent);
  int32_t size = static_cast<int32_t>(words_.size());
  if (start < 0) start = 0;
  // The sum is made in 64 bits so that a huge count can't overflow before it is limited: of 10
  // words, start 8 and count 5 stop at 10.
  int32_t stop = count < 0 || static_cast<int64_t>(start) + count > size ? size : start + count;
  int32_t depth = indent;
  int32_t parens = 0;
  bool pending = false;
  bool first = true;
  sTokenCursor cursor;
  cursor.index = start;
  while (cursor.index < stop && next(cursor)) {
    int32_t kind = cursor.kind;
    if (kind == kTokEndOfStream || kind == kTokBad) break;
    // Looks no further than the requested range, so words behind it don't affect spacing or
    // breaks.
    int32_t nextKind = cursor.index < stop ? kindAt(cursor.index) : kTokEndOfStream;
    // Lowered before the pending break is written, so the closing brace lines up with the line
    // that opened the block. The check keeps a range that starts inside a block from going below
    // zero.
    if (kind == kTokRBrace && depth > 0) depth--;
    if (pending) {
      text.appendChar('\n');
      putIndent(depth);
    }
    sUniString piece;
    switch (kind) {
      case kTokPreInc:
      case kTokPostInc:
        piece = u"++";
        break;
      case kTokPreDec:
      case kTokPostDec:
        piece = u"--";
        break;
      case kTokQuestion:
        piece = u" ? ";
        break;
      case kTokColon:
        piece = u" : ";
        break;
      case kTokLBrace:
        piece = u"{";
        depth++;
        break;
      case kTokRBrace:
        piece = u"}";
        break;
      case kTokLParen:
        piece = u" (";
        // Counted so that semicolons inside parentheses, as in a for header, don't end the line.
        parens++;
        break;
      case kTokRParen:
        piece = u") ";
        if (parens > 0) parens--;
        break;
      case kTokSemicolon:
        piece = parens > 0 ? u"; " : u";";
        break;
      // Line markers have no text of their own; they act only through the pending rule below.
      case kTokEndOfLine:
      case kTokLine:
        break;
      case kTokSymbol:
        piece = atomName(cursor.operand);
        break;
      case kTokDotSymbol:
        piece = sUniString(u".") + atomName(cursor.operand);
        break;
      case 110:
        piece = sUniString(u"=") + atomName(cursor.operand);
        break;
      case 111:
        piece = sUniString(u"=.") + atomName(cursor.operand);
        break;
      case kTokNumber: {
        sXValue value(*cursor.value);
        piece = value.asString();
        break;
      }
      case kTokString: {
        sXValue value(*cursor.value);
        piece = quoted(value.asString(), true);
        break;
      }
      case kTokRegExp: {
        // Pool text "pattern\nflags" written back as /pattern/flags.
        sXValue value(*cursor.value);
        sUniString stored = value.asString();
        // Searched from the end, so a line feed inside the pattern stays in it: "a\nb\ni" splits
        // before the i. Without any line feed the whole text is the pattern.
        int32_t split = stored.findChar('\n', stored.length() - 1, true);
        piece = u"/";
        piece.appendString(split < 0 ? stored : stored.substring(0, split));
        piece.appendChar('/');
        if (split >= 0) piece.appendString(stored.substring(split + 1));
        break;
      }
      default:
        piece = wordText(cursor.word);
        if (piece.findChars(kNumberPrefix) == 0) piece.erase(0, uniLength(kNumberPrefix));
        // Keeps a reserved word apart from what follows; `this` is left out so that a member
        // access joins it directly.
        if (isReservedKind(kind) && kind != kTokThis) piece.appendChar(' ');
        break;
    }
    if (kind >= kTokFirstAssign && kind <= kTokLastOperator) piece = sUniString(u" ") + piece + u" ";
    // Pieces bring their own spaces, so a trailing one is dropped before a space or semicolon: ")
    // " and " + " join as ") + ", and ") " and ";" as ");".
    int32_t length = text.length();
    if (length > 0 && text.charAt(length - 1) == ' ' && (piece.charAt(0) == ' ' || piece.charAt(0) == ';'))
      text.setLength(length - 1);
    text.appendString(piece);
    // Two neighbouring names or values would otherwise run together into one.
    if (kind >= kTokSymbol && kind <= kTokInteger &&
        (nextKind == kTokSymbol || (nextKind >= 110 && nextKind <= kTokInteger) || isReservedKind(nextKind)))
      text.appendChar(' ');
    // Braces and semicolons leave the break to a line marker that follows, semicolons within
    // parentheses make none, and a kTokLine at the very start adds no empty line. A closing brace
    // coming next forces a break in every case.
    pending = ((kind == kTokLBrace || kind == kTokRBrace) && nextKind != kTokEndOfLine) ||
              (kind == kTokSemicolon && parens == 0 && nextKind != kTokEndOfLine && nextKind != kTokLine) ||
              (kind == kTokEndOfLine && nextKind != kTokLine) ||
              (kind == kTokLine && nextKind != kTokEndOfLine && !first) || nextKind == kTokRBrace;
    first = false;
  }
  return text;
}
