// Test support for the lexer: lexes a text into a fresh bag and renders the
// token words compactly ("L0 a = I:1 ; EOL") for table-driven comparisons.
#pragma once

#include <memory>
#include <string>

#include "../values/ValueSteps.h"
#include "script/javascript/Lexer.h"
#include "script/javascript/TokenStream.h"
#include "script/javascript/TokenWords.h"

// As show, but line feeds stay line feeds (listings and source text).
inline std::string plain(const sUniString& s) {
  std::string out;
  int32_t from = 0;
  for (int32_t i = 0; i <= s.length(); i++) {
    if (i == s.length() || s.charAt(i) == '\n') {
      out += show(s.substring(from, i - from));
      if (i < s.length()) out += '\n';
      from = i + 1;
    }
  }
  return out;
}

struct BagDeleter {
  void operator()(jsTokenStreamBag* bag) const { delete bag; }
};
using BagPtr = std::unique_ptr<jsTokenStreamBag, BagDeleter>;

inline BagPtr lexText(const sUniString& text, int32_t start = 0, int32_t count = -1) {
  BagPtr bag(new jsTokenStreamBag(nullptr, sUniString(u"test"), text));
  jsLexer lexer(bag.get(), start, count);
  lexer.tokenize();
  return bag;
}

inline jsTokenStream* tokenStream(const BagPtr& bag) { return static_cast<jsTokenStream*>(bag->getStream(0)); }

inline std::string poolText(const jsTokenStreamBag& bag, int32_t index) {
  const sXValue* entry = bag.constantPool.at(index);
  if (!entry) return "<none>";
  sXValue copy(*entry);
  return show(copy.asString());
}

// One word: LINE as "L<n>", End-of-line "EOL", comments "//", identifiers
// by name (".name" for kind 109), strings 'text', regular expressions
// /pattern\u000Aflags/, pool numbers "N:text", inline integers "I:n",
// reserved words "R:word", everything else its operator text.
inline std::string renderWord(const jsTokenStreamBag& bag, int32_t word) {
  int32_t kind = wordKind(word), operand = wordOperand(word);
  sDataPool& atoms = sDataPool::instance();
  switch (kind) {
    case kTokLine:
      return "L" + std::to_string(operand);
    case kTokEndOfLine:
      return "EOL";
    case kTokComment:
      return "//";
    case kTokSymbol:
      return show(atoms.getName(operand));
    case kTokDotSymbol:
      return "." + show(atoms.getName(operand));
    case kTokString:
      return "'" + poolText(bag, operand) + "'";
    case kTokRegExp:
      return "/" + poolText(bag, operand) + "/";
    case kTokNumber:
      return "N:" + poolText(bag, operand);
    case kTokInteger:
      return "I:" + std::to_string(operand);
    default:
      break;
  }
  if (kind >= kTokFirstReserved && kind <= kTokLastReserved) return "R:" + show(atoms.getName(kind - 79));
  return show(sUniString(wordFormOf(kind).text));
}

inline std::string renderTokens(const jsTokenStreamBag& bag) {
  const jsTokenStream* stream = static_cast<const jsTokenStream*>(bag.getStream(0));
  std::string out;
  if (!stream) return "<no stream>";
  for (int32_t word : stream->words()) {
    if (!out.empty()) out += ' ';
    out += renderWord(bag, word);
  }
  return out;
}
