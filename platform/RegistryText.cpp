// Registry-export text: "[ROOT\key\path]" opens a key ("[-...]" deletes it),
// then "name"=data lines: "text" (REG_SZ, with \" and \\ escapes),
// dword:XXXXXXXX, hex:bytes or hex(T):bytes (type T, lines continued with a
// trailing backslash), or - to delete; @ names the unnamed value.
#include "platform/RegistryText.h"

#include <cstdint>
#include <vector>

#include "platform/NoCase.h"
#include "platform/Utf.h"

namespace platform::registry {

namespace {

// Eight hexadecimal digits are exactly 32 bits, so parseHexNumber cannot overflow its result
// within these limits.
constexpr size_t kMaxDwordDigits = 8;
constexpr size_t kMaxTypeDigits = 8;

// The target of the value lines that follow. `root` and `keyPath` are used only in state Kept; the
// other states decide whether a value is dropped silently or reported.
struct Section {
  // None: no key line yet; Broken: the last key line was bad (already
  // reported); Ignored: a root that is not kept.
  enum class State { None, Kept, Broken, Ignored } state = State::None;
  Root root = Root::CurrentUser;
  std::string keyPath;
};

// The result is always false, so a caller can set the reason and fail in one return statement.
bool failWith(std::string& reason, const char* text) {
  reason = text;
  return false;
}

// Newline is missing from the set because splitLines has already removed it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin])) ++begin;
  while (end > begin && isSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes bare digits only, with no sign or "0x": "1F" gives 1 * 16 + 15 = 31. Callers must keep
// maxDigits at 8 or below, or high digits would be shifted out. After a bad digit, `out` holds a
// partial number.
bool parseHexNumber(const std::string& text, size_t maxDigits, uint32_t& out) {
  if (text.empty() || text.size() > maxDigits) return false;
  out = 0;
  for (char c : text) {
    const int digit = hexDigit(c);
    if (digit < 0) return false;
    out = out * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

// Decodes the file's bytes into UTF-8 lines: UTF-16LE with a byte-order
// mark (as regedit writes) or UTF-8, with or without its mark.
std::string decodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    // Starts behind the two mark bytes; an odd byte at the end has no partner and is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // The low byte comes first, so 41 00 becomes 0x0041. Without the unsigned char casts, bytes
      // from 0x80 up could be sign-extended and spoil the other half.
      units +=
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return utf16ToUtf8(units);
  }
  // On a text shorter than three bytes this compares unequal and does not throw.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return bytes;
}

// Empty lines are kept so that an index into the result matches the line number in the text. A
// text that ends in a newline yields one last empty line, and an empty text yields a single empty
// line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote. A backslash escapes '"' and '\'; before any other
// character it stands for itself.
bool readQuoted(const std::string& text, size_t& pos, std::string& out) {
  out.clear();
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the closing quote, so an escaped quote does not end the text. Written C:\\dir,
    // the text reads C:\dir, while \n stays two characters.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      out += text[++i];
    } else if (c == '"') {
      pos = i + 1;
      return true;
    } else {
      out += c;
    }
  }
  // Without a closing quote `pos` is unchanged, and `out` holds the text read so far.
  return false;
}

bool parseHexBytes(const std::string& list, std::string& out, std::string& reason) {
  out.clear();
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    items.push_back(trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Only one empty item at the end is forgiven: "01,,02" still fails below, and an empty list
  // gives zero bytes.
  if (!items.empty() && items.back().empty()) items.pop_back();  // "01,02," or an empty list
  for (const std::string& item : items) {
    uint32_t byte;
    // A single digit is enough for a byte, so "5" is read as 05.
    if (!parseHexNumber(item, 2, byte)) {
      reason = "bad byte \"" + item + "\" in hex data";
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}

// String types written as hex hold UTF-16LE in a version 5 file; the
// narrow registry functions read them as UTF-8.
std::string narrowStringData(const std::string& bytes) {
  // An odd number of bytes cannot be UTF-16, so the data is passed on as it stands.
  if (bytes.size() % 2 != 0) return bytes;
  std::u16string units;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    units +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return utf16ToUtf8(units);
}

// Walks the lines once and calls the sink as it goes, so later lines act on what earlier ones
// declared. `index_` is shared: run() moves it from line to line, and continued() moves it further
// over the lines it joins, which run() then does not see again.
class Parser {
 public:
  Parser(const std::string& text, ExportTextSink& sink) : lines_(splitLines(decodeFile(text))), sink_(sink) {}

  void run() {
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::string line = trim(lines_[index_]);
      if (line.empty() || line[0] == ';') continue;
      // Accepted wherever it appears and not required; a text without it is read as version 5.
      if (line == "Windows Registry Editor Version 5.00") continue;
      if (line == "REGEDIT4") {
        // From here on, string types written as hex are taken as narrow bytes and not converted
        // from UTF-16.
        unicodeFile_ = false;
        continue;
      }
      if (line[0] == '[') {
        header(line);
      } else if (line[0] == '"' || line[0] == '@') {
        valueLine(line);
      } else {
        problem("not a key, a value or a comment");
      }
    }
  }

 private:
  // `index_` counts from 0 and reported lines from 1. For hex data joined from several lines, the
  // number is that of the last one.
  void problem(const std::string& reason) { sink_.problem(index_ + 1, reason); }

  void header(const std::string& line) {
    section_ = Section{};
    // Set before any check, so that each early return below leaves the section unusable and its
    // values are dropped without a second report, instead of landing in the previous key.
    section_.state = Section::State::Broken;
    if (line.back() != ']') return problem("key line without its closing ']'");
    std::string inner = line.substr(1, line.size() - 2);
    const bool remove = !inner.empty() && inner[0] == '-';
    if (remove) inner.erase(0, 1);
    const size_t slash = inner.find('\\');
    // Without a backslash, substr takes all of `inner`: "[HKCU]" names the root itself, with an
    // empty key path.
    const std::string rootName = asciiUpperCopy(inner.substr(0, slash));
    const std::string keyPath = slash == std::string::npos ? "" : inner.substr(slash + 1);
    Root root;
    if (rootName == "HKEY_CURRENT_USER" || rootName == "HKCU") {
      root = Root::CurrentUser;
    } else if (rootName == "HKEY_LOCAL_MACHINE" || rootName == "HKLM") {
      root = Root::LocalMachine;
    } else if (rootName.compare(0, 5, "HKEY_") == 0) {
      // Well-formed values under such a root are dropped silently, so the root is reported once
      // and not once per value.
      section_.state = Section::State::Ignored;
      return problem("root " + rootName + " is not kept; its values are skipped");
    } else {
      return problem("unknown root \"" + rootName + "\"");
    }
    if (!isValidKeyPath(keyPath)) return problem("empty name in key path");
    if (remove) {
      // The key has just been deleted, so values listed under the line have nowhere to go and must
      // not create it again.
      section_.state = Section::State::Ignored;
      sink_.deleteKey(root, keyPath);
      return;
    }
    section_ = Section{Section::State::Kept, root, keyPath};
    sink_.createKey(root, keyPath);
  }

  // Joins the continuation lines of hex data (each ends in a backslash).
  std::string continued(std::string data) {
    // Each following line is trimmed before it is joined, which removes its indentation and any
    // blanks after its backslash: "hex:01,\" followed by "  02" becomes "hex:01,02".
    while (!data.empty() && data.back() == '\\' && index_ + 1 < lines_.size()) {
      data.pop_back();
      data += trim(lines_[++index_]);
    }
    // A backslash on the very last line has nothing to join and would otherwise be read as part of
    // a byte.
    if (!data.empty() && data.back() == '\\') data.pop_back();
    return data;
  }

  void valueLine(const std::string& line) {
    std::string name;
    size_t pos = 0;
    // For "@" the name stays empty, which is how the unnamed value is stored.
    if (line[0] == '@') {
      pos = 1;
    } else if (!readQuoted(line, pos, name)) {
      return problem("value name without its closing quote");
    }
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') return problem("value without '='");
    ++pos;
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    const std::string data = line.substr(pos);
    // Only hex data is joined; other data that ends in a backslash must not swallow the next line.
    dataLine(name, data.compare(0, 3, "hex") == 0 ? continued(data) : data);
  }

  void dataLine(const std::string& name, const std::string& data) {
    Value value;
    std::string reason;
    bool remove = false;
    // Parsed before the section is looked at, so malformed data is reported even where the value
    // would be dropped.
    if (!parseData(data, value, remove, reason)) return problem(reason);
    if (section_.state == Section::State::Ignored || section_.state == Section::State::Broken) return;
    if (section_.state == Section::State::None) return problem("value outside any key");
    if (remove) {
      sink_.deleteValue(section_.root, section_.keyPath, name);
    } else {
      sink_.setValue(section_.root, section_.keyPath, name, std::move(value));
    }
  }

  bool parseData(const std::string& data, Value& value, bool& remove, std::string& reason) {
    if (data == "-") {
      remove = true;
      return true;
    }
    if (!data.empty() && data[0] == '"') {
      size_t pos = 0;
      std::string text;
      if (!readQuoted(data, pos, text)) return failWith(reason, "text value without its closing quote");
      // Only blanks may follow the text; a comment after it on the same line makes the value fail.
      if (!trim(data.substr(pos)).empty()) return failWith(reason, "characters after the closing quote");
      value = Value{kTypeString, text + '\0'};
      return true;
    }
    const std::string lower = asciiLowerCopy(data.substr(0, 8));
    if (lower.compare(0, 6, "dword:") == 0) {
      uint32_t number;
      if (!parseHexNumber(trim(data.substr(6)), kMaxDwordDigits, number)) {
        return failWith(reason, "dword value needs 1 to 8 hexadecimal digits");
      }
      value.type = kTypeDword;
      // Lays the number out as setDword does: "dword:1f" gives 1F 00 00 00.
      for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
      return true;
    }
    size_t listStart;
    if (lower.compare(0, 4, "hex:") == 0) {
      value.type = kTypeBinary;
      listStart = 4;
    } else if (lower.compare(0, 4, "hex(") == 0) {
      // The type is hexadecimal: "hex(b):" is type 11, kTypeQword. In "hex(2):41,00,00,00" `close`
      // is 5, the type is 2 and the list starts at 7; in a version 5 text those four bytes then
      // become "A" and its NUL.
      const size_t close = data.find("):", 4);
      if (close == std::string::npos || !parseHexNumber(data.substr(4, close - 4), kMaxTypeDigits, value.type)) {
        return failWith(reason, "bad type in hex(...) value");
      }
      listStart = close + 2;
    } else {
      return failWith(reason, "unknown value data (not text, dword:, hex: or hex(T):)");
    }
    if (!parseHexBytes(data.substr(listStart), value.data, reason)) return false;
    const bool stringType =
        value.type == kTypeString || value.type == kTypeExpandString || value.type == kTypeMultiString;
    // Other types keep their bytes exactly, since a conversion would alter binary data.
    if (stringType && unicodeFile_) value.data = narrowStringData(value.data);
    return true;
  }

  std::vector<std::string> lines_;
  ExportTextSink& sink_;
  size_t index_ = 0;
  Section section_;
  bool unicodeFile_ = true;
};

}  // namespace

// Once both ends are known not to be backslashes, two in a row are the only way left to have an
// empty component. The empty path is accepted because it names the root.
bool isValidKeyPath(const std::string& keyPath) {
  if (keyPath.empty()) return true;
  if (keyPath.front() == '\\' || keyPath.back() == '\\') return false;
  return keyPath.find("\\\\") == std::string::npos;
}

// The parser lives only for this call, so section and format state do not carry over to the next
// text.
void parseExportText(const std::string& text, ExportTextSink& sink) { Parser(text, sink).run(); }

}  // namespace platform::registry
