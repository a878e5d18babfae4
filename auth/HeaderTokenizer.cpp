// Header-value tokenizer: tokens, the seventeen separators of RFC 2616
// section 2.2, quoted strings with backslash escapes (RFC 7230 section 3.2.6).
#include "auth/HeaderTokenizer.h"

#include <cstring>
#include <utility>

#include "auth/AuthText.h"

namespace vantrel {
namespace Vexlink {

namespace {
constexpr char kSeparators[] = "()<>@,;:\\\"/[]?={}";
// sizeof counts the terminating NUL of the literal, hence the minus one.
static_assert(sizeof kSeparators - 1 == 17, "seventeen separator characters");
}  // namespace

// strchr also finds the terminating NUL, so without the first test a NUL byte would count as a
// separator; as it is, it becomes part of a word.
bool isHeaderSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }

HeaderTokenizer::HeaderTokenizer(std::string source, bool comments, bool angles)
    : source_(std::move(source)), comments_(comments), angles_(angles) {}

bool HeaderTokenizer::tokenize(std::vector<HeaderToken>& out) {
  begin(out);
  feed(source_.data(), source_.size());
  return finish();
}

// Must precede feed and finish, which return false while out_ is null. The tokenizer keeps a
// pointer to out, so the vector has to live until finish.
void HeaderTokenizer::begin(std::vector<HeaderToken>& out) {
  out.clear();
  out_ = &out;
  state_ = State::Between;
  building_ = HeaderToken();
  offset_ = 0;
  failed_ = false;
}

void HeaderTokenizer::startText(int32_t kind) {
  building_ = HeaderToken();
  building_.kind = kind;
  building_.begin = offset_;
}

void HeaderTokenizer::append(char c) {
  // A token may hold exactly 16384 bytes; the next byte sets failed_, which stays set until begin.
  if (building_.text.size() >= kMaxHeaderTokenBytes) {
    failed_ = true;
    return;
  }
  building_.text.push_back(c);
}

void HeaderTokenizer::emit() {
  if (out_->size() >= kMaxHeaderTokens) {
    failed_ = true;
    return;
  }
  out_->push_back(std::move(building_));
  building_ = HeaderToken();
}

void HeaderTokenizer::emitSeparator(char c) {
  startText(kTokenSeparator);
  building_.text.assign(1, c);
  building_.end = offset_ + 1;
  emit();
}

// A character met between words: white space is skipped, a separator either
// opens a quoted string, comment or angle text or stands alone.
void HeaderTokenizer::between(char c) {
  if (isAsciiSpace(c)) {
    state_ = State::Between;
  } else if (c == '"') {
    startText(kTokenQuoted);
    state_ = State::Quoted;
  } else if (c == '(' && comments_) {
    startText(kTokenComment);
    state_ = State::Comment;
  } else if (c == '<' && angles_) {
    startText(kTokenAngle);
    state_ = State::Angle;
  } else if (isHeaderSeparator(c)) {
    emitSeparator(c);
    state_ = State::Between;
  } else {
    startText(kTokenWord);
    append(c);
    state_ = State::Word;
  }
}

bool HeaderTokenizer::feed(const char* data, size_t length) {
  if (!out_) return false;
  for (size_t i = 0; i < length && !failed_; ++i, ++offset_) {
    char c = data[i];
    switch (state_) {
      case State::Between:
        between(c);
        break;
      case State::Word:
        if (isAsciiSpace(c) || isHeaderSeparator(c)) {
          building_.end = offset_;
          emit();
          between(c);
        } else {
          append(c);
        }
        break;
      case State::Quoted:
      case State::Comment:
      case State::Angle: {
        char close = state_ == State::Quoted ? '"' : state_ == State::Comment ? ')' : '>';
        if (c == close) {
          building_.end = offset_ + 1;
          emit();
          state_ = State::Between;
        } else if (c == '\\') {
          state_ = state_ == State::Quoted    ? State::QuotedEscape
                   : state_ == State::Comment ? State::CommentEscape
                                              : State::AngleEscape;
        } else {
          append(c);
        }
        break;
      }
      case State::QuotedEscape:
        append(c);
        state_ = State::Quoted;
        break;
      case State::CommentEscape:
        append(c);
        state_ = State::Comment;
        break;
      case State::AngleEscape:
        append(c);
        state_ = State::Angle;
        break;
    }
  }
  return !failed_;
}

bool HeaderTokenizer::finish() {
  if (!out_) return false;
  // A word at the very end has no delimiter to emit it, so it is emitted here. Unclosed text is
  // emitted the same way if it is not empty: "ab with no closing quote gives a quoted token ab.
  if (!failed_ && state_ != State::Between && !building_.text.empty()) {
    building_.end = offset_;
    emit();
  }
  state_ = State::Between;
  building_ = HeaderToken();
  bool ok = !failed_;
  out_ = nullptr;
  return ok;
}

}  // namespace Vexlink
}  // namespace vantrel
