// The lexer: turns the UTF-16 text of one compilation into 32-bit token words
// (token stream 0 of the compilation's bag), puts string, number and
// regular-expression literals into the bag's constant pool and records the
// first lexical error in the bag.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/UniString.h"

class jsTokenStreamBag;

class jsLexer {
 public:
  // Scans `count` units (-1: to the end) of the bag's source from `start`;
  // a start outside the text, or a count past it, is limited to the text.
  jsLexer(jsTokenStreamBag* bag, int32_t start, int32_t count);
  jsLexer(const jsLexer&) = delete;
  jsLexer& operator=(const jsLexer&) = delete;

  // Scans until the end or the first error and stores the words as token
  // stream 0 of the bag; true when no lexical error was found.
  bool tokenize();
  // Reads and stores one token; answers its kind (206 on an error).
  int32_t nextToken();

  const std::vector<int32_t>& tokens() const { return tokens_; }

 private:
  // The reader: the next unit into current_; false at a line end or at the
  // end of the range.
  bool read();
  bool classifyCurrent();
  void decodeIdentifierEscape();
  // Up to n hexadecimal digits after the escape letter in current_.
  int32_t readHexEscape(int32_t n, bool& broken);
  // The unit at `at` as the reader would give it, without reading.
  sUniChar peekUnit(int32_t& at) const;
  void setError(int16_t code);
  void store(int32_t token, bool present);

  int32_t scanToken();
  int32_t compound(int32_t kind);
  int32_t scanLineComment();
  int32_t scanBlockComment();
  int32_t scanRegExp(bool more);
  int32_t scanString(sUniChar quote, bool more);
  void putStringUnit(sUniString& text, sUniChar unit) const;
  int32_t scanIdentifier(sUniChar first, int32_t start);
  int32_t scanRadixInteger(int32_t radix);
  int32_t scanDecimal(const sUniString& prefix);
  int32_t numberWord(double value);
  int32_t poolWord(int32_t kind, int32_t index);

  sUniString source_;
  jsTokenStreamBag* bag_;
  std::vector<int32_t> tokens_;
  int32_t line_;
  int16_t error_ = 0;
  int32_t errorPosition_ = 0;
  int32_t position_;
  int32_t end_;
  int32_t lastKind_;
  // The last kind other than a comment, which decides what a "/" starts.
  int32_t lastSignificantKind_;
  sUniChar current_;
  bool lineStart_ = true;
  bool escapesAllowed_ = false;
  bool escapeSeen_ = false;
};
