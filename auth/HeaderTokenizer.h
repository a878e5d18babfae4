// Cuts a header value into tokens, separators, quoted strings, comments and
// angle texts (the word rules of RFC 7230 section 3.2.6): a byte-driven state
// machine that takes its input in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace Vexlink {

enum HeaderTokenKind : int32_t {
  kTokenWord = 0,       // characters that are neither white space nor separators
  kTokenSeparator = 1,  // one separator character
  kTokenQuoted = 2,     // the text between double quotes, escapes removed
  kTokenComment = 3,    // the text between "(" and ")"
  kTokenAngle = 4,      // the text between "<" and ">"
};

struct HeaderToken {
  int32_t kind = kTokenWord;
  std::string text;
  size_t begin = 0;  // offset of the token's first byte in the input (an opening quote included)
  size_t end = 0;    // offset just past its last byte (a closing quote included)
};

// Limits on what one run may produce; past either the run stops and fails.
constexpr size_t kMaxHeaderTokens = 4096;
constexpr size_t kMaxHeaderTokenBytes = 16384;

bool isHeaderSeparator(char c);

class HeaderTokenizer {
 public:
  // Comments and angle texts are recognised only when asked for; otherwise
  // "(" and "<" are plain separators.
  HeaderTokenizer(std::string source, bool comments, bool angles);
  HeaderTokenizer(bool comments, bool angles) : HeaderTokenizer(std::string(), comments, angles) {}

  // Fills out with the tokens of the source given to the constructor. False
  // when a limit was passed (out then holds the tokens made before).
  bool tokenize(std::vector<HeaderToken>& out);

  // The same in pieces: begin, feed any number of pieces, finish.
  void begin(std::vector<HeaderToken>& out);
  bool feed(const char* data, size_t length);
  bool finish();

 private:
  enum class State { Between, Word, Quoted, QuotedEscape, Comment, CommentEscape, Angle, AngleEscape };

  void between(char c);
  void startText(int32_t kind);
  void append(char c);
  void emit();
  void emitSeparator(char c);

  std::string source_;
  bool comments_;
  bool angles_;
  std::vector<HeaderToken>* out_ = nullptr;
  State state_ = State::Between;
  HeaderToken building_;
  size_t offset_ = 0;
  bool failed_ = false;
};

}  // namespace Vexlink
}  // namespace vantrel
