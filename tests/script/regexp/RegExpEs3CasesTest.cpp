// The searcher against a standard engine's answers: es3_cases.jsonl (pattern,
// flags, text, lastIndex and the expected match with its groups; by hand where
// this dialect differs, as designed) and es3_case_pairs.txt (every case pair
// of the Basic Multilingual Plane through a literal, a set and a range with
// ignore case), both made by make_es3_cases.js with node.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/core/CharClasses.h"
#include "script/core/RegExp.h"
#include "tests/script/regexp/RegExpTestUtil.h"

namespace {

std::string dataPath(const char* name) {
  const char* source = std::getenv("VEXLINK_SOURCE");
  return std::string(source ? source : ".") + "/tests/script/regexp/" + name;
}

// One answer: no match, a syntax error, or the match span and the groups.
struct Answer {
  enum Kind { kNone, kSyntaxError, kMatch } kind = kNone;
  int32_t start = 0;
  int32_t end = 0;
  std::vector<std::u16string> groups;
  std::vector<bool> set;

  bool operator==(const Answer& o) const {
    return kind == o.kind &&
           (kind != kMatch || (start == o.start && end == o.end && groups == o.groups && set == o.set));
  }
};

struct Case {
  std::u16string pattern;
  std::string flags;
  std::u16string text;
  int32_t lastIndex = 0;
  Answer expected;
  std::string hand;  // why this dialect answers so, when it differs
};

// A reader of the one-line JSON objects of es3_cases.jsonl: strings with
// their escapes, integers, null and arrays of those.
class LineReader {
 public:
  explicit LineReader(const std::string& line) : s_(line) {}

  bool readCase(Case& c) {
    if (!expect('{')) return false;
    bool first = true;
    while (!peek('}')) {
      if (!first && !expect(',')) return false;
      first = false;
      std::u16string key;
      if (!readString(key) || !expect(':')) return false;
      if (key == u"p") {
        if (!readString(c.pattern)) return false;
      } else if (key == u"t") {
        if (!readString(c.text)) return false;
      } else if (key == u"f") {
        std::u16string f;
        if (!readString(f)) return false;
        c.flags.assign(f.begin(), f.end());
      } else if (key == u"i") {
        if (!readInteger(c.lastIndex)) return false;
      } else if (key == u"m") {
        if (!readAnswer(c.expected)) return false;
      } else if (key == u"hand") {
        std::u16string why;
        if (!readString(why)) return false;
        c.hand = narrow(&static_cast<const sUniString&>(U(why)));
      } else if (key == u"node") {
        Answer ignored;
        if (!readAnswer(ignored)) return false;
      } else {
        return false;
      }
    }
    return expect('}');
  }

 private:
  bool peek(char c) {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    return pos_ < s_.size() && s_[pos_] == c;
  }
  bool expect(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  bool readInteger(int32_t& value) {
    peek('0');
    size_t end = pos_;
    while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '-')) ++end;
    if (end == pos_) return false;
    value = std::stoi(s_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }
  bool readString(std::u16string& out) {
    out.clear();
    if (!expect('"')) return false;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += static_cast<char16_t>(static_cast<unsigned char>(c));
        continue;
      }
      if (pos_ >= s_.size()) return false;
      c = s_[pos_++];
      switch (c) {
        case 'u':
          if (pos_ + 4 > s_.size()) return false;
          out += static_cast<char16_t>(std::stoul(s_.substr(pos_, 4), nullptr, 16));
          pos_ += 4;
          break;
        case 'n':
          out += u'\n';
          break;
        case 'r':
          out += u'\r';
          break;
        case 't':
          out += u'\t';
          break;
        case 'b':
          out += u'\b';
          break;
        case 'f':
          out += u'\f';
          break;
        default:
          out += static_cast<char16_t>(static_cast<unsigned char>(c));
          break;
      }
    }
    return expect('"');
  }
  bool readAnswer(Answer& a) {
    if (peek('n')) {
      if (s_.compare(pos_, 4, "null") != 0) return false;
      pos_ += 4;
      a.kind = Answer::kNone;
      return true;
    }
    if (peek('"')) {
      std::u16string word;
      if (!readString(word) || word != u"SyntaxError") return false;
      a.kind = Answer::kSyntaxError;
      return true;
    }
    a.kind = Answer::kMatch;
    if (!expect('[') || !readInteger(a.start) || !expect(',') || !readInteger(a.end)) return false;
    while (expect(',')) {
      std::u16string group;
      if (peek('n')) {
        pos_ += 4;
        a.groups.emplace_back();
        a.set.push_back(false);
      } else {
        if (!readString(group)) return false;
        a.groups.push_back(group);
        a.set.push_back(true);
      }
    }
    return expect(']');
  }

  const std::string& s_;
  size_t pos_ = 0;
};

Answer searchOnce(const Case& c) {
  Answer a;
  sRegExp re(U(c.pattern));
  if (re.errorPosition() >= 0) {
    a.kind = Answer::kSyntaxError;
    return a;
  }
  const bool global = c.flags.find('g') != std::string::npos;
  re.setCurrentIndex(global ? c.lastIndex : 0);
  if (!re.exec(U(c.text), c.flags.find('i') != std::string::npos, c.flags.find('m') != std::string::npos)) return a;
  a.kind = Answer::kMatch;
  a.start = re.lastMatchStart();
  a.end = re.currentIndex();
  for (int32_t i = 1; i < re.captureCapacity(); ++i) {
    const sUniString* s = re.capture(i);
    a.groups.push_back(s ? std::u16string(s->chars(), static_cast<size_t>(s->length())) : std::u16string());
    a.set.push_back(s != nullptr);
  }
  return a;
}

std::string show(const std::u16string& s) { return narrow(&static_cast<const sUniString&>(U(s))); }

std::string show(const Answer& a) {
  if (a.kind == Answer::kNone) return "null";
  if (a.kind == Answer::kSyntaxError) return "SyntaxError";
  std::string out = "[" + std::to_string(a.start) + "," + std::to_string(a.end);
  for (size_t i = 0; i < a.groups.size(); ++i) out += a.set[i] ? ",\"" + show(a.groups[i]) + "\"" : ",null";
  return out + "]";
}

std::vector<Case> readCases() {
  std::vector<Case> cases;
  std::ifstream in(dataPath("es3_cases.jsonl"));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    Case c;
    LineReader reader(line);
    if (!reader.readCase(c)) {
      ADD_FAILURE() << "es3_cases.jsonl:" << number << ": unreadable line";
      continue;
    }
    cases.push_back(c);
  }
  return cases;
}

TEST(RegExpEs3Cases, SearchesAnswerAsAStandardEngineOrAsThisDialectIsDesigned) {
  const std::vector<Case> cases = readCases();
  ASSERT_GT(cases.size(), 1000u) << "es3_cases.jsonl missing or short";
  int failures = 0;
  int byHand = 0;
  for (const Case& c : cases) {
    if (!c.hand.empty()) ++byHand;
    const Answer got = searchOnce(c);
    if (got == c.expected) continue;
    if (++failures > 200) continue;  // enough to see the pattern of a fault
    ADD_FAILURE() << "/" << show(c.pattern) << "/" << c.flags << " on \"" << show(c.text) << "\" from " << c.lastIndex
                  << ": expected " << show(c.expected) << ", got " << show(got)
                  << (c.hand.empty() ? "" : " (by hand: " + c.hand + ")");
  }
  EXPECT_EQ(failures, 0);
  // Most cases are standard behaviour; the dialect's are the exception.
  EXPECT_LT(byHand * 20, static_cast<int>(cases.size()));
}

// Every unit with another unit as its upper or lower case, through a literal,
// a set and a range with ignore case. The engine folds as the standard engine
// does wherever both units were letters or marks in Unicode 3.0; a pair that
// involves a later unit (say U+10D0 upper-casing to U+1C90, or Cherokee's
// small letters) is one this engine does not fold.
TEST(RegExpEs3Cases, EveryCasePairFoldsAsAStandardEngineWithinUnicode30) {
  std::ifstream in(dataPath("es3_case_pairs.txt"));
  std::string line;
  int pairs = 0;
  int later = 0;
  auto known = [](unsigned c) {
    return isUniLetter(static_cast<sUniChar>(c)) || isUniIdentifierPart(static_cast<sUniChar>(c));
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string unitText, otherText, expected;
    fields >> unitText >> otherText >> expected;
    ASSERT_EQ(expected.size(), 3u) << line;
    const unsigned unit = std::stoul(unitText, nullptr, 16);
    const unsigned other = std::stoul(otherText, nullptr, 16);
    const std::u16string u(1, static_cast<char16_t>(unit));
    const std::u16string o(1, static_cast<char16_t>(other));
    const std::u16string patterns[3] = {u, u"[" + u + u"]", u"[" + u + u"-" + u + u"]"};
    std::string got;
    for (const std::u16string& p : patterns) {
      sRegExp re(U(p));
      got += re.exec(U(o), true, false) ? '1' : '0';
    }
    ++pairs;
    if (got == expected) continue;
    ++later;
    EXPECT_TRUE(got == "000" && (!known(unit) || !known(other)))
        << "U+" << unitText << " and U+" << otherText << ": expected " << expected << ", got " << got;
  }
  EXPECT_GT(pairs, 2000);
  EXPECT_GT(pairs - later, 1300);
}

}  // namespace
